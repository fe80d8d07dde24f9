// TGA pictures: colour-mapped, true-colour and grey, plain or run-length coded.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <string_view>

namespace {

// Decodes TGA pictures into top-down, left-to-right frames. DecodeTga checks the header, reads or
// steps over the colour map, and brings the pixel data into one buffer in file order, expanding
// run-length packets if needed. A last pass then reorders the pixels and converts them to palette
// indices or BGR triples, with alpha taken from 32-bit pixels. Put555 serves both 2-byte map
// entries and 2-byte pixels. The caller's image is replaced only after everything has succeeded.
void Put555(uint16_t value, uint8_t* bgr)
{
    // Repeating the top three bits at the bottom makes the full range reachable: 31 becomes 248 +
    // 7 = 255, 16 becomes 132, and 0 stays 0.
    auto expand = [](unsigned v) { return uint8_t((v << 3) | (v >> 2)); };
    bgr[0] = expand(value & 0x1F);
    bgr[1] = expand((value >> 5) & 0x1F);
    bgr[2] = expand((value >> 10) & 0x1F);
}

}  // namespace

bool DecodeTga(std::span<const uint8_t> bytes, DecodedImage& image)
{
    platform::ByteReader file(bytes);
    if (!file.Has(0, 18)) {
        WriteLog("tga: header cut short");
        return false;
    }
    const int idLength = file.U8(0);
    const int mapType = file.U8(1);
    const int type = file.U8(2);
    const int mapFirst = file.U16(3);
    const int mapLength = file.U16(5);
    const int mapBits = file.U8(7);
    const int width = file.U16(12);
    const int height = file.U16(14);
    const int depth = file.U8(16);
    const int descriptor = file.U8(17);
    const bool rle = type >= 9;
    // Run-length types are the plain ones plus 8, so 9, 10 and 11 become 1, 2 and 3. Other values
    // fall outside that range and are refused.
    const int base = rle ? type - 8 : type;
    if (base < 1 || base > 3 || !ImageSizeAllowed(width, height)) {
        WriteLog("tga: type %d of %dx%d is not supported", type, width, height);
        return false;
    }
    const bool mapped = base == 1, grey = base == 3;
    if ((mapped || grey) ? depth != 8 : (depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
        WriteLog("tga: %d bits for type %d are not supported", depth, type);
        return false;
    }
    size_t p = 18 + size_t(idLength);
    DecodedImage result;
    result.width = width;
    result.height = height;
    if (mapType == 1) {
        // Rounds up to whole bytes, so entries of 15 and 16 bits both take 2.
        const size_t entryBytes = size_t((mapBits + 7) / 8);
        if (entryBytes < 2 || entryBytes > 4 || !file.Has(p, entryBytes * size_t(mapLength))) {
            WriteLog("tga: colour map cut short or of %d bits", mapBits);
            return false;
        }
        // A true-colour or grey picture may carry a map as well. It is then only checked for
        // length and stepped over.
        if (mapped) {
            if (mapFirst + mapLength > 256 || mapLength == 0) {
                WriteLog("tga: colour map of %d entries from %d", mapLength, mapFirst);
                return false;
            }
            // Pixels index the palette from 0 while the map may start later, so the entries before
            // mapFirst are filled with black. With mapFirst 16 and mapLength 16 the palette has 32
            // entries.
            result.palette.assign(size_t(mapFirst + mapLength) * 3, 0);
            for (int i = 0; i < mapLength; ++i) {
                size_t at = p + size_t(i) * entryBytes;
                uint8_t bgr[3];
                if (entryBytes == 2) {
                    Put555(file.U16(at), bgr);
                } else {
                    bgr[0] = file.U8(at);
                    bgr[1] = file.U8(at + 1);
                    bgr[2] = file.U8(at + 2);
                }
                uint8_t* rgb = &result.palette[size_t(mapFirst + i) * 3];
                rgb[0] = bgr[2];
                rgb[1] = bgr[1];
                rgb[2] = bgr[0];
            }
        }
        p += entryBytes * size_t(mapLength);
    } else if (mapped) {
        WriteLog("tga: colour-mapped picture without a colour map");
        return false;
    }
    if (grey)
        for (int i = 0; i < 256; ++i)
            result.palette.insert(result.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});

    const size_t pixelBytes = size_t((depth + 7) / 8);
    const size_t count = size_t(width) * size_t(height);
    // A run packet of 1 + pixelBytes bytes yields at most 128 pixels.
    if (rle ? count > uint64_t(bytes.size() - std::min(p, bytes.size())) * 128 : !file.Has(p, count * pixelBytes)) {
        WriteLog("tga: pixel data cut short");
        return false;
    }
    std::vector<uint8_t> stored(count * pixelBytes);
    if (!rle) {
        std::copy_n(bytes.begin() + long(p), stored.size(), stored.begin());
    } else {
        size_t out = 0;
        while (out < stored.size()) {
            if (!file.Has(p, 1)) {
                WriteLog("tga: run-length data cut short");
                return false;
            }
            const uint8_t packet = file.U8(p++);
            const size_t n = size_t(packet & 0x7F) + 1;
            // Packets may run across rows, and the last one may hold more pixels than the picture
            // needs. Since out grows by whole pixels, at least one pixel fits while the loop runs,
            // so each packet makes progress.
            const size_t take = std::min(n, (stored.size() - out) / pixelBytes);
            if (packet & 0x80) {
                if (!file.Has(p, pixelBytes))
                    return false;
                // Repeats the single stored pixel take times; the input then moves on by that one
                // pixel.
                for (size_t k = 0; k < take; ++k, out += pixelBytes)
                    std::copy_n(bytes.begin() + long(p), pixelBytes, stored.begin() + long(out));
                p += pixelBytes;
            } else {
                // A raw packet must be present in full, even when only part of it is copied.
                if (!file.Has(p, n * pixelBytes))
                    return false;
                std::copy_n(bytes.begin() + long(p), take * pixelBytes, stored.begin() + long(out));
                out += take * pixelBytes;
                p += n * pixelBytes;
            }
        }
    }

    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    result.alphaValid = depth == 32;
    DecodedFrame& frame = result.frames.emplace_back();
    const bool indexed = mapped || grey;
    frame.pixels.resize(count * (indexed ? 1 : 3));
    if (result.alphaValid)
        frame.alpha.resize(count);
    const int entries = result.PaletteEntries();
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up unless the descriptor says otherwise: in a picture 4 rows
        // high, output row 0 then comes from stored row 3.
        const int sy = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const int sx = rightToLeft ? width - 1 - x : x;
            const uint8_t* in = stored.data() + (size_t(sy) * size_t(width) + size_t(sx)) * pixelBytes;
            const size_t out = size_t(y) * size_t(width) + size_t(x);
            if (indexed) {
                // An index beyond the palette falls back to entry 0.
                frame.pixels[out] = in[0] < entries ? in[0] : 0;
            } else if (pixelBytes == 2) {
                // The 16-bit value is stored low byte first: bytes 00 7C make 0x7C00, which is
                // full red.
                Put555(uint16_t(in[0] | (in[1] << 8)), &frame.pixels[out * 3]);
            } else {
                frame.pixels[out * 3] = in[0];
                frame.pixels[out * 3 + 1] = in[1];
                frame.pixels[out * 3 + 2] = in[2];
                if (result.alphaValid)
                    frame.alpha[out] = in[3];
            }
        }
    }
    image = std::move(result);
    return true;
}
