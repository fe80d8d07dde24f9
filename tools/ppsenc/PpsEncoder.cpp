// .pps and .quad writer.
#include "tools/ppsenc/PpsEncoder.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace ppsenc {
namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    // Low byte first, and bits above 16 are dropped, so callers keep counts within 65535: 0x1234
    // becomes 34 12.
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// One deflate stream per thread, reset for each plane: a fresh stream allocates and clears its
// window and tables, which costs more than compressing one of the small planes a skin is made of.
// A reset stream compresses exactly as a new one does.
class CDeflater
{
public:
    // The stream is already zeroed by its member initialiser here, which makes zlib use its
    // default allocator. A failed init is only remembered, and Deflate then returns an empty
    // result.
    CDeflater() { m_Ready = deflateInit(&m_Stream, Z_BEST_COMPRESSION) == Z_OK; }
    ~CDeflater()
    {
        if (m_Ready)
            deflateEnd(&m_Stream);
    }
    // The stream owns zlib's internal state through a pointer, so a copy would end the same state
    // twice.
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;

    std::vector<uint8_t> Deflate(std::span<const uint8_t> plane)
    {
        if (!m_Ready || deflateReset(&m_Stream) != Z_OK)
            return {};
        // The bound covers the worst case for this input, so a single Z_FINISH call can complete
        // the stream without a loop that grows the buffer. An empty plane still produces a few
        // bytes of stream.
        std::vector<uint8_t> out(deflateBound(&m_Stream, uLong(plane.size())));
        // zlib declares its input pointer without const unless told otherwise, but deflate only
        // reads through it.
        m_Stream.next_in = const_cast<Bytef*>(plane.data());
        m_Stream.avail_in = uInt(plane.size());
        m_Stream.next_out = out.data();
        m_Stream.avail_out = uInt(out.size());
        if (deflate(&m_Stream, Z_FINISH) != Z_STREAM_END)
            return {};
        // The buffer was sized for the worst case; total_out counts from the reset, so it is the
        // length of this plane alone.
        out.resize(m_Stream.total_out);
        return out;
    }

private:
    z_stream m_Stream{};
    bool m_Ready = false;
};

std::vector<uint8_t> Deflate(std::span<const uint8_t> plane)
{
    // Built on a thread's first call and ended when the thread exits, so threads can compress at
    // once without a lock.
    thread_local CDeflater deflater;
    return deflater.Deflate(plane);
}

void PutItem(std::vector<uint8_t>& out, int operation, size_t count)
{
    // Operation 0 is a run and 1 a literal; adding 2 marks the long form, whose second byte holds
    // the count's upper bits. A run of 5 is the byte 0x14, while a literal of 100 is 0x93 0x01 (36
    // in the first byte, plus 1 x 64).
    if (count <= 63) {
        out.push_back(uint8_t((count << 2) | size_t(operation)));
    } else {
        out.push_back(uint8_t(((count & 63) << 2) | size_t(operation + 2)));
        out.push_back(uint8_t(count >> 6));
    }
}

}  // namespace

std::vector<uint8_t> EncodeRle(std::span<const uint8_t> plane, int unitBytes)
{
    const size_t unit = size_t(unitBytes);
    const size_t units = plane.size() / unit;
    // The largest count the two-byte form can hold: 63 + 255 x 64.
    constexpr size_t kMaxCount = 16383;
    std::vector<uint8_t> out;
    auto same = [&](size_t a, size_t b) {
        for (size_t byte = 0; byte < unit; ++byte)
            if (plane[a * unit + byte] != plane[b * unit + byte])
                return false;
        return true;
    };
    size_t i = 0;
    // Units from literalStart up to i have been passed over but not yet written. They must go out
    // before any run that follows them, or the order of the plane is lost.
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t end) {
        while (literalStart < end) {
            size_t count = std::min(end - literalStart, kMaxCount);
            PutItem(out, 1, count);
            out.insert(out.end(), plane.begin() + long(literalStart * unit),
                       plane.begin() + long((literalStart + count) * unit));
            literalStart += count;
        }
    };
    while (i < units) {
        size_t run = 1;
        while (i + run < units && run < kMaxCount && same(i, i + run))
            ++run;
        // With one-byte units a run of two takes as much room as two literal bytes, and breaking
        // up a literal costs another count byte, so shorter runs stay pending. A A A B C becomes
        // 0x0C A, then 0x09 B C.
        if (run >= 3) {
            flushLiteral(i);
            PutItem(out, 0, run);
            out.insert(out.end(), plane.begin() + long(i * unit), plane.begin() + long((i + 1) * unit));
            i += run;
            literalStart = i;
        } else {
            i += run;
        }
    }
    // Units after the last run are still pending here; a plane without runs is written entirely by
    // this call.
    flushLiteral(units);
    return out;
}

std::vector<uint8_t> EncodePps(const PpsPicture& picture, int mode, ColourCoding mixed)
{
    const int bpp = picture.BytesPerPixel();
    const size_t frameBytes = size_t(picture.width) * picture.height * size_t(bpp);
    // The frame count is stored in 16 bits, hence the upper limit.
    if (mode < 1 || mode > 6 || picture.frames.empty() || picture.frames.size() > 65535)
        return {};
    for (const auto& frame : picture.frames)
        if (frame.size() != frameBytes)
            return {};
    // A named palette takes precedence when both flags are set, so the name is written and the
    // colours are not.
    const bool named = (picture.flags & 0x02) != 0;
    const bool own = !named && (picture.flags & 0x04) != 0;
    const size_t paletteCount = picture.palette.size() / 3;
    if ((own && paletteCount > 256) || (named && picture.paletteName.size() > 32))
        return {};
    if ((picture.flags & 0x10) && picture.delays.size() != picture.frames.size())
        return {};

    std::vector<uint8_t> out;
    // The fixed header is 32 bytes with every field at a set position, so the zero fields have to
    // stay. The palette name or colours follow it directly.
    out.insert(out.end(), {'p', 'p', 's', uint8_t(mode)});
    PutU32(out, picture.flags);
    PutU16(out, uint32_t(picture.frames.size()));
    PutU16(out, picture.width);
    PutU16(out, picture.height);
    PutU16(out, 0);
    PutU32(out, picture.key);
    PutU32(out, uint32_t(frameBytes * picture.frames.size()));
    PutU32(out, 0);
    // With a named palette the entry count is still stored, although its colours are left out.
    PutU16(out, uint32_t(own || named ? paletteCount : 0));
    PutU16(out, 0);
    if (named) {
        // Padded with zeros to 32 bytes; a name of exactly 32 has no terminator. The length check
        // above keeps the copy within the buffer.
        std::vector<uint8_t> name(32, 0);
        std::memcpy(name.data(), picture.paletteName.data(), picture.paletteName.size());
        out.insert(out.end(), name.begin(), name.end());
    } else if (own) {
        out.insert(out.end(), picture.palette.begin(), picture.palette.begin() + long(paletteCount * 3));
    }

    const size_t pixels = size_t(picture.width) * picture.height;
    for (size_t k = 0; k < picture.frames.size(); ++k) {
        const std::vector<uint8_t>& frame = picture.frames[k];
        uint16_t frameFlags = 0;
        std::vector<uint8_t> colourPlane, alphaPlane;
        int colourUnit = 1;
        if (picture.IsPalettised()) {
            frameFlags |= 0x01;
            // Index and alpha alternate in the frame. Split into two planes, equal indices become
            // neighbours and can form runs even where alpha varies.
            if (bpp == 2) {
                frameFlags |= 0x04;
                colourPlane.resize(pixels);
                alphaPlane.resize(pixels);
                for (size_t i = 0; i < pixels; ++i) {
                    colourPlane[i] = frame[2 * i];
                    alphaPlane[i] = frame[2 * i + 1];
                }
            } else {
                colourPlane = frame;
            }
        } else {
            // Three bytes per unit keep a pixel's colour together, so a run repeats whole pixels.
            colourUnit = 3;
            bool opaque = true;
            colourPlane.resize(pixels * 3);
            alphaPlane.resize(pixels);
            for (size_t i = 0; i < pixels; ++i) {
                colourPlane[3 * i] = frame[4 * i];
                colourPlane[3 * i + 1] = frame[4 * i + 1];
                colourPlane[3 * i + 2] = frame[4 * i + 2];
                alphaPlane[i] = frame[4 * i + 3];
                opaque = opaque && frame[4 * i + 3] == 255;
            }
            // Without an alpha plane the reader makes every pixel opaque.
            if (!opaque)
                frameFlags |= 0x04;
            else
                alphaPlane.clear();
        }

        std::vector<uint8_t> colourData, alphaData;
        switch (mode) {
        case 1:
            // Mode 1 stores the frame as it was given, with alpha still interleaved, so no
            // separate alpha plane goes with it.
            colourData = frame;
            alphaData.clear();
            break;
        case 2:
            // Mode 2 stores no pixel data: each frame is just its record, with both data sizes
            // zero.
            break;
        case 3:
            colourData = EncodeRle(colourPlane, colourUnit);
            alphaData = EncodeRle(alphaPlane, 1);
            break;
        case 4:
            colourData = EncodeRle(colourPlane, colourUnit);
            alphaData = Deflate(alphaPlane);
            break;
        case 5:
            colourData = Deflate(colourPlane);
            alphaData = Deflate(alphaPlane);
            break;
        case 6: {
            std::vector<uint8_t> rle = EncodeRle(colourPlane, colourUnit);
            std::vector<uint8_t> zlib = Deflate(colourPlane);
            // On equal sizes Best takes the run-length form. The reader learns the choice from
            // frame flag 0x20, so the flag must be set together with the data.
            bool useZlib = mixed == ColourCoding::Zlib || (mixed == ColourCoding::Best && zlib.size() < rle.size());
            colourData = useZlib ? zlib : rle;
            if (useZlib)
                frameFlags |= 0x20;
            alphaData = Deflate(alphaPlane);
            break;
        }
        }
        // Deflating an empty plane yields a non-empty stream, so the alpha data of a frame without
        // the alpha flag has to be dropped here.
        if (!(frameFlags & 0x04) || mode <= 2)
            alphaData.clear();

        // Each frame starts with a 20-byte record; its two data sizes tell where the planes end
        // and the next record begins.
        PutU16(out, frameFlags);
        PutU16(out, 0);
        PutU32(out, uint32_t((picture.flags & 0x10) ? picture.delays[k] : 0));
        PutU32(out, uint32_t(colourData.size()));
        PutU32(out, uint32_t(alphaData.size()));
        PutU32(out, uint32_t(frameBytes));
        out.insert(out.end(), colourData.begin(), colourData.end());
        out.insert(out.end(), alphaData.begin(), alphaData.end());
    }
    if (picture.flags & 0x20)
        PutU32(out, picture.trailer);
    return out;
}

std::vector<uint8_t> EncodeQuad(const std::string& name, std::span<const uint8_t> colours, int count)
{
    // The count must fit its 16-bit field, and it alone fixes the file size at 34 + 3 x count
    // bytes.
    count = std::clamp(count, 0, 65535);
    std::vector<uint8_t> out(32, 0);
    std::memcpy(out.data(), name.data(), std::min<size_t>(name.size(), 32));
    PutU16(out, uint32_t(count));
    // Surplus colours are cut and missing ones become black: 9 bytes given for a count of 4 are
    // followed by 3 zeros, 46 bytes in all.
    size_t bytes = std::min(colours.size(), size_t(count) * 3);
    out.insert(out.end(), colours.begin(), colours.begin() + long(bytes));
    out.resize(34 + size_t(count) * 3, 0);
    return out;
}

}  // namespace ppsenc
