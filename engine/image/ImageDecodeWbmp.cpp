// Wireless bitmaps (type 0): one bit per pixel, 1 white, rows padded to whole bytes.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <string_view>

namespace {

// The format's multi-byte integers: 7 bits per byte, high bit set on all but the last.
bool ReadNumber(const platform::ByteReader& file, size_t& p, uint32_t& value)
{
    value = 0;
    // Four bytes carry at most 28 bits, so the value cannot overflow; a number that continues
    // beyond them is refused. The bytes 81 00 give 1 * 128 + 0 = 128.
    for (int i = 0; i < 4; ++i) {
        if (!file.Has(p, 1))
            return false;
        uint8_t b = file.U8(p++);
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

}  // namespace

bool DecodeWbmp(std::span<const uint8_t> bytes, DecodedImage& image)
{
    platform::ByteReader file(bytes);
    size_t p = 0;
    uint32_t type = 0, width = 0, height = 0;
    // The type number is followed by a fixed header byte, which must be 0 too. It is only peeked
    // at here and stepped over afterwards.
    if (!ReadNumber(file, p, type) || type != 0 || !file.Has(p, 1) || file.U8(p) != 0) {
        WriteLog("wbmp: not a type 0 wireless bitmap");
        return false;
    }
    ++p;
    if (!ReadNumber(file, p, width) || !ReadNumber(file, p, height) || !ImageSizeAllowed(width, height)) {
        WriteLog("wbmp: size missing or refused");
        return false;
    }
    // Rounds up to whole bytes: a width of 10 takes 2 bytes per row.
    const size_t stride = (size_t(width) + 7) / 8;
    if (!file.Has(p, stride * height)) {
        WriteLog("wbmp: pixel data cut short");
        return false;
    }
    DecodedImage result;
    result.width = int(width);
    result.height = int(height);
    result.palette = {0, 0, 0, 255, 255, 255};
    DecodedFrame& frame = result.frames.emplace_back();
    frame.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            frame.pixels[size_t(y) * width + x] = (file.U8(p + y * stride + x / 8) >> (7 - x % 8)) & 1;
    image = std::move(result);
    return true;
}
