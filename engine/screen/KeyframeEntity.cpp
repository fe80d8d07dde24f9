// Keyframed images: the segment and frame walk of one step.
#include "engine/screen/KeyframeEntity.h"

#include "engine/core/EngineLog.h"

#include <cmath>
#include <memory>

namespace {

// Cuts the fraction off. NaN, the one value not equal to itself, becomes 0, and the clamp keeps
// the rest within int64_t, since casting a larger double is undefined.
int64_t Whole(double value)
{
    if (!(value == value))
        return 0;
    return int64_t(std::clamp(value, -9.0e18, 9.0e18));
}

// The position in the list stays as it is. With the playing flag gone, later steps take the paused
// branch of KeyframeStep and return 2.
void EndAnimation(CKeyframeRecord& record)
{
    record.hasPicture = false;
    record.flags &= ~uint32_t(kKeyframePlaying);
}

}  // namespace

int KeyframeStep(CKeyframeRecord& record, uint32_t now)
{
    // A start of 0 means the clock has not begun, so the first step counts from its own time.
    if (record.segmentStart == 0)
        record.segmentStart = now;
    if (!(record.flags & kKeyframePlaying)) {
        // While paused the start moves along with the clock, so that playing resumes at the
        // beginning of the current frame. At speed 1, with now 5000 and 300 ms passed, the start
        // becomes 4700.
        record.segmentStart = uint32_t(int64_t(now) - record.passedTime);
        return 2;
    }
    if (record.speed == 0.0)
        return 0;
    if (record.segment >= record.segments.size()) {
        EndAnimation(record);
        return 0;
    }
    // Time within the segment, scaled by the speed: 300 ms at speed 2 are 600. The unsigned
    // difference stays right when the 32-bit clock wraps.
    int64_t t = Whole(record.speed * double(uint32_t(now - record.segmentStart)));
    for (;;) {
        const KeyframeSegment& current = record.segments[record.segment];
        const int64_t d = current.duration;
        if (t < d)
            break;
        const bool last = record.segment + 1 >= record.segments.size();
        // A segment that takes no time cannot be played again: it is passed over, and at the
        // end of the list the animation ends (it would otherwise never leave the loop).
        if (d <= 0) {
            record.frameIndex = 0;
            record.passedTime = 0;
            if (!last) {
                ++record.segment;
                continue;
            }
            EndAnimation(record);
            return 0;
        }
        // The segment's length in clock time, the inverse of the scaling above: 1000 ms at speed 2
        // last 500 ms on the clock.
        const int64_t stepStart = Whole(double(d) / record.speed);
        // Replaying the same segment many times over is done in one go.
        const bool replays = record.repeatsLeft > 0 || (last && (record.flags & kKeyframeRepeatLast));
        int64_t rounds = 1;
        if (replays) {
            // With d 100, t 350 and 2 repeats left, rounds is 2 and t becomes 150. The next turn
            // plays the segment its final time and goes on to the following one with t 50.
            rounds = t / d;
            if (record.repeatsLeft > 0)
                rounds = std::min<int64_t>(rounds, record.repeatsLeft);
        }
        record.segmentStart = uint32_t(int64_t(record.segmentStart) + rounds * stepStart);
        t -= rounds * d;
        record.frameIndex = 0;
        record.passedTime = 0;
        if (record.repeatsLeft > 0) {
            record.repeatsLeft -= int32_t(rounds);
            continue;
        }
        if (!last) {
            ++record.segment;
            continue;
        }
        if (record.flags & kKeyframeRepeatLast)
            continue;
        // The segment index is kept even when rewinding; only the place within the segment and its
        // start are reset. The playing flag is off by now and has to be set again for another run.
        EndAnimation(record);
        if (!(record.flags & kKeyframeRewindAtEnd))
            return 0;
        record.frameIndex = 0;
        record.passedTime = 0;
        record.segmentStart = 0;
        return (record.flags & kKeyframeEndSignal) ? 4096 : 1;
    }
    const KeyframeSegment& current = record.segments[record.segment];
    int64_t passed = record.passedTime;
    // Goes on from the frame found last time instead of from the first. With frames of 40 ms and t
    // 90, the ends are 40, 80 and 120, so frame 2 is current and passedTime is 80.
    for (size_t index = record.frameIndex; index < current.frames.size(); ++index) {
        const Keyframe& frame = current.frames[index];
        const int64_t end = passed + frame.duration;
        if (end > t) {
            record.frameIndex = index;
            record.passedTime = passed;
            record.hasPicture = true;
            record.pictureId = frame.pictureId;
            record.sourceLeft = frame.sourceLeft;
            record.sourceTop = frame.sourceTop;
            record.width = current.frameWidth;
            record.height = current.frameHeight;
            return 1;
        }
        passed = end;
    }
    // The frames are shorter than their segment: nothing is shown for the rest of it, but the
    // animation still plays and the next segment follows.
    record.hasPicture = false;
    return 0;
}

bool CKeyframeEntity::Setup(CEntity& entity, std::vector<KeyframeSegment> segments, uint32_t flags, double speed,
                            int32_t repeats)
{
    if (entity.GetTypeCode() != kTypeCode || segments.empty()) {
        WriteLog("entity %d: keyframes refused", entity.GetId());
        return false;
    }
    auto record = std::make_unique<CKeyframeRecord>();
    record->segments = std::move(segments);
    // The playing flag is not added here, so it must be among the caller's flags for the steps to
    // advance.
    record->flags = flags | kKeyframeOwnsSegments;
    record->speed = speed;
    record->repeatsLeft = std::max(0, repeats);
    auto drawable = std::make_unique<DrawableBlock>();
    drawable->type = kTypeCode;
    drawable->dataSize = 64;
    drawable->data = std::move(record);
    entity.SetDrawable(std::move(drawable));
    return true;
}
