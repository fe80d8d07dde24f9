// Describing what a frame drew beneath a one-colour plane, so that the next frame can tell
// whether those pixels still stand.
#include "engine/screen/ScreenUnderlay.h"

#include "engine/image/PictureInfo.h"
#include "engine/screen/ImageEntity.h"

#include <iterator>

namespace {

// Reduces a layer item to a flat record of what its drawing depends on, so that two frames can be
// compared with operator==. DescribeUnderlayItem and DescribeUnderlayPlane both start from
// DescribeCommon, which resets the record, and then add picture or canvas details. A false result
// means the item does not qualify, so callers must check it before relying on the record. Pixel
// contents are not compared: memory is identified by address, plus a write stamp or the solid
// colour for canvases.
bool SameTransform(const EntityTransform& a, const EntityTransform& b)
{
    return a.angle == b.angle && a.screenX == b.screenX && a.screenY == b.screenY && a.sceneX == b.sceneX &&
           a.sceneY == b.sceneY && a.zOrder == b.zOrder && a.width == b.width && a.height == b.height &&
           a.radius == b.radius && a.drawFlags == b.drawFlags && a.clip.left == b.clip.left &&
           a.clip.top == b.clip.top && a.clip.right == b.clip.right && a.clip.bottom == b.clip.bottom;
}

void DescribeCommon(const LayerItem& item, int32_t layer, ScreenUnderlayItem& out)
{
    // Clears what an earlier use of out left behind; slots a kind does not fill must be 0 on both
    // sides to compare equal.
    out = ScreenUnderlayItem();
    out.layer = layer;
    out.handle = item.handle;
    out.alpha = item.alpha;
    out.transform = item.transform;
    out.drawable = item.drawable;
    if (item.drawable) {
        out.type = item.drawable->type;
        out.record = item.drawable->data.get();
    }
}

// Call only after GetCanvas has succeeded, since picture is dereferenced here. Slot 5 is left to
// the caller.
void DescribeCanvas(const DrawnCanvas& canvas, ScreenUnderlayItem& out)
{
    out.pixels = canvas.picture->pixels.get();
    out.fields[0] = canvas.picture->width;
    out.fields[1] = canvas.picture->height;
    out.fields[2] = canvas.picture->flags;
    out.fields[3] = canvas.picture->frameCount;
    out.fields[4] = int64_t(canvas.picture->size) << 32 | canvas.colourKey;
}

}  // namespace

bool ScreenUnderlayItem::operator==(const ScreenUnderlayItem& other) const
{
    if (layer != other.layer || handle != other.handle || alpha != other.alpha ||
        !SameTransform(transform, other.transform) || drawable != other.drawable || type != other.type ||
        record != other.record || pixels != other.pixels || writeStamp != other.writeStamp)
        return false;
    for (size_t i = 0; i < std::size(fields); ++i)
        if (fields[i] != other.fields[i])
            return false;
    return true;
}

bool DescribeUnderlayItem(const LayerItem& item, int32_t layer, ScreenUnderlayItem& out, bool byWriteStamp)
{
    DescribeCommon(item, layer, out);
    // Without a record there is nothing more to read, and the common part alone is compared.
    if (!item.drawable || !item.drawable->data)
        return true;
    switch (item.drawable->type) {
    case kDrawablePicture: {
        // Pictures are not written once loaded; a replaced one is a new record.
        const auto* image = dynamic_cast<const CImageRecord*>(item.drawable->data.get());
        if (!image)
            return true;
        out.pixels = image->picture;
        out.fields[0] = image->picture ? int64_t(reinterpret_cast<intptr_t>(image->picture->pixels.get())) : 0;
        // Two 32-bit values share a slot: left 3 and top 5 give 0x0000000300000005. The cast keeps
        // a negative top from sign-extending over the left half.
        out.fields[1] = int64_t(image->sourceLeft) << 32 | uint32_t(image->sourceTop);
        out.fields[2] = int64_t(image->width) << 32 | uint32_t(image->height);
        out.fields[3] = int64_t(image->colourKey) << 32 | uint32_t(image->frame);
        out.fields[4] = image->picture ? int64_t(image->picture->flags) << 32 | image->picture->key : 0;
        out.fields[5] = image->pictureId;
        return true;
    }
    case kDrawablePlane: {
        // A canvas of one colour is known by that colour; any other may have been written.
        DrawnCanvas canvas;
        if (!item.drawable->data->GetCanvas(canvas))
            return true;
        uint32_t pixel = 0;
        if (!item.drawable->data->GetSolidPixel(pixel)) {
            // A stamp of 0 counts as no stamp, so such a canvas is refused even with byWriteStamp.
            if (!byWriteStamp || canvas.writeStamp == 0)
                return false;
            DescribeCanvas(canvas, out);
            out.writeStamp = canvas.writeStamp;
            return true;
        }
        DescribeCanvas(canvas, out);
        // The stamp stays 0 here, so a canvas that goes from one colour to many no longer compares
        // equal.
        out.fields[5] = pixel;
        return true;
    }
    default:
        // Key-frame pictures advance as they are drawn, and the kinds a banded frame refuses
        // never get here.
        return false;
    }
}

bool DescribeUnderlayPlane(const LayerItem& item, int32_t layer, ScreenUnderlayItem& out)
{
    DescribeCommon(item, layer, out);
    // Alpha is fixed at 0 and the solid pixel read below is not stored, so a fade step compares
    // equal.
    out.alpha = 0.0;
    if (!item.drawable || !item.drawable->data || item.drawable->type != kDrawablePlane)
        return false;
    DrawnCanvas canvas;
    uint32_t pixel = 0;
    if (!item.drawable->data->GetCanvas(canvas) || !item.drawable->data->GetSolidPixel(pixel))
        return false;
    DescribeCanvas(canvas, out);
    return true;
}
