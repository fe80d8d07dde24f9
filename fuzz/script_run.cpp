// Fuzz target: running scripts with a step budget. The input is loaded as source and every
// stored script is started and its messages delivered; the input is also stepped as compiled
// text on its own. Nothing may crash, hang or touch a run that has ended.
#include "engine/ScriptValue.h"
#include "script/ScriptHost.h"
#include "script/ScriptInstance.h"
#include "script/ScriptRecorder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    {
        CScriptRecorder recorder;
        recorder.AddEntity(1);
        recorder.AddEntity(4096);
        CScriptHost host(recorder, recorder);
        host.EnableCreateFunctions();
        host.EnableEntityFunctions();
        host.EnableResourceFunctions();
        host.SetStepBudget(2000);
        host.LoadScripts(CScriptValue(text));
        for (const std::string& name : host.ScriptNames()) {
            host.StartScript(CScriptValue(name), "1,2,3");
            recorder.Drain(host, 50);
        }
    }
    {
        ScriptVariables globals;
        CScriptInstance instance(&globals);
        instance.SetSource(text);
        instance.PushCommaList("1,2");
        for (int i = 0; i < 2000; ++i) {
            ScriptStatus status = instance.Step();
            if (status == SCRIPT_END || status == SCRIPT_ERROR || status == SCRIPT_STOP)
                break;
        }
    }
    return 0;
}
