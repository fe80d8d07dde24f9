// The generated assets' file formats.
#include "tools/assetgen/Formats.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace assetgen {

namespace {

// Builds each file format in memory as a plain byte vector. The helpers at the top append numbers
// in either byte order, text, and length-prefixed chunks, and the encoders are sequences of calls
// to them. Because a chunk's length stands before its contents, an encoder fills the inner buffer
// first and wraps it afterwards, and the order of the calls is the layout of the file. The picture
// writers read the canvas pixel by pixel through Get and Alpha, and the animated cursor embeds the
// output of the single cursor writer. No state survives a call.
void PutU16(Bytes& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(Bytes& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void PutBe32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The size field counts the body without the pad byte, but the pad does count towards any chunk
// wrapped around this one. A 5-byte body gets size 5 and takes 8 + 5 + 1 = 14 bytes; without the
// pad the next chunk would start at an odd offset and readers would lose their place.
void PutChunk(Bytes& out, std::string_view id, const Bytes& body)
{
    PutText(out, id);
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
}

// The length covers only the data while the checksum covers type and data together, which is why
// the two are joined before crc32 runs. The type must have four characters.
void PutPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBe32(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

}  // namespace

Bytes EncodePng(const Canvas& canvas)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBe32(header, uint32_t(canvas.Width()));
    PutBe32(header, uint32_t(canvas.Height()));
    // Eight bits a channel, colour type 6, then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutPngChunk(out, "IHDR", header);
    Bytes raw;
    raw.reserve(size_t(canvas.Height()) * (size_t(canvas.Width()) * 4 + 1));
    for (int y = 0; y < canvas.Height(); ++y) {
        // Each row starts with its filter type, 0 for unfiltered bytes; this is the extra byte a
        // row in the reserve above.
        raw.push_back(0);
        for (int x = 0; x < canvas.Width(); ++x) {
            const Rgb colour = canvas.Get(x, y);
            const uint8_t alpha = canvas.Alpha(x, y);
            // See-through pixels carry no colour, so the file does not show the key.
            raw.push_back(alpha ? colour.r : 0);
            raw.push_back(alpha ? colour.g : 0);
            raw.push_back(alpha ? colour.b : 0);
            raw.push_back(alpha);
        }
    }
    // compressBound gives the worst case, so the buffer is large enough before the real size is
    // known. compress2 reads packedSize as the capacity and overwrites it with the length used, so
    // the resize has to come after the call.
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    PutPngChunk(out, "IDAT", packed);
    PutPngChunk(out, "IEND", {});
    return out;
}

Bytes EncodeBmp(const Canvas& canvas)
{
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const uint32_t stride = (uint32_t(canvas.Width()) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(canvas.Height());
    Bytes out;
    PutText(out, "BM");
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // first pixel written below.
    PutU32(out, 54 + imageSize);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, uint32_t(canvas.Width()));
    PutU32(out, uint32_t(canvas.Height()));
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, imageSize);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    // A positive height in the header means the bottom row comes first, so the rows are walked
    // upwards.
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        for (int x = 0; x < canvas.Width(); ++x) {
            const Rgb colour = canvas.Alpha(x, y) ? canvas.Get(x, y) : kKey;
            out.push_back(colour.b);
            out.push_back(colour.g);
            out.push_back(colour.r);
        }
        // Padding is measured from the row's own start, not from the file's, because the 54 header
        // bytes are not a multiple of four.
        out.resize(rowStart + stride, 0);
    }
    return out;
}

// The image is built before the directory because the directory entry states its size. Icon and
// cursor differ only in the type number and in the two fields that hold either planes and bit
// depth or the hot spot.
Bytes EncodeIcon(const Canvas& canvas, bool cursor, int hotX, int hotY)
{
    const auto width = uint32_t(canvas.Width()), height = uint32_t(canvas.Height());
    // One mask bit a pixel, with rows rounded up to 32 bits: 32 pixels take 4 bytes, 33 take 8.
    const uint32_t maskStride = ((width + 31) / 32) * 4;
    Bytes image;
    PutU32(image, 40);
    PutU32(image, width);
    PutU32(image, height * 2);  // colour rows and mask rows
    PutU16(image, 1);
    PutU16(image, 32);
    PutU32(image, 0);
    PutU32(image, width * height * 4 + maskStride * height);
    PutU32(image, 0);
    PutU32(image, 0);
    PutU32(image, 0);
    PutU32(image, 0);
    for (int y = int(height) - 1; y >= 0; --y)
        for (int x = 0; x < int(width); ++x) {
            const uint8_t alpha = canvas.Alpha(x, y);
            // See-through pixels are written black, because a set mask bit leaves the screen
            // unchanged only where the colour is zero.
            const Rgb colour = alpha ? canvas.Get(x, y) : Rgb{};
            image.push_back(colour.b);
            image.push_back(colour.g);
            image.push_back(colour.r);
            image.push_back(alpha);
        }
    for (int y = int(height) - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < int(width); ++x)
            if (!canvas.Alpha(x, y))
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        image.insert(image.end(), row.begin(), row.end());
    }
    Bytes out;
    PutU16(out, 0);
    PutU16(out, cursor ? 2 : 1);
    PutU16(out, 1);
    // The size fields are single bytes, and the format writes 256 as 0.
    out.push_back(uint8_t(width >= 256 ? 0 : width));
    out.push_back(uint8_t(height >= 256 ? 0 : height));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, cursor ? uint32_t(hotX) : 1);
    PutU16(out, cursor ? uint32_t(hotY) : 32);
    PutU32(out, uint32_t(image.size()));
    // The picture starts after the 6-byte directory header and its single 16-byte entry.
    PutU32(out, 22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

Bytes EncodeAni(const std::vector<AniFrame>& frames, int jiffiesPerFrame)
{
    Bytes header;
    // The header's own size: nine 32-bit fields, this one included.
    PutU32(header, 36);
    PutU32(header, uint32_t(frames.size()));  // frames
    PutU32(header, uint32_t(frames.size()));  // steps
    PutU32(header, 0);                        // width, height, bits, planes: taken from the frames
    PutU32(header, 0);
    PutU32(header, 0);
    PutU32(header, 0);
    PutU32(header, uint32_t(jiffiesPerFrame));
    PutU32(header, 1);  // the frames are icon records
    Bytes rates;
    // One rate for each step, all equal to the default in the header, so the count must match the
    // steps field.
    for (size_t i = 0; i < frames.size(); ++i)
        PutU32(rates, uint32_t(jiffiesPerFrame));
    Bytes frameList;
    // The list type stands inside the LIST body, so the chunk's size covers it; "ACON" and "WAVE"
    // are placed in their RIFF bodies the same way.
    PutText(frameList, "fram");
    for (const AniFrame& frame : frames)
        PutChunk(frameList, "icon", EncodeIcon(frame.picture, true, frame.hotX, frame.hotY));
    Bytes body;
    PutText(body, "ACON");
    PutChunk(body, "anih", header);
    PutChunk(body, "rate", rates);
    PutChunk(body, "LIST", frameList);
    Bytes out;
    PutChunk(out, "RIFF", body);
    return out;
}

Bytes EncodeWav(std::span<const int16_t> samples, int rate)
{
    Bytes format;
    // Format 1 is uncompressed PCM, followed by one channel.
    PutU16(format, 1);
    PutU16(format, 1);
    PutU32(format, uint32_t(rate));
    // Bytes a second, then bytes a sample frame and bits a sample. These must agree: at 22050 Hz
    // the byte rate is 44100.
    PutU32(format, uint32_t(rate) * 2);
    PutU16(format, 2);
    PutU16(format, 16);
    Bytes data;
    data.reserve(samples.size() * 2);
    for (int16_t sample : samples)
        PutU16(data, uint16_t(sample));
    Bytes body;
    PutText(body, "WAVE");
    PutChunk(body, "fmt ", format);
    PutChunk(body, "data", data);
    Bytes out;
    PutChunk(out, "RIFF", body);
    return out;
}

namespace {

// Collects 7-bit groups lowest first and writes them highest first, with the top bit set on all
// but the last byte. 200 becomes 0x81 0x48. The do loop makes 0 come out as one byte, and five
// groups hold any 32-bit value.
void PutVarLength(Bytes& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && count < 5);
    for (int i = count - 1; i >= 0; --i)
        out.push_back(uint8_t(groups[i] | (i ? 0x80 : 0)));
}

}  // namespace

Bytes EncodeMidi(const std::vector<MidiNote>& notes, int ticksPerQuarter, int microsecondsPerQuarter,
                 const std::vector<std::pair<int, int>>& channelPrograms)
{
    struct Event
    {
        int tick;
        int order;  // note offs before note ons at the same tick
        Bytes bytes;
    };
    std::vector<Event> events;
    for (const MidiNote& note : notes) {
        const auto channel = uint8_t(note.channel & 0x0F);
        events.push_back({note.startTicks, 1, {uint8_t(0x90 | channel), uint8_t(note.key & 0x7F), uint8_t(note.velocity & 0x7F)}});
        events.push_back({note.startTicks + note.lengthTicks, 0, {uint8_t(0x80 | channel), uint8_t(note.key & 0x7F), 0}});
    }
    // Ends go before starts at the same tick, so a key struck again just as it is released is not
    // cut off by its own earlier end. The stable sort keeps the input order among equal events.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    Bytes track;
    PutVarLength(track, 0);
    // The tempo is a 24-bit number, high byte first: 500000 microseconds is written 07 A1 20.
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
                               uint8_t(microsecondsPerQuarter)});
    // Programs are set at tick 0 ahead of the notes, so the first note already sounds with its
    // instrument.
    for (const auto& [channel, program] : channelPrograms) {
        PutVarLength(track, 0);
        track.push_back(uint8_t(0xC0 | (channel & 0x0F)));
        track.push_back(uint8_t(program & 0x7F));
    }
    int now = 0;
    for (const Event& event : events) {
        // Times are stored as differences from the previous event. This relies on the sort above
        // and on starts of 0 or later, as a negative difference would turn into a huge unsigned
        // wait.
        PutVarLength(track, uint32_t(event.tick - now));
        now = event.tick;
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
    }
    PutVarLength(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    Bytes out;
    PutText(out, "MThd");
    PutBe32(out, 6);
    out.insert(out.end(), {0, 0, 0, 1, uint8_t(ticksPerQuarter >> 8), uint8_t(ticksPerQuarter)});
    PutText(out, "MTrk");
    PutBe32(out, uint32_t(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

namespace {

// Writes bits most significant first.
class BitWriter
{
public:
    explicit BitWriter(Bytes& out) : m_Out(out) {}
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            // A byte is added only when a bit needs it, so the output never ends in an unused
            // byte. Put(1, 3) into an empty buffer writes 001 and leaves 0x20.
            if (m_Used == 0)
                m_Out.push_back(0);
            if ((value >> i) & 1)
                m_Out.back() |= uint8_t(0x80 >> m_Used);
            m_Used = (m_Used + 1) % 8;
            ++m_Count;
        }
    }
    int Count() const { return m_Count; }

private:
    // Borrowed, so the buffer must outlive the writer.
    Bytes& m_Out;
    int m_Used = 0;
    int m_Count = 0;
};

}  // namespace

// A frame lasts 1152 / 44100 s, about 26 ms. 1000 ms gives 38 frames, or 38 * 417 = 15846 bytes,
// and the shortest request still gives one frame.
Bytes EncodeToneMp3(int milliseconds, int fromHz, int toHz)
{
    // MPEG-1 layer III, mono, 44.1 kHz, 128 kbit/s: 417-byte frames of two granules of 576
    // spectral lines. Each granule holds one line (a value of 1, Huffman table 1, no scale
    // factors), so the stream decodes to a tone that glides from one pitch to the other and
    // fades by the global gain. Lines are 44100 / 2 / 576 Hz apart.
    const int frames = std::max(1, milliseconds * 44100 / 1152 / 1000);
    const int granules = frames * 2;
    Bytes out;
    for (int frame = 0; frame < frames; ++frame) {
        int lines[2], gains[2];
        for (int g = 0; g < 2; ++g) {
            const int index = frame * 2 + g;
            // Runs from 0 at the first granule to exactly 1 at the last, so the glide ends on
            // toHz.
            const double t = granules > 1 ? double(index) / double(granules - 1) : 0.0;
            const double hz = fromHz + (toHz - fromHz) * t;
            lines[g] = std::clamp(int(hz / (44100.0 / 2 / 576) + 0.5), 1, 500);
            // Gain 210 is a value of 1.0; four steps halve the amplitude.
            gains[g] = std::clamp(int(205 - 24 * t), 0, 255);
        }
        // Main data first, to know the side information's lengths.
        Bytes main;
        BitWriter mainBits(main);
        int lengths[2];
        for (int g = 0; g < 2; ++g) {
            const int before = mainBits.Count();
            const int line = lines[g];
            for (int pair = 0; pair < line / 2; ++pair)
                mainBits.Put(1, 1);  // (0, 0)
            if (line % 2 == 0)
                mainBits.Put(1, 2);  // (1, 0)
            else
                mainBits.Put(1, 3);  // (0, 1)
            mainBits.Put(0, 1);      // the sign: positive
            lengths[g] = mainBits.Count() - before;
        }
        const size_t start = out.size();
        out.insert(out.end(), {0xFF, 0xFB, 0x90, 0xC4});  // layer III, no CRC, 128k, 44.1k, mono
        Bytes side;
        BitWriter sideBits(side);
        sideBits.Put(0, 9);  // main data begins in this frame
        sideBits.Put(0, 5);
        sideBits.Put(0, 4);  // no scale factors shared between granules
        for (int g = 0; g < 2; ++g) {
            sideBits.Put(uint32_t(lengths[g]), 12);
            sideBits.Put(uint32_t(lines[g] / 2 + 1), 9);  // pairs up to and with the line
            sideBits.Put(uint32_t(gains[g]), 8);
            sideBits.Put(0, 4);  // scale factors of no bits
            sideBits.Put(0, 1);  // long blocks
            sideBits.Put(1, 5);  // table 1 in all three regions
            sideBits.Put(1, 5);
            sideBits.Put(1, 5);
            // The region sizes can stay 0 because all three regions use the same table.
            sideBits.Put(0, 4);
            sideBits.Put(0, 3);
            sideBits.Put(0, 1);
            sideBits.Put(0, 1);
            sideBits.Put(0, 1);
        }
        out.insert(out.end(), side.begin(), side.end());
        out.insert(out.end(), main.begin(), main.end());
        // The zero fill brings the frame to the length its header implies, which is where a
        // decoder looks for the next header. Header and side information take 4 + 17 bytes.
        out.resize(start + 417, 0);
    }
    return out;
}

}  // namespace assetgen
