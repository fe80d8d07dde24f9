// The engine's script host: a module bound to its own control that owns the script language's
// host and gives it what it needs of the engine (its queue, tips, log and clock, and the entity,
// picture and resource services), and that the resource manager compiles script texts through.
#pragma once

#include "engine/resource/ResourceManager.h"
#include "engine/scene/EngineModule.h"
#include "script/ScriptHost.h"

#include <cstdint>
#include <string>

// Joins an engine module, the script host interface and the two callback interfaces in one object
// around m_Host. Calls come in from outside through LoadScripts or OnEvent and are passed to
// m_Host; what m_Host needs of the engine comes back through the private overrides. Entities cross
// this border as unsigned ids, with 0 for none, and the private lookups turn them into pointers
// for the length of one call.
class CEngineSystem;

// The two callback interfaces are inherited privately, so outside code cannot convert the adapter
// to them or reach its services; only the class itself can, which is why the constructor makes the
// casts. The other two bases are public because the scene and the resource manager use the object
// through them.
class CScriptHostAdapter final : public CEngineModule,
                                 public CScriptHostBase,
                                 private IScriptMessenger,
                                 private IScriptServices
{
public:
    // Messages the script host waits and calls through.
    static constexpr int32_t kMessageResume = 131;
    // OnEvent lets this id and kMessageResume through, and both must carry a uint32_t run id as
    // payload.
    static constexpr int32_t kMessageRun = 132;
    // Unlike the two ids above, this one is only sent: it carries text to the scene's queue, and
    // OnEvent does not accept it.
    static constexpr int32_t kMessageErrorTip = 88;

    explicit CScriptHostAdapter(CEngineSystem& system);
    ~CScriptHostAdapter() override;

    int OnEvent(const SceneMessage& message) override;

    // CScriptHostBase.
    int LoadScripts(const CScriptValue& text) override { return m_Host.LoadScripts(text); }
    int GetLoadedScriptCount() const override { return int(m_Host.GetLoadedScriptCount()); }
    int GetRunningScriptCount() const override { return int(m_Host.GetRunningScriptCount()); }

    // Hands out a reference to the member, so it must not be kept beyond the adapter's life.
    CScriptHost& Host() { return m_Host; }

private:
    // IScriptMessenger.
    void PostErrorTip(const std::string& text) override;
    void PostAfterPeriod(uint32_t periodMs, uint32_t messageId, uint32_t runId) override;
    void PostToHost(uint32_t messageId, uint32_t runId) override;
    void Log(const std::string& text) override;
    uint32_t EngineClock() override;

    // IScriptServices.
    int32_t GetScreenWidth() override;
    int32_t GetScreenHeight() override;
    void PlayEffect(const std::string& name) override;
    uint32_t CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t background, const std::string& name) override;
    uint32_t CreateImageEntity(int32_t layer, int32_t x, int32_t y, const std::string& picture, int32_t frame,
                               const std::string& name, uint32_t colourKey) override;
    // False means the id names no entity and the state was not written.
    bool GetEntityState(uint32_t entity, ScriptEntityState& state) override;
    uint32_t GetChildEntity(uint32_t entity, int32_t index) override;
    void MoveEntityTo(uint32_t entity, int32_t x, int32_t y) override;
    void MoveEntityBy(uint32_t entity, int32_t dx, int32_t dy) override;
    void ShowEntity(uint32_t entity, bool show) override;
    void SetEntityAlpha(uint32_t entity, double alpha) override;
    void SetEntityZOrder(uint32_t entity, int32_t z) override;
    void ShiftEntityZOrder(uint32_t entity, int32_t dz) override;
    void SetEntityAngle(uint32_t entity, double degrees) override;
    void RotateEntity(uint32_t entity, double degrees) override;
    void RotateEntityAbout(uint32_t entity, int32_t x, int32_t y, double degrees) override;
    void SetEntitySize(uint32_t entity, int32_t width, int32_t height) override;
    void GrowEntitySize(uint32_t entity, int32_t dw, int32_t dh) override;
    void RefreshEntity(uint32_t entity) override;
    void DestroyEntity(uint32_t entity) override;
    void AttachChildEntity(uint32_t parent, uint32_t child, uint32_t followFlags) override;
    void DetachChildEntity(uint32_t parent, uint32_t child) override;
    int32_t GetImageFrame(uint32_t image) override;
    void SetImageFrame(uint32_t image, int32_t frame) override;
    void SetImagePicture(uint32_t image, const std::string& picture, int32_t frame, uint32_t colourKey) override;
    void SetImageColourKey(uint32_t image, uint32_t colourKey) override;
    void StartFrameAnimation(uint32_t image, int32_t mode, int32_t count) override;
    void ResizePlane(uint32_t plane, int32_t width, int32_t height) override;
    void FillPlane(uint32_t plane, uint32_t colour) override;
    void SetPlaneColourKey(uint32_t plane, uint32_t colour) override;
    void DrawPlaneBorder(uint32_t plane, uint32_t colour) override;
    void DrawPlaneText(uint32_t plane, int32_t x, int32_t y, const std::string& text) override;
    void DrawPlaneImage(uint32_t plane, const std::string& picture, int32_t frame, int32_t x, int32_t y,
                        int32_t width, int32_t height, double angle, double alpha, uint32_t colourKey) override;
    void SetResourceDir(const std::string& folder) override;
    void RegisterPicture(const std::string& file) override;

    // The entity of that id (ids above the signed range name none), or null.
    CEntity* Find(uint32_t id) const;
    // Like Find, but an entity of another type also gives null, so a caller needs one check for
    // both cases.
    CEntity* FindOfType(uint32_t id, int32_t typeCode) const;

    // Held by reference and not owned: the system must outlive this object, since logging, moving
    // and showing all go through it.
    CEngineSystem& m_System;
    // Built from this object's own messenger and services bases. Bases are constructed before
    // members and destroyed after them, so both exist for the whole life of this member.
    CScriptHost m_Host;
};
