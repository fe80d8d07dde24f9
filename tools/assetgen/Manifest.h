// The list of every file the programs need, as assets/manifest.txt gives it: one file a line,
// "programs path look key=value ...", '#' starting a comment, tokens with blanks in double
// quotes. The generator draws from it and the tests check the generated folders against it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

struct ManifestEntry
{
    std::vector<std::string> programs;  // "yorv", "zemb"
    std::string path;                   // UTF-8, '/' between folders, relative to the program folder
    std::string look;                   // how it is drawn or sounded
    std::map<std::string, std::string> params;
    int line = 0;

    bool IsFor(std::string_view program) const;
    bool Has(const std::string& key) const { return params.count(key) != 0; }
    int Int(const std::string& key, int fallback) const;
    // A 0xRRGGBB value written as six hex digits.
    unsigned Colour(const std::string& key, unsigned fallback) const;
    std::string Text(const std::string& key, const std::string& fallback = {}) const;
    // "size=WxH"; false when absent or malformed.
    bool Size(int& width, int& height) const;
    // The file's extension in lower case, with its dot.
    std::string Extension() const;
};

// Parses the whole manifest. False with a message naming the line when a line is malformed, a
// program is unknown, a path leaves the program folder or a path is listed twice for a program.
bool ParseManifest(std::string_view text, std::vector<ManifestEntry>& entries, std::string& error);

}  // namespace assetgen
