// The screen's drawing of one layer item, chosen by the type code of its drawable.
#include "engine/screen/Screen.h"

#include "engine/blit/BlitSolid.h"
#include "engine/blit/DrawPicture.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/KeyframeEntity.h"
#include "engine/screen/MirrorEntity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/PointSetEntity.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t Narrow(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

EngineRect Cut(const EngineRect& a, const EngineRect& b)
{
    return EngineRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
}

}  // namespace

bool CScreen::ClipToItemArea(EntityTransform& transform, int32_t layer, const EngineRect& bounds) const
{
    const CRenderLayer* owner = GetLayer(layer);
    if (!owner)
        return false;
    // The layer's own area of the item: its box, or the square of its radius when turned, cut
    // to its clip rectangle. Whatever is drawn outside it would never be painted over. (A
    // turned picture is drawn at its own size, which may exceed a transform made smaller.)
    EntityTransform probe = transform;
    EngineRect clip = Cut(owner->ItemArea(probe), bounds);
    if (clip.IsEmpty())
        return false;
    // DrawPicture moves the clip rectangle by (scene - screen): store it so that it lands on clip.
    const int64_t dx = int64_t(transform.sceneX) - transform.screenX;
    const int64_t dy = int64_t(transform.sceneY) - transform.screenY;
    transform.clip = EngineRect{Narrow(clip.left - dx), Narrow(clip.top - dy), Narrow(clip.right - dx),
                                Narrow(clip.bottom - dy)};
    transform.drawFlags |= kDrawClip;
    return true;
}

void CScreen::DrawItem(const LayerItem& item, int32_t layer, const EngineRect& bounds, bool mirrored)
{
    const DrawableBlock* drawable = item.drawable;
    if (!drawable || !drawable->data)
        return;
    BlitTarget surface = BackBuffer();
    EntityTransform transform = item.transform;
    switch (drawable->type) {
    case kDrawablePicture: {
        const auto* record = dynamic_cast<const CImageRecord*>(drawable->data.get());
        if (!record || !record->picture || !ClipToItemArea(transform, layer, bounds))
            return;
        DrawPicture(surface, transform, *record->picture, record->sourceLeft, record->sourceTop, record->width,
                    record->height, item.alpha, record->colourKey);
        return;
    }
    case kDrawableKeyframed: {
        // Drawing advances the record's playback: it belongs to the entity, not to the layer.
        auto* record = const_cast<CKeyframeRecord*>(dynamic_cast<const CKeyframeRecord*>(drawable->data.get()));
        if (!record)
            return;
        if (m_StepKeyframes && (record->flags & kKeyframeStepWhenDrawn))
            KeyframeStep(*record, m_FrameTime);
        if (!record->hasPicture)
            return;
        const PictureInfo* picture = LookUpPicture(record->pictureId);
        if (!picture || !ClipToItemArea(transform, layer, bounds))
            return;
        DrawPicture(surface, transform, *picture, record->sourceLeft, record->sourceTop, record->width,
                    record->height, item.alpha, kColourKey);
        return;
    }
    case kDrawablePointList:
        DrawPoints(item, layer, bounds);
        return;
    case kDrawableMirror: {
        const auto* record = dynamic_cast<const CMirrorRecord*>(drawable->data.get());
        if (mirrored || !record)
            return;
        const LayerItem* source = FindItem(record->sourceLayer, record->sourceHandle);
        // A mirror never shows another mirror: that could lead round in a circle.
        if (!source || !source->drawable || source->drawable->type == kDrawableMirror)
            return;
        LayerItem copy = item;
        copy.drawable = source->drawable;
        DrawItem(copy, layer, bounds, true);
        return;
    }
    case kDrawablePlane: {
        DrawnCanvas canvas;
        if (!drawable->data->GetCanvas(canvas) || !ClipToItemArea(transform, layer, bounds))
            return;
        // A canvas of one colour (a fade, a tint) is blended without reading it.
        uint32_t pixel = 0;
        if (drawable->data->GetSolidPixel(pixel) &&
            DrawSolidPicture(surface, transform, *canvas.picture, pixel, item.alpha, canvas.colourKey))
            return;
        DrawPicture(surface, transform, *canvas.picture, 0, 0, canvas.picture->width, canvas.picture->height,
                    item.alpha, canvas.colourKey);
        return;
    }
    case kDrawableParticles:
        DrawParticles(item, bounds);
        return;
    default:
        return;
    }
}

void CScreen::DrawParticles(const LayerItem& item, const EngineRect& bounds)
{
    const auto* record = dynamic_cast<const CParticleRecord*>(item.drawable->data.get());
    if (!record || record->particles.empty() || record->subWidth <= 0 || record->subHeight <= 0 ||
        record->subImage.size() < size_t(record->subWidth) * size_t(record->subHeight))
        return;
    const CRenderLayer* layer = GetLayer(record->layer);
    if (!layer)
        return;
    BlitTarget surface = BackBuffer();
    BlitSource source;
    source.pixels = reinterpret_cast<const uint8_t*>(record->subImage.data());
    source.rowWidth = record->subWidth;
    source.rows = record->subHeight;
    source.bytesPerPixel = 4;
    source.width = record->subWidth;
    source.height = record->subHeight;
    const bool alphaChannel = (record->pictureFlags & PictureAlpha) != 0;
    const int32_t radius = GetPictureRadius(record->subWidth, record->subHeight);
    for (const Particle& particle : record->particles) {
        const int64_t x = int64_t(particle.originX) + particle.offsetX;
        const int64_t y = int64_t(particle.originY) + particle.offsetY;
        const bool rotated = int64_t(particle.angle) != 0;
        // Rotated blits start at the corner of the square that holds the turned image.
        const int64_t halfX = rotated ? radius : record->subWidth / 2;
        const int64_t halfY = rotated ? radius : record->subHeight / 2;
        const EnginePoint corner =
            layer->SceneToScreen(int32_t(std::clamp<int64_t>(x - halfX, INT32_MIN, INT32_MAX)),
                                 int32_t(std::clamp<int64_t>(y - halfY, INT32_MIN, INT32_MAX)));
        if (!rotated) {
            if (alphaChannel)
                BlitAlpha(surface, corner.x, corner.y, bounds, source, particle.alpha, kNoMatte);
            else
                BlitKeyed(surface, corner.x, corner.y, bounds, source, particle.alpha, kNoMatte);
        } else if (alphaChannel) {
            BlitAlphaRotated(surface, corner.x, corner.y, bounds, source, particle.angle, particle.alpha, kNoMatte);
        } else {
            BlitRotated(surface, corner.x, corner.y, bounds, source, particle.angle, particle.alpha, kNoMatte);
        }
    }
}

void CScreen::DrawPoints(const LayerItem& item, int32_t layer, const EngineRect& bounds)
{
    const auto* record = dynamic_cast<const CPointSetRecord*>(item.drawable->data.get());
    if (!record || record->points.empty())
        return;
    EngineRect world{m_Viewport.centreX - m_Viewport.halfWidth, m_Viewport.centreY - m_Viewport.halfHeight, 0, 0};
    world.right = int32_t(std::clamp<int64_t>(int64_t(world.left) + m_Width, INT32_MIN, INT32_MAX));
    world.bottom = int32_t(std::clamp<int64_t>(int64_t(world.top) + m_Height, INT32_MIN, INT32_MAX));
    const EngineRect origin = world;
    if (item.transform.drawFlags & kDrawClip) {
        // The clip rectangle is in view coordinates (from the layer's bounds), as the layer
        // reads it for the view test and the dirty areas.
        const CRenderLayer* owner = GetLayer(layer);
        const EngineRect& bounds = owner ? owner->GetBounds() : EngineRect();
        const int64_t dx = int64_t(origin.left) + bounds.left, dy = int64_t(origin.top) + bounds.top;
        const EngineRect clip{Narrow(item.transform.clip.left + dx), Narrow(item.transform.clip.top + dy),
                              Narrow(item.transform.clip.right + dx), Narrow(item.transform.clip.bottom + dy)};
        world = Cut(world, clip);
        if (world.IsEmpty())
            return;
    }
    // Nothing lands outside the frame's bounds: a frame drawn straight into the target shows
    // every pixel written.
    world = Cut(world, EngineRect{Narrow(int64_t(origin.left) + bounds.left), Narrow(int64_t(origin.top) + bounds.top),
                                  Narrow(int64_t(origin.left) + bounds.right),
                                  Narrow(int64_t(origin.top) + bounds.bottom)});
    if (world.IsEmpty())
        return;
    DrawPointList(BackBuffer(), origin.left, origin.top, world, record->points, item.alpha);
}
