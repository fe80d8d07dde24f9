// Fuzz target: running scripts with a step budget. The input is loaded as source and its first
// stored script is started and its messages delivered; the input is also stepped as compiled
// text on its own. Nothing may crash, hang or touch a run that has ended.
//
// What one input may make the interpreter do is capped: a hundred-odd steps per run reach every
// statement, the budget's refusal and the sixteen-deep call limit, and further wake-ups of the
// same run only repeat them. The other scripts of the text are reached by the first one's calls:
// starting each of them as well made an input cost 1.4 times as much and, in runs of the same
// length, reached fewer edges, not more.
#include "script/ScriptHost.h"
#include "script/ScriptInstance.h"
#include "script/ScriptRecorder.h"
#include "script/ScriptValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kStepBudget = 120;
constexpr int kMessagesDelivered = 8;
constexpr int kCompiledSteps = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CScriptValue text(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        CScriptRecorder recorder;
        recorder.AddEntity(1);
        recorder.AddEntity(4096);
        CScriptHost host(recorder, recorder);
        host.EnableCreateFunctions();
        host.EnableEntityFunctions();
        host.EnableResourceFunctions();
        host.SetStepBudget(kStepBudget);
        host.LoadScripts(text);
        const std::vector<std::string> names = host.ScriptNames();
        if (!names.empty()) {
            host.StartScript(CScriptValue(names.front()), "1,2,3");
            recorder.Drain(host, kMessagesDelivered);
        }
    }
    {
        ScriptVariables globals;
        CScriptInstance instance(&globals);
        instance.SetSource(text.Text());
        instance.PushCommaList("1,2");
        for (int i = 0; i < kCompiledSteps; ++i) {
            ScriptStatus status = instance.Step();
            if (status == SCRIPT_END || status == SCRIPT_ERROR || status == SCRIPT_STOP)
                break;
        }
    }
    return 0;
}
