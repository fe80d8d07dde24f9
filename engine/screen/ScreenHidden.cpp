// Drawing a frame's items only where they show: an opaque picture drawn later writes its own
// pixels whatever lies beneath it, so the parts of earlier items under it need not be drawn (a
// pile of cards two pixels apart shows two columns of most cards), nor the background.
#include "engine/screen/Screen.h"

#include "engine/blit/BlitPixel.h"
#include "engine/blit/BlitSolid.h"
#include "engine/image/PictureInfo.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/ScreenPixels.h"

#include <algorithm>
#include <emmintrin.h>

namespace {

// An item cut into more pieces than this is drawn whole; so many covers are enough for a frame.
constexpr size_t kMaxPieces = 16;
constexpr size_t kMaxCovers = 32;
// Rows of a band drawn and compared with the target in one go: a band of the back buffer and
// of the target at 1000 pixels across stays well inside one core's second-level cache.
constexpr int32_t kChangedBandRows = 32;

// A part of an item drawn again is marked as the pieces opaque items above it leave, up to so
// many; each more rectangle of a frame costs a pass over its items.
constexpr size_t kMaxMarkedPieces = 6;

// The pieces less the cover; false, with the pieces left as they were, past the limit.
bool Subtract(std::vector<EngineRect>& pieces, const EngineRect& cover, std::vector<EngineRect>& rest)
{
    rest.clear();
    for (const EngineRect& piece : pieces) {
        if (!piece.Intersects(cover)) {
            rest.push_back(piece);
            continue;
        }
        const int32_t top = std::max(piece.top, cover.top), bottom = std::min(piece.bottom, cover.bottom);
        if (piece.top < cover.top)
            rest.push_back(EngineRect{piece.left, piece.top, piece.right, cover.top});
        if (cover.bottom < piece.bottom)
            rest.push_back(EngineRect{piece.left, cover.bottom, piece.right, piece.bottom});
        if (piece.left < cover.left)
            rest.push_back(EngineRect{piece.left, top, cover.left, bottom});
        if (cover.right < piece.right)
            rest.push_back(EngineRect{cover.right, top, piece.right, bottom});
    }
    if (rest.size() > kMaxPieces)
        return false;
    pieces.swap(rest);
    return true;
}

// Four pixels a store: the compiler leaves a plain fill loop at one. The last few pixels are
// one store that overlaps the ones before it (they take the same pixel): the visible strip of a
// card in a pile is rarely a multiple of eight wide.
void FillRow(uint32_t* row, int32_t count, uint32_t pixel)
{
    const __m128i four = _mm_set1_epi32(int32_t(pixel));
    if (count < 4) {
        for (int32_t i = 0; i < count; ++i)
            row[i] = pixel;
        return;
    }
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 4), four);
    }
    if (i + 4 <= count) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), four);
        i += 4;
    }
    if (i < count)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + count - 4), four);
}

// A cover joins one it lies in, or one it extends along a whole side (the next card of a pile).
void AddCover(std::vector<EngineRect>& covers, const EngineRect& cover)
{
    for (EngineRect& known : covers) {
        if (known.Contains(cover))
            return;
        const bool sameRows = known.top == cover.top && known.bottom == cover.bottom;
        const bool sameColumns = known.left == cover.left && known.right == cover.right;
        if ((sameRows && cover.left <= known.right && known.left <= cover.right) ||
            (sameColumns && cover.top <= known.bottom && known.top <= cover.bottom)) {
            known = EngineRect{std::min(known.left, cover.left), std::min(known.top, cover.top),
                               std::max(known.right, cover.right), std::max(known.bottom, cover.bottom)};
            return;
        }
    }
    if (covers.size() < kMaxCovers)
        covers.push_back(cover);
}

// Kinds whose drawing cut into pieces writes, in each piece, what one drawing writes there and
// has no other effect (a key frame advances its playback when drawn, a mirror may show one).
bool DrawsInPieces(const LayerItem& item)
{
    if (!item.drawable || !item.drawable->data)
        return false;
    switch (item.drawable->type) {
    case kDrawablePicture:
    case kDrawablePlane:
    case kDrawableParticles:
    case kDrawablePointList:
        return true;
    default:
        return false;
    }
}

// Rows top to bottom of an unturned item's picture, centred on its screen place, on the screen.
EngineRect ItemRows(const EntityTransform& transform, int64_t top, int64_t bottom)
{
    const int64_t left = int64_t(transform.screenX) - (int64_t(transform.width) + 1) / 2;
    const int64_t first = int64_t(transform.screenY) - (int64_t(transform.height) + 1) / 2;
    return {int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
            int32_t(std::clamp<int64_t>(first + top, INT32_MIN, INT32_MAX)),
            int32_t(std::clamp<int64_t>(left + transform.width, INT32_MIN, INT32_MAX)),
            int32_t(std::clamp<int64_t>(first + bottom, INT32_MIN, INT32_MAX))};
}

}  // namespace

bool CScreen::OpaqueArea(const LayerItem& item, int32_t layer, const EngineRect& bounds, EngineRect& area) const
{
    // A 32-bit picture without an alpha channel, unturned and unscaled at full strength, writes
    // each pixel of its rows without a clear pixel as it stands (BlitKeyed and BlitCopy alike).
    if (item.alpha < 1 || !item.drawable || item.drawable->type != kDrawablePicture)
        return false;
    // What it covers lies within its rows: one clear of the bounds is passed over without
    // reading its rows (most of a layer lies far from a small part).
    const EntityTransform& transform = item.transform;
    if (transform.angle == 0 && !ItemRows(transform, 0, transform.height).Intersects(bounds))
        return false;
    const auto* record = dynamic_cast<const CImageRecord*>(item.drawable->data.get());
    if (!record || !record->picture || !record->picture->pixels)
        return false;
    const PictureInfo& picture = *record->picture;
    const int64_t fullHeight = picture.FullHeight();
    if (picture.IsPalettised() || (picture.flags & PictureAlpha) || transform.angle != 0 ||
        (transform.drawFlags & kDrawInvert) || transform.width != record->width || transform.height != record->height ||
        record->width <= 0 || record->height <= 0 || record->sourceLeft < 0 || record->sourceTop < 0 ||
        int64_t(record->sourceLeft) + record->width > picture.width ||
        int64_t(record->sourceTop) + record->height > fullHeight || picture.shownRows.size() != size_t(fullHeight) ||
        uint64_t(picture.width) * uint64_t(fullHeight) * 4 > picture.size)
        return false;
    // The longest run of rows without a clear pixel, from run to run.
    int32_t runTop = 0, runBottom = 0;
    for (int32_t row = 0; row < record->height;) {
        const uint32_t run = picture.shownRows[size_t(record->sourceTop + row)];
        if (run == 0) {
            ++row;
            continue;
        }
        const int32_t end = int32_t(std::min<int64_t>(int64_t(row) + run, record->height));
        if (end - row > runBottom - runTop) {
            runTop = row;
            runBottom = end;
        }
        row = end;
    }
    if (runBottom <= runTop)
        return false;
    const CRenderLayer* owner = GetLayer(layer);
    if (!owner)
        return false;
    EntityTransform probe = transform;
    area = ItemRows(transform, runTop, runBottom).Intersection(owner->ItemArea(probe)).Intersection(bounds);
    return !area.IsEmpty();
}

bool CScreen::SolidPlaneArea(const LayerItem& item, int32_t layer, const EngineRect& bounds, EngineRect& area,
                             uint32_t& pixel) const
{
    // A canvas of one opaque colour at full strength, drawn whole, unturned and unscaled, as
    // DrawSolidPicture draws it.
    if (item.alpha < 1 || !item.drawable || !item.drawable->data)
        return false;
    const CDrawableRecord& record = *item.drawable->data;
    DrawnCanvas drawn;
    uint32_t solidPixel = 0;
    if (!record.GetCanvas(drawn) || !record.GetSolidPixel(solidPixel) || (solidPixel >> 24) != 255)
        return false;
    const PictureInfo& canvas = *drawn.picture;
    const EntityTransform& transform = item.transform;
    if (canvas.flags != PictureAlpha || canvas.frameCount != 1 || transform.angle != 0 ||
        (transform.drawFlags & (kDrawInvert | kDrawOnOpaqueOnly)) || transform.width != canvas.width ||
        transform.height != canvas.height || uint64_t(canvas.width) * canvas.height * 4 > canvas.size)
        return false;
    // Over a pixel that is not clear the blend at full coverage leaves one pixel whatever the
    // pixel was; over a clear one it leaves another. Without a matte, only a background of one
    // colour (every pixel opaque, and no drawing clears a pixel) makes sure of the first.
    const bool matte = blitpixel::MakeMatte(drawn.colourKey).on;
    if (!matte && m_BackgroundMode != 4)
        return false;
    SolidRowParams params;
    if (!MakeSolidRowParams(solidPixel, item.alpha, drawn.colourKey, false, params))
        return false;
    uint8_t over[4] = {0, 0, 0, 255};
    GetSolidRowKernel(BlitPath::kScalar)(over, over, 1, params);
    pixel = uint32_t(over[0]) | uint32_t(over[1]) << 8 | uint32_t(over[2]) << 16 | uint32_t(over[3]) << 24;
    const CRenderLayer* owner = GetLayer(layer);
    if (!owner)
        return false;
    EntityTransform probe = transform;
    area = ItemRows(transform, 0, transform.height).Intersection(owner->ItemArea(probe)).Intersection(bounds);
    return !area.IsEmpty();
}

bool CScreen::DrawsEveryItemInPieces() const
{
    for (int32_t index = 1; index < kLayerCount; ++index)
        for (const LayerItem& item : m_Layers[size_t(index)].GetDrawList())
            if (item.drawable && item.drawable->data && !DrawsInPieces(item))
                return false;
    return true;
}

void CScreen::DrawWhereShown(const EngineRect& bounds, const std::function<void(const EngineRect&)>& paintBackground,
                             bool cutToPieces, const ScreenTarget* changedCopy)
{
    using Entry = ShownEntry;
    std::vector<Entry>& entries = m_ShownEntries;
    entries.clear();
    for (int32_t index = 1; index < kLayerCount; ++index)
        for (const LayerItem& item : m_Layers[size_t(index)].GetDrawList())
            entries.push_back(Entry{&item, index, 0, 0, true, false, 0, EngineRect()});
    // With the pixels kept beneath a changing item, the frame starts from them at that item.
    size_t from = 0;
    const bool kept = BeneathStands(bounds, paintBackground, from);
    m_DrewBeneathFromKept = kept;
    // From the last item down: what each shows past the covers of the items above it.
    std::vector<EngineRect>& covers = m_ShownCovers;
    std::vector<EngineRect>& pieces = m_ShownPieces;
    std::vector<EngineRect>& item = m_ShownItem;
    std::vector<EngineRect>& rest = m_ShownRest;
    covers.clear();
    pieces.clear();
    for (size_t at = entries.size(); at-- > from;) {
        Entry& entry = entries[at];
        EngineRect cover;
        bool opaque = OpaqueArea(*entry.item, entry.layer, bounds, cover);
        if (!opaque && SolidPlaneArea(*entry.item, entry.layer, bounds, cover, entry.fillPixel)) {
            opaque = true;
            entry.filled = true;
            entry.fillArea = cover;
        }
        if (DrawsInPieces(*entry.item) && !covers.empty()) {
            // Pictures and planes are cut to their own area; particles and points to the frame's.
            EntityTransform probe = entry.item->transform;
            const int32_t type = entry.item->drawable->type;
            const EngineRect reach = type == kDrawableParticles || type == kDrawablePointList
                                         ? bounds
                                         : m_Layers[size_t(entry.layer)].ItemArea(probe).Intersection(bounds);
            item.assign(1, reach);
            bool cut = !reach.IsEmpty();
            for (size_t c = 0; cut && c < covers.size() && !item.empty(); ++c)
                cut = Subtract(item, covers[c], rest);
            if (cut) {
                entry.whole = false;
                entry.firstPiece = pieces.size();
                entry.pieceCount = item.size();
                pieces.insert(pieces.end(), item.begin(), item.end());
            }
        }
        if (opaque)
            AddCover(covers, cover);
    }
    const BlitTarget& surface = m_DrawTarget;
    auto fill = [&](const EngineRect& area, uint32_t pixel) {
        const EngineRect inside = area.Intersection(EngineRect{0, 0, surface.width, surface.height});
        for (int32_t y = inside.top; y < inside.bottom; ++y)
            FillRow(reinterpret_cast<uint32_t*>(surface.pixels) + size_t(y) * size_t(surface.width) + size_t(inside.left),
                    inside.right - inside.left, pixel);
    };
    // Drawn straight into the target, nothing may land outside the dirty area: each drawing is
    // cut to every piece of it in turn (the pieces do not overlap, so a blend still meets each
    // pixel once).
    auto draw = [&](const Entry& entry, const EngineRect& area, bool cut) {
        auto once = [&](const EngineRect& part) {
            if (entry.filled)
                fill(part.Intersection(entry.fillArea), entry.fillPixel);
            else
                DrawItem(*entry.item, entry.layer, part, false);
        };
        if (!cut) {
            once(area);
            return;
        }
        for (const EngineRect& piece : m_DirtyPieces)
            if (const EngineRect part = area.Intersection(piece); !part.IsEmpty())
                once(part);
    };
    // Everything within `clip`: the background only where no cover lies over it (what is
    // beneath a cover does not change what the cover leaves), then the items.
    auto drawWithin = [&](const EngineRect& clip, bool cut) {
        for (const EngineRect& rectangle : m_DirtyPieces) {
            const EngineRect part = rectangle.Intersection(clip);
            if (part.IsEmpty())
                continue;
            if (kept) {
                CopyKeptBeneath(part);
                continue;
            }
            item.assign(1, part);
            bool uncovered = true;
            for (size_t c = 0; uncovered && c < covers.size() && !item.empty(); ++c)
                uncovered = Subtract(item, covers[c], rest);
            if (!uncovered)
                item.assign(1, part);
            for (const EngineRect& piece : item)
                paintBackground(piece);
        }
        for (size_t at = from; at < entries.size(); ++at) {
            const Entry& entry = entries[at];
            if (entry.whole) {
                if (const EngineRect area = (entry.filled ? entry.fillArea : bounds).Intersection(clip); !area.IsEmpty())
                    draw(entry, area, cut);
                continue;
            }
            for (size_t piece = 0; piece < entry.pieceCount; ++piece)
                if (const EngineRect area = pieces[entry.firstPiece + piece].Intersection(clip); !area.IsEmpty())
                    draw(entry, area, cut);
        }
    };
    if (!changedCopy) {
        drawWithin(bounds, cutToPieces);
        return;
    }
    // A band of rows is compared with the target while the processor's caches still hold what
    // was just drawn there, rather than the whole frame read back once more afterwards.
    CChangedCopy copy(m_BackBuffer, m_Width, m_Height, m_DirtyList, *changedCopy, m_ChangedList);
    // Every band is drawn on the last rows of a buffer one band taller than the view: the
    // frame's rows at their own places, y x width from an origin that moves up the buffer as
    // the bands go down. The back buffer's lines would have left the caches since the last
    // frame; these stay. Whatever the band does not draw is never compared nor shown.
    const size_t rowPixels = size_t(m_Width);
    const size_t bandPixels = (size_t(m_Height) + size_t(kChangedBandRows)) * rowPixels;
    if (m_BandRowsPixels != bandPixels) {
        m_BandRows = std::make_unique_for_overwrite<uint32_t[]>(bandPixels);
        m_BandRowsPixels = bandPixels;
    }
    for (int32_t top = bounds.top; top < bounds.bottom; top += kChangedBandRows) {
        const EngineRect clip{bounds.left, top, bounds.right, std::min(bounds.bottom, top + kChangedBandRows)};
        uint32_t* const origin = m_BandRows.get() + size_t(m_Height - top) * rowPixels;
        m_DrawTarget = BlitTarget{reinterpret_cast<uint8_t*>(origin), m_Width, m_Height};
        copy.ReadRowsFrom(std::span<const uint32_t>(origin, size_t(clip.bottom) * rowPixels));
        drawWithin(clip, true);
        copy.CopyRows(clip.bottom);
    }
    m_DrawTarget = BlitTarget{reinterpret_cast<uint8_t*>(m_BackBuffer.data()), m_Width, m_Height};
    copy.ReadRowsFrom(m_BackBuffer);
    copy.Finish();
}

void CScreen::MarkItemPartDirty(int32_t layer, uint32_t handle, const EngineRect& part)
{
    if (part.IsEmpty() || layer < 0 || layer >= kLayerCount)
        return;
    // The layers draw in their order, each item after those before it on its layer.
    std::vector<EngineRect>& pieces = m_CoverPieces;
    std::vector<EngineRect>& rest = m_CoverRest;
    std::vector<const LayerItem*>& after = m_CoverAfter;
    pieces.assign(1, part);
    bool open = true;
    for (int32_t index = layer; index < kLayerCount && open && !pieces.empty(); ++index) {
        open = m_Layers[size_t(index)].ItemsDrawnAfter(index == layer ? handle : 0, after);
        for (size_t at = 0; open && at < after.size() && !pieces.empty(); ++at) {
            EngineRect cover;
            if (OpaqueArea(*after[at], index, part, cover))
                open = Subtract(pieces, cover, rest);
        }
    }
    if (open && pieces.empty())
        return;
    // The item's own look changed there, nothing beneath it; another item's part may change
    // what lies beneath the item whose pixels beneath are kept.
    NotePartMarker(layer, handle);
    if (m_Beneath.valid && (layer != m_Beneath.layer || handle != m_Beneath.handle) && part.Intersects(m_Beneath.box))
        m_Beneath.valid = false;
    m_MarkingPart = true;
    // What the covers leave of it, when that is a few rectangles; the part whole otherwise.
    if (!open || pieces.size() > kMaxMarkedPieces)
        SetDirtyRect(part.left, part.top, part.right, part.bottom);
    else
        for (const EngineRect& piece : pieces)
            SetDirtyRect(piece.left, piece.top, piece.right, piece.bottom);
    m_MarkingPart = false;
}

bool CScreen::IsItemPartCovered(int32_t layer, uint32_t handle, const EngineRect& part) const
{
    if (part.IsEmpty() || layer < 0 || layer >= kLayerCount)
        return false;
    std::vector<EngineRect>& pieces = m_CoverPieces;
    std::vector<EngineRect>& rest = m_CoverRest;
    std::vector<const LayerItem*>& after = m_CoverAfter;
    pieces.assign(1, part);
    // From the last drawn down: what lies on top is what most often covers it all, and the
    // covers are the same whatever order they are taken in.
    for (int32_t index = kLayerCount - 1; index >= layer && !pieces.empty(); --index) {
        if (!m_Layers[size_t(index)].ItemsDrawnAfter(index == layer ? handle : 0, after))
            return false;
        for (size_t at = after.size(); at-- > 0 && !pieces.empty();) {
            EngineRect cover;
            if (OpaqueArea(*after[at], index, part, cover) && !Subtract(pieces, cover, rest))
                return false;
        }
    }
    return pieces.empty();
}
