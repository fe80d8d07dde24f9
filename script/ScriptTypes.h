// Status codes, engine message ids and fixed limits shared by every part of the script language.
#pragma once

#include <cstddef>
#include <cstdint>

enum ScriptStatus : int32_t
{
    SCRIPT_END = 10000,
    SCRIPT_NEXT = 10500,
    SCRIPT_SUSPENDED = 11000,
    SCRIPT_CALL = 12000,
    SCRIPT_ERROR = 13000,
    SCRIPT_STOP = 14000,
    SCRIPT_NOT_HANDLED = 15000,
};

// Engine messages of the script language.
constexpr uint32_t EM_SCRIPT_ERROR = 88;   // an error text, shown as a fading tip
constexpr uint32_t EM_SCRIPT_RESUME = 131; // a waiting run is due again (WAIT timer)
constexpr uint32_t EM_SCRIPT_RUN = 132;    // a detached run is to start

// Declared operand types of the statements 默认类型 .. 字符.
enum ScriptDeclaredType : int32_t
{
    SCRIPT_TYPE_SNIFF = 0,
    SCRIPT_TYPE_INTEGER = 1,
    SCRIPT_TYPE_HANDLE = 2,
    SCRIPT_TYPE_DECIMAL = 3,
    SCRIPT_TYPE_TEXT = 4,
};

// Blocks open at once in one instance.
constexpr int kScriptMaxBlocks = 12;
// Scanner limits, in GBK bytes.
constexpr size_t kScriptMaxWord = 16;
constexpr size_t kScriptMaxName = 32;
constexpr size_t kScriptMaxPrefix = 256;
constexpr size_t kScriptMaxSuffix = 1024;
constexpr size_t kScriptMaxCondition = 1024;
// Runs nested inside one another (calls and RUNSCRIPT) before the innermost is refused.
constexpr int kScriptMaxRunDepth = 16;
// Statements one run may execute before it is stopped, so a loop without end cannot hold the
// UI thread; a WAIT gives the budget back.
constexpr uint32_t kScriptDefaultStepBudget = 200000;
// Longest text an operation may produce; a text doubled in a loop would otherwise exhaust memory
// long before the step budget ends the run.
constexpr size_t kScriptMaxValueText = size_t(1) << 20;
