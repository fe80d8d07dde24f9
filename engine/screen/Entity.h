// The entity base: anything the engine draws. Its transform, visibility, alpha and layer item on
// the screen, the drawable of its kind, and the child entities that follow its changes.
#pragma once

#include "engine/core/EntityTransform.h"
#include "engine/core/Geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class CScreen;
class CEntity;
struct LayerItem;

// Which of the parent's operations a child follows.
enum FollowFlag : uint32_t
{
    kFollowDestroy = 0x1,      // destroyed with the parent (by the scene)
    kFollowRotation = 0x2,     // rotates about the parent's centre and turns with it
    kFollowVisibility = 0x4,   // shown and hidden with the parent
    kFollowAlpha = 0x8,
    kFollowActive = 0x10,      // hit-testability
    kFollowRefresh = 0x20,
    kFollowSize = 0x40,        // resize, set size and scale
    kFollowVerified = 0x100,   // followed only while the child's handle still belongs to it
    kFollowHideOnly = 0x1000,  // a visible child is hidden (and marked) when the parent hides
    kFollowHiddenMark = 0x2000,  // hidden by its parent; shown again when the parent shows
    kFollowClip = 0x4000,
    kFollowZOrder = 0x8000,
    kFollowMove = 0x10000,
};

// Where entities are looked up by id: the scene that stores them. Entities keep ids of their
// parent and children, never pointers, so a link never outlives the entity it names.
class CEntityRegistry
{
public:
    virtual CEntity* FindEntity(int32_t id) = 0;

protected:
    ~CEntityRegistry() = default;
};

struct ChildLink
{
    int32_t childId = 0;
    uint32_t childHandle = 0;  // the child's screen item when the link was made
    uint32_t flags = 0;
};

// True for the type codes an entity can have (0 plain and the kinds' drawable types).
bool IsEntityTypeCode(int32_t typeCode);

// The screen an entity is attached to must outlive it: the destructor takes the item off.
class CEntity
{
public:
    CEntity();
    ~CEntity();
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;
    // Moving keeps the screen item pointing at the entity's new place.
    CEntity(CEntity&& other) noexcept;
    CEntity& operator=(CEntity&& other) noexcept;

    // Life cycle.
    void Init(int32_t typeCode);
    // Zeroes the transform and sets it; the name is not kept. A kind's drawable is dropped.
    void InitTransform(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t height, double angle,
                       int32_t zOrder, bool visible, double alpha);
    void SetId(int32_t id)
    {
        m_Id = id;
        NoteChange();
    }
    void SetRegistry(CEntityRegistry* registry)
    {
        m_Registry = registry;
        NoteChange();
    }
    CEntityRegistry* GetRegistry() const { return m_Registry; }
    // The item handle, or 0 (refused for a kind whose drawable does not exist yet).
    uint32_t AttachToScreen(CScreen& screen, int32_t layer);
    void DetachFromScreen();
    bool IsOnScreen() const { return m_Layer != -1; }
    // Unlinks parent and children, frees the kind's data and leaves the screen.
    void Destroy();
    // Sends the changes to the screen item; returns the number of children.
    int Refresh();
    // Has the screen draw the item at the next frame whatever the dirty rectangles say.
    void MarkForRedraw();
    // Only this part of what the entity draws changed (a rectangle of its picture or canvas):
    // it is drawn again where it shows. An entity turned, scaled, moved or changed otherwise
    // since it was last refreshed is refreshed and drawn again whole.
    void MarkPartForRedraw(const EngineRect& part);
    // Whether, as the screen shows the entity now, opaque pictures above it cover all of that
    // part of its picture (the entity's own coordinates); false whenever that cannot be told.
    bool IsPartCovered(const EngineRect& part) const;
    // The record's look changed from `before` to what it is now in these parts only (rectangles
    // of its picture): the screen takes the new look as drawn and draws only those parts again,
    // where they show. False, with nothing done, where that cannot be told (moved, turned,
    // scaled, hidden, or shown with another look than `before`): the caller refreshes.
    bool MarkNewLookParts(const DrawnLook& before, std::span<const EngineRect> parts);

    // Changes; each passes on to the children that follow it. Nothing reaches the screen before
    // Refresh.
    void MoveBy(int32_t dx, int32_t dy);
    void MoveTo(int32_t x, int32_t y);
    void RotateBy(double degrees);
    void SetAngle(double degrees);
    void RotateAround(int32_t px, int32_t py, double degrees);
    void ShiftZOrder(int32_t dz);
    void SetZOrder(int32_t z);
    int32_t GetZOrder() const { return m_Transform.zOrder; }
    void PlaceAbove(uint32_t otherHandle);
    void ResizeBy(int32_t dw, int32_t dh);
    void SetSize(int32_t width, int32_t height);
    void Scale(double sx, double sy);
    void Show();
    void Hide();
    void SetAlpha(double alpha);
    double GetAlpha() const { return m_Alpha; }
    void SetActive(bool on);
    void SetClip(const EngineRect& clip);
    void SetDrawFlags(uint32_t flags);

    // Children. AddChild returns the new count, or 0 when refused: a null or unregistered
    // child, the entity itself or one of its ancestors, or a verified link whose handle does not
    // belong to the child.
    int AddChild(CEntity* child, uint32_t flags);
    int RemoveChild(int32_t childId);
    uint32_t SetChildFlags(int32_t childId, uint32_t flags);
    uint32_t ClearChildFlags(int32_t childId, uint32_t flags);
    CEntity* GetChild(size_t index) const;
    size_t GetChildCount() const { return m_Children.size(); }
    const ChildLink* GetChildLink(size_t index) const
    {
        return index < m_Children.size() ? &m_Children[index] : nullptr;
    }
    int32_t GetParentId() const { return m_ParentId; }
    CEntity* GetParent() const;

    // Readers.
    int32_t GetId() const { return m_Id; }
    int32_t GetTypeCode() const { return m_TypeCode; }
    uint32_t GetItemHandle() const { return m_ItemHandle; }
    int32_t GetLayer() const { return m_Layer; }
    CScreen* GetScreen() const { return m_Screen; }
    int32_t GetControlId() const { return m_ControlId; }
    void SetControlId(int32_t id)
    {
        m_ControlId = id;
        NoteChange();
    }
    int32_t GetX() const { return m_Transform.sceneX; }
    int32_t GetY() const { return m_Transform.sceneY; }
    int32_t GetWidth() const { return m_Transform.width; }
    int32_t GetHeight() const { return m_Transform.height; }
    int32_t GetLeft() const;
    int32_t GetRight() const;
    int32_t GetTop() const;
    int32_t GetBottom() const;
    EnginePoint GetTopLeft() const { return EnginePoint{GetLeft(), GetTop()}; }
    EntityTransform GetTransform() const { return m_Transform; }
    const EntityTransform& Transform() const { return m_Transform; }
    double GetAngle() const { return m_Transform.angle; }
    bool IsVisible() const { return m_Visible; }
    bool IsActive() const { return m_HitTestable; }
    bool IsInView() const { return (m_Transform.drawFlags & kDrawInViewBits) == kDrawInViewBits; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    EnginePoint ViewToWorld(EnginePoint viewPoint) const;

    // The kind's drawable (null for a plain entity or before the kind's set-up).
    DrawableBlock* GetDrawable() { return m_Drawable.get(); }
    const DrawableBlock* GetDrawable() const { return m_Drawable.get(); }
    bool OwnsDrawable() const { return m_OwnsDrawable; }
    // The kind's set-up hands its drawable over; an older one is freed first.
    void SetDrawable(std::unique_ptr<DrawableBlock> drawable);
    void FreeDrawable();
    // The drawable's record as the kind's type, or null when the entity is of another kind.
    template <typename Record>
    Record* GetRecord(int32_t typeCode) const
    {
        if (m_TypeCode != typeCode || !m_Drawable || m_Drawable->type != typeCode)
            return nullptr;
        return dynamic_cast<Record*>(m_Drawable->data.get());
    }
    // Marks the transform changed (for kinds that set the size themselves).
    void SetTransformDirty()
    {
        m_TransformDirty = true;
        NoteChange();
    }

    // A stamp that every change of the entity renews: each change operation above (whether or
    // not it changed a value), its screen item, its links to parent and children, its drawable
    // block, and the image kind's record (CImageEntity's setters note theirs; the other kinds'
    // records are not counted). Stamps are unique among all entities, so an unchanged stamp
    // means the same entity unchanged; a new stamp need not mean that anything differs.
    uint64_t GetChangeStamp() const { return m_ChangeStamp; }
    void NoteChange();

private:
    CEntity* Resolve(int32_t id) const;
    // Runs op on every child whose link holds the flag (and, with a verified link, whose handle
    // on this entity's layer still belongs to it).
    template <typename Operation>
    void ForFollowers(uint32_t flag, Operation op);
    bool LinkStillValid(const ChildLink& link) const;
    bool IsSelfOrAncestor(int32_t id) const;
    void MoveFrom(CEntity& other) noexcept;
    // The screen item when it stands as the entity last refreshed it, drawn unturned at its
    // record's own size (that size in width and height); null otherwise.
    const LayerItem* ItemAsRefreshed(int32_t& width, int32_t& height) const;
    // A part of the record's picture (from its top-left corner), marked where it shows.
    static EngineRect PlacedPart(const LayerItem& item, int32_t width, int32_t height, const EngineRect& part);
    void MarkPlacedPart(const LayerItem& item, int32_t width, int32_t height, const EngineRect& part);

    int32_t m_Id = 0;
    uint32_t m_ItemHandle = 0;
    int32_t m_Layer = -1;
    int32_t m_ControlId = 0;
    std::unique_ptr<DrawableBlock> m_Drawable;
    int32_t m_ParentId = 0;
    std::vector<ChildLink> m_Children;
    CScreen* m_Screen = nullptr;
    CEntityRegistry* m_Registry = nullptr;
    bool m_OwnsDrawable = false;
    int32_t m_TypeCode = kDrawableNone;
    EntityTransform m_Transform;
    bool m_Visible = false;
    double m_Alpha = 1.0;
    bool m_TransformDirty = false;
    bool m_HitTestable = false;
    uint64_t m_ChangeStamp = 0;
};
