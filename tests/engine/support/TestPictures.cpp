// Test pictures registered through a stand-in bitmap file.
#include "tests/engine/support/TestPictures.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

// Gives tests a picture whose pixels come from a function instead of an image file. A tiny bitmap
// is written and registered only to obtain an id and an entry, whose picture is then replaced by
// one built in memory. The result is the id, or zero when no entry was made.
int32_t RegisterTestPicture(CResourceManager& resources, const std::string& name, int32_t width, int32_t height,
                            int32_t frames, const std::function<uint32_t(int32_t x, int32_t y)>& pixel,
                            std::vector<int32_t> delays)
{
    static const uint8_t bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                       0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("test_picture_" + std::to_string(::getpid()) + "_" + name + ".bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bitmap), sizeof bitmap);
    const int32_t id = resources.RegisterResource(path.string(), name, ".imge", true, 0);
    // The file can go at once, since the pixels that matter are made below.
    std::filesystem::remove(path);
    ResourceEntry* entry = resources.GetEntry(id);
    if (!entry)
        return 0;
    auto picture = std::make_unique<PictureInfo>();
    picture->id = id;
    picture->width = uint16_t(width);
    picture->height = uint16_t(height);
    picture->frameCount = uint16_t(frames);
    // Frames are stacked downwards, so pixel sees y across all of them: with height 16 and 3
    // frames, y runs to 47 and the second frame starts at 16.
    const int32_t rows = height * std::max(frames, 1);
    picture->size = uint32_t(width * rows * 4);
    picture->pixels = std::make_unique<uint8_t[]>(picture->size);
    auto* pixels = reinterpret_cast<uint32_t*>(picture->pixels.get());
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[y * width + x] = pixel(x, y);
    if (!delays.empty()) {
        // The flag is set only together with a delay list.
        picture->flags |= PictureDelays;
        picture->delays = std::move(delays);
    }
    entry->picture = std::move(picture);
    return id;
}
