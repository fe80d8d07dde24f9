// Keyframed images: a picture moved along a list of segments, each a run of frames (picture
// rectangles with durations) that plays for the segment's duration, stepped when drawn.
#pragma once

#include "engine/screen/Entity.h"

#include <cstdint>
#include <vector>

struct Keyframe
{
    int32_t pictureId = 0;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t duration = 0;  // ms
};

struct KeyframeSegment
{
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    std::vector<Keyframe> frames;
    int32_t duration = 0;  // ms
};

// Record flags.
enum KeyframeFlag : uint32_t
{
    kKeyframePlaying = 0x1,
    kKeyframeStepWhenDrawn = 0x2,
    kKeyframeRepeatLast = 0x8,    // the last segment plays again at the end of the list
    kKeyframeOwnsSegments = 0x10,
    kKeyframeEndSignal = 0x20,    // with kKeyframeRewindAtEnd: the end reports 4096
    kKeyframeRewindAtEnd = 0x40,  // the end rewinds the current segment and reports 1 (or 4096)
};

class CKeyframeRecord final : public CDrawableRecord
{
public:
    bool hasPicture = false;  // false once the animation has ended
    size_t segment = 0;       // index into segments
    uint32_t segmentStart = 0;
    size_t frameIndex = 0;
    int64_t passedTime = 0;  // time of the frames already passed in the segment
    int32_t repeatsLeft = 0;
    int32_t pictureId = 0;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t width = 0;
    int32_t height = 0;
    double speed = 1.0;
    uint32_t flags = 0;
    std::vector<KeyframeSegment> segments;

    bool GetDrawnSize(int32_t& w, int32_t& h) const override
    {
        return TellSize(hasPicture, width, height, w, h);
    }
};

// Advances the record to now: 0 ended (or speed 0), 1 a frame is current, 2 paused, 4096 the
// end with kKeyframeRewindAtEnd and kKeyframeEndSignal.
int KeyframeStep(CKeyframeRecord& record, uint32_t now);

class CKeyframeEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawableKeyframed;

    // A fresh record playing the segments from the first (an older one is freed). False for an
    // entity of another kind or an empty list.
    static bool Setup(CEntity& entity, std::vector<KeyframeSegment> segments, uint32_t flags, double speed = 1.0,
                      int32_t repeats = 0);
    static CKeyframeRecord* Record(const CEntity& entity) { return entity.GetRecord<CKeyframeRecord>(kTypeCode); }
};
