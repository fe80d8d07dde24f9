// A saved screenshot read back: its rows run top to bottom as the screen's did, its colours keep
// red, green and blue apart, and the 16-bit screen's 5-5-5 channels widen as they should
// (0 stays 0, 31 becomes 255, k in between 8 x (k + 1)). Four flat quarters of distinct colours
// make every fault show at the quarters' centres, whatever the JPEG rounding.
#include "engine/image/ImageLib.h"
#include "engine/image/JpegWriter.h"
#include "engine/image/PictureInfo.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 32;  // the picture; each quarter 16 x 16, whole JPEG blocks

class CFixedCapture : public IScreenCaptureSource
{
public:
    ScreenCapture capture;
    bool CaptureScreen(ScreenCapture& out) override
    {
        out = capture;
        return true;
    }
};

struct Rgb
{
    int r, g, b;
};

// Quarters in reading order: top left, top right, bottom left, bottom right.
int QuarterOf(int x, int y) { return (y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0); }

class ScreenshotReadBackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "screenshot_read_back_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        platform::SetProgramDir(folder.string() + "/");
        SetScreenCaptureSource(&source);
    }
    void TearDown() override
    {
        SetScreenCaptureSource(nullptr);
        platform::SetProgramDir("");
        std::filesystem::remove_all(folder);
    }
    // Saves the capture and reads the file back; each quarter's centre pixel.
    std::array<Rgb, 4> SaveAndReadQuarters(const char* name)
    {
        std::array<Rgb, 4> centres{};
        SaveScreenshotJpeg(name, 100);
        PictureInfo picture;
        EXPECT_TRUE(DecodePictureFile((folder / name).string(), ".jpg", picture));
        EXPECT_EQ(picture.width, kSide);
        EXPECT_EQ(picture.height, kSide);
        if (!picture.pixels || picture.width != kSide || picture.height != kSide)
            return centres;
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int x = (quarter % 2) * kSide / 2 + kSide / 4;
            const int y = (quarter / 2) * kSide / 2 + kSide / 4;
            const uint8_t* pixel = picture.pixels.get() + (size_t(y) * kSide + size_t(x)) * 4;  // B, G, R, A
            centres[size_t(quarter)] = Rgb{pixel[2], pixel[1], pixel[0]};
        }
        return centres;
    }
    static void ExpectNear(const std::array<Rgb, 4>& got, const std::array<Rgb, 4>& expected)
    {
        for (size_t quarter = 0; quarter < 4; ++quarter) {
            SCOPED_TRACE(quarter);
            EXPECT_NEAR(got[quarter].r, expected[quarter].r, 4);
            EXPECT_NEAR(got[quarter].g, expected[quarter].g, 4);
            EXPECT_NEAR(got[quarter].b, expected[quarter].b, 4);
        }
    }

    std::filesystem::path folder;
    CFixedCapture source;
};

TEST_F(ScreenshotReadBackTest, ScreenshotReadBack_ThirtyTwoBitScreenKeepsRowsAndColours)
{
    const std::array<Rgb, 4> colours = {Rgb{200, 30, 40}, Rgb{30, 200, 60}, Rgb{40, 60, 200}, Rgb{220, 220, 30}};
    // The screen's rows top to bottom, B, G, R, x per pixel, with some slack at each row's end.
    const int stride = kSide * 4 + 8;
    source.capture = {kSide, kSide, 32, stride, std::vector<uint8_t>(size_t(stride) * kSide, 0x77)};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Rgb& c = colours[size_t(QuarterOf(x, y))];
            uint8_t* pixel = source.capture.bits.data() + size_t(y) * stride + size_t(x) * 4;
            pixel[0] = uint8_t(c.b);
            pixel[1] = uint8_t(c.g);
            pixel[2] = uint8_t(c.r);
        }
    ExpectNear(SaveAndReadQuarters("shot32.jpg"), colours);
}

TEST_F(ScreenshotReadBackTest, ScreenshotReadBack_SixteenBitScreenWidensItsFiveBitChannels)
{
    // 5-bit red, green, blue per quarter, and what each becomes.
    const std::array<std::array<int, 3>, 4> channels = {{{31, 0, 10}, {0, 31, 20}, {10, 20, 31}, {20, 10, 0}}};
    const std::array<Rgb, 4> widened = {Rgb{255, 0, 88}, Rgb{0, 255, 168}, Rgb{88, 168, 255}, Rgb{168, 88, 0}};
    const int stride = kSide * 2 + 4;
    source.capture = {kSide, kSide, 16, stride, std::vector<uint8_t>(size_t(stride) * kSide, 0)};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::array<int, 3>& c = channels[size_t(QuarterOf(x, y))];
            const unsigned word = unsigned(c[0]) << 10 | unsigned(c[1]) << 5 | unsigned(c[2]);
            uint8_t* pixel = source.capture.bits.data() + size_t(y) * stride + size_t(x) * 2;
            pixel[0] = uint8_t(word);
            pixel[1] = uint8_t(word >> 8);
        }
    ExpectNear(SaveAndReadQuarters("shot16.jpg"), widened);
}

}  // namespace
