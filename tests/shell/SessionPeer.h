// Runs the Python test server (tools/peer/server.py) as a child process and speaks its line
// protocol: commands answered "ok" / "error ...", event lines kept until asked for.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace session_test {

class CSessionPeer
{
public:
    CSessionPeer()
    {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0)
            return;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        std::string script = std::string(PROJECT_SOURCE_DIR) + "/tools/peer/server.py";
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            execl("/usr/bin/python3", "python3", "-u", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        std::string line = WaitFor("port ");
        if (!line.empty())
            m_port = std::atoi(line.c_str() + 5);
    }

    ~CSessionPeer()
    {
        if (m_in >= 0) {
            Write("quit\n");
            close(m_in);
        }
        if (m_pid > 0) {
            int status = 0;
            auto end = Now() + 2000;
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (Now() > end) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                usleep(2000);
            }
        }
        if (m_out >= 0)
            close(m_out);
    }

    CSessionPeer(const CSessionPeer&) = delete;
    CSessionPeer& operator=(const CSessionPeer&) = delete;

    int Port() const { return m_port; }

    std::string Command(const std::string& command, int timeoutMs = 10000)
    {
        if (!Write(command + "\n"))
            return std::string();
        auto end = Now() + timeoutMs;
        std::string line;
        while (ReadLine(line, end)) {
            if (line == "ok" || line.rfind("error", 0) == 0)
                return line;
            m_events.push_back(line);
        }
        return std::string();
    }

    // The first event line that begins with prefix, or "" after the time-out.
    std::string WaitFor(const std::string& prefix, int timeoutMs = 10000)
    {
        for (auto it = m_events.begin(); it != m_events.end(); ++it)
            if (it->rfind(prefix, 0) == 0) {
                std::string found = *it;
                m_events.erase(it);
                return found;
            }
        auto end = Now() + timeoutMs;
        std::string line;
        while (ReadLine(line, end)) {
            if (line.rfind(prefix, 0) == 0)
                return line;
            m_events.push_back(line);
        }
        return std::string();
    }

private:
    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    bool Write(const std::string& text)
    {
        return m_in >= 0 && write(m_in, text.data(), text.size()) == ssize_t(text.size());
    }

    bool ReadLine(std::string& line, int64_t end)
    {
        while (true) {
            size_t newline = m_pending.find('\n');
            if (newline != std::string::npos) {
                line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                return true;
            }
            int64_t left = end - Now();
            if (left <= 0 || m_out < 0)
                return false;
            pollfd item{m_out, POLLIN, 0};
            int ready = poll(&item, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char buffer[8192];
            ssize_t got = read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            m_pending.append(buffer, size_t(got));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_port = 0;
    std::string m_pending;
    std::deque<std::string> m_events;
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
