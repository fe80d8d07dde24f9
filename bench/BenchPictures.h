// Pictures for the benchmarks: a one-pixel bitmap file registers the name with a resource
// manager, and a 32-bit picture of one colour then takes its place.
#pragma once

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

// A picture of the given size and colour in place of the tiny bitmap the manager loads; a keyed
// one has every seventh pixel of the key's colour.
inline int32_t RegisterPicture(CResourceManager& resources, const char* name, int width, int height, uint32_t pixel,
                               uint32_t flags)
{
    static const uint8_t bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                       0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 1, 2, 3, 0};
    const std::string path = "/tmp/bench_picture_" + std::to_string(::getpid()) + "_" + name + ".bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bitmap), sizeof bitmap);
    const int32_t id = resources.RegisterResource(path, name, ".imge", true, 0);
    ::unlink(path.c_str());
    ResourceEntry* entry = resources.GetEntry(id);
    if (!entry)
        return 0;
    const size_t count = size_t(width) * size_t(height);
    auto pixels = std::make_unique<uint8_t[]>(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = (i % 7 == 0 && (flags & PictureKeyed)) ? 0x00FF00FFu : pixel;
        std::memcpy(pixels.get() + i * 4, &value, 4);
    }
    auto picture = std::make_unique<PictureInfo>(PictureInfo{.id = id,
                                                             .width = uint16_t(width),
                                                             .height = uint16_t(height),
                                                             .pixels = std::move(pixels),
                                                             .size = uint32_t(count * 4),
                                                             .key = 0xFF00FF,
                                                             .frameCount = 1,
                                                             .flags = flags,
                                                             .ownPalette = {},
                                                             .paletteName = {},
                                                             .delays = {},
                                                             .extraHigh = 0,
                                                             .extraLow = 0,
                                                             .shownRows = {}});
    // As the manager's loading marks them.
    NoteShownRows(*picture);
    entry->picture = std::move(picture);
    return id;
}
