// Device pixel conversions of the screen's output and of the captured background.
#include "engine/screen/ScreenPixels.h"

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
    rectangle.right = std::min({rectangle.right, width, target.width});
    rectangle.bottom = std::min({rectangle.bottom, height, target.height});
    return rectangle;
}

}  // namespace

void ConvertRowToDevice(const uint32_t* source, uint8_t* destination, int32_t count, int32_t bytesPerPixel)
{
    if (count <= 0)
        return;
    switch (bytesPerPixel) {
    case 2:
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t value = PixelToRgb565(source[i]);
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
    if (!target.IsUsable() || width <= 0 || height <= 0 || buffer.size() < size_t(width) * size_t(height))
        return;
    rectangle = CutRect(rectangle, width, height, target);
    if (rectangle.IsEmpty())
        return;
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

// The first column from `x` up to `end` where the rows differ; `end` when none does.
int32_t FirstDifference(const uint32_t* a, const uint32_t* b, int32_t x, int32_t end)
{
#if defined(__SSE2__)
    for (; x + 4 <= end; x += 4) {
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))));
        if (equal != 0xFFFF)
            return x + __builtin_ctz(unsigned(~equal) & 0xFFFFu) / 4;
    }
#endif
    for (; x < end; ++x)
        if (a[x] != b[x])
            return x;
    return end;
}

// The first column from `x` up to `end` where the rows agree; `end` when none does.
int32_t FirstSame(const uint32_t* a, const uint32_t* b, int32_t x, int32_t end)
{
#if defined(__SSE2__)
    for (; x + 4 <= end; x += 4) {
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))));
        if (equal != 0)
            return x + __builtin_ctz(unsigned(equal)) / 4;
    }
#endif
    for (; x < end; ++x)
        if (a[x] == b[x])
            return x;
    return end;
}

struct ChangeRuns
{
    std::vector<EngineRect> rectangles;
    std::vector<std::pair<int32_t, int32_t>> spans, runs;
    std::vector<EngineRect> open, next;
};

ChangeRuns& Runs()
{
    thread_local ChangeRuns runs;
    return runs;
}

}  // namespace

void CopyChangedRectsToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height,
                              const std::vector<EngineRect>& rectangles, const ScreenTarget& target,
                              std::vector<EngineRect>& changed)
{
    if (!target.IsUsable() || width <= 0 || height <= 0 || buffer.size() < size_t(width) * size_t(height))
        return;
    ChangeRuns& scratch = Runs();
    std::vector<EngineRect>& cut = scratch.rectangles;
    cut.clear();
    EngineRect bounds;
    for (EngineRect rectangle : rectangles) {
        rectangle = CutRect(rectangle, width, height, target);
        if (rectangle.IsEmpty())
            continue;
        cut.push_back(rectangle);
        bounds = bounds.IsEmpty() ? rectangle
                                  : EngineRect{std::min(bounds.left, rectangle.left), std::min(bounds.top, rectangle.top),
                                               std::max(bounds.right, rectangle.right),
                                               std::max(bounds.bottom, rectangle.bottom)};
    }
    if (cut.empty())
        return;
    if (target.bytesPerPixel != 4 || reinterpret_cast<uintptr_t>(target.pixels) % 4 != 0 ||
        target.RowBytes() % 4 != 0) {
        for (const EngineRect& rectangle : cut) {
            CopyRectToDevice(buffer, width, height, rectangle, target);
            changed.push_back(rectangle);
        }
        return;
    }
    std::sort(cut.begin(), cut.end(), [](const EngineRect& a, const EngineRect& b) { return a.left < b.left; });
    const size_t first = changed.size();
    scratch.open.clear();
    const int64_t rowBytes = target.RowBytes();
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        const uint32_t* drawn = buffer.data() + size_t(y) * size_t(width);
        uint32_t* shown = reinterpret_cast<uint32_t*>(target.pixels + y * rowBytes);
        // The row's part of the rectangles, each column once: a layer's old and new places
        // overlap nearly whole.
        auto& spans = scratch.spans;
        spans.clear();
        for (const EngineRect& rectangle : cut) {
            if (y < rectangle.top || y >= rectangle.bottom)
                continue;
            if (!spans.empty() && rectangle.left <= spans.back().second)
                spans.back().second = std::max(spans.back().second, rectangle.right);
            else
                spans.emplace_back(rectangle.left, rectangle.right);
        }
        auto& runs = scratch.runs;
        runs.clear();
        for (const auto& [from, to] : spans) {
            int32_t x = FirstDifference(drawn, shown, from, to);
            while (x < to) {
                // A run goes on while the next difference lies within the gap.
                int32_t last = x;
                for (;;) {
                    const int32_t same = FirstSame(drawn, shown, last + 1, to);
                    last = same - 1;
                    const int32_t gapEnd = std::min(to, same + kRunGap);
                    const int32_t next = FirstDifference(drawn, shown, same, gapEnd);
                    if (next >= gapEnd)
                        break;
                    last = next;
                }
                std::memcpy(shown + x, drawn + x, size_t(last + 1 - x) * 4);
                runs.emplace_back(x, last + 1);
                x = FirstDifference(drawn, shown, last + 1, to);
            }
        }
        // Runs equal to the row above's extend its rectangles; the others close them.
        scratch.next.clear();
        size_t o = 0;
        for (const auto& [from, to] : runs) {
            while (o < scratch.open.size() && scratch.open[o].left < from)
                changed.push_back(scratch.open[o++]);
            if (o < scratch.open.size() && scratch.open[o].left == from && scratch.open[o].right == to) {
                EngineRect extended = scratch.open[o++];
                extended.bottom = y + 1;
                scratch.next.push_back(extended);
            } else {
                scratch.next.push_back(EngineRect{from, y, to, y + 1});
            }
        }
        for (; o < scratch.open.size(); ++o)
            changed.push_back(scratch.open[o]);
        scratch.open.swap(scratch.next);
        if (changed.size() - first + scratch.open.size() > kMaxPieces) {
            // The rest is copied plainly, and the rectangles stand for all of it.
            changed.resize(first);
            changed.insert(changed.end(), cut.begin(), cut.end());
            for (const EngineRect& rectangle : cut) {
                const EngineRect rest{rectangle.left, std::max(rectangle.top, y + 1), rectangle.right, rectangle.bottom};
                if (!rest.IsEmpty())
                    CopyRectToDevice(buffer, width, height, rest, target);
            }
            return;
        }
    }
    changed.insert(changed.end(), scratch.open.begin(), scratch.open.end());
}

void CopyChangedRectToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height, EngineRect rectangle,
                             const ScreenTarget& target, std::vector<EngineRect>& changed)
{
    CopyChangedRectsToDevice(buffer, width, height, std::vector<EngineRect>{rectangle}, target, changed);
}

void CopyRectFromDevice(const ScreenTarget& target, std::span<uint32_t> buffer, int32_t width, int32_t height,
                        EngineRect rectangle)
{
    if (!target.IsUsable() || width <= 0 || height <= 0 || buffer.size() < size_t(width) * size_t(height))
        return;
    rectangle = CutRect(rectangle, width, height, target);
    if (rectangle.IsEmpty())
        return;
    const int64_t rowBytes = target.RowBytes();
    for (int32_t y = rectangle.top; y < rectangle.bottom; ++y)
        ConvertRowFromDevice(target.pixels + y * rowBytes + int64_t(rectangle.left) * target.bytesPerPixel,
                             buffer.data() + size_t(y) * size_t(width) + size_t(rectangle.left),
                             rectangle.right - rectangle.left, target.bytesPerPixel);
}
