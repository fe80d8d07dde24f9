// Where the text renderer's glyph coverage comes from: the system's fonts in the program, a fake
// one in tests. The renderer keeps its own advances and line arithmetic; a source only says
// which pixels of a character cell a glyph covers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The font a renderer asks for. The face is a GBK name as the texts give it ("宋体", "黑体", or a
// name in lower case from a tag); size is the character height in pixels.
struct GlyphFont
{
    std::string face;
    int32_t size = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool operator==(const GlyphFont&) const = default;
};

// One rendered character: coverage bytes 0-255 (0 = background), height rows of width bytes
// each, rows pitch bytes apart. (left, top) is the bitmap's position in the character cell,
// whose top-left corner is where the character is drawn; the cell's rows are as tall as the
// font size. The bytes stay valid until the next call on the source.
struct GlyphImage
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    const uint8_t* coverage = nullptr;
};

class IGlyphSource
{
public:
    virtual ~IGlyphSource() = default;
    // Makes font the current one; false when no font could be made (characters then render
    // empty).
    virtual bool SelectFont(const GlyphFont& font) = 0;
    // Renders one character (one byte, or a GBK lead and trail byte) in the current font. An
    // empty image means nothing to draw.
    virtual GlyphImage RenderGlyph(std::string_view character) = 0;
};

// Makes the source a renderer uses when none was given to it: by default the system's fonts.
using GlyphSourceFactory = std::function<std::unique_ptr<IGlyphSource>()>;
// Installs the factory for the whole process (tests install a fake); empty restores the default.
void SetGlyphSourceFactory(GlyphSourceFactory factory);
// A new source from the factory in force; null when it could not be made.
std::unique_ptr<IGlyphSource> CreateGlyphSource();

// A source without fonts: every character but the blank is a solid box as wide as its advance
// in the renderer (half the size for a single-byte character, the size for a double-byte one)
// and as tall as the size, at one coverage value. For headless layout checks and fuzzing.
class CBoxGlyphSource : public IGlyphSource
{
public:
    explicit CBoxGlyphSource(uint8_t coverage = 255) : m_coverage(coverage) {}
    bool SelectFont(const GlyphFont& font) override;
    GlyphImage RenderGlyph(std::string_view character) override;
    const GlyphFont& Font() const { return m_font; }

private:
    uint8_t m_coverage;
    GlyphFont m_font;
    std::vector<uint8_t> m_cell;
};
