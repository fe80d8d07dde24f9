// Layout, markup and blending of the text renderer, with a glyph source that draws solid boxes
// and records the font each drawn character had.
#include "engine/text/TextRenderer.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EnginePath.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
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
    RecordingGlyphs(std::vector<DrawnGlyph>* log, uint8_t coverage) : m_log(log), m_coverage(coverage) {}
    bool SelectFont(const GlyphFont& font) override
    {
        m_font = font;
        return true;
    }
    GlyphImage RenderGlyph(std::string_view character) override
    {
        m_log->push_back({std::string(character), m_font});
        int32_t width = character.size() == 2 ? m_font.size : (m_font.size + 1) / 2;
        m_cell.assign(size_t(width) * size_t(m_font.size), m_coverage);
        return GlyphImage{0, 0, width, m_font.size, width, m_cell.data()};
    }

private:
    std::vector<DrawnGlyph>* m_log;
    uint8_t m_coverage;
    GlyphFont m_font;
    std::vector<uint8_t> m_cell;
};

constexpr uint32_t Pixel(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha)
{
    return blue | (green << 8) | (red << 16) | (alpha << 24);
}

// A target with guard pixels on both sides, to catch writes outside it.
struct Target
{
    static constexpr size_t kGuard = 4096;
    static constexpr uint32_t kGuardValue = 0xDEADBEEF;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> storage;

    Target(int32_t w, int32_t h, uint32_t fill = 0)
        : width(w), height(h), storage(size_t(w) * size_t(h) + 2 * kGuard, kGuardValue)
    {
        std::fill(storage.begin() + kGuard, storage.end() - kGuard, fill);
    }
    std::span<uint32_t> Pixels() { return std::span<uint32_t>(storage.data() + kGuard, size_t(width) * size_t(height)); }
    uint32_t At(int32_t x, int32_t y) const { return storage[kGuard + size_t(y) * size_t(width) + size_t(x)]; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (storage[i] != kGuardValue || storage[storage.size() - 1 - i] != kGuardValue)
                return false;
        return true;
    }
    // Rows [first, last) that hold a covered pixel in column x; {-1, -1} when none.
    std::pair<int32_t, int32_t> CoveredRows(int32_t x) const
    {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t y = 0; y < height; ++y)
            if (At(x, y) >> 24) {
                if (first < 0)
                    first = y;
                last = y + 1;
            }
        return {first, last};
    }
};

class TextRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(255); }

    void Start(uint8_t coverage)
    {
        log.clear();
        renderer = std::make_unique<CTextRenderer>();
        ASSERT_TRUE(renderer->Init(std::make_unique<RecordingGlyphs>(&log, coverage)));
        renderer->SelectFont(10, 400, "SimSun", 0, 0);
        renderer->SetColour(0x000000FF);
    }

    void SetWrap(int32_t wrap)
    {
        FontState state = renderer->GetState();
        state.wrap = wrap;
        renderer->SetState(state);
    }

    std::string DrawnText() const
    {
        std::string text;
        for (const DrawnGlyph& glyph : log)
            text += glyph.character;
        return text;
    }

    std::vector<DrawnGlyph> log;
    std::unique_ptr<CTextRenderer> renderer;
};

TEST_F(TextRendererTest, BoldTagAppliesUntilItsClosingTag)
{
    Target target(100, 20);
    renderer->Draw(target.Pixels(), 100, 20, 0, 0, "<bold>A</bold>B");
    ASSERT_EQ(DrawnText(), "AB");
    EXPECT_EQ(log[0].font.weight, 700);
    EXPECT_EQ(log[1].font.weight, 400);
}

TEST_F(TextRendererTest, SizeTagEndsItalicAndUnderline)
{
    Target target(100, 30);
    renderer->Draw(target.Pixels(), 100, 30, 0, 0, "<italic;underline>A<size=16>B");
    ASSERT_EQ(DrawnText(), "AB");
    EXPECT_TRUE(log[0].font.italic);
    EXPECT_TRUE(log[0].font.underline);
    EXPECT_FALSE(log[1].font.italic);
    EXPECT_FALSE(log[1].font.underline);
    EXPECT_EQ(log[1].font.size, 16);
}

TEST_F(TextRendererTest, ColourTagsSaveOneLevel)
{
    renderer->SetColour(0x00123456);
    Target target(100, 20);
    renderer->Draw(target.Pixels(), 100, 20, 0, 0, "<color=255>A<color=65280>B</color>C");
    const uint32_t red = Pixel(0, 0, 255, 255);
    const uint32_t green = Pixel(0, 255, 0, 255);
    EXPECT_EQ(target.At(0, 5), red);
    EXPECT_EQ(target.At(5, 5), green);
    EXPECT_EQ(target.At(10, 5), red);
}

TEST_F(TextRendererTest, RgbTagTakesThreeNumbersModulo256)
{
    Target target(100, 20);
    renderer->Draw(target.Pixels(), 100, 20, 0, 0, "<rgb=1,258,3>A");
    EXPECT_EQ(DrawnText(), "A");
    EXPECT_EQ(target.At(0, 0), Pixel(3, 2, 1, 255));
}

TEST_F(TextRendererTest, TagsThatAreNotTagsAreDrawnAsText)
{
    const std::string unclosed = "<" + std::string(300, 'x') + ">";
    const struct
    {
        std::string text;
        std::string drawn;
    } cases[] = {
        {"<rgb=1,2>A", "<rgb=1,2>A"},     // a refused first key
        {"<>A", "<>A"},                   // empty
        {"<nosuch=1>A", "<nosuch=1>A"},   // unknown key
        {"<size = 12>A", "<size = 12>A"}, // the blank belongs to the key
        {unclosed, unclosed},             // no '>' within 256 bytes
        {"<script:x=1>A", "A"},
        {"<//:note>A", "A"},
    };
    for (const auto& c : cases) {
        Start(255);
        Target target(4000, 20);
        renderer->Draw(target.Pixels(), 4000, 20, 0, 0, c.text);
        EXPECT_EQ(DrawnText(), c.drawn) << c.text;
    }
}

TEST_F(TextRendererTest, RefusedLaterKeyEndsTheTagButKeepsEarlierPairs)
{
    Target target(100, 30);
    renderer->Draw(target.Pixels(), 100, 30, 0, 0, "<size=20;foo=1;pitch=5>AB");
    EXPECT_EQ(DrawnText(), "AB");
    EXPECT_EQ(renderer->GetState().size, 20);
    EXPECT_EQ(renderer->GetState().pitch, 0);
    // No spacing between A and B: B starts right after A's 10 columns.
    EXPECT_EQ(target.At(10, 10) >> 24, 255u);
}

TEST_F(TextRendererTest, GlyphsOfOneLineShareTheirBottomEdge)
{
    Target target(200, 60);
    renderer->Draw(target.Pixels(), 200, 60, 0, 0, "<size=12>ab<size=30>cd");
    // a: columns 0-5, 12 high; c: columns 12-26, 30 high; both end at row 30.
    EXPECT_EQ(target.CoveredRows(0), std::make_pair(18, 30));
    EXPECT_EQ(target.CoveredRows(12), std::make_pair(0, 30));
}

TEST_F(TextRendererTest, WrapsToANewLineBelowTheFirst)
{
    SetWrap(1);
    FontState state = renderer->GetState();
    state.rowSpace = 3;
    renderer->SetState(state);
    Target target(20, 40);
    renderer->Draw(target.Pixels(), 20, 40, 0, 0, "abcdefgh");
    EXPECT_EQ(DrawnText(), "abcdefgh");
    EXPECT_EQ(target.CoveredRows(0), std::make_pair(0, 23));
    EXPECT_EQ(target.At(0, 11) >> 24, 0u);  // the row spacing stays clear
    EXPECT_EQ(target.At(0, 13) >> 24, 255u);
}

TEST_F(TextRendererTest, WithoutWrapStopsAtTheFirstCharacterThatDoesNotFitAndRestoresTheState)
{
    SetWrap(0);
    FontState before = renderer->GetState();
    Target target(50, 40);
    renderer->Draw(target.Pixels(), 50, 40, 0, 0, "<size=20;bold>AAAAAAAA");
    EXPECT_EQ(DrawnText(), "");  // the line is scanned first and never reaches its drawing pass
    EXPECT_EQ(renderer->GetState().size, before.size);
    EXPECT_EQ(renderer->GetState().weight, before.weight);

    renderer->Draw(target.Pixels(), 50, 40, 0, 0, "<size=20>AAAA<break>BB");
    EXPECT_EQ(DrawnText(), "AAAABB");  // a forced break starts a new line also with wrap off
}

TEST_F(TextRendererTest, MeasureCountsOneLineOrTwoWithABreak)
{
    FontState state = renderer->GetState();
    state.leftMargin = 7;
    renderer->SetState(state);
    TextExtent one = renderer->Measure(7, 2, "abcd");
    EXPECT_EQ(one.width, 7 + 4 * 5);
    EXPECT_EQ(one.height, 2 + 10);

    TextExtent two = renderer->Measure(7, 2, "abcd<break>ef");
    EXPECT_EQ(two.height, 2 + 10 + 10);
    EXPECT_EQ(two.width, 7 + 4 * 5);

    SetWrap(1);
    Target target(100, 40);
    renderer->Draw(target.Pixels(), 100, 40, 7, 2, "abcd<break>ef");
    EXPECT_EQ(DrawnText(), "abcdef");
    EXPECT_EQ(target.CoveredRows(7), std::make_pair(2, 22));  // e starts at the left margin
    EXPECT_EQ(target.CoveredRows(6), std::make_pair(-1, -1));
}

TEST_F(TextRendererTest, SizesAreClampedTo300AndSize300DrawsNothing)
{
    renderer->SelectFont(400, 400, "SimSun", 0, 0);
    EXPECT_EQ(renderer->GetState().size, 300);
    Target target(400, 400);
    renderer->Draw(target.Pixels(), 400, 400, 0, 0, "A");
    EXPECT_TRUE(log.empty());
}

TEST_F(TextRendererTest, BlendsCoverageOverOpaqueAndTransparentPixels)
{
    Start(128);
    Target opaque(20, 20, Pixel(0x10, 0x20, 0x30, 0x40));
    renderer->Draw(opaque.Pixels(), 20, 20, 0, 0, "A");
    EXPECT_EQ(opaque.At(0, 0), Pixel(7, 15, 151, 128));
    EXPECT_EQ(opaque.At(5, 0), Pixel(0x10, 0x20, 0x30, 0x40));  // beyond the glyph

    Target clear(20, 20);
    renderer->SetColour(0x00332211);
    renderer->Draw(clear.Pixels(), 20, 20, 0, 0, "A");
    EXPECT_EQ(clear.At(0, 0), Pixel(0x33, 0x22, 0x11, 128));
}

TEST_F(TextRendererTest, DoubleByteCharactersAdvanceByTheFullSizeAndPitchCountsTwice)
{
    FontState state = renderer->GetState();
    state.pitch = 2;
    renderer->SetState(state);
    Target target(100, 20);
    // Two GBK characters: the first at 0, the second at 10 + 2 x 2.
    renderer->Draw(target.Pixels(), 100, 20, 0, 0, "\xC4\xE3\xBA\xC3");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].character, "\xBA\xC3");
    EXPECT_EQ(target.At(12, 0) >> 24, 0u);
    EXPECT_EQ(target.At(14, 0) >> 24, 255u);
    EXPECT_EQ(target.At(23, 0) >> 24, 255u);
}

TEST_F(TextRendererTest, TextEndsAtAZeroByte)
{
    Target target(100, 20);
    renderer->Draw(target.Pixels(), 100, 20, 0, 0, std::string_view("ab\0cd", 5));
    EXPECT_EQ(DrawnText(), "ab");
}

// Texts from outside (player names among them) reach the renderer: no markup may write outside
// the target or keep the layout from ending.
TEST_F(TextRendererTest, HostileMarkupStaysInsideTheTargetAndEnds)
{
    const char* texts[] = {
        "<size=-20>abc<size=12>d",
        "<leftmargin=-50>abcdef",
        "<rightmargin=99999999>abc",
        "<leftmargin=99999999>abc",
        "<pitch=99999999>abcdef",
        "<pitch=-99999999>abcdefabcdefabcdef",
        "<rowspace=-100000>abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
        "<rowspace=2147483647>abcdefghijkl<break>mnop",
        "<size=299>\xC4\xE3<size=1>a<break><break><break>b",
        "<break><break><break><break><break><break><break><break>",
        "abc\xC4",
    };
    for (const char* text : texts) {
        for (int32_t wrap : {0, 1}) {
            Start(255);
            SetWrap(wrap);
            Target target(37, 23, Pixel(1, 2, 3, 4));
            renderer->Draw(target.Pixels(), 37, 23, -5, -3, text);
            EXPECT_TRUE(target.GuardsIntact()) << text;
            renderer->Draw(target.Pixels(), 37, 23, 30, 20, text);
            EXPECT_TRUE(target.GuardsIntact()) << text;
            TextExtent extent = renderer->Measure(0, 0, text);
            EXPECT_GE(extent.width, 0) << text;
        }
    }
}

TEST_F(TextRendererTest, CharacterThatFitsOnNoLineEndsTheLayout)
{
    // With lines moving up (negative row spacing) the bottom of the target is never reached, so
    // only the fresh-line test can end this text.
    SetWrap(1);
    Target target(40, 30);
    FontState before = renderer->GetState();
    renderer->Draw(target.Pixels(), 40, 30, 0, 0, "<rowspace=-50;rightmargin=1000>abc");
    EXPECT_EQ(DrawnText(), "");
    EXPECT_EQ(renderer->GetState().rowSpace, before.rowSpace);
    EXPECT_TRUE(target.GuardsIntact());
}

// Tiny targets, negative and zero row spacing, margins and letter spacing past the target. Each
// case was laid out by hand from the layout's steps: the picture is the target afterwards ('#' a
// covered pixel), then the widest pen position and the last line's bottom the drawing leaves, and
// what Measure gives from the same start. A layout that ends on a character with no room leaves a
// bottom of 0 and the state it began with.
struct TinyLayoutCase
{
    const char* name;
    int32_t width;
    int32_t height;
    int32_t size;
    int32_t x;
    int32_t y;
    int32_t pitch;  // letter spacing the text starts with
    std::string text;
    std::vector<std::string> picture;
    int32_t maxWidth;
    int32_t totalHeight;
    TextExtent measured;
    bool stateRestored;
};

void PrintTo(const TinyLayoutCase& c, std::ostream* out) { *out << c.name; }

class TinyLayoutTest : public TextRendererTest, public ::testing::WithParamInterface<TinyLayoutCase>
{
};

TEST_P(TinyLayoutTest, EndsInsideTheTargetWithThePenWhereTheStepsPutIt)
{
    const TinyLayoutCase& c = GetParam();
    renderer->SelectFont(c.size, 400, "SimSun", 0, 0);
    FontState start = renderer->GetState();
    start.wrap = 1;
    start.pitch = c.pitch;
    renderer->SetState(start);
    Target target(c.width, c.height);
    renderer->Draw(target.Pixels(), c.width, c.height, c.x, c.y, c.text);

    EXPECT_TRUE(target.GuardsIntact());
    std::vector<std::string> picture;
    for (int32_t row = 0; row < c.height; ++row) {
        std::string line;
        for (int32_t column = 0; column < c.width; ++column)
            line += (target.At(column, row) >> 24) ? '#' : '.';
        picture.push_back(line);
    }
    EXPECT_EQ(picture, c.picture);
    EXPECT_EQ(renderer->GetMaxWidth(), c.maxWidth);
    EXPECT_EQ(renderer->GetTotalHeight(), c.totalHeight);
    const FontState& after = renderer->GetState();
    const bool restored = after.size == start.size && after.pitch == start.pitch &&
                          after.rowSpace == start.rowSpace && after.leftMargin == start.leftMargin &&
                          after.rightMargin == start.rightMargin;
    EXPECT_EQ(restored, c.stateRestored);

    renderer->SetState(start);
    TextExtent measured = renderer->Measure(c.x, c.y, c.text);
    EXPECT_EQ(measured.width, c.measured.width);
    EXPECT_EQ(measured.height, c.measured.height);
}

INSTANTIATE_TEST_SUITE_P(
    TextRenderer, TinyLayoutTest,
    ::testing::Values(
        // Found by fuzzing. The left margin raised on the scan puts the drawing pass at x 16, where
        // 'm' has no room; the next line goes up (row spacing -2), scans from x 0 and is drawn from
        // 16 again: an empty line that would repeat forever.
        TinyLayoutCase{"LeftMarginRaisedOnTheScanWithLinesGoingUp", 17, 1, 1, -5, -5, 0,
                       "<pitch=2;rowspace=-2>ma<leftmargin=16>\xC3<sma", {"................."}, 15, 0,
                       {13, -4}, true},
        // Size 0 and row spacing 0: from the second line on the lines no longer move at all.
        TinyLayoutCase{"ZeroSizeAndZeroRowSpacing", 5, 1, 1, 0, 0, 0, "<size=0;pitch=2>ab<leftmargin=4>cde",
                       {"....."}, 4, 0, {4, 1}, true},
        // The second line starts 3 rows up from the first and overlaps it.
        TinyLayoutCase{"NegativeRowSpacingOverlapsTheLineAbove", 6, 4, 2, 0, 2, 0, "<rowspace=-3>abcdefghij",
                       {"......", "####..", "######", "######"}, 6, 3, {10, 4}, false},
        // Lines above the target are laid out but not drawn; a glyph that is not drawn moves the
        // pen on by its advance and the spacing once more.
        TinyLayoutCase{"LinesAboveTheTargetAreLaidOutButNotDrawn", 6, 3, 2, 0, 1, 0, "<rowspace=-4;pitch=1>abcdefgh",
                       {"......", "#.#.#.", "#.#.#."}, 5, -3, {15, 3}, false},
        // The first line may hold nothing and the second still be drawn: 'a' and its spacing have
        // no room at x 5, yet 'a' alone would fit there, so the layout goes on.
        TinyLayoutCase{"FirstLineWithoutRoomMovesOn", 6, 4, 2, 5, 0, 1, "abc",
                       {"......", "#.#.#.", "#.#.#.", "......"}, 5, 3, {10, 2}, true},
        // A first line that starts where not even the character fits ends the layout.
        TinyLayoutCase{"PenPastTheRightEdgeDrawsNothing", 6, 4, 2, 6, 0, 0, "abc",
                       {"......", "......", "......", "......"}, 0, 0, {9, 2}, true},
        TinyLayoutCase{"LeftMarginPastTheTarget", 17, 4, 2, 0, 0, 0, "<leftmargin=40>abc",
                       {".................", ".................", ".................", "................."}, 3, 0,
                       {3, 2}, true},
        TinyLayoutCase{"RightMarginPastTheTarget", 17, 4, 2, 0, 0, 0, "<rightmargin=20>ab",
                       {".................", ".................", ".................", "................."}, 0, 0,
                       {22, 2}, true},
        TinyLayoutCase{"PitchWiderThanTheTarget", 5, 4, 2, 0, 0, 0, "a<pitch=9>bc",
                       {"#....", "#....", ".....", "....."}, 1, 0, {21, 2}, true},
        TinyLayoutCase{"OneRowTargetStopsAtTheSecondLine", 3, 1, 1, 0, 0, 0, "abcdef", {"###"}, 3, 0, {6, 1}, true},
        TinyLayoutCase{"OnePixelTargetHoldsOneDoubleByteCharacter", 1, 1, 1, 0, 0, 0, "\xC4\xE3" "a",
                       {"#"}, 1, 0, {2, 1}, true}),
    [](const ::testing::TestParamInfo<TinyLayoutCase>& info) { return std::string(info.param.name); });

TEST_F(TextRendererTest, NegativeSizeDrawsNothing)
{
    Target target(100, 20);
    renderer->Draw(target.Pixels(), 100, 20, 0, 0, "<size=-5>abc");
    EXPECT_EQ(renderer->GetState().size, 0);
    for (uint32_t pixel : target.Pixels())
        EXPECT_EQ(pixel, 0u);
}

TEST_F(TextRendererTest, TargetSmallerThanItsSizeIsRefused)
{
    std::vector<uint32_t> pixels(10);
    renderer->Draw(pixels, 100, 20, 0, 0, "abc");
    EXPECT_TRUE(log.empty());
}

TEST(TextRendererInit, NoGlyphSourceMeansNothingIsDrawnButMeasuringWorks)
{
    // The failure goes to the daily log: keep it out of the source tree.
    std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("text_renderer_init_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    platform::SetProgramDir(folder.string() + "/");
    SetGlyphSourceFactory([] { return std::unique_ptr<IGlyphSource>(); });
    CTextRenderer renderer;
    EXPECT_FALSE(renderer.Init());
    SetGlyphSourceFactory(nullptr);
    EXPECT_FALSE(renderer.HasGlyphSource());
    renderer.SelectFont(12, 400, "SimSun", 0, 0);
    std::vector<uint32_t> pixels(50 * 20);
    renderer.Draw(pixels, 50, 20, 0, 0, "abc");
    for (uint32_t pixel : pixels)
        EXPECT_EQ(pixel, 0u);
    EXPECT_EQ(renderer.Measure(0, 0, "abc").width, 18);

    std::optional<std::string> log = ReadWholeFile(EngineLogPath());
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find(GBK_TEXT("字体创建错误，m_hBitmap==NULL||m_data==NULL")), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
