// imagegen: writes one small TIFF, MNG or WMF picture (the fuzz seeds and sample files).
#include "tools/imagegen/ImageFixtures.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A 4 x 3 pattern of four colours with one half-transparent pixel.
std::vector<uint8_t> Pattern(int width, int height, int shift)
{
    static const uint8_t kColours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 0, 255, 128}};
    std::vector<uint8_t> rgba;
    // Colours run in diagonals, since pixel (x, y) takes entry (x + y + shift) % 4: with shift 0,
    // row 1 comes out as entries 1, 2, 3, 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), kColours[(x + y + shift) % 4], kColours[(x + y + shift) % 4] + 4);
    return rgba;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: imagegen tif|tif-palette|mng|wmf OUT\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!std::strcmp(argv[1], "tif")) {
        bytes = imagegen::WriteTiffRgba(4, 3, Pattern(4, 3, 0), true);
    } else if (!std::strcmp(argv[1], "tif-palette")) {
        // The indices spell out the same diagonals as Pattern(4, 3, 0), and the palette repeats
        // its four colours without their alpha.
        bytes = imagegen::WriteTiffPalette(4, 3, 4, {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1},
                                           {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255});
    } else if (!std::strcmp(argv[1], "mng")) {
        // At 100 ticks per second the frames stay 0.2 s and 0.35 s; the second is shifted by one
        // so that the two differ.
        bytes = imagegen::WriteMng(4, 3, 100, {{Pattern(4, 3, 0), 20}, {Pattern(4, 3, 1), 35}});
    } else if (!std::strcmp(argv[1], "wmf")) {
        bytes = imagegen::WriteWmf(8, 6, 96, {{0, 0, 4, 6, 0x0000FF}, {4, 0, 8, 6, 0xFF0000}});
    } else {
        std::fprintf(stderr, "imagegen: unknown kind %s\n", argv[1]);
        return 2;
    }
    // A writer that failed returns no bytes, so the output is not opened then and an existing file
    // keeps its contents.
    std::FILE* out = bytes.empty() ? nullptr : std::fopen(argv[2], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::fprintf(stderr, "imagegen: could not write %s\n", argv[2]);
        return 1;
    }
    std::fclose(out);
    return 0;
}
