// Whole-program sessions: the test table server and the test lobby (which starts the real
// client) run as child processes in a folder of their own; their output lines are collected
// as they come, the test awaits lines, gives the server commands and the lobby go-aheads.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSessionHarness
{
public:
    enum class Source { Server, Lobby };

    CSessionHarness();
    ~CSessionHarness();
    CSessionHarness(const CSessionHarness&) = delete;
    CSessionHarness& operator=(const CSessionHarness&) = delete;

    // The client binary of a program in this build ("yorv", "zemb"); empty when not built.
    static std::string ClientBinary(const std::string& program);

    // Starts the table server with a scenario and waits for its port; false when it did not start.
    bool StartServer(const std::string& scenario);
    int ServerPort() const { return m_serverPort; }
    // A command line for the server (its "ok" comes as an output line).
    bool ServerCommand(const std::string& line);

    // Starts the lobby, which starts the client with the hand-over for this port (user 55 at
    // table 7, chair 1, seated or looking on) and runs the steps.
    bool StartLobby(const std::string& client, int serverPort, const std::vector<std::string>& steps,
                    bool lookerOn = false);
    // Lets the lobby's next "hold" step go on.
    bool LobbyGoAhead();

    // Waits until the source's output holds the text at or after position from; its position,
    // or npos after the time-out or once the source has ended without it.
    size_t WaitFor(Source source, const std::string& text, int timeoutMs, size_t from = 0);
    // Waits until the lobby has ended (it stops the client first); false after the time-out.
    bool WaitLobbyDone(int timeoutMs);

    std::string Output(Source source);
    // The client's log lines of this session (the log is written in the session's folder).
    std::string ClientLog() const;
    // Both outputs and the client's log, for failure messages.
    std::string Transcript();

private:
    struct Child
    {
        pid_t pid = -1;
        int input = -1;   // our end of its standard input, or -1
        int output = -1;  // our end of its standard output and error
        bool ended = false;
        std::string text;
        std::thread reader;
    };

    bool Spawn(Child& child, const std::vector<std::string>& arguments, bool withInput);
    void Read(Child& child);
    Child& Of(Source source) { return source == Source::Server ? m_server : m_lobby; }
    void Stop(Child& child);

    std::string m_folder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Child m_server;
    Child m_lobby;
    int m_serverPort = 0;
};
