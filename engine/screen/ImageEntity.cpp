// Image entities: picture rectangles and frame selection.
#include "engine/screen/ImageEntity.h"

#include "engine/core/EngineLog.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/RenderLayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Never below 1, so the remainders taken by this count in SetFrame and NextFrame cannot divide by
// zero; stored counts of 0 and 1 both mean a single frame.
int32_t FrameCountOf(const PictureInfo& picture) { return picture.frameCount > 1 ? picture.frameCount : 1; }

// The sum of the picture's own delays (0 when it has none).
int64_t SumOfDelays(const PictureInfo& picture)
{
    int64_t sum = 0;
    // A negative delay counts as 0, just as in the walk of SetFrameAtTime, so a time below this
    // sum always falls on one of the frames there.
    for (int32_t k = 0; k < FrameCountOf(picture); ++k)
        sum += std::max(0, picture.FrameDelay(size_t(k)));
    return sum;
}

// A frame's change is told in bands of rows, each cut into runs of columns in steps of a few
// pixels; runs closer than a few steps are one, and a band's run with the same columns as one
// in the band above makes that one longer. Past a dozen parts the whole item is drawn again.
constexpr int32_t kChangeBandRows = 4;
constexpr int32_t kChangeColumnStep = 4;
constexpr int32_t kChangeJoinedSteps = 4;
constexpr size_t kMaxChangeParts = 12;

// Where the width x height rectangle at (toLeft, toTop) of the picture's pixels differs from the
// one at (fromLeft, fromTop), as parts from the rectangle's top-left corner. False when either
// rectangle is not wholly in the picture's buffer or the parts would be too many.
bool FrameChangeParts(const PictureInfo& picture, int32_t width, int32_t height, int32_t fromLeft, int32_t fromTop,
                      int32_t toLeft, int32_t toTop, std::vector<EngineRect>& parts)
{
    parts.clear();
    if (!picture.pixels || width <= 0 || height <= 0)
        return false;
    const int64_t bytesPerPixel = picture.BytesPerPixel();
    const int64_t rows = picture.FullHeight();
    const int64_t rowBytes = int64_t(picture.width) * bytesPerPixel;
    // The buffer must hold every row the picture claims. This and the rectangle check below are
    // the only bounds checks before memcmp reads the rows directly.
    if (rows * rowBytes > int64_t(picture.size))
        return false;
    // Left and top are widened before the size is added, so a corner near the top of the 32-bit
    // range cannot wrap round and pass.
    for (const auto& [left, top] : {std::pair{fromLeft, fromTop}, std::pair{toLeft, toTop}})
        if (left < 0 || top < 0 || int64_t(left) + width > picture.width || int64_t(top) + height > rows)
            return false;
    const uint8_t* const pixels = picture.pixels.get();
    // Rounded up so that the last columns are covered: a width of 10 gives 3 steps, of 4, 4 and 2
    // pixels. The last step is cut to the width both when bytes are compared and when a run's
    // right edge is set.
    const int32_t steps = (width + kChangeColumnStep - 1) / kChangeColumnStep;
    std::vector<uint8_t> differs(static_cast<size_t>(steps));
    for (int32_t bandTop = 0; bandTop < height; bandTop += kChangeBandRows) {
        const int32_t bandBottom = std::min(height, bandTop + kChangeBandRows);
        std::fill(differs.begin(), differs.end(), uint8_t(0));
        for (int32_t y = bandTop; y < bandBottom; ++y) {
            const uint8_t* from = pixels + (int64_t(fromTop) + y) * rowBytes + int64_t(fromLeft) * bytesPerPixel;
            const uint8_t* to = pixels + (int64_t(toTop) + y) * rowBytes + int64_t(toLeft) * bytesPerPixel;
            for (int32_t step = 0; step < steps; ++step) {
                const int64_t x = int64_t(step) * kChangeColumnStep;
                const int64_t bytes = (std::min<int64_t>(width, x + kChangeColumnStep) - x) * bytesPerPixel;
                // A step found to differ in one row of the band is not compared again in the
                // band's other rows.
                if (!differs[size_t(step)] &&
                    std::memcmp(from + x * bytesPerPixel, to + x * bytesPerPixel, size_t(bytes)) != 0)
                    differs[size_t(step)] = 1;
            }
        }
        // Parts from this index on belong to the current band; only those before it can be made
        // longer by a run of this band.
        const size_t bandFirst = parts.size();
        for (int32_t step = 0; step < steps;) {
            if (!differs[size_t(step)]) {
                ++step;
                continue;
            }
            int32_t end = step + 1;
            // The window moves on with each differing step found. With steps 0 and 4 differing,
            // next goes from 1 to 4 and end becomes 5, so both are one run; with 0 and 5 it stops
            // after 4, and step 5 starts a run of its own.
            for (int32_t next = end; next < steps && next < end + kChangeJoinedSteps; ++next)
                if (differs[size_t(next)])
                    end = next + 1;
            const EngineRect run{step * kChangeColumnStep, bandTop, std::min(width, end * kChangeColumnStep), bandBottom};
            bool lengthened = false;
            // Only a part that ends exactly where this band starts and has the same columns is
            // continued. A gap of one equal band therefore starts a new part.
            for (size_t at = 0; at < bandFirst && !lengthened; ++at)
                if (parts[at].left == run.left && parts[at].right == run.right && parts[at].bottom == bandTop) {
                    parts[at].bottom = bandBottom;
                    lengthened = true;
                }
            if (!lengthened) {
                // The parts found so far stay in the vector, so the caller must go by the result
                // and not by whether parts is empty.
                if (parts.size() >= kMaxChangeParts)
                    return false;
                parts.push_back(run);
            }
            step = end;
        }
    }
    // Also reached with no parts at all, when both rectangles hold the same pixels.
    return true;
}

// The ways between rectangles of one picture an image keeps; a picture of more frames than
// that starts again.
constexpr size_t kMaxKeptChanges = 16;

// The record shows another rectangle of its picture: where the screen can tell, only what
// differs from the rectangle it showed is drawn again.
void ShowNewRectangle(CEntity& entity, CImageRecord& record, const DrawnLook& before, int32_t fromLeft,
                      int32_t fromTop)
{
    // Parts are measured from the corner of a rectangle of one size in one picture. If the old
    // look had another picture or size they would not describe the change, so the whole item is
    // drawn again. Slots 3 and 4 are the width and height as GetLook files them.
    if (!record.picture || before.source != record.picture || before.values[3] != record.width ||
        before.values[4] != record.height) {
        entity.Refresh();
        return;
    }
    const CImageRecord::RectangleChange* change = nullptr;
    for (const CImageRecord::RectangleChange& kept : record.changes)
        if (kept.fromLeft == fromLeft && kept.fromTop == fromTop && kept.toLeft == record.sourceLeft &&
            kept.toTop == record.sourceTop && kept.width == record.width && kept.height == record.height) {
            change = &kept;
            break;
        }
    if (!change) {
        // A loop of 16 frames has 16 ways, the one back to the first included, and finds them all
        // from the second round on. With 17 frames each way is cleared before it comes round again
        // and is compared anew.
        if (record.changes.size() >= kMaxKeptChanges)
            record.changes.clear();
        CImageRecord::RectangleChange& found = record.changes.emplace_back();
        found.fromLeft = fromLeft;
        found.fromTop = fromTop;
        found.toLeft = record.sourceLeft;
        found.toTop = record.sourceTop;
        found.width = record.width;
        found.height = record.height;
        // A failed comparison is kept too, with told false, so that the same way is not compared
        // again only to fail again.
        found.told = FrameChangeParts(*record.picture, record.width, record.height, fromLeft, fromTop,
                                      record.sourceLeft, record.sourceTop, found.parts);
        change = &found;
    }
    // Refresh is the fallback for both cases: parts that could not be told, and parts the entity
    // does not accept for the old look.
    if (change->told && entity.MarkNewLookParts(before, change->parts))
        return;
    entity.Refresh();
}

}  // namespace

bool CImageRecord::IsPixelHit(int32_t column, int32_t row) const
{
    // Without a picture no pixel is hit.
    return picture && PicturePixelHit(*picture, frame, column, row);
}

bool CImageRecord::GetLook(DrawnLook& look) const
{
    // The slot order is shared with ShowNewRectangle, which reads the width and height back from
    // slots 3 and 4. The frame needs no slot, as choosing one moves sourceTop.
    look.source = picture;
    look.values[0] = pictureId;
    look.values[1] = sourceLeft;
    look.values[2] = sourceTop;
    look.values[3] = width;
    look.values[4] = height;
    look.values[5] = int32_t(colourKey);
    // A picture keyed again in place changes its flags or its key.
    look.values[6] = picture ? int32_t(picture->flags) : 0;
    look.values[7] = picture ? int32_t(picture->key) : 0;
    return true;
}

bool CImageEntity::SetImage(CEntity& entity, int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width,
                            int32_t height, uint32_t colourKey, CResourceManager* resources)
{
    if (entity.GetTypeCode() != kTypeCode) {
        WriteLog("entity %d: image set on an entity of type %d", entity.GetId(), entity.GetTypeCode());
        return false;
    }
    CResourceManager& manager = resources ? *resources : CResourceManager::Instance();
    CImageRecord* record = Record(entity);
    if (!record) {
        auto drawable = std::make_unique<DrawableBlock>();
        drawable->type = kTypeCode;
        drawable->dataSize = kRecordSize;
        drawable->data = std::make_unique<CImageRecord>();
        // Taken before the block is moved into the entity; the move hands over ownership only, so
        // the record keeps its address.
        record = static_cast<CImageRecord*>(drawable->data.get());
        entity.SetDrawable(std::move(drawable));
    }
    entity.NoteChange();
    // The block repeats the record's picture id, size and key, so both copies have to be written
    // together.
    DrawableBlock& block = *entity.GetDrawable();
    block.resource = uint32_t(pictureId);
    block.width = width;
    block.height = height;
    block.extra = colourKey;
    record->pictureId = pictureId;
    record->sourceLeft = sourceLeft;
    record->sourceTop = sourceTop;
    record->width = width;
    record->height = height;
    record->colourKey = colourKey;
    // The frame starts at 0 whatever source corner was given. The first SetFrame or NextFrame
    // replaces that corner with the frame's own.
    record->frame = 0;
    // held owns a share of the picture and picture is only a plain pointer to the same object, so
    // the two must change together. Id 0 asks the manager for nothing and leaves both null.
    record->held = pictureId != 0 ? manager.SharePicture(pictureId) : nullptr;
    record->picture = record->held.get();
    // The kept ways were found in the former picture's pixels, and their keys do not name the
    // picture, so they would be taken for the new one's.
    record->changes.clear();
    return true;
}

uint32_t CImageEntity::GetColourKey(const CEntity& entity)
{
    const CImageRecord* record = Record(entity);
    return record ? record->colourKey : 0xFF00FF;
}

void CImageEntity::SetColourKey(CEntity& entity, uint32_t key)
{
    if (CImageRecord* record = Record(entity)) {
        record->colourKey = key;
        // The block's copy of the key has to follow the record's, as in SetImage.
        entity.GetDrawable()->extra = key;
        entity.NoteChange();
    }
}

int32_t CImageEntity::GetFrame(const CEntity& entity)
{
    const CImageRecord* record = Record(entity);
    return record ? record->frame : 0;
}

int32_t CImageEntity::GetFrameCount(const CEntity& entity)
{
    const CImageRecord* record = Record(entity);
    return record && record->picture ? FrameCountOf(*record->picture) : 0;
}

int32_t CImageEntity::SetFrame(CEntity& entity, int32_t frame)
{
    CImageRecord* record = Record(entity);
    if (!record || !record->picture)
        return 0;
    const int32_t count = FrameCountOf(*record->picture);
    entity.NoteChange();
    // The old look and corner must be read before the record changes, since ShowNewRectangle
    // compares them with the new state.
    DrawnLook before;
    record->GetLook(before);
    const int32_t fromLeft = record->sourceLeft, fromTop = record->sourceTop;
    // Wraps in both directions, because the remainder of a negative number is negative or 0: of 5
    // frames, 7 chooses frame 2 and -1 chooses frame 4.
    record->frame = ((frame % count) + count) % count;
    record->sourceLeft = 0;
    // Frames are stacked downwards, each as tall as the picture's height: frame 3 of a picture 40
    // high starts at row 120. The record's width and height stay as set.
    record->sourceTop = record->frame * int32_t(record->picture->height);
    ShowNewRectangle(entity, *record, before, fromLeft, fromTop);
    return record->picture->FrameDelay(size_t(record->frame));
}

int32_t CImageEntity::NextFrame(CEntity& entity)
{
    CImageRecord* record = Record(entity);
    if (!record || !record->picture)
        return 0;
    const int32_t count = FrameCountOf(*record->picture);
    entity.NoteChange();
    DrawnLook before;
    record->GetLook(before);
    const int32_t fromLeft = record->sourceLeft, fromTop = record->sourceTop;
    record->frame = (record->frame + 1) % count;
    record->sourceLeft = 0;
    record->sourceTop = record->frame * int32_t(record->picture->height);
    // Out of sight the frame still moves on and its delay is returned, so the animation keeps
    // time; only the comparison and the marking are saved.
    if (entity.IsVisible() && entity.IsInView())
        ShowNewRectangle(entity, *record, before, fromLeft, fromTop);
    return record->picture->FrameDelay(size_t(record->frame));
}

int32_t CImageEntity::SetFrameAtTime(CEntity& entity, uint32_t ms)
{
    CImageRecord* record = Record(entity);
    if (ms == 0 || !record || !record->picture)
        return 0;
    const PictureInfo& picture = *record->picture;
    const int32_t count = FrameCountOf(picture);
    const int64_t total = SumOfDelays(picture);
    // A picture without delays has no time line to choose a frame from.
    if (count < 2 || total <= 0)
        return 0;
    // Times past the end loop. With delays 100, 50 and 100 the total is 250, so 370 ms becomes
    // 120; the running sum passes it at 150, which chooses frame 1. A frame without a delay adds
    // nothing to the sum and is never chosen.
    const int64_t t = int64_t(ms) % total;
    int64_t running = 0;
    int32_t chosen = count - 1;
    for (int32_t k = 0; k < count; ++k) {
        running += std::max(0, picture.FrameDelay(size_t(k)));
        if (running > t) {
            chosen = k;
            break;
        }
    }
    if (chosen == record->frame)
        return 0;
    return SetFrame(entity, chosen);
}

int32_t CImageEntity::GetFrameDelay(const CEntity& entity, int32_t frame)
{
    const CImageRecord* record = Record(entity);
    if (!record || !record->picture)
        return 0;
    if (record->picture->delays.empty())
        return 100;
    // A negative frame is turned away here, before the cast to size_t would make it a huge index.
    return frame < 0 ? 0 : record->picture->FrameDelay(size_t(frame));
}

int32_t CImageEntity::GetTotalDuration(const CEntity& entity)
{
    const CImageRecord* record = Record(entity);
    if (!record || !record->picture || FrameCountOf(*record->picture) < 2)
        return 0;
    // The sum is made in 64 bits and cut to the largest int32_t instead of wrapping to a negative
    // duration.
    return int32_t(std::min<int64_t>(SumOfDelays(*record->picture), INT32_MAX));
}

int32_t CImageEntity::GetDurationBetween(const CEntity& entity, int32_t from, int32_t to)
{
    const CImageRecord* record = Record(entity);
    if (!record || !record->picture)
        return 0;
    const int32_t count = FrameCountOf(*record->picture);
    if (count < 2 || to >= count || from < 0 || from > to)
        return 0;
    int64_t sum = 0;
    // The frame at the far end is not counted: from 1 to 3 adds the delays of frames 1 and 2, and
    // equal ends give 0. As the delays come from GetFrameDelay, a picture without any counts 100 a
    // frame, here 200.
    for (int32_t k = from; k < to; ++k)
        sum += GetFrameDelay(entity, k);
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}
