// Expression and statement compilers: precedence, the unary minus, calls, brackets, quoted
// operands and the statement forms, as compiled text.
#include "script/ScriptCompiler.h"
#include "script/ScriptText.h"
#include "support/ScriptTest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Compiles expressions and whole scripts and compares the result with the expected text, which
// this helper builds by giving each instruction the indent, semicolon and CRLF of compiled code.
// The fixture keeps one compiler for a test and gathers its error reports, so a test can check the
// text and the reports together. Further tests call the free scanning functions directly and
// compare them with simple reference versions or with the operator list. The last one feeds in
// scripts that break off inside a construct.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string("       ") + line + ";\r\n";
    return text;
}

struct CompilerFixture : ::testing::Test
{
    std::vector<std::string> reports;
    // The callback writes into reports, which is declared first and therefore outlives the
    // compiler.
    CScriptCompiler compiler{[this](const std::string& text) { reports.push_back(U8(text)); }};
    std::string Expression(const char* utf8) { return U8(compiler.CompileExpression(G(utf8))); }
    std::string Script(const std::string& utf8) { return U8(compiler.CompileScript(G(utf8))); }
};

TEST_F(CompilerFixture, ExpressionGoldens)
{
    struct Case
    {
        const char* expression;
        std::string compiled;
    };
    // 传出 hands over operands, 运算 applies an operator and 传入 stores the result. For a + b * c the
    // product goes to 缓存0, then a and 缓存0 are added; the last result is not stored. A temporary is
    // free again once used, so just the && case, with two results waiting, needs 缓存1. As in C, ==
    // binds tighter than &.
    const Case cases[] = {
        {"a + b * c;", Lines({"传出 b,c", "运算 *", "传入 缓存0", "传出 a,缓存0", "运算 +"})},
        {"a * b + c;", Lines({"传出 a,b", "运算 *", "传入 缓存0", "传出 缓存0,c", "运算 +"})},
        {"a - b - c;", Lines({"传出 a,b", "运算 -", "传入 缓存0", "传出 缓存0,c", "运算 -"})},
        {"a / f(x);", Lines({"传出 x", "函数 f", "传入 缓存0", "传出 a,缓存0", "运算 /"})},
        {"-a + 1;", Lines({"传出 0,a", "运算 -", "传入 缓存0", "传出 缓存0,1", "运算 +"})},
        {"2 * -a;", Lines({"传出 2,0", "运算 *", "传入 缓存0", "传出 缓存0,a", "运算 -"})},
        {"(a + b) * c;", Lines({"传出 a,b", "运算 +", "传入 缓存0", "传出 缓存0,c", "运算 *"})},
        {"a > 1 && b < 2;",
         Lines({"传出 a,1", "运算 >", "传入 缓存0", "传出 b,2", "运算 <", "传入 缓存1", "传出 缓存0,缓存1", "运算 &&"})},
        {"a & 1 == b;", Lines({"传出 1,b", "运算 ==", "传入 缓存0", "传出 a,缓存0", "运算 &"})},
        {"f();", Lines({"函数 f"})},
        {"f() + 1;", ""},
        {"f(a, b + 1);", Lines({"传出 b,1", "运算 +", "传入 缓存0", "传出 a,缓存0", "函数 f"})},
        {"x;", Lines({"传出 x"})},
        {"\"a;b\" + \"c+d\";", Lines({"传出 \"a;b\",\"c+d\"", "运算 +"})},
        {"(a + b;", Lines({"传出 a,b", "运算 +"})},
        {"a +;", ""},
        {"a = b;", ""},
        {"并行;", Lines({"并行"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expression(c.expression), c.compiled) << c.expression;
    // Empty results and the unclosed bracket in the list are accepted without a report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(CompilerFixture, UnmatchedClosingBracketIsReportedAndIgnored)
{
    // The surplus bracket is dropped: the text is the same as for a + b, with one report.
    EXPECT_EQ(Expression("a + b);"), Lines({"传出 a,b", "运算 +"}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "运算格式括号不匹配!");
}

TEST_F(CompilerFixture, StoresRejectWhatDoesNotFit)
{
    // 61 operands do not fit the output list.
    std::string many;
    // Gives "0,1,...,60", with a comma before each number but the first.
    for (int i = 0; i < 61; ++i)
        many += (i ? "," : "") + std::to_string(i);
    EXPECT_EQ(compiler.CompileExpression(many + ";"), "");
    // 41 open brackets do not fit the operator stack.
    EXPECT_EQ(compiler.CompileExpression(std::string(41, '(') + "a;"), "");
    // These 39 brackets are not closed either and still compile, so the refusal above comes from
    // the depth and not from the missing closing brackets.
    EXPECT_NE(compiler.CompileExpression(std::string(39, '(') + "a;"), "");
}

TEST_F(CompilerFixture, TemporariesPastTheFifthGetTheirOwnNames)
{
    // The nesting runs to the right, so no product can be added until m*n is known and the earlier
    // ones all wait. k*l is the sixth of them and needs 缓存5.
    std::string text = Expression("(a*b)+((c*d)+((e*f)+((g*h)+((i*j)+((k*l)+(m*n))))));");
    EXPECT_NE(text.find("传入 缓存5;"), std::string::npos);
    // A temporary without a name would show up as an empty 传入.
    EXPECT_EQ(text.find("传入 ;"), std::string::npos);
}

TEST_F(CompilerFixture, IfElseStatement)
{
    std::string compiled = Script("脚本开始 s();如果 (a > 1) { x = 1; } 否则 { x = 2; }脚本结束;");
    // The condition is worked out into 缓存0 before 如果 tests it. An assignment hands over the value
    // first and then stores it, so x = 1 becomes 传出 1 and 传入 x.
    std::string expected = "脚本开始 s();\r\n" +
                           Lines({"传出 a,1", "运算 >", "传入 缓存0", "如果 缓存0", "{", "传出 1",
                                  "传入 x", "}", "否则", "{", "传出 2", "传入 x", "}"}) +
                           "脚本结束;\r\n";
    EXPECT_EQ(compiled, expected);
}

TEST_F(CompilerFixture, WhileLoopHasNoOpeningBraceLine)
{
    std::string compiled = Script("脚本开始 s();当 (i < 3) { i = i + 1; }脚本结束;");
    // %WhileStart% stands before the condition, so going back to it evaluates i < 3 again with the
    // new i. The closing brace is still written.
    std::string expected = "脚本开始 s();\r\n" +
                           Lines({"%WhileStart%", "传出 i,3", "运算 <", "传入 缓存0", "当 缓存0", "传出 i,1",
                                  "运算 +", "传入 i", "}"}) +
                           "脚本结束;\r\n";
    EXPECT_EQ(compiled, expected);
}

TEST_F(CompilerFixture, ForLoop)
{
    std::string compiled = Script("脚本开始 s();从 (i = 0; i < 2; i = i + 1) { 时间戳(i); }脚本结束;");
    // The step is written before the condition, between %ForStart% and %ForBeGin%. The first round
    // therefore has to enter at %ForBeGin%; through the step, i would already be 1 at the first
    // test.
    std::string expected = "脚本开始 s();\r\n" +
                           Lines({"传出 0", "传入 i", "%ForStart%", "传出 i,1", "运算 +", "传入 i", "%ForBeGin%",
                                  "传出 i,2", "运算 <", "传入 缓存0", "%ForIF% 缓存0", "传出 i",
                                  "函数 时间戳", "}"}) +
                           "脚本结束;\r\n";
    EXPECT_EQ(compiled, expected);
}

TEST_F(CompilerFixture, StatementsCopiedAsWritten)
{
    // The semicolon inside the quotes does not end the 变量 statement. a != b is no assignment, so
    // it compiles as an expression and nothing is stored.
    std::string compiled =
        Script("脚本开始 s(a);\r\n  变量 t = \"x;y\";\r\n  函数 f;\r\n  标记 l;\r\n  并行;\r\n  a != b;\r\n脚本结束;");
    std::string expected = "脚本开始 s(a);\r\n" +
                           Lines({"变量 t = \"x;y\"", "函数 f", "标记 l", "并行", "传出 a,b", "运算 !="}) +
                           "脚本结束;\r\n";
    EXPECT_EQ(compiled, expected);
}

TEST_F(CompilerFixture, TabBeforeWordMakesAnExpressionStatement)
{
    std::string compiled = Script("脚本开始 s();\t返回;脚本结束;");
    // The tab stays part of the word, so the whole of it becomes an operand for 传出.
    EXPECT_EQ(compiled, "脚本开始 s();\r\n" + Lines({"传出 \t返回"}) + "脚本结束;\r\n");
}

TEST_F(CompilerFixture, EmptyAssignmentTargetStopsTheCompilation)
{
    // Without a name before the = the whole result is empty, even the header line that was already
    // read.
    EXPECT_EQ(Script("脚本开始 s(); = 1; 脚本结束;"), "");
    ASSERT_EQ(reports.size(), 1u);
}

TEST_F(CompilerFixture, AssignmentDetection)
{
    EXPECT_TRUE(ScriptHasAssignment("x = 1;", '=', ';'));
    EXPECT_FALSE(ScriptHasAssignment("a != b;", '=', ';'));
    EXPECT_FALSE(ScriptHasAssignment("a == b;", '=', ';'));
    EXPECT_FALSE(ScriptHasAssignment("a <= b;", '=', ';'));
    EXPECT_FALSE(ScriptHasAssignment("f(\"=\");", '=', ';'));
    // The search ends at the first semicolon outside quotes, so an assignment in the next
    // statement does not count.
    EXPECT_FALSE(ScriptHasAssignment("f(); x = 1;", '=', ';'));
}

// The scans jump from mark to mark; their answers are the ones a byte-by-byte walk gives, over
// random texts of the bytes that matter and their neighbours.
TEST_F(CompilerFixture, AssignmentAndBracketScansMatchAByteByByteWalk)
{
    // The plain version of the rule: an = counts when it is outside quotes, has none of > < = !
    // before it and no = after it. In a == b the first = fails on its right neighbour and the
    // second on its left. At either end of the text the absent neighbour is no obstacle.
    auto assignment = [](std::string_view text) {
        bool inside = false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"')
                inside = !inside;
            else if (!inside && text[i] == ';')
                return false;
            else if (!inside && text[i] == '=' && (i == 0 || std::string_view("><=!").find(text[i - 1]) == std::string_view::npos) &&
                     (i + 1 >= text.size() || text[i + 1] != '='))
                return true;
        }
        return false;
    };
    // Counts the depth from open onwards. In "(a(b))" from 0 it is 2 at the inner bracket, 1 at
    // index 4 and 0 at index 5, which is the answer. A closing bracket met first takes the depth
    // to -1 and is not an answer.
    auto closing = [](std::string_view text, size_t open) {
        int depth = 0;
        bool inside = false;
        for (size_t i = open; i < text.size(); ++i) {
            if (text[i] == '"')
                inside = !inside;
            else if (!inside && text[i] == '(')
                ++depth;
            else if (!inside && text[i] == ')' && --depth == 0)
                return i;
        }
        return std::string_view::npos;
    };
    // The zero byte checks that the scans go by the length of the text and do not stop as for a C
    // string.
    const char alphabet[] = {'=', ';', '"', '(', ')', '<', '!', 'a', ' ', '\0'};
    // A fixed seed gives the same 5000 texts on each run, so a failure can be repeated. The high
    // bits are used because the low bits of such a generator repeat after short periods.
    uint32_t seed = 99;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        seed = seed * 1103515245u + 12345u;
        for (size_t length = (seed >> 16) % 24; text.size() < length;) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % sizeof alphabet];
        }
        ASSERT_EQ(ScriptHasAssignment(text, '=', ';'), assignment(text)) << text;
        // open also takes positions that hold no bracket, and the one just past the end.
        for (size_t open = 0; open <= text.size(); ++open)
            ASSERT_EQ(ScriptFindClosingBracket(text, open), closing(text, open)) << text << " " << open;
    }
}

// The tokenizer classifies a token's first bytes by table; for every pair of bytes it must give
// the operators and separators that ScriptIsOperator and the grammar name.
TEST_F(CompilerFixture, TokenizerReadsEveryOperatorAndSeparatorPair)
{
    const std::string_view singles("%&*+-/<>|"), separators("(),;");
    for (int a = 0; a < 256; ++a) {
        // A blank cannot begin a token, so pairs that start with one are left out.
        if (ScriptIsBlank(char(a)))
            continue;
        for (int b = 0; b < 256; ++b) {
            const std::string text{char(a), char(b)};
            size_t consumed = 0;
            ScriptToken token = ScriptNextToken(text, 0, consumed);
            // Two-byte operators are tested first, because a pair such as && also begins with a
            // single-byte operator and must still be read as one token.
            if (ScriptIsOperator(text)) {
                ASSERT_EQ(token.text, text) << a << " " << b;
                ASSERT_EQ(token.count, 2);
            } else if (singles.find(char(a)) != std::string_view::npos || separators.find(char(a)) != std::string_view::npos) {
                ASSERT_EQ(token.text, text.substr(0, 1)) << a << " " << b;
                // count is 2 for an operator and 0 for a separator; consumed must be 1 so that the
                // second byte is left for the next token.
                ASSERT_EQ(token.count, singles.find(char(a)) != std::string_view::npos ? 2 : 0);
                ASSERT_EQ(consumed, 1u);
            } else {
                // What remains, such as a letter or a lone =, must not pass for an operator.
                ASSERT_NE(token.count, 2) << a << " " << b;
            }
        }
    }
}

TEST_F(CompilerFixture, ConditionReading)
{
    size_t end = 0;
    std::string error;
    EXPECT_EQ(ScriptReadCondition(" (a + (b)) {", end, error), "a + (b)");
    // The outer brackets are dropped and the inner pair kept. The closing bracket is at index 9,
    // so end is 10, just past it.
    EXPECT_EQ(end, 10u);
    // A condition that is never closed gives an empty text and an error that starts with 条件超长.
    EXPECT_EQ(ScriptReadCondition(" (a", end, error), "");
    EXPECT_EQ(U8(error).rfind("条件超长:", 0), 0u);
}

TEST_F(CompilerFixture, EveryTextCompilesInBoundedTime)
{
    // Texts that end inside a construct still finish.
    const char* texts[] = {"脚本开始 s(); 如果 (", "脚本开始 s(); 从 (;;", "脚本开始 s(); 当 (a", "脚本开始 s(); \"",
                           "脚本开始 s(); ((((", "脚本开始 s(); ! = = ;;;", "脚本开始 s(); abcdefghijklmnopqrstuvwxyz"};
    // What a cut-off construct gives is made of the text alone: the header's line first, whole
    // lines only, a few lines for each token at most (a loop that ran on, or read past the end,
    // would write far more), and the same again for the same text (nothing is left over from
    // the compilation before).
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string compiled = U8(compiler.CompileScript(G(text)));
        // Both sizes are in UTF-8 bytes, so the limit is 16 bytes of output for each byte of
        // script.
        EXPECT_LE(compiled.size(), 16 * std::string(text).size());
        EXPECT_EQ(compiled.rfind("脚本开始 s();\r\n", 0), 0u) << compiled;
        // The size is checked first, because size() - 2 would wrap round on a shorter text and
        // compare would throw.
        EXPECT_TRUE(compiled.size() >= 2 && compiled.compare(compiled.size() - 2, 2, "\r\n") == 0) << compiled;
        EXPECT_EQ(compiled.find("\r\n\r\n"), std::string::npos) << compiled;
        EXPECT_EQ(U8(compiler.CompileScript(G(text))), compiled);
    }
}

}  // namespace
