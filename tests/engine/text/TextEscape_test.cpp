// A player's name put into the text markup through EscapeEngineText is drawn as written: every
// byte shows as a glyph, in the font and colour the caller set, and no tag of the name's takes
// effect (colour, size, weight, line break, script or comment).
#include "engine/text/TextMarkup.h"
#include "engine/text/TextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

struct DrawnGlyph
{
    std::string character;
    GlyphFont font;
};

class RecordingGlyphs : public IGlyphSource
{
public:
    explicit RecordingGlyphs(std::vector<DrawnGlyph>* log) : m_log(log) {}
    bool SelectFont(const GlyphFont& font) override
    {
        m_font = font;
        return true;
    }
    GlyphImage RenderGlyph(std::string_view character) override
    {
        m_log->push_back({std::string(character), m_font});
        int32_t width = character.size() == 2 ? m_font.size : (m_font.size + 1) / 2;
        m_cell.assign(size_t(width) * size_t(m_font.size), 255);
        return GlyphImage{0, 0, width, m_font.size, width, m_cell.data()};
    }

private:
    std::vector<DrawnGlyph>* m_log;
    GlyphFont m_font;
    std::vector<uint8_t> m_cell;
};

TEST(TextEscape, OutsideNamesEscaped_EveryByteIsDrawnInTheCallersFontAndColour)
{
    const std::string names[] = {"<c=255>A",        "<size=30>B</size>", "<bold>C",   "<break>D",  "<script>E",
                                 "<//>F<//",        "a<b>c<",            "<<<>>",     "<rgb=255,0,0;bold>G",
                                 "\xB0\xA1<c=9>\xB0", "\xB0<c=1>",         "<\r\n>"};
    for (const std::string& name : names) {
        std::vector<DrawnGlyph> log;
        CTextRenderer renderer;
        ASSERT_TRUE(renderer.Init(std::make_unique<RecordingGlyphs>(&log)));
        renderer.SelectFont(10, 400, "SimSun", 0, 0);
        // Blue text (0x00BBGGRR): a colour tag taking effect would show as another colour.
        renderer.SetColour(0x00FF0000);
        const int32_t width = 600;
        const int32_t height = 40;
        std::vector<uint32_t> target(size_t(width) * height, 0);
        renderer.Draw(target, width, height, 0, 0, EscapeEngineText(name));

        std::string drawn;
        for (const DrawnGlyph& glyph : log) {
            drawn += glyph.character;
            EXPECT_EQ(glyph.font.size, 10) << name;
            EXPECT_EQ(glyph.font.weight, 400) << name;
        }
        // Line breaks are drawn as blanks: each would be a box of its own.
        std::string expected = name;
        std::replace_if(expected.begin(), expected.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        EXPECT_EQ(drawn, expected);
        int inked = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (const uint32_t pixel = target[size_t(y) * width + size_t(x)]; pixel >> 24) {
                    ++inked;
                    // One line, in blue (bytes blue, green, red, alpha).
                    EXPECT_LT(y, 10) << name;
                    EXPECT_EQ(pixel & 0x00FFFFFF, 0x000000FFu) << name;
                }
        EXPECT_GT(inked, 0) << name;
        EXPECT_EQ(renderer.GetState().colour, 0x00FF0000u) << name;
    }
}

}  // namespace
