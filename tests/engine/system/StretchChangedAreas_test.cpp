// A device picture that holds the whole stretch of the last frame, redone only where the frame
// changed, in whole cache lines around the changes: afterwards it is the whole stretch of the new
// frame byte for byte, on every row-loop path, with rows that start on a line and rows that do
// not, widths that are a whole number of lines and widths that are not.
#include "engine/blit/BlitRows.h"
#include "engine/system/EngineSystem.h"
#include "tests/engine/support/BlitPathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Sizes
{
    int32_t sourceWidth, sourceHeight, width, height;
};

// Pixel storage whose first pixel lies the given number of pixels past a 64-byte boundary.
class PlacedPixels
{
public:
    PlacedPixels(size_t count, size_t pixelsPastLine) : m_Storage(count + 32)
    {
        void* start = m_Storage.data();
        size_t space = m_Storage.size() * sizeof(uint32_t);
        std::align(64, sizeof(uint32_t), start, space);
        m_Pixels = static_cast<uint32_t*>(start) + pixelsPastLine;
        m_Count = count;
    }
    uint32_t* data() { return m_Pixels; }
    std::vector<uint32_t> Copy() const { return std::vector<uint32_t>(m_Pixels, m_Pixels + m_Count); }

private:
    std::vector<uint32_t> m_Storage;
    uint32_t* m_Pixels = nullptr;
    size_t m_Count = 0;
};

std::vector<uint32_t> WholeStretch(const std::vector<uint32_t>& source, const Sizes& size)
{
    std::vector<uint32_t> out(size_t(size.width) * size_t(size.height));
    StretchFrame(source.data(), size.sourceWidth, size.sourceHeight, out.data(), size.width, size.height,
                 EngineHostRect{0, 0, size.width, size.height});
    return out;
}

class StretchChangedAreasTest : public CBlitPathTest
{
};

TEST_P(StretchChangedAreasTest, ChangedRectanglesRedoneInWholeLinesGiveTheWholeStretchOfTheNewFrame)
{
    const Sizes sizes[] = {{960, 72, 1920, 108}, {480, 50, 1024, 77}, {333, 21, 1277, 37},
                           {161, 19, 100, 23},   {40, 30, 121, 91},   {64, 48, 48, 36}};
    std::mt19937 random(1920);
    for (const Sizes& size : sizes)
        for (const size_t pixelsPastLine : {size_t(0), size_t(3)}) {
            std::vector<uint32_t> source(size_t(size.sourceWidth) * size_t(size.sourceHeight));
            for (uint32_t& pixel : source)
                pixel = random();
            PlacedPixels device(size_t(size.width) * size_t(size.height), pixelsPastLine);
            StretchFrame(source.data(), size.sourceWidth, size.sourceHeight, device.data(), size.width, size.height,
                         EngineHostRect{0, 0, size.width, size.height});
            for (int step = 0; step < 4; ++step) {
                // The frame's changes: the side edges of a row of cards, two columns each, their
                // top and bottom rows, a strip on the right edge and a block anywhere.
                std::vector<EngineHostRect> changed;
                const int32_t top = int32_t(random() % uint32_t(size.sourceHeight / 2));
                const int32_t bottom = std::min(size.sourceHeight, top + 2 + int32_t(random() % 9));
                for (int32_t x = int32_t(random() % 4); x + 2 <= size.sourceWidth; x += 5 + int32_t(random() % 23))
                    changed.push_back(EngineHostRect{x, top, x + 2, bottom});
                changed.push_back(EngineHostRect{1, top - 1 < 0 ? 0 : top - 1, size.sourceWidth - 2, top});
                changed.push_back(EngineHostRect{0, bottom - 1, size.sourceWidth, bottom});
                changed.push_back(EngineHostRect{size.sourceWidth - 1, 0, size.sourceWidth, size.sourceHeight});
                const int32_t left = int32_t(random() % uint32_t(size.sourceWidth));
                const int32_t blockTop = int32_t(random() % uint32_t(size.sourceHeight));
                changed.push_back(EngineHostRect{left, blockTop, std::min(size.sourceWidth, left + 5),
                                                 std::min(size.sourceHeight, blockTop + 3)});
                std::vector<EngineHostRect> areas;
                for (const EngineHostRect& r : changed) {
                    for (int32_t y = r.top; y < r.bottom; ++y)
                        for (int32_t x = r.left; x < r.right; ++x)
                            source[size_t(y) * size_t(size.sourceWidth) + size_t(x)] = random();
                    areas.push_back(StretchedArea(r, size.sourceWidth, size.sourceHeight, size.width, size.height));
                }
                StretchChangedAreas(source.data(), size.sourceWidth, size.sourceHeight, device.data(), size.width,
                                    size.height, areas);
                ASSERT_EQ(device.Copy(), WholeStretch(source, size))
                    << size.sourceWidth << "x" << size.sourceHeight << " to " << size.width << "x" << size.height
                    << ", rows " << pixelsPastLine << " pixels past a line, step " << step;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, StretchChangedAreasTest,
                         testing::Values(BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2),
                         BlitPathName);

}  // namespace
