// Process start on posix_spawn with an argument vector; detached children are reaped by a
// short-lived thread each, so none is left as a zombie.
#include "platform/Process.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

// Starts other programs and collects their exit status. StartProcess builds the argument vector
// and a list of descriptor actions, spawns the child, and either hands its reaping to a background
// thread or leaves it to WaitProcess. OpenUrl checks the address and then goes through
// StartProcess with the configured opener. The log sink and the opener name are shared between
// threads under one lock, which is held only to copy or replace them.
extern char** environ;

namespace platform {
namespace {

std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& LogSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::string& UrlOpener()
{
    static std::string opener = "xdg-open";
    return opener;
}

void Log(const std::string& text)
{
    // The sink is copied under the lock and called after it is released, since a sink that itself
    // called SetProcessLogSink would otherwise deadlock on this non-recursive mutex.
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard guard(SettingsLock());
        sink = LogSink();
    }
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "process: %s\n", text.c_str());
}

// Turns a waitpid status into one number: exit(3) gives 3, a child killed by signal 9 gives 128 +
// 9 = 137.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Only text is folded, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

void SetProcessLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard guard(SettingsLock());
    LogSink() = std::move(sink);
}

void SetUrlOpener(std::string program)
{
    std::lock_guard guard(SettingsLock());
    UrlOpener() = program.empty() ? std::string("xdg-open") : std::move(program);
}

ProcessId StartProcess(std::string_view program, std::span<const std::string> arguments, const StartOptions& options)
{
    if (program.empty()) {
        Log("no program to start");
        return 0;
    }
    // Either kind of slash makes the name a path; "xdg-open" has neither and is looked up in PATH.
    const bool searchPath = program.find('/') == std::string_view::npos && program.find('\\') == std::string_view::npos;
    const std::string path = searchPath ? std::string(program) : NativePath(program);

    std::vector<std::string> argvStore;
    argvStore.reserve(arguments.size() + 1);
    argvStore.push_back(path);
    for (const std::string& argument : arguments) {
        // A NUL would silently cut the argument short.
        if (argument.find('\0') != std::string::npos) {
            Log("refusing an argument with a NUL byte for " + path);
            return 0;
        }
        argvStore.push_back(argument);
    }
    // The pointers are taken only once argvStore is full, because growing it could move the
    // strings. It must stay unchanged until the spawn call returns.
    std::vector<char*> argv;
    for (std::string& argument : argvStore)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Every kept descriptor goes first to a number above all of them, then to its place, so
    // that one placement never overwrites a descriptor that another still needs.
    int highestTarget = 2;
    int scratch = 3;
    bool actionsOk = true;
    for (const auto& [source, target] : options.keepDescriptors) {
        if (source < 0 || target < 0)
            actionsOk = false;
        // Starting from 2 keeps standard input, output and error open even when no descriptors are
        // listed.
        highestTarget = target > highestTarget ? target : highestTarget;
        scratch = source >= scratch ? source + 1 : scratch;
        scratch = target >= scratch ? target + 1 : scratch;
    }
    // For the pairs (5,3) and (3,5) scratch is 6: 5 goes to 6 and 3 to 7, then 6 goes to 3 and 7
    // to 5. Since source and destination always differ, dup2 also clears close-on-exec, even for a
    // descriptor that keeps its number.
    for (size_t i = 0; actionsOk && i < options.keepDescriptors.size(); ++i)
        actionsOk = posix_spawn_file_actions_adddup2(&actions, options.keepDescriptors[i].first, scratch + int(i)) == 0;
    for (size_t i = 0; actionsOk && i < options.keepDescriptors.size(); ++i)
        actionsOk = posix_spawn_file_actions_adddup2(&actions, scratch + int(i), options.keepDescriptors[i].second) == 0;
    // The scratch copies and anything else above the kept numbers are closed.
    if (actionsOk)
        actionsOk = posix_spawn_file_actions_addclosefrom_np(&actions, highestTarget + 1) == 0;
    if (actionsOk && !options.workingDirectory.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str()) != 0)
        actionsOk = false;
    if (!actionsOk) {
        posix_spawn_file_actions_destroy(&actions);
        Log("cannot prepare the start of " + path);
        return 0;
    }

    pid_t child = 0;
    const int result = searchPath ? posix_spawnp(&child, path.c_str(), &actions, nullptr, argv.data(), environ)
                                  : posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (result != 0) {
        Log("cannot start " + path + ": " + std::strerror(result));
        return 0;
    }
    // The thread owns the child's exit status, so WaitProcess must not be used on a detached
    // child. The id returned below may already have been reaped.
    if (options.detached) {
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return child;
}

bool WaitProcess(ProcessId process, uint32_t timeoutMs, int* exitCode)
{
    // waitpid reads 0 and negative ids as process groups or any child, so the 0 of a failed start
    // must stop here.
    if (process <= 0)
        return false;
    const auto pid = static_cast<pid_t>(process);
    int status = 0;
    // A process descriptor becomes readable when the process ends, which lets poll wait with a
    // time limit.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd item{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&item, 1, timeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(timeoutMs));
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        // On a timeout the child is not reaped, so the caller can wait for it again.
        if (ready <= 0)
            return false;
        if (::waitpid(pid, &status, 0) != pid)
            return false;
    } else {
        // Without process descriptors: look every few milliseconds.
        uint32_t waited = 0;
        // Time is counted in naps of 2 ms: a limit of 5 looks at 0, 2, 4 and 6, then gives up. A
        // limit of 0xFFFFFFFF is never reached, since waited stays even and wraps to 0.
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                break;
            if (done < 0 || waited >= timeoutMs)
                return false;
            ::usleep(2000);
            waited += 2;
        }
    }
    if (exitCode)
        *exitCode = ExitCodeOf(status);
    return true;
}

bool IsBrowserAddress(std::string_view url)
{
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return false;
    // The cast matters where char is signed: GBK bytes from 0x80 up would be negative and be
    // refused as control characters.
    for (const char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool OpenUrl(std::string_view url)
{
    if (!IsBrowserAddress(url)) {
        Log("refusing to open an address that is not http or https, or that holds control characters");
        return false;
    }
    std::string opener;
    {
        // The lock must be released before StartProcess, whose failures go to Log, which takes it
        // again.
        std::lock_guard guard(SettingsLock());
        opener = UrlOpener();
    }
    const std::string arguments[] = {GbkToUtf8(url)};
    // True means only that the opener was started; it runs detached and its exit code is not seen.
    return StartProcess(opener, arguments) != 0;
}

}  // namespace platform
