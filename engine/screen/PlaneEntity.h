// Plane entities: a 32-bit canvas of their own that the game paints into (fills, pixels,
// borders, text and pictures) and the screen draws like a picture with an alpha channel.
#pragma once

#include "engine/image/PictureInfo.h"
#include "engine/screen/Entity.h"
#include "engine/text/TextRenderer.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class CResourceManager;

// The plane kind's record. The canvas is held as a picture record (one frame, alpha channel)
// so that the screen draws it as it draws any picture; its pixels are written through Pixels().
class CPlaneRecord final : public CDrawableRecord
{
public:
    PictureInfo canvas;
    uint32_t backgroundColour = 0xFF00FF;
    uint32_t transparentColour = 0xFF00FF;
    uint32_t drawColourKey = 0xFF00FF;
    CTextRenderer* textRenderer = nullptr;  // not owned
    FontState font;

    int32_t Width() const { return canvas.width; }
    int32_t Height() const { return canvas.height; }
    // The canvas to write: whoever takes it may change any pixel, so it no longer counts as
    // one colour. Read through the const record to keep that.
    std::span<uint32_t> Pixels()
    {
        NoteWrite();
        return {reinterpret_cast<uint32_t*>(canvas.pixels.get()), size_t(canvas.width) * canvas.height};
    }
    std::span<const uint32_t> Pixels() const
    {
        return {reinterpret_cast<const uint32_t*>(canvas.pixels.get()), size_t(canvas.width) * canvas.height};
    }
    // A colour as a canvas pixel: opaque, except the transparent colour, whose alpha is 0.
    uint32_t PixelOf(uint32_t colour) const;
    bool IsPixelHit(int32_t column, int32_t row) const override;
    bool GetDrawnSize(int32_t& w, int32_t& h) const override
    {
        return TellSize(canvas.pixels != nullptr, Width(), Height(), w, h);
    }

    bool GetCanvas(DrawnCanvas& drawn) const override
    {
        if (!canvas.pixels)
            return false;
        drawn = DrawnCanvas{&canvas, drawColourKey, WriteStamp()};
        return true;
    }
    bool GetSolidPixel(uint32_t& pixel) const override
    {
        if (!IsSolid())
            return false;
        pixel = m_SolidPixel;
        return true;
    }

    // Every canvas pixel is SolidPixel(): the screen blends that colour without reading the
    // canvas. Set by the fills that leave the canvas one colour; any other write clears it.
    bool IsSolid() const { return m_Solid && canvas.pixels; }
    uint32_t SolidPixel() const { return m_SolidPixel; }
    void MarkSolid(uint32_t pixel)
    {
        m_Solid = true;
        m_SolidPixel = pixel;
    }
    void ForgetSolid() { m_Solid = false; }

    // The one-colour and keyed state as it stands, which a copy of the pixels carries with it.
    struct FillState
    {
        bool solid = false;
        uint32_t solidPixel = 0;
        bool keyed = false;
        uint32_t keyedPixel = 0;
        bool operator==(const FillState&) const = default;
    };
    FillState GetFillState() const { return {m_Solid, m_SolidPixel, m_Keyed, m_KeyedPixel}; }

    // The transparent colour's pixel value without alpha, which MakeKeyTransparent looks for.
    uint32_t KeyPixel() const;
    // No canvas pixel of the key's colour is left opaque: the state a pass of MakeKeyTransparent
    // leaves, so that after a draw only what the draw changed needs a pass. Set for the key of
    // the moment; any write through Pixels() clears it.
    bool IsKeyed() const { return m_Keyed && m_KeyedPixel == KeyPixel() && canvas.pixels; }
    void MarkKeyed()
    {
        m_Keyed = true;
        m_KeyedPixel = KeyPixel();
    }
    // Marks the canvas keyed again after a write of this one pixel value, when it was before.
    void KeepKeyed(bool wasKeyed, uint32_t written)
    {
        if (wasKeyed && ((written >> 24) == 0 || (written & 0x00FFFFFFu) != KeyPixel()))
            MarkKeyed();
    }
    void ForgetKeyed() { m_Keyed = false; }

    // A stamp taken anew at every taking of the canvas to write (and for every new canvas), from
    // one count for all planes: while it stands, the pixels are the ones it stood over, which a
    // caller can check without keeping a copy, and no other canvas, even one made later at the
    // same address, ever shows the same stamp.
    uint64_t WriteStamp() const { return m_WriteStamp; }
    // A write that does not go through Pixels().
    void NoteWrite()
    {
        m_Solid = false;
        m_Keyed = false;
        m_WriteStamp = NextWriteStamp();
    }

private:
    friend class CPlaneEntity;
    void PutFillState(const FillState& state)
    {
        m_Solid = state.solid;
        m_SolidPixel = state.solidPixel;
        m_Keyed = state.keyed;
        m_KeyedPixel = state.keyedPixel;
    }

    bool m_Solid = false;
    uint32_t m_SolidPixel = 0;
    bool m_Keyed = false;
    uint32_t m_KeyedPixel = 0;
    static uint64_t NextWriteStamp();
    uint64_t m_WriteStamp = NextWriteStamp();
};

class CPlaneEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawablePlane;
    static constexpr int32_t kRecordSize = 112;
    // Canvas sides are kept to what a picture record holds, and the canvas to 64 Mi pixels.
    static constexpr int32_t kMaxSide = 0xFFFF;
    static constexpr int64_t kMaxPixels = int64_t(64) << 20;

    // Nothing for a zero size (or one too large, logged). The unused argument is kept for the
    // callers that pass it.
    static bool Create(CEntity& entity, int32_t width, int32_t height, int32_t unused, uint32_t backgroundColour);
    static CPlaneRecord* Record(const CEntity& entity) { return entity.GetRecord<CPlaneRecord>(kTypeCode); }

    static void Clear(CEntity& entity);
    static void SetBackgroundColour(CEntity& entity, uint32_t colour);
    // True when some pixel had the first colour (and so now looks different); `changedPart`,
    // when given, receives the canvas rectangle that holds every pixel replaced.
    static bool ReplaceColour(CEntity& entity, uint32_t from, uint32_t to, EngineRect* changedPart = nullptr);
    // Where the canvas has pixels of that colour, in the canvas's coordinates; empty when none.
    static EngineRect ColourArea(const CEntity& entity, uint32_t colour);
    // Every pixel of any of the colours in `from` becomes `to`, in one pass: what ReplaceColour
    // from each colour of a chain to the next leaves, when `from` holds every colour that was
    // replaced along it (a pixel caught once follows the chain to its end).
    static bool ReplaceColours(CEntity& entity, std::span<const uint32_t> from, uint32_t to);
    static void SetPixel(CEntity& entity, int32_t column, int32_t row, uint32_t colour);
    static void DrawBorder(CEntity& entity, uint32_t colour);
    static void SetColourKey(CEntity& entity, uint32_t colour);
    static void MakeKeyTransparent(CEntity& entity);
    // The same after a draw that changed no pixel outside the rectangle: when the canvas was
    // keyed before the draw, only the rectangle needs the pass.
    static void MakeKeyTransparentAfterDraw(CEntity& entity, bool wasKeyed, const EngineRect& changed);
    static void ResizeCanvas(CEntity& entity, int32_t width, int32_t height);

    // The canvas's pixels with their one-colour and keyed state. Put back on a canvas of the same
    // size, they leave it as it stood when copied, under a new write stamp and refreshed: what
    // the same drawing done again over it leaves. Putting back does nothing (false) when the
    // sizes differ or there is no canvas.
    struct CanvasCopy
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
        CPlaneRecord::FillState state;
    };
    static bool CopyCanvas(const CEntity& entity, CanvasCopy& copy);
    static bool PutBackCanvas(CEntity& entity, const CanvasCopy& copy);

    static void AttachTextRenderer(CEntity& entity, CTextRenderer* renderer, bool takeState);
    static void SetTextColour(CEntity& entity, uint32_t colour);
    static void SetFont(CEntity& entity, int32_t size, int32_t weight, std::string_view face);
    static void DrawText(CEntity& entity, int32_t x, int32_t y, std::string_view text);
    static void FitCanvasToText(CEntity& entity, std::string_view text);
    // A picture rectangle into the canvas: (x, y) is the top-left corner of a width x height box
    // (0 means the canvas's), rotated by the angle, with the alpha and the matte key.
    static void DrawImage(CEntity& entity, int32_t x, int32_t y, int32_t pictureId, int32_t sourceLeft,
                          int32_t sourceTop, int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                          double angle, double alpha, uint32_t key, CResourceManager* resources = nullptr);
};
