// The engine's text renderer: line-wrapped GBK text with inline markup, blended glyph by glyph
// into a 32-bit pixel buffer with per-pixel alpha; text measuring; and the caption fitter that
// buttons and name plates lay their captions out with.
#pragma once

#include "engine/core/EntityTransform.h"
#include "engine/core/Geometry.h"
#include "engine/text/GlyphSource.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The renderer's current text state, and the text state plane entities keep. A plain record,
// copied by value.
struct FontState
{
    char face[32] = {};        // 0-terminated GBK face name
    uint32_t colour = 0;       // 0x00BBGGRR; the top byte is ignored
    int32_t size = 0;          // character height in pixels
    int32_t fullWidth = 0;     // advance of a double-byte character, always size
    int32_t weight = 0;        // 400 normal, 700 bold
    int32_t pitch = 0;         // letter spacing, not before the first character of a line
    int32_t rowSpace = 0;      // extra pixels between two lines
    int32_t leftMargin = 0;    // x at which every line starts
    int32_t rightMargin = 0;   // pixels kept free at the right edge
    int32_t wrap = 0;          // 1: a character that does not fit starts a new line
    int32_t underline = 0;
    int32_t italic = 0;

    std::string_view Face() const;
    void SetFace(std::string_view name);
};
static_assert(sizeof(FontState) == 76);

struct TextExtent
{
    int32_t width = 0;
    int32_t height = 0;
};

class CTextRenderer
{
public:
    // The largest font size; a text at this size draws nothing.
    static constexpr int32_t kMaxFontSize = 300;

    CTextRenderer();
    ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // (Re)creates the glyph source (the given one, or one from the process's factory) and resets
    // colour, spacing and the line state. No font is selected here. False when no source could be
    // made: logged and reported, and the renderer then draws nothing.
    bool Init(std::unique_ptr<IGlyphSource> source = nullptr);
    void Release();

    // Nothing happens when a font exists and every argument equals the current state. Sizes are
    // kept to 0..300; italic and underline are taken as given.
    void SelectFont(int32_t size, int32_t weight, std::string_view face, int32_t italic, int32_t underline);
    // Selects the size with the current weight and face; italic and underline end.
    void SetSize(int32_t size);
    void SetColour(uint32_t colour);
    void GetState(FontState& out) const { out = m_state; }
    const FontState& GetState() const { return m_state; }
    // Selects the state's font and colour, then takes the whole record (kept to safe ranges).
    void SetState(const FontState& in);

    // Lays the marked-up text out from (x, y) and blends it into target, width x height pixels,
    // rows from the top, bytes B, G, R, A. Tag changes persist after the call.
    void Draw(std::span<uint32_t> target, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view text);
    // The same layout without drawing on a target 9999999 x 999999: the widest pen position plus
    // the right margin, and the bottom of the last line (including y).
    TextExtent Measure(int32_t x, int32_t y, std::string_view text);

    // Results of the last layout.
    int32_t GetMaxWidth() const { return m_maxWidth; }
    int32_t GetTotalHeight() const { return m_totalHeight; }
    // The rectangle of every target pixel the last Draw wrote (empty when it wrote none).
    const EngineRect& GetDrawnArea() const { return m_drawnArea; }
    bool HasGlyphSource() const { return m_glyphs != nullptr; }

private:
    void Layout(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view text,
                bool measureOnly);
    bool ParseTag(std::string_view content);
    bool ApplyTagKey(std::string_view key, std::string_view value);
    // False when the line cannot move on: the layout then ends.
    bool NewLine();
    void RewindLine();
    void DrawGlyph(std::string_view character, int32_t topRow);
    void BlendGlyph(std::string_view character, int32_t topRow, int32_t advance);
    void RestoreSaved() { SetState(m_saved); }

    int32_t m_halfWidth = 0;
    FontState m_state;
    FontState m_saved;
    std::unique_ptr<IGlyphSource> m_glyphs;
    bool m_hasFont = false;
    uint32_t m_drawColour = 0;

    uint32_t* m_target = nullptr;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;

    int32_t m_penX = 0;
    int32_t m_lineTop = 0;
    int32_t m_lineHeight = 0;
    int32_t m_lineBottom = 0;
    size_t m_index = 0;
    size_t m_lineStartIndex = 0;
    int32_t m_lineStartX = 0;
    bool m_drawingPass = false;
    bool m_measureOnly = false;
    bool m_firstLine = false;  // the line begun at the pen position given to the layout
    FontState m_lineStart;

    int32_t m_maxWidth = 0;
    int32_t m_totalHeight = 0;
    EngineRect m_drawnArea;
};

// Chooses size, letter spacing and position so that caption fills a boxWidth x boxHeight box:
// writes state.size, pitch, rowSpace and leftMargin and returns the pen position for Draw. May
// shorten the caption (to its first character, or cut with ".."). marginX, marginY and fixedSize
// are 0 to have them chosen.
EnginePoint FitTextInBox(int32_t boxWidth, int32_t boxHeight, std::string& caption, FontState& state,
                         int32_t marginX, int32_t marginY, int32_t fixedSize);
