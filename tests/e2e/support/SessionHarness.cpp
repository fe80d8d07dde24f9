// The session harness: child processes with piped output, awaited lines, clean stops.
#include "SessionHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Runs a server script and a lobby script as child processes whose output a test can await. Spawn
// forks a child with pipes and starts one reader thread, which runs Read and appends the output to
// the child's text. The waiting methods sleep on one condition variable until that text or the
// ended flag changes; a single mutex guards both for the two children. Start the server first,
// since the lobby is given its port. Stop closes the child's input, waits for the end, kills if
// need be and joins the reader.
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kServerStartMs = 5000;
constexpr int kStopWaitMs = 3000;

// A pipe may take part of the text: if 4 of 10 bytes go out, the next round offers the other 6. An
// interrupted write is repeated. Because SIGPIPE is ignored, a closed reader shows up here as
// false.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

}  // namespace

CSessionHarness::CSessionHarness()
{
    // A writer that has gone must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    // mkdtemp fills in the X's in place, so this must be a writable array. On failure m_folder
    // stays empty and Spawn refuses to start anything.
    char pattern[] = "/tmp/e2e-session-XXXXXX";
    if (const char* made = ::mkdtemp(pattern))
        m_folder = made;
}

CSessionHarness::~CSessionHarness()
{
    // The lobby goes first, while the server its client was pointed at still runs. Both readers
    // must be joined before the members they use are destroyed.
    Stop(m_lobby);
    Stop(m_server);
    if (!m_folder.empty()) {
        std::error_code ignored;
        // Removes the links StartLobby made, not the program directories they point to.
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string CSessionHarness::ClientBinary(const std::string& program)
{
    const std::filesystem::path binary = std::filesystem::path(PROJECT_BINARY_DIR) / "bin" / program;
    return std::filesystem::exists(binary) ? binary.string() : std::string();
}

// True means the fork worked, not that the program ran: a failed chdir or execve shows only as an
// early end of the child. The child must not be running already, as assigning over a joinable
// thread terminates the test program.
bool CSessionHarness::Spawn(Child& child, const std::vector<std::string>& arguments, bool withInput)
{
    if (m_folder.empty())
        return false;
    // Close-on-exec keeps these ends out of other children. If the lobby inherited the server's
    // input end, closing ours would not give the server its end of input. The dup2 copies lose the
    // flag and so survive the execve.
    int outputPipe[2] = {-1, -1};
    int inputPipe[2] = {-1, -1};
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        return false;
    if (withInput && ::pipe2(inputPipe, O_CLOEXEC) != 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        return false;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> words = arguments;
    // The pointers lead into the strings of words, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The client's log and files go to the session's folder, as the program folder.
    std::vector<std::string> environment;
    // An inherited PROGRAM_DIR is left out, so that the entry added below is the only one.
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).rfind("PROGRAM_DIR=", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back("PROGRAM_DIR=" + m_folder);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int nullInput = withInput ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const std::string folder = m_folder;

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(withInput ? inputPipe[0] : nullInput, 0);
        ::dup2(outputPipe[1], 1);
        ::dup2(outputPipe[1], 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outputPipe[1]);
    // The parent drops the child's ends: a write end of the output kept open here would stop Read
    // from ever seeing the end of the output.
    if (withInput)
        ::close(inputPipe[0]);
    if (nullInput >= 0)
        ::close(nullInput);
    if (pid < 0) {
        ::close(outputPipe[0]);
        if (withInput)
            ::close(inputPipe[1]);
        return false;
    }
    // These are set before the thread starts because Read uses pid and output without the lock.
    // The thread keeps a reference to the child, which therefore has to stay where it is.
    child.pid = pid;
    child.output = outputPipe[0];
    child.input = withInput ? inputPipe[1] : -1;
    child.reader = std::thread([this, &child] { Read(child); });
    return true;
}

// Blocks in read and waitpid without the mutex, so waiting tests can go on. The ended flag is set
// only after the output has closed and the process is reaped, when the text is complete.
void CSessionHarness::Read(Child& child)
{
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(child.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        std::lock_guard lock(m_mutex);
        child.text.append(buffer, size_t(got));
        m_changed.notify_all();
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    std::lock_guard lock(m_mutex);
    child.ended = true;
    m_changed.notify_all();
}

// Does nothing for a child that never started or was stopped before. The collected text remains
// readable afterwards.
void CSessionHarness::Stop(Child& child)
{
    if (child.pid < 0)
        return;
    if (child.input >= 0) {
        // The server ends when its commands end.
        ::close(child.input);
        child.input = -1;
    }
    {
        // The wait releases the mutex, and this block gives it up before the join, since Read
        // needs it to set ended.
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&child] { return child.ended; }))
            ::kill(child.pid, SIGKILL);
    }
    if (child.reader.joinable())
        child.reader.join();
    ::close(child.output);
    child.output = -1;
    child.pid = -1;
}

bool CSessionHarness::StartServer(const std::string& scenario)
{
    const std::string script = PROJECT_SOURCE_DIR "/tools/tableserver/tableserver.py";
    // The -u switch turns off Python's output buffering, so lines reach the pipe as they are
    // printed.
    if (!Spawn(m_server, {kPython, "-u", script, "--port", "0", "--scenario", scenario, "--user", "55", "--room",
                          "2", "--table", "7", "--chair", "1", "--game", "1"},
               true))
        return false;
    const size_t at = WaitFor(Source::Server, "port ", kServerStartMs);
    if (at == std::string::npos)
        return false;
    // The reader may still be appending, which can move the text's storage. The 5 skips "port ":
    // for "port 4123" found at 0, atoi starts at the 4.
    std::lock_guard lock(m_mutex);
    m_serverPort = std::atoi(m_server.text.c_str() + at + 5);
    return m_serverPort > 0;
}

// True means the line went into the pipe, not that the server has acted on it.
bool CSessionHarness::ServerCommand(const std::string& line)
{
    return m_server.input >= 0 && WriteAll(m_server.input, line + "\n");
}

bool CSessionHarness::StartLobby(const std::string& client, int serverPort, const std::vector<std::string>& steps,
                                 bool lookerOn)
{
    // The session folder stands in for the program's folder: it sees the program's pictures,
    // sounds and skins there.
    std::error_code error;
    const std::filesystem::path programDir = std::filesystem::canonical(client, error).parent_path();
    if (!error && !m_folder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(programDir, error))
            if (entry.is_directory())
                std::filesystem::create_directory_symlink(
                    entry.path(), std::filesystem::path(m_folder) / entry.path().filename(), error);
    const std::string script = PROJECT_SOURCE_DIR "/tools/lobby/lobby.py";
    // With port 4123 and lookerOn set, the hand-over ends in "|7|1|1|0|session|4123"; "{fd}" is
    // passed on literally.
    std::vector<std::string> arguments = {kPython, "-u", script, "--client", client, "--handover",
                                          std::string("1|127.0.0.1|2|{fd}|0|55|7|1|") + (lookerOn ? "1" : "0") +
                                              "|0|session|" + std::to_string(serverPort),
                                          "--exit-timeout", "20000"};
    for (const std::string& step : steps) {
        arguments.push_back("--step");
        arguments.push_back(step);
    }
    return Spawn(m_lobby, arguments, true);
}

bool CSessionHarness::LobbyGoAhead() { return m_lobby.input >= 0 && WriteAll(m_lobby.input, "go\n"); }

size_t CSessionHarness::WaitFor(Source source, const std::string& text, int timeoutMs, size_t from)
{
    Child& child = Of(source);
    std::unique_lock lock(m_mutex);
    size_t at = std::string::npos;
    // The condition is tested before sleeping, so text that came earlier counts at once. Each test
    // searches again from the same position, which also finds text split over two reads.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        at = child.text.find(text, from);
        return at != std::string::npos || child.ended;
    });
    return at;
}

bool CSessionHarness::WaitLobbyDone(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_lobby.ended; });
}

std::string CSessionHarness::Output(Source source)
{
    std::lock_guard lock(m_mutex);
    return Of(source).text;
}

// Reads the files directly, without the mutex. Files come in the directory's own order, and a
// folder that can't be opened gives an empty string.
std::string CSessionHarness::ClientLog() const
{
    std::string log;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Game", 0) == 0 && entry.path().extension() == ".log") {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            log += text.str();
        }
    }
    return log;
}

// Must not be called with m_mutex held, because Output locks it.
std::string CSessionHarness::Transcript()
{
    return "--- lobby\n" + Output(Source::Lobby) + "--- server\n" + Output(Source::Server) + "--- client log\n" +
           ClientLog();
}
