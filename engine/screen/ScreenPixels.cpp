// Device pixel conversions of the screen's output and of the captured background.
#include "engine/screen/ScreenPixels.h"

#include <algorithm>
#include <cstring>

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
