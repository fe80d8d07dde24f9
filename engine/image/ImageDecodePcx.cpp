// PCX pictures: 8-bit with the 256-colour table at the end, 24-bit as three planes, and
// 1-bit or 4-bit EGA pictures with the header's 16 colours.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <string_view>

// Turns a PCX file into top-down pixels in three stages. The header is checked first, then the
// whole pixel area is unpacked into one flat buffer, and finally that buffer is split by layout
// into palette indices or BGR triples. Palettes are stored in RGB order, unlike true-colour
// pixels. The picture is built in a local result and moved to the caller's image at the end, so a
// refused file leaves that image untouched.
bool DecodePcx(std::span<const uint8_t> bytes, DecodedImage& image)
{
    platform::ByteReader file(bytes);
    if (!file.Has(0, 128) || file.U8(0) != 0x0A || file.U8(2) > 1) {
        WriteLog("pcx: no PCX header");
        return false;
    }
    const int bits = file.U8(3);
    // The header stores the corners of a window and both ends are inclusive, hence the + 1:
    // columns 0 to 319 make a width of 320.
    const int width = int(file.U16(8)) - int(file.U16(4)) + 1;
    const int height = int(file.U16(10)) - int(file.U16(6)) + 1;
    const int planes = file.U8(65);
    const size_t lineBytes = file.U16(66);
    const bool encoded = file.U8(2) == 1;
    // The line length is per plane and may include padding, but it must hold a full row of
    // samples. At 1 bit, a width of 10 needs at least 2 bytes. The pixel loops below index by x
    // and rely on this.
    if (!ImageSizeAllowed(width, height) || lineBytes * 8 < size_t(width) * size_t(bits)) {
        WriteLog("pcx: %dx%d with %zu bytes per line refused", width, height, lineBytes);
        return false;
    }
    const bool eight = bits == 8 && (planes == 1 || planes == 3 || planes == 4);
    const bool ega = (bits == 1 && planes >= 1 && planes <= 4) || (bits == 4 && planes == 1);
    if (!eight && !ega) {
        WriteLog("pcx: %d bits in %d planes are not supported", bits, planes);
        return false;
    }
    const size_t scan = lineBytes * size_t(planes);
    // Each coded byte yields at most 63 bytes: a file too short for its size is refused before
    // anything is allocated.
    if (uint64_t(scan) * uint64_t(height) > ImageByteLimit() ||
        uint64_t(scan) * uint64_t(height) > uint64_t(bytes.size() - 128) * (encoded ? 63 : 1)) {
        WriteLog("pcx: pixel data cut short");
        return false;
    }
    std::vector<uint8_t> data(scan * size_t(height), 0);
    size_t p = 128, out = 0;
    while (out < data.size() && p < bytes.size()) {
        uint8_t b = file.U8(p++);
        size_t run = 1;
        // Two set top bits mark a run, with its length in the low six: C5 20 gives five bytes of
        // 20. A run of length zero uses up its two bytes and writes nothing.
        if (encoded && (b & 0xC0) == 0xC0) {
            run = b & 0x3F;
            if (p >= bytes.size())
                break;
            b = file.U8(p++);
        }
        // Runs may cross rows and planes because the output is flat; only the end of the buffer
        // cuts them.
        run = std::min(run, data.size() - out);
        std::fill_n(data.begin() + long(out), run, b);
        out += run;
    }
    if (out < data.size()) {
        WriteLog("pcx: pixel data cut short");
        return false;
    }

    DecodedImage result;
    result.width = width;
    result.height = height;
    DecodedFrame& frame = result.frames.emplace_back();
    const size_t count = size_t(width) * size_t(height);
    if (bits == 8 && planes == 1) {
        size_t table = bytes.size() >= 769 ? bytes.size() - 769 : 0;
        // The colour table is the file's last 768 bytes, after a marker byte. Without the marker,
        // or if it would fall inside the header, a grey ramp is used.
        if (table >= 128 && file.U8(table) == 0x0C) {
            std::string_view colours = file.Bytes(table + 1, 768);
            result.palette.assign(colours.begin(), colours.end());
        } else {
            for (int i = 0; i < 256; ++i)
                result.palette.insert(result.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
        }
        frame.pixels.resize(count);
        for (int y = 0; y < height; ++y)
            std::copy_n(data.begin() + long(size_t(y) * scan), width, frame.pixels.begin() + long(size_t(y) * size_t(width)));
    } else if (bits == 8) {
        frame.pixels.resize(count * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Each row holds its red, green and blue planes one after another. A fourth plane
                // is not read.
                const uint8_t* line = data.data() + size_t(y) * scan + size_t(x);
                uint8_t* px = &frame.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
                px[0] = line[2 * lineBytes];
                px[1] = line[lineBytes];
                px[2] = line[0];
            }
    } else {
        const int colours = bits == 1 && planes == 1 ? 2 : 16;
        if (colours == 2) {
            result.palette = {0, 0, 0, 255, 255, 255};
        } else {
            std::string_view header = file.Bytes(16, 48);
            result.palette.assign(header.begin(), header.end());
        }
        frame.pixels.resize(count);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* line = data.data() + size_t(y) * scan;
                int index = 0;
                if (bits == 4) {
                    // Even columns sit in the high half of the byte: x = 5 reads the low half of
                    // byte 2.
                    index = (line[size_t(x) / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
                } else {
                    // Each plane supplies one bit of the index, plane 0 the lowest. Bits set in
                    // planes 1 and 3 give 2 + 8 = 10.
                    for (int plane = 0; plane < planes; ++plane)
                        index |= ((line[size_t(plane) * lineBytes + size_t(x) / 8] >> (7 - x % 8)) & 1) << plane;
                }
                frame.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index < colours ? index : 0);
            }
    }
    image = std::move(result);
    return true;
}
