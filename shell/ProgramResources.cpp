// Program resources as files.
#include "shell/ProgramResources.h"

#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr std::uintmax_t kMaxResourceBytes = 16u << 20;

// The type becomes a folder name in the path, so a separator or a dot fails here: "..", "a/b" and
// "a.b" are all refused, as is an empty type.
bool IsPlainName(std::string_view type)
{
    if (type.empty() || type.size() > 32)
        return false;
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

CResourceManager::ProgramResourceSource ProgramResourceFolder(std::string folder)
{
    // The source owns its copy of the folder name and scans the directory anew on each call;
    // nothing is cached.
    return [folder = std::move(folder)](int number, std::string_view type) -> std::optional<std::string> {
        if (number < 0 || !IsPlainName(type))
            return std::nullopt;
        const std::filesystem::path dir = std::filesystem::path(folder) / Lower(type);
        const std::string stem = std::to_string(number);
        std::error_code error;
        // A missing folder sets the error code instead of throwing, so the loop body never runs
        // and the caller gets nothing.
        for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            // Number 7 matches "7.wav" but not "07.wav". With both "7.wav" and "7.bmp" present,
            // whichever the directory lists first is taken.
            if (it->path().stem().string() != stem || !it->is_regular_file(error))
                continue;
            const std::uintmax_t size = it->file_size(error);
            // Checked before the buffer is allocated; exactly 16 MiB still passes. A refusal ends
            // the search, even if another extension would match.
            if (error || size > kMaxResourceBytes) {
                ZrlLogPrintf("program resource %s/%d refused", Lower(type).c_str(), number);
                return std::nullopt;
            }
            std::ifstream in(it->path(), std::ios::binary);
            std::string bytes(size_t(size), '\0');
            // A failed open and a short read both end here, so partial contents are never
            // returned.
            if (!in.read(bytes.data(), std::streamsize(size)))
                return std::nullopt;
            return bytes;
        }
        return std::nullopt;
    };
}

void InstallProgramResources()
{
    CResourceManager::Instance().SetProgramResourceSource(ProgramResourceFolder(platform::NativePath("res")));
}
