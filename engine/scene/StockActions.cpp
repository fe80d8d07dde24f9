// The stock actions: their callbacks, and the CEngineModule starters that fill the parameter
// block and register the Apply.
#include "engine/scene/StockActions.h"

#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Runs moves, fades, resizes, frame animations, particles and delays in small steps, through
// callbacks that return 0 while work remains and 1 once it is done. A starter fills an ApplyParams
// block with the period, the message and the action's own values, and StartApply registers it with
// the scene together with its callback. What must last from one call to the next, such as the
// current speed or the rounds left, is written back into that block. Speeds and alphas are kept
// there as whole hundredths, and sums are made in 64 bits and clamped here before they are stored
// as int32.
int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// A double x 100 as a word, truncated toward zero (NaN: 0).
int32_t Hundredths(double value)
{
    const double scaled = value * 100.0;
    if (std::isnan(scaled))
        return 0;
    // The clamp comes before the cast because casting a double outside the int32 range is
    // undefined. 2.5 gives 250, and 30000000.0 gives 2147483647.
    return int32_t(std::clamp(std::trunc(scaled), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// The nearest integer, halves away from zero.
int64_t Nearest(double value) { return int64_t(std::round(value)); }

// value moved step toward target.
int64_t StepToward(int64_t value, int64_t target, int64_t step) { return value < target ? value + step : value - step; }

}  // namespace

// --- callbacks ---

int ActInstant(CEntity*, ApplyParams&, CScene&, uint32_t) { return 1; }

int ActShowHide(CEntity* entity, ApplyParams& params, CScene&, uint32_t)
{
    if (!entity)
        return 1;
    if (params[kShowHideShow] != 0)
        entity->Show();
    else
        entity->Hide();
    entity->Refresh();
    return 1;
}

int ActWait(CEntity*, ApplyParams& params, CScene&, uint32_t now)
{
    // The wait is measured from the first call, not from when the Apply was registered.
    if (params[kWaitStarted] == 0) {
        params[kWaitStarted] = 1;
        params[kWaitFirstCall] = int32_t(now);
    }
    // Unsigned subtraction stays right when the clock wraps: a first call at 4294967000 and now at
    // 200 give 496 elapsed, so a wait of 400 is over.
    return now - uint32_t(params[kWaitFirstCall]) >= uint32_t(params[kWaitDuration]) ? 1 : 0;
}

int ActMoveTo(CEntity* entity, ApplyParams& params, CScene&, uint32_t)
{
    if (!entity)
        return 1;
    int64_t x = entity->GetX();
    int64_t y = entity->GetY();
    const int64_t tx = params[kMoveTargetX];
    const int64_t ty = params[kMoveTargetY];
    if (x == tx && y == ty)
        return 1;
    // Whole units per call: a stored speed of 250 moves 2, and 99 moves none until the speed
    // changes below have raised it.
    const int64_t s = params[kMoveSpeed] / 100;

    if (x != tx) {
        if (y == ty && s < std::llabs(x - tx)) {
            x = StepToward(x, tx, s);
        } else {
            // Splits the step along the straight line to the target. From (0, 0) to (30, 40) with
            // s = 10, d is 50 and the step is (6, 8); with s = 50 or more the entity lands on the
            // target.
            const double dx = double(x - tx);
            const double dy = double(y - ty);
            // Not at the target, so the distance is at least 1.
            const int64_t d = std::max<int64_t>(1, int64_t(std::sqrt(dx * dx + dy * dy)));
            if (s < d) {
                const int64_t stepX = Nearest(double(s) * double(tx - x) / double(d));
                const int64_t stepY = Nearest(double(s) * double(ty - y) / double(d));
                x += stepX;
                y += stepY;
            } else {
                x = tx;
                y = ty;
            }
        }
    } else if (s < std::llabs(y - ty)) {
        y = StepToward(y, ty, s);
    } else {
        x = tx;
        y = ty;
    }
    entity->MoveTo(Saturate(x), Saturate(y));
    entity->Refresh();

    // Works out the speed for the next call: add the change, scale by the growth per mille, then
    // cap the size and keep the sign. Speed 200 with change 50, growth 100 and limit 260 goes to
    // 250, 275 and then 260. A limit of 0 means no cap.
    int64_t speed = params[kMoveSpeed];
    if (params[kMoveSpeedChange] != 0)
        speed += params[kMoveSpeedChange];
    if (params[kMoveSpeedGrowth] != 0)
        speed = (int64_t(params[kMoveSpeedGrowth]) + 1000) * speed / 1000;
    if (params[kMoveSpeedLimit] != 0 && std::llabs(speed) > std::llabs(int64_t(params[kMoveSpeedLimit])))
        speed = speed < 0 ? -std::llabs(int64_t(params[kMoveSpeedLimit])) : std::llabs(int64_t(params[kMoveSpeedLimit]));
    params[kMoveSpeed] = Saturate(speed);
    // Returned even when this call reached the target; the next call finds the entity there and
    // ends the move.
    return 0;
}

int ActFade(CEntity* entity, ApplyParams& params, CScene&, uint32_t)
{
    if (!entity)
        return 1;
    const double alpha = entity->GetAlpha();
    const double target = params[kFadeTarget] / 100.0;
    const int32_t step = params[kFadeStep];
    // The sign of the step gives the direction, so an alpha already at or past the target that way
    // is set to it and the fade ends. With alpha 0.3, target 0.5 and step -10 it jumps straight to
    // 0.5.
    if ((alpha <= target && step < 0) || (alpha >= target && step > 0)) {
        entity->SetAlpha(target);
        entity->Refresh();
        return 1;
    }
    // A zero step could never reach the target, so the fade ends and leaves the alpha as it is.
    if (step == 0)
        return 1;
    const double next = alpha + step / 100.0;
    if (step > 0)
        entity->SetAlpha(next < target ? next : target);
    else
        entity->SetAlpha(next > target ? next : target);
    entity->Refresh();
    return 0;
}

int ActResizeTo(CEntity* entity, ApplyParams& params, CScene&, uint32_t)
{
    if (!entity)
        return 1;
    int64_t width = entity->GetWidth();
    int64_t height = entity->GetHeight();
    const int64_t targetWidth = params[kResizeTargetWidth];
    const int64_t targetHeight = params[kResizeTargetHeight];
    if (width == targetWidth && height == targetHeight)
        return 1;
    // The sign of the step picks the bound, so a side cannot overshoot: 90 with step 20 and target
    // 100 gives 100, and 90 with step -20 and target 80 gives 80.
    auto advance = [](int64_t value, int64_t step, int64_t target) {
        value += step;
        return step > 0 ? std::min(value, target) : std::max(value, target);
    };
    width = advance(width, params[kResizeWidthStep], targetWidth);
    height = advance(height, params[kResizeHeightStep], targetHeight);
    entity->SetSize(Saturate(width), Saturate(height));
    entity->Refresh();
    return 0;
}

int ActFrames(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now)
{
    if (!entity)
        return 1;
    if (params[kFramesCalls] == 0)
        params[kApplyStartTime] = int32_t(now);
    // Saturating keeps the count from wrapping round to 0, which would restart the clock above.
    params[kFramesCalls] = Saturate(int64_t(params[kFramesCalls]) + 1);
    const uint32_t elapsed = now - params.StartTime();

    switch (params[kFramesMode]) {
    case 1: {
        if (params[kFramesArgument] <= 0)
            return 1;
        // Here the argument is the number of frames still to advance: starting from 3, the calls
        // return 0, 0 and 1.
        --params[kFramesArgument];
        params[kApplyPeriod] = CImageEntity::NextFrame(*entity);
        return params[kFramesArgument] == 0 ? 1 : 0;
    }
    case 2:
        params[kFramesLimit] = int32_t(elapsed);
        // Here the argument is a playing time, and a negative one sets no end.
        if (params[kFramesArgument] >= 0 && uint32_t(params[kFramesArgument]) < elapsed)
            return 1;
        break;
    case 3:
        CImageEntity::SetFrame(*entity, params[kFramesArgument] & 0xFFFF);
        return 1;
    case 0: {
        const int32_t count = CImageEntity::GetFrameCount(*entity);
        if (count <= 0)
            return 1;
        if (params[kFramesLimit] != 0 && uint32_t(params[kFramesLimit]) < elapsed) {
            CImageEntity::SetFrame(*entity, count - 1);
            return 1;
        }
        // Each call that finds the last frame showing uses up one round: argument 2 drops to 1 the
        // first time and ends the animation the second time. A negative argument is not counted
        // down.
        if (CImageEntity::GetFrame(*entity) == count - 1 && params[kFramesArgument] >= 0) {
            const int32_t rounds = params[kFramesArgument]--;
            if (rounds == 1)
                return 1;
        }
        break;
    }
    default:
        return 1;
    }

    if (elapsed == 0)
        return 0;
    const int32_t delay = CImageEntity::SetFrameAtTime(*entity, elapsed);
    // The next call is timed by the delay of the frame now showing; a delay of 0 falls back to the
    // scene's frame interval.
    params[kApplyPeriod] = delay != 0 ? delay : int32_t(scene.GetFrameInterval());
    return 0;
}

bool FramesUnseen(const CEntity& entity, const ApplyParams&, const CScene&)
{
    // Hidden, or placed wholly outside the view, as the screen has it now: no frame shows.
    const CScreen* screen = entity.GetScreen();
    // When the screen's view of the entity is absent or out of date, the answer is false, so the
    // frames count as seen.
    if (!screen || !entity.IsOnScreen() || entity.IsTransformDirty())
        return false;
    const LayerItem* item = screen->FindItem(entity.GetLayer(), entity.GetItemHandle());
    if (!item)
        return false;
    // Hidden counts only when the entity and its layer item agree, so a change of visibility that
    // has reached just one of them still counts as seen.
    return (!entity.IsVisible() && item->visible == 0) || item->inView == 0;
}

int ActParticles(CEntity* entity, ApplyParams&, CScene&, uint32_t now)
{
    CParticleRecord* record = entity ? CParticleEntity::Record(*entity) : nullptr;
    if (!record)
        return 1;
    if (!record->running)
        return 0;
    // Ending takes two calls: the one that finds nothing left to emit or draw sets the flag, and
    // the next one stops the emitter. The flag is cleared so that a later start does not end on
    // its first call.
    if (record->finished) {
        CParticleEntity::SetRunning(*entity, false);
        if (CParticleRecord* again = CParticleEntity::Record(*entity))
            again->finished = false;
        return 1;
    }
    CParticleEntity::Step(*entity, now);
    if (CParticleRecord* again = CParticleEntity::Record(*entity))
        if (again->toEmit <= 0 && again->particles.empty())
            again->finished = true;
    return 0;
}

// --- starters ---

uint32_t CEngineModule::DefaultPeriod(int32_t period) const
{
    // Zero or a negative period asks for the scene's frame interval. Without a scene the result is
    // 0, but StartApply then registers nothing.
    if (period > 0)
        return uint32_t(period);
    return m_Scene ? m_Scene->GetFrameInterval() : 0;
}

int32_t CEngineModule::StartApply(CEntity* entity, const ApplyParams& params, ApplyCallback callback,
                                  uint32_t waitKey, uint32_t flags)
{
    if (!m_Scene)
        return 0;
    const int32_t entityId = entity ? entity->GetId() : 0;
    if (waitKey != 0)
        return m_Scene->AddApplyFromParams(entityId, params, callback, waitKey, flags, 0, kApplyDefaultLevel);
    return m_Scene->AddApply(entityId, params, callback, waitKey, flags, 0, kApplyDefaultLevel);
}

int32_t CEngineModule::StartMoveTo(CEntity* entity, uint32_t waitKey, int32_t x, int32_t y, double speed,
                                   int32_t period, int32_t messageId, MessageDataPtr data, int32_t target)
{
    // Zero limit, change and growth leave the speed constant in ActMoveTo.
    return StartMoveToAccelerated(entity, waitKey, x, y, speed, 0.0, 0.0, 0, period, messageId, std::move(data),
                                  target);
}

int32_t CEngineModule::StartMoveToAccelerated(CEntity* entity, uint32_t waitKey, int32_t x, int32_t y, double speed,
                                              double speedLimit, double speedChange, int32_t growthPerMille,
                                              int32_t period, int32_t messageId, MessageDataPtr data, int32_t target)
{
    if (!entity)
        return 0;
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(period), messageId, std::move(data), target);
    params[kMoveTargetX] = x;
    params[kMoveTargetY] = y;
    params[kMoveSpeed] = Hundredths(speed);
    params[kMoveSpeedLimit] = Hundredths(speedLimit);
    params[kMoveSpeedChange] = Hundredths(speedChange);
    // Stored unscaled, unlike the speeds: 100 makes the speed grow by a tenth on each call.
    params[kMoveSpeedGrowth] = growthPerMille;
    return StartApply(entity, params, ActMoveTo, waitKey, 0);
}

int32_t CEngineModule::StartFade(CEntity* entity, double step, double targetAlpha, uint32_t waitKey, int32_t period,
                                 int32_t messageId, MessageDataPtr data, bool destroyEntity, int32_t target)
{
    if (!entity)
        return 0;
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(period), messageId, std::move(data), target);
    // Steps smaller than 0.01 truncate to 0, which ActFade treats as finished; 0.25 becomes 25.
    params[kFadeStep] = Hundredths(step);
    params[kFadeTarget] = Hundredths(targetAlpha);
    return StartApply(entity, params, ActFade, waitKey, destroyEntity ? uint32_t(kApplyDestroyEntity) : 0u);
}

void CEngineModule::StartResize(CEntity* entity, int32_t width, int32_t height, int32_t targetWidth,
                                int32_t targetHeight, int32_t widthStep, int32_t heightStep, uint32_t waitKey,
                                int32_t period, int32_t messageId, MessageDataPtr data, int32_t target)
{
    if (!entity)
        return;
    // The starting size is applied at once, before the Apply is registered.
    entity->SetSize(width, height);
    entity->Refresh();
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(period), messageId, std::move(data), target);
    params[kResizeTargetWidth] = targetWidth;
    params[kResizeTargetHeight] = targetHeight;
    // Steps carry their own sign. Shrinking from 200 to 100 needs a negative step, since with +10
    // the first call would jump straight to 100.
    params[kResizeWidthStep] = widthStep;
    params[kResizeHeightStep] = heightStep;
    StartApply(entity, params, ActResizeTo, waitKey, 0);
}

void CEngineModule::StartShowHide(CEntity* entity, bool show, uint32_t waitKey, int32_t period, int32_t messageId,
                                  MessageDataPtr data, bool destroyEntity)
{
    if (!entity)
        return;
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(period), messageId, std::move(data), 0);
    params[kShowHideShow] = show ? 1 : 0;
    StartApply(entity, params, ActShowHide, waitKey, destroyEntity ? uint32_t(kApplyDestroyEntity) : 0u);
}

int32_t CEngineModule::StartFrameAnimation(CEntity* image, int32_t mode, int32_t argument, int32_t startFrame,
                                           uint32_t waitKey, int32_t messageId, MessageDataPtr data, int32_t target)
{
    if (!image || mode < 0 || mode > 3 || image->GetTypeCode() != CImageEntity::kTypeCode)
        return 0;
    // The frame is set first and then read back, because the first period is the delay of the
    // frame actually showing.
    CImageEntity::SetFrame(*image, startFrame);
    const int32_t delay = CImageEntity::GetFrameDelay(*image, CImageEntity::GetFrame(*image));
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(delay), messageId, std::move(data), target);
    if (mode == 0 && argument != -1) {
        const int64_t total = CImageEntity::GetTotalDuration(*image);
        const int64_t before = CImageEntity::GetDurationBetween(*image, 0, CImageEntity::GetFrame(*image));
        params[kFramesLimit] = Saturate(total * argument * argument - before);
    }
    params[kFramesMode] = mode;
    params[kFramesArgument] = argument;
    const int32_t applyId = StartApply(image, params, ActFrames, waitKey, 0);
    if (applyId != 0 && m_Scene)
        m_Scene->SetApplyUnseenTest(applyId, FramesUnseen);
    return applyId;
}

int32_t CEngineModule::StartParticles(CEntity* emitter, uint32_t waitKey, int32_t messageId, MessageDataPtr data,
                                      uint32_t flags)
{
    if (!emitter)
        return 0;
    // Must be on for the Apply to get anywhere: ActParticles does nothing and returns 0 while the
    // record is not running.
    CParticleEntity::SetRunning(*emitter, true);
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(0), messageId, std::move(data), 0);
    return StartApply(emitter, params, ActParticles, waitKey, flags);
}

int32_t CEngineModule::PostDelayed(uint32_t duration, int32_t messageId, MessageDataPtr data, int32_t target,
                                   uint32_t waitKey)
{
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(0), messageId, std::move(data), target);
    // Durations above the int32 range keep their bits here, and ActWait casts them back to
    // unsigned. The wait is polled once per frame interval, so it ends at the first poll at or
    // after the duration.
    params[kWaitDuration] = int32_t(duration);
    return StartApply(nullptr, params, ActWait, waitKey, 0);
}

void CEngineModule::PostAfterPeriod(uint32_t period, int32_t messageId, MessageDataPtr data, int32_t target,
                                    uint32_t waitKey)
{
    ApplyParams params;
    // Here the period itself is the delay, as ActInstant ends on its first call. Without the clamp
    // a period above 2147483647 would turn negative, and DefaultPeriod would swap it for one frame
    // interval.
    const int32_t asked = period > uint32_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                : int32_t(period);
    InitApplyParams(params, DefaultPeriod(asked), messageId, std::move(data), target);
    StartApply(nullptr, params, ActInstant, waitKey, 0);
}

int32_t CEngineModule::DestroyEntityLater(CEntity* entity, uint32_t waitKey, int32_t target, int32_t messageId,
                                          MessageDataPtr data)
{
    if (!entity)
        return 0;
    ApplyParams params;
    InitApplyParams(params, DefaultPeriod(0), messageId, std::move(data), target);
    // ActInstant leaves the entity alone; the request to destroy it travels in the flag.
    return StartApply(entity, params, ActInstant, waitKey, kApplyDestroyEntity);
}
