// Particle emitters: emission, stepping and the dirty area of the particles.
#include "engine/screen/ParticleEntity.h"

#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Screen.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstring>

namespace {

// rand() of the C library, drawn from the injectable source so that tests repeat.
int32_t RandomValue()
{
    uint32_t value = 0;
    // When the random source fails the value is 0, which the creators below turn into the low end
    // of their ranges.
    if (!platform::RandomBytes(&value, sizeof value))
        return 0;
    // Limited to 0 to 32767, so the remainders taken from it are never negative.
    return int32_t(value & 0x7FFF);
}

CRandomParticleParams* RandomParams(CParticleParams* params)
{
    // The cast gives null both for null parameters and for parameters of another kind, so callers
    // need one check only.
    return dynamic_cast<CRandomParticleParams*>(params);
}

// The life StepParticle fades a particle over: the parameters' own, or 100.
int32_t FullLife(CParticleParams* params)
{
    const CRandomParticleParams* p = RandomParams(params);
    return p && p->life != 0 ? p->life : 100;
}

// The vertical speed builds up in speedX: speedY is added to it first, and the sum is then taken
// from offsetY. From speedX 2 and speedY 3 the first step moves by 5 and the second by 8, upwards.
// offsetX is left alone.
bool StepParticleOver(Particle& particle, int32_t full)
{
    particle.speedX += particle.speedY;
    particle.offsetY -= particle.speedX;
    const int32_t before = particle.life;
    particle.life = before - 1;
    // Alpha uses the life before this step: from 100 of 100 it starts at 1.0 and ends at 0.01. The
    // particle dies exactly on the step from 1 to 0, so a life has to start at 1 or more.
    particle.alpha = double(before) / double(full);
    return before != 1;
}

// The box of the particles' positions, taken before each one moves.
struct ParticleBounds
{
    // The limits start inside out so that the first Add sets all four; while any is false they
    // describe no box.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    bool any = false;

    void Add(const Particle& particle)
    {
        const int64_t x = int64_t(particle.originX) + particle.offsetX;
        const int64_t y = int64_t(particle.originY) + particle.offsetY;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        any = true;
    }
};

// Moves every particle by the update (which is given the particle alone to change) and keeps the
// live ones in their order.
template <typename Update>
void MoveParticles(std::vector<Particle>& particles, ParticleBounds& bounds, Update update)
{
    // Pointer and count are read once, so an update must not add particles to this vector or
    // remove them.
    Particle* const data = particles.data();
    const size_t count = particles.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        Particle& particle = data[i];
        bounds.Add(particle);
        if (update(particle)) {
            // kept trails behind i, so live particles slide down over dead ones in one pass. Of
            // four with the second dead, the third and fourth move to places 1 and 2, and the
            // resize leaves three.
            if (kept != i)
                data[kept] = particle;
            ++kept;
        }
    }
    particles.resize(kept);
}

}  // namespace

Particle DefaultCreateParticle(CParticleParams* params)
{
    (void)params;
    Particle particle;
    particle.alpha = 1.0;
    particle.life = 100;
    // Each speed lies between -5 and 4. The origin is left to Step, which adds the entity's
    // position.
    particle.speedX = RandomValue() % 10 - 5;
    particle.speedY = RandomValue() % 10 - 5;
    return particle;
}

bool DefaultUpdateParticle(Particle& particle, CParticleParams* params)
{
    (void)params;
    particle.offsetX += particle.speedX;
    particle.offsetY += particle.speedY;
    const int32_t before = particle.life;
    particle.life = before - 1;
    // The fixed 100 matches the life given by DefaultCreateParticle, so alpha falls from 1.0 to
    // 0.01.
    particle.alpha = double(before) / 100.0;
    return before != 1;
}

Particle NewRandomParticle(CParticleParams* params)
{
    // One look at the parameters' kind a particle, and the defaults made once.
    static const CRandomParticleParams kDefaults;
    const CRandomParticleParams* given = RandomParams(params);
    const CRandomParticleParams& p = given ? *given : kDefaults;
    Particle particle;
    // A range of 0 or less is skipped, which avoids a remainder by zero and leaves the particle's
    // initial value. A spread of 20 gives -10 to 9.
    if (p.spreadX > 0)
        particle.originX = RandomValue() % p.spreadX - p.spreadX / 2;
    if (p.spreadY > 0)
        particle.originY = RandomValue() % p.spreadY - p.spreadY / 2;
    // The added 1 gives lives from 1 to p.life, never the 0 that the step's end test would miss.
    if (p.life > 0)
        particle.life = RandomValue() % p.life + 1;
    if (p.speedRangeX > 0)
        particle.speedX = RandomValue() % p.speedRangeX + 1;
    if (p.speedRangeY > 0)
        particle.speedY = RandomValue() % p.speedRangeY + 1;
    particle.alpha = 1.0;
    return particle;
}

bool StepParticle(Particle& particle, CParticleParams* params)
{
    // Step calls StepParticleOver directly instead of going through here, so a change to the
    // movement belongs there to reach both ways.
    return StepParticleOver(particle, FullLife(params));
}

bool CParticleEntity::Create(CEntity& entity, int32_t pictureId, int32_t left, int32_t top, int32_t width,
                             int32_t height, CResourceManager* resources)
{
    if (entity.GetTypeCode() != kTypeCode) {
        WriteLog("entity %d: particles set on an entity of type %d", entity.GetId(), entity.GetTypeCode());
        return false;
    }
    CResourceManager& manager = resources ? *resources : CResourceManager::Instance();
    const PictureInfo* picture = pictureId != 0 ? manager.GetPicture(pictureId) : nullptr;
    // The copy below reads four bytes a pixel, so palettised pictures and buffers too small for
    // that are refused before anything is changed on the entity.
    if (!picture || !picture->pixels || picture->IsPalettised() ||
        uint64_t(picture->width) * picture->FullHeight() * 4 > picture->size) {
        WriteLog("entity %d: particle picture %d is missing or not 32-bit", entity.GetId(), pictureId);
        return false;
    }
    // The rectangle is cut to the picture. Left -10 and width 50 in a picture 100 wide give
    // cutLeft 0 and cutWidth 40. One wholly outside gives a size of 0 or less, and the emitter is
    // then made with an empty image.
    const int64_t cutLeft = std::max(0, left), cutTop = std::max(0, top);
    const int64_t cutWidth = std::min<int64_t>(int64_t(left) + width, picture->width) - cutLeft;
    const int64_t cutHeight = std::min<int64_t>(int64_t(top) + height, picture->FullHeight()) - cutTop;
    auto record = std::make_unique<CParticleRecord>();
    if (cutWidth > 0 && cutHeight > 0) {
        record->subWidth = int32_t(cutWidth);
        record->subHeight = int32_t(cutHeight);
        record->subImage.resize(size_t(cutWidth) * size_t(cutHeight));
        const uint32_t* source = reinterpret_cast<const uint32_t*>(picture->pixels.get());
        // Copied row by row, since the rows of the picture are wider than those of the cut. The
        // record then owns its pixels and keeps no pointer to the picture.
        for (int64_t y = 0; y < cutHeight; ++y)
            std::memcpy(record->subImage.data() + y * cutWidth, source + (cutTop + y) * picture->width + cutLeft,
                        size_t(cutWidth) * 4);
    }
    record->create = DefaultCreateParticle;
    record->update = DefaultUpdateParticle;
    record->interval = 10000;
    record->lastEmission = GetLastTime();
    record->pictureFlags = picture->flags;
    auto drawable = std::make_unique<DrawableBlock>();
    drawable->type = kTypeCode;
    drawable->resource = uint32_t(pictureId);
    drawable->dataSize = 4;
    drawable->width = record->subWidth;
    drawable->height = record->subHeight;
    drawable->extra = 2;
    drawable->data = std::move(record);
    entity.SetDrawable(std::move(drawable));
    return true;
}

void CParticleEntity::SetEmission(CEntity& entity, int64_t count, int32_t interval,
                                  std::unique_ptr<CParticleParams> params)
{
    CParticleRecord* record = Record(entity);
    if (!record)
        return;
    record->toEmit = std::max<int64_t>(count, 0);
    record->interval = interval > 0 ? uint32_t(interval) : kIntervalWhenNone;
    // Live particles are dropped, so new settings start with none. Null parameters leave the
    // earlier ones in place.
    record->particles.clear();
    if (params)
        record->params = std::move(params);
}

void CParticleEntity::SetCallbacks(CEntity& entity, ParticleCreate create, ParticleUpdate update)
{
    CParticleRecord* record = Record(entity);
    if (!record)
        return;
    // An empty function brings back the engine's default, so Step can call both without a check.
    record->create = create ? std::move(create) : ParticleCreate(DefaultCreateParticle);
    record->update = update ? std::move(update) : ParticleUpdate(DefaultUpdateParticle);
    record->particles.clear();
    // The count still to emit is cleared as well, so SetEmission has to come after SetCallbacks or
    // its count is lost.
    record->toEmit = 0;
    record->running = false;
    record->finished = false;
    record->lastEmission = GetLastTime();
}

void CParticleEntity::SetRunning(CEntity& entity, bool on)
{
    CParticleRecord* record = Record(entity);
    if (!record)
        return;
    record->running = on;
    // The wait for the next emission starts over from the screen's frame time, the clock Step
    // falls back on when it is given 0.
    record->lastEmission = entity.IsOnScreen() && entity.GetScreen() ? entity.GetScreen()->GetFrameTime() : GetLastTime();
}

int32_t CParticleEntity::GetLiveCount(const CEntity& entity)
{
    const CParticleRecord* record = Record(entity);
    return record ? int32_t(record->particles.size()) : 0;
}

int32_t CParticleEntity::Step(CEntity& entity, uint32_t now)
{
    CParticleRecord* record = Record(entity);
    if (!record)
        return 0;
    CScreen* screen = entity.IsOnScreen() ? entity.GetScreen() : nullptr;
    if (now == 0 && screen)
        now = screen->GetFrameTime();
    record->layer = entity.GetLayer();

    const uint32_t elapsed = now - record->lastEmission;
    // Exactly one interval is not enough; elapsed must be longer. The unsigned difference holds
    // across a wrap of the clock.
    if (record->interval > 0 && elapsed > record->interval) {
        // One particle for each whole interval: 350 ms at an interval of 100 make 3 due, or fewer
        // if toEmit runs out. lastEmission becomes now, so the remaining 50 ms are not carried
        // over.
        uint32_t due = elapsed / record->interval;
        record->lastEmission = now;
        for (; due > 0 && record->toEmit > 0; --due, --record->toEmit) {
            Particle particle = record->create(record->params.get());
            // The entity's position is added once, at birth, so particles already out do not
            // follow when the entity moves.
            particle.originX = int32_t(int64_t(particle.originX) + entity.GetX());
            particle.originY = int32_t(int64_t(particle.originY) + entity.GetY());
            record->particles.push_back(particle);
        }
    }

    // The engine's own updates are called directly, the parameters' kind looked at once a step;
    // any other callback goes through the record's function a particle.
    ParticleBounds bounds;
    using UpdateFunction = bool (*)(Particle&, CParticleParams*);
    // target gives a pointer only if the function holds a plain function pointer of exactly this
    // type. A lambda that calls StepParticle gives null and takes the general branch.
    const UpdateFunction* own = record->update.target<UpdateFunction>();
    if (own && *own == &StepParticle) {
        const int32_t full = FullLife(record->params.get());
        MoveParticles(record->particles, bounds, [full](Particle& p) { return StepParticleOver(p, full); });
    } else if (own && *own == &DefaultUpdateParticle) {
        // The null is harmless, as DefaultUpdateParticle does not use its parameters.
        MoveParticles(record->particles, bounds, [](Particle& p) { return DefaultUpdateParticle(p, nullptr); });
    } else {
        CParticleParams* const params = record->params.get();
        // The update is captured by reference, so the std::function is not copied each step.
        MoveParticles(record->particles, bounds,
                      [&update = record->update, params](Particle& p) { return update(p, params); });
    }
    const int64_t left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
    const bool any = bounds.any;

    // The area also covers the particles that died in this step, so that their last image is
    // painted over, including the step in which the last one dies.
    if (any && screen) {
        // The radius, not half the size: a turned particle covers the square around its circle.
        const int64_t halfWidth = TransformRadius(record->subWidth, record->subHeight) + 1;
        const int64_t halfHeight = halfWidth;
        // Positions and margins are added in 64 bits and clamped here, so a particle far out
        // cannot wrap to the other side of the scene.
        auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        EngineRect box{narrow(left - halfWidth), narrow(top - halfHeight), narrow(right + halfWidth + 1),
                       narrow(bottom + halfHeight + 1)};
        const CRenderLayer* layer = screen->GetLayer(record->layer);
        // The box is in scene coordinates until this call turns it into screen ones; when that
        // fails, nothing is marked.
        if (layer && layer->SceneRectToScreen(box)) {
            screen->SetDirtyRect(box.left, box.top, box.right, box.bottom);
            entity.MarkForRedraw();
        }
    }
    return int32_t(record->particles.size());
}
