// Picture drawing: placement, clipping, resampling and the choice of blitter.
#include "engine/blit/DrawPicture.h"

#include "engine/blit/Scale.h"
#include "engine/core/EngineLog.h"

#include <algorithm>
#include <memory>
#include <span>

namespace {

// The scaled pixels of one draw, wholly written by the scale before they are read. Up to
// kKeptBytes they live in a buffer the thread keeps for its next draws (a redraw scales much
// the same area again and need not ask for memory again); a larger part, or one wanted while
// the kept buffer is taken, gets a buffer of its own freed with the draw, so that no huge draw
// holds memory after it. One part is taken a draw.
class ScaledPixels
{
public:
    ScaledPixels() = default;
    ScaledPixels(const ScaledPixels&) = delete;
    ScaledPixels& operator=(const ScaledPixels&) = delete;
    ~ScaledPixels()
    {
        if (m_usesKept)
            Kept().taken = false;
    }

    std::span<uint8_t> Take(size_t bytes)
    {
        KeptBuffer& kept = Kept();
        if (bytes <= kKeptBytes && !kept.taken) {
            if (kept.bytes < bytes) {
                kept.bytes = std::max(bytes, std::min(kKeptBytes, kept.bytes * 2));
                kept.pixels = std::make_unique_for_overwrite<uint8_t[]>(kept.bytes);
            }
            kept.taken = m_usesKept = true;
            return {kept.pixels.get(), bytes};
        }
        m_own = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        return {m_own.get(), bytes};
    }

private:
    static constexpr size_t kKeptBytes = size_t(8) << 20;  // a 32-bit 1600x1000 part fits
    struct KeptBuffer
    {
        std::unique_ptr<uint8_t[]> pixels;
        size_t bytes = 0;
        bool taken = false;
    };
    static KeptBuffer& Kept()
    {
        thread_local KeptBuffer kept;
        return kept;
    }

    std::unique_ptr<uint8_t[]> m_own;
    bool m_usesKept = false;
};

// The part of an upright picture drawn at the transform's size that the clip shows, in the
// drawn picture's own coordinates (part) and on the surface (shown); false when it shows none.
// Reckoned wide, so that no place or size a transform can hold overflows.
bool ShownScaledPart(const EntityTransform& transform, const EngineRect& clip, EngineRect& part, EngineRect& shown)
{
    const int64_t left = int64_t(transform.screenX) - (int64_t(transform.width) + 1) / 2;
    const int64_t top = int64_t(transform.screenY) - (int64_t(transform.height) + 1) / 2;
    const int64_t shownLeft = std::max<int64_t>(left, clip.left);
    const int64_t shownTop = std::max<int64_t>(top, clip.top);
    const int64_t shownRight = std::min<int64_t>(left + transform.width, clip.right);
    const int64_t shownBottom = std::min<int64_t>(top + transform.height, clip.bottom);
    if (shownLeft >= shownRight || shownTop >= shownBottom)
        return false;
    part = EngineRect{int32_t(shownLeft - left), int32_t(shownTop - top), int32_t(shownRight - left),
                      int32_t(shownBottom - top)};
    shown = EngineRect{int32_t(shownLeft), int32_t(shownTop), int32_t(shownRight), int32_t(shownBottom)};
    return true;
}

int EnsureRadius(EntityTransform& transform)
{
    if (transform.radius <= 0)
        transform.radius = GetPictureRadius(transform.width, transform.height);
    return transform.radius;
}

}  // namespace

EngineRect GetDrawRect(EntityTransform& transform)
{
    EngineRect r;
    if (transform.angle == 0) {
        r.left = transform.screenX - (transform.width + 1) / 2;
        r.top = transform.screenY - (transform.height + 1) / 2;
        r.right = r.left + transform.width;
        r.bottom = r.top + transform.height;
    } else {
        const int radius = EnsureRadius(transform);
        r.left = transform.screenX - radius;
        r.top = transform.screenY - radius;
        r.right = transform.screenX + radius;
        r.bottom = transform.screenY + radius;
    }
    return r;
}

EngineRect GetClipRect(const BlitTarget& surface, const EntityTransform& transform)
{
    const int64_t dx = int64_t(transform.sceneX) - transform.screenX;
    const int64_t dy = int64_t(transform.sceneY) - transform.screenY;
    EngineRect r;
    r.left = int32_t(std::clamp<int64_t>(transform.clip.left + dx, 0, surface.width));
    r.top = int32_t(std::clamp<int64_t>(transform.clip.top + dy, 0, surface.height));
    r.right = int32_t(std::clamp<int64_t>(transform.clip.right + dx, 0, surface.width));
    r.bottom = int32_t(std::clamp<int64_t>(transform.clip.bottom + dy, 0, surface.height));
    return r;
}

void DrawPicture(const BlitTarget& surface, EntityTransform& transform, const PictureInfo& picture, int sourceX,
                 int sourceY, int sourceWidth, int sourceHeight, double alpha, uint32_t matte)
{
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0 || !picture.pixels)
        return;
    if (sourceX < 0 || sourceY < 0 || sourceWidth < 0 || sourceHeight < 0 || transform.width < 0 ||
        transform.height < 0)
        return;
    const int bpp = picture.BytesPerPixel();
    const int64_t fullHeight = picture.FullHeight();
    // A record whose buffer is smaller than its size says is never read past its end.
    if (uint64_t(picture.width) * uint64_t(fullHeight) * uint64_t(bpp) > picture.size) {
        WriteLog("DrawPicture: picture %d holds %u bytes, fewer than its size needs", picture.id, picture.size);
        return;
    }
    const int requestedWidth = sourceWidth, requestedHeight = sourceHeight;
    const int cutWidth = int(std::min<int64_t>(sourceWidth, int64_t(picture.width) - sourceX));
    const int cutHeight = int(std::min<int64_t>(sourceHeight, fullHeight - sourceY));
    if (cutWidth < 0 || cutHeight < 0)
        return;

    const EngineRect clip = (transform.drawFlags & kDrawClip) ? GetClipRect(surface, transform)
                                                             : EngineRect{0, 0, surface.width, surface.height};
    const bool rotated = transform.angle != 0;
    const uint32_t flags = transform.drawFlags;
    const bool sizeDiffers = transform.width != requestedWidth || transform.height != requestedHeight;

    BlitSource source;
    source.pixels = picture.pixels.get();
    source.rowWidth = picture.width;
    source.rows = int(fullHeight);
    source.bytesPerPixel = bpp;
    source.x = sourceX;
    source.y = sourceY;
    source.width = cutWidth;
    source.height = cutHeight;
    if (picture.shownRows.size() == size_t(fullHeight))
        source.shownRows = picture.shownRows.data();
    ScaledPixels scaled;
    // The part of the picture scaled to the transform's size becomes the source; false when
    // there is none.
    auto useScaled = [&](const EngineRect& part) {
        const size_t bytes = ScaledPartBytes(source, transform.width, transform.height, part, bpp);
        if (bytes == 0)
            return false;
        const std::span<uint8_t> pixels = scaled.Take(bytes);
        if (!ScalePartInto(source, transform.width, transform.height, part, bpp, pixels))
            return false;
        const int width = part.right - part.left, height = part.bottom - part.top;
        source.shownRows = nullptr;
        source.pixels = pixels.data();
        source.rowWidth = width;
        source.rows = height;
        source.x = source.y = 0;
        source.width = width;
        source.height = height;
        return true;
    };

    if (picture.IsPalettised()) {
        const uint8_t* palette = picture.Palette();
        if (!palette) {
            WriteLog("256color pic without rgbquad!");
            return;
        }
        EngineRect rect = GetDrawRect(transform);
        const bool inverted = (flags & kDrawInvert) && (picture.flags & PictureKeyed);
        if (sizeDiffers && !rotated && !inverted) {
            // Drawn upright, the scaled picture lands at the draw rectangle and nothing outside
            // the clip is written: only the part under the clip is scaled (an animation redrawn
            // in a small area does not scale the whole picture each frame).
            EngineRect part, shown;
            if (!ShownScaledPart(transform, clip, part, shown) || !useScaled(part))
                return;
            rect = shown;
        } else if (sizeDiffers) {
            if (!useScaled(EngineRect{0, 0, transform.width, transform.height}))
                return;
        }
        if (inverted) {
            // The same square as the 32-bit invert, so that the effect sits on the picture at
            // every angle.
            const int radius = EnsureRadius(transform);
            BlitPalInvert(surface, transform.screenX - radius, transform.screenY - radius, clip, source, picture.key,
                          transform.angle, alpha);
            return;
        }
        if (picture.flags & PictureAlpha) {
            if (!rotated) {
                if (flags & kDrawOnOpaqueOnly)
                    BlitPalAlphaOnOpaque(surface, rect.left, rect.top, clip, source, picture.key, palette, alpha, matte);
                else
                    BlitPalAlpha(surface, rect.left, rect.top, clip, source, picture.key, palette, alpha, matte);
            } else if (flags & kDrawSmoothRotation) {
                BlitPalAlphaRotatedSmooth(surface, rect.left, rect.top, clip, source, palette, transform.angle, alpha);
            } else {
                BlitPalAlphaRotated(surface, rect.left, rect.top, clip, source, picture.key, palette, transform.angle,
                                    alpha, matte);
            }
        } else if (!rotated) {
            BlitPal(surface, rect.left, rect.top, clip, source, picture.key, palette, alpha, matte);
        } else if (flags & kDrawSmoothRotation) {
            BlitPalRotatedSmooth(surface, rect.left, rect.top, clip, source, palette, transform.angle, alpha);
        } else {
            BlitPalRotated(surface, rect.left, rect.top, clip, source, picture.key, palette, transform.angle, alpha,
                           matte);
        }
        return;
    }

    const bool inverted = (flags & kDrawInvert) && (picture.flags & PictureKeyed);
    // Alpha pictures are drawn only at their size or scaled to it.
    bool fitsSize = transform.width == cutWidth && transform.height == cutHeight;
    int x = 0, y = 0;
    if (!rotated) {
        x = transform.screenX - (transform.width + 1) / 2;
        y = transform.screenY - (transform.height + 1) / 2;
        if (sizeDiffers) {
            if (transform.width == 0 || transform.height == 0)
                return;
            if (!inverted) {
                // As for palettised pictures, only the part under the clip is scaled; the
                // invert's square is placed by the radius and takes the whole.
                EngineRect part, shown;
                if (!ShownScaledPart(transform, clip, part, shown) || !useScaled(part))
                    return;
                x = shown.left;
                y = shown.top;
            } else if (!useScaled(EngineRect{0, 0, transform.width, transform.height})) {
                return;
            }
            fitsSize = true;
        }
    } else {
        const int radius = EnsureRadius(transform);
        x = transform.screenX - radius;
        y = transform.screenY - radius;
    }

    if (inverted) {
        const int radius = EnsureRadius(transform);
        BlitInvert(surface, transform.screenX - radius, transform.screenY - radius, clip, source, transform.angle,
                   alpha);
        return;
    }
    if (picture.flags & PictureAlpha) {
        if (!fitsSize)
            return;
        if (!rotated) {
            if (flags & kDrawOnOpaqueOnly)
                BlitAlphaOnOpaque(surface, x, y, clip, source, alpha, matte);
            else
                BlitAlpha(surface, x, y, clip, source, alpha, matte);
        } else if (flags & kDrawSmoothRotation) {
            BlitRotatedSmooth(surface, x, y, clip, source, transform.angle, alpha);
        } else {
            BlitAlphaRotated(surface, x, y, clip, source, transform.angle, alpha, matte);
        }
        return;
    }
    if (!rotated) {
        if ((picture.flags & PictureKeyed) || alpha < 1)
            BlitKeyed(surface, x, y, clip, source, alpha, matte);
        else
            BlitCopy(surface, x, y, clip, source);
    } else if (flags & kDrawSmoothRotation) {
        BlitRotatedSmooth(surface, x, y, clip, source, transform.angle, alpha);
    } else {
        BlitRotated(surface, x, y, clip, source, transform.angle, alpha, matte);
    }
}
