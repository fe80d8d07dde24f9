// The tagged value of the script language, also used by the engine wherever a setting may be a
// number or a name. A value is always text; its type tag only says how the text is read when the
// value takes part in arithmetic or a comparison, and the LEFT operand's tag decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CScriptValue
{
public:
    // Type tags, as stored with every value.
    enum : uint8_t
    {
        TypeUnset = 0,
        TypeText = 5,
        TypeInt = 10,
        TypeBool = 20,
        TypeDouble = 30,
        TypeUnsigned = 40,
    };

    CScriptValue() = default;
    CScriptValue(const CScriptValue&) = default;
    CScriptValue(CScriptValue&&) noexcept = default;
    // Explicit, so that no pointer or other type slips in through a standard conversion (a byte
    // string would otherwise become a Boolean in a comparison).
    explicit CScriptValue(int32_t value, uint8_t flag = 0);
    explicit CScriptValue(bool value, uint8_t flag = 0);
    explicit CScriptValue(double value, uint8_t flag = 0);
    explicit CScriptValue(uint32_t value, uint8_t flag = 0);
    // A text value (type 5, flag 0).
    explicit CScriptValue(std::string_view text);
    explicit CScriptValue(const char* text) : CScriptValue(std::string_view(text ? text : "")) {}
    // Any text with any tag, as the loaders and the interpreter build them.
    CScriptValue(std::string text, uint8_t type, uint8_t flag) : m_text(std::move(text)), m_type(type), m_flag(flag) {}

    CScriptValue& operator=(const CScriptValue&) = default;
    CScriptValue& operator=(CScriptValue&&) noexcept = default;
    // From a string object: the text, type 5, flag 0.
    CScriptValue& operator=(const std::string& text);
    // From a NUL-terminated byte string: the text, type 5, the flag kept.
    CScriptValue& operator=(const char* text);

    void SetType(uint8_t type, uint8_t flag)
    {
        m_type = type;
        m_flag = flag;
    }
    void ClearType() { m_type = TypeUnset; }
    // Sets the tag from the text: integer, decimal or text; the text and flag are kept.
    void SniffType();

    uint8_t GetType() const { return m_type; }
    uint8_t GetFlag() const { return m_flag; }
    std::string GetText() const { return m_text; }
    const std::string& Text() const { return m_text; }
    size_t GetLength() const { return m_text.size(); }

    // Lenient readings of the text: leading digits, else 0; never dependent on the locale.
    int32_t AsInt() const;
    double AsDouble() const;
    // "TRUE" and "FALSE" exactly, else the integer reading.
    bool AsBool() const;
    // The byte at index, or 0 past the end.
    char GetAt(size_t index) const { return index < m_text.size() ? m_text[index] : '\0'; }
    // Index of the first such byte at or after start that lies outside double quotes, or the
    // length of the text when there is none.
    size_t FindOutsideQuotes(char byte, size_t start) const;

    CScriptValue& operator+=(const CScriptValue& other);
    CScriptValue& operator+=(const char* text);
    CScriptValue& operator+=(std::string_view text);
    CScriptValue& operator+=(int32_t value);
    CScriptValue& operator+=(double value);
    CScriptValue& operator+=(uint32_t value);

    // The kind of arithmetic and comparison a left operand of this tag selects.
    bool IsIntegerKind() const { return m_type == TypeInt || m_type == TypeBool || m_type == TypeUnsigned; }
    bool IsDecimalKind() const { return m_type == TypeDouble; }

private:
    std::string m_text;
    uint8_t m_type = TypeUnset;
    uint8_t m_flag = 0;
};

// Text readings shared with the script language, so every number is read and written alike.
int32_t ScriptTextToInt(std::string_view text);
double ScriptTextToDouble(std::string_view text);
std::string ScriptIntToText(int32_t value);
std::string ScriptUnsignedToText(uint32_t value);
// The "%f" form: six digits after the point, "C" rules whatever the process locale.
std::string ScriptDoubleToText(double value);

// Integer helpers that wrap in 32 bits and give 0 for a division or remainder by zero.
int32_t ScriptWrapAdd(int32_t a, int32_t b);
int32_t ScriptWrapSub(int32_t a, int32_t b);
int32_t ScriptWrapMul(int32_t a, int32_t b);
int32_t ScriptWrapDiv(int32_t a, int32_t b);
int32_t ScriptWrapMod(int32_t a, int32_t b);

CScriptValue operator+(const CScriptValue& left, const CScriptValue& right);
CScriptValue operator-(const CScriptValue& left, const CScriptValue& right);
CScriptValue operator*(const CScriptValue& left, const CScriptValue& right);
CScriptValue operator/(const CScriptValue& left, const CScriptValue& right);
CScriptValue operator+(std::string_view left, const CScriptValue& right);
inline CScriptValue operator+(const char* left, const CScriptValue& right)
{
    return std::string_view(left ? left : "") + right;
}

bool operator==(const CScriptValue& left, const CScriptValue& right);
bool operator!=(const CScriptValue& left, const CScriptValue& right);
bool operator<(const CScriptValue& left, const CScriptValue& right);
bool operator>=(const CScriptValue& left, const CScriptValue& right);
// Against a byte string the texts are compared byte for byte whatever the type.
bool operator==(const CScriptValue& left, std::string_view right);
bool operator!=(const CScriptValue& left, std::string_view right);
inline bool operator==(const CScriptValue& left, const char* right) { return left == std::string_view(right ? right : ""); }
inline bool operator!=(const CScriptValue& left, const char* right) { return left != std::string_view(right ? right : ""); }
// Against an integer: the value comparison with that integer as the right operand (so a literal
// 0 never reads as an empty byte string).
inline bool operator==(const CScriptValue& left, int32_t right) { return left == CScriptValue(right); }
inline bool operator!=(const CScriptValue& left, int32_t right) { return left != CScriptValue(right); }
// The decimal reading of the value, whatever its type, against the double.
bool operator>(const CScriptValue& left, double right);
