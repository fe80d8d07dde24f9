// Reading the manifest of generated files.
#include "tools/assetgen/Manifest.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace assetgen {

namespace {

// Splits a line into blank-separated tokens; "..." keeps blanks inside a token (also after
// "key=").
bool Tokenise(std::string_view line, std::vector<std::string>& tokens)
{
    // A quote mark only toggles a mode and is dropped, so key="a b" becomes the single token key=a
    // b. There is no escape, so a token cannot contain a quote mark.
    std::string current;
    // inToken is kept apart from current being empty so that a bare "" still yields a token, an
    // empty one.
    bool inToken = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                current += c;
            // Inside quotes, blanks and '#' are ordinary characters, so this must come before the
            // comment and blank tests.
            continue;
        }
        // A comment may start in the middle of a token: for a#b the loop stops here and the token
        // a is still pushed below.
        if (c == '#')
            break;
        // '\r' counts as a blank, so lines ending in CRLF leave no stray character on their last
        // token.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inToken)
                tokens.push_back(current);
            current.clear();
            inToken = false;
            continue;
        }
        inToken = true;
        if (c == '"')
            quoted = true;
        else
            current += c;
    }
    if (quoted)
        return false;
    if (inToken)
        tokens.push_back(current);
    return true;
}

bool SafePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    // The <= lets the pass after a trailing slash run: for "a/" the second part starts at 2,
    // equals the size, comes out empty and is refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool ManifestEntry::IsFor(std::string_view program) const
{
    return std::find(programs.begin(), programs.end(), program) != programs.end();
}

int ManifestEntry::Int(const std::string& key, int fallback) const
{
    auto found = params.find(key);
    if (found == params.end())
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(found->second.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so 12px gives the fallback, not 12.
    return (end && *end == 0) ? int(value) : fallback;
}

unsigned ManifestEntry::Colour(const std::string& key, unsigned fallback) const
{
    auto found = params.find(key);
    // Exactly six characters are needed, with no leading '#', which outside quotes would start a
    // comment.
    if (found == params.end() || found->second.size() != 6)
        return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(found->second.c_str(), &end, 16);
    return (end && *end == 0) ? unsigned(value) : fallback;
}

std::string ManifestEntry::Text(const std::string& key, const std::string& fallback) const
{
    auto found = params.find(key);
    return found == params.end() ? fallback : found->second;
}

// width and height are written only on success; every failure leaves the caller's values alone.
bool ManifestEntry::Size(int& width, int& height) const
{
    auto found = params.find("size");
    if (found == params.end())
        return false;
    const std::string& text = found->second;
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const std::string widthText = text.substr(0, x), heightText = text.substr(x + 1);
    char* end = nullptr;
    const long w = std::strtol(widthText.c_str(), &end, 10);
    // The empty test is needed because strtol on an empty string also ends at the terminator, as
    // it does after a complete number.
    if (widthText.empty() || !end || *end)
        return false;
    const long h = std::strtol(heightText.c_str(), &end, 10);
    // The split is at the first x, so 1x2x3 fails here: the height text 2x3 stops at its x. The
    // range test runs on the long values, before they are narrowed to int.
    if (heightText.empty() || !end || *end || w < 1 || h < 1 || w > 4096 || h > 4096)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

std::string ManifestEntry::Extension() const
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name, so a.b/c has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    // The result keeps its dot and is lower-cased, ASCII letters only: Art/Icon.ICO gives .ico.
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

// Stops at the first bad line. Entries from the lines before it then remain in the output, so the
// caller must check the result.
bool ParseManifest(std::string_view text, std::vector<ManifestEntry>& entries, std::string& error)
{
    entries.clear();
    std::set<std::pair<std::string, std::string>> seen;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so messages match the line numbers
        // of the text.
        ++lineNumber;
        std::vector<std::string> tokens;
        if (!Tokenise(line, tokens)) {
            error = "line " + std::to_string(lineNumber) + ": unbalanced quotes";
            return false;
        }
        if (tokens.empty())
            continue;
        if (tokens.size() < 3) {
            error = "line " + std::to_string(lineNumber) + ": needs programs, path and look";
            return false;
        }
        ManifestEntry entry;
        entry.line = lineNumber;
        size_t from = 0;
        const std::string& programs = tokens[0];
        // As with paths, <= catches an empty last name: "yorv," is refused as an unknown program.
        while (from <= programs.size()) {
            size_t comma = programs.find(',', from);
            if (comma == std::string::npos)
                comma = programs.size();
            const std::string program = programs.substr(from, comma - from);
            if (program != "yorv" && program != "zemb") {
                error = "line " + std::to_string(lineNumber) + ": unknown program '" + program + "'";
                return false;
            }
            entry.programs.push_back(program);
            from = comma + 1;
        }
        entry.path = tokens[1];
        entry.look = tokens[2];
        if (!SafePath(entry.path)) {
            error = "line " + std::to_string(lineNumber) + ": path '" + entry.path + "' is not inside the program folder";
            return false;
        }
        for (size_t i = 3; i < tokens.size(); ++i) {
            // Only the first '=' separates, so a value may itself contain '='.
            const size_t equals = tokens[i].find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "line " + std::to_string(lineNumber) + ": '" + tokens[i] + "' is not key=value";
                return false;
            }
            entry.params[tokens[i].substr(0, equals)] = tokens[i].substr(equals + 1);
        }
        for (const std::string& program : entry.programs) {
            // Keyed by program and path together: both programs may list the same path, on one
            // line or two, but yorv,yorv on a single line is refused.
            if (!seen.insert({program, entry.path}).second) {
                error = "line " + std::to_string(lineNumber) + ": '" + entry.path + "' listed twice for " + program;
                return false;
            }
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace assetgen
