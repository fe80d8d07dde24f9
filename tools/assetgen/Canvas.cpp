// Drawing of the generated pictures.
#include "tools/assetgen/Canvas.h"

#include "engine/text/FontGlyphSource.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace assetgen {

namespace {

int Clamp255(int value) { return std::clamp(value, 0, 255); }

// One source for the whole run: fonts are looked up once.
IGlyphSource* Glyphs()
{
    // Built on the first call and owned by the static; callers get a plain pointer they must not
    // delete. The selected font is state in this shared object.
    static std::unique_ptr<IGlyphSource> source = [] {
        std::unique_ptr<IGlyphSource> made = std::make_unique<CFontGlyphSource>(false);
        return made;
    }();
    return source.get();
}

// Splits a GBK text into its characters (one byte, or a lead and a trail byte).
std::vector<std::string> GbkCharacters(std::string_view gbk)
{
    std::vector<std::string> characters;
    for (size_t i = 0; i < gbk.size();) {
        const auto lead = uint8_t(gbk[i]);
        // A byte from 0x81 up takes the next byte with it; at the very end of the text it stands
        // alone, so substr never starts past the end. The cast to uint8_t matters because char may
        // be signed.
        const size_t length = (lead >= 0x81 && i + 1 < gbk.size()) ? 2 : 1;
        characters.emplace_back(gbk.substr(i, length));
        i += length;
    }
    return characters;
}

// 5 x 7 block glyphs, one row a byte, bit 4 the leftmost column.
struct BlockGlyph
{
    char character;
    std::array<uint8_t, 7> rows;
};

constexpr BlockGlyph kBlockGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
};

// A null answer means the character has no block glyph; BlockText and BlockTextWidth both skip
// such characters, so drawing and measuring agree.
const BlockGlyph* FindBlockGlyph(char character)
{
    for (const BlockGlyph& glyph : kBlockGlyphs)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}

}  // namespace

// 100 keeps the colour, 0 gives black and 200 gives white. A channel of 100 becomes 50 at 50
// percent, and 100 + 155 * 50 / 100 = 177 at 150 percent.
Rgb Rgb::Scaled(int percent) const
{
    auto scale = [percent](uint8_t c) {
        if (percent <= 100)
            return uint8_t(Clamp255(c * percent / 100));
        return uint8_t(Clamp255(c + (255 - c) * (percent - 100) / 100));
    };
    return {scale(r), scale(g), scale(b)};
}

// 0 gives this colour, 100 the other. Channels 0 and 200 at 25 percent give 50; percentages
// outside 0 to 100 run past the two colours and are clamped.
Rgb Rgb::Mixed(Rgb other, int percentOther) const
{
    auto mix = [percentOther](uint8_t a, uint8_t b) { return uint8_t(Clamp255((a * (100 - percentOther) + b * percentOther) / 100)); };
    return {mix(r, other.r), mix(g, other.g), mix(b, other.b)};
}

// Sizes below 1 are raised to 1, so a canvas has at least one pixel. The buffer is sized from the
// raised members, which must therefore be declared before m_Pixels.
Canvas::Canvas(int width, int height)
    : m_Width(std::max(width, 1)), m_Height(std::max(height, 1)), m_Pixels(size_t(m_Width) * size_t(m_Height) * 4)
{
    Clear();
}

// A pixel is four bytes in the order blue, green, red, alpha. An empty pixel holds the key colour
// with alpha 0.
void Canvas::Clear()
{
    for (size_t i = 0; i < m_Pixels.size(); i += 4) {
        m_Pixels[i] = kKey.b;
        m_Pixels[i + 1] = kKey.g;
        m_Pixels[i + 2] = kKey.r;
        m_Pixels[i + 3] = 0;
    }
}

void Canvas::Fill(Rgb colour) { Rect(0, 0, m_Width, m_Height, colour); }

// Replaces colour and alpha without mixing. Positions outside the canvas are ignored, so shapes
// may run over its edges without clipping themselves.
void Canvas::Set(int x, int y, Rgb colour, uint8_t alpha)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    uint8_t* p = &m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4];
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
    p[3] = alpha;
}

// Mixes by coverage, 0 to 255: a channel of 200 laid with coverage 128 over an opaque 100 gives
// (100 * 127 + 200 * 128) / 255 = 150. Zero or negative coverage changes nothing.
void Canvas::Blend(int x, int y, Rgb colour, int coverage)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || coverage <= 0)
        return;
    coverage = std::min(coverage, 255);
    uint8_t* p = &m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4];
    if (p[3] == 0) {
        // Over a see-through pixel the colour stands alone, its coverage becoming the alpha.
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
        p[3] = uint8_t(coverage);
        return;
    }
    p[0] = uint8_t((p[0] * (255 - coverage) + colour.b * coverage) / 255);
    p[1] = uint8_t((p[1] * (255 - coverage) + colour.g * coverage) / 255);
    p[2] = uint8_t((p[2] * (255 - coverage) + colour.r * coverage) / 255);
    // Alpha takes the larger of the two values, so blending a faint colour over an opaque pixel
    // leaves it opaque.
    p[3] = uint8_t(std::max<int>(p[3], coverage));
}

// Outside the canvas the answer is the key colour, the same as for a cleared pixel; Alpha tells
// drawn pixels from empty ones.
Rgb Canvas::Get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return kKey;
    const uint8_t* p = &m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4];
    return {p[2], p[1], p[0]};
}

uint8_t Canvas::Alpha(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    return m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4 + 3];
}

// The bounds are clipped before the loops, so a rectangle far larger than the canvas costs only
// its visible part. A zero or negative size draws nothing.
void Canvas::Rect(int x, int y, int w, int h, Rgb colour)
{
    for (int row = std::max(y, 0); row < std::min(y + h, m_Height); ++row)
        for (int column = std::max(x, 0); column < std::min(x + w, m_Width); ++column)
            Set(column, row, colour);
}

// The four strips lie inside the w by h area. They overlap at the corners, which does no harm
// because Set overwrites rather than mixes.
void Canvas::Frame(int x, int y, int w, int h, Rgb colour, int thickness)
{
    Rect(x, y, w, thickness, colour);
    Rect(x, y + h - thickness, w, thickness, colour);
    Rect(x, y, thickness, h, colour);
    Rect(x + w - thickness, y, thickness, h, colour);
}

void Canvas::RoundRect(int x, int y, int w, int h, int radius, Rgb colour)
{
    // Held to half the shorter side so that opposite corners can't overlap; a negative radius
    // becomes 0, giving square corners.
    radius = std::max(0, std::min({radius, w / 2, h / 2}));
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            // dx and dy measure how far a pixel reaches into a corner zone and are 0 between the
            // zones. With w 10 and radius 3, columns 0, 1, 2 give 3, 2, 1, columns 3 to 6 give 0,
            // and columns 7, 8, 9 give 1, 2, 3. The corner pixel has 9 + 9 > 9 and is left out.
            int dx = 0, dy = 0;
            if (column < radius)
                dx = radius - column;
            else if (column >= w - radius)
                dx = column - (w - radius - 1);
            if (row < radius)
                dy = radius - row;
            else if (row >= h - radius)
                dy = row - (h - radius - 1);
            if (dx * dx + dy * dy <= radius * radius)
                Set(x + column, y + row, colour);
        }
    }
}

void Canvas::RoundFrame(int x, int y, int w, int h, int radius, Rgb colour, int thickness)
{
    // Drawn as the difference of two rounded areas, so corners keep their thickness.
    Canvas inner(w, h);
    // Both canvases serve as masks: only their alpha is read. When the thickness uses up half the
    // width or height, the inner area is empty and the frame comes out filled.
    inner.RoundRect(thickness, thickness, w - 2 * thickness, h - 2 * thickness, std::max(radius - thickness, 0), colour);
    Canvas outer(w, h);
    outer.RoundRect(0, 0, w, h, radius, colour);
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            if (outer.Alpha(column, row) && !inner.Alpha(column, row))
                Set(x + column, y + row, colour);
}

void Canvas::Gradient(int x, int y, int w, int h, Rgb top, Rgb bottom)
{
    for (int row = 0; row < h; ++row) {
        // Dividing by h - 1 makes the last row exactly the bottom colour: five rows get 0, 25, 50,
        // 75 and 100 percent. A single row takes the top colour, which also avoids dividing by
        // zero.
        const int percent = h > 1 ? row * 100 / (h - 1) : 0;
        Rect(x, y + row, w, 1, top.Mixed(bottom, percent));
    }
}

// Tests pixel centres, hence the 0.5. A disc at (5, 5) with radius 1 covers columns and rows 4 and
// 5, whose centres lie 0.5 away on each axis.
void Canvas::Disc(double cx, double cy, double radius, Rgb colour)
{
    const int x0 = int(std::floor(cx - radius)), x1 = int(std::ceil(cx + radius));
    const int y0 = int(std::floor(cy - radius)), y1 = int(std::ceil(cy + radius));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= radius * radius)
                Set(x, y, colour);
        }
}

void Canvas::Ring(double cx, double cy, double radius, double thickness, Rgb colour)
{
    const int x0 = int(std::floor(cx - radius)), x1 = int(std::ceil(cx + radius));
    const int y0 = int(std::floor(cy - radius)), y1 = int(std::ceil(cy + radius));
    // The thickness is measured inwards from the radius; one as large as the radius leaves no hole
    // and gives a full disc.
    const double inner = std::max(radius - thickness, 0.0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= radius * radius && d2 >= inner * inner)
                Set(x, y, colour);
        }
}

// Stamps discs along the way about half a pixel apart, so the line has no gaps and its ends are
// round. A length of 10 gives 20 steps.
void Canvas::Line(double x0, double y0, double x1, double y1, double thickness, Rgb colour)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    // At least one step, or a line of no length would divide by zero below.
    const int steps = std::max(1, int(length * 2));
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, colour);
    }
}

void Canvas::Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb colour)
{
    const int minX = int(std::floor(std::min({x0, x1, x2}))), maxX = int(std::ceil(std::max({x0, x1, x2})));
    const int minY = int(std::floor(std::min({y0, y1, y2}))), maxY = int(std::ceil(std::max({y0, y1, y2})));
    // The sign of this cross product tells on which side of the edge from a to b the point p lies.
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double a = edge(x0, y0, x1, y1, px, py), b = edge(x1, y1, x2, y2, px, py),
                         c = edge(x2, y2, x0, y0, px, py);
            // Inside means on the same side of all three edges. Accepting both signs lets the
            // corners come in either turning order, and pixels centred on an edge are drawn too.
            if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0))
                Set(x, y, colour);
        }
}

// Strongest at the centre and gone at the ellipse with radii rx and ry, where d reaches 1. It is
// blended, so what is already drawn shows through, and on empty pixels it leaves its own partial
// alpha.
void Canvas::Glow(double cx, double cy, double rx, double ry, Rgb colour, int peakAlpha)
{
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d >= 1.0)
                continue;
            // Squared for a soft outer edge: halfway out, a peak of 200 has dropped to 50.
            const double fall = (1.0 - d) * (1.0 - d);
            Blend(x, y, colour, int(peakAlpha * fall));
        }
}

namespace {

// Sets the font on the shared source, so it must come before RenderGlyph. Text and TextWidth each
// select anew, because the previous call may have left another size or weight.
bool SelectTextFont(IGlyphSource* glyphs, int size, bool bold)
{
    GlyphFont font;
    font.face = GBK_TEXT("黑体");
    font.size = size;
    font.weight = bold ? 700 : 400;
    return glyphs && glyphs->SelectFont(font);
}

// Chinese characters take the full size; Latin letters and digits their own width, so words
// set in a proportional face do not fall apart.
int Advance(const std::string& character, const GlyphImage& image, int size)
{
    // Two bytes mean a double-byte GBK character, which fills a square cell.
    if (character.size() == 2)
        return size;
    // A glyph without pixels, such as a space, still has to move the pen.
    if (!image.coverage || image.width == 0)
        return size / 3;
    // At size 24, a glyph with left 1 and width 10 moves the pen 1 + 10 + 2 = 13; narrow ones move
    // it at least 6.
    return std::max(size / 4, image.left + image.width + std::max(1, size / 12));
}

}  // namespace

// Gives true when the font drew the text and false when the block glyphs stood in for it; those
// cover few characters, and the rest are left out.
bool Canvas::Text(int x, int y, std::string_view utf8, int size, Rgb colour, bool bold)
{
    IGlyphSource* glyphs = Glyphs();
    const std::string gbk = platform::Utf8ToGbk(utf8);
    if (!SelectTextFont(glyphs, size, bold)) {
        // The scale is an eighth of the size, at least 1, and the 7 rows are centred in the text
        // height. Size 16 gives scale 2, 14 pixels of glyph and an offset of 1.
        BlockText(x, y + std::max(0, (size - 7 * std::max(1, size / 8)) / 2), utf8, std::max(1, size / 8), colour);
        return false;
    }
    int penX = x;
    for (const std::string& character : GbkCharacters(gbk)) {
        const GlyphImage image = glyphs->RenderGlyph(character);
        if (image.coverage) {
            // Coverage of 128 or more is drawn at full strength and less is dropped, so text has
            // hard edges without half-transparent pixels. Rows lie pitch bytes apart, which need
            // not equal the width.
            for (int row = 0; row < image.height; ++row)
                for (int column = 0; column < image.width; ++column)
                    if (image.coverage[size_t(row) * size_t(image.pitch) + size_t(column)] >= 128) {
                        Set(penX + image.left + column, y + image.top + row, colour);
                        // Bold also sets the pixel to the right, widening each stroke by one.
                        if (bold)
                            Set(penX + image.left + column + 1, y + image.top + row, colour);
                    }
        }
        penX += Advance(character, image, size);
    }
    return true;
}

// Adds up the same Advance steps that move the pen in Text. Without a font, or at size 1 and
// below, it estimates: at size 20, two Chinese characters and two digits make 20 + 20 + 10 + 10 =
// 60.
int Canvas::TextWidth(std::string_view utf8, int size)
{
    IGlyphSource* glyphs = Glyphs();
    const bool rendered = size > 1 && SelectTextFont(glyphs, size, false);
    int width = 0;
    for (const std::string& character : GbkCharacters(platform::Utf8ToGbk(utf8))) {
        if (rendered)
            width += Advance(character, glyphs->RenderGlyph(character), size);
        else
            width += character.size() == 2 ? size : size / 2;
    }
    return width;
}

void Canvas::CentredText(int x, int y, int w, int h, std::string_view utf8, int size, Rgb colour, bool bold,
                         const Rgb* outline, int outlineWidth)
{
    // A text 40 wide in a box of 100 starts 30 in. One wider than the box gets a negative offset
    // and hangs over both sides.
    const int left = x + (w - TextWidth(utf8, size)) / 2;
    const int top = y + (h - size) / 2;
    // The outline is the text itself, drawn at every offset in a square around its place: 8 copies
    // for a width of 1. It has to come before the text proper, which would otherwise be covered.
    if (outline) {
        for (int dy = -outlineWidth; dy <= outlineWidth; ++dy)
            for (int dx = -outlineWidth; dx <= outlineWidth; ++dx)
                if (dx || dy)
                    Text(left + dx, top + dy, utf8, size, *outline, bold);
    }
    Text(left, top, utf8, size, colour, bold);
}

void Canvas::VerticalText(int x, int y, int w, int h, std::string_view utf8, int size, Rgb colour, bool bold)
{
    // Split as GBK, where a character is one or two bytes, then each is turned back because
    // CentredText takes UTF-8.
    const std::vector<std::string> characters = GbkCharacters(platform::Utf8ToGbk(utf8));
    const int total = int(characters.size()) * size;
    // Each character gets a cell as high as the size: three of size 20 in a height of 100 start 20
    // down.
    int top = y + (h - total) / 2;
    for (const std::string& character : characters) {
        const std::string one = platform::GbkToUtf8(character);
        CentredText(x, top, w, size, one, size, colour, bold);
        top += size;
    }
}

// Each bit of a glyph becomes a square of scale by scale pixels. Characters without a glyph are
// skipped and leave no gap.
void Canvas::BlockText(int x, int y, std::string_view ascii, int scale, Rgb colour)
{
    int penX = x;
    for (char character : ascii) {
        const BlockGlyph* glyph = FindBlockGlyph(character);
        if (!glyph)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (glyph->rows[size_t(row)] & (0x10 >> column))
                    Rect(penX + column * scale, y + row * scale, scale, scale, colour);
        // Five columns plus one blank column between characters.
        penX += 6 * scale;
    }
}

int Canvas::BlockTextWidth(std::string_view ascii, int scale)
{
    int count = 0;
    for (char character : ascii)
        if (FindBlockGlyph(character))
            ++count;
    // The blank column after the last glyph isn't counted: three glyphs at scale 2 are (18 - 1) *
    // 2 = 34 wide.
    return count ? (count * 6 - 1) * scale : 0;
}

// A quarter turn anticlockwise, so width and height change places: the top right pixel (m_Width -
// 1, 0) lands at (0, 0). Like the other turns it copies with Set, carrying alpha over unchanged.
Canvas Canvas::TurnedLeft() const
{
    Canvas out(m_Height, m_Width);
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            out.Set(y, m_Width - 1 - x, Get(x, y), Alpha(x, y));
    return out;
}

// A quarter turn clockwise: the top left pixel (0, 0) lands in the top right corner, at (m_Height
// - 1, 0).
Canvas Canvas::TurnedRight() const
{
    Canvas out(m_Height, m_Width);
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            out.Set(m_Height - 1 - y, x, Get(x, y), Alpha(x, y));
    return out;
}

Canvas Canvas::TurnedAround() const
{
    Canvas out(m_Width, m_Height);
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            out.Set(m_Width - 1 - x, m_Height - 1 - y, Get(x, y), Alpha(x, y));
    return out;
}

// Takes one source pixel for each target pixel and never averages, so the key colour can't bleed
// into drawn edges. Going from 4 columns to 2 takes columns 0 and 2; from 2 to 4 takes 0, 0, 1, 1.
Canvas Canvas::Scaled(int width, int height) const
{
    Canvas out(width, height);
    for (int y = 0; y < out.m_Height; ++y)
        for (int x = 0; x < out.m_Width; ++x) {
            // Divides by the size of out rather than the arguments, as the constructor raises
            // those to at least 1.
            const int sx = x * m_Width / out.m_Width, sy = y * m_Height / out.m_Height;
            out.Set(x, y, Get(sx, sy), Alpha(sx, sy));
        }
    return out;
}

// Empty source pixels leave the target as it is; the others are blended with their alpha as
// coverage. Parts outside this canvas are dropped by Blend.
void Canvas::Paste(const Canvas& source, int x, int y)
{
    for (int row = 0; row < source.m_Height; ++row)
        for (int column = 0; column < source.m_Width; ++column)
            if (const uint8_t alpha = source.Alpha(column, row))
                Blend(x + column, y + row, source.Get(column, row), alpha);
}

// Meant to follow the last drawing step. Without keepAlpha each pixel ends up either empty or
// opaque: alpha 127 is cleared, 128 becomes 255. With keepAlpha partial alpha stays, and only
// pixels with alpha 0 are reset to the key colour.
void Canvas::Finish(bool keepAlpha)
{
    for (size_t i = 0; i < m_Pixels.size(); i += 4) {
        if (m_Pixels[i + 3] == 0 || (!keepAlpha && m_Pixels[i + 3] < 128)) {
            m_Pixels[i] = kKey.b;
            m_Pixels[i + 1] = kKey.g;
            m_Pixels[i + 2] = kKey.r;
            m_Pixels[i + 3] = 0;
        } else if (!keepAlpha) {
            m_Pixels[i + 3] = 255;
            // A drawn pixel that happens to be the key colour would turn see-through.
            if (m_Pixels[i] == kKey.b && m_Pixels[i + 1] == kKey.g && m_Pixels[i + 2] == kKey.r)
                m_Pixels[i + 1] = 1;
        }
    }
}

}  // namespace assetgen
