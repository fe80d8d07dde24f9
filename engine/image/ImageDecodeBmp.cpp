// BMP files and ICO icons: device-independent bitmaps of 1, 4, 8, 16, 24 and 32 bits, plain,
// bit-field or run-length coded; icons take their first image (a DIB with its AND mask, or PNG).
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <bit>

namespace {

// Turns a bitmap file, or the first image of an icon, into a DecodedImage with top-down rows of
// palette indices or B, G, R bytes. DecodeBmp and DecodeIco check their containers and hand over
// to DecodeDib, except that an icon holding a PNG goes to DecodePng. DecodeDib works in a fixed
// order: header, channel masks, size and format checks, palette, pixels, then the icon's alpha.
// Run-length data first passes through DecodeRle into bottom-up indices, which are flipped
// afterwards. DecodeDib builds its result locally and moves it out only on success, so a refused
// bitmap leaves the caller's image as it was.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// Where one colour channel sits in a pixel value: mask 0x03E0 gives shift 5 and 5 bits.
struct ChannelMask
{
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    void Set(uint32_t m)
    {
        mask = m;
        // A zero mask is kept apart because countr_zero would give 32, and shifting a 32-bit value
        // by 32 is undefined.
        shift = m ? std::countr_zero(m) : 0;
        bits = m ? std::popcount(m >> shift) : 0;
    }
    // Scales the channel to 0..255, rounding down: in a 5-bit channel 16 becomes 16 * 255 / 31 =
    // 131, and 31 becomes 255. The early return for an empty mask also prevents a division by
    // zero.
    uint8_t Extract(uint32_t value) const
    {
        if (!bits)
            return 0;
        uint32_t v = (value & mask) >> shift;
        uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // The product needs 64 bits, since a channel wider than 24 bits times 255 no longer fits
        // in 32.
        return uint8_t(uint64_t(v) * 255 / max);
    }
};

// Run-length coded 8- or 4-bit pixels into indices (rows bottom-up as stored).
bool DecodeRle(platform::ByteReader data, int width, int height, bool four, std::vector<uint8_t>& indices)
{
    // Pixels that the data jumps over or never reaches keep index 0.
    indices.assign(size_t(width) * size_t(height), 0);
    size_t p = 0;
    int x = 0, y = 0;
    auto put = [&](uint8_t value) {
        // x moves on even when the pixel is clipped, so an overlong run is cut at the right edge
        // and does not wrap into the next row.
        if (x < width && y < height)
            indices[size_t(y) * size_t(width) + size_t(x)] = value;
        ++x;
    };
    // Data that ends between two codes simply ends the picture; only a literal run cut short makes
    // the decode fail.
    while (data.Has(p, 2) && y < height) {
        uint8_t count = data.U8(p), value = data.U8(p + 1);
        p += 2;
        if (count > 0) {
            // A 4-bit run alternates the two halves of the byte, high half first: count 5 with
            // value 0x12 gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(four ? uint8_t((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!data.Has(p, 2))
                break;
            // A jump is relative to the current position, and x is not reset as it is at the end
            // of a line.
            x += data.U8(p);
            y += data.U8(p + 1);
            p += 2;
        } else {
            // Values from 3 upwards announce that many literal pixels; five 4-bit pixels take 3
            // bytes.
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            if (!data.Has(p, bytes))
                return false;
            for (int i = 0; i < value; ++i) {
                uint8_t b = data.U8(p + (four ? size_t(i) / 2 : size_t(i)));
                put(four ? uint8_t((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            // Literal runs are padded to an even length, so 3 bytes of data move p by 4. Without
            // the rounding the pad byte would be read as the next code.
            p += (bytes + 1) & ~size_t(1);
        }
    }
    return true;
}

}  // namespace

// A DIB at dib (info header first); pixels at pixelOffset from the start of file, or right after
// the palette when pixelOffset is 0. With icon set, the height counts XOR and AND bitmaps and the
// AND mask becomes the alpha channel.
static bool DecodeDib(platform::ByteReader file, size_t dib, size_t pixelOffset, bool icon, DecodedImage& image)
{
    const uint32_t headerSize = file.U32(dib);
    if (!file.Has(dib, 12) || headerSize < 12 || !file.Has(dib, headerSize)) {
        WriteLog("bmp: bitmap header cut short");
        return false;
    }
    // 64-bit values let the lowest 32-bit height be negated without overflow, and let the size be
    // judged before it is narrowed to int.
    int64_t width = 0, height = 0;
    int bpp = 0;
    uint32_t compression = kBiRgb, coloursUsed = 0;
    size_t paletteEntryBytes = 4;
    ChannelMask red, green, blue;
    // The 12-byte header has 16-bit sizes, no compression field and palette entries of 3 bytes
    // instead of 4.
    if (headerSize == 12) {
        width = file.U16(dib + 4);
        height = file.I16(dib + 6);
        bpp = file.U16(dib + 10);
        paletteEntryBytes = 3;
    } else {
        if (headerSize < 40) {
            WriteLog("bmp: bitmap header of %u bytes", headerSize);
            return false;
        }
        width = file.I32(dib + 4);
        height = file.I32(dib + 8);
        bpp = file.U16(dib + 14);
        compression = file.U32(dib + 16);
        coloursUsed = file.U32(dib + 32);
    }
    size_t paletteStart = dib + headerSize;
    if (compression == kBiBitfields) {
        // Headers of 52 bytes or more contain the masks; with a shorter one they follow the
        // header, and the palette start moves 12 bytes on.
        size_t masks = headerSize >= 52 ? dib + 40 : paletteStart;
        if (!file.Has(masks, 12)) {
            WriteLog("bmp: bit-field masks cut short");
            return false;
        }
        red.Set(file.U32(masks));
        green.Set(file.U32(masks + 4));
        blue.Set(file.U32(masks + 8));
        if (headerSize < 52)
            paletteStart += 12;
    } else if (bpp == 16) {
        // Without masks of its own a 16-bit pixel holds 5 bits for each channel, and the top bit
        // is ignored.
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    } else if (bpp == 32) {
        red.Set(0x00FF0000);
        green.Set(0x0000FF00);
        blue.Set(0x000000FF);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    // Halved once the sign is gone: an icon whose header says 32x64 is a 32x32 picture.
    if (icon)
        height /= 2;
    if (!ImageSizeAllowed(width, height)) {
        WriteLog("bmp: %lldx%lld refused", static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        WriteLog("bmp: %d bits per pixel are not supported", bpp);
        return false;
    }
    if ((compression == kBiRle8 && bpp != 8) || (compression == kBiRle4 && bpp != 4) ||
        (compression == kBiBitfields && bpp != 16 && bpp != 32) || compression > kBiBitfields) {
        WriteLog("bmp: compression %u with %d bits is not supported", compression, bpp);
        return false;
    }
    const int w = int(width), h = int(height);
    DecodedImage result;
    result.width = w;
    result.height = h;
    if (bpp <= 8) {
        // A count of 0, or one larger than the depth can address, means the full table, such as
        // 256 entries for 8 bits.
        uint32_t entries = coloursUsed && coloursUsed <= (1u << bpp) ? coloursUsed : (1u << bpp);
        if (!file.Has(paletteStart, entries * paletteEntryBytes)) {
            WriteLog("bmp: palette cut short");
            return false;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            size_t at = paletteStart + i * paletteEntryBytes;
            // Entries are stored blue first but kept as red, green, blue, the reverse of the order
            // used for pixel triples.
            result.palette.insert(result.palette.end(), {file.U8(at + 2), file.U8(at + 1), file.U8(at)});
        }
    }
    const size_t pixels = pixelOffset ? pixelOffset : paletteStart + result.palette.size() / 3 * paletteEntryBytes;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which gives (72 + 31) / 32 * 4
    // = 12 bytes.
    const size_t stride = (size_t(w) * size_t(bpp) + 31) / 32 * 4;
    DecodedFrame& frame = result.frames.emplace_back();
    const int entries = result.PaletteEntries();
    if (compression == kBiRle8 || compression == kBiRle4) {
        std::vector<uint8_t> indices;
        if (!DecodeRle(file.Sub(pixels, file.Size()), w, h, compression == kBiRle4, indices)) {
            WriteLog("bmp: run-length data cut short");
            return false;
        }
        frame.pixels.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Stored row 0 is the bottom one, so with h = 10 output row 0 comes from stored
                // row 9. An index beyond a short palette becomes 0.
                uint8_t index = indices[size_t(h - 1 - y) * size_t(w) + size_t(x)];
                frame.pixels[size_t(y) * size_t(w) + size_t(x)] = index < entries ? index : 0;
            }
    } else {
        // This one check covers all colour rows, so the loops below read them without further
        // tests.
        if (!file.Has(pixels, stride * size_t(h))) {
            WriteLog("bmp: pixel data cut short");
            return false;
        }
        frame.pixels.resize(size_t(w) * size_t(h) * (bpp <= 8 ? 1 : 3));
        for (int y = 0; y < h; ++y) {
            const size_t row = pixels + stride * size_t(topDown ? y : h - 1 - y);
            for (int x = 0; x < w; ++x) {
                const size_t out = size_t(y) * size_t(w) + size_t(x);
                if (bpp <= 8) {
                    size_t bit = size_t(x) * size_t(bpp);
                    uint8_t byte = file.U8(row + bit / 8);
                    // Pixels are packed from the high bits down. With 1 bit per pixel, x = 10 is
                    // in byte 1 and is shifted right by 8 - 1 - 2 = 5.
                    uint8_t index = uint8_t((byte >> (8 - bpp - int(bit % 8))) & ((1 << bpp) - 1));
                    frame.pixels[out] = index < entries ? index : 0;
                } else if (bpp == 24) {
                    size_t at = row + size_t(x) * 3;
                    frame.pixels[out * 3] = file.U8(at);
                    frame.pixels[out * 3 + 1] = file.U8(at + 1);
                    frame.pixels[out * 3 + 2] = file.U8(at + 2);
                } else {
                    uint32_t value = bpp == 16 ? file.U16(row + size_t(x) * 2) : file.U32(row + size_t(x) * 4);
                    frame.pixels[out * 3] = blue.Extract(value);
                    frame.pixels[out * 3 + 1] = green.Extract(value);
                    frame.pixels[out * 3 + 2] = red.Extract(value);
                }
            }
        }
        if (icon) {
            // 32-bit icons carry their own coverage; the others are cut out by the AND mask.
            const size_t maskStart = pixels + stride * size_t(h);
            // The mask has 1 bit per pixel and its own 4-byte padding: a width of 48 gives 8 bytes
            // a row, whatever the colour depth.
            const size_t maskStride = (size_t(w) + 31) / 32 * 4;
            frame.alpha.assign(size_t(w) * size_t(h), 255);
            // One nonzero fourth byte is enough to use the stored alpha. If all are zero the mask
            // decides, as the icon would otherwise be wholly transparent.
            bool ownAlpha = false;
            if (bpp == 32)
                for (int y = 0; y < h && !ownAlpha; ++y)
                    for (int x = 0; x < w; ++x)
                        if (file.U8(pixels + stride * size_t(y) + size_t(x) * 4 + 3) != 0) {
                            ownAlpha = true;
                            break;
                        }
            for (int y = 0; y < h; ++y) {
                const size_t row = size_t(h - 1 - y);
                for (int x = 0; x < w; ++x) {
                    uint8_t a = 255;
                    // A set mask bit means transparent, and the leftmost pixel is the high bit. If
                    // the mask is incomplete the pixel stays opaque.
                    if (ownAlpha)
                        a = file.U8(pixels + stride * row + size_t(x) * 4 + 3);
                    else if (file.Has(maskStart, maskStride * size_t(h)))
                        a = (file.U8(maskStart + maskStride * row + size_t(x) / 8) >> (7 - x % 8)) & 1 ? 0 : 255;
                    frame.alpha[size_t(y) * size_t(w) + size_t(x)] = a;
                }
            }
            result.alphaValid = true;
        }
    }
    image = std::move(result);
    return true;
}

bool DecodeBmp(std::span<const uint8_t> bytes, DecodedImage& image)
{
    platform::ByteReader file(bytes);
    // 14 bytes of file header plus 12 for the smallest info header must be present before fields
    // are read.
    if (!file.Has(0, 14 + 12) || file.Bytes(0, 2) != "BM") {
        WriteLog("bmp: no bitmap file header");
        return false;
    }
    uint32_t offset = file.U32(10);
    // The offset can never be 0 past this point, so DecodeDib always uses it instead of working
    // out where the palette ends.
    if (offset < 14 + 12 || offset >= bytes.size()) {
        WriteLog("bmp: pixel offset %u lies outside the file", offset);
        return false;
    }
    return DecodeDib(file, 14, offset, false, image);
}

bool DecodeIco(std::span<const uint8_t> bytes, DecodedImage& image)
{
    platform::ByteReader file(bytes);
    // Type 1 is an icon and type 2 a cursor; both have the same layout here. At least one
    // directory entry must exist.
    if (!file.Has(0, 6 + 16) || file.U16(0) != 0 || (file.U16(2) != 1 && file.U16(2) != 2) || file.U16(4) == 0) {
        WriteLog("ico: no icon directory");
        return false;
    }
    uint32_t size = file.U32(6 + 8);
    uint32_t offset = file.U32(6 + 12);
    // The minimum of 8 bytes also keeps the signature comparison below inside the data.
    if (!file.Has(offset, size) || size < 8) {
        WriteLog("ico: first image lies outside the file");
        return false;
    }
    std::span<const uint8_t> data = bytes.subspan(offset, size);
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::equal(kPng, kPng + 8, data.begin()))
        return DecodePng(data, image);
    // Inside an icon the DIB has no file header, so it starts at 0 and its pixels are looked for
    // right after the palette.
    return DecodeDib(platform::ByteReader(data), 0, 0, true, image);
}
