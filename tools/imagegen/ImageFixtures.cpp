// Writers of the small TIFF, MNG and WMF pictures: TIFF through libtiff into memory, MNG and WMF
// by hand from their chunk and record layouts.
#include "tools/imagegen/ImageFixtures.h"

#include <algorithm>
#include <cstring>
#include <tiffio.h>
#include <zlib.h>

namespace imagegen {

namespace {

// --- TIFF into memory ---

struct MemoryFile
{
    // The file's contents so far; MemoryWrite grows them as needed.
    std::vector<uint8_t> bytes;
    // One cursor shared by reading, writing and seeking. After a seek it may lie beyond the end.
    size_t position = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* out, tmsize_t length)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // At or past the end this reports 0 bytes read. Testing it first also keeps the subtraction
    // below from wrapping round.
    if (length <= 0 || file->position >= file->bytes.size())
        return 0;
    // A read is cut at the end: with 10 bytes, position 8 and length 5 it yields 2.
    const size_t n = std::min(size_t(length), file->bytes.size() - file->position);
    std::memcpy(out, file->bytes.data() + file->position, n);
    file->position += n;
    return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* data, tmsize_t length)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (length <= 0)
        return 0;
    // Grows only when the write passes the end, and a gap left by an earlier seek is filled with
    // zeros. Writes inside the file overwrite in place, which libtiff needs when it goes back to
    // fill in offsets.
    if (file->bytes.size() < file->position + size_t(length))
        file->bytes.resize(file->position + size_t(length));
    std::memcpy(file->bytes.data() + file->position, data, size_t(length));
    file->position += size_t(length);
    return length;
}

// Moves the cursor without touching the bytes and returns the new absolute position. An offset
// that is neither relative to the cursor nor to the end is taken from the start.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (whence == SEEK_CUR)
        offset += file->position;
    else if (whence == SEEK_END)
        offset += file->bytes.size();
    file->position = size_t(offset);
    return offset;
}

// Nothing to release, as the MemoryFile belongs to WriteTiff and its bytes are still needed after
// the close.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }

// Opens a TIFF on a local buffer, lets writeRows set the tags and rows, and returns the finished
// bytes. An empty result means that the open or the callback failed.
template <typename WriteRows>
std::vector<uint8_t> WriteTiff(WriteRows&& writeRows)
{
    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("fixture", "w", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                                nullptr, nullptr);
    if (!tiff)
        return {};
    const bool ok = writeRows(tiff);
    // Must come before the bytes are taken, because closing writes out the pending data and the
    // directory.
    TIFFClose(tiff);
    return ok ? file.bytes : std::vector<uint8_t>();
}

// --- chunk and record helpers ---

void PutU16Le(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Low half first: 0x9AC6CDD7 becomes D7 CD C6 9A.
void PutU32Le(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16Le(out, uint16_t(v));
    PutU16Le(out, uint16_t(v >> 16));
}

void PutU32Be(std::vector<uint8_t>& out, uint32_t v)
{
    // High byte first, so 1000 becomes 00 00 03 E8. The shift must be signed, since the loop ends
    // when it drops to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// One PNG/MNG chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    // The length counts the data alone, without type or CRC.
    PutU32Be(out, uint32_t(data.size()));
    // Kept as an index because the inserts below may move the buffer and would leave a pointer
    // dangling.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, uInt(out.size() - typeAt));
    PutU32Be(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> WriteTiffRgba(int width, int height, const std::vector<uint8_t>& rgba, bool alpha)
{
    // The input has four bytes a pixel even when alpha is false; any other size gives an empty
    // result.
    if (rgba.size() != size_t(width) * size_t(height) * 4)
        return {};
    return WriteTiff([&](TIFF* tiff) {
        // Also the number of bytes copied from each pixel below, so with 3 the alpha byte is
        // simply left behind.
        const uint16_t samples = alpha ? 4 : 3;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        // Two rows a strip, so a picture of more than two rows has several strips: height 5 gives
        // three, the last with one row.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
        if (alpha) {
            // Says that the fourth sample is alpha and that the colours are not multiplied by it.
            const uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), kinds);
        }
        std::vector<uint8_t> row(size_t(width) * samples);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                std::memcpy(&row[size_t(x) * samples], &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], samples);
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
        return true;
    });
}

std::vector<uint8_t> WriteTiffPalette(int width, int height, int bits, const std::vector<uint8_t>& indices,
                                      const std::vector<uint8_t>& paletteRgb)
{
    // Each index should also be below 1 << bits, since the packing below does not mask it and a
    // larger one can spill into its neighbour's bits.
    if (indices.size() != size_t(width) * size_t(height) || bits < 1 || bits > 8)
        return {};
    return WriteTiff([&](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_PALETTE));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_PACKBITS));
        const size_t entries = size_t(1) << bits;
        // The colour map needs 1 << bits entries a channel whatever the palette's length, so a
        // shorter palette leaves the rest black.
        std::vector<uint16_t> red(entries, 0), green(entries, 0), blue(entries, 0);
        for (size_t i = 0; i < entries && i * 3 + 2 < paletteRgb.size(); ++i) {
            // TIFF colour maps are 16-bit. Multiplying by 257 spreads 0..255 over the full range:
            // 255 becomes 65535 and 128 becomes 32896.
            red[i] = uint16_t(paletteRgb[i * 3] * 257);
            green[i] = uint16_t(paletteRgb[i * 3 + 1] * 257);
            blue[i] = uint16_t(paletteRgb[i * 3 + 2] * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        // Rounded up to whole bytes: 5 pixels of 4 bits are 20 bits and take 3 bytes.
        std::vector<uint8_t> row((size_t(width) * size_t(bits) + 7) / 8);
        for (int y = 0; y < height; ++y) {
            // The pixels are ORed in, so bits of the previous row would otherwise remain.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x) {
                const size_t bit = size_t(x) * size_t(bits);
                // The leftmost pixel goes into the highest bits. At 4 bits, pixel 0 is shifted by
                // 4 and pixel 1, at bit 4, by 0, so both share byte 0.
                row[bit / 8] |= uint8_t(indices[size_t(y) * size_t(width) + size_t(x)] << (8 - bits - int(bit % 8)));
            }
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
        return true;
    });
}

std::vector<uint8_t> WriteMng(int width, int height, uint32_t ticksPerSecond, const std::vector<MngFrame>& frames,
                              bool repeatForever)
{
    // The eight signature bytes of an MNG file come before the first chunk.
    std::vector<uint8_t> out = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutU32Be(header, uint32_t(width));
    PutU32Be(header, uint32_t(height));
    PutU32Be(header, ticksPerSecond);
    PutU32Be(header, uint32_t(frames.size()));  // layers
    PutU32Be(header, uint32_t(frames.size()));  // frames
    // The total play time is in ticks: three frames of 10 ticks give 30, which at 100 ticks a
    // second is 0.3 s.
    uint32_t playTime = 0;
    for (const MngFrame& frame : frames)
        playTime += frame.delayTicks;
    PutU32Be(header, playTime);
    PutU32Be(header, 0);  // simplicity profile: not stated
    PutChunk(out, "MHDR", header);
    if (repeatForever) {
        // Repeat, then show the last frame; no delay between passes; 0x7FFFFFFF passes.
        std::vector<uint8_t> term = {3, 0};
        PutU32Be(term, 0);
        PutU32Be(term, 0x7FFFFFFFu);
        PutChunk(out, "TERM", term);
    }
    for (const MngFrame& frame : frames) {
        // One frame of the wrong size drops the whole animation, not just that frame.
        if (frame.rgba.size() != size_t(width) * size_t(height) * 4)
            return {};
        // Framing mode 1, no name, the delay changed for this and the following subframes.
        std::vector<uint8_t> fram = {1, 0, 2, 0, 0, 0};
        // The delay is written for every frame, even if unchanged, so each one states its own
        // time.
        PutU32Be(fram, frame.delayTicks);
        PutChunk(out, "FRAM", fram);
        std::vector<uint8_t> ihdr;
        PutU32Be(ihdr, uint32_t(width));
        PutU32Be(ihdr, uint32_t(height));
        ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
        PutChunk(out, "IHDR", ihdr);
        std::vector<uint8_t> raw;
        for (int y = 0; y < height; ++y) {
            // Every row starts with its filter byte, so a row 2 pixels wide takes 1 + 2 * 4 = 9
            // bytes.
            raw.push_back(0);  // filter: none
            const auto row = frame.rgba.begin() + std::ptrdiff_t(size_t(y) * size_t(width) * 4);
            raw.insert(raw.end(), row, row + std::ptrdiff_t(size_t(width) * 4));
        }
        // Goes in as the room available, the worst case for this input, and comes back from
        // compress as the size used. The buffer must then be cut, or the chunk would carry unused
        // bytes.
        uLongf packedSize = compressBound(uLong(raw.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK)
            return {};
        packed.resize(packedSize);
        PutChunk(out, "IDAT", packed);
        // Ends this frame's embedded image only; MEND after the loop ends the file.
        PutChunk(out, "IEND", {});
    }
    PutChunk(out, "MEND", {});
    return out;
}

std::vector<uint8_t> WriteWmf(int16_t width, int16_t height, uint16_t unitsPerInch,
                              const std::vector<WmfRectangle>& rectangles)
{
    std::vector<uint8_t> out;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    PutU32Le(out, 0x9AC6CDD7u);
    PutU16Le(out, 0);
    PutU16Le(out, 0);
    PutU16Le(out, 0);
    // The box runs from 0, 0 to width, height, the same area the window records below set up.
    PutU16Le(out, uint16_t(width));
    PutU16Le(out, uint16_t(height));
    PutU16Le(out, unitsPerInch);
    PutU32Le(out, 0);
    uint16_t checksum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, so the header fields must all be
    // in place by now.
    for (size_t i = 0; i < 20; i += 2)
        checksum ^= uint16_t(out[i] | (out[i + 1] << 8));
    PutU16Le(out, checksum);

    std::vector<uint8_t> records;
    uint32_t largest = 0;
    // Appends one record. Its size counts 16-bit words and includes the three words of size and
    // function, so a rectangle with four values has size 7 and the closing record 3.
    auto record = [&](uint16_t function, const std::vector<uint16_t>& words) {
        const uint32_t size = uint32_t(3 + words.size());
        largest = std::max(largest, size);
        PutU32Le(records, size);
        PutU16Le(records, function);
        for (uint16_t w : words)
            PutU16Le(records, w);
    };
    record(0x020B, {0, 0});                                      // SETWINDOWORG y, x
    record(0x020C, {uint16_t(height), uint16_t(width)});         // SETWINDOWEXT y, x
    record(0x02FA, {5, 0, 0, 0, 0});                             // CREATEPENINDIRECT: null pen
    record(0x012D, {0});                                         // SELECTOBJECT 0
    // Objects are numbered in the order they are created. The pen took 0, so this is both the next
    // brush's number and the count so far. No brush is deleted, so numbers are not reused: three
    // rectangles end with 4.
    uint16_t objects = 1;
    for (const WmfRectangle& r : rectangles) {
        // CREATEBRUSHINDIRECT: solid, colour, no hatch; it takes the next free slot.
        record(0x02FC, {0, uint16_t(r.colour), uint16_t(r.colour >> 16), 0});
        record(0x012D, {objects});                               // SELECTOBJECT
        record(0x041B, {uint16_t(r.bottom), uint16_t(r.right), uint16_t(r.top), uint16_t(r.left)});
        ++objects;
    }
    record(0x0000, {});                                          // EOF

    // Metafile header: memory metafile, 9 words, version 3, size in words, objects, largest record.
    PutU16Le(out, 1);
    PutU16Le(out, 9);
    PutU16Le(out, 0x0300);
    // Counts this 18-byte header and the records but not the placeable header. Without rectangles
    // the records take 50 bytes, giving (18 + 50) / 2 = 34 words.
    PutU32Le(out, uint32_t((18 + records.size()) / 2));
    PutU16Le(out, objects);
    PutU32Le(out, largest);
    PutU16Le(out, 0);
    // The records are collected apart and added last, because the header before them needs their
    // total size, object count and largest record.
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

}  // namespace imagegen
