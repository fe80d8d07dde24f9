// The screen: viewport and layers, background modes and the frame's dirty-rectangle render.
#include "engine/screen/Screen.h"

#include "engine/blit/DrawPicture.h"
#include "engine/core/EngineLog.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"

#include <algorithm>

namespace {

// The background setters return this on success; those that can refuse a request return 0.
constexpr int kSuccess = 999999;
// Dirty rectangles split into pieces at most: each band of the split reads every rectangle.
constexpr size_t kMaxSplitRects = 64;

// The item functions check this before casting the layer to size_t, where a negative index would
// become a huge one.
bool ValidLayer(int32_t layer) { return layer >= 0 && layer < CScreen::kLayerCount; }

// The sides and the area are limited separately, and the area is multiplied in 64 bits. The back
// buffer and the cache each hold width * height pixels.
bool ViewSizeAllowed(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= CScreen::kMaxViewSide && height <= CScreen::kMaxViewSide &&
           int64_t(width) * height <= CScreen::kMaxViewPixels;
}

}  // namespace

CScreen::CScreen(CResourceManager* resources) : m_Resources(resources) {}

CScreen::~CScreen() = default;

// A screen built without a manager of its own uses the shared instance, which is looked up at each
// call.
CResourceManager& CScreen::Resources() const
{
    return m_Resources ? *m_Resources : CResourceManager::Instance();
}

// Id 0 means no picture and is answered without asking the manager. Callers must expect null.
const PictureInfo* CScreen::LookUpPicture(int32_t pictureId) const
{
    if (pictureId == 0)
        return nullptr;
    return Resources().GetPicture(pictureId);
}

// Starts the screen with no background pictures or tiles and a world exactly as large as the view.
// A refused size returns before anything is changed.
bool CScreen::InitBuffers(int32_t deviceBitsPerPixel, int32_t width, int32_t height)
{
    if (!ViewSizeAllowed(width, height)) {
        WriteLog("screen: view size %d x %d refused", width, height);
        return false;
    }
    m_DeviceBits = deviceBitsPerPixel;
    // Whole bytes per pixel, held between 1 and 4: 16 bits give 2, and 4 bits give 1 rather than
    // 0.
    m_DeviceBytes = std::clamp(deviceBitsPerPixel / 8, 1, 4);
    m_Picture = BackgroundPicture();
    m_Overlay = BackgroundPicture();
    m_CellCount = m_CellWidth = m_CellHeight = m_CellsPerRow = m_CellRows = 0;
    m_TilePictureId = 0;
    // The world size must be set before SetViewportSize, whose ClampCentre reads it.
    m_Viewport.worldWidth = width;
    m_Viewport.worldHeight = height;
    for (int32_t layer = 0; layer <= 2; ++layer)
        m_Layers[size_t(layer)].SetBounds(EngineRect{0, 0, width, height});
    if (!SetViewportSize(width, height))
        return false;
    // ClampCentre settles the final value. For a width of 640 the requested 321 is cut to 640 -
    // 320 = 320; for 641 the half is also 320, the bound is 321, and 321 stays.
    ScrollTo(width / 2 + 1, height / 2 + 1, true);
    return true;
}

// Takes a new view size through every part that depends on it: the centre, the five layers, the
// back buffer and the background cache. A refused size changes nothing. The old contents of both
// buffers are lost, so the whole view is marked dirty.
bool CScreen::SetViewportSize(int32_t width, int32_t height)
{
    if (!ViewSizeAllowed(width, height)) {
        WriteLog("screen: view size %d x %d refused", width, height);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Viewport.width = width;
    m_Viewport.height = height;
    m_Viewport.halfWidth = width / 2;
    m_Viewport.halfHeight = height / 2;
    ClampCentre();
    for (int32_t layer = 0; layer <= 2; ++layer)
        m_Layers[size_t(layer)].SetView(m_Viewport);
    // Layers 3 and 4 do not scroll: their centre is pinned to half the view, and their bounds are
    // the view rather than the world.
    ViewportInfo fixed = m_Viewport;
    fixed.centreX = fixed.halfWidth;
    fixed.centreY = fixed.halfHeight;
    for (int32_t layer = 3; layer <= 4; ++layer) {
        m_Layers[size_t(layer)].SetView(fixed);
        m_Layers[size_t(layer)].SetBounds(EngineRect{0, 0, width, height});
    }
    // The mark goes in after the layers took the new view, because taking it empties their dirty
    // lists. It already covers the new size, since m_Width and m_Height are set above.
    ViewChanged();
    const size_t pixels = size_t(width) * size_t(height);
    m_BackBuffer.assign(pixels, 0);
    // The assignment may have moved the buffer's storage, so the draw target must be pointed at it
    // again.
    m_DrawTarget = BlitTarget{reinterpret_cast<uint8_t*>(m_BackBuffer.data()), m_Width, m_Height};
    m_Cache.assign(pixels, 0);
    // The cache now has the new size but holds only zeros, so it must not count as a background
    // until RenderCache has filled it.
    m_CacheValid = false;
    if (UsesCache())
        RenderCache();
    return true;
}

// Keeps the view inside the world. With a world 1000 wide and a view of 640, the centre stays
// between 320 and 680. With a world 400 wide the upper bound is 80, and the lower bound then
// raises the centre to 320.
void CScreen::ClampCentre()
{
    // The upper bound first, then the lower: a world smaller than the view shows its middle.
    ViewportInfo& v = m_Viewport;
    v.centreX = std::max(std::min(v.centreX, v.worldWidth - v.halfWidth), v.halfWidth);
    v.centreY = std::max(std::min(v.centreY, v.worldHeight - v.halfHeight), v.halfHeight);
}

// Passes the current centre to layers 0 to 2, the ones that scroll. Layers 3 and 4 keep the fixed
// centre SetViewportSize gave them.
void CScreen::UpdateScrollingLayers()
{
    for (int32_t layer = 0; layer <= 2; ++layer)
        m_Layers[size_t(layer)].SetViewCentre(m_Viewport);
    ViewChanged();
}

void CScreen::ViewChanged()
{
    // A layer that takes a new view empties its dirty list and marks only where its items are
    // now: the areas marked before (and the places the items left) must still be painted.
    InvalidateAll();
}

// The mode chooses the painter: 1 leaves the target's own picture as the background, 2 draws one
// picture, 5 draws a picture with an overlay, 4 fills with a colour, and any other value draws
// tiles. The pictures, colour and tiles come from the other setters and are kept here.
int CScreen::SetBackgroundMode(int32_t mode)
{
    DropUnderlay();
    m_CaptureState = 2;
    m_BackgroundMode = mode;
    // The mode is set before UsesCache is asked, because the answer depends on it.
    m_CacheValid = false;
    if (UsesCache())
        RenderCache();
    return kSuccess;
}

// Besides choosing the colour, this shrinks the world to the view and centres it. A caller that
// wants a larger world has to call SetWorldSize afterwards.
int CScreen::SetBackgroundColour(uint32_t colour, uint32_t flags)
{
    m_Viewport.centreX = m_Viewport.halfWidth;
    m_Viewport.centreY = m_Viewport.halfHeight;
    m_Viewport.worldWidth = m_Width;
    m_Viewport.worldHeight = m_Height;
    UpdateScrollingLayers();
    // The flags must be in place before UsesCache: in mode 4 only kBackgroundCached makes the
    // background cached.
    m_BackgroundFlags = flags;
    m_BackgroundMode = 4;
    m_BackgroundColour = colour;
    m_CacheValid = false;
    if (UsesCache())
        RenderCache();
    InvalidateAll();
    return kSuccess;
}

// Shows one part of a picture stretched over the view, in mode 2. All checks come before the first
// change, so a refused picture leaves the old background as it was.
int CScreen::SetBackgroundPicture(int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width,
                                  int32_t height, uint32_t flags)
{
    const PictureInfo* picture = LookUpPicture(pictureId);
    if (!picture || !picture->pixels) {
        WriteLog("screen: background picture %d not found", pictureId);
        return 0;
    }
    const int64_t fullHeight = picture->FullHeight();
    // The requested part is cut to the picture: from a picture 800 wide, a width of 400 starting
    // at 600 leaves 200. A start past the edge leaves zero or less and is refused below.
    const int64_t cutWidth = std::min<int64_t>(width, int64_t(picture->width) - sourceLeft);
    const int64_t cutHeight = std::min<int64_t>(height, fullHeight - sourceTop);
    if (sourceLeft < 0 || sourceTop < 0 || cutWidth <= 0 || cutHeight <= 0)
        return 0;
    // This resets the world and the centre and stores the flags, but also selects mode 4, so the
    // mode has to be set after it.
    SetBackgroundColour(m_BackgroundColour, flags);
    m_BackgroundMode = 2;
    m_Picture = BackgroundPicture{pictureId, sourceLeft, sourceTop, int32_t(cutWidth), int32_t(cutHeight)};
    // The part is also recorded as a single cell. SetOverlayPicture needs a count of at least 1,
    // and its overlay is drawn at this cell size.
    m_CellCount = 1;
    m_CellWidth = int32_t(cutWidth);
    m_CellHeight = int32_t(cutHeight);
    m_CellsPerRow = 1;
    m_CellRows = 1;
    m_TilePictureId = 0;
    m_CacheValid = false;
    if (UsesCache())
        RenderCache();
    InvalidateAll();
    return kSuccess;
}

// Needs a background set before it, which m_CellCount shows. The mode stays as it is, and the
// overlay is only painted in mode 5, so the caller has to select that through SetBackgroundMode.
int CScreen::SetOverlayPicture(int32_t pictureId, int32_t sourceLeft, int32_t sourceTop, int32_t width,
                               int32_t height)
{
    const PictureInfo* picture = LookUpPicture(pictureId);
    if (!picture || !picture->pixels || m_CellCount < 1) {
        WriteLog("screen: overlay picture %d refused", pictureId);
        return 0;
    }
    const int64_t cutWidth = std::min<int64_t>(width, int64_t(picture->width) - sourceLeft);
    const int64_t cutHeight = std::min<int64_t>(height, int64_t(picture->FullHeight()) - sourceTop);
    if (sourceLeft < 0 || sourceTop < 0 || cutWidth <= 0 || cutHeight <= 0)
        return 0;
    m_Overlay = BackgroundPicture{pictureId, sourceLeft, sourceTop, int32_t(cutWidth), int32_t(cutHeight)};
    // A count of exactly 2 is what tells PaintPictureBackground that there is an overlay.
    m_CellCount = 2;
    m_CacheValid = false;
    if (UsesCache())
        RenderCache();
    InvalidateAll();
    return kSuccess;
}

// cellsPerRow and rows describe the grid laid over the world, not the arrangement of tiles inside
// the picture, which PaintTiles works out from the picture's size. The mode and the world size are
// left to the caller.
int CScreen::SetBackgroundTiles(int32_t pictureId, int32_t cellWidth, int32_t cellHeight, int32_t cellsPerRow,
                                int32_t rows)
{
    const PictureInfo* picture = LookUpPicture(pictureId);
    // Palettised pictures are refused because PaintTiles copies 32-bit pixels straight across. The
    // grid's cell count is checked in 64 bits so that the product stored in m_CellCount fits.
    if (!picture || !picture->pixels || picture->IsPalettised() || cellWidth <= 0 || cellHeight <= 0 ||
        cellsPerRow <= 0 || rows <= 0 || cellWidth > picture->width || int64_t(cellHeight) > picture->FullHeight() ||
        int64_t(cellsPerRow) * rows > INT32_MAX) {
        WriteLog("screen: background tiles of picture %d refused", pictureId);
        return 0;
    }
    // A nonzero id makes PaintTiles read this picture from its top-left corner instead of the part
    // held in m_Picture.
    m_TilePictureId = pictureId;
    m_Picture = BackgroundPicture();
    m_Overlay = BackgroundPicture();
    m_CellWidth = cellWidth;
    m_CellHeight = cellHeight;
    m_CellsPerRow = cellsPerRow;
    m_CellRows = rows;
    m_CellCount = cellsPerRow * rows;
    m_CacheValid = false;
    if (UsesCache())
        RenderCache();
    InvalidateAll();
    return kSuccess;
}

// The centre is clamped first, since the tiles and the layers are both placed from it. The whole
// view is marked dirty at the end, even when the clamped centre has not moved.
void CScreen::ScrollTo(int32_t centreX, int32_t centreY, bool rerender)
{
    m_Viewport.centreX = centreX;
    m_Viewport.centreY = centreY;
    ClampCentre();
    // With rerender off, a cached background is kept where it does not depend on the centre; tiles
    // are drawn again regardless.
    if ((m_BackgroundFlags & kBackgroundCached) && rerender)
        m_CacheValid = false;
    // A tiled background moves with the view.
    if (m_BackgroundMode != 1 && m_BackgroundMode != 2 && m_BackgroundMode != 4 && m_BackgroundMode != 5)
        m_CacheValid = false;
    if (UsesCache() && !m_CacheValid)
        RenderCache();
    UpdateScrollingLayers();
}

// The step is added to the clamped centre in 64 bits and held to the 32-bit range: 2000000000 plus
// 2000000000 becomes 2147483647, which ScrollTo then cuts to the world.
void CScreen::ScrollBy(int32_t dx, int32_t dy)
{
    ScrollTo(int32_t(std::clamp<int64_t>(int64_t(m_Viewport.centreX) + dx, INT32_MIN, INT32_MAX)),
             int32_t(std::clamp<int64_t>(int64_t(m_Viewport.centreY) + dy, INT32_MIN, INT32_MAX)), true);
}

// The centre may have to move when the world shrinks: with a view of 640 and a centre of 1500, a
// world cut from 2000 to 1000 brings the centre to 680. Only the centre is passed on, as the view
// size stays the same.
void CScreen::SetWorldSize(int32_t width, int32_t height)
{
    m_Viewport.worldWidth = width;
    m_Viewport.worldHeight = height;
    ClampCentre();
    for (int32_t layer = 0; layer <= 2; ++layer) {
        m_Layers[size_t(layer)].SetBounds(EngineRect{0, 0, width, height});
        m_Layers[size_t(layer)].SetViewCentre(m_Viewport);
    }
    ViewChanged();
}

// Marks the half-open view rectangle by wrapping it in a transform, the form in which a layer
// keeps its dirty areas, so that MergeDirtyRects treats it like an item's area.
void CScreen::SetDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // An area marked by hand may have changed beneath every item; a view change and a new view
    // size mark the whole view through here too. An item's own part changes only the item.
    m_Underlay.valid = false;
    // A mark made for an item's own part does not count as another change, so Render can still see
    // that item as the only one that changed.
    if (!m_MarkingPart) {
        m_OtherMarks = true;
        if (m_Beneath.valid && EngineRect{left, top, right, bottom}.Intersects(m_Beneath.box))
            m_Beneath.valid = false;
    }
    EntityTransform record;
    // For left 10 and right 15 the width is 5 and the centre 10 + 3 = 13; the layer goes back 3
    // from there and starts at 10 again.
    const int64_t width = int64_t(right) - left;
    const int64_t height = int64_t(bottom) - top;
    // The layer places an item's box (width + 1) / 2 before its centre: an odd side's centre
    // rounds up, or the box would start a pixel early and miss the last row or column.
    record.screenX = int32_t(std::clamp<int64_t>(left + (width + 1) / 2, INT32_MIN, INT32_MAX));
    record.screenY = int32_t(std::clamp<int64_t>(top + (height + 1) / 2, INT32_MIN, INT32_MAX));
    record.sceneX = record.screenX;
    record.sceneY = record.screenY;
    record.width = int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    record.height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    record.radius = TransformRadius(record.width, record.height);
    // Layer 0 carries these marks. Render merges its dirty list with the others but draws items
    // from layer 1 upward.
    m_Layers[0].AddDirty(record);
    m_Redrawn = true;
}

void CScreen::InvalidateAll() { SetDirtyRect(0, 0, m_Width, m_Height); }

// Says whether the background is copied from m_Cache, not whether the cache is current;
// m_CacheValid tells that. Mode 1 has nothing to cache, as its background is read from the target.
bool CScreen::UsesCache() const
{
    if (m_Width <= 0 || m_Height <= 0 || m_BackgroundMode == 1)
        return false;
    // Stretched pictures are drawn once and copied, whatever the flag says: drawing them again
    // for every dirty rectangle would resample the whole picture each time.
    return (m_BackgroundFlags & kBackgroundCached) || m_BackgroundMode == 2 || m_BackgroundMode == 5;
}

void CScreen::RenderCache()
{
    // Before the first view size is set the buffer does not match the view. Returning here leaves
    // m_CacheValid false.
    if (m_Cache.size() != size_t(m_Width) * size_t(m_Height))
        return;
    const EngineRect whole{0, 0, m_Width, m_Height};
    DropUnderlay();
    PaintBackground(m_Cache, whole);
    m_CacheValid = true;
}

// The pixels are rows of m_Width counted from the top of the view, whatever rectangle is painted.
// Only the rows down to the rectangle's bottom have to exist: for a bottom of 100 and a width of
// 640, that is 64000 pixels.
void CScreen::PaintBackground(std::span<uint32_t> pixels, const EngineRect& rectangle)
{
    const EngineRect area = rectangle.Intersection(EngineRect{0, 0, m_Width, m_Height});
    if (area.IsEmpty() || pixels.size() < size_t(area.bottom) * size_t(m_Width))
        return;
    auto fill = [&](uint32_t value) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint32_t* row = pixels.data() + size_t(y) * size_t(m_Width);
            std::fill(row + area.left, row + area.right, value);
        }
    };
    switch (m_BackgroundMode) {
    case 4:
        fill(ColourToPixel(m_BackgroundColour));
        return;
    case 2:
    case 5:
        // Zeros go in first because a missing picture draws nothing, and the old pixels would
        // otherwise show through.
        fill(0);
        PaintPictureBackground(pixels, area);
        return;
    default:
        // Cells outside the grid and tiles cut short by the picture's edge leave these zeros
        // visible.
        fill(0);
        if (m_CellCount > 0)
            PaintTiles(pixels, area);
        return;
    }
}

// Centres the picture in the view and gives it the view's size, so it is stretched to fill it
// whatever rectangle is being painted.
void CScreen::PaintPictureBackground(std::span<uint32_t> pixels, const EngineRect& area)
{
    const PictureInfo* picture = LookUpPicture(m_Picture.pictureId);
    if (!picture)
        return;
    // The surface is declared with the full view height although the span may end at the area's
    // bottom; the clip rectangle set below confines the drawing to the rows that exist.
    BlitTarget surface{reinterpret_cast<uint8_t*>(pixels.data()), m_Width, m_Height};
    EntityTransform transform;
    transform.screenX = transform.sceneX = m_Viewport.halfWidth;
    transform.screenY = transform.sceneY = m_Viewport.halfHeight;
    transform.drawFlags = kDrawClip;
    transform.clip = area;
    if (m_BackgroundMode == 5) {
        // Mode 5 needs both pictures: without an overlay the main picture is not drawn either, and
        // the area stays zero.
        const PictureInfo* overlay = m_CellCount == 2 ? LookUpPicture(m_Overlay.pictureId) : nullptr;
        if (!overlay)
            return;
        transform.width = m_Width;
        transform.height = m_Height;
        DrawPicture(surface, transform, *picture, m_Picture.left, m_Picture.top, m_Picture.width, m_Picture.height,
                    1.0, kColourKey);
        // The overlay goes on second, centred over the stretched picture at the cell size instead
        // of the view size.
        transform.width = m_CellWidth;
        transform.height = m_CellHeight;
        DrawPicture(surface, transform, *overlay, m_Overlay.left, m_Overlay.top, m_Overlay.width, m_Overlay.height,
                    1.0, kColourKey);
        return;
    }
    transform.width = m_Width;
    transform.height = m_Height;
    DrawPicture(surface, transform, *picture, m_Picture.left, m_Picture.top, m_Picture.width, m_Picture.height, 1.0,
                kColourKey);
}

// Copies the world cells that meet the area, pixel for pixel and without blending. Cells are
// numbered row by row across the world grid, and the numbers repeat when the picture's tiles run
// out.
void CScreen::PaintTiles(std::span<uint32_t> pixels, const EngineRect& area)
{
    const bool ownTiles = m_TilePictureId != 0;
    const PictureInfo* picture = LookUpPicture(ownTiles ? m_TilePictureId : m_Picture.pictureId);
    if (!picture || !picture->pixels || picture->IsPalettised() || m_CellWidth <= 0 || m_CellHeight <= 0)
        return;
    const int64_t pictureRows = picture->FullHeight();
    // The copy loop does not check the stored size, so the picture must hold all its rows at four
    // bytes per pixel.
    if (uint64_t(picture->width) * uint64_t(pictureRows) * 4 > picture->size)
        return;
    const int32_t originLeft = ownTiles ? 0 : m_Picture.left;
    const int32_t originTop = ownTiles ? 0 : m_Picture.top;
    // At least one tile is counted in each direction, even if the picture holds less than a whole
    // cell; the copy is then cut to what is there.
    const int64_t across = std::max<int64_t>(1, (int64_t(picture->width) - originLeft) / m_CellWidth);
    const int64_t down = std::max<int64_t>(1, (pictureRows - originTop) / m_CellHeight);
    const uint32_t* source = reinterpret_cast<const uint32_t*>(picture->pixels.get());
    // The visible world rectangle, and the view rectangle being painted in world coordinates.
    const int64_t worldLeft = int64_t(m_Viewport.centreX) - m_Viewport.halfWidth;
    const int64_t worldTop = int64_t(m_Viewport.centreY) - m_Viewport.halfHeight;
    const int64_t paintLeft = worldLeft + area.left, paintRight = worldLeft + area.right;
    const int64_t paintTop = worldTop + area.top, paintBottom = worldTop + area.bottom;
    const int64_t firstColumn = std::max<int64_t>(0, paintLeft / m_CellWidth);
    // The right edge is exclusive, hence the minus one: painting 0 to 128 with cells of 64 ends at
    // column 127 / 64 = 1.
    const int64_t lastColumn = std::min<int64_t>(m_CellsPerRow - 1, (paintRight - 1) / m_CellWidth);
    const int64_t firstRow = std::max<int64_t>(0, paintTop / m_CellHeight);
    const int64_t lastRow = std::min<int64_t>(m_CellRows - 1, (paintBottom - 1) / m_CellHeight);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            // A 256 x 128 picture with 64 x 64 cells has 4 tiles across and 2 down. In a world of
            // 10 cells per row, row 1, column 3 is cell 13, which becomes tile 13 % 8 = 5, at
            // picture position (64, 64).
            const int64_t cell = (row * m_CellsPerRow + column) % (across * down);
            const int64_t cellX = originLeft + (cell % across) * m_CellWidth;
            const int64_t cellY = originTop + (cell / across) * m_CellHeight;
            const int64_t left = std::max(paintLeft, column * m_CellWidth);
            const int64_t right = std::min(paintRight, (column + 1) * m_CellWidth);
            const int64_t top = std::max(paintTop, row * m_CellHeight);
            const int64_t bottom = std::min(paintBottom, (row + 1) * m_CellHeight);
            // The run ends at the painted area, the cell or the picture's right edge, whichever
            // comes first, so that no row reads on into the next.
            const int64_t width = std::min<int64_t>(right - left, int64_t(picture->width) - (cellX + left - column * m_CellWidth));
            for (int64_t y = top; y < bottom; ++y) {
                const int64_t sourceY = cellY + (y - row * m_CellHeight);
                if (sourceY >= pictureRows || width <= 0)
                    break;
                const uint32_t* from = source + sourceY * picture->width + cellX + (left - column * m_CellWidth);
                // Subtracting the world position of the view's corner turns world coordinates back
                // into view coordinates.
                uint32_t* to = pixels.data() + (y - worldTop) * m_Width + (left - worldLeft);
                std::copy(from, from + width, to);
            }
        }
    }
}

// Draws the dirty part of the view and brings it to the target. Returns 0 when a frame was drawn
// and -1 when nothing was dirty, the target is unusable or its size is refused. An unusable target
// leaves the dirty lists untouched, so their areas are painted by a later call.
int CScreen::Render(uint32_t frameTime, const ScreenTarget& target)
{
    m_FrameTime = frameTime;
    m_DrewFromUnderlay = false;
    m_ChangedList.clear();
    bool dirty = false;
    for (const CRenderLayer& layer : m_Layers)
        dirty = dirty || layer.HasDirty();
    if (!dirty)
        return -1;
    if (!target.IsUsable()) {
        WriteLog("screen: render target is not usable");
        return -1;
    }
    // The item that alone changed in this frame and in the one before: the one whose composed
    // pixels beneath may be kept (see ScreenBeneath.cpp).
    bool itemsChanged = false;
    // Layer 0 is left out because it holds the marks from SetDirtyRect, which m_OtherMarks and the
    // marker fields account for.
    for (int32_t index = 1; index < kLayerCount; ++index)
        itemsChanged = itemsChanged || m_Layers[size_t(index)].HasDirty();
    const bool alone = m_MarkerHandle != 0 && !m_OtherMarks && !itemsChanged && !m_FullScreen;
    // The same item must be alone twice running: if item 7 is alone in frames 1 and 2, it becomes
    // the candidate in frame 2. A frame with any other change clears the memory, and the count
    // starts again.
    const bool again = alone && m_MarkerLayer == m_LastMarkerLayer && m_MarkerHandle == m_LastMarkerHandle;
    m_CandidateLayer = again ? m_MarkerLayer : 0;
    m_CandidateHandle = again ? m_MarkerHandle : 0;
    m_LastMarkerLayer = alone ? m_MarkerLayer : 0;
    m_LastMarkerHandle = alone ? m_MarkerHandle : 0;
    m_MarkerLayer = 0;
    m_MarkerHandle = 0;
    m_OtherMarks = false;
    m_DrewBeneathFromKept = false;
    // The target decides the view size. A size change replaces both buffers, and the separate
    // dirty areas give way to one mark for the whole view.
    if (target.width != m_Width || target.height != m_Height) {
        if (!SetViewportSize(target.width, target.height))
            return -1;
        // Every buffer is new: the whole view is drawn.
        for (CRenderLayer& layer : m_Layers)
            layer.ClearDirty();
        InvalidateAll();
    }

    const EngineRect whole{0, 0, m_Width, m_Height};
    m_DirtyList.clear();
    if (m_FullScreen) {
        m_DirtyList.push_back(whole);
        for (CRenderLayer& layer : m_Layers)
            layer.ClearDirty();
    } else {
        for (CRenderLayer& layer : m_Layers)
            layer.MergeDirtyRects(m_DirtyList);
        // Areas reaching past the view are cut to it; those wholly outside need nothing.
        std::erase_if(m_DirtyList, [&](EngineRect& rectangle) {
            // The rectangle is cut in place before it is judged, so the ones that stay in the list
            // are already inside the view.
            rectangle = rectangle.Intersection(whole);
            return rectangle.IsEmpty();
        });
    }
    // The smallest rectangle round all dirty ones. It stays empty when nothing dirty lies in the
    // view, and then no items are collected or drawn.
    EngineRect bounds;
    for (const EngineRect& rectangle : m_DirtyList) {
        if (bounds.IsEmpty())
            bounds = rectangle;
        else
            bounds = EngineRect{std::min(bounds.left, rectangle.left), std::min(bounds.top, rectangle.top),
                                std::max(bounds.right, rectangle.right), std::max(bounds.bottom, rectangle.bottom)};
    }

    // The dirty area once: a layer's old and new places overlap nearly whole, and each pixel is
    // painted and copied once. Past a few dozen rectangles the split costs more than it saves.
    if (m_DirtyList.size() > 1 && m_DirtyList.size() <= kMaxSplitRects)
        SplitIntoDisjointRects(m_DirtyList, m_DirtyPieces);
    else
        m_DirtyPieces = m_DirtyList;
    if (!bounds.IsEmpty()) {
        for (int32_t index = 1; index < kLayerCount; ++index) {
            if (m_FullScreen)
                m_Layers[size_t(index)].CollectAll();
            else
                m_Layers[size_t(index)].CollectForRects(m_DirtyList);
        }
    }

    // A frame on a 32-bit target of the view's rows is drawn straight into the target when
    // nothing lands outside what a copy out would have copied: with one rectangle every item is
    // cut to the frame's bounds, which is then that rectangle; with several, each item and the
    // background are cut to the pieces of the dirty area, which needs every item drawable in
    // pieces. Other frames are drawn in the back buffer and their rectangles copied out; outside
    // them the back buffer may hold what was drawn past a rectangle's edge, which is never shown.
    // Tracked frames go through the back buffer: its copy out is what finds the changed pixels.
    const bool packed = target.bytesPerPixel == 4 && target.RowBytes() == int64_t(m_Width) * 4;
    // m_SkipHidden is required because DrawWhereShown, which runs only with it, is the path that
    // is told to cut to pieces.
    const bool cutToPieces = !m_TrackChanges && packed && m_DirtyList.size() > 1 &&
                             m_DirtyList.size() <= kMaxSplitRects && m_SkipHidden && !bounds.IsEmpty() &&
                             DrawsEveryItemInPieces();
    const bool direct = !m_TrackChanges && packed && (m_DirtyList.size() == 1 || cutToPieces);
    m_DrawTarget = direct ? BlitTarget{target.pixels, m_Width, m_Height}
                          : BlitTarget{reinterpret_cast<uint8_t*>(m_BackBuffer.data()), m_Width, m_Height};

    // Only the dirty rectangles are copied out, so only they need a fresh background.
    if (m_BackgroundMode != 1 && UsesCache() && !m_CacheValid)
        RenderCache();
    // Fills one rectangle of the current draw target with background, from the target's picture,
    // the cache or the painter. It looks up m_DrawTarget at each call instead of holding on to the
    // buffer chosen above.
    auto paintBackground = [&](const EngineRect& r) {
        // Whatever the frame is drawn on at the time (a band may be drawn in a buffer of its
        // own), which holds the rows down to the band's bottom.
        const std::span<uint32_t> drawn{reinterpret_cast<uint32_t*>(m_DrawTarget.pixels),
                                        size_t(std::clamp(r.bottom, 0, m_Height)) * size_t(m_Width)};
        if (m_BackgroundMode == 1) {
            // The target's own picture is the background: drawn straight into, it is already there.
            if (!direct)
                CopyRectFromDevice(target, drawn, m_Width, m_Height, r);
        } else if (UsesCache()) {
            for (int32_t y = r.top; y < r.bottom; ++y) {
                const size_t offset = size_t(y) * size_t(m_Width);
                std::copy(m_Cache.begin() + ptrdiff_t(offset + size_t(r.left)),
                          m_Cache.begin() + ptrdiff_t(offset + size_t(r.right)),
                          drawn.begin() + ptrdiff_t(offset + size_t(r.left)));
            }
        } else {
            PaintBackground(drawn, r);
        }
    };

    // Bands are tried only for a single rectangle. The target is passed along only when the pixels
    // still have to be copied out; false means the frame has yet to be drawn below.
    if (m_DirtyList.size() == 1 && DrawInBands(bounds, paintBackground, direct ? nullptr : &target)) {
        // Drawn, and copied out, band by band.
    } else {
        m_Underlay.valid = false;
        bool bandedCopy = false;
        if (!bounds.IsEmpty() && m_SkipHidden) {
            // With tracking on and every item drawable in pieces, DrawWhereShown gets the target
            // and does the copying out itself, so the copy below must be skipped.
            bandedCopy = !direct && m_TrackChanges && DrawsEveryItemInPieces();
            DrawWhereShown(bounds, paintBackground, cutToPieces, bandedCopy ? &target : nullptr);
        } else {
            // Without the search for hidden parts, all background goes down first, then every
            // collected item from layer 1 upward, so that higher layers cover lower ones.
            for (const EngineRect& rectangle : m_DirtyPieces)
                paintBackground(rectangle);
            if (!bounds.IsEmpty())
                for (int32_t index = 1; index < kLayerCount; ++index)
                    for (const LayerItem& item : m_Layers[size_t(index)].GetDrawList())
                        DrawItem(item, index, bounds, false);
        }
        if (bandedCopy) {
            // Copied out band by band as they were drawn.
        } else if (!direct && m_TrackChanges)
            CopyChangedRectsToDevice(m_BackBuffer, m_Width, m_Height, m_DirtyList, target, m_ChangedList);
        else if (!direct)
            for (const EngineRect& rectangle : m_DirtyPieces)
                CopyRectToDevice(m_BackBuffer, m_Width, m_Height, rectangle, target);
    }
    // Without tracking no pixels were compared, so the dirty rectangles themselves are reported as
    // changed. With tracking, the copying out has filled the list.
    if (direct || !m_TrackChanges)
        m_ChangedList = m_DirtyList;
    // The draw lists hold copies with pointers to the entities' transforms and drawables, so they
    // are not kept past the frame.
    for (int32_t index = 1; index < kLayerCount; ++index)
        m_Layers[size_t(index)].ClearDrawList();
    // The target's pixels belong to the caller and may be gone after the return, so the draw
    // target goes back to the screen's own buffer.
    m_DrawTarget = BlitTarget{reinterpret_cast<uint8_t*>(m_BackBuffer.data()), m_Width, m_Height};
    m_Redrawn = true;
    return 0;
}

// Copies one rectangle of the back buffer out; with tracking, only through the comparison that
// also adds to m_ChangedList.
void CScreen::CopyOut(const EngineRect& rectangle, const ScreenTarget& target)
{
    if (m_TrackChanges)
        CopyChangedRectToDevice(m_BackBuffer, m_Width, m_Height, rectangle, target, m_ChangedList);
    else
        CopyRectToDevice(m_BackBuffer, m_Width, m_Height, rectangle, target);
}

// A result of 0 means refusal, as real handles start at 1. The layer keeps the transform pointer,
// so the transform must live until the item is removed.
uint32_t CScreen::AddItem(int32_t layer, int32_t owner, EntityTransform* transform, double alpha, int32_t visible,
                          const DrawableBlock* drawable)
{
    if (!ValidLayer(layer) || !transform)
        return 0;
    return m_Layers[size_t(layer)].AddItem(owner, transform, alpha, visible, drawable);
}

// A null transform means that only visibility and alpha changed. The z order then comes from the
// entity's live transform, or from the stored copy when the item has no source.
void CScreen::UpdateItem(int32_t layer, uint32_t handle, int32_t visible, double alpha, EntityTransform* transform)
{
    if (!ValidLayer(layer))
        return;
    CRenderLayer& target = m_Layers[size_t(layer)];
    const LayerItem* item = target.FindItem(handle);
    if (!item)
        return;
    if (transform)
        target.UpdateItem(handle, transform->zOrder, visible, alpha, transform);
    else
        target.UpdateItemState(handle, item->transformSource ? item->transformSource->zOrder : item->transform.zOrder,
                               visible, alpha);
}

void CScreen::RemoveItem(int32_t layer, uint32_t handle)
{
    if (ValidLayer(layer))
        m_Layers[size_t(layer)].RemoveItem(handle);
}

void CScreen::SetItemHitTestable(int32_t layer, uint32_t handle, bool on)
{
    if (ValidLayer(layer))
        m_Layers[size_t(layer)].SetHitTestable(handle, on);
}

void CScreen::TakeItemLook(int32_t layer, uint32_t handle)
{
    if (ValidLayer(layer))
        m_Layers[size_t(layer)].TakeLook(handle);
}

void CScreen::ForceRedraw(int32_t layer, uint32_t handle)
{
    if (ValidLayer(layer))
        m_Layers[size_t(layer)].ForceRedraw(handle);
}

// Reads the copy taken at the last add or update, not the live transform. A bad layer gives
// kNoLayerZOrder, while an unknown handle gives 0.
int32_t CScreen::GetItemZOrder(int32_t layer, uint32_t handle) const
{
    if (!ValidLayer(layer))
        return kNoLayerZOrder;
    const LayerItem* item = m_Layers[size_t(layer)].FindItem(handle);
    return item ? item->transform.zOrder : 0;
}

int32_t CScreen::GetItemOwner(int32_t layer, uint32_t handle) const
{
    return ValidLayer(layer) ? m_Layers[size_t(layer)].GetOwner(handle) : 0;
}

// The pointer leads into the layer's own storage and is good only until the item is removed.
const LayerItem* CScreen::FindItem(int32_t layer, uint32_t handle) const
{
    return ValidLayer(layer) ? m_Layers[size_t(layer)].FindItem(handle) : nullptr;
}

// For an invalid layer the point comes back unchanged, here and in WorldToView.
EnginePoint CScreen::ViewToWorld(int32_t layer, int32_t x, int32_t y) const
{
    return ValidLayer(layer) ? m_Layers[size_t(layer)].ScreenToScene(x, y) : EnginePoint{x, y};
}

EnginePoint CScreen::WorldToView(int32_t layer, int32_t x, int32_t y) const
{
    return ValidLayer(layer) ? m_Layers[size_t(layer)].SceneToScreen(x, y) : EnginePoint{x, y};
}

// Layers are asked from the top down, and the first nonzero owner wins, so z orders are compared
// only within a layer. Layer 0 is not asked.
int32_t CScreen::HitTest(int32_t x, int32_t y) const
{
    for (int32_t layer = kLayerCount - 1; layer >= 1; --layer)
        if (int32_t owner = m_Layers[size_t(layer)].HitTest(x, y))
            return owner;
    return 0;
}

// Focus exists on layer 4 only. Each layer counts its handles from 1, so a handle from another
// layer could name a different item here.
EntityTransform* CScreen::PushFocus(uint32_t handle) { return m_Layers[4].PushFocus(handle); }
void CScreen::RemoveFocus(uint32_t handle) { m_Layers[4].RemoveFocus(handle); }
int32_t CScreen::GetFocusOwner() const { return m_Layers[4].GetFocusOwner(); }
uint32_t CScreen::GetFocusHandle() const { return m_Layers[4].GetFocusHandle(); }

// The layer stays owned by the screen; an invalid index gives null.
CRenderLayer* CScreen::GetLayer(int32_t layer) { return ValidLayer(layer) ? &m_Layers[size_t(layer)] : nullptr; }

const CRenderLayer* CScreen::GetLayer(int32_t layer) const
{
    return ValidLayer(layer) ? &m_Layers[size_t(layer)] : nullptr;
}
