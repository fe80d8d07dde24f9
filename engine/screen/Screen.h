// The engine's software renderer: five render layers holding the entities' items, a viewport
// that scrolls over a larger world, a background, and the dirty rectangles that decide what each
// frame redraws. A frame of one rectangle on a 32-bit target is drawn straight into the target;
// other frames are drawn in a back buffer of the logical screen size and their rectangles copied
// out.
#pragma once

#include "engine/blit/Blit.h"
#include "engine/core/EntityTransform.h"
#include "engine/core/Geometry.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/ScreenPixels.h"
#include "engine/screen/ScreenUnderlay.h"
#include "platform/LargePages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CResourceManager;
struct PictureInfo;

class CScreen
{
public:
    static constexpr int32_t kLayerCount = 5;
    static constexpr uint32_t kColourKey = 0xFF00FF;
    // The z order reported for an item asked for on a layer that does not exist.
    static constexpr int32_t kNoLayerZOrder = 100000;
    // Background flag: render the background once into the cache and copy the cache each frame.
    static constexpr uint32_t kBackgroundCached = 0x1;
    // The largest view the screen allocates buffers for: a side, and the pixels of the view.
    static constexpr int32_t kMaxViewSide = 16384;
    static constexpr int64_t kMaxViewPixels = int64_t(64) << 20;

    // Pictures are looked up in the given manager, or in the engine's one when none is given.
    explicit CScreen(CResourceManager* resources = nullptr);
    virtual ~CScreen();
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // Sizes the screen for a device of that depth (16, 24 or 32 bits): world and view of the
    // given size, background picture and cells cleared, scrolled to the middle. False (logged)
    // for a size the screen cannot hold.
    bool InitBuffers(int32_t deviceBitsPerPixel, int32_t width, int32_t height);

    // Draws a frame into the target: 0 when drawn, -1 when nothing was dirty (or the target is
    // not usable). A target of another size resizes the view first.
    int Render(uint32_t frameTime, const ScreenTarget& target);

    // Background.
    int SetBackgroundMode(int32_t mode);
    int SetBackgroundColour(uint32_t colour, uint32_t flags);
    // 999999, or 0 (nothing changed) when the source rectangle lies outside the picture.
    int SetBackgroundPicture(int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width, int32_t height,
                             uint32_t flags);
    // Mode 5 draws this picture over the background picture, one cell's size centred in the view.
    int SetOverlayPicture(int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width, int32_t height);
    // The tiled background of the other modes: the world is cut into cellsPerRow x rows cells of
    // cellWidth x cellHeight, and cell n shows the n-th cell of the picture (read in rows of
    // the picture's width, wrapping round its cells). 0 when the picture holds no whole cell.
    int SetBackgroundTiles(int32_t pictureId, int32_t cellWidth, int32_t cellHeight, int32_t cellsPerRow, int32_t rows);
    int32_t GetBackgroundMode() const { return m_BackgroundMode; }
    uint32_t GetBackgroundFlags() const { return m_BackgroundFlags; }
    uint32_t GetBackgroundColour() const { return m_BackgroundColour; }

    void SetFullScreenRedraw(bool on) { m_FullScreen = on; }
    // Off, every item is drawn whole in the painter's order; on (the default), the parts of items
    // beneath opaque pictures drawn after them are left out: the same pixels, less drawing.
    void SetSkipHidden(bool on) { m_SkipHidden = on; }
    bool IsFullScreenRedraw() const { return m_FullScreen; }
    // Reads and clears the flag that a frame was drawn or a rectangle marked dirty.
    bool TakeRedrawFlag()
    {
        bool was = m_Redrawn;
        m_Redrawn = false;
        return was;
    }

    // Viewport.
    void ScrollTo(int32_t centreX, int32_t centreY, bool rerender);
    void ScrollBy(int32_t dx, int32_t dy);
    void SetWorldSize(int32_t width, int32_t height);
    void SetDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void InvalidateAll();
    void GetViewport(ViewportInfo& out) const { out = m_Viewport; }
    const ViewportInfo& GetViewport() const { return m_Viewport; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetDeviceBitsPerPixel() const { return m_DeviceBits; }

    // Items, each on the given layer (0 to 4); a layer outside that range does nothing.
    uint32_t AddItem(int32_t layer, int32_t owner, EntityTransform* transform, double alpha, int32_t visible,
                     const DrawableBlock* drawable);
    // With a transform: a new view test and copy of it; without: visibility and alpha only.
    void UpdateItem(int32_t layer, uint32_t handle, int32_t visible, double alpha, EntityTransform* transform);
    void RemoveItem(int32_t layer, uint32_t handle);
    void SetItemHitTestable(int32_t layer, uint32_t handle, bool on);
    void ForceRedraw(int32_t layer, uint32_t handle);
    // Marks a part of the item's area (view coordinates) to be drawn again, unless opaque
    // pictures drawn after the item cover all of it: a change there shows nowhere.
    void MarkItemPartDirty(int32_t layer, uint32_t handle, const EngineRect& part);
    // Whether opaque pictures drawn after the item cover all of that part of its area (view
    // coordinates): what changes there shows nowhere.
    bool IsItemPartCovered(int32_t layer, uint32_t handle, const EngineRect& part) const;
    // The item's record now looks as it is without an update: see CRenderLayer::TakeLook.
    void TakeItemLook(int32_t layer, uint32_t handle);
    int32_t GetItemZOrder(int32_t layer, uint32_t handle) const;
    int32_t GetItemOwner(int32_t layer, uint32_t handle) const;
    const LayerItem* FindItem(int32_t layer, uint32_t handle) const;
    EnginePoint ViewToWorld(int32_t layer, int32_t x, int32_t y) const;
    EnginePoint WorldToView(int32_t layer, int32_t x, int32_t y) const;
    // The owner of the first item hit from layer 4 down to layer 1, or 0.
    int32_t HitTest(int32_t x, int32_t y) const;
    // The focus stack of layer 4.
    EntityTransform* PushFocus(uint32_t handle);
    void RemoveFocus(uint32_t handle);
    int32_t GetFocusOwner() const;
    uint32_t GetFocusHandle() const;
    CRenderLayer* GetLayer(int32_t layer);
    const CRenderLayer* GetLayer(int32_t layer) const;

    // What the kinds draw on while a frame is drawn: the back buffer, or the target itself.
    BlitTarget BackBuffer() const { return m_DrawTarget; }
    uint32_t GetFrameTime() const { return m_FrameTime; }
    const std::vector<EngineRect>& GetDirtyList() const { return m_DirtyList; }
    // With tracking on, a frame copied out of the back buffer also says which of the target's
    // pixels really changed (a stretch to another size then redoes only those); frames drawn
    // straight into the target give their dirty rectangles.
    void SetTrackChanges(bool on) { m_TrackChanges = on; }
    const std::vector<EngineRect>& GetChangedList() const { return m_ChangedList; }
    CResourceManager& Resources() const;
    // Whether the last frame blended its one-colour plane over the pixels kept from the frame
    // before, rather than drawing everything beneath the plane again.
    bool DrewFromUnderlay() const { return m_DrewFromUnderlay; }
    // Whether the last frame copied the pixels kept beneath an item whose look changes in place
    // (an animation's frames), rather than drawing the background and every item beneath it.
    bool DrewBeneathFromKept() const { return m_DrewBeneathFromKept; }

private:
    struct BackgroundPicture
    {
        int32_t pictureId = 0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    bool SetViewportSize(int32_t width, int32_t height);
    void ClampCentre();
    void UpdateScrollingLayers();
    void ViewChanged();
    // The whole background into the cache (for flag bit 0 and the picture modes).
    void RenderCache();
    bool UsesCache() const;
    // Paints the background over one view rectangle of the back buffer.
    void PaintBackground(std::span<uint32_t> pixels, const EngineRect& rectangle);
    void PaintPictureBackground(std::span<uint32_t> pixels, const EngineRect& rectangle);
    void PaintTiles(std::span<uint32_t> pixels, const EngineRect& rectangle);
    const PictureInfo* LookUpPicture(int32_t pictureId) const;
    void DrawItem(const LayerItem& item, int32_t layer, const EngineRect& bounds, bool mirrored);
    // Cuts a drawing to the area the layer marks dirty for the item (and to the frame's
    // bounds). False when nothing remains.
    bool ClipToItemArea(EntityTransform& transform, int32_t layer, const EngineRect& bounds) const;
    void DrawParticles(const LayerItem& item, const EngineRect& bounds);
    // The area where the item writes its own pixels whatever lies beneath (cut to bounds); false
    // for an item that has none or whose kind cannot tell.
    bool OpaqueArea(const LayerItem& item, int32_t layer, const EngineRect& bounds, EngineRect& area) const;
    // The same for a plane of one opaque colour, with the one pixel it leaves wherever it is
    // drawn over what the frame composes beneath it.
    bool SolidPlaneArea(const LayerItem& item, int32_t layer, const EngineRect& bounds, EngineRect& area,
                        uint32_t& pixel) const;
    // The background of the dirty area, then the collected items of every layer in the
    // painter's order, each only where no opaque item drawn after it covers it; with
    // `cutToPieces` each item only within the pieces of the dirty area, not its bounds. With
    // `changedCopy` (every item drawable in pieces), band by band, each band copied into that
    // target through the compare that finds the changed pixels as soon as it is drawn.
    void DrawWhereShown(const EngineRect& bounds, const std::function<void(const EngineRect&)>& paintBackground,
                        bool cutToPieces, const ScreenTarget* changedCopy);
    // Whether every collected item draws in each piece of an area what one drawing draws
    // there, and nothing else.
    bool DrawsEveryItemInPieces() const;
    void DrawPoints(const LayerItem& item, int32_t layer, const EngineRect& bounds);
    // Draws the collected items of one dirty rectangle a band of rows at a time, each band's
    // background first and (with a target) its copy out last, so that a band stays in the
    // processor's caches while it is drawn. False, with nothing drawn, for an area too small
    // to gain or items whose drawing cannot be cut into bands unchanged.
    bool DrawInBands(const EngineRect& area, const std::function<void(const EngineRect&)>& paintBackground,
                     const ScreenTarget* copyOut);
    bool CanDrawInBands(const LayerItem& item) const;
    // Anything that may change what lies beneath every item (the background, the view) ends
    // the kept pixels beneath a plane and beneath a changing item.
    void DropUnderlay()
    {
        m_Underlay.valid = false;
        m_Beneath.valid = false;
    }
    // The item whose parts were marked since the last frame, when there was one only.
    void NotePartMarker(int32_t layer, uint32_t handle);
    // Keeps the composed pixels beneath the item within its area when the frame's dirty area
    // lies in it and it changed alone in this frame and the one before; true when they stand
    // (kept now or before, nothing beneath changed since), with the item's index in `entries`.
    bool BeneathStands(const EngineRect& bounds, const std::function<void(const EngineRect&)>& paintBackground,
                       size_t& from);
    // The kept pixels of one rectangle within the kept area into the frame.
    void CopyKeptBeneath(const EngineRect& rectangle);
    // What lies beneath the kept item within the kept area as drawn now; false when anything
    // there cannot be described (or is to be drawn again whatever it looks like).
    bool DescribeBeneath(int32_t layer, uint32_t handle, const EngineRect& box);
    // The plane over the band's kept pixels: a one-colour blend reads them and writes the frame
    // in one pass, and whatever it does not cover is copied.
    void BlendOverUnderlay(const LayerItem& item, int32_t layer, const EngineRect& band);
    void CopyUnderlayRows(const EngineRect& rectangle, bool toUnderlay);
    // A finished rectangle of the back buffer into the target.
    void CopyOut(const EngineRect& rectangle, const ScreenTarget& target);

    int32_t m_DeviceBits = 32;
    int32_t m_DeviceBytes = 4;
    bool m_Redrawn = false;
    bool m_FullScreen = false;
    bool m_SkipHidden = true;
    int32_t m_CaptureState = 2;
    CResourceManager* m_Resources = nullptr;
    std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> m_BackBuffer;
    // The surface of the frame being drawn (the back buffer between frames).
    BlitTarget m_DrawTarget;
    // A tracked frame's bands are drawn here rather than in the back buffer, each band on the
    // same last rows (the rows above only keep every band's origin inside the buffer and are
    // never written), which stay in the processor's caches from band to band and frame to frame.
    std::unique_ptr<uint32_t[]> m_BandRows;
    size_t m_BandRowsPixels = 0;
    // Off while a frame drawn in bands draws key-frame pictures already advanced.
    bool m_StepKeyframes = true;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BackgroundMode = 4;
    // Each frame copies a few columns of many rows from the cache: on large pages those rows do
    // not each need a page translation of their own.
    std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> m_Cache;
    bool m_CacheValid = false;
    BackgroundPicture m_Picture;
    BackgroundPicture m_Overlay;
    int32_t m_CellCount = 0;
    int32_t m_CellWidth = 0;
    int32_t m_CellHeight = 0;
    int32_t m_CellsPerRow = 0;
    int32_t m_CellRows = 0;
    int32_t m_TilePictureId = 0;
    uint32_t m_BackgroundFlags = 0;
    uint32_t m_BackgroundColour = 0;
    ViewportInfo m_Viewport;
    std::array<CRenderLayer, kLayerCount> m_Layers;
    std::vector<EngineRect> m_DirtyList;
    // The dirty area as rectangles that do not overlap.
    std::vector<EngineRect> m_DirtyPieces;
    bool m_TrackChanges = false;
    std::vector<EngineRect> m_ChangedList;
    uint32_t m_FrameTime = 0;
    ScreenUnderlay m_Underlay;
    bool m_DrewFromUnderlay = false;
    // The pixels the frame composes beneath one item within its area (its own rows, packed),
    // the item and what was drawn into them.
    struct KeptBeneath
    {
        bool valid = false;
        int32_t layer = 0;
        uint32_t handle = 0;
        EngineRect box;
        ViewportInfo viewport;
        std::vector<ScreenUnderlayItem> beneath;
        std::vector<uint32_t> pixels;
    };
    KeptBeneath m_Beneath;
    bool m_DrewBeneathFromKept = false;
    // The one item whose parts were marked since the last frame (handle 0: none; several or
    // another area marked as well: m_OtherMarks), and the one of the frame before.
    int32_t m_MarkerLayer = 0;
    uint32_t m_MarkerHandle = 0;
    bool m_OtherMarks = false;
    int32_t m_LastMarkerLayer = 0;
    uint32_t m_LastMarkerHandle = 0;
    // The item whose pixels beneath this frame may keep (handle 0: none).
    int32_t m_CandidateLayer = 0;
    uint32_t m_CandidateHandle = 0;
    // Set while an item's part is marked: those marks change nothing beneath it.
    bool m_MarkingPart = false;
    std::vector<std::pair<LayerItem, int32_t>> m_BeneathItems;
    std::vector<ScreenUnderlayItem> m_BeneathNow;
    // A collected item as DrawWhereShown draws it.
    struct ShownEntry
    {
        const LayerItem* item;
        int32_t layer;
        size_t firstPiece;  // into the pieces; whole: drawn as one, hidden: not at all
        size_t pieceCount;
        bool whole;
        bool filled;  // a plane of one colour: its area takes fillPixel
        uint32_t fillPixel;
        EngineRect fillArea;
    };
    // DrawWhereShown's lists, kept from frame to frame: a small frame would otherwise spend a
    // good part of its time allocating them.
    std::vector<ShownEntry> m_ShownEntries;
    std::vector<EngineRect> m_ShownCovers;
    std::vector<EngineRect> m_ShownPieces;
    std::vector<EngineRect> m_ShownItem;
    std::vector<EngineRect> m_ShownRest;
    // The cover tests' lists, kept likewise: an animation marks a few parts of its picture at
    // every step.
    mutable std::vector<EngineRect> m_CoverPieces;
    mutable std::vector<EngineRect> m_CoverRest;
    mutable std::vector<const LayerItem*> m_CoverAfter;
};
