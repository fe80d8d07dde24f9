// The text renderer's inline tags: "<name=value;name=value>" pairs that change colour, font,
// spacing and margins, "/name" to go back to the state the text started with, "break" to end a
// line, and script and comment tags that are skipped.
#include "engine/text/TextMarkup.h"

#include "engine/core/EngineText.h"
#include "engine/text/TextRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Letter and row spacing and margins a tag can set; more would only overflow the layout.
constexpr int32_t kMaxTagSpacing = 4096;
constexpr int32_t kMaxTagMargin = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The text from the first non-blank up to stop or '>'. The delimiter is not consumed: position is
// left on it, or at the end of the text.
std::string_view ReadWord(std::string_view text, size_t& position, char stop)
{
    while (position < text.size() && IsBlank(text[position]))
        ++position;
    size_t start = position;
    while (position < text.size() && text[position] != stop && text[position] != '>')
        ++position;
    return text.substr(start, position - start);
}

// Leading semicolons are skipped along with blanks, so empty pairs as in "a;;b" vanish. Blanks
// after a key stay part of it: "size =12" gives the key "size " with its blank, which no branch of
// ApplyTagKey matches.
std::string_view ReadKey(std::string_view text, size_t& position)
{
    while (position < text.size() && (IsBlank(text[position]) || text[position] == ';'))
        ++position;
    size_t start = position;
    while (position < text.size() && text[position] != '=' && text[position] != '>' && text[position] != ';')
        ++position;
    return text.substr(start, position - start);
}

// Continues where ReadKey stopped. After a key without '=', position stands on ';' or at the end,
// so the value comes back empty and the next pair is untouched.
std::string_view ReadValue(std::string_view text, size_t& position)
{
    while (position < text.size() && (IsBlank(text[position]) || text[position] == '='))
        ++position;
    size_t start = position;
    while (position < text.size() && text[position] != ';' && text[position] != '>')
        ++position;
    return text.substr(start, position - start);
}

std::string EscapeEngineText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A double-byte character is copied as a pair, so its second byte is never examined as a
        // character of its own. A lead byte that ends the text has no partner and falls through to
        // be copied alone.
        if (byte > 0x80 && i + 1 < text.size()) {
            out.append(text.substr(i, 2));
            ++i;
        } else if (byte == '<') {
            // "a<b" becomes "a<<//>b"; "//" is the comment word that ParseTag accepts without
            // changing any state.
            out += "<<//>";
        } else if (byte == '\r' || byte == '\n') {
            // The renderer would draw each as a box of its own; in the chat they become blanks too.
            out.push_back(' ');
        } else {
            out.push_back(char(byte));
        }
    }
    return out;
}

bool CTextRenderer::ParseTag(std::string_view content)
{
    // 255 bytes at most, so the zeroed 256-byte buffer keeps a terminator for strlen.
    if (content.empty() || content.size() > 255)
        return false;
    // Tag names and values are case-blind: the content is lower-cased once (a font name too).
    char buffer[256] = {};
    std::memcpy(buffer, content.data(), content.size());
    LowercaseAscii(buffer);
    std::string_view tag(buffer, std::strlen(buffer));

    size_t position = 0;
    std::string_view first = ReadWord(tag, position, ':');
    if (first == "script" || first == "//")
        return true;

    // The word read above was only a probe for script and comment tags, so the pairs are read from
    // the start again.
    position = 0;
    int applied = 0;
    while (position < tag.size()) {
        std::string_view key = ReadKey(tag, position);
        if (key.empty() && position >= tag.size())
            break;
        std::string_view value = ReadValue(tag, position);
        // The first refused pair ends the tag, but the pairs before it stay applied:
        // "size=20;foo=1;bold" sets the size, ignores bold and still returns true. An empty key is
        // refused too, which ends the loop when a stray '>' or '=' stops ReadKey from advancing.
        if (!ApplyTagKey(key, value))
            break;
        ++applied;
    }
    return applied > 0;
}

bool CTextRenderer::ApplyTagKey(std::string_view key, std::string_view value)
{
    // The value is parsed only in the branches that call these, since it may also be a font name
    // or a list.
    auto number = [&] { return ParseInt(value); };
    auto spacing = [&] { return std::clamp(ParseInt(value), -kMaxTagSpacing, kMaxTagSpacing); };
    auto margin = [&] { return std::clamp(ParseInt(value), 0, kMaxTagMargin); };
    FontState& s = m_state;

    if (key == "color" || key == "c") {
        // Stored before SetColour, so that /color has the earlier colour to return to.
        m_saved.colour = s.colour;
        SetColour(uint32_t(number()));
    } else if (key == "rgb") {
        std::vector<std::string> parts;
        if (SplitList(value, parts) != 3)
            return false;
        // Only the low byte counts: 256 becomes 0 and -1 becomes 255.
        uint32_t red = uint32_t(ParseInt(parts[0])) & 0xFF;
        uint32_t green = uint32_t(ParseInt(parts[1])) & 0xFF;
        uint32_t blue = uint32_t(ParseInt(parts[2])) & 0xFF;
        m_saved.colour = s.colour;
        // Red is the lowest byte: "255,128,0" gives 255 + 128 * 256 = 33023.
        SetColour(red + green * 256 + blue * 65536);
    } else if (key == "/color") {
        SetColour(m_saved.colour);
    } else if (key == "size") {
        SetSize(number());
    } else if (key == "/size") {
        SetSize(m_saved.size);
    } else if (key == "fontname") {
        std::string face = StripQuotes(value);
        // The two zeros switch italic and underline off, here and in the bold branches, so
        // "italic;bold" ends upright while "bold;italic" keeps both.
        SelectFont(s.size, s.weight, face, 0, 0);
    } else if (key == "/fontname") {
        std::string face(m_saved.Face());
        SelectFont(s.size, s.weight, face, 0, 0);
    } else if (key == "bold") {
        std::string face(s.Face());
        SelectFont(s.size, value.empty() ? 700 : number(), face, 0, 0);
    } else if (key == "/bold") {
        std::string face(s.Face());
        SelectFont(s.size, m_saved.weight, face, 0, 0);
    } else if (key == "underline" || key == "/underline") {
        std::string face(s.Face());
        SelectFont(s.size, s.weight, face, s.italic, key == "underline" ? 1 : 0);
    } else if (key == "italic" || key == "/italic") {
        std::string face(s.Face());
        SelectFont(s.size, s.weight, face, key == "italic" ? 1 : 0, s.underline);
    } else if (key == "rowspace") {
        s.rowSpace = spacing();
    } else if (key == "/rowspace") {
        s.rowSpace = m_saved.rowSpace;
    } else if (key == "pitch") {
        s.pitch = spacing();
    } else if (key == "/pitch") {
        s.pitch = m_saved.pitch;
    } else if (key == "rightmargin") {
        s.rightMargin = margin();
    } else if (key == "/rightmargin") {
        s.rightMargin = m_saved.rightMargin;
    } else if (key == "leftmargin") {
        s.leftMargin = margin();
        // The line start only moves right: a start of 10 becomes 30 for a margin of 30, but stays
        // 10 for a margin of 5.
        if (m_lineStartX < s.leftMargin)
            m_lineStartX = s.leftMargin;
    } else if (key == "/leftmargin") {
        s.leftMargin = m_saved.leftMargin;
    } else if (key == "break") {
        // Puts the pen on the right limit, 380 for a width of 400 and a margin of 20. The 64-bit
        // subtraction and the lower bound keep the result within int32_t.
        m_penX = int32_t(std::max<int64_t>(-(int64_t(1) << 30), int64_t(m_targetWidth) - s.rightMargin));
    } else {
        return false;
    }
    return true;
}
