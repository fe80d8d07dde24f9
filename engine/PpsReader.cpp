// .pps picture reader: every size in the file is checked against the bytes it came with.
#include "engine/PpsReader.h"

#include "engine/EngineLog.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// Inflates one zlib plane; a stream that inflates short leaves the rest of the plane as it is.
bool InflatePlane(std::span<const uint8_t> coded, std::span<uint8_t> plane)
{
    // A plane without bytes counts as decoded, whatever its coded data holds.
    if (plane.empty())
        return true;
    // Goes in as the room in the plane; zlib reports an error rather than write past it.
    uLongf destLength = uLongf(plane.size());
    int result = uncompress(plane.data(), &destLength, coded.data(), uLong(coded.size()));
    if (result != Z_OK) {
        WriteLog("pps: zlib plane of %zu bytes failed to inflate (%d)", coded.size(), result);
        return false;
    }
    return true;
}

// The two codings fail differently: a bad zlib stream returns false, which makes ReadPpsPicture
// give up the whole file, while cut run-length data is logged and what was decoded is kept.
bool DecodePlane(std::span<const uint8_t> coded, std::span<uint8_t> plane, int unitBytes, bool zlib)
{
    if (zlib)
        return InflatePlane(coded, plane);
    bool overrun = false;
    DecodePpsRle(coded, plane, unitBytes, &overrun);
    if (overrun)
        WriteLog("pps: run-length data crosses the end of its plane; cut");
    return true;
}

}  // namespace

// Takes the fields from fixed offsets and checks just the length and the signature; ReadPpsPicture
// judges the values. On failure the fields are left as they were.
bool PpsHeader::Read(std::span<const uint8_t> file)
{
    platform::ByteReader r(file);
    if (!r.Has(0, kPpsHeaderBytes) || r.Bytes(0, 3) != "pps")
        return false;
    mode = r.U8(3);
    flags = r.U32(4);
    frameCount = r.U16(8);
    width = r.U16(10);
    height = r.U16(12);
    key = r.U32(16);
    totalSize = r.U32(20);
    paletteCount = r.U16(28);
    return true;
}

bool PpsFrameHeader::Read(std::span<const uint8_t> bytes)
{
    platform::ByteReader r(bytes);
    if (!r.Has(0, kPpsFrameHeaderBytes))
        return false;
    flags = r.U16(0);
    // Signed, so a file can hold a negative delay; ReadPpsPicture raises those to 0.
    delay = r.I32(4);
    colourSize = r.U32(8);
    alphaSize = r.U32(12);
    decodedSize = r.U32(16);
    return true;
}

// Each operation starts with a byte whose low two bits choose it and whose upper six count units:
// 0 and 2 repeat one unit, 1 and 3 copy units as they stand. With one-byte units, 0x0C 0x07 writes
// 7 three times, and 0x0D copies the next three bytes. Returns the bytes written; the rest of the
// plane is not touched, so callers hand in zeroed memory.
size_t DecodePpsRle(std::span<const uint8_t> coded, std::span<uint8_t> plane, int unitBytes, bool* overrun)
{
    const size_t unit = size_t(unitBytes);
    const uint8_t* in = coded.data();
    const size_t inSize = coded.size();
    uint8_t* out = plane.data();
    const size_t outSize = plane.size();
    size_t ip = 0;
    size_t op = 0;
    bool cut = false;
    while (ip < inSize) {
        const uint8_t c = in[ip++];
        size_t count = c >> 2;
        const int operation = c & 3;
        if (operation >= 2) {
            if (ip >= inSize) {
                cut = true;
                break;
            }
            // Operations 2 and 3 carry a second byte with the count's higher bits, up to 16383 in
            // all. 0x06 0x01 is a run of 1 + 64 = 65 units.
            count += size_t(in[ip++]) << 6;
        }
        if (operation == 0 || operation == 2) {
            // A run: one unit repeated.
            if (inSize - ip < unit) {
                cut = true;
                break;
            }
            const uint8_t* value = in + ip;
            ip += unit;
            // Room is counted in whole units, so op never passes outSize and the subtraction
            // cannot wrap. Once the plane is full, later operations are still parsed but write
            // nothing.
            size_t room = (outSize - op) / unit;
            if (count > room) {
                count = room;
                cut = true;
            }
            if (unit == 1) {
                if (count)
                    std::memset(out + op, value[0], count);
                op += count;
            } else {
                for (size_t k = 0; k < count; ++k, op += unit)
                    std::memcpy(out + op, value, unit);
            }
        } else {
            // A literal: count units copied.
            const size_t bytes = count * unit;
            const size_t available = inSize - ip;
            // When the input ends inside a literal, only whole units are taken: of 9 bytes wanted
            // with 7 left and three-byte units, 6 are copied.
            const size_t taken = bytes <= available ? bytes : available / unit * unit;
            const size_t room = (outSize - op) / unit * unit;
            const size_t copy = std::min(taken, room);
            if (copy < bytes)
                cut = true;
            if (copy)
                std::memcpy(out + op, in + ip, copy);
            op += copy;
            // At most a broken unit is left, which must not be read as a new operation.
            if (taken < bytes)
                break;
            ip += bytes;
        }
    }
    // Set for an operation cut by the end of either buffer, but not for data that merely stops
    // early between operations.
    if (overrun)
        *overrun = cut;
    return op;
}

// The size of output, not the header, decides how many pixels are decoded. Coded frames keep
// colour and alpha in separate planes, which are interleaved here into the picture's pixel layout.
bool DecodePpsFrame(std::span<const uint8_t> frameData, const PpsFrameHeader& frame, const PpsHeader& header,
                    std::span<uint8_t> output, int mode)
{
    (void)header;
    const size_t d = output.size();
    if (mode == PpsRaw) {
        if (d && !frameData.empty())
            std::memcpy(output.data(), frameData.data(), std::min(d, frameData.size()));
        return true;
    }
    // Any other mode leaves output as it is and still reports success; ReadPpsPicture refuses such
    // modes beforehand.
    if (mode < PpsRle || mode > PpsMixed)
        return true;

    const bool colourZlib = mode == PpsZlib || (mode == PpsMixed && (frame.flags & PpsFrameZlib));
    // In mixed mode the frame's flag chooses the coding of the colour plane alone; alpha is then
    // always zlib.
    const bool alphaZlib = mode != PpsRle;
    const bool hasAlpha = (frame.flags & PpsFrameHasAlpha) != 0;
    // Alpha data follows the colour data directly. Both sizes are cut to what is there, since a
    // subspan past the end is undefined.
    std::span<const uint8_t> colour = frameData.subspan(0, std::min<size_t>(frame.colourSize, frameData.size()));
    std::span<const uint8_t> alpha = frameData.subspan(colour.size());
    alpha = alpha.subspan(0, std::min<size_t>(frame.alphaSize, alpha.size()));

    if (frame.flags & PpsFramePalettised) {
        // One byte per pixel needs no interleaving, so the indices go straight into output.
        if (!hasAlpha)
            return DecodePlane(colour, output, 1, colourZlib);
        const size_t n = d / 2;
        // Zeroed, because a plane whose data ends early keeps its remaining bytes: those pixels
        // get index 0 and alpha 0.
        std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[n * 2]());
        if (!work)
            return false;
        std::span<uint8_t> indices(work.get(), n), alphas(work.get() + n, n);
        if (!DecodePlane(colour, indices, 1, colourZlib) || !DecodePlane(alpha, alphas, 1, alphaZlib))
            return false;
        uint8_t* out = output.data();
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] = indices[i];
            out[2 * i + 1] = alphas[i];
        }
        return true;
    }

    const size_t n = d / 4;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[n * 4]());
    if (!work)
        return false;
    // One block holds both planes, three colour bytes per pixel and then one alpha byte; for 2
    // pixels that is bytes 0..5 and 6..7.
    std::span<uint8_t> colours(work.get(), n * 3), alphas(work.get() + n * 3, n);
    if (!DecodePlane(colour, colours, 3, colourZlib))
        return false;
    if (hasAlpha) {
        if (!DecodePlane(alpha, alphas, 1, alphaZlib))
            return false;
    } else {
        // Without an alpha plane every pixel is fully opaque.
        std::memset(alphas.data(), 255, n);
    }
    const uint8_t* c = colours.data();
    const uint8_t* a = alphas.data();
    uint8_t* out = output.data();
    for (size_t i = 0; i < n; ++i) {
        out[4 * i] = c[3 * i];
        out[4 * i + 1] = c[3 * i + 1];
        out[4 * i + 2] = c[3 * i + 2];
        out[4 * i + 3] = a[i];
    }
    return true;
}

// Returns the decoded size, or 0 on failure. The picture is emptied first and filled only at the
// very end from a local result, so a failed read never leaves a half-filled one.
uint32_t ReadPpsPicture(std::span<const uint8_t> file, PictureInfo& picture)
{
    FreePicture(picture);
    PpsHeader header;
    if (!header.Read(file)) {
        WriteLog("pps: no pps header in %zu bytes", file.size());
        return 0;
    }
    const platform::ByteReader r(file);
    if (header.mode < PpsRaw || header.mode > PpsMixed) {
        WriteLog("pps: unknown mode %d", header.mode);
        return 0;
    }
    if (header.frameCount == 0 || header.width == 0 || header.height == 0) {
        WriteLog("pps: empty picture (%d frames of %dx%d)", header.frameCount, header.width, header.height);
        return 0;
    }

    PictureInfo result;
    result.width = header.width;
    result.height = header.height;
    result.size = header.totalSize;
    result.key = header.key;
    result.frameCount = header.frameCount;
    result.flags = header.flags;
    result.paletteCount = header.paletteCount;

    // Width times height alone can reach 65535 x 65535 = 4294836225, so the products with pixel
    // bytes and frames need 64 bits.
    const uint64_t frameBytes = uint64_t(header.width) * header.height * uint64_t(result.BytesPerPixel());
    const uint64_t totalBytes = frameBytes * header.frameCount;
    // The header's size must agree with the dimensions and stay under the limit, which also bounds
    // the pixel allocation below.
    if (totalBytes != header.totalSize || totalBytes > kPpsMaxDecodedBytes) {
        WriteLog("pps: decoded size %u does not match %dx%d x %d frames x %d bytes", header.totalSize, header.width,
                 header.height, header.frameCount, result.BytesPerPixel());
        return 0;
    }

    size_t position = kPpsHeaderBytes;
    if (header.flags & PictureNamedPalette) {
        if (!r.Has(position, kPpsPaletteNameBytes)) {
            WriteLog("pps: palette name cut short");
            return 0;
        }
        // A name that fills the whole field has no terminator; it ends with the field.
        result.paletteName = r.CString(position, kPpsPaletteNameBytes);
        position += kPpsPaletteNameBytes;
        // Without the keyed flag the header's key is not used.
        if (!(header.flags & PictureKeyed))
            result.key = kNoPaletteKey;
    } else if (header.flags & PictureOwnPalette) {
        const size_t bytes = size_t(header.paletteCount) * 3;
        if (!r.Has(position, bytes)) {
            WriteLog("pps: palette of %d entries cut short", header.paletteCount);
            return 0;
        }
        // Only 256 entries are kept, but position still moves past all of them, or the frame
        // headers would be read from palette data. With 300 entries, 768 bytes are copied and 900
        // skipped.
        if (header.paletteCount > 256) {
            WriteLog("pps: palette of %d entries; the first 256 are used", header.paletteCount);
            result.paletteCount = 256;
        }
        // The table has its full size whatever the count, with unused entries 0.
        result.ownPalette.reset(new uint8_t[kPaletteBytes]());
        std::memcpy(result.ownPalette.get(), file.data() + position, size_t(result.paletteCount) * 3);
        position += bytes;
    }

    // Walk the frame headers first, so that nothing is allocated for a file whose frames do not
    // fit in it.
    struct FrameSpan
    {
        PpsFrameHeader header;
        size_t data;
    };
    std::vector<FrameSpan> frames;
    frames.reserve(header.frameCount);
    for (int k = 0; k < header.frameCount; ++k) {
        FrameSpan span;
        // The start is clamped because a subspan past the end is undefined; at the end it is
        // empty, and Read refuses it.
        if (!span.header.Read(file.subspan(std::min(position, file.size())))) {
            WriteLog("pps: frame %d header lies past the end of the file", k);
            return 0;
        }
        span.data = position + kPpsFrameHeaderBytes;
        // Widened first, as two 32-bit sizes can add up to more than 32 bits hold.
        const uint64_t dataBytes = uint64_t(span.header.colourSize) + span.header.alphaSize;
        // The header was just found to fit, so span.data is within the file and the subtraction
        // cannot wrap.
        if (dataBytes > file.size() - span.data) {
            WriteLog("pps: frame %d data (%llu bytes) lies past the end of the file", k,
                     static_cast<unsigned long long>(dataBytes));
            return 0;
        }
        if (span.header.decodedSize != frameBytes) {
            WriteLog("pps: frame %d decodes to %u bytes, not %llu", k, span.header.decodedSize,
                     static_cast<unsigned long long>(frameBytes));
            return 0;
        }
        // DecodePpsFrame chooses its layout from the frame's flags, while output is sized from the
        // picture's, so the two must agree. Raw frames are copied as they stand and need no such
        // test.
        if (header.mode >= PpsRle && span.header.BytesPerPixel() != result.BytesPerPixel()) {
            WriteLog("pps: frame %d pixel layout does not match the picture's", k);
            return 0;
        }
        if (header.mode == PpsRaw && span.header.colourSize < frameBytes) {
            WriteLog("pps: raw frame %d holds %u of %llu bytes", k, span.header.colourSize,
                     static_cast<unsigned long long>(frameBytes));
            return 0;
        }
        frames.push_back(span);
        position = span.data + size_t(dataBytes);
    }
    uint32_t trailer = 0;
    // The trailer sits right after the last frame's data, where the walk has left position.
    if ((header.flags & PictureTrailer) && !r.ReadU32(position, trailer)) {
        WriteLog("pps: trailer lies past the end of the file");
        return 0;
    }

    // Zeroed, since a frame whose coded data ends early leaves the rest of its pixels untouched.
    result.pixels.reset(new (std::nothrow) uint8_t[size_t(totalBytes)]());
    if (!result.pixels) {
        WriteLog("pps: out of memory for %llu bytes", static_cast<unsigned long long>(totalBytes));
        return 0;
    }
    int64_t delaySum = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const FrameSpan& span = frames[k];
        std::span<const uint8_t> data = file.subspan(span.data, size_t(span.header.colourSize) + span.header.alphaSize);
        std::span<uint8_t> output(result.pixels.get() + k * frameBytes, size_t(frameBytes));
        if (!DecodePpsFrame(data, span.header, header, output, header.mode)) {
            WriteLog("pps: frame %zu could not be decoded", k);
            return 0;
        }
        // Delays are kept one per frame in frame order, and only when the picture has the flag.
        if (header.flags & PictureDelays) {
            int32_t delay = std::max(span.header.delay, 0);
            result.delays.push_back(delay);
            delaySum += delay;
        }
    }
    // Animation picks frames by time modulo the sum of the delays; a sum of 0 would stop it.
    if ((header.flags & PictureDelays) && delaySum == 0) {
        WriteLog("pps: frame delays sum to 0; 100 ms each is used");
        std::fill(result.delays.begin(), result.delays.end(), 100);
    }
    if (header.flags & PictureTrailer) {
        // A trailer of 0x00020005 gives 2 as the high half and 5 as the low.
        result.extraHigh = uint16_t(trailer >> 16);
        result.extraLow = uint16_t(trailer & 0xFFFF);
    }
    picture = std::move(result);
    return picture.size;
}
