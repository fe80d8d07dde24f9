// Runs the Python wire peer (tools/peer/server.py) as a child process for loopback tests and
// talks to it over its line protocol.
#pragma once

#include <deque>
#include <string>
#include <vector>
#include <sys/types.h>

class PeerProcess
{
public:
    // extraArgs go to server.py, e.g. {"--script", path}.
    explicit PeerProcess(const std::vector<std::string>& extraArgs = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }
    // Sends one command and returns its answer ("ok", "error ..."; "" when none came in time).
    std::string Command(const std::string& line, int timeoutMs = 10000);
    // The next event line that starts with prefix (earlier lines of other kinds are kept).
    std::string WaitFor(const std::string& prefix, int timeoutMs = 10000);
    // True when such a line has already arrived or arrives within timeoutMs.
    bool Saw(const std::string& prefix, int timeoutMs = 0);

private:
    bool ReadLine(std::string& line, int timeoutMs);

    pid_t m_pid = -1;
    int m_in = -1;   // its stdin
    int m_out = -1;  // its stdout
    int m_port = 0;
    std::string m_pending;
    std::deque<std::string> m_events;
};
