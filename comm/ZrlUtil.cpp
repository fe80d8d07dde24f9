// OS word, random ids, adapter addresses, path parts.
#include "comm/ZrlUtil.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/NetworkAdapters.h"
#include "platform/OsVersion.h"
#include "platform/Random.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// Stateless helpers over the platform layer, plus byte-level text and path work. MakeRandomHexId
// draws on GetRandomBytes and AppendHexBytes and has a fallback generator for when the system
// gives no random bytes; the other functions stand alone. Failure is reported through the return
// value, except in the fill, copy and append helpers, which return nothing and leave their target
// alone when handed a null pointer.
bool GetOsVersionFlags(uint32_t& flags)
{
    platform::OsVersionRecord record = platform::QueryOsVersion();
    flags = platform::OsVersionFlagsFrom(record);
    return record.available;
}

bool GetRandomBytes(void* destination, size_t n)
{
    // Tested before the pointer, so a request for no bytes succeeds even with a null destination.
    if (n == 0)
        return true;
    if (!destination)
        return false;
    return platform::RandomBytes(destination, n);
}

bool MakeRandomHexId(std::string& text)
{
    if (!text.empty())
        return false;
    uint8_t bytes[32];
    if (!GetRandomBytes(bytes, sizeof bytes)) {
        // Without system randomness any 30 digits serve; mix the clock and the thread so two
        // machines failing alike still differ.
        uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                        std::hash<std::thread::id>()(std::this_thread::get_id());
        platform::FakeRandom fallback(seed);
        fallback.Fill(bytes, sizeof bytes);
    }
    std::string hex;
    AppendHexBytes(bytes, sizeof bytes, hex);
    // The 32 bytes give 64 digits, of which the first 30 are kept, so only the first 15 bytes
    // shape the id.
    text = hex.substr(0, 30);
    return true;
}

// The high half of each byte comes first, so 0x0A 0xF3 appends "0af3". Text already present stays
// in front.
void AppendHexBytes(const void* bytes, size_t n, std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    if (!bytes)
        return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    text.reserve(text.size() + n * 2);
    for (size_t i = 0; i < n; ++i) {
        text += digits[in[i] >> 4];
        text += digits[in[i] & 15];
    }
}

// Returns 0 when the list was read but nothing was copied, which differs from the -1 for an
// unreadable list. The count says nothing about address lengths.
int GetEthernetMacs(std::span<uint8_t> destination)
{
    std::vector<platform::NetworkAdapter> adapters;
    if (!platform::ListNetworkAdapters(adapters))
        return -1;
    size_t used = 0;
    int copied = 0;
    for (const platform::NetworkAdapter& adapter : adapters) {
        if (adapter.hardwareType != platform::kHardwareTypeEthernet || adapter.address.empty())
            continue;
        // used never exceeds the destination size, so the subtraction cannot wrap. An address that
        // is too long is passed over, and a later, shorter one may still fit. With 128 bytes and
        // 6-byte addresses, 21 fit.
        if (adapter.address.size() > destination.size() - used)
            continue;
        std::memcpy(destination.data() + used, adapter.address.data(), adapter.address.size());
        used += adapter.address.size();
        ++copied;
    }
    return copied;
}

void FillMinusOne(int32_t* values, int count)
{
    if (!values)
        return;
    for (int i = 0; i < count; ++i)
        values[i] = -1;
}

void CopyString(char* destination, const char* source, int n)
{
    if (!destination || !source || n < -1)
        return;
    // Handled before the casts below, where -1 would turn into a huge size. This branch has no
    // bound but the source's terminator.
    if (n == -1) {
        std::strcpy(destination, source);
        return;
    }
    // strncpy's rule without its zero padding: stop at the terminator or after n characters.
    size_t length = strnlen(source, size_t(n));
    std::memcpy(destination, source, length);
    // Copying "abc" with n 5 writes the terminator at index 3 and leaves index 4 as it was; with n
    // 3 no terminator is written. An n of 0 writes nothing.
    if (length < size_t(n))
        destination[length] = '\0';
}

// Finds the last separator and last dot in one pass, then cuts the path into four adjoining
// slices, so choosing all parts gives the path back. "C:\a\b.txt" splits into "C:", "\a\", "b" and
// ".txt". The output is cleared first, so path must not view it.
bool GetPathParts(std::string_view path, int parts, std::string& out)
{
    out.clear();
    if (path.size() > kMaxPathChars)
        return false;
    size_t start = 0;
    std::string_view drive;
    if (path.size() >= 2 && path[1] == ':' && !platform::IsGbkLeadByte(static_cast<unsigned char>(path[0]))) {
        drive = path.substr(0, 2);
        start = 2;
    }
    // Walk whole characters, so a trail byte that happens to be '\' or '.' is not taken for one.
    size_t lastSeparator = std::string_view::npos;
    size_t lastDot = std::string_view::npos;
    for (size_t i = start; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A lead byte that ends the path has no partner to skip and is stepped over as a single
        // byte.
        if (platform::IsGbkLeadByte(c) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/')
            lastSeparator = i;
        else if (c == '.')
            lastDot = i;
        ++i;
    }
    size_t nameStart = lastSeparator == std::string_view::npos ? start : lastSeparator + 1;
    std::string_view directory = path.substr(start, nameStart - start);
    // A dot before the name belongs to a directory: in "C:\a.b\c" the dot is at 4 and the name
    // starts at 7, so the extension is empty. A name such as ".cfg" is all extension.
    size_t extensionStart = (lastDot != std::string_view::npos && lastDot >= nameStart) ? lastDot : path.size();
    std::string_view name = path.substr(nameStart, extensionStart - nameStart);
    std::string_view extension = path.substr(extensionStart);
    if (parts & PATH_DRIVE)
        out += drive;
    if (parts & PATH_DIRECTORY)
        out += directory;
    if (parts & PATH_NAME)
        out += name;
    if (parts & PATH_EXTENSION)
        out += extension;
    return true;
}

// Any nonzero wantDirectory asks for a directory. An empty path is answered here without asking
// the file system.
bool PathExists(std::string_view path, int wantDirectory)
{
    if (path.empty())
        return false;
    return wantDirectory ? platform::DirectoryExists(path) : platform::FileExists(path);
}

std::string GetModuleDirectory() { return platform::ProgramDirGbk(); }
