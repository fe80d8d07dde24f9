// Starting other programs with an argument vector, never through a shell, so no byte of an
// argument can change what runs; and opening web addresses with the desktop's opener.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using ProcessId = int64_t;  // 0 = none

struct StartOptions
{
    // Descriptors the child keeps: (descriptor here, number in the child). Every other
    // descriptor opened with close-on-exec stays behind.
    std::vector<std::pair<int, int>> keepDescriptors;
    // Native working folder of the child; empty keeps ours.
    std::string workingDirectory;
    // True: nobody waits for the child; it is reaped in the background. False: the caller
    // must call WaitProcess.
    bool detached = true;
};

// Starts program (a GBK path resolved through NativePath, or a bare name looked up in PATH)
// with the given arguments after argv[0], which is the program itself. Arguments are passed
// as the bytes they are. Returns the child's id, or 0 (cause to the log) when it cannot start.
ProcessId StartProcess(std::string_view program, std::span<const std::string> arguments,
                       const StartOptions& options = {});

// Waits up to timeoutMs for a child started with detached = false. True when it ended; the
// exit code (128 + signal number for a killed child) goes to exitCode.
bool WaitProcess(ProcessId process, uint32_t timeoutMs, int* exitCode = nullptr);

// An address the desktop's browser may be given: http or https, without control characters
// (anything else could start another program's handler, or be taken for an option).
bool IsBrowserAddress(std::string_view url);
// Opens an address that passes IsBrowserAddress with the desktop's opener. Anything else is
// refused (false) with a log line.
bool OpenUrl(std::string_view url);
// The opener program (default "xdg-open"); tests put a recorder here.
void SetUrlOpener(std::string program);

// Where process starts report their failures; stderr by default.
void SetProcessLogSink(std::function<void(const std::string&)> sink);

}  // namespace platform
