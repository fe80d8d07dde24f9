// Image entities: a rectangle of a resource picture, with frame selection for pictures that
// stack several frames (and their delays) in one buffer.
#pragma once

#include "engine/screen/Entity.h"

#include <cstdint>
#include <memory>
#include <vector>

class CResourceManager;
struct PictureInfo;

// The image kind's record.
class CImageRecord final : public CDrawableRecord
{
public:
    int32_t pictureId = 0;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t colourKey = 0xFF00FF;
    int32_t frame = 0;
    // Looked up when the image is set; null for an id that is not registered. The image holds
    // its picture, so that one the resource manager replaces or unloads meanwhile stays whole
    // until the image lets go of it.
    const PictureInfo* picture = nullptr;
    std::shared_ptr<const PictureInfo> held;
    // Where one rectangle of the picture differs from another, as found when the image went
    // from one to the other: a looping picture goes the same few ways again and again. Kept
    // while the image holds the same picture, whose pixels stay as loaded.
    struct RectangleChange
    {
        int32_t fromLeft = 0, fromTop = 0, toLeft = 0, toTop = 0, width = 0, height = 0;
        bool told = false;  // false: the parts could not be told, the whole is drawn again
        std::vector<EngineRect> parts;
    };
    std::vector<RectangleChange> changes;

    bool IsPixelHit(int32_t column, int32_t row) const override;
    // The resource manager's pictures keep their pixels once loaded (keying one again changes
    // its flags or key): the picture, its rectangle and its key are the whole look.
    bool GetLook(DrawnLook& look) const override;
    bool GetDrawnSize(int32_t& w, int32_t& h) const override
    {
        return TellSize(picture != nullptr, width, height, w, h);
    }
};

class CImageEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawablePicture;
    static constexpr int32_t kRecordSize = 32;

    // Creates the drawable the first time, overwrites the record later; frame 0. False (logged)
    // for an entity of another kind. Pictures come from the given manager or the engine's one.
    static bool SetImage(CEntity& entity, int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width,
                         int32_t height, uint32_t colourKey, CResourceManager* resources = nullptr);
    static bool Setup(CEntity& entity, int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width,
                      int32_t height, uint32_t colourKey, CResourceManager* resources = nullptr)
    {
        return SetImage(entity, pictureId, sourceLeft, sourceTop, width, height, colourKey, resources);
    }
    static CImageRecord* Record(const CEntity& entity) { return entity.GetRecord<CImageRecord>(kTypeCode); }

    static uint32_t GetColourKey(const CEntity& entity);
    static void SetColourKey(CEntity& entity, uint32_t key);

    static int32_t GetFrame(const CEntity& entity);
    // Frames of the picture (a picture that stacks none counts as one), 0 without a picture.
    static int32_t GetFrameCount(const CEntity& entity);
    // Each returns the chosen frame's delay.
    static int32_t SetFrame(CEntity& entity, int32_t frame);
    static int32_t NextFrame(CEntity& entity);
    // 0 when the time is 0, the picture has fewer than 2 frames or no delays, or the frame
    // would not change.
    static int32_t SetFrameAtTime(CEntity& entity, uint32_t ms);
    // 100 when the picture has no delays; 0 without a picture.
    static int32_t GetFrameDelay(const CEntity& entity, int32_t frame);
    static int32_t GetTotalDuration(const CEntity& entity);
    static int32_t GetDurationBetween(const CEntity& entity, int32_t from, int32_t to);
};
