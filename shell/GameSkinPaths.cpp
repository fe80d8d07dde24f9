// The path rules of skins.
#include "shell/GameSkinPaths.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The original index was a hash map of 17 buckets keyed by index / 16.
constexpr int kIndexBuckets = 17;

// Ask this only of a byte that starts a character: the second byte of a GBK character can have the
// code of a backslash.
bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

// Splits at either separator and keeps empty parts, so "a\b/" gives "a", "b" and "". There is at
// least one part from the start, which keeps parts.back() valid.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < path.size();) {
        auto c = static_cast<unsigned char>(path[i]);
        // A lead byte with nothing after it falls through and is kept as a single byte.
        if (platform::IsGbkLeadByte(c) && i + 1 < path.size()) {
            parts.back().append(path, i, 2);
            i += 2;
            continue;
        }
        if (IsSeparator(c))
            parts.emplace_back();
        else
            parts.back().push_back(char(c));
        ++i;
    }
    return parts;
}

// weakly_canonical follows links in the part of the path that exists and only normalises the rest,
// so a missing file still resolves. An error becomes an empty path, which IsPathInsideFolder
// answers with false.
fs::path Canonical(const std::string& gbkPath)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::path(platform::NativePath(gbkPath)), error);
    return error ? fs::path() : resolved;
}

}  // namespace

std::string SkinFolderOf(const std::string& gbkPath)
{
    size_t cut = std::string::npos;
    for (size_t i = 0; i < gbkPath.size();) {
        auto c = static_cast<unsigned char>(gbkPath[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < gbkPath.size()) {
            i += 2;
            continue;
        }
        if (IsSeparator(c))
            cut = i;
        ++i;
    }
    return cut == std::string::npos ? std::string() : gbkPath.substr(0, cut + 1);
}

bool IsSkinRelativeName(const std::string& gbkName)
{
    if (gbkName.empty())
        return true;
    // A plain byte search is enough for the colon, as second bytes of GBK characters start at
    // 0x40, above it.
    if (IsSeparator(static_cast<unsigned char>(gbkName[0])) || gbkName.find(':') != std::string::npos)
        return false;
    // Whole components are compared: "a..b" passes, while "a\..\b" is refused although it would
    // end up inside.
    for (const std::string& part : Components(gbkName)) {
        if (part == "..")
            return false;
    }
    return true;
}

bool IsSkinFolderName(std::string_view utf8Name)
{
    if (utf8Name.empty() || utf8Name == "." || utf8Name == "..")
        return false;
    if (utf8Name.find_first_of("\\/:") != std::string_view::npos || utf8Name.find('\0') != std::string_view::npos)
        return false;
    // A name with characters GBK lacks comes back changed, and its GBK path would no longer name
    // this folder.
    return platform::GbkToUtf8(platform::Utf8ToGbk(utf8Name)) == utf8Name;
}

std::string FoldSkinPathCase(const std::string& gbkText)
{
    std::string folded = gbkText;
    for (size_t i = 0; i < folded.size();) {
        auto c = static_cast<unsigned char>(folded[i]);
        // Second bytes can fall in the range of A to Z; folding them would turn one character into
        // another.
        if (platform::IsGbkLeadByte(c) && i + 1 < folded.size()) {
            i += 2;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            folded[i] = char(c - 'A' + 'a');
        ++i;
    }
    return folded;
}

bool IsPathInsideFolder(const std::string& gbkPath, const std::string& gbkFolder)
{
    fs::path folder = Canonical(gbkFolder);
    fs::path file = Canonical(gbkPath);
    if (folder.empty() || file.empty())
        return false;
    fs::path relative = file.lexically_relative(folder);
    // For the folder /skins/blue, /skins/blue/a.jpg gives "a.jpg" and is inside, /skins/red/a.jpg
    // gives "../red/a.jpg" and is not. The folder itself gives "." and does not count as inside.
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != "." && !relative.is_absolute();
}

bool IsSkinFileInside(const std::string& gbkFolder, const std::string& gbkName)
{
    if (!IsSkinRelativeName(gbkName))
        return false;
    // The empty name is let through first because IsPathInsideFolder refuses the folder itself.
    // The name is appended as it is, so gbkFolder must end in a separator.
    return gbkName.empty() || IsPathInsideFolder(gbkFolder + gbkName, gbkFolder);
}

std::vector<int> SkinMenuWalkOrder(const std::map<int, std::string>& index)
{
    std::vector<int> order;
    order.reserve(index.size());
    for (int bucket = 0; bucket < kIndexBuckets; ++bucket) {
        for (auto it = index.rbegin(); it != index.rend(); ++it) {
            // With indexes 0 to 20 the order is 15 down to 0, then 20 down to 16. Index 272 wraps
            // round to bucket 0 and comes before 15; negative indexes are left out.
            if (it->first >= 0 && (it->first / 16) % kIndexBuckets == bucket)
                order.push_back(it->first);
        }
    }
    return order;
}
