// Program-folder paths and whole-file reads for the engine. Paths are GBK byte strings with '\'
// or '/' separators; a 0x5C byte that trails a GBK lead byte is part of a character, not a
// separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program folder (GBK) with its trailing separator.
std::string GetExeDir();
// Program folder + name.
std::string MakeExePath(std::string_view name);
// True when a file or folder of that name exists in the program folder.
bool FileExistsInExeDir(std::string_view name);

// The whole file, with a 0 byte kept after the data (std::string's terminator), or nothing when
// the path is empty or the file cannot be read ("文件%s 打开失败!" goes to the log).
std::optional<std::string> ReadWholeFile(std::string_view path);

// The extension of the file name including its dot; empty when there is none.
std::string GetFileExt(std::string_view path);
// The file name without folder and extension.
std::string GetFileTitle(std::string_view path);
