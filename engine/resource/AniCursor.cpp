// .ani, .cur and .ico readers.
#include "engine/resource/AniCursor.h"

#include "platform/ByteView.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using platform::ByteReader;

// Turns the bytes of an animated or still cursor file into top-down BGRA frames plus timed steps.
// CAniCursor::Read walks the RIFF chunks, gathers rates and sequence on the way, and hands each
// icon chunk to ReadIconImage, which ranks the directory entries and passes their bytes to
// DecodePng or DecodeDib. The steps are built after the walk, so rates, sequence and frames may
// come in any order. TakeCursor moves the result out and leaves the reader empty, so GetFrames and
// GetSteps are of use only before it.
constexpr uint32_t FourCc(const char (&text)[5])
{
    // The first character lands in the lowest byte, the order in which RIFF stores its 32-bit
    // numbers: "RIFF" gives 0x46464952.
    return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16) |
           (uint32_t(uint8_t(text[3])) << 24);
}

// A jiffy is a sixtieth of a second.
int JiffiesToMs(uint32_t jiffies)
{
    // A zero rate would make a step without duration, so it becomes one jiffy: 1 * 1000 / 60 = 16
    // ms.
    if (jiffies == 0)
        jiffies = 1;
    if (jiffies > 60u * 60u)  // an hour per frame is plenty
        jiffies = 60u * 60u;
    // With jiffies held to 3600 the product is at most 3,600,000 and fits 32 bits; results run
    // from 16 to 60000 ms, rounded down.
    return int(jiffies * 1000u / 60u);
}

// libpng reads the header first, so the size is checked before a pixel buffer is allocated. The
// frame is written only after the whole image has decoded.
bool DecodePng(ByteReader image, CursorFrame& out)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, image.Data(), image.Size()))
        return false;
    if (png.width == 0 || png.height == 0 || png.width > uint32_t(kMaxCursorSide) ||
        png.height > uint32_t(kMaxCursorSide)) {
        // An image that was begun but not finished still holds libpng's read state, which must be
        // released by hand.
        png_image_free(&png);
        return false;
    }
    // Has to be set before PNG_IMAGE_SIZE, which depends on it. libpng converts any colour type to
    // this layout; 256 x 256 pixels take 262144 bytes.
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    out.width = int(png.width);
    out.height = int(png.height);
    out.pixels = std::move(pixels);
    return true;
}

// A device-independent bitmap of a cursor file: the colour rows, then the 1-bit mask rows, both
// bottom-up and padded to 4 bytes; the header's height counts both.
bool DecodeDib(ByteReader image, CursorFrame& out)
{
    uint32_t headerSize = image.U32(0);
    if (headerSize < 40 || !image.Has(0, headerSize))
        return false;
    int32_t width = image.I32(4);
    int32_t doubleHeight = image.I32(8);
    uint16_t bitCount = image.U16(14);
    uint32_t compression = image.U32(16);
    uint32_t coloursUsed = image.U32(32);
    // The stored height covers picture and mask, so 64 means 32 rows and 1 would leave none.
    // Negative heights, which mark top-down bitmaps, are refused.
    if (width <= 0 || width > kMaxCursorSide || doubleHeight <= 1 || doubleHeight > 2 * kMaxCursorSide)
        return false;
    int32_t height = doubleHeight / 2;
    // Compression 3 puts three channel masks after the header. They are stepped over, not read:
    // the channels are taken as B, G, R, A.
    if (compression != 0 && !(compression == 3 && bitCount == 32))
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;

    size_t paletteEntries = 0;
    if (bitCount <= 8) {
        // A count of 0 means a full palette and a larger count is cut to it: at 4 bits, both 0 and
        // 300 give 16 entries.
        size_t full = size_t(1) << bitCount;
        paletteEntries = coloursUsed == 0 || coloursUsed > full ? full : coloursUsed;
    }
    size_t paletteOffset = headerSize + (compression == 3 ? 12 : 0);
    size_t colourOffset = paletteOffset + paletteEntries * 4;
    // Rows are rounded up to whole 32-bit words: 17 pixels at 24 bits give (408 + 31) / 32 * 4 =
    // 52 bytes.
    size_t colourStride = (size_t(width) * bitCount + 31) / 32 * 4;
    size_t maskStride = (size_t(width) + 31) / 32 * 4;
    size_t maskOffset = colourOffset + colourStride * size_t(height);
    if (!image.Has(colourOffset, colourStride * size_t(height)))
        return false;
    // Some writers leave the mask out; the picture is then opaque (or keeps its own alpha).
    bool hasMask = image.Has(maskOffset, maskStride * size_t(height));

    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    bool anyAlpha = false;
    for (int32_t row = 0; row < height; ++row) {
        // Output row 0 comes from the last stored row, which turns the bottom-up file into
        // top-down pixels.
        size_t source = colourOffset + colourStride * size_t(height - 1 - row);
        size_t mask = maskOffset + maskStride * size_t(height - 1 - row);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t b = 0, g = 0, r = 0, a = 255;
            if (bitCount == 32) {
                size_t at = source + size_t(x) * 4;
                b = image.U8(at);
                g = image.U8(at + 1);
                r = image.U8(at + 2);
                a = image.U8(at + 3);
                // One non-zero alpha anywhere keeps the file's own alpha channel and leaves the
                // mask unused.
                anyAlpha = anyAlpha || a != 0;
            } else if (bitCount == 24) {
                size_t at = source + size_t(x) * 3;
                b = image.U8(at);
                g = image.U8(at + 1);
                r = image.U8(at + 2);
            } else {
                size_t bit = size_t(x) * bitCount;
                uint8_t byte = image.U8(source + bit / 8);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 gives bit 4 and a
                // shift of 8 - 4 - 4 = 0.
                unsigned shift = unsigned(8 - bitCount - bit % 8);
                size_t index = (byte >> shift) & ((1u << bitCount) - 1);
                // An index past a shortened palette leaves the pixel black.
                if (index < paletteEntries) {
                    size_t at = paletteOffset + index * 4;
                    b = image.U8(at);
                    g = image.U8(at + 1);
                    r = image.U8(at + 2);
                }
            }
            if (hasMask && bitCount != 32) {
                bool transparent = (image.U8(mask + size_t(x) / 8) >> (7 - x % 8)) & 1;
                // A masked pixel with colour inverts the screen under it; shown here as black,
                // which keeps such cursors (the text beam) visible on any table colour.
                if (transparent) {
                    // Has to come before the colour is cleared, since it depends on it.
                    a = (b | g | r) ? 255 : 0;
                    b = g = r = 0;
                }
            }
            uint8_t* pixel = &out.pixels[(size_t(row) * size_t(width) + size_t(x)) * 4];
            pixel[0] = b;
            pixel[1] = g;
            pixel[2] = r;
            pixel[3] = a;
        }
    }
    // A 32-bit picture without any alpha takes its transparency from the mask.
    if (bitCount == 32 && !anyAlpha) {
        for (int32_t row = 0; row < height; ++row) {
            size_t mask = maskOffset + maskStride * size_t(height - 1 - row);
            for (int32_t x = 0; x < width; ++x) {
                bool transparent = hasMask && ((image.U8(mask + size_t(x) / 8) >> (7 - x % 8)) & 1);
                out.pixels[(size_t(row) * size_t(width) + size_t(x)) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return true;
}

}  // namespace

// Tries the directory entries from best to worst until one decodes, so a damaged large picture
// falls back to a smaller one. When none decodes, out is left untouched.
bool ReadIconImage(std::span<const uint8_t> bytes, CursorFrame& out)
{
    ByteReader file(bytes);
    uint16_t type = file.U16(2);
    uint16_t count = file.U16(4);
    if (!file.Has(0, 6) || file.U16(0) != 0 || (type != 1 && type != 2) || count == 0)
        return false;

    struct Candidate
    {
        size_t entry;
        int area;
        int depth;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < count; ++i) {
        // Entries of 16 bytes follow the 6-byte header. If the count promises more than the file
        // holds, those present are still used.
        size_t at = 6 + i * 16;
        if (!file.Has(at, 16))
            break;
        // A side of 256 does not fit a byte and is stored as 0.
        int side = file.U8(at) ? file.U8(at) : 256;
        int rows = file.U8(at + 1) ? file.U8(at + 1) : 256;
        // In a cursor file this field holds the hot spot's y, so depth ranks icons only.
        int depth = type == 1 ? file.U16(at + 6) : 0;
        candidates.push_back({at, side * rows, depth});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.area != b.area ? a.area > b.area : a.depth > b.depth;
    });
    for (const Candidate& candidate : candidates) {
        uint32_t size = file.U32(candidate.entry + 8);
        uint32_t offset = file.U32(candidate.entry + 12);
        // The signature comparison below reads 8 bytes, so a shorter image is skipped.
        if (!file.Has(offset, size) || size < 8)
            continue;
        ByteReader image = file.Sub(offset, size);
        CursorFrame frame;
        static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bool decoded = std::memcmp(image.Data(), kPngSignature, 8) == 0 ? DecodePng(image, frame)
                                                                        : DecodeDib(image, frame);
        if (!decoded)
            continue;
        if (type == 2) {
            // Keeps the hot spot inside the decoded picture: x = 40 in a frame 32 wide becomes 31.
            frame.hotX = std::min<int>(file.U16(candidate.entry + 4), frame.width - 1);
            frame.hotY = std::min<int>(file.U16(candidate.entry + 6), frame.height - 1);
        } else {
            frame.hotX = frame.width / 2;
            frame.hotY = frame.height / 2;
        }
        out = std::move(frame);
        return true;
    }
    return false;
}

bool CAniCursor::Read(std::span<const uint8_t> bytes)
{
    m_Frames.clear();
    m_Steps.clear();
    ByteReader file(bytes);
    if (file.U32(0) != FourCc("RIFF") || file.U32(8) != FourCc("ACON"))
        return false;
    // The RIFF size may claim more than the file holds; only what is there is read.
    size_t end = std::min<uint64_t>(uint64_t(file.U32(4)) + 8, file.Size());

    uint32_t headerSteps = 0;
    uint32_t defaultRate = 0;
    bool haveHeader = false;
    std::vector<uint32_t> rates;
    std::vector<uint32_t> sequence;
    auto readList = [&](size_t at, uint32_t size, std::vector<uint32_t>& list) {
        // Cuts an overlong list and ignores a tail of fewer than 4 bytes; a repeated chunk
        // replaces the earlier list.
        size_t n = std::min<size_t>(size / 4, kMaxCursorSteps);
        list.clear();
        for (size_t i = 0; i < n; ++i)
            list.push_back(file.U32(at + i * 4));
    };

    size_t offset = 12;
    while (offset + 8 <= end) {
        uint32_t id = file.U32(offset);
        uint32_t size = file.U32(offset + 4);
        size_t data = offset + 8;
        // The loop condition keeps data at or below end, so this subtraction cannot wrap.
        if (size > end - data)
            break;  // a chunk cut short ends the file
        if (id == FourCc("anih") && size >= 36) {
            haveHeader = true;
            headerSteps = file.U32(data + 8);
            defaultRate = file.U32(data + 28);
        } else if (id == FourCc("rate")) {
            readList(data, size, rates);
        } else if (id == FourCc("seq ")) {
            readList(data, size, sequence);
        } else if (id == FourCc("LIST") && size >= 4 && file.U32(data) == FourCc("fram")) {
            size_t listEnd = data + size;
            size_t inner = data + 4;
            while (inner + 8 <= listEnd && m_Frames.size() < kMaxCursorFrames) {
                uint32_t innerId = file.U32(inner);
                uint32_t innerSize = file.U32(inner + 4);
                if (innerSize > listEnd - (inner + 8))
                    break;
                if (innerId == FourCc("icon")) {
                    CursorFrame frame;
                    auto chunk = file.Bytes(inner + 8, innerSize);
                    if (ReadIconImage({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()}, frame))
                        m_Frames.push_back(std::move(frame));
                    else
                        m_Frames.push_back(CursorFrame{});  // keeps the numbering of later frames
                }
                inner += 8 + size_t(innerSize) + (innerSize & 1);
            }
        }
        // Chunks start on even offsets: a size of 5 is followed by one pad byte that the size does
        // not count.
        offset = data + size_t(size) + (size & 1);
    }

    if (!haveHeader)
        return false;
    // Frames that did not read are dropped from the steps, not shown as empty pictures.
    size_t stepCount = sequence.empty() ? m_Frames.size() : sequence.size();
    // The header can shorten the animation but not lengthen it: with 4 sequence entries, 3 header
    // steps give 3 and 9 give 4.
    if (headerSteps != 0 && headerSteps < stepCount)
        stepCount = headerSteps;
    stepCount = std::min(stepCount, kMaxCursorSteps);
    for (size_t i = 0; i < stepCount; ++i) {
        size_t frame = sequence.empty() ? i : sequence[i];
        if (frame >= m_Frames.size() || m_Frames[frame].pixels.empty())
            continue;
        // Rates go by step, not by frame, so a frame shown twice can have two delays, and a
        // dropped step does not shift later rates.
        uint32_t rate = i < rates.size() ? rates[i] : defaultRate;
        m_Steps.push_back(CursorStep{int(frame), JiffiesToMs(rate)});
    }
    if (m_Steps.empty()) {
        m_Frames.clear();
        return false;
    }
    return true;
}

CCursor CAniCursor::TakeCursor()
{
    CCursor cursor;
    cursor.frames = std::move(m_Frames);
    cursor.steps = std::move(m_Steps);
    // Move assignment does not promise to empty its source, so both lists are cleared explicitly.
    m_Frames.clear();
    m_Steps.clear();
    return cursor;
}
