// Runs the Python wire peer (tools/peer/server.py) as a child process for loopback tests and
// talks to it over its line protocol.
#pragma once

#include "tests/support/ToolProcess.h"

#include <string>
#include <vector>

class PeerProcess : public CToolProcess
{
public:
    // extraArgs go to server.py, e.g. {"--script", path}.
    explicit PeerProcess(const std::vector<std::string>& extraArgs = {})
        : CToolProcess("tools/peer/server.py", extraArgs)
    {
    }
};
