// Built-in functions: arguments, results and error codes, against the recording services.
#include "support/ScriptTest.h"

#include <gtest/gtest.h>

namespace {

// Runs short scripts in a script host and checks what the recording services noted. RunBody wraps
// statements in a script, loads and starts it; Lines then picks the transcript lines of one kind:
// "call" for service calls, "log" for values written by 时间戳 and "tip" for error messages. The
// recorder numbers entities from 1001 in the order they are added or created, and the scripts rely
// on those numbers. Tests that need several independent runs make a new fixture for each, because
// a transcript keeps growing.
struct BuiltinFixture : ::testing::Test, ScriptHostFixture
{
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::string all = Transcript();
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            // On a last line without a newline end is npos, and substr cuts the oversized length
            // down to what is left.
            std::string line = all.substr(start, end - start);
            // rfind from position 0 can match only at the start of the line. With the prefix "log
            // ", the line "log 0:255" gives "0:255".
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line.substr(prefix.size()));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return lines;
    }
    // Runs the body as the script 测 and returns its status.
    ScriptStatus RunBody(const std::string& body)
    {
        // Load must report one script. ASSERT cannot be used here because it needs a function that
        // returns void.
        EXPECT_EQ(Load("脚本开始 测(); " + body + " 脚本结束;"), 1);
        return Start("测");
    }
    // Gives the tip expected for a failed call: the function's name between colour tags, then the
    // reason. The script name is fixed, so it fits scripts named 测.
    static std::string CallError(const char* function, const char* tail)
    {
        return std::string("<color=255>脚本<rgb=0,0,255;>测<rgb=255,255,255>调用函数<rgb=0,255,0>") + function +
               "<rgb=255,255,255>" + tail;
    }
};

using Strings = std::vector<std::string>;

// A call is told from the built-ins by one lookup of its name first: every built-in name must be
// answered by its group (here, most of them, with too few arguments), any other is not.
TEST(ScriptBuiltins, EveryBuiltinNameIsAnsweredAndNoOther)
{
    const std::string unsupported = "调用了一个不支持的函数";
    for (const char* name : {"等待", "WAIT", "红黄绿", "颜色", "RGB", "触发脚本", "RUNSCRIPT", "获取当前屏幕大小", "时间戳",
                             "播放音效", "创建平面", "创建图片", "操作实体", "读取实体", "绑定实体", "解除绑定", "贴图",
                             "操作图片", "操作平面", "设置资源目录", "动态加载", "不是内建", "wait"}) {
        ScriptHostFixture fixture;
        ASSERT_EQ(fixture.Load(std::string("脚本开始 测(); ") + name + "(); 脚本结束;"), 1);
        // The status is not compared, since a built-in called without its arguments may fail too;
        // the unsupported-function text is what tells the two apart.
        fixture.Start("测");
        // WAIT is a built-in and wait is not, so names are matched with their case.
        const bool builtin = std::string(name) != "不是内建" && std::string(name) != "wait";
        EXPECT_EQ(fixture.Transcript().find(unsupported) == std::string::npos, builtin) << name << "\n" << fixture.Transcript();
    }
}

TEST_F(BuiltinFixture, RgbPacksTheLowBytes)
{
    // The first value is the lowest byte: 颜色(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121. Each
    // value keeps its low eight bits, so 256 becomes 0.
    EXPECT_EQ(RunBody("a = RGB(255, 0, 0); 时间戳(a); b = 颜色(1, 2, 3); 时间戳(b); c = 红黄绿(256, 0, 0); 时间戳(c);"),
              SCRIPT_END);
    EXPECT_EQ(Lines("log "), (Strings{"0:255", "0:197121", "0:0"}));
}

TEST_F(BuiltinFixture, RgbWithTooFewArgumentsIsCodeOne)
{
    EXPECT_EQ(RunBody("RGB(1, 2);"), SCRIPT_ERROR);
    // One error leaves two tip lines, the message and an empty one, which is why later tests
    // compare element 0.
    EXPECT_EQ(Lines("tip "), (Strings{CallError("RGB", "参数不足!"), ""}));
}

TEST_F(BuiltinFixture, RunScriptPassesTheFurtherValuesAsArguments)
{
    ASSERT_EQ(Load("脚本开始 s(a, b); 时间戳(a); 时间戳(b); 脚本结束;"), 1);
    // 1 goes to a and 2 to b. 后 has no value and is logged as its own text; coming last, it shows
    // that s had finished before the caller went on.
    EXPECT_EQ(RunBody("RUNSCRIPT(s, 1, 2); 时间戳(后);"), SCRIPT_END);
    EXPECT_EQ(Lines("log "), (Strings{"0:1", "0:2", "0:后"}));
}

TEST_F(BuiltinFixture, ScreenSizeAndSoundAndTimeStamp)
{
    recorder.SetScreenSize(1024, 768);
    // The size comes back as two values, which 传入 takes in order: width into w, height into h.
    EXPECT_EQ(RunBody("获取当前屏幕大小(); 传入 w, h; 时间戳(w); 时间戳(h); 播放音效(\"叮\");"), SCRIPT_END);
    EXPECT_EQ(Lines("log "), (Strings{"0:1024", "0:768"}));
    EXPECT_EQ(Lines("call "), Strings{"PlayEffect(叮)"});
}

TEST_F(BuiltinFixture, CreatePlaneAndImage)
{
    // Numbers follow creation: p is 1001, q is 1002 and the image is 1003. The third argument of q
    // replaces the default colour 0x00FF00FF, so 255 appears as 0x000000FF.
    EXPECT_EQ(RunBody("p = 创建平面(100, 50); 时间戳(p); q = 创建平面(10, 10, 255); i = 创建图片(牌, 3); 时间戳(i);"),
              SCRIPT_END);
    EXPECT_EQ(Lines("log "), (Strings{"0:1001", "0:1003"}));
    EXPECT_EQ(Lines("call "), (Strings{"CreateNamedPlane(4, -100000, -100000, 100, 50, 0x00FF00FF, \"\")",
                                       "CreateNamedPlane(4, -100000, -100000, 10, 10, 0x000000FF, \"\")",
                                       "CreateImageEntity(4, -100000, -100000, 牌, 3, \"\", 0x00FF00FF)"}));
}

TEST_F(BuiltinFixture, CreationFailureIsCodeTen)
{
    // The arguments are complete, so the failure can come only from the refused creation, and the
    // tip says 失败 instead of 参数不足.
    recorder.SetCreationFails(true);
    EXPECT_EQ(RunBody("p = 创建平面(100, 50);"), SCRIPT_ERROR);
    EXPECT_EQ(Lines("tip ")[0], CallError("创建平面", "失败!"));
}

TEST_F(BuiltinFixture, OperateEntityAppliesOptionsInOrderThenRefreshes)
{
    uint32_t id = recorder.AddEntity(1);
    std::string body = "操作实体(" + std::to_string(id) + ", 坐标, 10, 20, 显示, 半透明, 0.5, 旋转, 90, 宽高, 3, 4);";
    // Each option takes its own number of values: 坐标 two, 显示 none, 半透明 one. The five changes are
    // recorded in the written order, with a single refresh after the last.
    EXPECT_EQ(RunBody(body), SCRIPT_END);
    EXPECT_EQ(Lines("call "), (Strings{"MoveEntityTo(1001, 10, 20)", "ShowEntity(1001, 1)",
                                       "SetEntityAlpha(1001, 0.500000)", "RotateEntity(1001, 90.000000)",
                                       "SetEntitySize(1001, 3, 4)", "RefreshEntity(1001)"}));
}

TEST_F(BuiltinFixture, OperateEntityErrorCodes)
{
    struct Case
    {
        const char* body;
        std::string tip;
    };
    // The cases are half a coordinate pair, an unknown option, an entity that does not exist, and
    // no option at all. The first and last share one message.
    const Case cases[] = {
        {"操作实体(1001, 坐标, 10);", CallError("操作实体", "参数不足!")},
        {"操作实体(1001, 跳舞);", CallError("操作实体", "失败,参数不合法!")},
        {"操作实体(4242, 显示);", CallError("操作实体", "失败!")},
        {"操作实体(1001);", CallError("操作实体", "参数不足!")},
    };
    for (const Case& c : cases) {
        ScriptHostFixture fresh;
        fresh.recorder.AddEntity(1);
        ASSERT_EQ(fresh.Load(std::string("脚本开始 测(); ") + c.body + " 脚本结束;"), 1);
        EXPECT_EQ(fresh.Start("测"), SCRIPT_ERROR) << c.body;
        std::string transcript = fresh.Transcript();
        // The newline is part of the search, so the tip has to end there and not run on.
        EXPECT_NE(transcript.find("tip " + c.tip + "\n"), std::string::npos) << c.body << "\n" << transcript;
    }
}

TEST_F(BuiltinFixture, OperateEntityDeleteEndsTheCall)
{
    recorder.AddEntity(1);
    // 显示 after 删除 is not applied and no refresh follows, since the entity is gone; the script
    // still ends normally.
    EXPECT_EQ(RunBody("操作实体(1001, 删除, 显示);"), SCRIPT_END);
    EXPECT_EQ(Lines("call "), Strings{"DestroyEntity(1001)"});
}

TEST_F(BuiltinFixture, ReadEntityReplacesTheStack)
{
    recorder.AddEntity(4096);
    // 坐标 yields two values and 宽度 one, so three names are taken. The second read starts anew and
    // yields four.
    EXPECT_EQ(RunBody("操作实体(1001, 坐标, 5, 6, 宽高, 20, 10); 读取实体(1001, 坐标, 宽度); 传入 x, y, w;"
                      "时间戳(x); 时间戳(y); 时间戳(w); 读取实体(1001, 显示, 类型, 左边, 半透明); 传入 v, t, l, a;"
                      "时间戳(v); 时间戳(t); 时间戳(l); 时间戳(a);"),
              SCRIPT_END);
    // The position is the centre: with x 5 and width 20, the left edge is 5 - 10 = -5. The 4096
    // given to AddEntity comes back as the type.
    EXPECT_EQ(Lines("log "), (Strings{"0:5", "0:6", "0:20", "0:FALSE", "0:4096", "0:-5", "0:1.000000"}));
}

TEST_F(BuiltinFixture, ReadEntityChildAndErrors)
{
    recorder.AddEntity(1);
    recorder.AddEntity(1);
    // 1001 has one child, at index 0. Asking for index 1 ends the script with an error, after both
    // numbers have been logged.
    EXPECT_EQ(RunBody("绑定实体(1001, 1002); 读取实体(1001, 儿子, 0); 传入 c; 时间戳(c); 读取实体(1002, 老爸);"
                      "传入 p; 时间戳(p); 读取实体(1001, 儿子, 1);"),
              SCRIPT_ERROR);
    EXPECT_EQ(Lines("log "), (Strings{"0:1002", "0:1001"}));
    EXPECT_EQ(Lines("tip ")[0], CallError("读取实体", "失败!"));
}

TEST_F(BuiltinFixture, BindEntityFlags)
{
    recorder.AddEntity(1);
    recorder.AddEntity(1);
    // 标准 means the same as no flag, 0x0001802E. Named flags replace that set instead of adding to
    // it, so 半透明 with 显示 gives 0x0000000C. The unknown 飞 stops the script before anything is
    // attached.
    EXPECT_EQ(RunBody("绑定实体(1001, 1002); 绑定实体(1001, 1002, 标准); 绑定实体(1001, 1002, 半透明, 显示);"
                      "解除绑定(1001, 1002); 绑定实体(1001, 1002, 飞);"),
              SCRIPT_ERROR);
    EXPECT_EQ(Lines("call "), (Strings{"AttachChildEntity(1001, 1002, 0x0001802E)",
                                       "AttachChildEntity(1001, 1002, 0x0001802E)",
                                       "AttachChildEntity(1001, 1002, 0x0000000C)", "DetachChildEntity(1001, 1002)"}));
    EXPECT_EQ(Lines("tip ")[0], CallError("绑定实体", "失败,参数不合法!"));
}

TEST_F(BuiltinFixture, UnbindWithParentZeroIsCodeTen)
{
    // Both arguments are present, so parent 0 is reported as a failed call and not as missing
    // arguments.
    EXPECT_EQ(RunBody("解除绑定(0, 5);"), SCRIPT_ERROR);
    EXPECT_EQ(Lines("tip ")[0], CallError("解除绑定", "失败!"));
}

TEST_F(BuiltinFixture, DrawOnPlaneTakesOptionalGroups)
{
    recorder.AddEntity(4096);
    recorder.AddEntity(1);
    // Position and size count only as whole pairs: with 2, 7 the lone 7 is ignored and the image
    // is drawn at 0, 0; adding 8 makes the position 7, 8.
    EXPECT_EQ(RunBody("贴图(1001, 花); 贴图(1001, 花, 2, 7); 贴图(1001, 花, 2, 7, 8); 贴图(1001, 花, 2, 7, 8, 30, 40);"
                      "贴图(1002, 花);"),
              SCRIPT_ERROR);
    EXPECT_EQ(Lines("call "),
              (Strings{"DrawPlaneImage(1001, 花, 0, 0, 0, 0, 0, 0.000000, 1.000000, 0x00FF00FF)",
                       "DrawPlaneImage(1001, 花, 2, 0, 0, 0, 0, 0.000000, 1.000000, 0x00FF00FF)",
                       "DrawPlaneImage(1001, 花, 2, 7, 8, 0, 0, 0.000000, 1.000000, 0x00FF00FF)",
                       "DrawPlaneImage(1001, 花, 2, 7, 8, 30, 40, 0.000000, 1.000000, 0x00FF00FF)"}));
    EXPECT_EQ(Lines("tip ")[0], CallError("贴图", "失败!"));  // 1002 is an image, not a plane
}

TEST_F(BuiltinFixture, OperateImage)
{
    recorder.AddEntity(1);
    // 切帧 moves on from the current frame: 1 + 2 = 3, then 4 when no number is given. The unknown
    // play option 乱 is no error and plays with the defaults 0 and -1.
    EXPECT_EQ(RunBody("操作图片(1001, 跳帧); 操作图片(1001, 切帧, 2); 操作图片(1001, 切帧); 操作图片(1001, 载入, 牌, 4);"
                      "操作图片(1001, 背景色, 255); 操作图片(1001, 播放); 操作图片(1001, 播放, 时间, 500);"
                      "操作图片(1001, 播放, 帧数, 8); 操作图片(1001, 播放, 轮数, 2); 操作图片(1001, 播放, 乱, 2);"),
              SCRIPT_END);
    // Loading a picture and changing the colour key are each followed by a refresh; frame changes
    // and animation starts are not.
    EXPECT_EQ(Lines("call "),
              (Strings{"SetImageFrame(1001, 1)", "SetImageFrame(1001, 3)", "SetImageFrame(1001, 4)",
                       "SetImagePicture(1001, 牌, 4, 0x00FF00FF)", "RefreshEntity(1001)",
                       "SetImageColourKey(1001, 0x000000FF)", "RefreshEntity(1001)", "StartFrameAnimation(1001, 0, -1)",
                       "StartFrameAnimation(1001, 2, 500)", "StartFrameAnimation(1001, 1, 8)",
                       "StartFrameAnimation(1001, 0, 2)", "StartFrameAnimation(1001, 0, -1)"}));
}

TEST_F(BuiltinFixture, OperateImageWithUnknownOptionIsNotABuiltin)
{
    recorder.AddEntity(1);
    EXPECT_EQ(RunBody("操作图片(1001, 跳舞);"), SCRIPT_ERROR);
    // An unknown option here makes the whole call count as unsupported, while 操作实体 reports illegal
    // arguments.
    EXPECT_EQ(Lines("tip ")[0],
              "<color=255>脚本<rgb=0,0,255;>测<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>操作图片");
}

TEST_F(BuiltinFixture, OperatePlane)
{
    recorder.AddEntity(4096);
    // One call carries six options, each with its own values. 贴图 as an option takes the position
    // first, so 6, 7, 花, 1 draws frame 1 of 花 at 6, 7. The second call lacks values for 文字 and
    // ends the script.
    EXPECT_EQ(RunBody("操作平面(1001, 宽高, 64, 32, 底色, 1, 背景色, 2, 边界色, 3, 文字, 4, 5, \"<b=1>你好\","
                      " 贴图, 6, 7, 花, 1);"
                      "操作平面(1001, 文字, 1);"),
              SCRIPT_ERROR);
    EXPECT_EQ(Lines("call "),
              (Strings{"ResizePlane(1001, 64, 32)", "FillPlane(1001, 0x00000001)", "SetPlaneColourKey(1001, 0x00000002)",
                       "DrawPlaneBorder(1001, 0x00000003)", "DrawPlaneText(1001, 4, 5, <b=1>你好)",
                       "DrawPlaneImage(1001, 花, 1, 6, 7, 0, 0, 0.000000, 1.000000, 0x00FF00FF)"}));
    EXPECT_EQ(Lines("tip ")[0], CallError("操作平面", "参数不足!"));
}

TEST_F(BuiltinFixture, ResourceFunctions)
{
    EXPECT_EQ(RunBody("设置资源目录(\"skins\\\\Common\"); 动态加载(a.pps, b.pps);"), SCRIPT_END);
    // The script text holds two backslashes and so does the recorded folder: the script does not
    // treat a backslash as an escape. Each argument of 动态加载 is registered separately, in order.
    EXPECT_EQ(Lines("call "), (Strings{"SetResourceDir(skins\\\\Common)", "RegisterPicture(a.pps)",
                                       "RegisterPicture(b.pps)"}));
}

TEST_F(BuiltinFixture, ResourcePathsStayInsideTheProgramFolder)
{
    // The paths are a step to the parent, a drive, a leading backslash, and one that goes down one
    // folder and up two.
    const char* bodies[] = {"设置资源目录(\"..\\\\x\");", "设置资源目录(\"c:\\\\x\");", "设置资源目录(\"\\\\x\");",
                            "动态加载(\"a\\\\..\\\\..\\\\b.pps\");"};
    for (const char* body : bodies) {
        ScriptHostFixture fresh;
        ASSERT_EQ(fresh.Load(std::string("脚本开始 测(); ") + body + " 脚本结束;"), 1);
        EXPECT_EQ(fresh.Start("测"), SCRIPT_ERROR) << body;
        // No call line may appear, so a refused path never reaches the resource services.
        EXPECT_EQ(fresh.Transcript().find("call "), std::string::npos) << body;
    }
}

TEST_F(BuiltinFixture, GroupsAreSwitchedByTheirFlags)
{
    // This host is built directly and no function group is switched on for it, so 创建平面 is
    // unsupported although its arguments are right.
    CScriptRecorder bare;
    CScriptHost host(bare, bare);
    ASSERT_EQ(host.LoadScripts(CScriptValue(G("脚本开始 测(); p = 创建平面(1, 1); 脚本结束;"))), 1);
    EXPECT_EQ(host.StartScript(CScriptValue(G("测")), ""), SCRIPT_ERROR);
    EXPECT_NE(U8(bare.Transcript()).find("不支持的函数<rgb=0,255,0>创建平面"), std::string::npos);
}

TEST_F(BuiltinFixture, WaitWithoutArgumentIsCodeOne)
{
    // A wait without a time is an error, not a wait of zero length.
    EXPECT_EQ(RunBody("等待();"), SCRIPT_ERROR);
    EXPECT_EQ(Lines("tip ")[0], CallError("等待", "参数不足!"));
}

}  // namespace
