// The script host: the compiled scripts by name, the running instances by run id, the globals
// and the compiler. It runs instances until they end, wait or fail, performs their calls
// (built-ins, then the extension hook, then other scripts) and reports errors as fading tips.
// The engine owns one and delivers its messages 131 and 132 to OnMessage.
#pragma once

#include "script/ScriptCompiler.h"
#include "script/ScriptInstance.h"
#include "script/ScriptMessenger.h"
#include "script/ScriptServices.h"
#include "script/ScriptTypes.h"
#include "script/ScriptValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CScriptHost
{
public:
    // Built-in groups.
    enum : uint32_t
    {
        BuiltinCreate = 1,
        BuiltinEntity = 2,
        BuiltinResource = 4,
    };

    CScriptHost(IScriptMessenger& messenger, IScriptServices& services);
    virtual ~CScriptHost();
    CScriptHost(const CScriptHost&) = delete;
    CScriptHost& operator=(const CScriptHost&) = delete;

    // Loading: the number of scripts found in the text, or -1 when one fails to compile or to
    // parse (the scripts before it stay loaded).
    int LoadScripts(const CScriptValue& text);
    // The next script from pos (from 脚本开始 to the ";" after the next 脚本结束); pos moves past it.
    static bool SplitScripts(std::string_view text, size_t& pos, std::string& script);
    // Removes every "//" comment up to and including the end of its line.
    static std::string StripComments(std::string text);
    std::string CompileScript(std::string_view script) { return m_Compiler.CompileScript(script); }
    std::string CompileExpression(std::string_view expression) { return m_Compiler.CompileExpression(expression); }
    std::string CompileStatement(std::string_view statement) { return m_Compiler.CompileStatement(statement); }
    void ResetCompiler() { m_Compiler.ResetCompiler(); }

    // Running.
    ScriptStatus StartScript(const CScriptValue& name, const std::string& arguments);
    virtual ScriptStatus RunInstance(uint32_t runId);
    virtual ScriptStatus CallFunction(CScriptInstance& instance);
    // The hook for further built-ins.
    virtual ScriptStatus CallExtension(CScriptInstance& instance);
    virtual void ReportError(const std::string& text);
    virtual ScriptStatus ReportCallError(const CScriptInstance& instance, int code);
    // Messages 131 and 132 carry a run id; a run that no longer exists is dropped with a log line.
    // Result 0 for the script messages, 1 for any other.
    int OnMessage(uint32_t messageId, uint32_t runId);
    uint32_t NextRunId();

    // Built-in functions.
    ScriptStatus CallBuiltin(CScriptInstance& instance);
    ScriptStatus CallCommonBuiltin(CScriptInstance& instance);
    ScriptStatus CallCreateBuiltin(CScriptInstance& instance);
    ScriptStatus CallEntityBuiltin(CScriptInstance& instance);
    ScriptStatus CallResourceBuiltin(CScriptInstance& instance);
    void EnableCreateFunctions() { m_BuiltinGroups |= BuiltinCreate; }
    void EnableEntityFunctions() { m_BuiltinGroups |= BuiltinEntity; }
    void EnableResourceFunctions() { m_BuiltinGroups |= BuiltinResource; }

    size_t GetLoadedScriptCount() const { return m_Scripts.size(); }
    size_t GetRunningScriptCount() const { return m_Running.size(); }
    const ScriptVariables& Globals() const { return m_Globals; }
    // The stored template of a script, or null.
    const CScriptInstance* FindScript(const std::string& name) const;
    std::vector<std::string> ScriptNames() const;
    const CScriptInstance* FindRun(uint32_t runId) const;
    // Statements one run (with the runs it calls and resumes) may execute before it fails.
    void SetStepBudget(uint32_t steps) { m_StepBudget = steps; }

private:
    CScriptInstance* Find(uint32_t runId);
    uint32_t AddRun(const CScriptInstance& templ);
    ScriptStatus CallOperateEntity(CScriptInstance& instance, uint32_t entity);
    ScriptStatus CallReadEntity(CScriptInstance& instance, uint32_t entity);
    ScriptStatus CallBindEntity(CScriptInstance& instance);
    ScriptStatus CallOperateImage(CScriptInstance& instance, uint32_t entity);
    ScriptStatus CallOperatePlane(CScriptInstance& instance, uint32_t entity);

    IScriptMessenger& m_Messenger;
    IScriptServices& m_Services;
    uint32_t m_BuiltinGroups = 0;
    uint32_t m_RunIdCounter = 0;
    std::map<std::string, CScriptInstance> m_Scripts;
    // Looked up by run id after every call a run makes; never walked in order.
    std::unordered_map<uint32_t, std::unique_ptr<CScriptInstance>> m_Running;
    ScriptVariables m_Globals;
    CScriptCompiler m_Compiler;
    int m_RunDepth = 0;
    uint32_t m_StepBudget = kScriptDefaultStepBudget;
    uint32_t m_StepsLeft = 0;
};
