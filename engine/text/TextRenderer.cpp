// Line layout and glyph blending of the text renderer. Every line is scanned once to find its
// height and then drawn, so glyphs of different sizes on one line share their bottom edge.
#include "engine/text/TextRenderer.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineMessages.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMeasureWidth = 9999999;
constexpr int32_t kMeasureHeight = 999999;
// Letter and row spacing from a text never need more than this; larger values from outside
// would only overflow the layout arithmetic.
constexpr int32_t kMaxSpacing = 4096;
constexpr int32_t kMaxMargin = 1 << 20;
constexpr int64_t kCoordinateLimit = int64_t(1) << 30;

int32_t ClampCoordinate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

bool IsDoubleByteLead(unsigned char byte) { return byte > 0x80; }

}  // namespace

std::string_view FontState::Face() const
{
    const void* end = std::memchr(face, 0, sizeof face);
    return std::string_view(face, end ? size_t(static_cast<const char*>(end) - face) : sizeof face);
}

void FontState::SetFace(std::string_view name)
{
    // Cut to the field without leaving half a double-byte character at the end.
    size_t length = 0;
    while (length < name.size()) {
        size_t width = IsDoubleByteLead(static_cast<unsigned char>(name[length])) ? 2 : 1;
        if (length + width > sizeof face - 1 || name[length] == '\0')
            break;
        length += width;
    }
    length = std::min(length, name.size());
    std::memset(face, 0, sizeof face);
    std::memcpy(face, name.data(), length);
}

CTextRenderer::CTextRenderer() = default;

CTextRenderer::~CTextRenderer() { Release(); }

bool CTextRenderer::Init(std::unique_ptr<IGlyphSource> source)
{
    Release();
    m_glyphs = source ? std::move(source) : CreateGlyphSource();
    m_state.colour = 0xFF7D327D;
    m_state.pitch = 0;
    m_state.rowSpace = 0;
    m_lineStart = FontState();
    if (!m_glyphs) {
        WriteLogText(GBK_TEXT("字体创建错误，m_hBitmap==NULL||m_data==NULL"));
        ShowSystemError(GBK_TEXT("字体创建"));
        return false;
    }
    return true;
}

void CTextRenderer::Release()
{
    m_glyphs.reset();
    m_hasFont = false;
}

void CTextRenderer::SelectFont(int32_t size, int32_t weight, std::string_view face, int32_t italic,
                               int32_t underline)
{
    // Negative sizes from a tag or a fitted caption draw nothing rather than moving the pen back.
    size = std::clamp(size, 0, kMaxFontSize);
    FontState wanted;
    wanted.SetFace(face);
    if (m_hasFont && size == m_state.size && weight == m_state.weight && italic == m_state.italic &&
        underline == m_state.underline && wanted.Face() == m_state.Face())
        return;
    m_state.size = size;
    m_state.fullWidth = size;
    m_state.italic = italic;
    m_state.underline = underline;
    m_state.weight = weight;
    std::memcpy(m_state.face, wanted.face, sizeof m_state.face);
    m_hasFont = false;
    if (m_glyphs) {
        GlyphFont font{std::string(m_state.Face()), size, weight, italic != 0, underline != 0};
        m_hasFont = m_glyphs->SelectFont(font);
    }
    m_halfWidth = (size + 1) / 2;
}

void CTextRenderer::SetSize(int32_t size) { SelectFont(size, m_state.weight, m_state.Face(), 0, 0); }

void CTextRenderer::SetColour(uint32_t colour)
{
    m_state.colour = colour;
    m_drawColour = colour;
}

void CTextRenderer::SetState(const FontState& in)
{
    FontState copy = in;
    copy.face[sizeof copy.face - 1] = '\0';
    SelectFont(copy.size, copy.weight, copy.Face(), copy.italic, copy.underline);
    SetColour(copy.colour);
    m_state = copy;
    // A state from a caller or a fitted caption is kept to what the layout can handle.
    m_state.size = std::clamp(m_state.size, 0, kMaxFontSize);
    m_state.fullWidth = m_state.size;
    m_state.pitch = std::clamp(m_state.pitch, -kMaxSpacing, kMaxSpacing);
    m_state.rowSpace = std::clamp(m_state.rowSpace, -kMaxSpacing, kMaxSpacing);
    m_state.leftMargin = std::clamp(m_state.leftMargin, 0, kMaxMargin);
    m_state.rightMargin = std::clamp(m_state.rightMargin, 0, kMaxMargin);
    m_halfWidth = (m_state.size + 1) / 2;
}

void CTextRenderer::Draw(std::span<uint32_t> target, int32_t width, int32_t height, int32_t x, int32_t y,
                         std::string_view text)
{
    if (width <= 0 || height <= 0)
        return;
    if (target.size() < size_t(width) * size_t(height)) {
        WriteLog("text target of %zu pixels is smaller than %d x %d", target.size(), width, height);
        return;
    }
    m_drawnArea = EngineRect();
    Layout(target.data(), width, height, x, y, text, false);
}

TextExtent CTextRenderer::Measure(int32_t x, int32_t y, std::string_view text)
{
    m_maxWidth = 0;
    m_totalHeight = 0;
    Layout(nullptr, kMeasureWidth, kMeasureHeight, x, y, text, true);
    return TextExtent{m_maxWidth, m_totalHeight};
}

void CTextRenderer::Layout(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                           std::string_view text, bool measureOnly)
{
    // The texts are C strings where they come from: a 0 byte ends them.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    if (m_state.size >= kMaxFontSize)
        return;
    m_measureOnly = measureOnly;
    m_target = pixels;
    m_targetWidth = width;
    m_targetHeight = height;
    m_penX = ClampCoordinate(x);
    m_index = 0;
    m_maxWidth = 0;
    m_totalHeight = 0;
    m_saved = m_state;
    m_lineTop = ClampCoordinate(y);
    m_halfWidth = (m_state.size + 1) / 2;
    m_state.fullWidth = m_state.size;
    m_drawColour = m_state.colour;
    if (int64_t(m_lineTop) + m_state.size > height) {
        RestoreSaved();
        return;
    }
    if (m_state.leftMargin > 0 && m_penX < m_state.leftMargin)
        m_penX = m_state.leftMargin;
    m_lineStart = m_state;
    m_lineStartX = m_penX;
    m_lineStartIndex = 0;
    m_lineHeight = 1;
    m_lineBottom = m_lineTop + 1;
    m_drawingPass = false;
    m_firstLine = true;

    // A character that does not fit even at the start of a fresh line can never be placed; the
    // layout ends there instead of opening line after line for it.
    size_t stallIndex = size_t(-1);
    int stalls = 0;
    const int stallLimit = measureOnly ? 1 : 2;

    while (m_index < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[m_index]);
        if (byte == '<') {
            size_t searchEnd = std::min(text.size(), m_index + 257);
            size_t close = m_index + 1;
            while (close < searchEnd && text[close] != '>')
                ++close;
            if (close < searchEnd && close > m_index + 1 && ParseTag(text.substr(m_index + 1, close - m_index - 1))) {
                m_index = close + 1;
                bool forcedBreak = int64_t(m_penX) >= int64_t(m_targetWidth) - m_state.rightMargin;
                bool lastTag = !m_measureOnly && m_index >= text.size() && !m_drawingPass;
                if ((forcedBreak || lastTag) && !NewLine()) {
                    RestoreSaved();
                    return;
                }
                continue;
            }
        }

        bool doubleByte = IsDoubleByteLead(byte);
        size_t length = doubleByte ? std::min<size_t>(2, text.size() - m_index) : 1;
        int32_t advance = doubleByte ? m_state.fullWidth : m_halfWidth;
        int64_t spacing = doubleByte ? 2 * int64_t(m_state.pitch) : m_state.pitch;
        int64_t need = int64_t(m_penX) + spacing + advance;
        if (need > int64_t(m_targetWidth) - m_state.rightMargin) {
            if (!m_state.wrap) {
                RestoreSaved();
                return;
            }
            if (m_drawingPass && int64_t(m_lineTop) + m_state.rowSpace + m_lineHeight + m_state.size > m_targetHeight) {
                RestoreSaved();
                return;
            }
            if (stallIndex != m_index) {
                stallIndex = m_index;
                stalls = 0;
            }
            if (++stalls > stallLimit) {
                RestoreSaved();
                return;
            }
            if (!NewLine() || int64_t(m_penX) + advance > m_targetWidth) {
                RestoreSaved();
                return;
            }
            continue;
        }
        if (m_penX != m_lineStartX)
            m_penX = ClampCoordinate(m_penX + spacing);
        DrawGlyph(text.substr(m_index, length), m_lineBottom - m_state.size);
        m_index += length;
        m_maxWidth = std::max(m_maxWidth, ClampCoordinate(int64_t(m_penX) + m_state.rightMargin));
        if (m_index >= text.size() && !m_drawingPass && !m_measureOnly && !NewLine()) {
            RestoreSaved();
            return;
        }
    }
    m_totalHeight = m_lineBottom;
}

bool CTextRenderer::NewLine()
{
    auto nextTop = [this] { return ClampCoordinate(int64_t(m_lineTop) + m_state.rowSpace + m_lineHeight); };
    if (m_measureOnly) {
        m_lineTop = nextTop();
        m_penX = m_lineStartX = m_state.leftMargin;
        m_lineHeight = 1;
        m_lineBottom = m_lineTop + 1;
        m_lineStartIndex = m_index;
        m_drawingPass = false;
        m_lineStart = m_state;
        return true;
    }
    if (!m_drawingPass) {
        m_drawingPass = true;
        RewindLine();
        return true;
    }
    // A line after the first that was drawn without taking a single byte leaves the next line
    // where it began itself: same byte, same state, same pen. Every line after it would be the
    // same empty line again (with a row spacing of -lineHeight or less, forever, as the lines
    // never reach the bottom), so the layout ends as for a character that fits on no line.
    if (m_index == m_lineStartIndex && !m_firstLine)
        return false;
    m_firstLine = false;
    m_lineTop = nextTop();
    m_penX = m_lineStartX = m_state.leftMargin;
    m_lineHeight = m_state.size;
    m_lineBottom = ClampCoordinate(int64_t(m_lineTop) + m_state.size);
    m_lineStartIndex = m_index;
    m_drawingPass = false;
    m_lineStart = m_state;
    return true;
}

void CTextRenderer::RewindLine()
{
    m_index = m_lineStartIndex;
    m_penX = m_lineStartX;
    SetState(m_lineStart);
}

void CTextRenderer::DrawGlyph(std::string_view character, int32_t topRow)
{
    bool doubleByte = IsDoubleByteLead(static_cast<unsigned char>(character[0]));
    int32_t advance = doubleByte ? m_state.fullWidth : m_halfWidth;
    if (advance <= 0)
        return;
    if (int64_t(m_penX) + advance >= m_targetWidth) {
        advance = int32_t(int64_t(m_targetWidth) - m_penX);
        if (advance <= 0)
            return;
    }
    if (m_state.size > m_lineHeight) {
        m_lineHeight = m_state.size;
        m_lineBottom = ClampCoordinate(int64_t(m_lineTop) + m_state.size);
    }
    if (!m_drawingPass || m_measureOnly) {
        m_penX = ClampCoordinate(int64_t(m_penX) + advance);
        return;
    }
    if (m_penX < m_state.leftMargin || topRow < 0) {
        int64_t spacing = doubleByte ? 2 * int64_t(m_state.pitch) : m_state.pitch;
        m_penX = ClampCoordinate(int64_t(m_penX) + advance + spacing);
        return;
    }
    BlendGlyph(character, topRow, advance);
    m_penX = ClampCoordinate(int64_t(m_penX) + advance);
}

void CTextRenderer::BlendGlyph(std::string_view character, int32_t topRow, int32_t advance)
{
    if (!m_glyphs || !m_hasFont || !m_target)
        return;
    GlyphImage glyph = m_glyphs->RenderGlyph(character);
    if (!glyph.coverage || glyph.width <= 0 || glyph.height <= 0 || glyph.pitch < glyph.width)
        return;
    // The glyph cell: advance columns, size rows, never beyond the 300 x 300 glyph bitmap, the
    // target's right edge or its bottom row.
    int64_t cellRight = std::min<int64_t>({advance, kMaxFontSize, int64_t(m_targetWidth) - m_penX});
    int64_t cellBottom = std::min<int64_t>({m_state.size, kMaxFontSize, int64_t(m_targetHeight) - topRow});
    // Every single-byte character takes a half-width cell whatever the font's own advance: a
    // narrow letter of a proportional font drawn at the cell's left would leave a gap after it
    // ("pl ayer"), so the letter stands in the middle of its cell.
    const bool singleByte = !IsDoubleByteLead(static_cast<unsigned char>(character[0]));
    const int64_t glyphLeft = singleByte ? (int64_t(advance) - glyph.width) / 2 : int64_t(glyph.left);
    int64_t firstColumn = std::max<int64_t>({0, glyphLeft, -int64_t(m_penX)});
    int64_t lastColumn = std::min<int64_t>(cellRight, glyphLeft + glyph.width);
    int64_t firstRow = std::max<int64_t>({0, glyph.top, -int64_t(topRow)});
    int64_t lastRow = std::min<int64_t>(cellBottom, int64_t(glyph.top) + glyph.height);
    if (firstColumn >= lastColumn || firstRow >= lastRow)
        return;
    const EngineRect cell{int32_t(m_penX + firstColumn), int32_t(topRow + firstRow), int32_t(m_penX + lastColumn),
                          int32_t(topRow + lastRow)};
    m_drawnArea = m_drawnArea.IsEmpty()
                      ? cell
                      : EngineRect{std::min(m_drawnArea.left, cell.left), std::min(m_drawnArea.top, cell.top),
                                   std::max(m_drawnArea.right, cell.right), std::max(m_drawnArea.bottom, cell.bottom)};

    const uint32_t textRed = m_drawColour & 0xFF;
    const uint32_t textGreen = (m_drawColour >> 8) & 0xFF;
    const uint32_t textBlue = (m_drawColour >> 16) & 0xFF;
    for (int64_t row = firstRow; row < lastRow; ++row) {
        // Both rows are walked pixel by pixel rather than indexed: under the sanitizers each
        // computed index is a checked pointer sum of its own.
        const uint8_t* source = glyph.coverage + (row - glyph.top) * glyph.pitch - glyphLeft + firstColumn;
        uint32_t* line = m_target + (int64_t(topRow) + row) * m_targetWidth + m_penX + firstColumn;
        for (int64_t column = firstColumn; column < lastColumn; ++column, ++source, ++line) {
            uint32_t a = *source;
            if (a == 0)
                continue;
            uint32_t& pixel = *line;
            uint32_t alpha = pixel >> 24;
            if (alpha != 0) {
                uint32_t blue = (textBlue * a + (pixel & 0xFF) * (255 - a)) >> 8;
                uint32_t green = (textGreen * a + ((pixel >> 8) & 0xFF) * (255 - a)) >> 8;
                uint32_t red = (textRed * a + ((pixel >> 16) & 0xFF) * (255 - a)) >> 8;
                pixel = blue | (green << 8) | (red << 16) | (std::max(alpha, a) << 24);
            } else {
                pixel = textBlue | (textGreen << 8) | (textRed << 16) | (a << 24);
            }
        }
    }
}
