// Script host: loading, the store of compiled scripts, runs, calls, waits and error reports.
#include "script/ScriptHost.h"

#include "platform/Gbk.h"
#include "script/ScriptText.h"

// Keeps compiled scripts as templates in m_Scripts and runs copies of them, held in m_Running by
// run id. LoadScripts splits, strips and compiles source into templates; StartScript and
// CallFunction copy one with AddRun, and RunInstance steps the copy until it ends, fails, stops or
// is suspended. A suspended run stays stored and can be taken up again through OnMessage. A call
// may run other scripts and free runs, so ids are kept across calls and pointers are looked up
// again. Nested runs share the counters m_RunDepth and m_StepsLeft.
CScriptHost::CScriptHost(IScriptMessenger& messenger, IScriptServices& services)
    : m_Messenger(messenger), m_Services(services), m_Compiler([this](const std::string& text) { ReportError(text); })
{
}

CScriptHost::~CScriptHost() = default;

// pos moves only on success, to just behind the ";" that follows the end word, so repeated calls
// walk through the text. That ";" belongs to the script returned.
bool CScriptHost::SplitScripts(std::string_view text, size_t& pos, std::string& script)
{
    const std::string& start = GBK_TEXT("脚本开始");
    const std::string& end = GBK_TEXT("脚本结束");
    size_t from = text.find(start, pos);
    size_t to = text.find(end, pos);
    if (from == std::string_view::npos || to == std::string_view::npos)
        return false;
    size_t semi = text.find(';', to);
    if (semi == std::string_view::npos)
        return false;
    pos = semi + 1;
    // An end word before the start word leaves nothing between them to run.
    script = from < pos ? std::string(text.substr(from, pos - from)) : std::string();
    return true;
}

std::string CScriptHost::StripComments(std::string text)
{
    size_t at = 0;
    while ((at = text.find("//", at)) != std::string::npos) {
        size_t lf = text.find('\n', at);
        // The line feed goes too, and at stays put because the following text moves up to it:
        // "a//b", a line feed and "c" become "ac".
        text.erase(at, lf == std::string::npos ? std::string::npos : lf - at + 1);
    }
    return text;
}

// Returns how many scripts were read, including those whose name was already taken, or -1 at the
// first failure. Scripts stored before the failure stay.
int CScriptHost::LoadScripts(const CScriptValue& value)
{
    std::string_view text = ScriptCutAtNul(value.Text());
    int count = 0;
    size_t pos = 0;
    std::string script;
    while (SplitScripts(text, pos, script)) {
        ++count;
        std::string compiled = m_Compiler.CompileScript(StripComments(std::move(script)));
        if (compiled.empty())
            return -1;
        CScriptInstance templ(&m_Globals);
        if (!templ.SetSource(std::move(compiled))) {
            ReportError(templ.GetErrorText());
            return -1;
        }
        // The first definition of a name stays.
        std::string name = templ.GetScriptName();
        m_Scripts.try_emplace(std::move(name), std::move(templ));
    }
    return count;
}

const CScriptInstance* CScriptHost::FindScript(const std::string& name) const
{
    auto it = m_Scripts.find(name);
    return it == m_Scripts.end() ? nullptr : &it->second;
}

std::vector<std::string> CScriptHost::ScriptNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_Scripts)
        names.push_back(entry.first);
    return names;
}

const CScriptInstance* CScriptHost::FindRun(uint32_t runId) const
{
    auto it = m_Running.find(runId);
    return it == m_Running.end() ? nullptr : it->second.get();
}

CScriptInstance* CScriptHost::Find(uint32_t runId)
{
    auto it = m_Running.find(runId);
    return it == m_Running.end() ? nullptr : it->second.get();
}

uint32_t CScriptHost::NextRunId()
{
    // When the counter wraps round, 0 is passed over, because the caller and awaited ids use it to
    // say there is no such run.
    if (++m_RunIdCounter == 0)
        ++m_RunIdCounter;  // 0 means "none"
    return m_RunIdCounter;
}

// Only stores the copy; the caller starts it, directly or by a posted message. The copy begins
// with whatever stack the template has, which is why arguments are pushed after ClearStack.
uint32_t CScriptHost::AddRun(const CScriptInstance& templ)
{
    auto instance = std::make_unique<CScriptInstance>(templ);
    uint32_t id = NextRunId();
    instance->SetRunId(id);
    instance->SetGlobals(&m_Globals);
    m_Running[id] = std::move(instance);
    return id;
}

void CScriptHost::ReportError(const std::string& text) { m_Messenger.PostErrorTip(text); }

// The result is the same for each code, so a function can report and fail in one return statement.
ScriptStatus CScriptHost::ReportCallError(const CScriptInstance& instance, int code)
{
    std::string_view format;
    switch (code) {
    case 1:
        format = GBK_TEXT("<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s<rgb=255,255,255>参数不足!");
        break;
    case 10:
        format = GBK_TEXT("<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s<rgb=255,255,255>失败!");
        break;
    case 20:
        format = GBK_TEXT(
            "<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s<rgb=255,255,255>失败,参数不合法!");
        break;
    case 30:
        format = GBK_TEXT("<color=255>调用脚本<rgb=0,0,255;>%s<rgb=255,255,255>失败,串行调用被打断!");
        break;
    default:
        break;
    }
    ReportError(ScriptFormat(format, {instance.GetScriptName(), instance.GetFunctionName()}));
    return SCRIPT_ERROR;
}

ScriptStatus CScriptHost::StartScript(const CScriptValue& name, const std::string& arguments)
{
    auto it = m_Scripts.find(name.Text());
    if (it == m_Scripts.end()) {
        ReportError(ScriptFormat(GBK_TEXT("<break;break;>   脚本运行错误,%s不存在!<break;break>"), {name.Text()}));
        return SCRIPT_ERROR;
    }
    uint32_t id = AddRun(it->second);
    // Without arguments the run keeps the stack copied from the template; with them that stack is
    // replaced.
    if (!arguments.empty()) {
        CScriptInstance* instance = Find(id);
        instance->ClearStack();
        instance->PushCommaList(arguments);
    }
    return RunInstance(id);
}

ScriptStatus CScriptHost::RunInstance(uint32_t runId)
{
    CScriptInstance* instance = Find(runId);
    if (!instance)
        return SCRIPT_ERROR;
    if (m_RunDepth >= kScriptMaxRunDepth) {
        // Calls nested this deep are refused rather than allowed to exhaust the stack.
        instance->SetErrorText(ScriptFormat(GBK_TEXT("脚本%s调用嵌套过深!"), {instance->GetScriptName()}));
        instance->SetStatus(SCRIPT_ERROR);
        ReportError(instance->GetErrorText());
        return SCRIPT_ERROR;
    }
    // Only the outermost run refills the budget. Scripts it calls draw on the same amount, so
    // nesting cannot gain extra steps.
    if (m_RunDepth == 0)
        m_StepsLeft = m_StepBudget;
    // The destructor lowers the depth on each way out of the function, of which there are several.
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_RunDepth);

    uint32_t current = runId;
    while (true) {
        ScriptStatus status;
        if (m_StepsLeft == 0) {
            instance->SetErrorText(ScriptFormat(GBK_TEXT("脚本%s运行步数超过上限,已中止!"), {instance->GetScriptName()}));
            status = SCRIPT_ERROR;
        } else {
            --m_StepsLeft;
            status = instance->Step();
        }
        if (status == SCRIPT_CALL) {
            status = CallFunction(*instance);
            // The call may have run other scripts; look this one up again rather than trust
            // the pointer.
            instance = Find(current);
            // The run was removed while its call was being handled, so nothing is left to step.
            if (!instance)
                return SCRIPT_END;
            // The run stays in m_Running with this status, which OnMessage checks before it
            // resumes it.
            if (status == SCRIPT_SUSPENDED || status == SCRIPT_STOP) {
                instance->SetStatus(status);
                return status;
            }
            // An error from the call falls through to the block below, shared with errors from
            // Step.
            if (status != SCRIPT_ERROR)
                continue;
        }
        if (status == SCRIPT_ERROR) {
            instance->SetStatus(SCRIPT_ERROR);
            ReportError(instance->GetErrorText());
            return SCRIPT_ERROR;
        }
        if (status != SCRIPT_END)
            continue;

        // The run ended: hand its results to the caller, free it, and go on with a caller that
        // waited for exactly this run (in this loop, so a long chain of waiting callers does
        // not nest).
        uint32_t callerId = instance->GetCallerRunId();
        CScriptInstance* caller = callerId ? Find(callerId) : nullptr;
        // Must come before the erase, as the results are read from the run about to be freed.
        if (caller)
            caller->PushCommaList(instance->JoinedTexts());
        m_Running.erase(current);
        instance = nullptr;
        // Suppose run 1 calls run 2. If 2 ends at once, 1 is not yet awaiting it, and this return
        // leads back through CallFunction to the loop of 1. If 2 was suspended first, that loop
        // has already returned, so when 2 ends this loop carries on with 1.
        if (!caller || caller->GetAwaitedRunId() != current)
            return SCRIPT_END;
        caller->SetAwaitedRunId(0);
        current = callerId;
        instance = caller;
    }
}

// Built-in functions come first, then extensions, then stored scripts, so a script is reached only
// by a name the first two leave unhandled.
ScriptStatus CScriptHost::CallFunction(CScriptInstance& instance)
{
    ScriptStatus status = CallBuiltin(instance);
    if (status != SCRIPT_NOT_HANDLED)
        return status;
    status = CallExtension(instance);
    if (status != SCRIPT_NOT_HANDLED)
        return status;
    auto it = m_Scripts.find(instance.GetFunctionName());
    if (it == m_Scripts.end()) {
        ReportError(ScriptFormat(
            GBK_TEXT("<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>%s"),
            {instance.GetScriptName(), instance.GetFunctionName()}));
        return SCRIPT_ERROR;
    }
    uint32_t calleeId = AddRun(it->second);
    CScriptInstance* callee = Find(calleeId);
    callee->ClearStack();
    callee->PushCommaList(instance.JoinedTexts());
    // Emptied after the arguments are copied, so that the callee's results do not land on top of
    // them.
    instance.ClearStack();
    // Each call uses up one of the parallel count. The callee gets no caller id, so it hands back
    // no results; it starts when the posted message arrives, and the caller goes on at once.
    if (instance.GetParallelCount() > 0) {
        instance.SetParallelCount(instance.GetParallelCount() - 1);
        m_Messenger.PostToHost(EM_SCRIPT_RUN, calleeId);
        return SCRIPT_NEXT;
    }
    // Saved now because the nested run may free instance, which is not touched after that.
    const uint32_t callerId = instance.GetRunId();
    callee->SetCallerRunId(callerId);
    status = RunInstance(calleeId);
    // The caller fails along with its callee, so an error travels up the chain of nested calls.
    if (status == SCRIPT_ERROR)
        return SCRIPT_ERROR;
    if (status == SCRIPT_SUSPENDED) {
        CScriptInstance* caller = Find(callerId);
        if (caller) {
            // Set only once the callee is known to be suspended; this id is what lets RunInstance
            // take up the caller when the callee ends.
            caller->SetAwaitedRunId(calleeId);
            caller->SetStatus(SCRIPT_SUSPENDED);
        }
        return SCRIPT_SUSPENDED;
    }
    return SCRIPT_NEXT;
}

ScriptStatus CScriptHost::CallExtension(CScriptInstance&) { return SCRIPT_NOT_HANDLED; }

// Returns 1 for messages of other kinds and 0 for its own two, dropped ones included.
int CScriptHost::OnMessage(uint32_t messageId, uint32_t runId)
{
    if (messageId != EM_SCRIPT_RESUME && messageId != EM_SCRIPT_RUN)
        return 1;
    CScriptInstance* instance = Find(runId);
    if (!instance) {
        m_Messenger.Log(ScriptFormat("script message %d for run %d that no longer exists: dropped",
                                     {std::to_string(messageId), std::to_string(runId)}));
        return 0;
    }
    if (messageId == EM_SCRIPT_RESUME) {
        // Being suspended is not enough: a run may also be suspended because it awaits a callee,
        // and a timer message must not wake it for that.
        if (instance->GetStatus() != SCRIPT_SUSPENDED || !instance->IsWaitingForTimer()) {
            m_Messenger.Log(ScriptFormat("script resume for run %d that is not waiting: dropped", {std::to_string(runId)}));
            return 0;
        }
        // Cleared before the run goes on, so a second message for the same wait is dropped.
        instance->SetWaitingForTimer(false);
    } else if (instance->GetStatus() != ScriptStatus(0) || instance->GetCallerRunId() != 0) {
        // A start is accepted only for a run with status 0 and no caller, which is how
        // CallFunction leaves a parallel callee.
        m_Messenger.Log(ScriptFormat("script start for run %d that already ran: dropped", {std::to_string(runId)}));
        return 0;
    }
    RunInstance(runId);
    return 0;
}
