// The tagged script value: construction, sniffing, readings, arithmetic and comparisons by the
// left operand's type.
#include "script/ScriptValue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

// Sets text, tag and flag independently, so a case can pair a text with a tag that no number
// constructor would give it, such as "abc" tagged 0.
CScriptValue Typed(const char* text, uint8_t type, uint8_t flag = 0) { return CScriptValue(text, type, flag); }

TEST(ScriptValue, ConstructorsWriteTextAndTag)
{
    struct Case
    {
        CScriptValue value;
        const char* text;
        uint8_t type;
    };
    // The text is the value's stored form, so the exact spelling matters: booleans are upper-case
    // words, doubles carry six decimals, and the smallest integer keeps its sign and all ten
    // digits.
    const Case cases[] = {
        {CScriptValue(), "", CScriptValue::TypeUnset},
        {CScriptValue(int32_t(12)), "12", CScriptValue::TypeInt},
        {CScriptValue(int32_t(-7)), "-7", CScriptValue::TypeInt},
        {CScriptValue(std::numeric_limits<int32_t>::min()), "-2147483648", CScriptValue::TypeInt},
        {CScriptValue(true), "TRUE", CScriptValue::TypeBool},
        {CScriptValue(false), "FALSE", CScriptValue::TypeBool},
        {CScriptValue(1.5), "1.500000", CScriptValue::TypeDouble},
        {CScriptValue(-0.25), "-0.250000", CScriptValue::TypeDouble},
        {CScriptValue(uint32_t(4294967295u)), "4294967295", CScriptValue::TypeUnsigned},
        {CScriptValue("abc"), "abc", CScriptValue::TypeText},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetText(), c.text);
        EXPECT_EQ(c.value.GetType(), c.type) << c.text;
        EXPECT_EQ(c.value.GetFlag(), 0);
    }
    // The second argument is the flag; the rows above leave it out and get 0.
    EXPECT_EQ(CScriptValue(int32_t(3), 7).GetFlag(), 7);
}

TEST(ScriptValue, SniffTypeReadsTheText)
{
    struct Case
    {
        const char* text;
        uint8_t type;
    };
    // Digits with an optional leading sign give 10, and so do the empty text and a lone "+". A
    // point gives 30 however many there are, so "1.2.3" and "." count. A sign after the first
    // byte, a blank or a letter gives 5.
    const Case cases[] = {
        {"", 10}, {"-7", 10}, {"+", 10}, {"123", 10}, {"1.2.3", 30}, {".", 30}, {"-1.5", 30},
        {"1-2", 5}, {" 1", 5},  {"0x10", 5}, {"abc", 5}, {"1+", 5},
    };
    for (const Case& c : cases) {
        // The starting type 0 is none of the expected ones, so a call that changed nothing would
        // fail each row. Flag 9 shows that sniffing rewrites the type alone.
        CScriptValue value = Typed(c.text, 0, 9);
        value.SniffType();
        EXPECT_EQ(value.GetType(), c.type) << c.text;
        EXPECT_EQ(value.GetText(), c.text);
        EXPECT_EQ(value.GetFlag(), 9);
    }
}

TEST(ScriptValue, AsIntAndAsDoubleAreLenient)
{
    struct Case
    {
        const char* text;
        int32_t asInt;
        double asDouble;
    };
    // Both readings skip leading blanks, take what number they can and ignore the rest. AsInt
    // stops at the point, so "2.5e2" is 2 there and 250 for AsDouble; an exponent without digits
    // is dropped. "inf" and "0x10" give 0, where strtod would give infinity and 16. Integers wrap
    // at 32 bits: 4294967295 is one below 2^32 and becomes -1.
    const Case cases[] = {
        {"12", 12, 12.0},
        {"  -3x", -3, -3.0},
        {"+4", 4, 4.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1.75", 1, 1.75},
        {"2.5e2", 2, 250.0},
        {"2.5e", 2, 2.5},
        {".5", 0, 0.5},
        {"inf", 0, 0.0},
        {"0x10", 0, 0.0},
        {"4294967295", -1, 4294967295.0},
        {"2147483648", std::numeric_limits<int32_t>::min(), 2147483648.0},
    };
    for (const Case& c : cases) {
        CScriptValue value(c.text);
        EXPECT_EQ(value.AsInt(), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(value.AsDouble(), c.asDouble) << c.text;
    }
    // An exponent too large for a double does give infinity, although the word "inf" reads as 0;
    // one too small gives zero.
    EXPECT_EQ(CScriptValue("1e999").AsDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(CScriptValue("1e-999").AsDouble(), 0.0);
}

// A locale whose decimal point is a comma, built for the test from a definition of our own so
// that it does not depend on which locales the machine has generated; the name to set, or an
// empty text when it could not be built.
std::string MakeDecimalCommaLocale()
{
    // The process id keeps two runs at the same time apart. The test that calls this builds the
    // same path again to remove the folder, so the two expressions must stay alike.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("comma_locale_" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path source = folder / "comma.src";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before localedef reads it. <U002C> is the comma and <U002E> the point.
    std::ofstream(source) << "comment_char %\nescape_char /\n"
                             "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                             "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                             "END LC_NUMERIC\n"
                             "LC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\nLC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\n"
                             "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\nLC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n";
    // localedef warns about the categories left out (and says so in its exit code); the locale
    // it writes is complete for what the test reads.
    const std::string command = "localedef -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                                (folder / "comma").string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // The written file is the proof of success, which also covers a machine without localedef.
    // LOCPATH is set only after this check, so a failure leaves the environment as it was.
    if (!std::filesystem::exists(folder / "comma" / "LC_NUMERIC", error))
        return std::string();
    ::setenv("LOCPATH", folder.string().c_str(), 1);
    // The name is that of the directory below LOCPATH, where glibc looks it up.
    return "comma";
}

TEST(ScriptValue, NumbersIgnoreTheProcessLocale)
{
    // A null locale only asks for the current one. The answer is copied into a string at once,
    // because a later setlocale call may overwrite the buffer it points to.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const std::string name = MakeDecimalCommaLocale();
    ASSERT_FALSE(name.empty()) << "the decimal-comma locale could not be built (localedef and the locales package)";
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    // The process now writes and reads numbers with a comma...
    char written[32];
    // These checks prove that the comma locale is in force; without them the checks on
    // CScriptValue could pass under the plain "C" locale and show nothing.
    std::snprintf(written, sizeof written, "%f", 1.5);
    EXPECT_STREQ(written, "1,500000");
    EXPECT_DOUBLE_EQ(std::strtod("2,25", nullptr), 2.25);
    // ...and the script's numbers still use the point.
    EXPECT_EQ(CScriptValue(1.5).GetText(), "1.500000");
    EXPECT_DOUBLE_EQ(CScriptValue("2.25").AsDouble(), 2.25);
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("comma_locale_" + std::to_string(::getpid())),
                                error);
}

TEST(ScriptValue, AsBoolTable)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // Only the exact upper-case "TRUE" is true as a word. Other texts go by their number, so "2"
    // is true, while "true" and "FALSE" read as 0 and are false.
    const Case cases[] = {{"TRUE", true}, {"FALSE", false}, {"true", false}, {"2", true}, {"", false}, {"0", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CScriptValue(c.text).AsBool(), c.expected) << c.text;
}

TEST(ScriptValue, FindOutsideQuotesSkipsQuotedBytes)
{
    // The bytes are a, quote, b, comma, c, quote, comma, d at 0 to 7. The comma at 3 lies between
    // the quotes, so the search passes it and stops at 6.
    CScriptValue value("a\"b,c\",d");
    EXPECT_EQ(value.FindOutsideQuotes(',', 0), 6u);
    // A quote can itself be searched for: the opening one is found at 1 and, starting behind it,
    // the closing one at 5.
    EXPECT_EQ(value.FindOutsideQuotes('"', 0), 1u);
    EXPECT_EQ(value.FindOutsideQuotes('"', 2), 5u);
    // The length stands for "not found", and a start beyond the end gives the same answer.
    EXPECT_EQ(value.FindOutsideQuotes('x', 0), value.GetLength());
    EXPECT_EQ(value.FindOutsideQuotes(',', 100), value.GetLength());
    EXPECT_EQ(value.GetAt(0), 'a');
    EXPECT_EQ(value.GetAt(100), '\0');
}

TEST(ScriptValue, AssignmentAndAppending)
{
    CScriptValue value(int32_t(5), 3);
    value = "x";
    EXPECT_EQ(value.GetType(), CScriptValue::TypeText);
    EXPECT_EQ(value.GetFlag(), 3);  // a byte string keeps the flag
    value = std::string("y");
    EXPECT_EQ(value.GetFlag(), 0);  // a string object clears it

    CScriptValue text("n=");
    // Appending a number writes its text behind the old one and adds nothing up. The value also
    // takes over the tag of what was appended.
    text += int32_t(-2);
    EXPECT_EQ(text.GetText(), "n=-2");
    EXPECT_EQ(text.GetType(), CScriptValue::TypeInt);
    // "-2" followed by "0.500000" reads as -20.500000, which shows that the texts are joined
    // without a separator.
    text += 0.5;
    EXPECT_EQ(text.GetText(), "n=-20.500000");
    EXPECT_EQ(text.GetType(), CScriptValue::TypeDouble);
    text += uint32_t(7);
    EXPECT_EQ(text.GetType(), CScriptValue::TypeUnsigned);
    text += "!";
    EXPECT_EQ(text.GetText(), "n=-20.5000007!");
    EXPECT_EQ(text.GetType(), CScriptValue::TypeText);
    // Appending another script value brings its flag along as well as its type.
    text += CScriptValue(true, 4);
    EXPECT_EQ(text.GetType(), CScriptValue::TypeBool);
    EXPECT_EQ(text.GetFlag(), 4);

    CScriptValue typed(int32_t(1));
    // SetType changes the tag and flag alone: the text stays "1" and is not rewritten as
    // "1.000000".
    typed.SetType(CScriptValue::TypeDouble, 6);
    EXPECT_EQ(typed.GetText(), "1");
    typed.ClearType();
    EXPECT_EQ(typed.GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(typed.GetFlag(), 6);
}

// One operation with the text and type its result must have.
struct ArithCase
{
    CScriptValue left;
    char op;
    CScriptValue right;
    const char* text;
    uint8_t type;
};

// Any operator other than the three named ones divides, so a new operator in the table needs its
// own case here.
CScriptValue Apply(const CScriptValue& a, char op, const CScriptValue& b)
{
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    default: return a / b;
    }
}

TEST(ScriptValue, ArithmeticFollowsTheLeftOperand)
{
    const int32_t minInt = std::numeric_limits<int32_t>::min();
    const int32_t maxInt = std::numeric_limits<int32_t>::max();
    // An integer, boolean or unsigned left side makes both sides 32-bit integers and the result
    // type 10: "TRUE" reads as 0, 2.9 as 2, and 4294967295 + 2 wraps to 1. With a text on the
    // left, + and * join; - and / give the right text if the left contains it, tagged 5, or else
    // the left value unchanged. The empty text counts as contained.
    const ArithCase cases[] = {
        {CScriptValue(true), '+', CScriptValue(int32_t(1)), "1", 10},
        {CScriptValue(false), '+', CScriptValue(int32_t(1)), "1", 10},
        {CScriptValue(uint32_t(4294967295u)), '+', CScriptValue(uint32_t(2)), "1", 10},
        {CScriptValue(1.5), '+', CScriptValue(int32_t(1)), "2.500000", 30},
        {CScriptValue(int32_t(3)), '+', CScriptValue("abc"), "3", 10},
        {CScriptValue("a"), '+', CScriptValue(int32_t(3)), "a3", 5},
        {CScriptValue("a"), '*', CScriptValue("b"), "ab", 5},
        {Typed("abcabc", 0), '-', CScriptValue("bc"), "bc", 5},
        {CScriptValue("abcabc"), '/', CScriptValue("bc"), "bc", 5},
        {Typed("abc", 0), '-', CScriptValue("x"), "abc", 0},
        {CScriptValue("abc"), '-', CScriptValue(""), "", 5},
        {CScriptValue(int32_t(7)), '/', CScriptValue(int32_t(-2)), "-3", 10},
        {CScriptValue(int32_t(7)), '/', CScriptValue(int32_t(0)), "0", 10},
        {CScriptValue(minInt), '/', CScriptValue(int32_t(-1)), "-2147483648", 10},
        {CScriptValue(maxInt), '+', CScriptValue(int32_t(1)), "-2147483648", 10},
        {CScriptValue(minInt), '-', CScriptValue(int32_t(1)), "2147483647", 10},
        {CScriptValue(int32_t(65536)), '*', CScriptValue(int32_t(65536)), "0", 10},
        {CScriptValue(3.0), '/', CScriptValue(int32_t(2)), "1.500000", 30},
        {CScriptValue(int32_t(6)), '*', CScriptValue(2.9), "12", 10},
    };
    for (const ArithCase& c : cases) {
        CScriptValue r = Apply(c.left, c.op, c.right);
        EXPECT_EQ(r.GetText(), c.text) << c.left.GetText() << c.op << c.right.GetText();
        EXPECT_EQ(r.GetType(), c.type) << c.left.GetText() << c.op << c.right.GetText();
    }
}

TEST(ScriptValue, ResultFlagsFollowTheirRules)
{
    // Integers keep the left flag, a double on the left takes the right one, and joined texts keep
    // the left. Taking one text from another clears the flag when it is found and keeps the left
    // flag when it is not.
    EXPECT_EQ((CScriptValue(int32_t(1), 2) + CScriptValue(int32_t(1), 3)).GetFlag(), 2);
    EXPECT_EQ((CScriptValue(1.0, 2) + CScriptValue(int32_t(1), 3)).GetFlag(), 3);
    EXPECT_EQ((Typed("a", 5, 2) + CScriptValue(int32_t(1), 3)).GetFlag(), 2);
    EXPECT_EQ((Typed("abc", 5, 2) - Typed("b", 5, 3)).GetFlag(), 0);
    EXPECT_EQ((Typed("abc", 5, 2) - Typed("x", 5, 3)).GetFlag(), 2);
    // A byte string on the left has no flag of its own, and the 4 on the right is not taken over.
    CScriptValue joined = "pre" + CScriptValue(int32_t(5), 4);
    EXPECT_EQ(joined.GetText(), "pre5");
    EXPECT_EQ(joined.GetType(), CScriptValue::TypeText);
    EXPECT_EQ(joined.GetFlag(), 0);
}

TEST(ScriptValue, IntegerDivisionByZeroAndOverflowAreDefined)
{
    // C++ leaves division by zero and the smallest integer divided by -1 undefined, so these
    // helpers must answer without doing the plain division.
    EXPECT_EQ(ScriptWrapDiv(5, 0), 0);
    EXPECT_EQ(ScriptWrapMod(5, 0), 0);
    EXPECT_EQ(ScriptWrapMod(std::numeric_limits<int32_t>::min(), -1), 0);
    // The remainder has the sign of the dividend: -7 is -2 * 3 - 1.
    EXPECT_EQ(ScriptWrapMod(-7, 3), -1);
    // The true product, 2147483648, is one above the largest integer and wraps round to the
    // smallest.
    EXPECT_EQ(ScriptWrapMul(std::numeric_limits<int32_t>::min(), -1), std::numeric_limits<int32_t>::min());
}

TEST(ScriptValue, ComparisonsFollowTheLeftOperand)
{
    EXPECT_TRUE(CScriptValue("ab") < CScriptValue("abc"));
    EXPECT_TRUE(CScriptValue("B") < CScriptValue("a"));
    EXPECT_FALSE(CScriptValue("b") < CScriptValue("a"));
    EXPECT_TRUE(CScriptValue("10") < CScriptValue("9"));               // texts compare by bytes
    EXPECT_FALSE(CScriptValue(int32_t(10)) < CScriptValue("9"));       // integers by value
    EXPECT_TRUE(CScriptValue(true) == CScriptValue(false));            // both read as 0
    // The unsigned value is compared as a signed integer, so it counts as -1.
    EXPECT_TRUE(CScriptValue(uint32_t(4294967295u)) < CScriptValue(int32_t(0)));
    EXPECT_TRUE(CScriptValue(1.5) >= CScriptValue("1.5"));
    EXPECT_TRUE(CScriptValue(1.5) != CScriptValue(int32_t(1)));
    // The integer on the left cuts 1.5 to 1, while the line above compares as doubles. Swapping
    // the sides can therefore change the answer.
    EXPECT_TRUE(CScriptValue(int32_t(1)) == CScriptValue(1.5));
    // GBK bytes compare as unsigned bytes: a lead byte sorts after ASCII.
    EXPECT_TRUE(CScriptValue("z") < CScriptValue("\xB0\xA1"));
    // Against a byte string the texts decide whatever the type.
    EXPECT_TRUE(CScriptValue(1.5) == "1.500000");
    EXPECT_TRUE(CScriptValue(int32_t(1)) != "01");
    EXPECT_TRUE(CScriptValue(int32_t(0)) == 0);
    // Against a plain number the value is read as a number even when it is tagged as text.
    EXPECT_TRUE(Typed("2", 5) > 1.5);
    EXPECT_FALSE(CScriptValue("abc") > 0.0);
}

TEST(ScriptValue, CopiesCarryTextTypeAndFlag)
{
    // The type 40 is used nowhere else in these tests, so the copy must carry the raw tag rather
    // than work it out from the text.
    CScriptValue original = Typed("x", 40, 8);
    CScriptValue copy = original;
    EXPECT_EQ(copy.GetText(), "x");
    EXPECT_EQ(copy.GetType(), 40);
    EXPECT_EQ(copy.GetFlag(), 8);
}

}  // namespace
