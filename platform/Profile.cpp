// Ini files read and written line by line, so that a write keeps comments, spacing, unknown
// lines and the file's own line ends exactly as they were.
#include "platform/Profile.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::mutex& ProfileLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& LogSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

void Log(const std::string& text)
{
    auto& sink = LogSink();
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "profile: %s\n", text.c_str());
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII letters fold to lower case; the second byte of a GBK character is left alone, since it
// may be a letter's code without being a letter.
std::string FoldName(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (IsGbkLeadByte(byte) && i + 1 < name.size()) {
            folded += name[i];
            folded += name[++i];
        } else if (byte >= 'A' && byte <= 'Z') {
            folded += static_cast<char>(byte - 'A' + 'a');
        } else {
            folded += name[i];
        }
    }
    return folded;
}

bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && FoldName(a) == FoldName(b); }

// The longest prefix of at most limit bytes that does not split a GBK character.
std::string_view CutToBytes(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = 0;
    while (end < limit) {
        const size_t width = (IsGbkLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size()) ? 2 : 1;
        if (end + width > limit)
            break;
        end += width;
    }
    return text.substr(0, end);
}

std::string_view StripQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

enum class LineKind { Other, Section, Key };

struct Line
{
    std::string text;        // without its line end
    std::string terminator;  // "\r\n", "\n", "\r" or "" for a last line without one
};

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // trimmed, quotes kept
};

ParsedLine Parse(const std::string& raw)
{
    ParsedLine parsed;
    // A NUL ends the line's meaning, as it ends a C string; the bytes after it are kept.
    std::string_view text(raw.data(), strnlen(raw.data(), raw.size()));
    text = Trim(text);
    if (text.empty() || text.front() == ';')
        return parsed;
    if (text.front() == '[') {
        // A header without its ']' names no section; the line is kept as it stands.
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return parsed;
        parsed.kind = LineKind::Section;
        parsed.name = Trim(text.substr(1, close - 1));
        return parsed;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return parsed;
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = key;
    parsed.value = Trim(text.substr(equals + 1));
    return parsed;
}

struct ProfileFile
{
    std::vector<Line> lines;
    std::string newline = "\r\n";  // the file's own line end, for lines we add
    std::string byteOrderMark;     // a UTF-8 mark some editors put first, kept on writing
    bool exists = false;
    bool readable = true;
};

// What tells one state of a file on disk from another: the file itself, its size, and the times
// of its last write and of its last change of any kind, to the nanosecond. A replacement brings
// another file, and a write in place moves the change time, which nobody can set back. Recent
// Linux kernels give a file whose times were asked for a finer time at its next change, so even a
// same-size rewrite within one tick of the clock shows; where file times are coarse, only such a
// rewrite could go unseen, and only until the file changes again.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

FileStamp StampOf(const struct stat& info)
{
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameStamp(const FileStamp& a, const FileStamp& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed);
}

// The files read last, as parsed. The program asks for one key at a time, hundreds of times
// over the same few files, and each read went through the whole file again; a file whose stamp
// still matches is taken from here. Guarded by the profile lock.
struct CachedFile
{
    std::string nativePath;
    FileStamp stamp;
    std::shared_ptr<const ProfileFile> file;
};
constexpr size_t kCachedFiles = 8;
// Ini files are a few kilobytes; a larger one is read from disk each time rather than held.
constexpr off_t kLargestCachedFile = 1 << 20;

std::vector<CachedFile>& Cache()
{
    static std::vector<CachedFile> cache;
    return cache;
}

void Forget(const std::string& nativePath)
{
    std::erase_if(Cache(), [&](const CachedFile& cached) { return cached.nativePath == nativePath; });
}

void Remember(const std::string& nativePath, const FileStamp& stamp, std::shared_ptr<const ProfileFile> file)
{
    std::vector<CachedFile>& cache = Cache();
    Forget(nativePath);
    if (cache.size() == kCachedFiles)
        cache.pop_back();
    cache.insert(cache.begin(), CachedFile{nativePath, stamp, std::move(file)});
}

// The file as it is on disk; stamp is set when nothing changed it while it was read.
ProfileFile Read(const std::string& nativePath, std::optional<FileStamp>& stamp)
{
    ProfileFile file;
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            Log("cannot open " + nativePath + ": " + std::strerror(errno));
        file.readable = errno == ENOENT;
        return file;
    }
    file.exists = true;
    struct stat before{};
    const bool statedBefore = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Log("cannot read " + nativePath + ": " + std::strerror(errno));
            file.readable = false;
            break;
        }
        if (got == 0)
            break;
        if (bytes.size() + static_cast<size_t>(got) > kMaxProfileFileSize) {
            Log("ignoring oversized ini file " + nativePath);
            file.readable = false;
            break;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
    struct stat after{};
    if (file.readable && statedBefore && ::fstat(fd, &after) == 0 && SameStamp(StampOf(before), StampOf(after)))
        stamp = StampOf(after);
    ::close(fd);
    if (!file.readable)
        return file;

    bool newlineSeen = false;
    size_t start = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        file.byteOrderMark = bytes.substr(0, 3);
        start = 3;
    }
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        Line line;
        line.text = bytes.substr(start, end - start);
        size_t next = end;
        if (end < bytes.size()) {
            next = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? end + 2 : end + 1;
            line.terminator = bytes.substr(end, next - end);
            if (!newlineSeen) {
                file.newline = line.terminator;
                newlineSeen = true;
            }
        }
        file.lines.push_back(std::move(line));
        start = next;
    }
    return file;
}

// The file parsed, from the cache while its stamp matches.
std::shared_ptr<const ProfileFile> Load(const std::string& nativePath)
{
    struct stat info{};
    if (::stat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        const FileStamp now = StampOf(info);
        for (const CachedFile& cached : Cache())
            if (cached.nativePath == nativePath && SameStamp(cached.stamp, now))
                return cached.file;
    }
    std::optional<FileStamp> stamp;
    auto file = std::make_shared<const ProfileFile>(Read(nativePath, stamp));
    if (stamp && stamp->size <= kLargestCachedFile)
        Remember(nativePath, *stamp, file);
    else
        Forget(nativePath);
    return file;
}

bool Save(const std::string& nativePath, const ProfileFile& file)
{
    std::string bytes = file.byteOrderMark;
    for (const Line& line : file.lines) {
        bytes += line.text;
        bytes += line.terminator;
    }
    // Written beside the file and renamed over it, so a failed write never leaves half a file.
    std::string temp = nativePath + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Log("cannot write " + nativePath + ": " + std::strerror(errno));
        return false;
    }
    mode_t mode = 0644;
    struct stat info{};
    if (::stat(nativePath.c_str(), &info) == 0)
        mode = info.st_mode & 07777;
    ::fchmod(fd, mode);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    if (::close(fd) != 0)
        ok = false;
    // The file is replaced (or left as it was); the next read takes it from disk.
    Forget(nativePath);
    if (ok && ::rename(temp.c_str(), nativePath.c_str()) != 0)
        ok = false;
    if (!ok) {
        Log("cannot write " + nativePath + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

// Index of the first header of that section, if any.
std::optional<size_t> FindSection(const ProfileFile& file, std::string_view section)
{
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const ParsedLine parsed = Parse(file.lines[i].text);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section))
            return i;
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at index header.
size_t SectionEnd(const ProfileFile& file, size_t header)
{
    size_t i = header + 1;
    while (i < file.lines.size() && Parse(file.lines[i].text).kind != LineKind::Section)
        ++i;
    return i;
}

std::optional<std::string> LookUp(std::string_view section, std::string_view key, std::string_view file)
{
    const std::shared_ptr<const ProfileFile> shared = Load(NativePath(file));
    const ProfileFile& loaded = *shared;
    const auto header = FindSection(loaded, section);
    if (!header)
        return std::nullopt;
    const size_t end = SectionEnd(loaded, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        const ParsedLine parsed = Parse(loaded.lines[i].text);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key))
            return std::string(parsed.value);
    }
    return std::nullopt;
}

bool HasBreakingByte(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

bool ValidNames(std::string_view section, std::string_view key)
{
    if (Trim(section).empty() || HasBreakingByte(section) || section.find(']') != std::string_view::npos) {
        Log("refusing ini section name that would break the file");
        return false;
    }
    if (Trim(key).empty() || HasBreakingByte(key) || key.find('=') != std::string_view::npos ||
        Trim(key).front() == '[' || Trim(key).front() == ';') {
        Log("refusing ini key that would break the file");
        return false;
    }
    return true;
}

}  // namespace

void SetProfileLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard guard(ProfileLock());
    LogSink() = std::move(sink);
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t bufferSize, std::string_view file)
{
    if (bufferSize == 0)
        return {};
    std::optional<std::string> found;
    {
        std::lock_guard guard(ProfileLock());
        found = LookUp(section, key, file);
    }
    const std::string_view value = found ? StripQuotes(*found) : TrimRight(defaultValue);
    return std::string(CutToBytes(value, bufferSize - 1));
}

size_t GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::span<char> buffer, std::string_view file)
{
    if (buffer.empty())
        return 0;
    const std::string value = GetProfileString(section, key, defaultValue, buffer.size(), file);
    std::memcpy(buffer.data(), value.data(), value.size());
    buffer[value.size()] = '\0';
    return value.size();
}

int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue, std::string_view file)
{
    std::optional<std::string> found;
    {
        std::lock_guard guard(ProfileLock());
        found = LookUp(section, key, file);
    }
    if (!found)
        return defaultValue;
    std::string_view text = StripQuotes(*found);
    if (text.empty())
        return defaultValue;
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        number = number * 10u + static_cast<uint32_t>(c - '0');
    }
    if (negative)
        number = 0u - number;
    return static_cast<int32_t>(number);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file)
{
    if (!ValidNames(section, key))
        return false;
    if (HasBreakingByte(value)) {
        Log("refusing ini value with a line break or NUL");
        return false;
    }
    std::lock_guard guard(ProfileLock());
    const std::string path = NativePath(file);
    ProfileFile loaded = *Load(path);
    if (!loaded.readable)
        return false;
    const std::string keyText(Trim(key));
    const auto header = FindSection(loaded, section);
    if (header) {
        const size_t end = SectionEnd(loaded, *header);
        size_t insertAfter = *header;
        for (size_t i = *header + 1; i < end; ++i) {
            const ParsedLine parsed = Parse(loaded.lines[i].text);
            if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
                loaded.lines[i].text = std::string(parsed.name) + "=" + std::string(value);
                return Save(path, loaded);
            }
            if (!Trim(loaded.lines[i].text).empty())
                insertAfter = i;
        }
        Line& before = loaded.lines[insertAfter];
        if (before.terminator.empty())
            before.terminator = loaded.newline;
        loaded.lines.insert(loaded.lines.begin() + static_cast<std::ptrdiff_t>(insertAfter) + 1,
                            Line{keyText + "=" + std::string(value), loaded.newline});
        return Save(path, loaded);
    }
    if (!loaded.lines.empty() && loaded.lines.back().terminator.empty())
        loaded.lines.back().terminator = loaded.newline;
    loaded.lines.push_back(Line{"[" + std::string(Trim(section)) + "]", loaded.newline});
    loaded.lines.push_back(Line{keyText + "=" + std::string(value), loaded.newline});
    return Save(path, loaded);
}

bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view file)
{
    std::lock_guard guard(ProfileLock());
    const std::string path = NativePath(file);
    ProfileFile loaded = *Load(path);
    if (!loaded.readable)
        return false;
    const auto header = FindSection(loaded, section);
    if (!header)
        return true;
    size_t end = SectionEnd(loaded, *header);
    bool changed = false;
    for (size_t i = *header + 1; i < end;) {
        const ParsedLine parsed = Parse(loaded.lines[i].text);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            loaded.lines.erase(loaded.lines.begin() + static_cast<std::ptrdiff_t>(i));
            --end;
            changed = true;
        } else {
            ++i;
        }
    }
    return changed ? Save(path, loaded) : true;
}

bool DeleteProfileSection(std::string_view section, std::string_view file)
{
    std::lock_guard guard(ProfileLock());
    const std::string path = NativePath(file);
    ProfileFile loaded = *Load(path);
    if (!loaded.readable)
        return false;
    bool changed = false;
    while (const auto header = FindSection(loaded, section)) {
        const size_t end = SectionEnd(loaded, *header);
        loaded.lines.erase(loaded.lines.begin() + static_cast<std::ptrdiff_t>(*header),
                           loaded.lines.begin() + static_cast<std::ptrdiff_t>(end));
        changed = true;
    }
    return changed ? Save(path, loaded) : true;
}

std::vector<ProfileEntry> GetProfileSection(std::string_view section, std::string_view file)
{
    std::vector<ProfileEntry> entries;
    std::lock_guard guard(ProfileLock());
    const std::shared_ptr<const ProfileFile> shared = Load(NativePath(file));
    const ProfileFile& loaded = *shared;
    const auto header = FindSection(loaded, section);
    if (!header)
        return entries;
    const size_t end = SectionEnd(loaded, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        const ParsedLine parsed = Parse(loaded.lines[i].text);
        if (parsed.kind == LineKind::Key)
            entries.push_back(ProfileEntry{std::string(parsed.name), std::string(parsed.value)});
    }
    return entries;
}

std::vector<std::string> GetProfileKeyNames(std::string_view section, std::string_view file)
{
    std::vector<std::string> names;
    for (ProfileEntry& entry : GetProfileSection(section, file))
        names.push_back(std::move(entry.key));
    return names;
}

std::vector<std::string> GetProfileSectionNames(std::string_view file)
{
    std::vector<std::string> names;
    std::lock_guard guard(ProfileLock());
    const std::shared_ptr<const ProfileFile> loaded = Load(NativePath(file));
    for (const Line& line : loaded->lines) {
        const ParsedLine parsed = Parse(line.text);
        if (parsed.kind != LineKind::Section)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || SameName(name, parsed.name);
        if (!seen)
            names.emplace_back(parsed.name);
    }
    return names;
}

}  // namespace platform
