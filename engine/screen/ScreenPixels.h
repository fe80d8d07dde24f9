// Pixel conversions between the engine's 32-bit back buffer (bytes B, G, R, A) and the device
// formats the screen copies its frames into: 16-bit RGB565, packed 24-bit and 32-bit.
#pragma once

#include "engine/core/EntityTransform.h"

#include <cstdint>
#include <span>
#include <vector>

// The device surface the screen copies its frames into (the engine system's logical buffer):
// rows top to bottom, stride bytes apart (0: width x bytes per pixel).
struct ScreenTarget
{
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;  // 2: RGB565, 3: B, G, R, 4: B, G, R, A
    int32_t stride = 0;

    int64_t RowBytes() const { return stride > 0 ? stride : int64_t(width) * bytesPerPixel; }
    // A surface whose rows hold what its size says; anything else is never written.
    bool IsUsable() const
    {
        return pixels && width > 0 && height > 0 && (bytesPerPixel == 2 || bytesPerPixel == 3 || bytesPerPixel == 4) &&
               RowBytes() >= int64_t(width) * bytesPerPixel;
    }
};

// A colour 0x00BBGGRR as an opaque pixel 0xFFRRGGBB.
constexpr uint32_t ColourToPixel(uint32_t colour)
{
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// Every pixel of pixels set to value, through the C library's block fill and copy: whole
// blocks, not one store a pixel (a plane is cleared whole before each redraw).
void FillPixels(std::span<uint32_t> pixels, uint32_t value);

// 0x??RRGGBB to (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3).
constexpr uint16_t PixelToRgb565(uint32_t pixel)
{
    return uint16_t((((pixel >> 19) & 0x1Fu) << 11) | (((pixel >> 10) & 0x3Fu) << 5) | ((pixel >> 3) & 0x1Fu));
}

// RGB565 to an opaque pixel, each channel in the high bits of its byte and the low bits 0.
constexpr uint32_t Rgb565ToPixel(uint16_t value)
{
    return 0xFF000000u | (uint32_t((value >> 11) & 0x1F) << 19) | (uint32_t((value >> 5) & 0x3F) << 10) |
           (uint32_t(value & 0x1F) << 3);
}

// One row of pixels to the device format: count pixels from source to destination, which holds
// count x bytesPerPixel bytes.
void ConvertRowToDevice(const uint32_t* source, uint8_t* destination, int32_t count, int32_t bytesPerPixel);
// One device row back to opaque 32-bit pixels (2- and 3-byte formats), or copied (4-byte).
void ConvertRowFromDevice(const uint8_t* source, uint32_t* destination, int32_t count, int32_t bytesPerPixel);

// Copies the rectangle of a 32-bit buffer (width x height pixels) into the same place of the
// target, converted to its format; the rectangle is cut to both surfaces. The buffer needs to
// hold the rows down to the rectangle's bottom only (nothing is copied otherwise).
void CopyRectToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height, EngineRect rectangle,
                      const ScreenTarget& target);
// The same, and the parts of the target that really changed appended to `changed`: runs of
// changed pixels on a row (closer ones joined), the same runs on the rows below one rectangle.
// A target whose pixels are not 32-bit, or changes too scattered to follow, give the whole
// rectangle.
void CopyChangedRectToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height, EngineRect rectangle,
                             const ScreenTarget& target, std::vector<EngineRect>& changed);
// The same for several rectangles at once (they may overlap; each pixel is compared once).
void CopyChangedRectsToDevice(std::span<const uint32_t> buffer, int32_t width, int32_t height,
                              const std::vector<EngineRect>& rectangles, const ScreenTarget& target,
                              std::vector<EngineRect>& changed);
// The area the rectangles cover, as rectangles that do not overlap: bands of rows, the columns of
// each band joined where rectangles meet or overlap, and the bands below with the same columns
// one rectangle. Empty rectangles add nothing.
void SplitIntoDisjointRects(std::span<const EngineRect> rectangles, std::vector<EngineRect>& pieces);
// The same, a few rows at a time, so that rows are compared right after they are drawn: the
// rectangles (and the rectangles reported) are those of the whole copy, each CopyRows goes on
// down to `bottom`, and Finish copies the rows left and reports the last rectangles.
class CChangedCopy
{
public:
    CChangedCopy(std::span<const uint32_t> buffer, int32_t width, int32_t height, std::span<const EngineRect> rectangles,
                 const ScreenTarget& target, std::vector<EngineRect>& changed);
    void CopyRows(int32_t bottom);
    // The rows of the next CopyRows come from this buffer, laid out as the first one (row y at
    // y x width); it needs to hold them down to that call's bottom only.
    void ReadRowsFrom(std::span<const uint32_t> buffer);
    void Finish();

private:
    struct Scratch;
    void CopyPlainly(int32_t top, int32_t bottom);

    std::span<const uint32_t> m_Buffer;
    int32_t m_Width;
    int32_t m_Height;
    ScreenTarget m_Target;
    std::vector<EngineRect>& m_Changed;
    size_t m_First;
    std::vector<EngineRect> m_Cut;
    EngineRect m_Bounds;
    bool m_Usable = false;
    // Copied without a compare: a target that is not 32-bit, or changes too scattered.
    bool m_Plain = false;
    int32_t m_Next = 0;
    // The rectangles still growing down the rows.
    std::vector<EngineRect> m_Open;
    Scratch* m_Scratch = nullptr;
};
// The reverse: the target's rectangle into the buffer.
void CopyRectFromDevice(const ScreenTarget& target, std::span<uint32_t> buffer, int32_t width, int32_t height,
                        EngineRect rectangle);
