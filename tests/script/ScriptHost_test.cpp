// Script host: loading, starts, calls with their results, waits, detached calls, error reports
// and the limits on nesting, steps and stale messages.
#include "support/ScriptTest.h"

#include <gtest/gtest.h>

namespace {

// Loads small GBK scripts into a host, starts them and compares the transcript the recorder leaves
// with the expected lines. A run that has to wait leaves a message with the recorder; draining
// hands it back to the host and moves the transcript's clock on. Lines() picks lines by prefix:
// log lines carry the time and the logged text, tip lines carry error reports. The status a start
// returns tells whether the run ended, failed or is suspended.
struct HostFixture : ::testing::Test, ScriptHostFixture
{
    // The transcript lines that start with the prefix, without it.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::string all = Transcript();
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            // Without a further newline end is npos, and npos - start is still more than what
            // remains, so substr takes the last line whole.
            std::string line = all.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line.substr(prefix.size()));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return lines;
    }
};

using Strings = std::vector<std::string>;

TEST_F(HostFixture, LoadCountsScriptsAndKeepsTheFirstOfAName)
{
    // Load counts both scripts it read, though the second 甲 is not stored.
    EXPECT_EQ(Load("脚本开始 甲(); 时间戳(一); 脚本结束; 脚本开始 甲(); 时间戳(二); 脚本结束;"), 2);
    EXPECT_EQ(host.GetLoadedScriptCount(), 1u);
    Start("甲");
    EXPECT_EQ(Lines("log "), Strings{"0:一"});
}

TEST_F(HostFixture, LoadWithoutEndLoadsNothing)
{
    EXPECT_EQ(Load("脚本开始 甲(); 时间戳(一);"), 0);
    EXPECT_EQ(host.GetLoadedScriptCount(), 0u);
}

TEST_F(HostFixture, LoadWithHeaderErrorReportsAndFails)
{
    // 乙 comes before the broken header and stays loaded: a failed load is not undone.
    EXPECT_EQ(Load("脚本开始 乙(); 脚本结束; 脚本开始 (); 脚本结束;"), -1);
    EXPECT_EQ(host.GetLoadedScriptCount(), 1u);
    EXPECT_EQ(Lines("tip "), Strings{"脚本名为空!"});
}

TEST_F(HostFixture, CommentsAreRemovedEvenInsideQuotes)
{
    ASSERT_EQ(Load("脚本开始 甲();\r\n x = 1; // 注释\r\n 时间戳(x);\r\n 时间戳(\"a//b\");\r\n 时间戳(c);\r\n脚本结束;"),
              1);
    std::string compiled = U8(host.FindScript(G("甲"))->GetCompiledText());
    EXPECT_EQ(compiled.find("注释"), std::string::npos);
    // An assignment compiles into two statements: push 1, then pop it into x.
    EXPECT_NE(compiled.find("       传出 1;\r\n       传入 x;\r\n"), std::string::npos);
    Start("甲");
    // The literal lost everything from its two slashes to the end of its line; its open quote
    // then swallows the rest of the script.
    EXPECT_EQ(compiled.find("a//b"), std::string::npos);
    EXPECT_EQ(Lines("log "), Strings{"0:1"});
}

TEST_F(HostFixture, StartingAnUnknownScriptReportsAndStartsNothing)
{
    EXPECT_EQ(Start("无"), SCRIPT_ERROR);
    EXPECT_EQ(Lines("tip "), Strings{"<break;break;>   脚本运行错误,无不存在!<break;break>"});
    // Unlike a run that fails midway, an unknown name leaves no run behind.
    EXPECT_EQ(host.GetRunningScriptCount(), 0u);
}

TEST_F(HostFixture, ResultsKeepQuotedCommasAndSplitUnquotedOnes)
{
    ASSERT_EQ(Load("脚本开始 被调(n); 变量 t = \"a,b\"; 变量 u = c,d; 传出 n, t, u; 脚本结束;"
                   "脚本开始 主(); 被调(1); 传入 r0, r1, r2, r3; 时间戳(r1); 时间戳(r2); 时间戳(r3); 脚本结束;"),
              2);
    EXPECT_EQ(Start("主"), SCRIPT_END);
    // The results travel as one comma list: 1,"a,b",c,d. The quoted comma keeps r1 whole, quotes
    // included, while u splits into r2 and r3.
    EXPECT_EQ(Lines("log "), (Strings{"0:\"a,b\"", "0:c", "0:d"}));
    EXPECT_EQ(host.GetRunningScriptCount(), 0u);
}

TEST_F(HostFixture, ArgumentsOfAStartAreACommaList)
{
    ASSERT_EQ(Load("脚本开始 主(a, b); 时间戳(a); 时间戳(b); 脚本结束;"), 1);
    EXPECT_EQ(Start("主", " x ,\"y,z\""), SCRIPT_END);
    EXPECT_EQ(Lines("log "), (Strings{"0:x", "0:\"y,z\""}));
}

TEST_F(HostFixture, WaitSuspendsTheWholeCallingChain)
{
    ASSERT_EQ(Load("脚本开始 慢(); 等待(100); 传出 完成; 脚本结束;"
                   "脚本开始 中(); 慢(); 传入 r; 传出 r; 脚本结束;"
                   "脚本开始 主(); 中(); 传入 r; 时间戳(r); 脚本结束;"),
              3);
    EXPECT_EQ(Start("主"), SCRIPT_SUSPENDED);
    EXPECT_EQ(host.GetRunningScriptCount(), 3u);
    EXPECT_TRUE(Lines("log ").empty());
    // Three runs are alive but one timer is pending: 主 and 中 wait for their callees, and 慢 waits
    // for the clock. Its end passes 完成 up through both r variables.
    EXPECT_EQ(recorder.PendingTimers(), 1u);
    recorder.Drain(host);
    EXPECT_EQ(Lines("log "), Strings{"100:完成"});
    EXPECT_EQ(host.GetRunningScriptCount(), 0u);
}

TEST_F(HostFixture, WaitOfZeroStillWaitsForItsMessage)
{
    // A delay of zero goes through a message too, so 后 is logged after the drain, with the clock
    // still at 0.
    ASSERT_EQ(Load("脚本开始 主(); 等待(0); 时间戳(后); 脚本结束;"), 1);
    EXPECT_EQ(Start("主"), SCRIPT_SUSPENDED);
    EXPECT_TRUE(Lines("log ").empty());
    recorder.Drain(host);
    EXPECT_EQ(Lines("log "), Strings{"0:后"});
}

TEST_F(HostFixture, ParallelDetachesOnlyTheNextCall)
{
    // 并行 is used up by 子(1), which is queued; 子(2) runs as an ordinary call and logs before its
    // caller goes on.
    ASSERT_EQ(Load("脚本开始 子(n); 时间戳(n); 脚本结束;"
                   "脚本开始 主(); 并行; 子(1); 子(2); 时间戳(主); 脚本结束;"),
              2);
    EXPECT_EQ(Start("主"), SCRIPT_END);
    EXPECT_EQ(Lines("log "), (Strings{"0:2", "0:主"}));
    EXPECT_EQ(host.GetRunningScriptCount(), 1u);  // the detached run waits for its message
    recorder.Drain(host);
    EXPECT_EQ(Lines("log "), (Strings{"0:2", "0:主", "0:1"}));
    EXPECT_EQ(host.GetRunningScriptCount(), 0u);
}

TEST_F(HostFixture, FailingCalleeGivesTwoReports)
{
    ASSERT_EQ(Load("脚本开始 坏(); } 脚本结束; 脚本开始 主(); 坏(); 时间戳(不到); 脚本结束;"), 2);
    EXPECT_EQ(Start("主"), SCRIPT_ERROR);
    // The stray brace is reported for 坏, then 主 fails because its callee did, with an empty text.
    EXPECT_EQ(Lines("tip "), (Strings{"右括号匹配错误!少了一个左括号,大哥!", ""}));
    EXPECT_TRUE(Lines("log ").empty());
    // Failed runs stay until the host goes, and count as running.
    EXPECT_EQ(host.GetRunningScriptCount(), 2u);
}

TEST_F(HostFixture, UnsupportedFunctionIsReported)
{
    ASSERT_EQ(Load("脚本开始 主(); 没有这个(1); 脚本结束;"), 1);
    EXPECT_EQ(Start("主"), SCRIPT_ERROR);
    Strings tips = Lines("tip ");
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], "<color=255>脚本<rgb=0,0,255;>主<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>没有这个");
}

TEST_F(HostFixture, RecursiveCallsStopAtTheDepthLimit)
{
    ASSERT_EQ(Load("脚本开始 深(); 深(); 脚本结束;"), 1);
    EXPECT_EQ(Start("深"), SCRIPT_ERROR);
    Strings tips = Lines("tip ");
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips[0], "脚本深调用嵌套过深!");
    // A failed callee fails its caller, so the refused run and the kScriptMaxRunDepth runs that
    // led to it report once each.
    EXPECT_EQ(tips.size(), size_t(kScriptMaxRunDepth) + 1);
}

TEST_F(HostFixture, RecursiveRunScriptStopsAtTheDepthLimit)
{
    ASSERT_EQ(Load("脚本开始 深(); 触发脚本(深); 脚本结束;"), 1);
    // 触发脚本 does not pass the failure on as a plain call does: the refused run reports, and the
    // runs above it end normally.
    EXPECT_EQ(Start("深"), SCRIPT_END);
    EXPECT_EQ(Lines("tip "), Strings{"脚本深调用嵌套过深!"});
    EXPECT_EQ(host.GetRunningScriptCount(), 1u);  // only the refused run is kept
}

TEST_F(HostFixture, EndlessLoopIsStoppedByTheStepBudget)
{
    host.SetStepBudget(1000);
    ASSERT_EQ(Load("脚本开始 死(); 当 (1) { } 脚本结束;"), 1);
    EXPECT_EQ(Start("死"), SCRIPT_ERROR);
    EXPECT_EQ(Lines("tip "), Strings{"脚本死运行步数超过上限,已中止!"});
}

TEST_F(HostFixture, TextDoubledInALoopStopsAtItsLimit)
{
    // Doubling two bytes twenty times already gives 2 MB, so the length limit has to act before
    // the step budget, whose report would be a different one.
    ASSERT_EQ(Load("脚本开始 长(); s = \"ab\"; 当 (1) { s = s + s; } 脚本结束;"), 1);
    EXPECT_EQ(Start("长"), SCRIPT_ERROR);
    EXPECT_EQ(Lines("tip "), Strings{"脚本长运算结果过长!"});
}

TEST_F(HostFixture, WaitingGivesTheBudgetBack)
{
    host.SetStepBudget(100);
    // The twenty rounds take more than 100 steps together, but no stretch between two waits does.
    // Each wait lasts 1, so the clock and i both end at 20.
    ASSERT_EQ(Load("脚本开始 慢(); 从 (i = 0; i < 20; i = i + 1) { 等待(1); } 时间戳(i); 脚本结束;"), 1);
    EXPECT_EQ(Start("慢"), SCRIPT_SUSPENDED);
    recorder.Drain(host);
    EXPECT_EQ(Lines("log "), Strings{"20:20"});
    EXPECT_TRUE(Lines("tip ").empty());
}

TEST_F(HostFixture, StaleResumeMessagesAreDropped)
{
    ASSERT_EQ(Load("脚本开始 慢(); 等待(5); 脚本结束; 脚本开始 主(); 慢(); 时间戳(主完); 脚本结束;"), 2);
    // 主 is run 1 and 慢 is run 2; the pending timer belongs to run 2.
    EXPECT_EQ(Start("主"), SCRIPT_SUSPENDED);
    // The caller waits for its callee, not for a timer: a resume addressed to it is dropped.
    EXPECT_EQ(host.OnMessage(EM_SCRIPT_RESUME, 1), 0);
    EXPECT_TRUE(Lines("log 0:").empty());
    // A run that does not exist.
    EXPECT_EQ(host.OnMessage(EM_SCRIPT_RESUME, 999), 0);
    EXPECT_EQ(host.OnMessage(EM_SCRIPT_RUN, 999), 0);
    // A message that is not one of the host's own gives 1, where a dropped script message gives 0.
    EXPECT_EQ(host.OnMessage(77, 1), 1);
    recorder.Drain(host);
    EXPECT_EQ(Lines("log 5:"), Strings{"主完"});
    // After the run ended its timer id means nothing any more.
    EXPECT_EQ(host.OnMessage(EM_SCRIPT_RESUME, 2), 0);
    EXPECT_EQ(host.GetRunningScriptCount(), 0u);
}

TEST_F(HostFixture, ResumeAfterTheHostIsGoneIsHarmless)
{
    // The second host shares the recorder, so the timer it asks for is still pending there after
    // the host is destroyed.
    auto second = std::make_unique<CScriptHost>(recorder, recorder);
    ASSERT_EQ(second->LoadScripts(CScriptValue(G("脚本开始 慢(); 等待(5); 脚本结束;"))), 1);
    EXPECT_EQ(second->StartScript(CScriptValue(G("慢")), ""), SCRIPT_SUSPENDED);
    second.reset();
    // The timer fires into a new host where that run id was never handed out.
    recorder.Drain(host);
    EXPECT_EQ(Lines("log script").size(), 1u);
}

TEST_F(HostFixture, GlobalsAreSharedBetweenRuns)
{
    // Operands see locals only; a global is read where a name is looked up (匹配, 函数 @).
    ASSERT_EQ(Load("脚本开始 甲(); 全局变量 总 = 5; 脚本结束;"
                   "脚本开始 乙(); 时间戳(总); 匹配 总; 标记 4; 时间戳(四); 标记 5; 时间戳(五); 匹配完毕; 脚本结束;"),
              2);
    Start("甲");
    Start("乙");
    // 时间戳(总) logs the name itself, since the operand finds no local; 匹配 looks 总 up, gets 5 and
    // jumps to 标记 5, past 四.
    EXPECT_EQ(Lines("log "), (Strings{"0:总", "0:五"}));
    EXPECT_EQ(Global("总"), "5");
    // Globals outlive the run that defined them, so running the definition again fails.
    Start("甲");
    EXPECT_EQ(Lines("tip "), Strings{"脚本甲全局变量总重复定义!"});
}

}  // namespace
