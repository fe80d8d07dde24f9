// Program folder and case-insensitive path resolution.
#include "platform/FileSystem.h"

#include "platform/Gbk.h"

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

}  // namespace

std::string ProgramDir()
{
    std::lock_guard lock(g_dirMutex);
    if (g_programDir.empty()) {
        const char* env = std::getenv("PROGRAM_DIR");
        g_programDir = WithSlash(env && *env ? std::string(env) : ExecutableDir());
    }
    return g_programDir;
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
    std::string path = GbkToUtf8(gbkPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // "C:/..." style drive prefixes carry no meaning here.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.erase(0, 2);
    std::string base;
    size_t first = 0;
    if (!path.empty() && path[0] == '/') {
        base = "/";
        first = 1;
    } else {
        base = ProgramDir();
    }
    // The name as given, with empty and "." components left out. When it exists as it stands,
    // every folder on its way exists in the letter case given too, and that is what the walk
    // below would give: one stat answers for all components.
    std::string result = base;
    for (size_t pos = first; pos <= path.size();) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string_view part(path.data() + pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
        result += part;
        if (next < path.size())
            result += '/';
    }
    struct stat st{};
    if (stat(result.c_str(), &st) == 0) {
        info = st;
        return result;
    }
    // Component by component, each in the letter case found on disk.
    result = base;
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
