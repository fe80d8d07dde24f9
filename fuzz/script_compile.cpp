// Fuzz target: the script loader and compilers on any text. Nothing may crash, hang or read
// outside the text.
#include "script/ScriptCompiler.h"
#include "script/ScriptHost.h"
#include "script/ScriptRecorder.h"
#include "script/ScriptValue.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CScriptRecorder recorder;
    CScriptHost host(recorder, recorder);
    host.LoadScripts(CScriptValue(text));
    host.CompileScript(text);
    host.CompileExpression(text);
    host.CompileStatement(text);
    return 0;
}
