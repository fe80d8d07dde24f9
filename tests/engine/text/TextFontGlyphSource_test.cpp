// The system-font glyph source with the installed CJK fonts, through the text renderer.
#include "engine/text/FontGlyphSource.h"
#include "engine/text/TextRenderer.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

TEST(FontGlyphSource, ChineseFaceNamesMapToTheInstalledFaces)
{
    // The Chinese name in GBK and the Latin name lead to the same family, and case does not matter
    // for "simhei". A name without a mapping comes back in lower case.
    EXPECT_EQ(CFontGlyphSource::FamilyForFace(platform::Utf8ToGbk("宋体")), "AR PL UMing CN");
    EXPECT_EQ(CFontGlyphSource::FamilyForFace("SimSun"), "AR PL UMing CN");
    EXPECT_EQ(CFontGlyphSource::FamilyForFace(platform::Utf8ToGbk("黑体")), "WenQuanYi Zen Hei Mono");
    EXPECT_EQ(CFontGlyphSource::FamilyForFace("simhei"), "WenQuanYi Zen Hei Mono");
    EXPECT_EQ(CFontGlyphSource::FamilyForFace("DejaVu Sans"), "dejavu sans");
}

TEST(FontGlyphSource, RendersGbkTextInsideItsBox)
{
    CTextRenderer renderer;
    ASSERT_TRUE(renderer.Init(std::make_unique<CFontGlyphSource>()));
    renderer.SelectFont(16, 400, platform::Utf8ToGbk("宋体"), 0, 0);
    renderer.SetColour(0x00FFFFFF);
    const std::string text = platform::Utf8ToGbk("你好，世界 Abc<bold>粗</bold><size=20;color=255>大");
    // Tags change the renderer's state for good, so measuring is bracketed like drawing.
    FontState before = renderer.GetState();
    TextExtent extent = renderer.Measure(4, 2, text);
    renderer.SetState(before);
    // The extent is a far edge counted from the target's origin, not a bare size: the start at y 2
    // plus the tallest character, the last one at size 20. That is why the loop below can compare
    // pixel positions with it directly.
    EXPECT_EQ(extent.height, 2 + 20);

    constexpr int32_t width = 200;
    constexpr int32_t height = 40;
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    renderer.Draw(pixels, width, height, 4, 2, text);

    int covered = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (pixels[size_t(y) * width + x] >> 24) {
                ++covered;
                EXPECT_GE(x, 4);
                EXPECT_LT(x, extent.width);
                EXPECT_GE(y, 2);
                EXPECT_LT(y, extent.height);
            }
    // Without a minimum of ink the bounds checks above would also pass on an empty picture.
    EXPECT_GT(covered, 200);
}

TEST(FontGlyphSource, UnknownFaceFallsBackAndBytesThatAreNoCharacterDrawNothing)
{
    // A source built with false is expected to give hard edges: each coverage byte checked below
    // is 0 or 255, with no grey between.
    CFontGlyphSource source(false);
    ASSERT_TRUE(source.SelectFont(GlyphFont{"no such face", 14, 700, true, true}));
    GlyphImage glyph = source.RenderGlyph(platform::Utf8ToGbk("中"));
    EXPECT_GT(glyph.width, 0);
    EXPECT_GT(glyph.height, 0);
    for (int32_t i = 0; i < glyph.width * glyph.height; ++i)
        EXPECT_TRUE(glyph.coverage[i] == 0 || glyph.coverage[i] == 255);
    GlyphImage broken = source.RenderGlyph("\xFF\x01");
    // Bytes that form no character give an image with null coverage, so a caller has to test the
    // pointer before reading it.
    EXPECT_EQ(broken.coverage, nullptr);
    // The face is a known one here, so it is the size of 0 that gets refused.
    EXPECT_FALSE(source.SelectFont(GlyphFont{"SimSun", 0, 400, false, false}));
}

}  // namespace
