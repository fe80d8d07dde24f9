// Writer of the engine's .pps pictures and .quad palettes, so that every picture the tests and
// the game use is made by our own tools. Frames are given in their final pixel layout.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ppsenc {

struct PpsPicture
{
    uint16_t width = 0;
    uint16_t height = 0;  // of one frame
    uint32_t flags = 0;   // picture flags (keyed, named or own palette, alpha, delays, trailer)
    uint32_t key = 0;
    std::vector<uint8_t> palette;  // own palette: entries x R,G,B
    std::string paletteName;       // named palette
    std::vector<std::vector<uint8_t>> frames;  // each width x height x bytes per pixel
    std::vector<int32_t> delays;               // with the delays flag, one per frame
    uint32_t trailer = 0;                      // with the trailer flag

    bool IsPalettised() const { return (flags & 0x06) != 0; }
    int BytesPerPixel() const { return IsPalettised() ? ((flags & 0x08) ? 2 : 1) : 4; }
};

enum class ColourCoding
{
    Best,  // mode 6: per frame the smaller of run-length and zlib
    Rle,
    Zlib,
};

// The whole file in the given mode (1 to 6); an empty result when the picture is inconsistent
// (frame sizes, palette over 256 entries, a name over 32 bytes, mode out of range).
std::vector<uint8_t> EncodePps(const PpsPicture& picture, int mode, ColourCoding mixed = ColourCoding::Best);

// The run-length code of one plane in units of unitBytes (1 or 3).
std::vector<uint8_t> EncodeRle(std::span<const uint8_t> plane, int unitBytes);

// A .quad file: 32 bytes name, count, count x R,G,B.
std::vector<uint8_t> EncodeQuad(const std::string& name, std::span<const uint8_t> colours, int count);

}  // namespace ppsenc
