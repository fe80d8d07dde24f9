// Child-process control of our Python tools.
#include "ToolProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PROJECT_SOURCE_DIR
#define PROJECT_SOURCE_DIR "."
#endif

namespace {

// Steady clock, so a deadline doesn't shift when the system time is set; the value only means
// something against another NowMs().
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // compare clips to the text's length, so a text shorter than the prefix is simply unequal; an
    // empty prefix matches every line.
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

CToolProcess::CToolProcess(const std::string& script, const std::vector<std::string>& args)
{
    int in[2], out[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child held the write end of
    // its own stdin, it would never see end of file there.
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> words = {"python3", "-u", std::string(PROJECT_SOURCE_DIR) + "/" + script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and stay
    // untouched until execv.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    m_pid = fork();
    // The dup2 copies lose the close-on-exec flag and so survive execv. When execv fails, _exit
    // leaves without running the exit handlers and stream buffers copied from the parent.
    if (m_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv("/usr/bin/python3", argv.data());
        _exit(127);
    }
    // With the parent's copy of out[1] closed, the child's exit shows up as end of file in
    // ReadLine.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (m_pid < 0)
        return;
    // For "port 4711" the 5 skips "port " and m_port becomes 4711. On a timeout m_port stays 0, so
    // Running() is false, yet the destructor still ends the child.
    std::string port = WaitFor("port ", 10000);
    if (!port.empty())
        m_port = std::atoi(port.c_str() + 5);
}

CToolProcess::~CToolProcess()
{
    if (m_in >= 0) {
        static const char quit[] = "quit\n";
        ssize_t written = write(m_in, quit, sizeof quit - 1);
        (void)written;
        close(m_in);
    }
    if (m_pid > 0) {
        int status = 0;
        const int64_t end = NowMs() + 2000;
        // With WNOHANG, 0 means still running; the child's pid or an error ends the loop.
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (NowMs() > end) {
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

// Takes one line, without its newline, from m_pending and reads more only when no whole line is
// there. After reading "ok\npor" it gives "ok" and keeps "por" for the next call.
bool CToolProcess::ReadLine(std::string& line, int64_t endMs)
{
    for (;;) {
        size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return true;
        }
        // The deadline is absolute, so retries don't extend it. With 0 ms left poll still looks
        // once, which lets Saw with no timeout find output already in the pipe.
        int64_t left = endMs - NowMs();
        if (left < 0 || m_out < 0)
            return false;
        pollfd p{m_out, POLLIN, 0};
        int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[65536];
        ssize_t got = read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_pending.append(buffer, size_t(got));
    }
}

// Event lines that arrive ahead of the answer go to m_events, where WaitFor finds them later.
std::string CToolProcess::Command(const std::string& line, int timeoutMs)
{
    std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) != ssize_t(text.size()))
        return std::string();
    const int64_t end = NowMs() + timeoutMs;
    std::string answer;
    while (ReadLine(answer, end)) {
        if (answer == "ok" || StartsWith(answer, "error"))
            return answer;
        m_events.push_back(answer);
    }
    return std::string();
}

// Searches the kept events first, oldest first, then reads new lines. A found line is removed, so
// each event is handed out once, also when asked for through Saw.
std::string CToolProcess::WaitFor(const std::string& prefix, int timeoutMs)
{
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (StartsWith(*it, prefix)) {
            std::string found = *it;
            m_events.erase(it);
            return found;
        }
    }
    const int64_t end = NowMs() + timeoutMs;
    std::string line;
    while (ReadLine(line, end)) {
        if (StartsWith(line, prefix))
            return line;
        m_events.push_back(line);
    }
    return std::string();
}
