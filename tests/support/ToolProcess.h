// One of our Python tools (the wire peer, the table server) run as a child process that speaks
// a line protocol: commands on its standard input answered "ok" or "error ...", event lines on
// its standard output kept until a test asks for them. Shared by the test programs of every folder.
#pragma once

#include <deque>
#include <string>
#include <vector>
#include <sys/types.h>

class CToolProcess
{
public:
    // script is relative to the project's folder ("tools/peer/server.py"); its first line
    // "port N" is awaited and kept.
    CToolProcess(const std::string& script, const std::vector<std::string>& args);
    // Says "quit", waits up to 2 s, then kills.
    virtual ~CToolProcess();
    CToolProcess(const CToolProcess&) = delete;
    CToolProcess& operator=(const CToolProcess&) = delete;

    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }
    // Sends one command and returns its answer ("ok", "error ..."; "" when none came in time).
    std::string Command(const std::string& line, int timeoutMs = 10000);
    // The next event line that starts with prefix (earlier lines of other kinds are kept).
    std::string WaitFor(const std::string& prefix, int timeoutMs = 10000);
    // True when such a line has already arrived or arrives within timeoutMs.
    bool Saw(const std::string& prefix, int timeoutMs = 0) { return !WaitFor(prefix, timeoutMs).empty(); }

private:
    bool ReadLine(std::string& line, int64_t endMs);

    pid_t m_pid = -1;
    int m_in = -1;   // its stdin
    int m_out = -1;  // its stdout
    int m_port = 0;
    std::string m_pending;
    std::deque<std::string> m_events;
};
