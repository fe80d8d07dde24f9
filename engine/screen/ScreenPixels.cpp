// Device pixel conversions of the screen's output and of the captured background.
#include "engine/screen/ScreenPixels.h"

#include "engine/blit/BlitRows.h"
#include "engine/screen/ScreenCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The rectangle cut to (0, 0, width, height) of both surfaces; empty when nothing remains.
EngineRect CutRect(EngineRect rectangle, int32_t width, int32_t height, const ScreenTarget& target)
{
    rectangle.left = std::max(rectangle.left, 0);
    rectangle.top = std::max(rectangle.top, 0);
    // The right and bottom edges stop at the smaller of the two surfaces, as the frame and the
    // target may differ in size. A rectangle beyond an edge comes back with right at or below
    // left, so callers test IsEmpty before any use.
    rectangle.right = std::min({rectangle.right, width, target.width});
    rectangle.bottom = std::min({rectangle.bottom, height, target.height});
    return rectangle;
}

// Whether a buffer of rows `width` pixels apart holds every pixel of the (cut) rectangle: a
// frame drawn a band at a time holds only the rows up to its band's bottom.
bool HoldsRows(std::span<const uint32_t> buffer, int32_t width, const EngineRect& rectangle)
{
    // The last row need only reach the rectangle's right edge: at width 100, a rectangle with
    // bottom 3 and right 40 needs 2 * 100 + 40 = 240 pixels. The rectangle must not be empty, as a
    // bottom of 0 would turn into a huge size_t.
    return buffer.size() >= size_t(rectangle.bottom - 1) * size_t(width) + size_t(rectangle.right);
}

namespace scalar {

// Bit i set where the rows differ at from + i, for i below count (at most 64).
uint64_t DifferenceBits(const uint32_t* a, const uint32_t* b, int32_t from, int32_t count)
{
    uint64_t bits = 0;
    // Each comparison is widened to 64 bits before the shift, because i can reach 63 and an int
    // could not hold that bit.
    for (int32_t i = 0; i < count; ++i)
        bits |= uint64_t(a[from + i] != b[from + i]) << i;
    return bits;
}

#include "engine/screen/ScreenCompareRuns.h"

}  // namespace scalar

// The runs header is included once inside each namespace, so one source gives a CopyRunsOfSpan for
// each DifferenceBits. The table entry is how callers choose between them at run time.
constexpr RowCompare kScalarCompare{scalar::CopyRunsOfSpan};

#if defined(__SSE2__)
namespace sse2 {

uint64_t DifferenceBits(const uint32_t* a, const uint32_t* b, int32_t from, int32_t count)
{
    uint64_t bits = 0;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Equal lanes become all ones and movemask gathers their top bits, so the mask has to be
        // inverted. If only the second of four pixels is equal, the mask is 0010, which turns into
        // 1101 and is then shifted to place i.
        const __m128i equal = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + from + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + from + i)));
        bits |= uint64_t(~unsigned(_mm_movemask_ps(_mm_castsi128_ps(equal))) & 0xFu) << i;
    }
    // The last one to three pixels are compared singly, so nothing past count is read.
    for (; i < count; ++i)
        bits |= uint64_t(a[from + i] != b[from + i]) << i;
    return bits;
}

#include "engine/screen/ScreenCompareRuns.h"

}  // namespace sse2

constexpr RowCompare kSse2Compare{sse2::CopyRunsOfSpan};
#else
// Without SSE2 the name still exists and leads to the scalar routine, so callers need no condition
// of their own.
constexpr RowCompare kSse2Compare = kScalarCompare;
#endif

}  // namespace

const RowCompare& RowCompareScalar() { return kScalarCompare; }
const RowCompare& RowCompareSse2() { return kSse2Compare; }

// Follows the blit kernels in use by comparing table addresses, so the row comparison runs on the
// same instruction set as the drawing. The AVX2 table is asked for only once that path is known to
// be available, and any path that is neither AVX2 nor scalar gets the SSE2 entry.
const RowCompare& ActiveRowCompare()
{
    const BlitRowKernels& active = ActiveBlitRowKernels();
    if (BlitPathAvailable(BlitPath::kAvx2) && &active == &GetBlitRowKernels(BlitPath::kAvx2))
        return RowCompareAvx2();
    if (&active == &GetBlitRowKernels(BlitPath::kScalar))
        return RowCompareScalar();
    return RowCompareSse2();
}

void FillPixels(std::span<uint32_t> pixels, uint32_t value)
{
    if (pixels.empty())
        return;
    const uint8_t byte = uint8_t(value);
    // memset can only repeat one byte, so it serves values whose four bytes are equal. 0xFFFFFFFF
    // passes; 0xFF000000 has low byte 0, whose product is 0, and goes on to the block copy.
    if (value == byte * 0x01010101u) {
        std::memset(pixels.data(), byte, pixels.size_bytes());
        return;
    }
    // A few pixels filled one by one, then copied on in doubling blocks until the span is full;
    // the copied block stays small enough to be read from the nearest cache every time.
    constexpr size_t kFirstPixels = 16, kBlockPixels = 1024;
    const size_t first = std::min(pixels.size(), kFirstPixels);
    std::fill_n(pixels.data(), first, value);
    for (size_t done = first; done < pixels.size();) {
        // The count is at most done, so source and destination do not overlap, as memcpy requires.
        // For 100 pixels the filled length goes 16, 32, 64 and then, with 36 left, 100.
        const size_t count = std::min({done, kBlockPixels, pixels.size() - done});
        std::memcpy(pixels.data() + done, pixels.data(), count * sizeof(uint32_t));
        done += count;
    }
}

// Writes one row in the target's format. Any size other than 2 or 3 bytes is taken as 4, so the
// destination must have room for that.
void ConvertRowToDevice(const uint32_t* source, uint8_t* destination, int32_t count, int32_t bytesPerPixel)
{
    if (count <= 0)
        return;
    switch (bytesPerPixel) {
    case 2:
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t value = PixelToRgb565(source[i]);
            // The 16-bit value is stored low byte first, one byte at a time, so the destination
            // need not be aligned. ConvertRowFromDevice reads it in the same order.
            destination[2 * i] = uint8_t(value);
            destination[2 * i + 1] = uint8_t(value >> 8);
        }
        break;
    case 3:
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t pixel = source[i];
            destination[3 * i] = uint8_t(pixel);
            destination[3 * i + 1] = uint8_t(pixel >> 8);
            destination[3 * i + 2] = uint8_t(pixel >> 16);
        }
        break;
    default:
        std::memcpy(destination, source, size_t(count) * 4);
        break;
    }
}

// The way back from ConvertRowToDevice. Three-byte pixels carry no top byte, so it is set to 255
// here, while four-byte pixels keep whatever top byte the target holds.
void ConvertRowFromDevice(const uint8_t* source, uint32_t* destination, int32_t count, int32_t bytesPerPixel)
{
    if (count <= 0)
        return;
    switch (bytesPerPixel) {
    case 2:
        for (int32_t i = 0; i < count; ++i)
            destination[i] = Rgb565ToPixel(uint16_t(source[2 * i] | (source[2 * i + 1] << 8)));
        break;
    case 3:
        for (int32_t i = 0; i < count; ++i)
            destination[i] = 0xFF000000u | uint32_t(source[3 * i]) | (uint32_t(source[3 * i + 1]) << 8) |
                             (uint32_t(source[3 * i + 2]) << 16);
        break;
    default:
        std::memcpy(destination, source, size_t(count) * 4);
        break;
    }
}

void CopyRectToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height, EngineRect rectangle,
                      const ScreenTarget& target)
{
    if (!target.IsUsable() || width <= 0 || height <= 0)
        return;
    rectangle = CutRect(rectangle, width, height, target);
    // A buffer too short for the cut rectangle leaves the target untouched; no part of the
    // rectangle is copied.
    if (rectangle.IsEmpty() || !HoldsRows(buffer, width, rectangle))
        return;
    // Buffer and target each step by their own row length. The 64-bit type keeps y * rowBytes from
    // overflowing an int on large surfaces.
    const int64_t rowBytes = target.RowBytes();
    for (int32_t y = rectangle.top; y < rectangle.bottom; ++y)
        ConvertRowToDevice(buffer.data() + size_t(y) * size_t(width) + size_t(rectangle.left),
                           target.pixels + y * rowBytes + int64_t(rectangle.left) * target.bytesPerPixel,
                           rectangle.right - rectangle.left, target.bytesPerPixel);
}

namespace {

// Changed pixels closer than this on a row make one run: each run is stretched by itself
// later, and a few equal pixels cost less than another run.
constexpr int32_t kRunGap = 8;
// More pieces than this: the changes are scattered, and the copied rectangles are cheaper to
// handle than their pieces.
constexpr size_t kMaxPieces = 1024;

}  // namespace

struct CChangedCopy::Scratch
{
    // Spans are the columns the rectangles cover on a row and runs are the changed columns found
    // in them, both as from and one past the end. next collects the rectangles still open after
    // the current row. Kept between rows and copies, the vectors reuse their memory.
    std::vector<std::pair<int32_t, int32_t>> spans, runs;
    std::vector<EngineRect> next;
    // The spans hold for the rows from spansTop up to spansBottom of the copy they were made
    // for: they change only where a rectangle starts or ends.
    const CChangedCopy* spansOf = nullptr;
    int32_t spansTop = 0, spansBottom = 0;
};

// Cuts the rectangles and chooses between comparing and plain copying. The buffer must hold the
// whole frame here, even if ReadRowsFrom later puts a shorter one in its place; otherwise the copy
// stays unusable and CopyRows does nothing. m_First remembers how many entries the caller's list
// already had, so that they survive when this copy takes its own back.
CChangedCopy::CChangedCopy(std::span<const uint32_t> buffer, int32_t width, int32_t height,
                           std::span<const EngineRect> rectangles, const ScreenTarget& target,
                           std::vector<EngineRect>& changed)
    : m_Buffer(buffer), m_Width(width), m_Height(height), m_Target(target), m_Changed(changed),
      m_First(changed.size())
{
    if (!target.IsUsable() || width <= 0 || height <= 0 || buffer.size() < size_t(width) * size_t(height))
        return;
    for (EngineRect rectangle : rectangles) {
        rectangle = CutRect(rectangle, width, height, target);
        if (rectangle.IsEmpty())
            continue;
        m_Cut.push_back(rectangle);
        m_Bounds = m_Bounds.IsEmpty() ? rectangle
                                      : EngineRect{std::min(m_Bounds.left, rectangle.left), std::min(m_Bounds.top, rectangle.top),
                                                   std::max(m_Bounds.right, rectangle.right),
                                                   std::max(m_Bounds.bottom, rectangle.bottom)};
    }
    if (m_Cut.empty())
        return;
    m_Usable = true;
    m_Next = m_Bounds.top;
    // Comparing reads the target as 32-bit pixels, so every row must start on a multiple of four
    // bytes: both the first address and the row step are checked.
    if (target.bytesPerPixel != 4 || reinterpret_cast<uintptr_t>(target.pixels) % 4 != 0 ||
        target.RowBytes() % 4 != 0) {
        // Rows copied plainly as they come; the rectangles stand for all of them.
        m_Plain = true;
        // Plain copying finds no changes, so the cut rectangles are reported at once, before any
        // row is copied. They may overlap.
        m_Changed.insert(m_Changed.end(), m_Cut.begin(), m_Cut.end());
        return;
    }
    // Order by left edge lets CopyRows merge a row's columns in a single pass.
    std::sort(m_Cut.begin(), m_Cut.end(), [](const EngineRect& a, const EngineRect& b) { return a.left < b.left; });
    thread_local Scratch scratch;
    m_Scratch = &scratch;
    // The scratch outlives each copy, and a new copy may sit at the address of an earlier one.
    // Without this reset, the test against this in CopyRows could accept the old copy's spans.
    scratch.spansOf = nullptr;
}

// Ends the copy: the remaining rows are taken and the rectangles still open are reported. Until
// this call, changes that reach down to the last row copied are missing from the list.
void CChangedCopy::Finish()
{
    CopyRows(m_Bounds.bottom);
    m_Changed.insert(m_Changed.end(), m_Open.begin(), m_Open.end());
    m_Open.clear();
}

void CChangedCopy::CopyPlainly(int32_t top, int32_t bottom)
{
    // Overlapping rectangles write the same pixels twice, which leaves the same result.
    for (const EngineRect& rectangle : m_Cut) {
        const EngineRect rows{rectangle.left, std::max(rectangle.top, top), rectangle.right,
                              std::min(rectangle.bottom, bottom)};
        if (!rows.IsEmpty())
            CopyRectToDevice(m_Buffer, m_Width, m_Height, rows, m_Target);
    }
}

// Only the view is exchanged: row y is still expected at y * width from its start, and the memory
// must stay alive while CopyRows reads it. DrawWhereShown passes each band this way just before
// copying its rows.
void CChangedCopy::ReadRowsFrom(std::span<const uint32_t> buffer) { m_Buffer = buffer; }

// Takes the rows from m_Next up to, but not including, bottom. Successive calls go down the frame,
// each row being handled once; a bottom at or above m_Next does nothing.
void CChangedCopy::CopyRows(int32_t bottom)
{
    if (!m_Usable)
        return;
    // Rows the buffer does not hold wait for one that does.
    bottom = int32_t(std::min<int64_t>(std::min(bottom, m_Bounds.bottom), int64_t(m_Buffer.size() / size_t(m_Width))));
    if (bottom <= m_Next)
        return;
    const int32_t top = m_Next;
    m_Next = bottom;
    if (m_Plain) {
        CopyPlainly(top, bottom);
        return;
    }
    const RowCompare& compare = ActiveRowCompare();
    Scratch& scratch = *m_Scratch;
    const int64_t rowBytes = m_Target.RowBytes();
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t* drawn = m_Buffer.data() + size_t(y) * size_t(m_Width);
        uint32_t* shown = reinterpret_cast<uint32_t*>(m_Target.pixels + y * rowBytes);
        // The row's part of the rectangles, each column once: a layer's old and new places
        // overlap nearly whole.
        auto& spans = scratch.spans;
        // The spans are rebuilt only where the set of rectangles on the row changes. With
        // rectangles on rows 0 to 10 and 5 to 20, they are made at row 0 for rows up to 5, then
        // again at 5 and at 10.
        if (scratch.spansOf != this || y < scratch.spansTop || y >= scratch.spansBottom) {
            spans.clear();
            scratch.spansOf = this;
            scratch.spansTop = y;
            scratch.spansBottom = m_Bounds.bottom;
            for (const EngineRect& rectangle : m_Cut) {
                if (y < rectangle.top) {
                    scratch.spansBottom = std::min(scratch.spansBottom, rectangle.top);
                    continue;
                }
                if (y >= rectangle.bottom)
                    continue;
                scratch.spansBottom = std::min(scratch.spansBottom, rectangle.bottom);
                // Touching columns join as well: 0 to 50 and 50 to 80 become 0 to 80. The maximum
                // is needed because a rectangle may lie wholly within the one before it.
                if (!spans.empty() && rectangle.left <= spans.back().second)
                    spans.back().second = std::max(spans.back().second, rectangle.right);
                else
                    spans.emplace_back(rectangle.left, rectangle.right);
            }
        }
        auto& runs = scratch.runs;
        runs.clear();
        for (const auto& [from, to] : spans)
            compare.copyRuns(drawn, shown, from, to, kRunGap, runs);
        // Runs equal to the row above's extend its rectangles; the others close them.
        scratch.next.clear();
        // Open rectangles and runs both go from left to right, so one walk pairs them. A rectangle
        // is extended only if both edges match: with 10 to 20 on rows 4 and 5 and 10 to 30 on row
        // 6, {10, 4, 20, 6} closes and {10, 6, 30, 7} opens.
        size_t o = 0;
        for (const auto& [from, to] : runs) {
            while (o < m_Open.size() && m_Open[o].left < from)
                m_Changed.push_back(m_Open[o++]);
            if (o < m_Open.size() && m_Open[o].left == from && m_Open[o].right == to) {
                EngineRect extended = m_Open[o++];
                extended.bottom = y + 1;
                scratch.next.push_back(extended);
            } else {
                scratch.next.push_back(EngineRect{from, y, to, y + 1});
            }
        }
        for (; o < m_Open.size(); ++o)
            m_Changed.push_back(m_Open[o]);
        m_Open.swap(scratch.next);
        // Counts only this copy's rectangles, closed and open, leaving out those the caller's list
        // held before.
        if (m_Changed.size() - m_First + m_Open.size() > kMaxPieces) {
            // The rest is copied plainly, and the rectangles stand for all of it.
            m_Changed.resize(m_First);
            m_Changed.insert(m_Changed.end(), m_Cut.begin(), m_Cut.end());
            m_Open.clear();
            m_Plain = true;
            // Rows up to y have already been brought up to date by the comparison, so plain
            // copying starts below them. Later calls take the plain branch, and Finish has no open
            // rectangles left to add.
            CopyPlainly(y + 1, bottom);
            return;
        }
    }
}

void CopyChangedRectsToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height,
                              const std::vector<EngineRect>& rectangles, const ScreenTarget& target,
                              std::vector<EngineRect>& changed)
{
    // The whole frame is already drawn here, so Finish alone copies all of it in one go.
    CChangedCopy copy(buffer, width, height, rectangles, target, changed);
    copy.Finish();
}

void CopyChangedRectToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height, EngineRect rectangle,
                             const ScreenTarget& target, std::vector<EngineRect>& changed)
{
    CopyChangedRectsToDevice(buffer, width, height, std::vector<EngineRect>{rectangle}, target, changed);
}

// Sweeps down the bands between neighbouring top and bottom edges, merging the columns covered in
// each. {0, 0, 10, 10} and {5, 5, 15, 15} give {0, 0, 10, 5}, {0, 5, 15, 10} and {5, 10, 15, 15}.
void SplitIntoDisjointRects(std::span<const EngineRect> rectangles, std::vector<EngineRect>& pieces)
{
    // The result is cleared before the input is read, so rectangles must not be a view of pieces.
    pieces.clear();
    thread_local std::vector<EngineRect> sorted, open, next;
    thread_local std::vector<int32_t> edges;
    thread_local std::vector<std::pair<int32_t, int32_t>> spans;
    sorted.clear();
    edges.clear();
    for (const EngineRect& rectangle : rectangles) {
        if (rectangle.IsEmpty())
            continue;
        sorted.push_back(rectangle);
        edges.push_back(rectangle.top);
        edges.push_back(rectangle.bottom);
    }
    std::sort(sorted.begin(), sorted.end(), [](const EngineRect& a, const EngineRect& b) { return a.left < b.left; });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    open.clear();
    for (size_t band = 0; band + 1 < edges.size(); ++band) {
        const int32_t top = edges[band], bottom = edges[band + 1];
        spans.clear();
        for (const EngineRect& rectangle : sorted) {
            // Every top and bottom is an edge, so a rectangle spans a band fully or misses it;
            // looking at the band's top row is enough.
            if (rectangle.top > top || rectangle.bottom <= top)
                continue;
            if (!spans.empty() && rectangle.left <= spans.back().second)
                spans.back().second = std::max(spans.back().second, rectangle.right);
            else
                spans.emplace_back(rectangle.left, rectangle.right);
        }
        // Every open rectangle ends at this band's top: the same columns go on, others close.
        next.clear();
        size_t o = 0;
        for (const auto& [left, right] : spans) {
            while (o < open.size() && open[o].left < left)
                pieces.push_back(open[o++]);
            if (o < open.size() && open[o].left == left && open[o].right == right) {
                next.push_back(open[o++]);
                next.back().bottom = bottom;
            } else {
                next.push_back(EngineRect{left, top, right, bottom});
            }
        }
        // Whatever the walk did not pass or extend closes here, including a rectangle whose left
        // edge matched but whose right edge did not. In a band without rectangles this closes them
        // all.
        pieces.insert(pieces.end(), open.begin() + ptrdiff_t(o), open.end());
        open.swap(next);
    }
    // The rectangles that reach the last edge have no band below to close them.
    pieces.insert(pieces.end(), open.begin(), open.end());
}

// Reads the target back into the buffer with the same cutting and size checks as CopyRectToDevice.
// Pixels outside the cut rectangle keep their values, and nothing is read if the buffer cannot
// hold all of it.
void CopyRectFromDevice(const ScreenTarget& target, std::span<uint32_t> buffer, int32_t width, int32_t height,
                        EngineRect rectangle)
{
    if (!target.IsUsable() || width <= 0 || height <= 0)
        return;
    rectangle = CutRect(rectangle, width, height, target);
    if (rectangle.IsEmpty() || !HoldsRows(std::span<const uint32_t>(buffer), width, rectangle))
        return;
    const int64_t rowBytes = target.RowBytes();
    for (int32_t y = rectangle.top; y < rectangle.bottom; ++y)
        ConvertRowFromDevice(target.pixels + y * rowBytes + int64_t(rectangle.left) * target.bytesPerPixel,
                             buffer.data() + size_t(y) * size_t(width) + size_t(rectangle.left),
                             rectangle.right - rectangle.left, target.bytesPerPixel);
}
