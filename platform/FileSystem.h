// The program folder and file-name lookup. The program names its files the way the original
// platform did: GBK bytes, backslashes, any letter case. NativePath turns such a name into
// a path on this system, matching each component case-insensitively when no exact match exists.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The program's folder as a native path with a trailing '/'. By default the folder of the
// running executable; PROGRAM_DIR in the environment or SetProgramDir overrides it (tests use
// a temporary folder as the file root).
std::string ProgramDir();
void SetProgramDir(std::string nativeDir);

// A GBK path with '\' or '/' separators, absolute or relative to the program folder, as a native
// UTF-8 path. Components that exist in another letter case resolve to the existing name; the
// rest are kept as given (so a file about to be created gets the name asked for).
std::string NativePath(std::string_view gbkPath);
// The same, also telling what stat says of the path it gives (nothing when that path does not
// exist), so that a caller who needs the file's details asks the system once.
std::string NativePath(std::string_view gbkPath, std::optional<struct stat>& info);

// The program folder in GBK, as the program's own code joins names to it; it ends with '/',
// which every path function treats as a separator like '\'.
std::string ProgramDirGbk();

// A GBK path as this system writes paths, for what the player reads and what files keep: every
// '\' separator becomes '/' (a GBK character's second byte is never taken for one). Every path
// function reads either separator.
std::string PortablePath(std::string_view gbkPath);

bool FileExists(std::string_view gbkPath);

// Text as a text-mode write on the original platform puts it on disk: every LF becomes CR LF
// (so a line that already ends in "\r\n" reaches the disk as CR CR LF). The daily log's
// writers rely on it.
std::string TextModeBytes(std::string_view text);
// Appends bytes to a native path with one open, write and close, so several writers can share
// the file; false when it cannot be opened.
bool AppendToFile(const std::string& nativePath, std::string_view bytes);
bool DirectoryExists(std::string_view gbkPath);

}  // namespace platform
