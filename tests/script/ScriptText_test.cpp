// Text scanners: statement words, names, prefixes, suffixes, comma lists and their limits.
#include "script/ScriptInstance.h"
#include "script/ScriptText.h"
#include "support/ScriptTest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// n GBK bytes made of double-byte characters (and one ASCII byte when n is odd).
std::string GbkBytes(size_t n)
{
    // The scanners' limits count bytes, not characters, hence double-byte text here: GbkBytes(17)
    // is eight characters and one 'a'. The odd byte goes last so that no character is cut in half.
    std::string text;
    while (text.size() + 2 <= n)
        text += G("字");
    if (text.size() < n)
        text += 'a';
    return text;
}

TEST(ScriptText, ReadWordSkipsBlanksAndStopsBeforeBracket)
{
    size_t consumed = 0;
    CScriptValue word = ScriptReadWord(G("  如果 (x)"), consumed);
    EXPECT_EQ(word.Text(), G("如果"));
    EXPECT_EQ(consumed, 2 + G("如果").size() + 1);  // the blank after the word is consumed too

    // The bracket ends the word but is not consumed, so whoever reads on still finds the start of
    // the argument list.
    word = ScriptReadWord(G("如果(x)"), consumed);
    EXPECT_EQ(word.Text(), G("如果"));
    EXPECT_EQ(consumed, G("如果").size());

    // A brace is a complete word by itself: the semicolon behind it is left unread, while the one
    // after 返回 below is consumed with the word.
    word = ScriptReadWord("{;", consumed);
    EXPECT_EQ(word.Text(), "{");
    EXPECT_EQ(consumed, 1u);

    word = ScriptReadWord(G("返回;x"), consumed);
    EXPECT_EQ(word.Text(), G("返回"));
    EXPECT_EQ(consumed, G("返回;").size());
}

TEST(ScriptText, ReadWordLimitIsSixteenGbkBytes)
{
    size_t consumed = 99;
    CScriptValue word = ScriptReadWord(GbkBytes(16) + ";", consumed);
    EXPECT_EQ(word.Text(), GbkBytes(16));
    EXPECT_EQ(word.GetType(), CScriptValue::TypeText);

    // The odd start value shows that consumed is written on failure too. An overlong word comes
    // back unset with 0 consumed, so a caller that moves on by consumed alone would stay where it
    // is.
    consumed = 99;
    word = ScriptReadWord(GbkBytes(17) + ";", consumed);
    EXPECT_EQ(word.GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(consumed, 0u);
}

TEST(ScriptText, ReadNameLimitIsThirtyTwoGbkBytes)
{
    size_t consumed = 0;
    std::string error;
    CScriptValue name = ScriptReadName(" " + GbkBytes(32) + "(a);", consumed, error);
    EXPECT_EQ(name.Text(), GbkBytes(32));
    EXPECT_TRUE(error.empty());
    // One blank and 32 name bytes; the bracket is left for the caller, as with words.
    EXPECT_EQ(consumed, 33u);

    name = ScriptReadName(GbkBytes(33) + "(a);", consumed, error);
    EXPECT_EQ(name.GetType(), CScriptValue::TypeUnset);
    // Unlike an overlong word, an overlong name is reported, and the message quotes the text from
    // the name on, not just the name.
    EXPECT_EQ(error, G("函数名超长:") + GbkBytes(33) + "(a);");
}

TEST(ScriptText, ReadPrefixStopsAtEqualsOrSemicolon)
{
    size_t consumed = 0;
    std::string error;
    char stop = 0;
    CScriptValue prefix = ScriptReadPrefix("  x  = 1;", consumed, error, &stop);
    EXPECT_EQ(prefix.Text(), "x");
    EXPECT_EQ(stop, '=');
    // Two blanks, x, two blanks and the equals sign make 6. The blanks are consumed but are not
    // part of the prefix.
    EXPECT_EQ(consumed, 6u);

    prefix = ScriptReadPrefix("label;next", consumed, error, &stop);
    EXPECT_EQ(prefix.Text(), "label");
    // The stop byte tells a bare name from the left side of an assignment, which the prefix text
    // alone does not show.
    EXPECT_EQ(stop, ';');

    prefix = ScriptReadPrefix(std::string(257, 'p') + ";", consumed, error);
    EXPECT_EQ(prefix.GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(error.rfind(G("前缀超长:"), 0), 0u);
    // Cleared so that the check below speaks about this call and not about the failure before it.
    error.clear();
    prefix = ScriptReadPrefix(std::string(256, 'p') + ";", consumed, error);
    EXPECT_EQ(prefix.Text().size(), 256u);
    EXPECT_TRUE(error.empty());
}

TEST(ScriptText, ReadSuffixRespectsQuotesAndItsLimit)
{
    size_t consumed = 0;
    std::string error;
    CScriptValue suffix = ScriptReadSuffix(" \"a;b\" + c  ;rest", consumed, error);
    EXPECT_EQ(suffix.Text(), "\"a;b\" + c");
    // The semicolon inside the quotes does not end the suffix. Counted are the leading blank, the
    // nine bytes of the expression, two blanks and the closing semicolon: 13.
    EXPECT_EQ(consumed, 13u);

    suffix = ScriptReadSuffix(std::string(1025, 's') + ";", consumed, error);
    EXPECT_EQ(suffix.GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(error.rfind(G("后缀超长:"), 0), 0u);
}

TEST(ScriptText, CountParamsTable)
{
    struct Case
    {
        const char* list;
        int count;
    };
    // Commas within brackets or quotes do not separate entries. What follows the last comma counts
    // if it holds more than blanks, so "a," and "a, " are one entry and a blank list is none.
    const Case cases[] = {
        {"", 0}, {"a,b", 2}, {"a,", 1}, {"  ", 0}, {"f(a,b),c", 2}, {"\"a,b\",c", 2}, {"a, ", 1}, {"x", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptCountParams(c.list), c.count) << c.list;
}

TEST(ScriptText, PushCommaListSplitsOutsideQuotes)
{
    CScriptInstance instance;
    instance.PushCommaList("a,\"b,c\",d");
    ASSERT_EQ(instance.StackSize(), 3u);
    // The quotes stay on the value here; a push statement run by the interpreter takes them off.
    EXPECT_EQ(instance.GetValueAt(1).Text(), "\"b,c\"");

    // Each push adds to what is already on the stack, so it has to be emptied between the cases.
    instance.ClearStack();
    instance.PushCommaList("a,");
    ASSERT_EQ(instance.StackSize(), 1u);
    EXPECT_EQ(instance.GetValueAt(0).Text(), "a");

    instance.ClearStack();
    instance.PushCommaList("a,,b");
    ASSERT_EQ(instance.StackSize(), 3u);
    EXPECT_EQ(instance.GetValueAt(1).Text(), "");
    // An entry left empty between two commas is a real, empty text. Unset is kept for positions
    // that hold no value, as the last two checks show.
    EXPECT_EQ(instance.GetValueAt(1).GetType(), CScriptValue::TypeText);

    instance.ClearStack();
    instance.PushCommaList(" x , y ");
    ASSERT_EQ(instance.StackSize(), 2u);
    EXPECT_EQ(instance.GetValueAt(0).Text(), "x");
    EXPECT_EQ(instance.GetValueAt(1).Text(), "y ");  // the last part keeps its trailing blanks

    instance.ClearStack();
    EXPECT_EQ(instance.PushCommaList(""), 0u);
    // An index below zero or past the top gives an unset value, so callers can ask without
    // checking the stack size first.
    EXPECT_EQ(instance.GetValueAt(-1).GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(instance.GetValueAt(5).GetType(), CScriptValue::TypeUnset);
}

// The search jumps from quote to quote; every answer must be the one a byte-by-byte walk gives,
// a NUL ending the text, for every start and every byte of a small alphabet.
TEST(ScriptText, FindOutsideQuotesMatchesAByteByByteWalk)
{
    auto walk = [](std::string_view text, char byte, size_t start) {
        bool inside = false;
        for (size_t i = start; i < text.size(); ++i) {
            // Tested before the wanted byte, so a search for NUL itself finds nothing.
            if (text[i] == '\0')
                return std::string_view::npos;
            // Compared before the quote state changes, so a search for the quote itself finds an
            // opening one. The state begins as outside at start, whatever quotes lie before it.
            if (text[i] == byte && !inside)
                return i;
            if (text[i] == '"')
                inside = !inside;
        }
        return std::string_view::npos;
    };
    const char alphabet[] = {'a', ';', ')', '"', '\0', ' '};
    // A fixed seed makes a failing round repeat. The numbers are taken from the high bits because
    // the low bits of such a generator follow short cycles.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        seed = seed * 1103515245u + 12345u;
        size_t length = (seed >> 16) % 24;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % sizeof alphabet];
        }
        for (char byte : alphabet)
            for (size_t start = 0; start <= text.size() + 1; ++start)
                ASSERT_EQ(ScriptFindOutsideQuotes(text, byte, start), walk(text, byte, start))
                    << "byte " << int(byte) << " start " << start << " round " << round;
    }
}

// The scanners stop at a NUL as at the end of the text: reading the text with a NUL and more
// after it gives what the text cut at the NUL gives.
TEST(ScriptText, ScannersReadATextWithANulAsTheTextCutThere)
{
    // The lengths are given because a plain literal would end at its first NUL and leave the tails
    // empty.
    const std::string tails[] = {std::string("\0", 1) + "x;y=z", std::string("\0", 1) + ";", std::string("\0\0", 2)};
    // The long heads go over the scanners' limits: 20 bytes for a word, 40 for a name, 300 for a
    // prefix and 1100 for a suffix. The failures are thus compared as well as the successes.
    const std::string heads[] = {"", "  ", "abc", "abc ", " abc;", "a=b", "ab\"c;d\"", std::string(20, 'w'),
                                 std::string(40, 'n'), "x " + std::string(300, 'p'), "y " + std::string(1100, 's')};
    for (const std::string& head : heads) {
        for (const std::string& tail : tails) {
            const std::string text = head + tail;
            size_t cutConsumed = 0, consumed = 0;
            std::string cutError, error;
            char cutStop = 1, stop = 1;
            EXPECT_EQ(ScriptReadWord(head, cutConsumed).Text(), ScriptReadWord(text, consumed).Text()) << head;
            EXPECT_EQ(cutConsumed, consumed) << head;
            EXPECT_EQ(ScriptReadName(head, cutConsumed, cutError).Text(), ScriptReadName(text, consumed, error).Text());
            EXPECT_EQ(cutConsumed, consumed) << head;
            // An overlong message quotes the text, so the quotation has to stop at the NUL too.
            EXPECT_EQ(cutError, error) << head;
            cutError.clear();
            error.clear();
            EXPECT_EQ(ScriptReadPrefix(head, cutConsumed, cutError, &cutStop).Text(),
                      ScriptReadPrefix(text, consumed, error, &stop).Text());
            EXPECT_EQ(cutConsumed, consumed) << head;
            EXPECT_EQ(cutStop, stop) << head;
            EXPECT_EQ(cutError, error) << head;
            cutError.clear();
            error.clear();
            CScriptValue cut = ScriptReadSuffix(head, cutConsumed, cutError);
            CScriptValue read = ScriptReadSuffix(text, consumed, error);
            EXPECT_EQ(cut.Text(), read.Text()) << head;
            // The text alone would not tell an unset value from an empty one.
            EXPECT_EQ(cut.GetType(), read.GetType()) << head;
            EXPECT_EQ(cutConsumed, consumed) << head;
            EXPECT_EQ(cutError, error) << head;
        }
    }
}

// Random texts over a small alphabet: the set's bytes, their neighbours, NUL and high bytes.
std::vector<std::string> RandomTexts(const std::string& alphabet, int rounds, size_t maxLength)
{
    std::vector<std::string> texts;
    // The seed starts afresh in each call, so the same arguments give the same texts. Lengths run
    // from 0 to maxLength inclusive.
    uint32_t seed = 777;
    for (int round = 0; round < rounds; ++round) {
        std::string text;
        seed = seed * 1103515245u + 12345u;
        size_t length = (seed >> 16) % (maxLength + 1);
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        texts.push_back(text);
    }
    return texts;
}

// The word-wise scans give what a byte-by-byte walk gives, for every start, and never look past
// the end of the view: the bytes after it in the buffer are the very bytes looked for.
TEST(ScriptText, WordScansMatchAByteByByteWalk)
{
    const std::string set("; \0\xFF\x80", 5);
    auto walk = [&](std::string_view text, size_t from, bool among) {
        size_t i = from;
        // With among true the walk stops at the first byte of the set, otherwise at the first byte
        // outside it. Without a hit it gives the size, and a start past the end comes back
        // unchanged, which the scans have to match.
        while (i < text.size() && (set.find(text[i]) != std::string::npos) != among)
            ++i;
        return i;
    };
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // 'a' would become part of \xFE.
    const std::string alphabet = set + std::string(":!\x7F\xFE" "a\x01", 6);
    for (const std::string& text : RandomTexts(alphabet, 2000, 40)) {
        const std::string buffer = text + set + set;
        const std::string_view view = std::string_view(buffer).substr(0, text.size());
        for (size_t from = 0; from <= text.size() + 1; ++from) {
            ASSERT_EQ((ScriptFindAnyOf<';', ' ', '\0', '\xFF', '\x80'>(view, from)), walk(view, from, true)) << from;
            ASSERT_EQ((ScriptSkipAllOf<';', ' ', '\0', '\xFF', '\x80'>(view, from)), walk(view, from, false)) << from;
        }
    }
}

// Counting the entries of a list jumps from mark to mark; the count is the one a byte-by-byte
// walk gives.
TEST(ScriptText, CountParamsMatchesAByteByByteWalk)
{
    auto walk = [](std::string_view text) {
        // The walk over the list sees nothing behind a NUL, and none of it counts as an entry.
        text = ScriptCutAtNul(text);
        int depth = 0, count = 0;
        bool inside = false, content = false;
        for (char c : text) {
            if (c == '"')
                inside = !inside;
            else if (!inside && (c == '(' || c == ')'))
                depth += c == '(' ? 1 : -1;
            // Zero or less, because a stray closing bracket takes the depth below zero: in "a),b"
            // the comma still separates two entries.
            if (c == ',' && !inside && depth <= 0) {
                ++count;
                content = false;
            } else if (!ScriptIsDelimiter(c) && !ScriptIsBlank(c)) {
                content = true;
            }
        }
        // The last entry has no comma to count it, so it is added if anything but blanks and
        // delimiters came after the last one.
        return count + (content ? 1 : 0);
    };
    for (const std::string& text : RandomTexts(std::string("a,\"() ;=\r\0", 10), 5000, 24))
        ASSERT_EQ(ScriptCountParams(text), walk(text)) << text;
}

TEST(ScriptText, FormatFillsFieldsWithoutReadingArgumentsAsFormats)
{
    // The %s brought in by the argument is copied as it is; read again, it would have taken the 7.
    EXPECT_EQ(ScriptFormat("a%sb%dc", {"%s", "7"}), "a%sb7c");
    // A field without an argument left becomes empty.
    EXPECT_EQ(ScriptFormat("%s%s", {"x"}), "x");
    EXPECT_EQ(ScriptFormat("100%", {}), "100%");
    // There is no escape for a percent sign: the first % of %%s is copied because no field letter
    // follows it, and the %s behind it takes "a". %x is not a field and stays, and %d takes its
    // text just as %s does.
    EXPECT_EQ(ScriptFormat("%%s|%x|%d%s|%", {"a", "b", "c"}), "%a|%x|bc|%");
    EXPECT_EQ(ScriptFormat("", {"a"}), "");
}

}  // namespace
