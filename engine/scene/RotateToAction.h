// The rotate-to action: turns an entity toward a target angle with a step that grows (or shrinks)
// by an acceleration after every call, ending on the call whose step reaches or passes the target.
#pragma once

#include "engine/scene/ApplyTypes.h"
#include "engine/scene/SceneMessage.h"

#include <cstdint>

class CEngineModule;
class CEntity;
class CScene;

// Words of the action (ApplyParams::words): each value is a double held in two words, low word
// first. Unlike the move-to action, nothing is scaled by 100.
enum RotateToWord : int
{
    kRotateStep = 7,          // degrees per call, words 7 and 8
    kRotateAcceleration = 9,  // added to the step after every call, words 9 and 10
    kRotateTarget = 11,       // degrees, words 11 and 12
};

// A double kept in the two words that begin at the given one.
void StoreApplyDouble(ApplyParams& params, int word, double value);
double LoadApplyDouble(const ApplyParams& params, int word);

int ActRotateTo(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);

// Registers the action at level 2 without pause tag, through the checked path when there is a
// wait key; a period of 0 or less means the scene's frame interval. The Apply id, 0 for a null
// entity or a module outside a scene.
int32_t StartRotateTo(CEngineModule& module, CEntity* entity, double step, double acceleration, double targetAngle,
                      uint32_t waitKey, int32_t period, int32_t messageId, MessageDataPtr data, int32_t target);
