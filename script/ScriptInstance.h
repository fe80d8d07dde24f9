// One script being run: its compiled text, the position in it, the value stack, the locals, the
// block stack and the links to the run that called it. Instances refer to each other by run id,
// never by pointer, so a run that ended can never be touched again.
#pragma once

#include "script/ScriptTypes.h"
#include "script/ScriptValue.h"

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Ordered by name; looked up by a view of the name too, without making a string of it.
using ScriptVariables = std::map<std::string, CScriptValue, std::less<>>;

// The statement words last read from a compiled text: for a position, how many bytes its word
// took and which word it is, so that a loop or a later run of the same script does not read
// and look up its words again. One slot per hash of the position; a clash only costs a reading.
struct ScriptWordCache
{
    struct Slot
    {
        uint32_t pc = UINT32_MAX;
        uint32_t consumed = 0;
        uint8_t word = 0;
    };
    static constexpr unsigned kSlotBits = 6;
    std::array<Slot, size_t(1) << kSlotBits> slots;
    Slot& At(uint32_t pc) { return slots[(pc * 2654435761u) >> (32 - kSlotBits)]; }
};

class CScriptInstance
{
public:
    CScriptInstance() = default;
    explicit CScriptInstance(ScriptVariables* globals) : m_Globals(globals) {}

    // Value stack.
    size_t StackSize() const { return m_Stack.size(); }
    void ClearStack() { m_Stack.clear(); }
    void PushResult(const CScriptValue& value) { m_Stack.push_back(value); }
    size_t PushBlockEndValue(const CScriptValue& value)
    {
        m_Stack.push_back(value);
        return m_Stack.size();
    }
    // The top value; callers check for an empty stack first (an empty value when there is none).
    CScriptValue PopValue();
    CScriptValue GetValueAt(int64_t index) const;
    const std::vector<CScriptValue>& Stack() const { return m_Stack; }
    // The texts of all values from the bottom up, joined with ",".
    CScriptValue JoinValues() const;
    // The same texts joined, as a string (empty for an empty stack).
    std::string JoinedTexts() const;
    // Splits the text at commas outside quotes and pushes the parts; returns the new size.
    size_t PushCommaList(std::string_view text);

    // Variables.
    void SetLocal(const std::string& name, const CScriptValue& value) { m_Locals[name] = value; }
    // The local of that name, else the global, else the name itself.
    CScriptValue LookupValue(const CScriptValue& name) const;
    // A quoted token as its inner text, else the local of that name, else the token itself.
    void PushOperand(std::string_view token);
    int GetParamValue(int64_t index, const std::string& name);
    void ClearLocals() { m_Locals.clear(); }
    const ScriptVariables& Locals() const { return m_Locals; }
    ScriptVariables* Globals() const { return m_Globals; }
    void SetGlobals(ScriptVariables* globals) { m_Globals = globals; }

    // Blocks: 0 for a plain block, else the position a loop goes back to.
    int PushBlock(uint32_t position);
    int BlockDepth() const { return m_BlockDepth; }

    // Source and header.
    bool SetSource(std::string compiledText);
    bool ParseHeader();
    void Reset();

    // Runs one statement (see the interpreter).
    ScriptStatus Step();

    // Views of the instance's own texts, valid while it lives and keeps them.
    const std::string& GetScriptName() const { return m_Name.Text(); }
    const std::string& GetErrorText() const { return m_ErrorText.Text(); }
    void SetErrorText(const std::string& text) { m_ErrorText = text; }
    const std::string& GetFunctionName() const { return m_FunctionName.Text(); }
    const std::string& GetCompiledText() const { return *m_Text; }
    int GetParameterCount() const { return m_ParameterCount; }
    double GetVersion() const { return m_Version; }

    uint32_t GetPc() const { return m_Pc; }
    ScriptStatus GetStatus() const { return m_Status; }
    void SetStatus(ScriptStatus status) { m_Status = status; }
    uint32_t GetRunId() const { return m_RunId; }
    void SetRunId(uint32_t id) { m_RunId = id; }
    uint32_t GetCallerRunId() const { return m_CallerRunId; }
    void SetCallerRunId(uint32_t id) { m_CallerRunId = id; }
    uint32_t GetAwaitedRunId() const { return m_AwaitedRunId; }
    void SetAwaitedRunId(uint32_t id) { m_AwaitedRunId = id; }
    int32_t GetParallelCount() const { return m_ParallelCount; }
    void SetParallelCount(int32_t count) { m_ParallelCount = count; }
    int32_t GetDeclaredType() const { return m_DeclaredType; }
    // True while the run waits for its WAIT timer (not for a called script).
    bool IsWaitingForTimer() const { return m_WaitingForTimer; }
    void SetWaitingForTimer(bool waiting) { m_WaitingForTimer = waiting; }

private:
    // Statement handlers; each reads its operands at the pc and moves it.
    ScriptStatus ExecVar();
    ScriptStatus ExecGlobal();
    ScriptStatus ExecPopParams();
    ScriptStatus ExecPushValues();
    ScriptStatus ExecCall();
    ScriptStatus ExecJump();
    ScriptStatus ExecLabel();
    ScriptStatus ExecOperate();
    ScriptStatus ExecScriptStart();
    ScriptStatus ExecScriptEnd();
    ScriptStatus ExecVersion();
    ScriptStatus ExecMatch();
    ScriptStatus ExecIf();
    ScriptStatus ExecElse();
    ScriptStatus ExecWhileStart();
    ScriptStatus ExecWhile();
    ScriptStatus ExecBreak();
    ScriptStatus ExecForStart();
    ScriptStatus ExecForBegin();
    ScriptStatus ExecForIf();
    ScriptStatus ExecBlockOpen();
    ScriptStatus ExecBlockClose();

    static const std::shared_ptr<const std::string>& EmptyText();

    // Helpers of the handlers.
    std::string_view Rest() const;
    ScriptStatus Fail(const std::string& text);
    void SkipPastSemicolon();
    bool ReadPrefixOperand(CScriptValue& out, char* stop = nullptr);
    bool ReadSuffixOperand(CScriptValue& out);
    bool TestVariable(const CScriptValue& name) const;
    ScriptStatus BindNames(std::string_view list);
    // Moves the pc past a skipped block; false at the end of the text.
    bool SkipBlock(int startCount, bool stopWhenNegative);
    void PopBlock();

    uint32_t m_Pc = 0;
    ScriptStatus m_Status = ScriptStatus(0);
    int32_t m_ParallelCount = 0;
    uint8_t m_ParameterCount = 0;
    // The compiled text; the scanners read it from the pc. It never changes once set, so the
    // runs started from one stored script share it rather than each holding a copy.
    std::shared_ptr<const std::string> m_Text = EmptyText();
    // Shared with the text, by the runs that share it (all on their host's thread).
    std::shared_ptr<ScriptWordCache> m_Words;
    CScriptValue m_Name;
    CScriptValue m_ErrorText;
    double m_Version = 0.0;
    uint32_t m_RunId = 0;
    uint32_t m_CallerRunId = 0;   // 0 for a started or detached run
    uint32_t m_AwaitedRunId = 0;  // a called run this one waits for
    bool m_WaitingForTimer = false;
    int32_t m_DeclaredType = SCRIPT_TYPE_SNIFF;
    std::array<uint32_t, kScriptMaxBlocks> m_Blocks{};
    int m_BlockDepth = 0;
    CScriptValue m_FunctionName;
    std::vector<CScriptValue> m_Stack;
    ScriptVariables m_Locals;
    ScriptVariables* m_Globals = nullptr;  // the host's, shared by every instance of one host
};
