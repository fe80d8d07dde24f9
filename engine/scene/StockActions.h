// The engine's ready-made Apply callbacks: move, fade, resize, show or hide, wait, play frames,
// run a particle emitter, and the instant one. Their starters are methods of CEngineModule.
#pragma once

#include "engine/scene/ApplyTypes.h"

#include <cstdint>

class CEntity;
class CScene;

// Words of the actions (ApplyParams::words).
enum StockActionWord : int
{
    kMoveTargetX = 4,
    kMoveTargetY = 5,
    kMoveSpeed = 7,        // pixels per call x 100
    kMoveSpeedLimit = 8,   // x 100; 0 none
    kMoveSpeedChange = 9,  // per call x 100; 0 none
    kMoveSpeedGrowth = 10, // per mille per call; 0 none
    kFadeStep = 7,         // alpha step x 100, signed
    kFadeTarget = 8,       // target alpha x 100
    kResizeTargetWidth = 7,
    kResizeTargetHeight = 8,
    kResizeWidthStep = 9,
    kResizeHeightStep = 10,
    kShowHideShow = 7,
    kWaitDuration = 1,
    kWaitStarted = 6,
    kWaitFirstCall = 7,
    kFramesLimit = 1,  // time limit (mode 0) or elapsed time (mode 2)
    kFramesCalls = 6,
    kFramesMode = 7,
    kFramesArgument = 8,
};

int ActInstant(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
int ActShowHide(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
int ActWait(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
int ActMoveTo(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
int ActFade(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
int ActResizeTo(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
int ActFrames(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
// ActFrames' calls cannot show while its image is hidden or lies wholly outside the view.
bool FramesUnseen(const CEntity& entity, const ApplyParams& params, const CScene& scene);
int ActParticles(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);
