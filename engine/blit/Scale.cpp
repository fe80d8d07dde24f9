// Nearest-neighbour resampling.
#include "engine/blit/Scale.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether the part of the source scaled to the target size can be made: a sane rectangle of
// the buffer, a target of at most 64M pixels and a part inside it.
bool Resamples(const BlitSource& source, int targetWidth, int targetHeight, int bpp, const EngineRect& part)
{
    // Resample has copy loops for these sizes only and treats anything that is not 4 or 2 as one
    // byte, so a bpp of 3 has to stop here.
    if (bpp != 1 && bpp != 2 && bpp != 4)
        return false;
    // The sums and the product are done in 64 bits, so an x close to the int limit cannot wrap
    // round and pass. The pixel limit counts the whole target even when a small part is wanted:
    // 8192 x 8192 is exactly 64M and passes, 8193 x 8192 does not.
    if (targetWidth <= 0 || targetHeight <= 0 || !source.pixels || source.width <= 0 || source.height <= 0 ||
        source.x < 0 || source.y < 0 || source.x + int64_t(source.width) > source.rowWidth ||
        source.y + int64_t(source.height) > source.rows || int64_t(targetWidth) * targetHeight > (64 << 20))
        return false;
    // A part reaching past the target is refused, not cut to it.
    return part.left >= 0 && part.top >= 0 && part.right <= targetWidth && part.bottom <= targetHeight &&
           !part.IsEmpty();
}

// Needs right >= left and bottom >= top, since a negative difference would turn into a huge
// size_t; callers therefore run Resamples first. A part of 20 x 10 pixels at 4 bytes gives 800.
size_t PartBytes(const EngineRect& part, int bpp)
{
    return size_t(part.right - part.left) * size_t(part.bottom - part.top) * size_t(bpp);
}

// `part` is the rectangle of the scaled picture wanted (inside targetWidth x targetHeight); the
// steps are those of the whole, so a part holds exactly the whole's pixels there. `out` holds
// the part's pixels (Resamples and PartBytes checked by the caller) and is written wholly.
void Resample(const BlitSource& source, int targetWidth, int targetHeight, int bpp, const EngineRect& part,
              uint8_t* out)
{
    const int partWidth = part.right - part.left;
    const int partHeight = part.bottom - part.top;
    const size_t unit = size_t(bpp);
    const size_t stride = size_t(source.rowWidth) * unit;
    // rowWidth counts pixels, not bytes: x 3, y 2 in rows of 100 pixels at 4 bytes starts at (200
    // + 3) * 4 = 812.
    const uint8_t* origin = source.pixels + (size_t(source.y) * size_t(source.rowWidth) + size_t(source.x)) * unit;
    // Equal sizes would make both steps exactly 1024, one source pixel per target pixel, so whole
    // rows can be copied with the same result. Source rows lie a full stride apart, output rows
    // are packed.
    if (targetWidth == source.width && targetHeight == source.height) {
        for (int j = 0; j < partHeight; ++j)
            std::memcpy(out + size_t(j) * size_t(partWidth) * unit,
                        origin + size_t(part.top + j) * stride + size_t(part.left) * unit, size_t(partWidth) * unit);
        return;
    }
    // The division rounds down, which keeps the last position inside the source: 100 pixels to 300
    // gives step 341, and column 299 reads 299 * 341 >> 10 = 99.
    const int64_t stepX = (int64_t(source.width) * 1024) / targetWidth;
    const int64_t stepY = (int64_t(source.height) * 1024) / targetHeight;
    // Source columns once for all rows.
    std::vector<size_t> columns(static_cast<size_t>(partWidth));
    // Starting at the part's own left edge keeps it in phase with the whole: with step 512 and
    // left 5 the first column is 2560 >> 10 = 2, as the whole has there.
    int64_t accX = stepX * part.left;
    // Offsets are kept in bytes, so the row loops add them straight to the row pointer.
    for (int i = 0; i < partWidth; ++i, accX += stepX)
        columns[size_t(i)] = size_t(std::min<int64_t>(accX >> 10, source.width - 1)) * unit;
    int64_t accY = stepY * part.top;
    uint8_t* d = out;
    for (int j = 0; j < partHeight; ++j, accY += stepY) {
        const uint8_t* row = origin + size_t(std::min<int64_t>(accY >> 10, source.height - 1)) * stride;
        if (unit == 4) {
            for (int i = 0; i < partWidth; ++i, d += 4)
                std::memcpy(d, row + columns[size_t(i)], 4);
        } else if (unit == 2) {
            for (int i = 0; i < partWidth; ++i, d += 2) {
                // Index and alpha come from the same source pixel and must move together.
                d[0] = row[columns[size_t(i)]];
                d[1] = row[columns[size_t(i)] + 1];
            }
        } else {
            for (int i = 0; i < partWidth; ++i)
                *d++ = row[columns[size_t(i)]];
        }
    }
}

std::vector<uint8_t> ResampleToVector(const BlitSource& source, int targetWidth, int targetHeight, int bpp,
                                      const EngineRect& part)
{
    // This has to come before the allocation, whose size is meaningless for a refused part.
    if (!Resamples(source, targetWidth, targetHeight, bpp, part))
        return {};
    std::vector<uint8_t> out(PartBytes(part, bpp));
    Resample(source, targetWidth, targetHeight, bpp, part, out.data());
    return out;
}

}  // namespace

std::vector<uint8_t> ScaleRect32(const BlitSource& source, int targetWidth, int targetHeight)
{
    return ScalePart32(source, targetWidth, targetHeight, EngineRect{0, 0, targetWidth, targetHeight});
}

std::vector<uint8_t> ScalePart32(const BlitSource& source, int targetWidth, int targetHeight, const EngineRect& part)
{
    if (source.bytesPerPixel != 4)
        return {};
    return ResampleToVector(source, targetWidth, targetHeight, 4, part);
}

std::vector<uint8_t> ScaleRectPalettised(const BlitSource& source, int targetWidth, int targetHeight,
                                         uint32_t pictureFlags)
{
    return ScalePartPalettised(source, targetWidth, targetHeight, EngineRect{0, 0, targetWidth, targetHeight},
                               pictureFlags);
}

std::vector<uint8_t> ScalePartPalettised(const BlitSource& source, int targetWidth, int targetHeight,
                                         const EngineRect& part, uint32_t pictureFlags)
{
    // The flag and the source's own pixel size must agree: reading 1-byte pixels as pairs would
    // double the stride and run past the buffer.
    const int bpp = (pictureFlags & 0x08) ? 2 : 1;
    if (source.bytesPerPixel != bpp)
        return {};
    return ResampleToVector(source, targetWidth, targetHeight, bpp, part);
}

size_t ScaledPartBytes(const BlitSource& source, int targetWidth, int targetHeight, const EngineRect& part,
                       int bytesPerPixel)
{
    if (source.bytesPerPixel != bytesPerPixel || !Resamples(source, targetWidth, targetHeight, bytesPerPixel, part))
        return 0;
    return PartBytes(part, bytesPerPixel);
}

bool ScalePartInto(const BlitSource& source, int targetWidth, int targetHeight, const EngineRect& part,
                   int bytesPerPixel, std::span<uint8_t> out)
{
    // A non-zero size also proves that Resamples accepted the request, which is all Resample
    // relies on. The exact size match matters because Resample writes without looking at the
    // length of out.
    const size_t bytes = ScaledPartBytes(source, targetWidth, targetHeight, part, bytesPerPixel);
    if (bytes == 0 || out.size() != bytes)
        return false;
    Resample(source, targetWidth, targetHeight, bytesPerPixel, part, out.data());
    return true;
}
