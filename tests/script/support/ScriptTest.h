// Helpers of the script tests: GBK texts from UTF-8 literals and a host on the recorder.
#pragma once

#include "platform/Gbk.h"
#include "script/ScriptHost.h"
#include "script/ScriptRecorder.h"

#include <string>

inline std::string G(const std::string& utf8) { return platform::Utf8ToGbk(utf8); }
inline std::string U8(const std::string& gbk) { return platform::GbkToUtf8(gbk); }

// A host with every built-in group on, over a recorder that is both its messenger and services.
struct ScriptHostFixture
{
    CScriptRecorder recorder;
    CScriptHost host{recorder, recorder};
    ScriptHostFixture()
    {
        host.EnableCreateFunctions();
        host.EnableEntityFunctions();
        host.EnableResourceFunctions();
    }
    int Load(const std::string& utf8Source) { return host.LoadScripts(CScriptValue(G(utf8Source))); }
    ScriptStatus Start(const std::string& utf8Name, const std::string& utf8Arguments = "")
    {
        return host.StartScript(CScriptValue(G(utf8Name)), G(utf8Arguments));
    }
    std::string Transcript() const { return U8(recorder.Transcript()); }
    std::string Global(const std::string& utf8Name) const
    {
        auto it = host.Globals().find(G(utf8Name));
        return it == host.Globals().end() ? std::string("<none>") : U8(it->second.Text());
    }
};
