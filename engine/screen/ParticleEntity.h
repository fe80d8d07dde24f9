// Particle emitters: sprites cut from a picture, created and moved by a pair of callbacks,
// emitted at an interval and drawn by the screen at their own positions and alphas.
#pragma once

#include "engine/screen/Entity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CResourceManager;

struct Particle
{
    int32_t offsetX = 0;  // from the origin
    int32_t offsetY = 0;
    int32_t originX = 0;  // world
    int32_t originY = 0;
    double angle = 0.0;  // degrees
    double alpha = 1.0;
    int32_t life = 0;  // ticks left
    int32_t speedX = 0;
    int32_t speedY = 0;
};

// The user parameters an emitter owns and hands to its callbacks.
class CParticleParams
{
public:
    virtual ~CParticleParams() = default;
};

// The card game's parameters of NewRandomParticle and StepParticle.
class CRandomParticleParams final : public CParticleParams
{
public:
    int32_t spreadX = 10;
    int32_t spreadY = 10;
    int32_t life = 100;
    int32_t speedRangeX = 10;
    int32_t speedRangeY = 1;
};

using ParticleCreate = std::function<Particle(CParticleParams* params)>;
// Nonzero while the particle is alive.
using ParticleUpdate = std::function<bool(Particle& particle, CParticleParams* params)>;

// The default pair: alpha 1, life 100, speeds rand() % 10 - 5; moved by its speed, fading with
// its life, alive until its last tick.
Particle DefaultCreateParticle(CParticleParams* params);
bool DefaultUpdateParticle(Particle& particle, CParticleParams* params);
// The card game's pair: a random origin within the spread, random life and speeds; rising and
// accelerating sideways.
Particle NewRandomParticle(CParticleParams* params);
bool StepParticle(Particle& particle, CParticleParams* params);

class CParticleRecord final : public CDrawableRecord
{
public:
    int32_t subWidth = 0;
    int32_t subHeight = 0;
    std::vector<uint32_t> subImage;  // B, G, R, A per pixel
    std::vector<Particle> particles;  // in emission order
    std::unique_ptr<CParticleParams> params;
    ParticleCreate create;
    ParticleUpdate update;
    bool running = false;
    bool finished = false;
    int64_t toEmit = 0;
    uint32_t interval = 10000;  // ms
    uint32_t lastEmission = 0;
    int32_t layer = -1;
    uint32_t pictureFlags = 0;
};

class CParticleEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawableParticles;
    static constexpr uint32_t kIntervalWhenNone = 1000000;

    // Copies the picture's rectangle (cut to the picture) as the particles' image. False
    // (logged) for an entity of another kind or a picture that is missing or not 32-bit.
    static bool Create(CEntity& entity, int32_t pictureId, int32_t left, int32_t top, int32_t width, int32_t height,
                       CResourceManager* resources = nullptr);
    static CParticleRecord* Record(const CEntity& entity) { return entity.GetRecord<CParticleRecord>(kTypeCode); }

    // count particles to emit, one per interval (ms; 0 or less: 1,000,000); every live particle
    // is freed; given parameters replace the old ones.
    static void SetEmission(CEntity& entity, int64_t count, int32_t interval, std::unique_ptr<CParticleParams> params);
    // A null callback stands for the default one.
    static void SetCallbacks(CEntity& entity, ParticleCreate create, ParticleUpdate update);
    static void SetRunning(CEntity& entity, bool on);
    // Emits what is due, moves every particle, drops the dead and marks the area they cover
    // dirty. now 0 means the screen's frame time. Returns the live count.
    static int32_t Step(CEntity& entity, uint32_t now = 0);
    static int32_t GetLiveCount(const CEntity& entity);
};
