// Program folder and case-insensitive path resolution.
#include "platform/FileSystem.h"

#include "platform/Gbk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The folder state is never destroyed: a thread that writes a log line while the process exits
// (the X connection lost, a worker left to end by itself) must still find the folder it names,
// not the freed remains of it.
std::mutex& DirMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::string& ProgramDirSlot()
{
    static auto* dir = new std::string;
    return *dir;
}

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

// Finds an entry of dir whose name equals name ignoring ASCII case, the first in the folder's
// own order. The entries are read straight into a buffer on the stack: a directory stream
// would allocate a large one for every look.
bool FindEntry(const std::string& dir, const std::string& name, std::string& found)
{
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(dirent64) char buffer[4096];
    bool ok = false;
    ssize_t got = 0;
    while (!ok && (got = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                ok = true;
                break;
            }
            at += entry->d_reclen;
        }
    }
    close(fd);
    return ok;
}

// The program folder; the caller holds DirMutex().
const std::string& ProgramDirLocked()
{
    if (ProgramDirSlot().empty()) {
        const char* env = std::getenv("PROGRAM_DIR");
        ProgramDirSlot() = WithSlash(env && *env ? std::string(env) : ExecutableDir());
    }
    return ProgramDirSlot();
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A name in the program's form taken apart: UTF-8, without a drive, and whether it starts at the
// root. A backslash is a separator only as a whole character: in GBK it may be a second byte.
struct GivenName
{
    std::string converted;
    std::string_view text;
    bool absolute = false;
};

GivenName TakeApart(std::string_view gbkPath)
{
    GivenName name;
    name.text = gbkPath;
    if (!IsAscii(gbkPath)) {
        name.converted = GbkToUtf8(gbkPath);
        name.text = name.converted;
    }
    // "C:/..." style drive prefixes carry no meaning here.
    std::string_view& text = name.text;
    if (text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
        text.remove_prefix(2);
    name.absolute = !text.empty() && IsSeparator(text[0]);
    return name;
}

// The native path of a name exactly as given, with empty and "." components left out; the
// caller holds DirMutex().
std::string AsGivenLocked(const GivenName& name)
{
    const std::string_view base = name.absolute ? std::string_view("/") : std::string_view(ProgramDirLocked());
    std::string result;
    result.reserve(base.size() + name.text.size() + 1);
    result = base;
    const std::string_view text = name.text;
    for (size_t pos = name.absolute ? 1 : 0; pos <= text.size();) {
        size_t next = pos;
        while (next < text.size() && !IsSeparator(text[next]))
            ++next;
        const std::string_view part = text.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
        result += part;
        if (next < text.size())
            result += '/';
    }
    return result;
}

// The names asked for last, each with its native path as given. That path depends on nothing
// but the name and the program folder, and the program asks for the same few files again and
// again. Guarded by DirMutex(); a new program folder forgets them.
struct NameAsGiven
{
    std::string gbkPath;
    std::string nativePath;
};
constexpr size_t kNamesKept = 16;
constexpr size_t kLongestNameKept = 260;
std::vector<NameAsGiven>& NamesAsGiven()
{
    static auto* names = new std::vector<NameAsGiven>;
    return *names;
}
size_t g_nextNameSlot = 0;
size_t g_lastName = 0;

std::string AsGiven(std::string_view gbkPath)
{
    std::lock_guard lock(DirMutex());
    // The name asked for last is the likeliest to come again.
    if (g_lastName < NamesAsGiven().size() && NamesAsGiven()[g_lastName].gbkPath == gbkPath)
        return NamesAsGiven()[g_lastName].nativePath;
    for (size_t i = 0; i < NamesAsGiven().size(); ++i) {
        if (NamesAsGiven()[i].gbkPath == gbkPath) {
            g_lastName = i;
            return NamesAsGiven()[i].nativePath;
        }
    }
    std::string nativePath = AsGivenLocked(TakeApart(gbkPath));
    if (gbkPath.size() <= kLongestNameKept) {
        NameAsGiven kept{std::string(gbkPath), nativePath};
        if (NamesAsGiven().size() < kNamesKept) {
            NamesAsGiven().push_back(std::move(kept));
        } else {
            NamesAsGiven()[g_nextNameSlot] = std::move(kept);
            g_nextNameSlot = (g_nextNameSlot + 1) % kNamesKept;
        }
    }
    return nativePath;
}

}  // namespace

std::string ProgramDir()
{
    std::lock_guard lock(DirMutex());
    return ProgramDirLocked();
}

void SetProgramDir(std::string nativeDir)
{
    std::lock_guard lock(DirMutex());
    ProgramDirSlot() = nativeDir.empty() ? std::string() : WithSlash(std::move(nativeDir));
    NamesAsGiven().clear();
    g_nextNameSlot = 0;
    g_lastName = 0;
}

std::string ProgramDirGbk() { return Utf8ToGbk(ProgramDir()); }

std::string NativePath(std::string_view gbkPath, std::optional<struct stat>& info)
{
    info.reset();
    // When the name exists as it stands, every folder on its way exists in the letter case
    // given too, and that is what the walk below would give: one stat answers for all
    // components.
    const std::string asGiven = AsGiven(gbkPath);
    struct stat st{};
    if (stat(asGiven.c_str(), &st) == 0) {
        info = st;
        return asGiven;
    }
    std::string result;
    const GivenName name = TakeApart(gbkPath);
    std::string path(name.text);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const size_t first = name.absolute ? 1 : 0;
    {
        std::lock_guard lock(DirMutex());
        result = name.absolute ? std::string("/") : ProgramDirLocked();
    }
    // Where only the last component is not there as given, the folder it is in is: the walk
    // would keep every folder as given and look for the last name in it, which is all that is
    // left to do.
    const size_t lastSeparator = path.find_last_of('/');
    const size_t lastStart = lastSeparator == std::string::npos ? first : lastSeparator + 1;
    const std::string last = path.substr(std::max(lastStart, first));
    if (!last.empty() && last != "." && last != "..") {
        const std::string folder = asGiven.substr(0, asGiven.size() - last.size());
        if (folder.size() > result.size() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string found;
            if (!FindEntry(folder, last, found))
                return folder + last;
            result = folder + found;
            if (stat(result.c_str(), &st) == 0)
                info = st;
            return result;
        }
    }
    // Component by component, each in the letter case found on disk.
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

std::string PortablePath(std::string_view gbkPath)
{
    std::string path(gbkPath);
    for (size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (IsGbkLeadByte(c) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (c == '\\')
            path[i] = '/';
        ++i;
    }
    return path;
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
