// The two base classes of every engine object that takes part in messaging. A module is
// registered with the scene, bound to a control record and reached through it; it carries the
// services through which the game, the controls and the script built-ins use the engine: the
// Apply commands, the stock actions, messages, pictures, resources and entity creation.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/scene/ApplyTypes.h"
#include "engine/scene/SceneMessage.h"

#include <cstdint>
#include <string>
#include <string_view>

class CEntity;
class CResourceManager;
class CScene;
class CScreen;
class CScriptHostBase;
class CTextRenderer;
class ControlRecord;
struct PictureInfo;
struct ViewportInfo;
struct Particle;
class CParticleParams;

// One frame of a picture: frame n of a picture that stacks its frames is the rectangle
// (0, n x height, width, height). The pixels are the picture's, borrowed.
struct PictureFrame
{
    int32_t pictureId = 0;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
};

// The engine's usual colour key (magenta), which as a matte colour means none.
constexpr uint32_t kEngineColourKey = 0xFF00FF;

class CEngineObject
{
public:
    CEngineObject() = default;
    virtual ~CEngineObject() = default;
    CEngineObject(const CEngineObject&) = delete;
    CEngineObject& operator=(const CEngineObject&) = delete;

    // Called by the scene just before it deletes the object.
    virtual void OnRemove() {}
    virtual void Destroy() {}
    // Receives the messages addressed to the object's control; nonzero means handled. The data
    // stays alive for as long as the handler keeps a reference to it.
    virtual int OnEvent(const SceneMessage& message)
    {
        (void)message;
        return 1;
    }
    void SetScene(CScene* scene) { m_Scene = scene; }
    // Called once the object is registered and bound.
    virtual void Create() {}

    CScene* GetScene() const { return m_Scene; }
    // The object's control is kept by id and looked up when used: the record may be deleted
    // while the object still runs.
    void SetControl(const ControlRecord* record);
    void SetControlId(int32_t id) { m_ControlId = id; }
    ControlRecord* GetControlRecord() const;

protected:
    CScene* m_Scene = nullptr;
    int32_t m_ControlId = 0;
};

class CEngineModule : public CEngineObject
{
public:
    // Deletes the object's control (which takes the object with it), or removes the object from
    // the scene when it has no control.
    virtual void Close();
    // Both forward to the scene's input manager.
    virtual void SetSystemCursor(int32_t cursorId);
    virtual void SetCachedCursor(std::string_view name);

    // --- Apply commands: queued, they take effect in order at the next update ---
    // A new Event id (created at once) that the queued group begins with.
    int32_t BeginApplyGroup();
    int32_t NextApplyStep();
    int32_t EndApplyGroup();
    void TriggerEvent(int32_t eventId);
    void CancelEntityApplies(int32_t entityId, uint32_t level, uint32_t mode);
    void CancelApply(int32_t applyId, uint32_t level, uint32_t mode);
    int32_t PauseApply(int32_t applyId, uint32_t tag);
    void PauseEntityApplies(int32_t entityId, uint32_t tag);
    void ResumeEntityApplies(int32_t entityId);
    void ResumeWaiter(uint32_t waitKey);
    int32_t AddApply(int32_t entityId, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                     uint32_t flags, uint32_t pauseTag, uint32_t level);
    // Wait keys and group ids are drawn from the scene's Event counter.
    int32_t NextEventId();
    int32_t NewEvent();

    // --- stock actions (each Apply at level 2, no pause tag; period 0 or less: the frame
    //     interval); each returns the Apply id, 0 when refused ---
    int32_t StartMoveTo(CEntity* entity, uint32_t waitKey, int32_t x, int32_t y, double speed, int32_t period,
                        int32_t messageId, MessageDataPtr data, int32_t target);
    // The same with the move's speed limit, change per call and growth per mille per call (0:
    // none each).
    int32_t StartMoveToAccelerated(CEntity* entity, uint32_t waitKey, int32_t x, int32_t y, double speed,
                                   double speedLimit, double speedChange, int32_t growthPerMille, int32_t period,
                                   int32_t messageId, MessageDataPtr data, int32_t target);
    int32_t StartFade(CEntity* entity, double step, double targetAlpha, uint32_t waitKey, int32_t period,
                      int32_t messageId, MessageDataPtr data, bool destroyEntity, int32_t target);
    void StartResize(CEntity* entity, int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight,
                     int32_t widthStep, int32_t heightStep, uint32_t waitKey, int32_t period, int32_t messageId,
                     MessageDataPtr data, int32_t target);
    void StartShowHide(CEntity* entity, bool show, uint32_t waitKey, int32_t period, int32_t messageId,
                       MessageDataPtr data, bool destroyEntity);
    // Modes: 0 loop (argument: rounds, -1 without end), 1 step argument frames, 2 play for
    // argument ms, 3 show frame argument. 0 for another mode or an entity that is no image.
    int32_t StartFrameAnimation(CEntity* image, int32_t mode, int32_t argument, int32_t startFrame, uint32_t waitKey,
                                int32_t messageId, MessageDataPtr data, int32_t target);
    int32_t StartParticles(CEntity* emitter, uint32_t waitKey, int32_t messageId, MessageDataPtr data,
                           uint32_t flags);
    // The message once the duration has passed after the Apply's first due call.
    int32_t PostDelayed(uint32_t duration, int32_t messageId, MessageDataPtr data, int32_t target, uint32_t waitKey);
    // The message once one period has passed.
    void PostAfterPeriod(uint32_t period, int32_t messageId, MessageDataPtr data, int32_t target, uint32_t waitKey);
    // Destroys the entity one frame interval later, after sending the message.
    int32_t DestroyEntityLater(CEntity* entity, uint32_t waitKey, int32_t target, int32_t messageId,
                               MessageDataPtr data);

    // --- screen and view ---
    CScreen* GetScreen() const;
    void GetViewport(ViewportInfo& out) const;
    int32_t GetScreenWidth() const;
    int32_t GetScreenHeight() const;
    void ScrollViewTo(int32_t x, int32_t y);

    // --- identity ---
    int32_t GetControlId() const;
    int32_t GetEntityId() const;
    // The handler of the input manager's control, or null.
    CEngineModule* FindInputManager() const;
    static CResourceManager& GetResourceManager();
    static CTextRenderer& GetTextRenderer();
    static CScriptHostBase* GetScriptHost();

    // --- messages ---
    int SendToControl(int32_t messageId, MessageDataPtr data, int32_t target, int mode);
    // To the parent of the module's control, delivered now; nothing without a parent.
    void SendToParent(int32_t messageId, MessageDataPtr data);
    int RouteMessage(const SceneMessage* message, int mode);

    // --- pictures ---
    static PictureInfo* GetPictureInfo(int32_t pictureId);
    // Frame numbers wrap round the picture's frames; all zero for an unknown picture.
    static void GetPictureFrame(PictureFrame& out, int32_t pictureId, int32_t frame);
    static void GetPictureFrameByName(PictureFrame& out, std::string_view name, int32_t frame);
    // The picture id, or 0. A colour key other than 0xFF00FF keys the loaded picture.
    static int32_t LoadPicture(std::string_view file, bool loadNow, std::string_view keyName, uint32_t colourKey,
                               int inResourceFolder);
    // Registers and loads the picture only when none is registered under the key (default:
    // the file's title).
    static void RegisterPicture(std::string_view file, std::string_view keyName, int32_t unused,
                                int inResourceFolder);
    // Every .pps file of the program's folder + folder.
    static void LoadPictureFolder(std::string_view folder, bool loadNow);

    // --- resource folders, palettes, cursors ---
    static void SetResourceDir(std::string_view folder);
    static void LoadPalette(std::string_view name, int argument);
    static void LoadCursorFile(std::string_view file, std::string_view name, int argument);

    // --- entity creation: angle 0, z order 1, hidden, alpha 1, on the given layer; null when
    //     refused ---
    CEntity* CreateImageEntity(int32_t layer, int32_t x, int32_t y, const PictureFrame& frame, std::string_view name,
                               uint32_t colourKey);
    CEntity* CreateParticleEntity(int32_t layer, int32_t x, int32_t y, const PictureFrame& frame,
                                  Particle (*create)(CParticleParams*), bool (*update)(Particle&, CParticleParams*),
                                  std::string_view name);
    CEntity* CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t background, std::string_view name);
    CEntity* CreatePlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);

private:
    void QueueCommand(const ApplyCommand& command);
    // Registers a stock Apply: with a wait key through the checked path.
    int32_t StartApply(CEntity* entity, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                       uint32_t flags);
    uint32_t DefaultPeriod(int32_t period) const;
};
