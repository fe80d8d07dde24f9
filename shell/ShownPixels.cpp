// The kept picture of the table pane and the comparison of a changed area against it.
#include "shell/ShownPixels.h"

#include <algorithm>
#include <cstring>

namespace {

// Changed rows this far apart are shown as separate bands: two small animations at opposite
// ends of the area (the union the engine reports) do not bring everything between them along.
constexpr int32_t kBandGapRows = 16;

// The kept copy's rows of a small change have gone cold since the frame before, each on a line
// of its own: the compare asks for the rows this far ahead, so that their loads overlap instead
// of waiting one after another (a row's further lines the processor fetches by itself).
constexpr int32_t kAheadRows = 16;

void AskForRow(const uint8_t* row, size_t bytes)
{
    __builtin_prefetch(row);
    __builtin_prefetch(row + bytes - 1);
}

EngineHostRect ClippedTo(const ScreenTarget& frame, const EngineHostRect& area)
{
    return EngineHostRect{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, frame.width),
                          std::min(area.bottom, frame.height)};
}

}  // namespace

template <size_t Bpp>
void CShownPixels::CompareRows(const ScreenTarget& frame, const EngineHostRect& clipped,
                               std::vector<EngineHostRect>& bands)
{
    // A pixel's few bytes compared in place: a library call for each would cost more than the
    // compare.
    const auto same = [](const uint8_t* a, const uint8_t* b) { return std::equal(a, a + Bpp, b); };
    // Bands already in the list are another area's: this one's rows are not joined to them.
    const size_t firstBand = bands.size();
    const size_t keptRow = size_t(m_Width) * Bpp;
    const size_t bytes = size_t(clipped.Width()) * Bpp;
    const auto nowRow = [&](int32_t y) {
        return frame.pixels + int64_t(y) * frame.RowBytes() + int64_t(clipped.left) * int64_t(Bpp);
    };
    const auto keptRowAt = [&](int32_t y) {
        return m_Pixels.data() + size_t(y) * keptRow + size_t(clipped.left) * Bpp;
    };
    for (int32_t y = clipped.top; y < std::min(clipped.top + kAheadRows, clipped.bottom); ++y) {
        AskForRow(nowRow(y), bytes);
        AskForRow(keptRowAt(y), bytes);
    }
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        if (y + kAheadRows < clipped.bottom) {
            AskForRow(nowRow(y + kAheadRows), bytes);
            AskForRow(keptRowAt(y + kAheadRows), bytes);
        }
        const uint8_t* now = nowRow(y);
        uint8_t* kept = keptRowAt(y);
        if (std::memcmp(now, kept, bytes) == 0)
            continue;
        int32_t first = 0;
        while (same(now + size_t(first) * Bpp, kept + size_t(first) * Bpp))
            ++first;
        int32_t last = clipped.Width() - 1;
        while (same(now + size_t(last) * Bpp, kept + size_t(last) * Bpp))
            --last;
        std::memcpy(kept + size_t(first) * Bpp, now + size_t(first) * Bpp, size_t(last - first + 1) * Bpp);
        const int32_t left = clipped.left + first, right = clipped.left + last + 1;
        if (bands.size() == firstBand || y - bands.back().bottom >= kBandGapRows) {
            bands.push_back(EngineHostRect{left, y, right, y + 1});
            continue;
        }
        EngineHostRect& band = bands.back();
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
        band.bottom = y + 1;
    }
}

void CShownPixels::KeepWhole(const ScreenTarget& frame)
{
    const size_t rowBytes = size_t(frame.width) * size_t(frame.bytesPerPixel);
    m_Pixels.resize(rowBytes * size_t(frame.height));
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(m_Pixels.data() + size_t(y) * rowBytes, frame.pixels + int64_t(y) * frame.RowBytes(), rowBytes);
    m_Width = frame.width;
    m_Height = frame.height;
    m_BytesPerPixel = frame.bytesPerPixel;
    m_Kept = true;
}

std::vector<EngineHostRect> CShownPixels::TakeChanged(const ScreenTarget& frame, const EngineHostRect& area)
{
    if (!frame.IsUsable())
        return {area};
    const EngineHostRect clipped = ClippedTo(frame, area);
    if (clipped.Width() <= 0 || clipped.Height() <= 0)
        return {area};
    const bool sameShape = m_Kept && m_Width == frame.width && m_Height == frame.height &&
                           m_BytesPerPixel == frame.bytesPerPixel;
    if (!sameShape) {
        KeepWhole(frame);
        return {area};
    }
    std::vector<EngineHostRect> bands;
    CompareArea(frame, clipped, bands);
    return bands;
}

void CShownPixels::CompareArea(const ScreenTarget& frame, const EngineHostRect& clipped,
                               std::vector<EngineHostRect>& bands)
{
    switch (frame.bytesPerPixel) {
    case 2: CompareRows<2>(frame, clipped, bands); break;
    case 3: CompareRows<3>(frame, clipped, bands); break;
    default: CompareRows<4>(frame, clipped, bands); break;
    }
}

std::vector<EngineHostRect> CShownPixels::TakeChanged(const ScreenTarget& frame, std::span<const EngineHostRect> areas)
{
    const bool sameShape = frame.IsUsable() && m_Kept && m_Width == frame.width && m_Height == frame.height &&
                           m_BytesPerPixel == frame.bytesPerPixel;
    if (!sameShape) {
        // Kept by the first area, the frame would make every later one compare equal to it.
        if (frame.IsUsable())
            KeepWhole(frame);
        return {areas.begin(), areas.end()};
    }
    // Every area into one list: a frame of several parts makes no list of its own for each.
    std::vector<EngineHostRect> bands;
    for (const EngineHostRect& area : areas) {
        const EngineHostRect clipped = ClippedTo(frame, area);
        if (clipped.Width() <= 0 || clipped.Height() <= 0)
            bands.push_back(area);
        else
            CompareArea(frame, clipped, bands);
    }
    return bands;
}
