// Runs the Python test server (tools/peer/server.py) as a child process and speaks its line
// protocol: commands answered "ok" / "error ...", event lines kept until asked for.
#pragma once

#include "tests/support/ToolProcess.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace session_test {

class CSessionPeer : public CToolProcess
{
public:
    CSessionPeer() : CToolProcess("tools/peer/server.py", {}) {}
};

inline std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out.empty() ? "-" : out;
}

}  // namespace session_test
