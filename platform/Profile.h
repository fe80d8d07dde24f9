// Ini ("profile") files as the original platform read and wrote them: sections in brackets,
// key=value lines, names compared without regard to ASCII letter case, values trimmed of
// blanks and of one pair of enclosing quotes, integers read from their leading digits, results
// cut to the caller's buffer. Writing changes only the line concerned and keeps the rest of the
// file byte for byte. Texts are GBK bytes and are never converted; file names are GBK paths
// (absolute or relative to the program folder) resolved through NativePath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProfileEntry
{
    std::string key;
    std::string value;
};

// The value of a key, or the default (trimmed of trailing blanks) when the file, the section or
// the key is missing. At most bufferSize - 1 bytes are kept, as a caller's buffer of that size
// would; a GBK character that does not fit whole is left out. bufferSize 0 gives "".
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t bufferSize, std::string_view file);
// The same into a caller's buffer, NUL-terminated; returns the bytes copied without the NUL.
size_t GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::span<char> buffer, std::string_view file);

// The key's value read as an integer: blanks, an optional sign, then decimal digits up to the
// first other character (none gives 0; 32-bit wrap-around as the original). A missing key or
// an empty value gives the default.
int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue, std::string_view file);

// Writes key=value, creating the file, the section and the key as needed. Refuses (false) a
// name or value that would break the line structure: a line break or NUL anywhere, '=' in a
// key, ']' in a section name, or an empty key or section name.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file);
// Removes the key's line; true when the file is as asked afterwards (also when it was absent).
bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view file);
// Removes every section of that name with all its lines.
bool DeleteProfileSection(std::string_view section, std::string_view file);

// Every key=value line of the first section of that name, in file order (values trimmed, quotes
// kept, as the original's section read gives them).
std::vector<ProfileEntry> GetProfileSection(std::string_view section, std::string_view file);
// The key names of the first section of that name, in file order.
std::vector<std::string> GetProfileKeyNames(std::string_view section, std::string_view file);
// The section names in file order, each once.
std::vector<std::string> GetProfileSectionNames(std::string_view file);

// Where the profile functions report what they refused or could not do; stderr by default.
void SetProfileLogSink(std::function<void(const std::string&)> sink);

// Files larger than this are treated as unreadable and are never rewritten.
constexpr size_t kMaxProfileFileSize = 16u << 20;

}  // namespace platform
