// The built-in functions of the script language: thin adapters that check and convert the
// arguments (the value stack, entry 0 first) and forward to the engine services.
#include "platform/Gbk.h"
#include "script/ScriptHost.h"
#include "script/ScriptText.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The colour key handed to the services wherever a script names none. Image creation and both
// forms of 贴图 also pass it fixed, whereas the third argument of 创建平面 replaces it.
constexpr uint32_t kColourKeyNone = 0xFF00FF;
// Entities made by scripts are created on this layer; 操作实体 can move them afterwards with 图层 or
// 图层升降.
constexpr int32_t kScriptLayer = 4;
// Used for both coordinates of a newly created entity, so it is far from the visible area until
// the script places it with 坐标.
constexpr int32_t kOffScreen = -100000;
// Compared for equality with the state's type, not tested as a bit. 操作图片 requires this value, and
// 读取实体 gives the same number to scripts that ask for 类型.
constexpr uint32_t kTypeImage = 1;
constexpr uint32_t kTypePlane = 4096;
// Equals the 位置, 半透明, 显示 and 刷新 bits of CallBindEntity together: 0x18002 | 0x8 | 0x4 | 0x20 =
// 0x1802E. A change to one of those bits has to be repeated here.
constexpr uint32_t kFollowStandard = 0x1802E;

// The conversion to unsigned is modulo 2^32, so a script value of -1 becomes 0xFFFFFFFF and is
// then looked up like any other id.
uint32_t AsId(const CScriptValue& value) { return uint32_t(value.AsInt()); }

// A folder or file name from a script stays inside the program's folder: no drive, no leading
// separator and no ".." step.
bool IsContainedPath(const std::string& path)
{
    // An empty name contains no step that could leave the folder, so it passes, and 设置资源目录 accepts
    // it as a folder.
    if (path.empty())
        return true;
    // The colon is looked for in the whole name, not just at the second place, so "C:x" and "a:b"
    // are both refused.
    if (path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
        return false;
    // Splits the name at either separator and compares whole steps. "a\..\b" is refused at its
    // second step (start 2, end 4), while "a..b" is a single step and passes.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        // Goes past the separator. After the last step end is the size, so start becomes size + 1
        // and the loop ends; a trailing separator yields one empty step, which is harmless because
        // compare accepts a start equal to the size.
        start = end + 1;
    }
    return true;
}

// Every name a built-in group answers to. Most calls name a script or an extension's function:
// one lookup tells those from the built-ins before each group compares the name with its own.
bool IsBuiltinName(std::string_view name)
{
    // Built once, on the first call, in GBK because function names are compared as GBK bytes. A
    // new built-in must be entered here as well as in its group, otherwise CallBuiltin turns it
    // away before the group is asked.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (const char* utf8 : {"等待", "红黄绿", "颜色", "触发脚本", "获取当前屏幕大小", "时间戳", "播放音效", "创建平面",
                                 "创建图片", "操作实体", "读取实体", "绑定实体", "解除绑定", "贴图", "操作图片", "操作平面",
                                 "设置资源目录", "动态加载"})
            all.push_back(platform::Utf8ToGbk(utf8));
        for (const char* ascii : {"WAIT", "RGB", "RUNSCRIPT"})
            all.emplace_back(ascii);
        return all;
    }();
    // The set holds views into the strings of texts, so it is built after the vector is complete
    // and the vector must stay unchanged: growing it could move the strings and leave the views
    // dangling.
    static const std::unordered_set<std::string_view> names(texts.begin(), texts.end());
    return names.count(name) != 0;
}

}  // namespace

// Offers the call to the groups in turn until one answers with something other than
// SCRIPT_NOT_HANDLED. The common group is tried for every host, the others when their bit in
// m_BuiltinGroups is set, so a built-in name whose group is switched off comes back as not
// handled, just like an unknown name.
ScriptStatus CScriptHost::CallBuiltin(CScriptInstance& instance)
{
    if (!IsBuiltinName(instance.GetFunctionName()))
        return SCRIPT_NOT_HANDLED;
    ScriptStatus status = CallCommonBuiltin(instance);
    if (status == SCRIPT_NOT_HANDLED && (m_BuiltinGroups & BuiltinCreate))
        status = CallCreateBuiltin(instance);
    if (status == SCRIPT_NOT_HANDLED && (m_BuiltinGroups & BuiltinEntity))
        status = CallEntityBuiltin(instance);
    if (status == SCRIPT_NOT_HANDLED && (m_BuiltinGroups & BuiltinResource))
        status = CallResourceBuiltin(instance);
    return status;
}

// Handles the calls that need no entity. Those with a result clear the stack and push it; the
// others leave the arguments where they are.
ScriptStatus CScriptHost::CallCommonBuiltin(CScriptInstance& instance)
{
    const std::string& name = instance.GetFunctionName();
    // Every call of a function passes here first: the arguments are copied only for a name of
    // this group.
    const bool known = name == GBK_TEXT("等待") || name == "WAIT" || name == GBK_TEXT("红黄绿") || name == GBK_TEXT("颜色") ||
                       name == "RGB" || name == GBK_TEXT("触发脚本") || name == "RUNSCRIPT" ||
                       name == GBK_TEXT("获取当前屏幕大小") || name == GBK_TEXT("时间戳") || name == GBK_TEXT("播放音效");
    if (!known)
        return SCRIPT_NOT_HANDLED;
    // A copy, because ClearStack would otherwise take the arguments away and StartScript gets a
    // reference to one of them while it works.
    const std::vector<CScriptValue> args = instance.Stack();
    if (name == GBK_TEXT("等待") || name == "WAIT") {
        // The error numbers are used alike in all groups: 1 for too few arguments, 10 for an
        // entity that is missing, of the wrong type or could not be created, 20 for an unknown
        // option word or a refused path.
        if (args.empty())
            return ReportCallError(instance, 1);
        int32_t period = args[0].AsInt();
        // The flag is set before the message is posted, so it is already in place whenever
        // EM_SCRIPT_RESUME arrives. The message carries the run id to tell which run it is for. A
        // negative period counts as 0; cast directly to unsigned it would become a wait of weeks.
        instance.SetWaitingForTimer(true);
        m_Messenger.PostAfterPeriod(uint32_t(period < 0 ? 0 : period), EM_SCRIPT_RESUME, instance.GetRunId());
        return SCRIPT_SUSPENDED;
    }
    if (name == GBK_TEXT("红黄绿") || name == GBK_TEXT("颜色") || name == "RGB") {
        if (args.size() < 3)
            return ReportCallError(instance, 1);
        // Red goes in the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 128 * 256 =
        // 33023 (0x0080FF). Each part is cut to its low eight bits, not clamped, so 256 counts as
        // 0 and -1 as 255.
        uint32_t colour = (uint32_t(args[0].AsInt()) & 0xFF) | ((uint32_t(args[1].AsInt()) & 0xFF) << 8) |
                          ((uint32_t(args[2].AsInt()) & 0xFF) << 16);
        instance.ClearStack();
        instance.PushResult(CScriptValue(colour));
        return SCRIPT_NEXT;
    }
    if (name == GBK_TEXT("触发脚本") || name == "RUNSCRIPT") {
        if (args.empty())
            return ReportCallError(instance, 1);
        // Entry 0 is the script to start; the rest become one comma-separated text. Entries "a",
        // 1, 2 start "a" with "1,2", and a lone entry starts it with an empty text.
        std::string arguments;
        for (size_t i = 1; i < args.size(); ++i) {
            if (i > 1)
                arguments += ',';
            arguments += args[i].Text();
        }
        StartScript(args[0], arguments);
        return SCRIPT_NEXT;
    }
    if (name == GBK_TEXT("获取当前屏幕大小")) {
        int32_t width = m_Services.GetScreenWidth();
        int32_t height = m_Services.GetScreenHeight();
        instance.ClearStack();
        // Width is pushed before height; scripts depend on this order of the two results.
        instance.PushResult(CScriptValue(width));
        instance.PushResult(CScriptValue(height));
        return SCRIPT_NEXT;
    }
    if (name == GBK_TEXT("时间戳")) {
        if (args.empty())
            return ReportCallError(instance, 1);
        // Both values are handed over as text, also the one for %d, since the argument list holds
        // strings.
        m_Messenger.Log(ScriptFormat("%d:%s", {std::to_string(m_Messenger.EngineClock()), args[0].Text()}));
        return SCRIPT_NEXT;
    }
    if (name == GBK_TEXT("播放音效")) {
        if (args.empty())
            return ReportCallError(instance, 1);
        m_Services.PlayEffect(args[0].Text());
        return SCRIPT_NEXT;
    }
    return SCRIPT_NOT_HANDLED;
}

// Creates a plane or an image on the script layer, off screen, and leaves its id as the result,
// with which the script then places and changes it through the entity built-ins.
ScriptStatus CScriptHost::CallCreateBuiltin(CScriptInstance& instance)
{
    const std::string& name = instance.GetFunctionName();
    if (name != GBK_TEXT("创建平面") && name != GBK_TEXT("创建图片"))
        return SCRIPT_NOT_HANDLED;
    const std::vector<CScriptValue> args = instance.Stack();
    uint32_t id = 0;
    if (name == GBK_TEXT("创建平面")) {
        if (args.size() < 2)
            return ReportCallError(instance, 1);
        // The optional third argument is the background colour; the first two are width and
        // height.
        uint32_t background = args.size() > 2 ? uint32_t(args[2].AsInt()) : kColourKeyNone;
        id = m_Services.CreateNamedPlane(kScriptLayer, kOffScreen, kOffScreen, args[0].AsInt(), args[1].AsInt(),
                                         background, std::string());
    } else if (name == GBK_TEXT("创建图片")) {
        if (args.empty())
            return ReportCallError(instance, 1);
        int32_t frame = args.size() > 1 ? args[1].AsInt() : 0;
        id = m_Services.CreateImageEntity(kScriptLayer, kOffScreen, kOffScreen, args[0].Text(), frame, std::string(),
                                          kColourKeyNone);
    } else {
        return SCRIPT_NOT_HANDLED;
    }
    // An id of 0 means that nothing was created. The stack is cleared after this test, so the
    // arguments are still there when the error is reported.
    if (id == 0)
        return ReportCallError(instance, 10);
    instance.ClearStack();
    instance.PushResult(CScriptValue(id));
    return SCRIPT_NEXT;
}

// Checks what the entity calls have in common and passes on to the method for the name. Entry 0 is
// an entity id in every one of them.
ScriptStatus CScriptHost::CallEntityBuiltin(CScriptInstance& instance)
{
    const std::string& name = instance.GetFunctionName();
    const bool known = (name == GBK_TEXT("操作实体")) || (name == GBK_TEXT("读取实体")) || (name == GBK_TEXT("绑定实体")) || (name == GBK_TEXT("解除绑定")) ||
                       (name == GBK_TEXT("贴图")) || (name == GBK_TEXT("操作图片")) || (name == GBK_TEXT("操作平面"));
    if (!known)
        return SCRIPT_NOT_HANDLED;
    const std::vector<CScriptValue>& args = instance.Stack();
    // The methods called from here rely on this check: CallBindEntity reads entries 0 and 1 and
    // CallOperateImage reads entry 1 without testing the size again.
    if (args.size() < 2)
        return ReportCallError(instance, 1);
    const uint32_t entity = AsId(args[0]);
    if ((name == GBK_TEXT("操作实体")))
        return CallOperateEntity(instance, entity);
    if ((name == GBK_TEXT("读取实体")))
        return CallReadEntity(instance, entity);
    if ((name == GBK_TEXT("绑定实体")))
        return CallBindEntity(instance);
    if ((name == GBK_TEXT("解除绑定"))) {
        if (entity == 0)
            return ReportCallError(instance, 10);
        // args refers to the instance's own stack here, so the loop runs over a copy that does not
        // depend on the stack staying unchanged during the service calls.
        const std::vector<CScriptValue> children = args;
        for (size_t i = 1; i < children.size(); ++i)
            m_Services.DetachChildEntity(entity, AsId(children[i]));
        return SCRIPT_NEXT;
    }
    if ((name == GBK_TEXT("贴图"))) {
        ScriptEntityState state;
        if (!m_Services.GetEntityState(entity, state) || state.type != kTypePlane)
            return ReportCallError(instance, 10);
        const std::vector<CScriptValue> a = args;
        // Position and size count only as complete pairs. With six entries the frame, x and y are
        // taken, but the lone width is ignored and both sizes stay 0.
        int32_t frame = a.size() >= 3 ? a[2].AsInt() : 0;
        int32_t x = a.size() >= 5 ? a[3].AsInt() : 0;
        int32_t y = a.size() >= 5 ? a[4].AsInt() : 0;
        int32_t width = a.size() >= 7 ? a[5].AsInt() : 0;
        int32_t height = a.size() >= 7 ? a[6].AsInt() : 0;
        m_Services.DrawPlaneImage(entity, a[1].Text(), frame, x, y, width, height, 0.0, 1.0, kColourKeyNone);
        return SCRIPT_NEXT;
    }
    if ((name == GBK_TEXT("操作图片")))
        return CallOperateImage(instance, entity);
    // 操作平面 is the one known name left at this point, so it needs no test. A name added to the list
    // above without its own branch would end up here.
    return CallOperatePlane(instance, entity);
}

// Carries out a list of option words, each followed by its own number of values, from left to
// right. For id, 坐标, 100, 50, 隐藏 the entity is moved, i goes from 2 to 4, then it is hidden. An
// error in a later option does not undo the earlier ones, and the closing refresh is then skipped.
ScriptStatus CScriptHost::CallOperateEntity(CScriptInstance& instance, uint32_t entity)
{
    const std::vector<CScriptValue> args = instance.Stack();
    ScriptEntityState state;
    if (!m_Services.GetEntityState(entity, state))
        return ReportCallError(instance, 10);
    size_t i = 1;
    auto has = [&](size_t n) { return i + n <= args.size(); };
    while (i < args.size()) {
        const std::string option = args[i++].Text();
        // The number of values is settled before anything is done, so an option with too few
        // values is reported without being carried out. A new option needs an entry here and a
        // branch below.
        size_t need = 0;
        if ((option == GBK_TEXT("坐标")) || (option == GBK_TEXT("位移")) || (option == GBK_TEXT("宽高")) || (option == GBK_TEXT("放缩")))
            need = 2;
        else if ((option == GBK_TEXT("半透明")) || (option == GBK_TEXT("图层")) || (option == GBK_TEXT("图层升降")) || (option == GBK_TEXT("角度")) ||
                 (option == GBK_TEXT("旋转")))
            need = 1;
        else if ((option == GBK_TEXT("绕点旋转")))
            need = 3;
        else if (!(option == GBK_TEXT("显示")) && !(option == GBK_TEXT("隐藏")) && !(option == GBK_TEXT("删除")))
            return ReportCallError(instance, 20);
        if (!has(need))
            return ReportCallError(instance, 1);
        // Options without values may be the last entry, where args[i] would lie past the end; the
        // pointer stays null for them and their branches do not use it.
        const CScriptValue* v = need ? &args[i] : nullptr;
        if ((option == GBK_TEXT("坐标")))
            m_Services.MoveEntityTo(entity, v[0].AsInt(), v[1].AsInt());
        else if ((option == GBK_TEXT("位移")))
            m_Services.MoveEntityBy(entity, v[0].AsInt(), v[1].AsInt());
        else if ((option == GBK_TEXT("显示")))
            m_Services.ShowEntity(entity, true);
        else if ((option == GBK_TEXT("隐藏")))
            m_Services.ShowEntity(entity, false);
        else if ((option == GBK_TEXT("半透明")))
            m_Services.SetEntityAlpha(entity, v[0].AsDouble());
        else if ((option == GBK_TEXT("图层")))
            m_Services.SetEntityZOrder(entity, v[0].AsInt());
        else if ((option == GBK_TEXT("图层升降")))
            m_Services.ShiftEntityZOrder(entity, v[0].AsInt());
        else if ((option == GBK_TEXT("角度")))
            m_Services.SetEntityAngle(entity, v[0].AsDouble());
        else if ((option == GBK_TEXT("旋转")))
            m_Services.RotateEntity(entity, v[0].AsDouble());
        else if ((option == GBK_TEXT("绕点旋转")))
            m_Services.RotateEntityAbout(entity, v[0].AsInt(), v[1].AsInt(), v[2].AsDouble());
        else if ((option == GBK_TEXT("宽高")))
            m_Services.SetEntitySize(entity, v[0].AsInt(), v[1].AsInt());
        else if ((option == GBK_TEXT("放缩")))
            m_Services.GrowEntitySize(entity, v[0].AsInt(), v[1].AsInt());
        else if ((option == GBK_TEXT("删除"))) {
            // Ends the call at once: further options and the refresh below would address an entity
            // that has just been destroyed. Words after 删除 are therefore not even checked.
            m_Services.DestroyEntity(entity);
            return SCRIPT_NEXT;
        }
        i += need;
    }
    // One refresh for the whole list, after the last option.
    m_Services.RefreshEntity(entity);
    return SCRIPT_NEXT;
}

// Collects the items asked for, in the order of the words, from one state read at the start. The
// stack is replaced only when all words were answered, so a failing call leaves the arguments in
// place.
ScriptStatus CScriptHost::CallReadEntity(CScriptInstance& instance, uint32_t entity)
{
    const std::vector<CScriptValue> args = instance.Stack();
    ScriptEntityState state;
    if (!m_Services.GetEntityState(entity, state))
        return ReportCallError(instance, 10);
    std::vector<std::string> answers;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& item = args[i].Text();
        if ((item == GBK_TEXT("坐标"))) {
            // One word gives two results here, so later results shift by one place against the
            // words.
            answers.push_back(ScriptIntToText(state.centreX));
            answers.push_back(ScriptIntToText(state.centreY));
        } else if ((item == GBK_TEXT("左边"))) {
            answers.push_back(ScriptIntToText(state.left));
        } else if ((item == GBK_TEXT("右边"))) {
            answers.push_back(ScriptIntToText(state.right));
        } else if ((item == GBK_TEXT("上边"))) {
            answers.push_back(ScriptIntToText(state.top));
        } else if ((item == GBK_TEXT("下边"))) {
            answers.push_back(ScriptIntToText(state.bottom));
        } else if ((item == GBK_TEXT("宽度"))) {
            answers.push_back(ScriptIntToText(state.width));
        } else if ((item == GBK_TEXT("高度"))) {
            answers.push_back(ScriptIntToText(state.height));
        } else if ((item == GBK_TEXT("显示"))) {
            answers.push_back(state.visible ? "TRUE" : "FALSE");
        } else if ((item == GBK_TEXT("半透明"))) {
            answers.push_back(ScriptDoubleToText(state.alpha));
        } else if ((item == GBK_TEXT("图层"))) {
            answers.push_back(ScriptIntToText(state.zOrder));
        } else if ((item == GBK_TEXT("角度"))) {
            answers.push_back(ScriptDoubleToText(state.angle));
        } else if ((item == GBK_TEXT("老爸"))) {
            answers.push_back(ScriptUnsignedToText(state.parent));
        } else if ((item == GBK_TEXT("类型"))) {
            answers.push_back(ScriptUnsignedToText(state.type));
        } else if ((item == GBK_TEXT("儿子"))) {
            // 儿子 takes the next entry as the child's index, and the ++i below steps over it so
            // that it is not read as a word. A child id of 0 counts as no such child.
            if (i + 1 >= args.size())
                return ReportCallError(instance, 1);
            uint32_t child = m_Services.GetChildEntity(entity, args[++i].AsInt());
            if (child == 0)
                return ReportCallError(instance, 10);
            answers.push_back(ScriptUnsignedToText(child));
        } else {
            return ReportCallError(instance, 20);
        }
    }
    // The answers are joined to one text that PushCommaList puts on the stack. For 坐标, 儿子, 0 with
    // the centre at 40, 30 and child 7 the text is "40,30,7".
    std::string joined;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (i)
            joined += ',';
        joined += answers[i];
    }
    instance.ClearStack();
    instance.PushCommaList(joined);
    return SCRIPT_NEXT;
}

// Binds the second entity to the first with a set of flags gathered from the option words. All
// words are checked before AttachChildEntity is called, so an unknown one leaves the binding as it
// was.
ScriptStatus CScriptHost::CallBindEntity(CScriptInstance& instance)
{
    const std::vector<CScriptValue> args = instance.Stack();
    uint32_t parent = AsId(args[0]);
    uint32_t child = AsId(args[1]);
    ScriptEntityState state;
    // state serves merely to find out whether both entities exist; its contents are not used.
    if (!m_Services.GetEntityState(parent, state) || !m_Services.GetEntityState(child, state))
        return ReportCallError(instance, 10);
    // The standard set applies when no words are given. As soon as there is one, just the named
    // flags count: 半透明 and 显示 give 0x8 | 0x4 = 0xC, without the position bits.
    uint32_t flags = args.size() == 2 ? kFollowStandard : 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& option = args[i].Text();
        if ((option == GBK_TEXT("位置")))
            flags |= 0x18002;
        else if ((option == GBK_TEXT("半透明")))
            flags |= 0x8;
        else if ((option == GBK_TEXT("显示")))
            flags |= 0x4;
        else if ((option == GBK_TEXT("放缩")))
            flags |= 0x40;
        else if ((option == GBK_TEXT("刷新")))
            flags |= 0x20;
        else if ((option == GBK_TEXT("删除")))
            flags |= 0x1;
        else if ((option == GBK_TEXT("全部")))
            flags |= 0x1C06F;
        else if ((option == GBK_TEXT("标准")))
            flags |= kFollowStandard;
        else if ((option == GBK_TEXT("记忆显示")))
            flags |= 0x1000;
        else
            return ReportCallError(instance, 20);
    }
    m_Services.AttachChildEntity(parent, child, flags);
    return SCRIPT_NEXT;
}

// Carries out a single option per call, unlike 操作实体 and 操作平面, which work through a list.
ScriptStatus CScriptHost::CallOperateImage(CScriptInstance& instance, uint32_t entity)
{
    const std::vector<CScriptValue> args = instance.Stack();
    const std::string& option = args[1].Text();
    // An unknown option is answered with SCRIPT_NOT_HANDLED, not error 20, and before the entity
    // is looked at, so CallBuiltin reports the call as not handled.
    if (!(option == GBK_TEXT("切帧")) && !(option == GBK_TEXT("跳帧")) && !(option == GBK_TEXT("载入")) && !(option == GBK_TEXT("背景色")) &&
        !(option == GBK_TEXT("播放")))
        return SCRIPT_NOT_HANDLED;
    ScriptEntityState state;
    if (!m_Services.GetEntityState(entity, state) || state.type != kTypeImage)
        return ReportCallError(instance, 10);
    if ((option == GBK_TEXT("切帧"))) {
        // Moves relative to the current frame, one forward when no step is given; a negative step
        // goes back. ScriptWrapAdd takes the sum because a plain signed addition that overflows is
        // undefined.
        int32_t step = args.size() > 2 ? args[2].AsInt() : 1;
        m_Services.SetImageFrame(entity, ScriptWrapAdd(m_Services.GetImageFrame(entity), step));
    } else if ((option == GBK_TEXT("跳帧"))) {
        // The number is the frame itself, not a step; without one, frame 1 is shown.
        m_Services.SetImageFrame(entity, args.size() > 2 ? args[2].AsInt() : 1);
    } else if ((option == GBK_TEXT("载入"))) {
        if (args.size() < 3)
            return ReportCallError(instance, 1);
        int32_t frame = args.size() > 3 ? args[3].AsInt() : 0;
        m_Services.SetImagePicture(entity, args[2].Text(), frame, kColourKeyNone);
        m_Services.RefreshEntity(entity);
    } else if ((option == GBK_TEXT("背景色"))) {
        if (args.size() < 3)
            return ReportCallError(instance, 1);
        m_Services.SetImageColourKey(entity, uint32_t(args[2].AsInt()));
        m_Services.RefreshEntity(entity);
    } else {
        // These defaults hold unless both a word and a number follow. 播放, 帧数, 12 gives mode 1 and
        // count 12; 播放 alone, a word without its number or an unknown word starts with mode 0 and
        // count -1 and reports no error.
        int32_t mode = 0;
        int32_t count = -1;
        if (args.size() >= 4) {
            const std::string& word = args[2].Text();
            if ((word == GBK_TEXT("时间"))) {
                mode = 2;
                count = args[3].AsInt();
            } else if ((word == GBK_TEXT("帧数"))) {
                mode = 1;
                count = args[3].AsInt();
            } else if ((word == GBK_TEXT("轮数"))) {
                mode = 0;
                count = args[3].AsInt();
            }
        }
        m_Services.StartFrameAnimation(entity, mode, count);
    }
    return SCRIPT_NEXT;
}

// Works through option words as CallOperateEntity does, on planes only. The options act in the
// order given, so a fill named before a text is done first; what was drawn before a faulty option
// stays.
ScriptStatus CScriptHost::CallOperatePlane(CScriptInstance& instance, uint32_t entity)
{
    const std::vector<CScriptValue> args = instance.Stack();
    ScriptEntityState state;
    if (!m_Services.GetEntityState(entity, state) || state.type != kTypePlane)
        return ReportCallError(instance, 10);
    size_t i = 1;
    while (i < args.size()) {
        const std::string option = args[i++].Text();
        size_t need = 0;
        if ((option == GBK_TEXT("宽高")))
            need = 2;
        else if ((option == GBK_TEXT("底色")) || (option == GBK_TEXT("背景色")) || (option == GBK_TEXT("边界色")))
            need = 1;
        else if ((option == GBK_TEXT("文字")))
            need = 3;
        else if ((option == GBK_TEXT("贴图")))
            need = 4;
        else
            return ReportCallError(instance, 20);
        if (i + need > args.size())
            return ReportCallError(instance, 1);
        // Every option here takes at least one value, so after the size check args[i] exists and
        // no null case is needed.
        const CScriptValue* v = &args[i];
        if ((option == GBK_TEXT("宽高")))
            m_Services.ResizePlane(entity, v[0].AsInt(), v[1].AsInt());
        else if ((option == GBK_TEXT("底色")))
            m_Services.FillPlane(entity, uint32_t(v[0].AsInt()));
        else if ((option == GBK_TEXT("背景色")))
            m_Services.SetPlaneColourKey(entity, uint32_t(v[0].AsInt()));
        else if ((option == GBK_TEXT("边界色")))
            m_Services.DrawPlaneBorder(entity, uint32_t(v[0].AsInt()));
        else if ((option == GBK_TEXT("文字")))
            m_Services.DrawPlaneText(entity, v[0].AsInt(), v[1].AsInt(), v[2].Text());
        else
            m_Services.DrawPlaneImage(entity, v[2].Text(), v[3].AsInt(), v[0].AsInt(), v[1].AsInt(), 0, 0, 0.0, 1.0,
                                      kColourKeyNone);
        i += need;
    }
    return SCRIPT_NEXT;
}

// Sets the resource folder or registers pictures. Names from the script go to the services only
// after IsContainedPath has accepted them.
ScriptStatus CScriptHost::CallResourceBuiltin(CScriptInstance& instance)
{
    const std::string& name = instance.GetFunctionName();
    if (name != GBK_TEXT("设置资源目录") && name != GBK_TEXT("动态加载"))
        return SCRIPT_NOT_HANDLED;
    const std::vector<CScriptValue> args = instance.Stack();
    if (name == GBK_TEXT("设置资源目录")) {
        if (args.empty())
            return ReportCallError(instance, 1);
        if (!IsContainedPath(args[0].Text())) {
            m_Messenger.Log("script resource folder outside the program folder refused: " + args[0].Text());
            return ReportCallError(instance, 20);
        }
        m_Services.SetResourceDir(args[0].Text());
        return SCRIPT_NEXT;
    }
    if (name == GBK_TEXT("动态加载")) {
        if (args.empty())
            return ReportCallError(instance, 1);
        // Checks the whole list before registering anything: if the third of three names is
        // refused, the first two are not registered either.
        for (const CScriptValue& file : args) {
            if (!IsContainedPath(file.Text())) {
                m_Messenger.Log("script picture outside the resource folder refused: " + file.Text());
                return ReportCallError(instance, 20);
            }
        }
        for (const CScriptValue& file : args)
            m_Services.RegisterPicture(file.Text());
        return SCRIPT_NEXT;
    }
    // Reached only if a name is let through at the top without having a branch of its own.
    return SCRIPT_NOT_HANDLED;
}
