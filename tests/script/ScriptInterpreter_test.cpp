// Statement interpreter: blocks, conditions, loops, jumps, operators and the checks on data
// that comes from the compiled text.
#include "script/ScriptInstance.h"
#include "support/ScriptTest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// A compiled text: the header, one indented line per statement, the end line.
std::string Compiled(std::initializer_list<const char*> statements, const char* header = "脚本开始 测试();")
{
    // The header brings its own semicolon, while the statements get theirs in the loop. The header
    // is a step of its own: a test that counts steps by hand must take one for it before the first
    // statement.
    std::string text = G(header) + "\r\n";
    for (const char* statement : statements)
        text += "       " + G(statement) + ";\r\n";
    text += G("脚本结束;") + "\r\n";
    return text;
}

// Runs a compiled text without a host: the constructor steps it until it ends, fails or asks for a
// call, and the tests then look at the status, the locals and the error text that are left.
struct Stepped
{
    // Must stay declared before instance, which is given its address: members are built in this
    // order and destroyed in reverse, so the globals exist as long as the instance does.
    ScriptVariables globals;
    CScriptInstance instance{&globals};
    ScriptStatus status = ScriptStatus(0);

    // maxSteps keeps a loop that fails to end from hanging the test; status then holds what the
    // last step returned. A call stops the stepping as well, since there is no host here to carry
    // it out.
    explicit Stepped(const std::string& compiled, int maxSteps = 10000)
    {
        // A fatal ASSERT_ returns from its function and cannot be used in a constructor, so a
        // refused text is recorded and the stepping goes on.
        EXPECT_TRUE(instance.SetSource(compiled));
        for (int i = 0; i < maxSteps; ++i) {
            status = instance.Step();
            if (status == SCRIPT_END || status == SCRIPT_ERROR || status == SCRIPT_CALL)
                return;
        }
    }
    std::string Local(const char* utf8Name) const
    {
        auto it = instance.Locals().find(G(utf8Name));
        // The marker tells a local that was never set from one that holds an empty text, which the
        // pop test below relies on.
        return it == instance.Locals().end() ? std::string("<none>") : U8(it->second.Text());
    }
    std::string Error() const { return U8(instance.GetErrorText()); }
};

TEST(ScriptInterpreter, ElseRunsOnlyWhenTheIfBlockDidNot)
{
    for (const char* test : {"TRUE", "FALSE"}) {
        std::string push = std::string("传出 ") + test;
        // The value of r is spelled like a keyword, yet it is plain text here: what follows the
        // equals sign is taken as the value and not run as a statement.
        Stepped run(Compiled({push.c_str(), "传入 c", "如果 c", "{", "变量 r = 如果", "}", "否则", "{", "变量 r = 否则",
                          "}"}));
        EXPECT_EQ(run.status, SCRIPT_END);
        EXPECT_EQ(run.Local("r"), std::string(test) == "TRUE" ? "如果" : "否则");
    }
}

TEST(ScriptInterpreter, OrElseIsAnIndependentTest)
{
    // Both conditions are 1 and both blocks run, so 或者 is tested even after the 如果 block was
    // taken. 否则 differs: it depends on that outcome.
    Stepped run(Compiled({"传出 1,1", "传入 a,b", "如果 a", "{", "变量 x = 1", "}", "或者 b", "{", "变量 y = 1", "}"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("x"), "1");
    EXPECT_EQ(run.Local("y"), "1");
}

TEST(ScriptInterpreter, ElseWithoutConditionFails)
{
    Stepped run(Compiled({"否则", "{", "}"}));
    EXPECT_EQ(run.status, SCRIPT_ERROR);
    // Just the start of the message is compared, so what follows it may change without breaking
    // the test.
    EXPECT_EQ(run.Error().rfind("Else语法错误，缺乏前置条件", 0), 0u);
}

TEST(ScriptInterpreter, OperatorsTable)
{
    struct Case
    {
        const char* declared;  // a type statement or nullptr
        const char* operands;
        const char* op;
        const char* text;
        // The tag GetType() gives for the result. In these rows comparisons and logical operators
        // give 20, bit operations 40, whole-number arithmetic 10, a sum with a fraction 30 and
        // joined text 5.
        uint8_t type;
    };
    // The declared type decides how 10 < 9 is read: as integers it is false, as texts it is true
    // because '1' sorts before '9'. Undeclared digits compare as numbers, so 2 >= 10 is false.
    // Dividing by zero, or taking the remainder, gives 0 and no error, and 2147483647 + 1 wraps
    // round to the lowest int.
    const Case cases[] = {
        {nullptr, "1.5,1.2", ">", "FALSE", 20},   // both read as 1
        {nullptr, "1.5,1.2", "<", "FALSE", 20},
        {nullptr, "1.2,1.5", "<", "TRUE", 20},
        {"句柄", "10,9", "<", "FALSE", 20},       // integers
        {"字符", "10,9", "<", "TRUE", 20},        // texts
        {nullptr, "6,3", "&", "2", 40},
        {nullptr, "6,3", "|", "7", 40},
        {nullptr, "7,3", "%", "1", 10},
        {nullptr, "7,0", "%", "0", 10},
        {nullptr, "7,0", "/", "0", 10},
        {nullptr, "2147483647,1", "+", "-2147483648", 10},
        {nullptr, "3,3", "<=", "TRUE", 20},
        {nullptr, "a,b", "+", "ab", 5},
        {nullptr, "TRUE,0", "&&", "FALSE", 20},
        {nullptr, "TRUE,0", "||", "TRUE", 20},
        {nullptr, "1.5,1", "+", "2.500000", 30},
        {nullptr, "abc,abc", "==", "TRUE", 20},
        {nullptr, "abc,abd", "!=", "TRUE", 20},
        {nullptr, "2,10", ">=", "FALSE", 20},
    };
    for (const Case& c : cases) {
        std::string push = std::string("传出 ") + c.operands;
        std::string op = std::string("运算 ") + c.op;
        ScriptVariables globals;
        CScriptInstance instance(&globals);
        // The type statement has to come before the push, as it affects the operands pushed after
        // it.
        std::string text = c.declared ? Compiled({c.declared, push.c_str(), op.c_str()})
                                      : Compiled({push.c_str(), op.c_str()});
        ASSERT_TRUE(instance.SetSource(text));
        ScriptStatus status = SCRIPT_NEXT;
        // The longest case takes five steps: header, type, push, operator and end line. Twenty is
        // ample and still bounds a run that does not stop.
        for (int i = 0; i < 20 && status != SCRIPT_END && status != SCRIPT_ERROR; ++i)
            status = instance.Step();
        ASSERT_EQ(status, SCRIPT_END) << c.operands << c.op;
        // The operator takes both operands off the stack and leaves its result as the sole value.
        ASSERT_EQ(instance.StackSize(), 1u);
        EXPECT_EQ(instance.GetValueAt(0).Text(), c.text) << c.operands << c.op;
        EXPECT_EQ(instance.GetValueAt(0).GetType(), c.type) << c.operands << c.op;
    }
}

TEST(ScriptInterpreter, OperatorErrors)
{
    Stepped tooFew(Compiled({"传出 1", "运算 +"}));
    // One operand is on the stack where the operator needs two; the run fails before anything is
    // computed.
    EXPECT_EQ(tooFew.status, SCRIPT_ERROR);
    EXPECT_EQ(tooFew.Error().rfind("运算传入参数不能小于2,", 0), 0u);
    Stepped unknown(Compiled({"传出 1,2", "运算 **"}));
    EXPECT_EQ(unknown.Error(), "无法匹配的运算操作符**!");
}

TEST(ScriptInterpreter, JumpToALabelNotYetRunContinues)
{
    // A label becomes known when its own statement runs. At the jump 后面 has not run yet, so the
    // jump does nothing and x is still set.
    Stepped run(Compiled({"跳转 后面", "变量 x = 1", "标记 后面", "变量 y = 1"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("x"), "1");
}

TEST(ScriptInterpreter, LabelIsALocalHoldingItsPosition)
{
    Stepped run(Compiled({"标记 5"}));
    // The label is stored under the name "5", so looking up 5 finds the label's position and not
    // the number. The fresh instance below has no such local and gives the text back.
    CScriptValue value = run.instance.LookupValue(CScriptValue("5"));
    EXPECT_EQ(value.GetType(), CScriptValue::TypeUnsigned);
    // The position lies behind the header line, which alone takes 18 bytes in GBK, so it cannot be
    // mistaken for the number 5.
    EXPECT_GT(value.AsInt(), 5);
    CScriptInstance fresh;
    EXPECT_EQ(fresh.LookupValue(CScriptValue("5")).Text(), "5");
}

TEST(ScriptInterpreter, BackwardJumpLoops)
{
    // The label runs before the jump, so this time the jump finds it. The test i < 3 holds for 1
    // and 2 and fails for 3, which makes two jumps back.
    Stepped run(Compiled({"变量 i = 0", "标记 再来", "传出 i,1", "运算 +", "传入 i", "传出 i,3", "运算 <", "传入 c",
                      "如果 c", "{", "跳转 再来", "}"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("i"), "3");
}

// The words read at a position are kept for the next time the pc is there, in fewer slots than
// this loop has statements: every round still runs every statement as written, and a run that
// shares the text (a copy of the instance) reads it alike.
TEST(ScriptInterpreter, LoopOfMoreStatementsThanWordSlotsRunsAsWritten)
{
    std::string text = G("脚本开始 测试();") + "\r\n";
    auto line = [&text](const std::string& utf8) { text += "       " + G(utf8) + ";\r\n"; };
    line("变量 i = 0");
    line("标记 再来");
    // Three times as many statements as slots, so positions have to share slots and push each
    // other's words out in each round.
    for (int n = 0; n < 3 * int(sizeof(ScriptWordCache::slots) / sizeof(ScriptWordCache::Slot)); ++n)
        line("变量 a" + std::to_string(n) + " = " + std::to_string(n));
    for (const char* statement : {"传出 i,1", "运算 +", "传入 i", "传出 i,3", "运算 <", "传入 c", "如果 c", "{", "跳转 再来", "}"})
        line(statement);
    text += G("脚本结束;") + "\r\n";
    ScriptVariables globals;
    CScriptInstance first(&globals);
    ASSERT_TRUE(first.SetSource(text));
    auto run = [](CScriptInstance& instance) {
        int steps = 0;
        while (instance.Step() == SCRIPT_NEXT)
            ++steps;
        return steps;
    };
    // Taken before the first step, so the copy starts at the header with no locals. It runs second
    // and meets the words that the first run left in the shared slots.
    CScriptInstance copy = first;  // shares the text and the words read from it
    const int steps = run(first);
    EXPECT_EQ(first.GetStatus(), SCRIPT_END);
    EXPECT_EQ(first.Locals().at(G("i")).Text(), "3");
    // The last name of the filler statements with 64 slots: 3 * 64 = 192, numbered from 0. With
    // fewer slots this local would not exist and at() would throw.
    EXPECT_EQ(first.Locals().at(G("a191")).Text(), "191");
    // Equal step counts show that the copy neither skipped nor repeated a statement because of
    // words already kept.
    EXPECT_EQ(run(copy), steps);
    auto dump = [](const CScriptInstance& instance) {
        std::string all;
        for (const auto& [name, value] : instance.Locals())
            all += name + "=" + value.Text() + "/" + std::to_string(value.GetType()) + ";";
        return all;
    };
    EXPECT_EQ(dump(copy), dump(first));
    EXPECT_EQ(copy.GetStatus(), SCRIPT_END);
}

TEST(ScriptInterpreter, JumpTargetOutsideTheTextFails)
{
    // A label is an ordinary local: overwritten with a position past the end it must not be used.
    Stepped run(Compiled({"标记 l", "传出 99999", "传入 l", "跳转 l"}));
    EXPECT_EQ(run.status, SCRIPT_ERROR);
    EXPECT_EQ(run.Error(), "跳转目标越界:l");
    // A negative position has to be refused as well, not only one past the end.
    Stepped negative(Compiled({"标记 l", "传出 -5", "传入 l", "跳转 l"}));
    EXPECT_EQ(negative.status, SCRIPT_ERROR);
}

TEST(ScriptInterpreter, WhileLoopInsideIfClosesItsBlocks)
{
    // A compiled loop has no opening brace of its own: the condition is worked out after
    // %WhileStart%, kept in 缓存0 and tested by 当. The first closing brace ends the loop body and
    // leads back to the condition, the second closes the 如果 block. The depth of 0 at the end shows
    // that both were counted.
    Stepped run(Compiled({"传出 1", "传入 c", "如果 c", "{", "变量 i = 0", "%WhileStart%", "传出 i,3", "运算 <",
                      "传入 缓存0", "当 缓存0", "传出 i,1", "运算 +", "传入 i", "}", "变量 after = 1", "}",
                      "变量 end = 1"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("i"), "3");
    EXPECT_EQ(run.Local("after"), "1");
    EXPECT_EQ(run.Local("end"), "1");
    EXPECT_EQ(run.instance.BlockDepth(), 0);
}

TEST(ScriptInterpreter, BreakLeavesTheInnermostLoop)
{
    // The condition is constantly 1, so 跳出 is the way out. It is reached inside the 如果 block and
    // must close that block and the loop together, or the depth would not return to 0.
    Stepped run(Compiled({"变量 i = 0", "%WhileStart%", "传出 1", "传入 缓存0", "当 缓存0", "传出 i,1", "运算 +",
                      "传入 i", "传出 i,4", "运算 ==", "传入 c", "如果 c", "{", "跳出", "}", "}", "变量 out = 1"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("i"), "4");
    EXPECT_EQ(run.Local("out"), "1");
    EXPECT_EQ(run.instance.BlockDepth(), 0);
}

TEST(ScriptInterpreter, ThirteenthNestedBlockFails)
{
    std::vector<const char*> opens(13, "{");
    std::string text = G("脚本开始 测试();") + "\r\n";
    for (const char* open : opens)
        text += std::string("       ") + open + ";\r\n";
    Stepped run(text);
    EXPECT_EQ(run.status, SCRIPT_ERROR);
    EXPECT_EQ(run.Error(), "段落嵌套过多!");
    // The refused block is not counted, so the depth stays at its limit of 12.
    EXPECT_EQ(run.instance.BlockDepth(), 12);
}

TEST(ScriptInterpreter, ClosingBraceWithoutBlockFails)
{
    Stepped run(Compiled({"}"}));
    EXPECT_EQ(run.status, SCRIPT_ERROR);
    EXPECT_EQ(run.Error(), "右括号匹配错误!少了一个左括号,大哥!");
}

TEST(ScriptInterpreter, SkippedBlockWithoutEndFails)
{
    // c is 0, so the block must be skipped, and for that its closing brace is searched. The text
    // ends first, which is an error even though nothing in the block would have run.
    std::string text = G("脚本开始 测试();\r\n       传出 0;\r\n       传入 c;\r\n       如果 c;\r\n       {;\r\n");
    Stepped run(text);
    EXPECT_EQ(run.status, SCRIPT_ERROR);
    EXPECT_EQ(run.Error().rfind("条件句括号匹配错误!", 0), 0u);
}

TEST(ScriptInterpreter, OverlongWordIsPassedByteByByte)
{
    // 17 bytes: read as the empty word, then the pc moves one byte at a time until the rest
    // reads as a word of 16 bytes, which is not a statement.
    Stepped run(Compiled({"abcdefghijklmnopq"}));
    EXPECT_EQ(run.status, SCRIPT_ERROR);
    EXPECT_EQ(run.Error(), "脚本调用了一个无法识别的符号:bcdefghijklmnopq!");
}

TEST(ScriptInterpreter, MatchJumpsToTheCaseLabel)
{
    // 匹配 compares the value of v, 2, with the label names and goes on at 标记 2, so the statement
    // under 标记 1 is passed over.
    Stepped run(Compiled({"传出 2", "传入 v", "匹配 v", "标记 1", "变量 r = 一", "标记 2", "变量 r = 二", "匹配完毕",
                      "变量 end = 1"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("r"), "二");
    EXPECT_EQ(run.Local("end"), "1");

    // With no label for 7 the run goes on behind 匹配完毕.
    Stepped none(Compiled({"传出 7", "传入 v", "匹配 v", "标记 1", "变量 r = 一", "匹配完毕", "变量 end = 1"}));
    EXPECT_EQ(none.Local("r"), "<none>");
    EXPECT_EQ(none.Local("end"), "1");

    Stepped noEnd(Compiled({"传出 7", "传入 v", "匹配 v"}));
    EXPECT_EQ(noEnd.Error(), "匹配错误，没有正确的结束语.");
    Stepped empty(Compiled({"匹配 "}));
    EXPECT_EQ(empty.Error(), "匹配语句不能匹配空.");
}

TEST(ScriptInterpreter, PushValuesAndPopParams)
{
    // Pushing looks a up and gives its value, takes the quotes off "x,y" without splitting it,
    // keeps the empty entry as an empty value, and lets b stand for itself because no local has
    // that name. The pop hands the values to its names from left to right.
    Stepped run(Compiled({"变量 a = 甲", "传出 a,\"x,y\",,b", "传入 p,q,r,s"}));
    EXPECT_EQ(run.status, SCRIPT_END);
    EXPECT_EQ(run.Local("p"), "甲");
    EXPECT_EQ(run.Local("q"), "x,y");
    EXPECT_EQ(run.Local("r"), "");
    EXPECT_EQ(run.Local("s"), "b");

    Stepped tooFew(Compiled({"传出 1", "传入 p,q"}));
    EXPECT_EQ(tooFew.Error(), "测试:GetParamValue错误,传入参数不足!");
    Stepped emptyName(Compiled({"传出 1,2", "传入 ,q"}));
    EXPECT_EQ(emptyName.Error(), "传入：接受参数名不能为空!");
}

TEST(ScriptInterpreter, GlobalsAreSharedAndDefinedOnce)
{
    ScriptVariables globals;
    CScriptInstance first(&globals);
    ASSERT_TRUE(first.SetSource(Compiled({"全局变量 g = 1"})));
    // The copy holds the same pointer to globals, so the two instances have separate positions but
    // one set of globals.
    CScriptInstance second = first;
    EXPECT_EQ(first.Step(), SCRIPT_NEXT);   // header
    EXPECT_EQ(first.Step(), SCRIPT_NEXT);
    EXPECT_EQ(U8(globals[G("g")].Text()), "1");
    EXPECT_EQ(second.Step(), SCRIPT_NEXT);
    EXPECT_EQ(second.Step(), SCRIPT_ERROR);
    EXPECT_EQ(U8(second.GetErrorText()), "脚本测试全局变量g重复定义!");
}

TEST(ScriptInterpreter, CallLeavesTheFunctionName)
{
    // The @ makes the call go to the function named by the value of f. The step just leaves that
    // name and returns SCRIPT_CALL; carrying the call out is up to the caller of Step().
    Stepped run(Compiled({"变量 f = 目标", "函数 @f"}));
    EXPECT_EQ(run.status, SCRIPT_CALL);
    EXPECT_EQ(U8(run.instance.GetFunctionName()), "目标");
}

TEST(ScriptInterpreter, VersionAboveOneFails)
{
    Stepped run(Compiled({"解释器 1.5"}));
    EXPECT_EQ(run.Error(), "脚本版本号过高,请换用更高级的脚本解释器!");
    Stepped ok(Compiled({"解释器 0.9"}));
    EXPECT_EQ(ok.status, SCRIPT_END);
}

TEST(ScriptInterpreter, HeaderParsing)
{
    CScriptInstance instance;
    EXPECT_TRUE(instance.SetSource(G("脚本开始 移动(x, y);\r\n脚本结束;\r\n")));
    EXPECT_EQ(U8(instance.GetScriptName()), "移动");
    EXPECT_EQ(instance.GetParameterCount(), 2);
    // The same instance takes a new text after an earlier one, and a refused header leaves its
    // reason in the error text. The last header fails because it has no brackets.
    EXPECT_FALSE(instance.SetSource(G("脚本开始 (x);\r\n")));
    EXPECT_EQ(U8(instance.GetErrorText()), "脚本名为空!");
    EXPECT_FALSE(instance.SetSource(G("脚本开始 名;\r\n")));
}

}  // namespace
