// Caption fitting for buttons and name plates.
#include "engine/TextRenderer.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

// Counts the bytes with the top bit set; the cast matters where char is signed. In GBK a lead byte
// is always high but a second byte may be below 0x80, so an even count shows whole characters only
// for text whose second bytes are high too.
int HighBytes(const std::string& text)
{
    int count = 0;
    for (char c : text)
        count += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
    return count;
}

TEST(FitTextInBox, SpreadsAShortCaptionEvenlyOverOneRow)
{
    std::string caption = "OK";
    FontState state;
    // With a letter taken as half the size, 10 pixels, the row adds up to the box: 26 + 10 + 28 +
    // 10 + 26 = 100. The height does too: 5 + 20 + 5 = 30.
    EnginePoint pen = FitTextInBox(100, 30, caption, state, 0, 0, 0);
    EXPECT_EQ(caption, "OK");
    EXPECT_EQ(state.size, 20);
    EXPECT_EQ(state.pitch, 28);
    EXPECT_EQ(state.rowSpace, 0);
    EXPECT_EQ(pen.x, 26);
    EXPECT_EQ(pen.y, 5);
    EXPECT_EQ(state.leftMargin, 26);
}

TEST(FitTextInBox, FourChineseCharactersInATallBoxTakeTwoRows)
{
    std::string caption = platform::Utf8ToGbk("开始游戏");
    FontState state;
    // Two characters a row fill 10 + 20 + 20 + 10 = 60 across, and the two rows fill 26 + 20 + 28
    // + 20 + 26 = 120 down.
    EnginePoint pen = FitTextInBox(60, 120, caption, state, 0, 0, 0);
    EXPECT_EQ(state.size, 20);
    EXPECT_EQ(state.rowSpace, 28);
    EXPECT_EQ(state.pitch, 0);
    EXPECT_EQ(pen.x, 10);
    EXPECT_EQ(pen.y, 26);
    EXPECT_EQ(state.leftMargin, 10);
}

TEST(FitTextInBox, CaptionTooLongForTheMinimumSizeEndsInTwoDots)
{
    std::string caption = "ABCDEFGHIJKLMNOP";
    FontState state;
    FitTextInBox(60, 20, caption, state, 0, 0, 0);
    // Stops the test here if the caption is shorter, since size() - 2 would wrap around and substr
    // would throw.
    ASSERT_GE(caption.size(), 2u);
    EXPECT_EQ(caption.substr(caption.size() - 2), "..");
    EXPECT_LT(caption.size(), 16u);
}

TEST(FitTextInBox, CuttingKeepsWholeDoubleByteCharacters)
{
    // Both characters have two high bytes in GBK, so a cut through one would leave an odd count.
    std::string caption = platform::Utf8ToGbk("中文中文中文中文中文");
    FontState state;
    FitTextInBox(50, 16, caption, state, 0, 0, 0);
    ASSERT_GE(caption.size(), 2u);
    EXPECT_EQ(caption.substr(caption.size() - 2), "..");
    EXPECT_EQ(HighBytes(caption) % 2, 0);
}

TEST(FitTextInBox, FixedSizeShortensUntilTheCaptionFits)
{
    std::string caption = "ABCDEFGH";
    FontState state;
    FitTextInBox(40, 20, caption, state, 0, 0, 16);
    EXPECT_EQ(caption, "AB..");
    EXPECT_EQ(state.size, 16);

    std::string tiny = "ABC";
    // At size 40 even one letter is wider than the 10-pixel box, so the caption ends up empty,
    // without dots.
    FitTextInBox(10, 20, tiny, state, 0, 0, 40);
    EXPECT_EQ(tiny, "");
}

TEST(FitTextInBox, EmptyCaptionAndDegenerateBoxesReturnWithoutDividingByZero)
{
    std::string empty;
    FontState state;
    EnginePoint pen = FitTextInBox(100, 30, empty, state, 0, 0, 0);
    EXPECT_EQ(pen, EnginePoint{});

    // Nothing is checked on the results: the calls only have to return. Margins of 50 and 1000
    // exceed the small boxes, -1000 widens them, and twice the largest box no longer fits in 32
    // bits. The last call also passes the margin as the fixed size, so that goes negative as well.
    for (int32_t margin : {0, 50, 1000, -1000}) {
        for (int32_t box : {0, 1, -40, 2000000000}) {
            std::string caption = platform::Utf8ToGbk("开始游戏");
            FitTextInBox(box, box, caption, state, margin, margin, 0);
            std::string single = "A";
            FitTextInBox(box, 30, single, state, margin, 0, margin);
        }
    }
}

}  // namespace
