// The tagged script value: conversions read and write numbers by the "C" rules, never by the
// process locale, and integer arithmetic wraps in 32 bits.
#include "script/ScriptValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// The six white-space characters of the "C" locale, tested by hand. The functions of <cctype>
// follow the current locale and need their argument cast to unsigned char, while these comparisons
// also hold for the high bytes of GBK text.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bool constructor writes these words and AsBool compares against them, so both directions
// depend on the same spelling and case.
const char kTrue[] = "TRUE";
const char kFalse[] = "FALSE";

}  // namespace

// Reads a number the way atoi does: leading white space, one sign, then digits up to the first
// other byte, the rest being ignored. Thus " -12ab" gives -12, "12.7" gives 12, and a text without
// leading digits gives 0.
int32_t ScriptTextToInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Digits beyond 32 bits wrap, so an unsigned text above 2147483647 reads as its signed twin.
    uint32_t total = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        total = total * 10u + uint32_t(text[i] - '0');
    // Negating in unsigned arithmetic keeps "-2147483648" defined: 2147483648 negated modulo 2^32
    // is itself, and the cast turns it into the smallest integer.
    if (negative)
        total = 0u - total;
    return int32_t(total);
}

// Finds the extent of the number by hand and leaves only the digits to std::from_chars, which
// ignores the locale but accepts neither leading white space nor a "+". The sign is put back at
// the end.
double ScriptTextToDouble(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    size_t mantissaDigits = 0;
    // Needed only when from_chars reports a value out of range, since that one code covers both
    // too large and too small.
    int leadingIntegerDigits = 0;  // integer digits after leading zeros, for the range guess
    bool seenNonZero = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        ++mantissaDigits;
        if (text[i] != '0')
            seenNonZero = true;
        if (seenNonZero)
            ++leadingIntegerDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            ++mantissaDigits;
    }
    // Also turns away "inf" and "nan", which from_chars would accept, so the result is never a
    // NaN.
    if (mantissaDigits == 0)
        return 0.0;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // A separate index looks ahead, and i moves on only once a digit of the exponent is seen.
        // "2e" and "2e+x" therefore read as 2.
        size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            // The cap keeps a very long exponent from overflowing; the value stays below 1000000,
            // which is enough for the range guess. from_chars reads the exponent itself from the
            // text.
            for (; j < text.size() && IsDigit(text[j]); ++j)
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[j] - '0');
            if (negativeExponent)
                exponent = -exponent;
            i = j;
        }
    }
    double value = 0.0;
    const char* first = text.data() + start;
    const char* last = text.data() + i;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves value untouched here, so the size is estimated: "1e400" has 1 + 400 > 0
    // and becomes HUGE_VAL, "1e-400" has 1 - 400 < 0 and becomes 0.
    if (result.ec == std::errc::result_out_of_range)
        value = (leadingIntegerDigits + exponent > 0) ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

std::string ScriptIntToText(int32_t value)
{
    // The longest result, "-2147483648", takes 11 characters, so the conversion cannot fail.
    // to_chars writes no NUL, hence the length comes from result.ptr.
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ScriptUnsignedToText(uint32_t value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Fixed notation with six decimals, so 1.5 gives "1.500000" and 0.0000001 gives "0.000000". As a
// value keeps its number as text, finer digits are lost on storing.
std::string ScriptDoubleToText(double value)
{
    // The largest double has 309 integer digits; with sign, point and six decimals 400 is ample.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

// Signed overflow is undefined in C++, so the sum, difference and product are formed in uint32_t
// and cast back: 2147483647 + 1 gives -2147483648.
int32_t ScriptWrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t ScriptWrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t ScriptWrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Truncates toward zero, so -7 / 2 gives -3. A zero divisor yields 0 instead of a processor trap.
int32_t ScriptWrapDiv(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return int32_t(0u - uint32_t(a));  // the smallest integer divided by -1 wraps to itself
    return a / b;
}

int32_t ScriptWrapMod(int32_t a, int32_t b)
{
    // A remainder by -1 is always 0, but computing it for the smallest integer would overflow in
    // the division behind it.
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

// The number constructors store only the text and a type tag; AsInt and AsDouble parse that text
// again on each call.
CScriptValue::CScriptValue(int32_t value, uint8_t flag) : m_text(ScriptIntToText(value)), m_type(TypeInt), m_flag(flag) {}

CScriptValue::CScriptValue(bool value, uint8_t flag) : m_text(value ? kTrue : kFalse), m_type(TypeBool), m_flag(flag) {}

CScriptValue::CScriptValue(double value, uint8_t flag)
    : m_text(ScriptDoubleToText(value)), m_type(TypeDouble), m_flag(flag)
{
}

// Kept as unsigned digits: 4294967295 is stored in full, and AsInt later wraps it to -1.
CScriptValue::CScriptValue(uint32_t value, uint8_t flag)
    : m_text(ScriptUnsignedToText(value)), m_type(TypeUnsigned), m_flag(flag)
{
}

CScriptValue::CScriptValue(std::string_view text) : m_text(text), m_type(TypeText), m_flag(0) {}

CScriptValue& CScriptValue::operator=(const std::string& text)
{
    m_text = text;
    m_type = TypeText;
    m_flag = 0;
    return *this;
}

CScriptValue& CScriptValue::operator=(const char* text)
{
    m_text = text ? text : "";
    m_type = TypeText;
    return *this;
}

// Derives the type from the characters alone: digits, points and a sign in first place count as a
// number, and one point makes it TypeDouble. The form is not checked further, so "1.2.3" is
// TypeDouble and an empty text TypeInt.
void CScriptValue::SniffType()
{
    bool seenPoint = false;
    for (size_t i = 0; i < m_text.size(); ++i) {
        char c = m_text[i];
        if (IsDigit(c))
            continue;
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if ((c == '+' || c == '-') && i == 0)
            continue;
        m_type = TypeText;
        return;
    }
    m_type = seenPoint ? TypeDouble : TypeInt;
}

int32_t CScriptValue::AsInt() const { return ScriptTextToInt(m_text); }

double CScriptValue::AsDouble() const { return ScriptTextToDouble(m_text); }

// The exact words come first, because AsInt would read "TRUE" as 0. Other text goes by its integer
// part, so "0.5" and "true" are both false.
bool CScriptValue::AsBool() const
{
    if (m_text == kTrue)
        return true;
    if (m_text == kFalse)
        return false;
    return AsInt() != 0;
}

// Takes start as lying outside quotes and returns the text size, not npos, when nothing is found.
size_t CScriptValue::FindOutsideQuotes(char byte, size_t start) const
{
    bool insideQuotes = false;
    for (size_t i = start; i < m_text.size(); ++i) {
        char c = m_text[i];
        // Tested before the quote toggles, so a search for the quote character itself finds an
        // opening quote.
        if (c == byte && !insideQuotes)
            return i;
        if (c == '"')
            insideQuotes = !insideQuotes;
    }
    return m_text.size();
}

// Appends text and never adds numbers: 5 += 3 becomes "53". The type and flag of the right operand
// replace those held before.
CScriptValue& CScriptValue::operator+=(const CScriptValue& other)
{
    m_text += other.m_text;
    m_type = other.m_type;
    m_flag = other.m_flag;
    return *this;
}

CScriptValue& CScriptValue::operator+=(const char* text) { return *this += std::string_view(text ? text : ""); }

CScriptValue& CScriptValue::operator+=(std::string_view text)
{
    m_text += text;
    m_type = TypeText;
    return *this;
}

// Joins digits as text, so "12" += 5 gives "125". The new type describes the appended part,
// whatever the text held before.
CScriptValue& CScriptValue::operator+=(int32_t value)
{
    m_text += ScriptIntToText(value);
    m_type = TypeInt;
    return *this;
}

CScriptValue& CScriptValue::operator+=(double value)
{
    m_text += ScriptDoubleToText(value);
    m_type = TypeDouble;
    return *this;
}

CScriptValue& CScriptValue::operator+=(uint32_t value)
{
    m_text += ScriptUnsignedToText(value);
    m_type = TypeUnsigned;
    return *this;
}

namespace {

CScriptValue TextConcat(const CScriptValue& left, const CScriptValue& right)
{
    return CScriptValue(left.Text() + right.Text(), CScriptValue::TypeText, left.GetFlag());
}

// The part of the left text where the right text first occurs (which equals the right text),
// or the left value unchanged when it does not occur.
CScriptValue TextSubtract(const CScriptValue& left, const CScriptValue& right)
{
    // An empty right text is found at 0, so the result is then an empty text.
    size_t at = left.Text().find(right.Text());
    if (at == std::string::npos)
        return left;
    return CScriptValue(left.Text().substr(at, right.Text().size()), CScriptValue::TypeText, 0);
}

enum class Arith { Add, Sub, Mul, Div };

// The left operand alone picks the kind of arithmetic and the right one is converted to it, so
// order matters: integer 5 + text "3" gives 8, text "3" + integer 5 gives "35".
CScriptValue Arithmetic(const CScriptValue& left, const CScriptValue& right, Arith op)
{
    if (left.IsIntegerKind()) {
        int32_t a = left.AsInt();
        int32_t b = right.AsInt();
        int32_t r = 0;
        switch (op) {
        case Arith::Add: r = ScriptWrapAdd(a, b); break;
        case Arith::Sub: r = ScriptWrapSub(a, b); break;
        case Arith::Mul: r = ScriptWrapMul(a, b); break;
        case Arith::Div: r = ScriptWrapDiv(a, b); break;
        }
        return CScriptValue(r, left.GetFlag());
    }
    if (left.IsDecimalKind()) {
        double a = left.AsDouble();
        double b = right.AsDouble();
        double r = 0.0;
        switch (op) {
        case Arith::Add: r = a + b; break;
        case Arith::Sub: r = a - b; break;
        case Arith::Mul: r = a * b; break;
        case Arith::Div: r = a / b; break;
        }
        return CScriptValue(r, right.GetFlag());
    }
    // Text knows only two operations: "+" and "*" both join, "-" and "/" both go to TextSubtract.
    if (op == Arith::Add || op == Arith::Mul)
        return TextConcat(left, right);
    return TextSubtract(left, right);
}

enum class Relation { Equal, NotEqual, Less, GreaterOrEqual };

// As in Arithmetic, the left operand decides how both are read, so equality is not symmetric:
// integer 5 equals decimal 5.9, which AsInt cuts to 5, but decimal 5.9 does not equal integer 5.
bool Relate(const CScriptValue& left, const CScriptValue& right, Relation relation)
{
    if (left.IsDecimalKind()) {
        double a = left.AsDouble();
        double b = right.AsDouble();
        switch (relation) {
        case Relation::Equal: return a == b;
        case Relation::NotEqual: return a != b;
        case Relation::Less: return a < b;
        case Relation::GreaterOrEqual: return a >= b;
        }
        return false;
    }
    int order = 0;
    if (left.IsIntegerKind()) {
        int32_t a = left.AsInt();
        int32_t b = right.AsInt();
        order = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        // Byte order as unsigned bytes, the strcmp order, with no locale.
        order = left.Text().compare(right.Text());
    }
    switch (relation) {
    case Relation::Equal: return order == 0;
    case Relation::NotEqual: return order != 0;
    case Relation::Less: return order < 0;
    case Relation::GreaterOrEqual: return order >= 0;
    }
    return false;
}

}  // namespace

CScriptValue operator+(const CScriptValue& left, const CScriptValue& right) { return Arithmetic(left, right, Arith::Add); }
CScriptValue operator-(const CScriptValue& left, const CScriptValue& right) { return Arithmetic(left, right, Arith::Sub); }
CScriptValue operator*(const CScriptValue& left, const CScriptValue& right) { return Arithmetic(left, right, Arith::Mul); }
CScriptValue operator/(const CScriptValue& left, const CScriptValue& right) { return Arithmetic(left, right, Arith::Div); }

// Joins whatever the type of the right value: "n=" + 5 gives the text "n=5".
CScriptValue operator+(std::string_view left, const CScriptValue& right)
{
    std::string text(left);
    text += right.Text();
    return CScriptValue(std::move(text), CScriptValue::TypeText, 0);
}

bool operator==(const CScriptValue& left, const CScriptValue& right) { return Relate(left, right, Relation::Equal); }
bool operator!=(const CScriptValue& left, const CScriptValue& right) { return Relate(left, right, Relation::NotEqual); }
bool operator<(const CScriptValue& left, const CScriptValue& right) { return Relate(left, right, Relation::Less); }
bool operator>=(const CScriptValue& left, const CScriptValue& right)
{
    return Relate(left, right, Relation::GreaterOrEqual);
}

// Compares the stored text byte for byte without conversion, so a decimal 1.0, held as "1.000000",
// does not equal "1".
bool operator==(const CScriptValue& left, std::string_view right) { return left.Text() == right; }
bool operator!=(const CScriptValue& left, std::string_view right) { return left.Text() != right; }

// Compares as numbers whatever the type; a text that does not start with a number counts as 0.
bool operator>(const CScriptValue& left, double right) { return left.AsDouble() > right; }
