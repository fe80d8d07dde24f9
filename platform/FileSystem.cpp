// Program folder and case-insensitive path resolution.
#include "platform/FileSystem.h"

#include "platform/Gbk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::mutex g_dirMutex;
std::string g_programDir;

std::string ExecutableDir()
{
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return "./";
    path.resize(size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string WithSlash(std::string dir)
{
    if (dir.empty())
        return "./";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// Finds an entry of dir whose name equals name ignoring ASCII case.
bool FindEntry(const std::string& dir, const std::string& name, std::string& found)
{
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle)
        return false;
    bool ok = false;
    while (dirent* entry = readdir(handle)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            ok = true;
            break;
        }
    }
    closedir(handle);
    return ok;
}

const std::string kRoot = "/";

// The program folder; the caller holds g_dirMutex.
const std::string& ProgramDirLocked()
{
    if (g_programDir.empty()) {
        const char* env = std::getenv("PROGRAM_DIR");
        g_programDir = WithSlash(env && *env ? std::string(env) : ExecutableDir());
    }
    return g_programDir;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string ProgramDir()
{
    std::lock_guard lock(g_dirMutex);
    return ProgramDirLocked();
}

void SetProgramDir(std::string nativeDir)
{
    std::lock_guard lock(g_dirMutex);
    g_programDir = nativeDir.empty() ? std::string() : WithSlash(std::move(nativeDir));
}

std::string ProgramDirGbk() { return Utf8ToGbk(ProgramDir()); }

std::string NativePath(std::string_view gbkPath, std::optional<struct stat>& info)
{
    info.reset();
    // A backslash is a separator only as a whole character: in GBK it may be a second byte.
    std::string converted;
    std::string_view given = gbkPath;
    if (!IsAscii(gbkPath)) {
        converted = GbkToUtf8(gbkPath);
        given = converted;
    }
    // "C:/..." style drive prefixes carry no meaning here.
    if (given.size() >= 2 && given[1] == ':' &&
        ((given[0] >= 'A' && given[0] <= 'Z') || (given[0] >= 'a' && given[0] <= 'z')))
        given.remove_prefix(2);
    const bool absolute = !given.empty() && IsSeparator(given[0]);
    // The name as given, with empty and "." components left out. When it exists as it stands,
    // every folder on its way exists in the letter case given too, and that is what the walk
    // below would give: one stat answers for all components.
    std::string result;
    {
        std::lock_guard lock(g_dirMutex);
        const std::string& base = absolute ? kRoot : ProgramDirLocked();
        result.reserve(base.size() + given.size() + 1);
        result = base;
    }
    const size_t baseSize = result.size();
    for (size_t pos = absolute ? 1 : 0; pos <= given.size();) {
        size_t next = pos;
        while (next < given.size() && !IsSeparator(given[next]))
            ++next;
        const std::string_view part = given.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
        result += part;
        if (next < given.size())
            result += '/';
    }
    struct stat st{};
    if (stat(result.c_str(), &st) == 0) {
        info = st;
        return result;
    }
    // Component by component, each in the letter case found on disk.
    std::string path(given);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const size_t first = absolute ? 1 : 0;
    result.resize(baseSize);
    bool resolving = true;
    bool statedResult = false;
    for (size_t pos = first; pos <= path.size();) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
        statedResult = false;
        if (resolving && part != "..") {
            std::string direct = result + part;
            if (stat(direct.c_str(), &st) == 0) {
                statedResult = next >= path.size();
            } else {
                std::string found;
                if (FindEntry(result, part, found))
                    part = found;
                else
                    resolving = false;
            }
        }
        result += part;
        if (next < path.size())
            result += '/';
    }
    // A component that is not there leaves nothing after it to find.
    if (statedResult)
        info = st;
    else if (resolving && stat(result.c_str(), &st) == 0)
        info = st;
    return result;
}

std::string NativePath(std::string_view gbkPath)
{
    std::optional<struct stat> ignored;
    return NativePath(gbkPath, ignored);
}

bool FileExists(std::string_view gbkPath)
{
    std::optional<struct stat> info;
    NativePath(gbkPath, info);
    return info && S_ISREG(info->st_mode);
}

bool DirectoryExists(std::string_view gbkPath)
{
    std::optional<struct stat> info;
    NativePath(gbkPath, info);
    return info && S_ISDIR(info->st_mode);
}

std::string TextModeBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool AppendToFile(const std::string& nativePath, std::string_view bytes)
{
    std::FILE* file = std::fopen(nativePath.c_str(), "ab");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace platform
