// Ini files read and written line by line, so that a write keeps comments, spacing, unknown
// lines and the file's own line ends exactly as they were.
#include "platform/Profile.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Names are compared with ASCII letters folded to lower case; the second byte of a GBK character
// is compared as it stands, since it may be a letter's code without being a letter.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    bool trailA = false;
    bool trailB = false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto byteA = static_cast<unsigned char>(a[i]);
        const auto byteB = static_cast<unsigned char>(b[i]);
        const unsigned char foldedA = (!trailA && byteA >= 'A' && byteA <= 'Z') ? byteA - 'A' + 'a' : byteA;
        const unsigned char foldedB = (!trailB && byteB >= 'A' && byteB <= 'Z') ? byteB - 'A' + 'a' : byteB;
        if (foldedA != foldedB)
            return false;
        trailA = !trailA && IsGbkLeadByte(byteA) && i + 1 < a.size();
        trailB = !trailB && IsGbkLeadByte(byteB) && i + 1 < b.size();
    }
    return true;
}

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

enum class LineKind : uint8_t { Other, Section, Key };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // trimmed, quotes kept
};

ParsedLine Parse(std::string_view raw)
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

// One line of the file, as places in the file's text, read once when the file is read. Files are
// at most kMaxProfileFileSize long, so 32 bits hold every place.
struct Line
{
    uint32_t start = 0;            // where the line begins
    uint32_t length = 0;           // without its line end
    uint32_t terminatorLength = 0; // "\r\n", "\n", "\r" or none for a last line without one
    LineKind kind = LineKind::Other;
    uint32_t nameStart = 0;
    uint32_t nameLength = 0;
    uint32_t valueStart = 0;
    uint32_t valueLength = 0;
};

struct ProfileFile
{
    std::string text;              // the bytes after the byte order mark
    std::vector<Line> lines;
    std::vector<uint32_t> headers; // the lines that are section headers, in file order
    std::string newline = "\r\n";  // the file's own line end, for lines we add
    std::string byteOrderMark;     // a UTF-8 mark some editors put first, kept on writing
    bool exists = false;
    bool readable = true;

    std::string_view TextOf(const Line& line) const { return std::string_view(text).substr(line.start, line.length); }
    std::string_view NameOf(const Line& line) const
    {
        return std::string_view(text).substr(line.nameStart, line.nameLength);
    }
    std::string_view ValueOf(const Line& line) const
    {
        return std::string_view(text).substr(line.valueStart, line.valueLength);
    }
    // Where the line after this one begins.
    size_t EndOf(const Line& line) const { return size_t(line.start) + line.length + line.terminatorLength; }
};

// Splits the file's bytes into lines and reads what each line is.
void Index(ProfileFile& file, std::string bytes)
{
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        file.byteOrderMark = bytes.substr(0, 3);
        bytes.erase(0, 3);
    }
    file.text = std::move(bytes);
    const std::string& text = file.text;
    const char* const base = text.data();
    bool newlineSeen = false;
    size_t start = 0;
    // The next CR and LF at or after start, found by memchr and looked for again only once
    // passed.
    const auto find = [&](char c, size_t from) {
        const void* at = std::memchr(base + from, c, text.size() - from);
        return at ? static_cast<size_t>(static_cast<const char*>(at) - base) : text.size();
    };
    size_t nextLf = find('\n', 0);
    size_t nextCr = find('\r', 0);
    size_t lineEnds = 0;
    for (size_t at = nextLf; at < text.size(); at = find('\n', at + 1))
        ++lineEnds;
    file.lines.reserve(lineEnds + 1);
    while (start < text.size()) {
        if (nextLf < start)
            nextLf = find('\n', start);
        if (nextCr < start)
            nextCr = find('\r', start);
        const size_t end = std::min(nextLf, nextCr);
        Line line;
        line.start = static_cast<uint32_t>(start);
        line.length = static_cast<uint32_t>(end - start);
        size_t next = end;
        if (end < text.size()) {
            next = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
            line.terminatorLength = static_cast<uint32_t>(next - end);
            if (!newlineSeen) {
                file.newline = text.substr(end, next - end);
                newlineSeen = true;
            }
        }
        const ParsedLine parsed = Parse(std::string_view(text).substr(start, end - start));
        line.kind = parsed.kind;
        if (parsed.kind != LineKind::Other) {
            line.nameStart = static_cast<uint32_t>(parsed.name.data() - base);
            line.nameLength = static_cast<uint32_t>(parsed.name.size());
            line.valueStart = static_cast<uint32_t>(parsed.value.data() ? parsed.value.data() - base : 0);
            line.valueLength = static_cast<uint32_t>(parsed.value.size());
        }
        if (line.kind == LineKind::Section)
            file.headers.push_back(static_cast<uint32_t>(file.lines.size()));
        file.lines.push_back(line);
        start = next;
    }
}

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

// The file as it is on disk; stamp is set when nothing changed it while it was read. known is
// what a stat of the path said just before, if anything: when the open file still matches it
// after the read, nothing changed in between.
ProfileFile Read(const std::string& nativePath, const std::optional<struct stat>& known,
                 std::optional<FileStamp>& stamp)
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
    bool statedBefore = false;
    if (known && S_ISREG(known->st_mode)) {
        before = *known;
        statedBefore = true;
    } else {
        statedBefore = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    }
    // Room for the size the file has now and one byte more, so that its end shows at once; a
    // file that grows meanwhile gets more room.
    std::string bytes;
    bytes.resize(statedBefore && before.st_size >= 0
                     ? std::min(static_cast<size_t>(before.st_size), kMaxProfileFileSize) + 1
                     : size_t(4096));
    size_t have = 0;
    for (;;) {
        if (have == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, kMaxProfileFileSize + 1));
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Log("cannot read " + nativePath + ": " + std::strerror(errno));
            file.readable = false;
            break;
        }
        if (got == 0)
            break;
        const bool shortRead = static_cast<size_t>(got) < bytes.size() - have;
        have += static_cast<size_t>(got);
        if (have > kMaxProfileFileSize) {
            Log("ignoring oversized ini file " + nativePath);
            file.readable = false;
            break;
        }
        // A regular file gives all it has: less than asked for, and all the size it had, is its
        // end. Anything else is read until it says so.
        if (shortRead && statedBefore && have == static_cast<size_t>(before.st_size))
            break;
    }
    struct stat after{};
    if (file.readable && statedBefore && ::fstat(fd, &after) == 0 && SameStamp(StampOf(before), StampOf(after)))
        stamp = StampOf(after);
    ::close(fd);
    if (!file.readable)
        return file;
    bytes.resize(have);
    Index(file, std::move(bytes));
    return file;
}

// The file at a path NativePath gave, with what stat said of it then.
struct ResolvedFile
{
    std::string nativePath;
    std::optional<struct stat> info;
};

ResolvedFile Resolve(std::string_view file)
{
    ResolvedFile resolved;
    resolved.nativePath = NativePath(file, resolved.info);
    return resolved;
}

// The file parsed, from the cache while its stamp matches.
std::shared_ptr<const ProfileFile> Load(const ResolvedFile& resolved)
{
    const std::string& nativePath = resolved.nativePath;
    if (resolved.info && S_ISREG(resolved.info->st_mode)) {
        const FileStamp now = StampOf(*resolved.info);
        for (const CachedFile& cached : Cache())
            if (cached.nativePath == nativePath && SameStamp(cached.stamp, now))
                return cached.file;
    }
    std::optional<FileStamp> stamp;
    auto file = std::make_shared<const ProfileFile>(Read(nativePath, resolved.info, stamp));
    if (stamp && stamp->size <= kLargestCachedFile)
        Remember(nativePath, *stamp, file);
    else
        Forget(nativePath);
    return file;
}

std::shared_ptr<const ProfileFile> Load(std::string_view file) { return Load(Resolve(file)); }

bool Save(const ResolvedFile& resolved, std::string bytes)
{
    const std::string& nativePath = resolved.nativePath;
    // Written beside the file and renamed over it, so a failed write never leaves half a file.
    std::string temp = nativePath + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Log("cannot write " + nativePath + ": " + std::strerror(errno));
        return false;
    }
    const mode_t mode = resolved.info ? (resolved.info->st_mode & 07777) : 0644;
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
    struct stat written{};
    const bool statedWritten = ok && ::fstat(fd, &written) == 0;
    if (::close(fd) != 0)
        ok = false;
    Forget(nativePath);
    if (ok && ::rename(temp.c_str(), nativePath.c_str()) != 0)
        ok = false;
    if (!ok) {
        Log("cannot write " + nativePath + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // The next read finds what was just written, as long as the file at the path is still the one
    // written and unchanged since (the rename itself moves only its change time). Until the
    // rename nobody but this process knew the file's name.
    struct stat renamed{};
    if (statedWritten && bytes.size() <= static_cast<size_t>(kLargestCachedFile) &&
        ::stat(nativePath.c_str(), &renamed) == 0 && S_ISREG(renamed.st_mode)) {
        const FileStamp before = StampOf(written);
        const FileStamp after = StampOf(renamed);
        if (before.device == after.device && before.inode == after.inode && before.size == after.size &&
            SameTime(before.modified, after.modified)) {
            auto file = std::make_shared<ProfileFile>();
            file->exists = true;
            Index(*file, std::move(bytes));
            Remember(nativePath, after, std::move(file));
        }
    }
    return true;
}

// Index of the first header of that section at or after line from, if any.
std::optional<size_t> FindSection(const ProfileFile& file, std::string_view section, size_t from = 0)
{
    for (const uint32_t header : file.headers)
        if (header >= from && SameName(file.NameOf(file.lines[header]), section))
            return header;
    return std::nullopt;
}

// One past the last line of the section whose header is at index header.
size_t SectionEnd(const ProfileFile& file, size_t header)
{
    size_t i = header + 1;
    while (i < file.lines.size() && file.lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

// A key's value as the file holds it, with the file it points into.
struct FoundValue
{
    std::shared_ptr<const ProfileFile> file;
    std::optional<std::string_view> value;
};

FoundValue LookUp(std::string_view section, std::string_view key, std::string_view file)
{
    FoundValue found{Load(file), std::nullopt};
    const ProfileFile& loaded = *found.file;
    const auto header = FindSection(loaded, section);
    if (!header)
        return found;
    const size_t end = SectionEnd(loaded, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        const Line& line = loaded.lines[i];
        if (line.kind == LineKind::Key && SameName(loaded.NameOf(line), key)) {
            found.value = loaded.ValueOf(line);
            break;
        }
    }
    return found;
}

// The file's bytes with the text from..to replaced by insertion.
std::string Spliced(const ProfileFile& file, size_t from, size_t to, std::string_view insertion)
{
    std::string bytes;
    bytes.reserve(file.byteOrderMark.size() + file.text.size() - (to - from) + insertion.size());
    bytes += file.byteOrderMark;
    bytes.append(file.text, 0, from);
    bytes += insertion;
    bytes.append(file.text, to, std::string::npos);
    return bytes;
}

// The file's bytes without the lines marked to go.
std::string WithoutLines(const ProfileFile& file, const std::vector<bool>& drop)
{
    std::string bytes = file.byteOrderMark;
    bytes.reserve(file.byteOrderMark.size() + file.text.size());
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (drop[i])
            continue;
        const Line& line = file.lines[i];
        bytes.append(file.text, line.start, size_t(line.length) + line.terminatorLength);
    }
    return bytes;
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
    FoundValue found;
    {
        std::lock_guard guard(ProfileLock());
        found = LookUp(section, key, file);
    }
    // The file found stays alive in found while its text is copied out.
    const std::string_view value = found.value ? StripQuotes(*found.value) : TrimRight(defaultValue);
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
    FoundValue found;
    {
        std::lock_guard guard(ProfileLock());
        found = LookUp(section, key, file);
    }
    if (!found.value)
        return defaultValue;
    std::string_view text = StripQuotes(*found.value);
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
    const ResolvedFile resolved = Resolve(file);
    const std::shared_ptr<const ProfileFile> shared = Load(resolved);
    const ProfileFile& loaded = *shared;
    if (!loaded.readable)
        return false;
    const std::string keyText(Trim(key));
    const auto header = FindSection(loaded, section);
    if (header) {
        const size_t end = SectionEnd(loaded, *header);
        size_t insertAfter = *header;
        for (size_t i = *header + 1; i < end; ++i) {
            const Line& line = loaded.lines[i];
            if (line.kind == LineKind::Key && SameName(loaded.NameOf(line), key)) {
                const std::string text = std::string(loaded.NameOf(line)) + "=" + std::string(value);
                return Save(resolved, Spliced(loaded, line.start, size_t(line.start) + line.length, text));
            }
            if (!Trim(loaded.TextOf(line)).empty())
                insertAfter = i;
        }
        // The new key goes after the section's last line that is not blank; a last line of the
        // file without a line end gets one first.
        const Line& before = loaded.lines[insertAfter];
        std::string text = before.terminatorLength == 0 ? loaded.newline : std::string();
        text += keyText + "=" + std::string(value) + loaded.newline;
        const size_t at = loaded.EndOf(before);
        return Save(resolved, Spliced(loaded, at, at, text));
    }
    std::string text =
        (!loaded.lines.empty() && loaded.lines.back().terminatorLength == 0) ? loaded.newline : std::string();
    text += "[" + std::string(Trim(section)) + "]" + loaded.newline;
    text += keyText + "=" + std::string(value) + loaded.newline;
    return Save(resolved, Spliced(loaded, loaded.text.size(), loaded.text.size(), text));
}

bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view file)
{
    std::lock_guard guard(ProfileLock());
    const ResolvedFile resolved = Resolve(file);
    const std::shared_ptr<const ProfileFile> shared = Load(resolved);
    const ProfileFile& loaded = *shared;
    if (!loaded.readable)
        return false;
    const auto header = FindSection(loaded, section);
    if (!header)
        return true;
    const size_t end = SectionEnd(loaded, *header);
    std::vector<bool> drop;
    for (size_t i = *header + 1; i < end; ++i) {
        const Line& line = loaded.lines[i];
        if (line.kind == LineKind::Key && SameName(loaded.NameOf(line), key)) {
            drop.resize(loaded.lines.size());
            drop[i] = true;
        }
    }
    return drop.empty() ? true : Save(resolved, WithoutLines(loaded, drop));
}

bool DeleteProfileSection(std::string_view section, std::string_view file)
{
    std::lock_guard guard(ProfileLock());
    const ResolvedFile resolved = Resolve(file);
    const std::shared_ptr<const ProfileFile> shared = Load(resolved);
    const ProfileFile& loaded = *shared;
    if (!loaded.readable)
        return false;
    // Every section of that name goes, from its header up to the next header.
    std::vector<bool> drop;
    for (auto header = FindSection(loaded, section); header; header = FindSection(loaded, section, *header + 1)) {
        drop.resize(loaded.lines.size());
        const size_t end = SectionEnd(loaded, *header);
        for (size_t i = *header; i < end; ++i)
            drop[i] = true;
    }
    return drop.empty() ? true : Save(resolved, WithoutLines(loaded, drop));
}

std::vector<ProfileEntry> GetProfileSection(std::string_view section, std::string_view file)
{
    std::vector<ProfileEntry> entries;
    std::lock_guard guard(ProfileLock());
    const std::shared_ptr<const ProfileFile> shared = Load(file);
    const ProfileFile& loaded = *shared;
    const auto header = FindSection(loaded, section);
    if (!header)
        return entries;
    const size_t end = SectionEnd(loaded, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        const Line& line = loaded.lines[i];
        if (line.kind == LineKind::Key)
            entries.push_back(ProfileEntry{std::string(loaded.NameOf(line)), std::string(loaded.ValueOf(line))});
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
    const std::shared_ptr<const ProfileFile> loaded = Load(file);
    for (const Line& line : loaded->lines) {
        if (line.kind != LineKind::Section)
            continue;
        const std::string_view name = loaded->NameOf(line);
        bool seen = false;
        for (const std::string& earlier : names)
            seen = seen || SameName(earlier, name);
        if (!seen)
            names.emplace_back(name);
    }
    return names;
}

}  // namespace platform
