// .pps picture reader: every size in the file is checked against the bytes it came with.
#include "engine/image/PpsReader.h"

#include "engine/core/EngineLog.h"
#include "engine/image/ImageDecoders.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// Inflates one zlib plane. Whatever the stream yields up to the plane's size is kept, the rest
// of the plane stays as it was: files in use carry planes that end early or run on past their
// plane, and the picture shows what they hold.
void InflatePlane(std::span<const uint8_t> coded, std::span<uint8_t> plane)
{
    if (plane.empty())
        return;
    // uncompress2 takes the plane's capacity in destLength and replaces it with the bytes it
    // produced, so a stream that ends cleanly but short still returns Z_OK. The length is
    // therefore compared as well as the result.
    uLongf destLength = uLongf(plane.size());
    uLong sourceLength = uLong(coded.size());
    const int result = uncompress2(plane.data(), &destLength, coded.data(), &sourceLength);
    if (result != Z_OK || destLength != plane.size())
        WriteLog("pps: zlib plane of %zu bytes gave %lu of %zu bytes (zlib %d); the rest is left clear", coded.size(),
                 static_cast<unsigned long>(destLength), plane.size(), result);
}

// Coding is chosen per plane, because one frame may hold a run-length colour plane beside a zlib
// alpha plane. Both ways write in place and leave the bytes they do not reach alone, so the caller
// must hand in a plane that is already cleared.
void DecodePlane(std::span<const uint8_t> coded, std::span<uint8_t> plane, int unitBytes, bool zlib)
{
    if (zlib) {
        InflatePlane(coded, plane);
        return;
    }
    bool overrun = false;
    DecodePpsRle(coded, plane, unitBytes, &overrun);
    if (overrun)
        WriteLog("pps: run-length data crosses the end of its plane; cut");
}

}  // namespace

bool PpsHeader::Read(std::span<const uint8_t> file)
{
    platform::ByteReader r(file);
    // This one length check covers all the fixed offsets below, the last field ending at byte 30
    // of 32. On failure the fields keep the values they had.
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
    delay = r.I32(4);
    colourSize = r.U32(8);
    alphaSize = r.U32(12);
    decodedSize = r.U32(16);
    return true;
}

// Each code byte holds an operation in its low two bits and a count in the upper six. Operations 2
// and 3 take one more byte as count bits 6 to 13, so counts reach 16383. Even operations are runs,
// odd ones literals. With one-byte units, 0x0C 0x41 writes 0x41 three times, 0x09 is followed by
// two literal bytes, and 0x06 0x01 starts a run of 1 + 64 = 65.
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
            // Room is counted in whole units, and op moves only by whole units, so op never passes
            // outSize and the subtraction cannot wrap. A run too long for the plane is shortened,
            // yet decoding goes on, since its coded bytes are already consumed.
            size_t room = (outSize - op) / unit;
            if (count > room) {
                count = room;
                cut = true;
            }
            if (unit == 1) {
                // An empty plane may have a null data pointer, which memset must not be given even
                // for zero bytes.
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
            // When the coded bytes run out, only whole units are taken: with 3-byte units, a
            // literal of 4 units wants 12 bytes, and if 10 are left, 9 are used. The room in the
            // plane is rounded down in the same way.
            const size_t taken = bytes <= available ? bytes : available / unit * unit;
            const size_t room = (outSize - op) / unit * unit;
            const size_t copy = std::min(taken, room);
            if (copy < bytes)
                cut = true;
            if (copy)
                std::memcpy(out + op, in + ip, copy);
            op += copy;
            // Only a shortage of input ends the loop here, as adding bytes would carry ip past
            // inSize. When just the plane was too small, ip still steps over the whole literal so
            // that the next code byte is found.
            if (taken < bytes)
                break;
            ip += bytes;
        }
    }
    if (overrun)
        *overrun = cut;
    return op;
}

// Coloured and alpha planes are decoded separately into a work buffer and then woven together
// pixel by pixel; raw frames and palettised frames without alpha go straight to output. The mode
// together with the frame's own flags picks the coding, and the frame's flags alone pick the pixel
// layout of the coded modes.
bool DecodePpsFrame(std::span<const uint8_t> frameData, const PpsFrameHeader& frame, const PpsHeader& header,
                    std::span<uint8_t> output, int mode)
{
    const size_t d = output.size();
    if (mode == PpsRaw) {
        if (d && !frameData.empty())
            std::memcpy(output.data(), frameData.data(), std::min(d, frameData.size()));
        return true;
    }
    // PpsNothing and unknown modes count as success with output untouched, so the reader carries
    // on and such frames keep the zeros of its fresh buffer.
    if (mode < PpsRle || mode > PpsMixed)
        return true;

    const bool colourZlib = mode == PpsZlib || (mode == PpsMixed && (frame.flags & PpsFrameZlib));
    // Alpha is zlib in each mode that gets this far except PpsRle; the frame's PpsFrameZlib flag
    // affects colour only.
    const bool alphaZlib = mode != PpsRle;
    const bool hasAlpha = (frame.flags & PpsFrameHasAlpha) != 0;
    // Both sizes are clipped to the bytes at hand, because subspan requires its range to lie
    // inside the span. Alpha starts where the clipped colour data ends.
    std::span<const uint8_t> colour = frameData.subspan(0, std::min<size_t>(frame.colourSize, frameData.size()));
    std::span<const uint8_t> alpha = frameData.subspan(colour.size());
    alpha = alpha.subspan(0, std::min<size_t>(frame.alphaSize, alpha.size()));
    // Interleaving covers one frame's pixels, and never more than the planes hold.
    const size_t framePixels = size_t(header.width) * size_t(header.height);

    if (frame.flags & PpsFramePalettised) {
        if (!hasAlpha) {
            // With one byte per pixel there is nothing to interleave, so the plane fills output
            // directly and is bounded by the decoded size, not by width x height.
            DecodePlane(colour, output, 1, colourZlib);
            return true;
        }
        // Half the decoded bytes are indices and half alpha. The work buffer is zeroed, so a plane
        // that ends early gives index 0 or alpha 0 for the remaining pixels.
        const size_t n = d / 2;
        std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[n * 2]());
        if (!work)
            return false;
        std::span<uint8_t> indices(work.get(), n), alphas(work.get() + n, n);
        DecodePlane(colour, indices, 1, colourZlib);
        DecodePlane(alpha, alphas, 1, alphaZlib);
        uint8_t* out = output.data();
        const size_t pixels = std::min(n, framePixels);
        for (size_t i = 0; i < pixels; ++i) {
            out[2 * i] = indices[i];
            out[2 * i + 1] = alphas[i];
        }
        return true;
    }

    // Three quarters of the work buffer hold packed colour triples and the last quarter alpha:
    // 4096 decoded bytes make 1024 pixels, with 3072 colour bytes followed by 1024 alpha bytes.
    const size_t n = d / 4;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[n * 4]());
    if (!work)
        return false;
    std::span<uint8_t> colours(work.get(), n * 3), alphas(work.get() + n * 3, n);
    DecodePlane(colour, colours, 3, colourZlib);
    if (hasAlpha)
        DecodePlane(alpha, alphas, 1, alphaZlib);
    else
        std::memset(alphas.data(), 255, n);
    const uint8_t* c = colours.data();
    const uint8_t* a = alphas.data();
    uint8_t* out = output.data();
    const size_t pixels = std::min(n, framePixels);
    for (size_t i = 0; i < pixels; ++i) {
        out[4 * i] = c[3 * i];
        out[4 * i + 1] = c[3 * i + 1];
        out[4 * i + 2] = c[3 * i + 2];
        out[4 * i + 3] = a[i];
    }
    return true;
}

// Everything is built in a local record and moved into picture only at the very end. Since picture
// is emptied first, each early return leaves it zeroed, with no half-read palette or pixels.
uint32_t ReadPpsPicture(std::span<const uint8_t> file, PictureInfo& picture)
{
    FreePicture(picture);
    PpsHeader header;
    if (!header.Read(file)) {
        WriteLog("pps: no pps header in %zu bytes", file.size());
        return 0;
    }
    const platform::ByteReader r(file);
    const bool knownMode = header.mode >= PpsRaw && header.mode <= PpsMixed;
    if (!knownMode)
        WriteLog("pps: unknown mode %d; its frames are left clear", header.mode);
    if (header.frameCount == 0 || header.width == 0 || header.height == 0) {
        WriteLog("pps: empty picture (%d frames of %dx%d)", header.frameCount, header.width, header.height);
        return 0;
    }

    PictureInfo result;
    result.width = header.width;
    result.height = header.height;
    result.key = header.key;
    result.frameCount = header.frameCount;
    result.flags = header.flags;
    result.paletteCount = header.paletteCount;

    // Frames are placed by their own decoded sizes, as the header's total says; drawing reads
    // width x height x depth per frame, so the buffer is made at least that large whatever the
    // header's total says.
    const uint64_t frameBytes = uint64_t(header.width) * header.height * uint64_t(result.BytesPerPixel());
    const uint64_t layoutBytes = frameBytes * header.frameCount;
    const uint64_t bufferBytes = std::max<uint64_t>(header.totalSize, layoutBytes);
    // The image decoders' limit holds here too: a caller that lowered it (to feed many hostile
    // files) gets no larger picture from a .pps than from any other format.
    if (bufferBytes > std::min<uint64_t>(kPpsMaxDecodedBytes, ImageByteLimit())) {
        WriteLog("pps: %llu decoded bytes (%dx%d x %d frames) refused", static_cast<unsigned long long>(bufferBytes),
                 header.width, header.height, header.frameCount);
        return 0;
    }
    if (header.totalSize != layoutBytes)
        WriteLog("pps: header total %u differs from %dx%d x %d frames x %d bytes (%llu); %llu bytes are kept",
                 header.totalSize, header.width, header.height, header.frameCount, result.BytesPerPixel(),
                 static_cast<unsigned long long>(layoutBytes), static_cast<unsigned long long>(bufferBytes));

    // From here position is the offset of the next unread part of the file: palette or name, then
    // each frame header with its data, then the trailer.
    size_t position = kPpsHeaderBytes;
    // The named palette wins when both palette flags are set, and no palette bytes are then
    // expected in the file.
    if (header.flags & PictureNamedPalette) {
        if (!r.Has(position, kPpsPaletteNameBytes)) {
            WriteLog("pps: palette name cut short");
            return 0;
        }
        // A name that fills the whole field has no terminator; it ends with the field.
        result.paletteName = r.CString(position, kPpsPaletteNameBytes);
        position += kPpsPaletteNameBytes;
        // No byte-sized index can equal 256, so an unkeyed picture cannot lose pixels to a
        // leftover key value from the header.
        if (!(header.flags & PictureKeyed))
            result.key = kNoPaletteKey;
    } else if (header.flags & PictureOwnPalette) {
        // The stored count, not the clamped one, decides how far position moves. With 300 entries,
        // 768 bytes are copied but 900 are skipped, which keeps the first frame header in the
        // right place.
        const size_t bytes = size_t(header.paletteCount) * 3;
        if (!r.Has(position, bytes)) {
            WriteLog("pps: palette of %d entries cut short", header.paletteCount);
            return 0;
        }
        if (header.paletteCount > 256) {
            WriteLog("pps: palette of %d entries; the first 256 are used", header.paletteCount);
            result.paletteCount = 256;
        }
        result.ownPalette.reset(new uint8_t[kPaletteBytes]());
        std::memcpy(result.ownPalette.get(), file.data() + position, size_t(result.paletteCount) * 3);
        position += bytes;
    }

    // Walk the frame headers first, so that nothing is allocated for a file whose frames do not
    // fit in it or in the pixel buffer. Only what would be read past the file or written past the
    // buffer is refused; other differences are logged and read as the file has them.
    struct FrameSpan
    {
        PpsFrameHeader header;
        size_t data;
        size_t dataBytes;  // bytes handed to the frame decoder
        uint64_t output;   // where the frame starts in the pixel buffer
    };
    std::vector<FrameSpan> frames;
    frames.reserve(header.frameCount);
    uint64_t output = 0;
    for (int k = 0; k < header.frameCount; ++k) {
        FrameSpan span;
        // The min keeps the offset within what subspan allows. At the end of the file it yields an
        // empty span, which the header's length check rejects.
        if (!span.header.Read(file.subspan(std::min(position, file.size())))) {
            WriteLog("pps: frame %d header lies past the end of the file", k);
            return 0;
        }
        span.data = position + kPpsFrameHeaderBytes;
        // Added in 64 bits, since two 32-bit sizes could wrap to a small sum. The subtraction
        // below cannot wrap, because reading the header proved that the file reaches span.data.
        const uint64_t storedBytes = uint64_t(span.header.colourSize) + span.header.alphaSize;
        if (storedBytes > file.size() - span.data) {
            WriteLog("pps: frame %d data (%llu bytes) lies past the end of the file", k,
                     static_cast<unsigned long long>(storedBytes));
            return 0;
        }
        const uint64_t decoded = span.header.decodedSize;
        // Output never exceeds bufferBytes from one pass to the next, so each frame accepted here
        // can later be written without another bounds check.
        if (output + decoded > bufferBytes) {
            WriteLog("pps: frame %d (%llu bytes at %llu) would end past the %llu-byte picture", k,
                     static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(output),
                     static_cast<unsigned long long>(bufferBytes));
            return 0;
        }
        if (decoded != frameBytes)
            WriteLog("pps: frame %d decodes to %u bytes, not %llu", k, span.header.decodedSize,
                     static_cast<unsigned long long>(frameBytes));
        span.dataBytes = size_t(storedBytes);
        if (header.mode == PpsRaw && storedBytes < decoded) {
            // Raw frames are copied at their decoded size from where their data begins.
            if (decoded > file.size() - span.data) {
                WriteLog("pps: raw frame %d needs %llu bytes; the file ends first", k,
                         static_cast<unsigned long long>(decoded));
                return 0;
            }
            WriteLog("pps: raw frame %d stores %llu of its %llu bytes; the bytes after it are copied", k,
                     static_cast<unsigned long long>(storedBytes), static_cast<unsigned long long>(decoded));
            span.dataBytes = size_t(decoded);
        }
        if (header.mode >= PpsRle && knownMode && span.header.BytesPerPixel() != result.BytesPerPixel())
            WriteLog("pps: frame %d pixel layout (%d bytes) differs from the picture's (%d)", k,
                     span.header.BytesPerPixel(), result.BytesPerPixel());
        span.output = output;
        frames.push_back(span);
        output += decoded;
        // The next header follows the stored bytes even when a raw frame copies more. If a frame
        // stores 60 bytes but decodes to 100, 100 are copied while position moves by 60.
        position = span.data + size_t(storedBytes);
    }
    uint32_t trailer = 0;
    // The trailer is checked before the pixel buffer is allocated, so a file cut short here costs
    // no large allocation.
    if ((header.flags & PictureTrailer) && !r.ReadU32(position, trailer)) {
        WriteLog("pps: trailer lies past the end of the file");
        return 0;
    }

    // The cast loses nothing, as bufferBytes was held to 64 MiB above. The buffer is zeroed
    // because short frames, skipped modes and space past the last frame are never written.
    result.size = uint32_t(bufferBytes);
    result.pixels.reset(new (std::nothrow) uint8_t[size_t(bufferBytes)]());
    if (!result.pixels) {
        WriteLog("pps: out of memory for %llu bytes", static_cast<unsigned long long>(bufferBytes));
        return 0;
    }
    bool oddDelays = false;
    // A 64-bit sum holds 65535 delays of any 32-bit value. It serves only the log message, and odd
    // delays do not reject the picture.
    int64_t delaySum = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const FrameSpan& span = frames[k];
        std::span<const uint8_t> data = file.subspan(span.data, span.dataBytes);
        std::span<uint8_t> out(result.pixels.get() + span.output, size_t(span.header.decodedSize));
        if (!DecodePpsFrame(data, span.header, header, out, header.mode)) {
            WriteLog("pps: frame %zu could not be decoded", k);
            return 0;
        }
        // Delays are kept as stored; the animation code guards its own arithmetic.
        if (header.flags & PictureDelays) {
            result.delays.push_back(span.header.delay);
            oddDelays = oddDelays || span.header.delay < 0;
            delaySum += span.header.delay;
        }
    }
    if ((header.flags & PictureDelays) && (oddDelays || delaySum <= 0))
        WriteLog("pps: frame delays are negative or sum to %lld", static_cast<long long>(delaySum));
    if (header.flags & PictureTrailer) {
        // A trailer of 0x00120034 gives extraHigh 0x12 and extraLow 0x34.
        result.extraHigh = uint16_t(trailer >> 16);
        result.extraLow = uint16_t(trailer & 0xFFFF);
    }
    // The size returned is at least 1, since empty pictures were turned away earlier, so 0 always
    // means failure. shownRows is still empty at this point; NoteShownRows works it out from the
    // finished pixels.
    picture = std::move(result);
    return picture.size;
}
