// The engine services the built-in functions call, named after the engine module services.
// The built-ins stay thin adapters: they check and convert arguments and forward here; the
// engine implements this over its scene, entities and resource manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What 读取实体 can answer about one entity.
struct ScriptEntityState
{
    uint32_t type = 0;       // entity type code (1 image, 4096 plane, ...)
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool visible = false;
    double alpha = 1.0;
    int32_t zOrder = 0;
    double angle = 0.0;
    uint32_t parent = 0;     // 0 without one
};

class IScriptServices
{
public:
    virtual ~IScriptServices() = default;

    // Screen.
    virtual int32_t GetScreenWidth() = 0;
    virtual int32_t GetScreenHeight() = 0;
    // Sound effect by name.
    virtual void PlayEffect(const std::string& name) = 0;

    // Creation: the new entity's id, 0 on failure.
    virtual uint32_t CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                                      uint32_t background, const std::string& name) = 0;
    // An image entity showing a frame of the picture registered under the name.
    virtual uint32_t CreateImageEntity(int32_t layer, int32_t x, int32_t y, const std::string& picture,
                                       int32_t frame, const std::string& name, uint32_t colourKey) = 0;

    // Entities: false when the id names no entity.
    virtual bool GetEntityState(uint32_t entity, ScriptEntityState& state) = 0;
    // The id of the child at that index, 0 when there is none.
    virtual uint32_t GetChildEntity(uint32_t entity, int32_t index) = 0;
    virtual void MoveEntityTo(uint32_t entity, int32_t x, int32_t y) = 0;
    virtual void MoveEntityBy(uint32_t entity, int32_t dx, int32_t dy) = 0;
    virtual void ShowEntity(uint32_t entity, bool show) = 0;
    virtual void SetEntityAlpha(uint32_t entity, double alpha) = 0;
    virtual void SetEntityZOrder(uint32_t entity, int32_t z) = 0;
    virtual void ShiftEntityZOrder(uint32_t entity, int32_t dz) = 0;
    virtual void SetEntityAngle(uint32_t entity, double degrees) = 0;
    virtual void RotateEntity(uint32_t entity, double degrees) = 0;
    virtual void RotateEntityAbout(uint32_t entity, int32_t x, int32_t y, double degrees) = 0;
    virtual void SetEntitySize(uint32_t entity, int32_t width, int32_t height) = 0;
    virtual void GrowEntitySize(uint32_t entity, int32_t dw, int32_t dh) = 0;
    virtual void RefreshEntity(uint32_t entity) = 0;
    virtual void DestroyEntity(uint32_t entity) = 0;
    virtual void AttachChildEntity(uint32_t parent, uint32_t child, uint32_t followFlags) = 0;
    virtual void DetachChildEntity(uint32_t parent, uint32_t child) = 0;

    // Image entities (type 1).
    virtual int32_t GetImageFrame(uint32_t image) = 0;
    virtual void SetImageFrame(uint32_t image, int32_t frame) = 0;
    virtual void SetImagePicture(uint32_t image, const std::string& picture, int32_t frame, uint32_t colourKey) = 0;
    virtual void SetImageColourKey(uint32_t image, uint32_t colourKey) = 0;
    // Modes: 2 for count milliseconds, 1 for count frames, 0 for count rounds (-1: without end).
    virtual void StartFrameAnimation(uint32_t image, int32_t mode, int32_t count) = 0;

    // Plane entities (type 4096).
    virtual void ResizePlane(uint32_t plane, int32_t width, int32_t height) = 0;
    virtual void FillPlane(uint32_t plane, uint32_t colour) = 0;
    virtual void SetPlaneColourKey(uint32_t plane, uint32_t colour) = 0;
    virtual void DrawPlaneBorder(uint32_t plane, uint32_t colour) = 0;
    virtual void DrawPlaneText(uint32_t plane, int32_t x, int32_t y, const std::string& text) = 0;
    // Draws a frame of a picture into the plane's canvas; a width or height of 0 means the
    // picture's own size.
    virtual void DrawPlaneImage(uint32_t plane, const std::string& picture, int32_t frame, int32_t x, int32_t y,
                                int32_t width, int32_t height, double angle, double alpha, uint32_t colourKey) = 0;

    // Resources.
    virtual void SetResourceDir(const std::string& folder) = 0;
    // Registers the picture with colour key 0xFF00FF unless one is registered under that key.
    virtual void RegisterPicture(const std::string& file) = 0;
};
