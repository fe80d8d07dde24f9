// The rotate-to action's callback and starter.
#include "engine/scene/RotateToAction.h"

#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"

#include <bit>
#include <utility>

namespace {

int Sign(double value) { return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0); }

}  // namespace

void StoreApplyDouble(ApplyParams& params, int word, double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    params[word] = int32_t(uint32_t(bits));
    params[word + 1] = int32_t(uint32_t(bits >> 32));
}

double LoadApplyDouble(const ApplyParams& params, int word)
{
    const uint64_t bits = uint64_t(uint32_t(params[word])) | (uint64_t(uint32_t(params[word + 1])) << 32);
    return std::bit_cast<double>(bits);
}

int ActRotateTo(CEntity* entity, ApplyParams& params, CScene&, uint32_t)
{
    if (!entity)
        return 1;
    const double angle = entity->GetAngle();
    const double step = LoadApplyDouble(params, kRotateStep);
    const double acceleration = LoadApplyDouble(params, kRotateAcceleration);
    const double target = LoadApplyDouble(params, kRotateTarget);
    // The direction the turn is heading for: the acceleration's once it has one, since it
    // decides where the step ends up.
    const int direction = acceleration != 0.0 ? Sign(acceleration) : Sign(step);
    // Already past the target in the direction of travel: stop where it stands.
    if (angle > target && step > 0.0 && direction == 1)
        return 1;
    if (angle < target && step < 0.0 && direction == -1)
        return 1;
    // This step reaches or passes the target: land exactly on it.
    if ((angle <= target && target <= angle + step) || (angle >= target && angle + step <= target)) {
        entity->SetAngle(target);
        entity->Refresh();
        return 1;
    }
    entity->RotateBy(step);
    entity->Refresh();
    StoreApplyDouble(params, kRotateStep, step + acceleration);
    return 0;
}

int32_t StartRotateTo(CEngineModule& module, CEntity* entity, double step, double acceleration, double targetAngle,
                      uint32_t waitKey, int32_t period, int32_t messageId, MessageDataPtr data, int32_t target)
{
    CScene* scene = module.GetScene();
    if (!entity || !scene)
        return 0;
    const uint32_t interval = period > 0 ? uint32_t(period) : scene->GetFrameInterval();
    ApplyParams params;
    InitApplyParams(params, interval, messageId, std::move(data), target);
    StoreApplyDouble(params, kRotateStep, step);
    StoreApplyDouble(params, kRotateAcceleration, acceleration);
    StoreApplyDouble(params, kRotateTarget, targetAngle);
    if (waitKey != 0)
        return scene->AddApplyFromParams(entity->GetId(), params, ActRotateTo, waitKey, 0, 0, kApplyDefaultLevel);
    return scene->AddApply(entity->GetId(), params, ActRotateTo, waitKey, 0, 0, kApplyDefaultLevel);
}
