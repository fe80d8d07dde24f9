// The placement record every entity shares with the screen's layers and the picture drawer, the
// drawable block that says what an entity shows, and the draw flags and drawable type codes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

// A rectangle in pixels; right and bottom lie one past the last column and row.
struct EngineRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(const EngineRect& other) const
    {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
    bool Intersects(const EngineRect& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    // The part both hold; an empty rectangle at the origin when they share none.
    EngineRect Intersection(const EngineRect& other) const
    {
        const EngineRect cut{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                             std::min(bottom, other.bottom)};
        return cut.IsEmpty() ? EngineRect() : cut;
    }
    bool operator==(const EngineRect&) const = default;
};

// Draw flags of EntityTransform::drawFlags.
enum DrawFlag : uint32_t
{
    kDrawClip = 0x02,            // clip to the clip rectangle
    kDrawPixelHitTest = 0x04,    // hit tests look at the pixel under the point
    kDrawOnOpaqueOnly = 0x08,    // change only destination pixels whose alpha is 255
    kDrawInView = 0x10,          // set with kDrawInViewHigh while the layer finds the item in view
    kDrawSmoothRotation = 0x20,  // bilinear sampling when rotated
    kDrawInvert = 0x800,         // invert the destination under a keyed picture
    kDrawInViewHigh = 0x10000000,
};
inline constexpr uint32_t kDrawInViewBits = kDrawInView | kDrawInViewHigh;

// Drawable types, which are also the entity type codes.
enum DrawableType : int32_t
{
    kDrawableNone = 0,
    kDrawablePicture = 1,
    kDrawableKeyframed = 16,
    kDrawablePointList = 256,
    kDrawableCallbackList = 512,
    kDrawableMirror = 1024,
    kDrawablePlane = 4096,
    kDrawableParticles = 0x10000,
};

// Where and how an entity is drawn. The layer keeps a copy per item and writes the screen
// position at every view test. 64 bytes, as the entities' readers expect.
struct EntityTransform
{
    double angle = 0.0;  // degrees; exactly 0 means unrotated
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t sceneX = 0;
    int32_t sceneY = 0;
    int32_t zOrder = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t radius = 0;  // 0 or less: not computed yet
    uint32_t drawFlags = 0;
    EngineRect clip;
};
static_assert(sizeof(EntityTransform) == 64);

// Half the side of the square that holds a w x h box at any angle:
// sqrt(((w + 1) / 2)^2 + ((h + 1) / 2)^2) + 0.5 truncated, with integer halves; 0 for an empty box.
inline int32_t TransformRadius(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    double halfWidth = double((int64_t(width) + 1) / 2);
    double halfHeight = double((int64_t(height) + 1) / 2);
    return int32_t(std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight) + 0.5);
}

// The per-kind record a drawable points to. Kinds derive from it; the layer asks it for its look,
// the pixel-accurate hit test and the size it is drawn at.
// What a record's drawing depends on besides the item's transform and alpha, for the kinds whose
// record holds all of it: the pixels a source is read from and the values that pick and key them.
struct DrawnLook
{
    const void* source = nullptr;
    int32_t values[8] = {};
    bool operator==(const DrawnLook&) const = default;
};

struct PictureInfo;

// A canvas a record draws whole, as a picture with an alpha channel, and the matte key it is
// drawn with.
struct DrawnCanvas
{
    const PictureInfo* picture = nullptr;
    uint32_t colourKey = 0;
    // Taken anew whenever the canvas may have been written; 0 when the kind keeps none.
    uint64_t writeStamp = 0;
};

class CDrawableRecord
{
public:
    virtual ~CDrawableRecord() = default;
    // False for kinds whose drawing may change without the record saying so (a canvas drawn into,
    // a playback that advances by itself): the layer then draws them again at every update.
    virtual bool GetLook(DrawnLook& look) const
    {
        (void)look;
        return false;
    }
    // True when the drawn pixel at (column, row) from the item's top-left corner is opaque
    // enough to be hit. Kinds without such a test are never hit pixel-accurately.
    virtual bool IsPixelHit(int32_t column, int32_t row) const
    {
        (void)column;
        (void)row;
        return false;
    }
    // The size of the source rectangle the screen draws for the record; false for kinds drawn
    // otherwise or showing nothing now. A turned picture is drawn at this size, not the item's.
    virtual bool GetDrawnSize(int32_t& width, int32_t& height) const
    {
        (void)width;
        (void)height;
        return false;
    }
    // The canvas the record draws whole; false for kinds drawn otherwise or without a canvas now.
    virtual bool GetCanvas(DrawnCanvas& canvas) const
    {
        (void)canvas;
        return false;
    }
    // True when every pixel the record draws is this one (a fade, a tint): the screen then blends
    // that colour over the item without reading a picture.
    virtual bool GetSolidPixel(uint32_t& pixel) const
    {
        (void)pixel;
        return false;
    }

protected:
    static bool TellSize(bool shown, int32_t drawnWidth, int32_t drawnHeight, int32_t& width, int32_t& height)
    {
        if (shown) {
            width = drawnWidth;
            height = drawnHeight;
        }
        return shown;
    }
};

// What an entity shows: its type code, the resource it uses, the size word of its record, its
// size and the record itself. The block belongs to the entity; layers only point to it.
struct DrawableBlock
{
    int32_t type = kDrawableNone;
    uint32_t resource = 0;
    int32_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<CDrawableRecord> data;
    uint32_t extra = 0;
};
