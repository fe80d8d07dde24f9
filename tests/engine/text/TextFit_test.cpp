// Caption fitting for buttons and name plates.
#include "engine/text/GlyphSource.h"
#include "engine/text/TextRenderer.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

// The cast matters where char is signed: 0xD6 would be negative there and fail the comparison. In
// GBK a high byte at the start of a character leads a pair, so the loops below ask at character
// starts and step two bytes when this is true.
bool IsHighByteAt(const std::string& text, size_t i) { return static_cast<unsigned char>(text[i]) >= 0x80; }

int HighBytes(const std::string& text)
{
    int count = 0;
    for (char c : text)
        count += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
    return count;
}

// Each letter advances half the size, 10 of 20, so the row is 10 + 28 + 10 = 48 wide. The pen
// stands at (100 - 48) / 2 = 26 and (30 - 20) / 2 = 5, which leaves gaps of 26, 28 and 26.
TEST(FitTextInBox, SpreadsAShortCaptionEvenlyOverOneRow)
{
    std::string caption = "OK";
    FontState state;
    EnginePoint pen = FitTextInBox(100, 30, caption, state, 0, 0, 0);
    EXPECT_EQ(caption, "OK");
    EXPECT_EQ(state.size, 20);
    EXPECT_EQ(state.pitch, 28);
    EXPECT_EQ(state.rowSpace, 0);
    EXPECT_EQ(pen.x, 26);
    EXPECT_EQ(pen.y, 5);
    EXPECT_EQ(state.leftMargin, 26);
}

// Two characters of size 20 make a row 40 wide, so the left margin is (60 - 40) / 2 = 10. The rows
// take 20 + 28 + 20 = 68 of the 120 height, which puts the pen at y (120 - 68) / 2 = 26.
TEST(FitTextInBox, FourChineseCharactersInATallBoxTakeTwoRows)
{
    std::string caption = platform::Utf8ToGbk("开始游戏");
    FontState state;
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
    // The substr below would throw on a caption shorter than two bytes, because its start would
    // wrap round to a huge value.
    ASSERT_GE(caption.size(), 2u);
    EXPECT_EQ(caption.substr(caption.size() - 2), "..");
    EXPECT_LT(caption.size(), 16u);
}

TEST(FitTextInBox, CuttingKeepsWholeDoubleByteCharacters)
{
    std::string caption = platform::Utf8ToGbk("中文中文中文中文中文");
    FontState state;
    FitTextInBox(50, 16, caption, state, 0, 0, 0);
    ASSERT_GE(caption.size(), 2u);
    EXPECT_EQ(caption.substr(caption.size() - 2), "..");
    // Both bytes of each of these two characters are high in GBK, so a cut through the middle of
    // one would leave an odd count.
    EXPECT_EQ(HighBytes(caption) % 2, 0);
}

TEST(FitTextInBox, FixedSizeShortensUntilTheCaptionFits)
{
    std::string caption = "ABCDEFGH";
    FontState state;
    // At size 16 a letter is 8 wide, so the eight letters need 64 of the 40 columns, while "AB.."
    // takes 32.
    FitTextInBox(40, 20, caption, state, 0, 0, 16);
    EXPECT_EQ(caption, "AB..");
    EXPECT_EQ(state.size, 16);

    std::string tiny = "ABC";
    // A letter of size 40 is 20 wide and the box only 10, so not even the first character can stay
    // and the caption ends empty.
    FitTextInBox(10, 20, tiny, state, 0, 0, 40);
    EXPECT_EQ(tiny, "");
}

// Whether fitted is what fitting may make of caption: the caption itself, its first character,
// nothing, or a front part of whole characters followed by "..".
bool IsShorteningOf(const std::string& fitted, const std::string& caption)
{
    // Steps through caption by whole characters and refuses a length that falls inside a
    // double-byte one, then compares the bytes. The first test keeps the indexing and the compare
    // within caption.
    auto wholeFront = [&](size_t length) {
        if (length > caption.size())
            return false;
        for (size_t i = 0; i < length; i += IsHighByteAt(caption, i) ? 2 : 1)
            if (i + (IsHighByteAt(caption, i) ? 2 : 1) > length)
                return false;
        return caption.compare(0, length, fitted, 0, length) == 0;
    };
    if (fitted == caption || fitted.empty())
        return true;
    // The dots are taken off before the front is checked, so "AB.." passes for "ABCDEFGH" through
    // its first two bytes.
    if (fitted.size() >= 2 && fitted.compare(fitted.size() - 2, 2, "..") == 0 && wholeFront(fitted.size() - 2))
        return true;
    // Without dots at most two bytes may remain, room for one double-byte character. Its lead byte
    // alone fails, since wholeFront(1) sees the character end at 2.
    return fitted.size() <= 2 && wholeFront(fitted.size());
}

struct FitCase
{
    const char* name;
    int32_t width;
    int32_t height;
    std::string caption;  // UTF-8
    int32_t marginX;
    int32_t marginY;
    // With 0 the size is left to FitTextInBox; 16 makes it keep size 16 and shorten the caption
    // instead.
    int32_t fixedSize;
    int32_t rows;  // the rows the caption is drawn in
};

// GoogleTest finds this by overload and prints the case name in its messages instead of the bytes
// of the struct.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitTextInBoxDrawn : public ::testing::TestWithParam<FitCase>
{
};

// The fitted caption drawn with the fitted state into its box: every character whole inside the
// box, each row centred between the sides and the rows between top and bottom.
TEST_P(FitTextInBoxDrawn, CaptionLiesWholeAndCentredInsideTheBox)
{
    const FitCase& c = GetParam();
    const std::string original = platform::Utf8ToGbk(c.caption);
    std::string caption = original;
    FontState state;
    // Captions of more than one row rely on the renderer to break them. In the 60 wide box the
    // third character would reach from 50 to 70, so it moves to the next row; with wrap off,
    // drawing would stop there.
    state.wrap = 1;
    const EnginePoint pen = FitTextInBox(c.width, c.height, caption, state, c.marginX, c.marginY, c.fixedSize);
    ASSERT_TRUE(IsShorteningOf(caption, original)) << caption;
    // IsShorteningOf accepts an empty caption, so this has to be asked separately before anything
    // is drawn.
    ASSERT_FALSE(caption.empty());

    CTextRenderer renderer;
    ASSERT_TRUE(renderer.Init(std::make_unique<CBoxGlyphSource>()));
    renderer.SetState(state);
    // The pixels start at zero, so a nonzero alpha byte afterwards marks a pixel that a character
    // covered.
    std::vector<uint32_t> pixels(size_t(c.width) * size_t(c.height));
    renderer.Draw(pixels, c.width, c.height, pen.x, pen.y, caption);

    // Every character is a solid box as wide as its advance and as tall as the size.
    int64_t cells = 0;
    // Adds up the area of all the boxes, for "OK" at size 20 two of 10 x 20, or 400 pixels. The
    // covered count can match it only if no box is clipped, left out or drawn over another.
    for (size_t i = 0; i < caption.size(); i += IsHighByteAt(caption, i) ? 2 : 1)
        cells += int64_t(IsHighByteAt(caption, i) ? state.size : (state.size + 1) / 2) * state.size;
    int64_t covered = 0;
    std::vector<int32_t> rowsWithInk;
    for (int32_t y = 0; y < c.height; ++y) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < c.width; ++x)
            if (pixels[size_t(y) * size_t(c.width) + size_t(x)] >> 24) {
                ++covered;
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0) {
            rowsWithInk.push_back(y);
            // Compares the blank columns left and right of the ink. For "OK" the ink runs from 26
            // to 73, leaving 26 on the left and 100 - 1 - 73 = 26 on the right. One column of
            // difference is allowed because an odd remainder cannot be halved.
            EXPECT_LE(std::abs(first - (c.width - 1 - last)), 1) << "row " << y << ": " << first << ".." << last;
        }
    }
    EXPECT_EQ(covered, cells) << "a character was cut or left out";
    // front() and back() below need at least one row.
    ASSERT_FALSE(rowsWithInk.empty());
    const int32_t top = rowsWithInk.front();
    const int32_t bottom = c.height - 1 - rowsWithInk.back();
    EXPECT_LE(std::abs(top - bottom), 1) << top << " above, " << bottom << " below";
    // The space between rows holds no ink and is not counted, so two rows of size 20 give 40 inked
    // lines.
    EXPECT_EQ(int32_t(rowsWithInk.size()), c.rows * state.size);
}

// The last number of each case is its expected row count. The names become part of the test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Captions, FitTextInBoxDrawn,
    ::testing::Values(FitCase{"TwoLetters", 100, 30, "OK", 0, 0, 0, 1},
                      FitCase{"TwoChineseCharacters", 80, 24, "确定", 0, 0, 0, 1},
                      FitCase{"FourChineseCharactersInAWideBox", 120, 30, "开始游戏", 0, 0, 0, 1},
                      FitCase{"FourChineseCharactersInATallBox", 60, 120, "开始游戏", 0, 0, 0, 2},
                      FitCase{"NamePlate", 90, 20, "玩家一号", 0, 0, 0, 1},
                      FitCase{"MixedCaption", 120, 28, "第1局", 0, 0, 0, 1},
                      FitCase{"GivenMargins", 80, 30, "取消", 6, 4, 0, 1},
                      FitCase{"TooLongIsCutWithDots", 60, 20, "ABCDEFGHIJKLMNOP", 0, 0, 0, 1},
                      FitCase{"TooLongChineseIsCutWithDots", 50, 16, "中文中文中文中文中文", 0, 0, 0, 1},
                      FitCase{"FixedSizeShortens", 40, 20, "ABCDEFGH", 0, 0, 16, 1}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(FitTextInBox, EmptyCaptionAndDegenerateBoxesOnlyShortenTheCaption)
{
    std::string empty;
    FontState state;
    EnginePoint pen = FitTextInBox(100, 30, empty, state, 0, 0, 0);
    EXPECT_EQ(pen, EnginePoint{});

    // Margins of half the box or more, and boxes without room: whatever size and position come
    // out, the caption only ever loses characters from its end, and drawing it stays in the box.
    for (int32_t margin : {0, 50, 1000, -1000}) {
        for (int32_t box : {0, 1, -40, 2000000000}) {
            for (const char* text : {"开始游戏", "A", "ABCDEFGHIJ"}) {
                const std::string original = platform::Utf8ToGbk(text);
                std::string caption = original;
                FontState fitted;
                fitted.wrap = 1;
                // The margins 0, 50, 1000 and -1000 give the fixed sizes 0, 5, 100 and 0, so both
                // ways of choosing a size meet the odd boxes.
                pen = FitTextInBox(box, box, caption, fitted, margin, margin, margin > 0 ? margin / 10 : 0);
                EXPECT_TRUE(IsShorteningOf(caption, original)) << box << " " << margin << " " << caption;
                // Of these boxes only the one of side 1 is drawn. A target for a negative or two
                // billion wide box could not be allocated.
                if (box <= 0 || box > 64)
                    continue;
                CTextRenderer renderer;
                ASSERT_TRUE(renderer.Init(std::make_unique<CBoxGlyphSource>()));
                renderer.SetState(fitted);
                // The 64 extra pixels lie behind the span handed to Draw and act as a guard: a
                // write past the end of the box changes one of them.
                std::vector<uint32_t> pixels(size_t(box) * size_t(box) + 64, 0x12345678u);
                renderer.Draw(std::span<uint32_t>(pixels.data(), size_t(box) * size_t(box)), box, box, pen.x, pen.y,
                              caption);
                for (size_t i = size_t(box) * size_t(box); i < pixels.size(); ++i)
                    EXPECT_EQ(pixels[i], 0x12345678u);
            }
        }
    }
}

}  // namespace
