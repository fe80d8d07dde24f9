// Text scanners: statement words, names, prefixes, suffixes, comma lists and their limits.
#include "script/ScriptInstance.h"
#include "script/ScriptText.h"
#include "support/ScriptTest.h"

#include <gtest/gtest.h>

namespace {

// n GBK bytes made of double-byte characters (and one ASCII byte when n is odd).
std::string GbkBytes(size_t n)
{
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

    word = ScriptReadWord(G("如果(x)"), consumed);
    EXPECT_EQ(word.Text(), G("如果"));
    EXPECT_EQ(consumed, G("如果").size());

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
    EXPECT_EQ(consumed, 33u);

    name = ScriptReadName(GbkBytes(33) + "(a);", consumed, error);
    EXPECT_EQ(name.GetType(), CScriptValue::TypeUnset);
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
    EXPECT_EQ(consumed, 6u);

    prefix = ScriptReadPrefix("label;next", consumed, error, &stop);
    EXPECT_EQ(prefix.Text(), "label");
    EXPECT_EQ(stop, ';');

    prefix = ScriptReadPrefix(std::string(257, 'p') + ";", consumed, error);
    EXPECT_EQ(prefix.GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(error.rfind(G("前缀超长:"), 0), 0u);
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
    EXPECT_EQ(instance.GetValueAt(1).Text(), "\"b,c\"");

    instance.ClearStack();
    instance.PushCommaList("a,");
    ASSERT_EQ(instance.StackSize(), 1u);
    EXPECT_EQ(instance.GetValueAt(0).Text(), "a");

    instance.ClearStack();
    instance.PushCommaList("a,,b");
    ASSERT_EQ(instance.StackSize(), 3u);
    EXPECT_EQ(instance.GetValueAt(1).Text(), "");
    EXPECT_EQ(instance.GetValueAt(1).GetType(), CScriptValue::TypeText);

    instance.ClearStack();
    instance.PushCommaList(" x , y ");
    ASSERT_EQ(instance.StackSize(), 2u);
    EXPECT_EQ(instance.GetValueAt(0).Text(), "x");
    EXPECT_EQ(instance.GetValueAt(1).Text(), "y ");  // the last part keeps its trailing blanks

    instance.ClearStack();
    EXPECT_EQ(instance.PushCommaList(""), 0u);
    EXPECT_EQ(instance.GetValueAt(-1).GetType(), CScriptValue::TypeUnset);
    EXPECT_EQ(instance.GetValueAt(5).GetType(), CScriptValue::TypeUnset);
}

TEST(ScriptText, FormatFillsFieldsWithoutReadingArgumentsAsFormats)
{
    EXPECT_EQ(ScriptFormat("a%sb%dc", {"%s", "7"}), "a%sb7c");
    EXPECT_EQ(ScriptFormat("%s%s", {"x"}), "x");
    EXPECT_EQ(ScriptFormat("100%", {}), "100%");
}

}  // namespace
