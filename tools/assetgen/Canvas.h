// A small RGBA drawing surface for the generated pictures: fills, shapes, lines, pips, text from
// the system's fonts and a built-in block font, turns and alpha. Pixels are kept as B, G, R, A,
// the engine's own layout, so a frame goes into a picture file unchanged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace assetgen {

// 0xRRGGBB colours as written in the manifest.
struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;
    static Rgb Hex(uint32_t value) { return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)}; }
    Rgb Scaled(int percent) const;  // lighter above 100, darker below
    Rgb Mixed(Rgb other, int percentOther) const;
};

// The engine's colour key: pixels of this colour are see-through in keyed pictures.
constexpr Rgb kKey{0xFF, 0x00, 0xFF};

class Canvas
{
public:
    Canvas(int width, int height);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    const std::vector<uint8_t>& Pixels() const { return m_Pixels; }

    // The whole surface see-through (key colour, alpha 0).
    void Clear();
    void Fill(Rgb colour);
    void Set(int x, int y, Rgb colour, uint8_t alpha = 255);
    // Blends colour over what is there; coverage 0-255.
    void Blend(int x, int y, Rgb colour, int coverage);
    Rgb Get(int x, int y) const;
    uint8_t Alpha(int x, int y) const;

    void Rect(int x, int y, int w, int h, Rgb colour);
    void Frame(int x, int y, int w, int h, Rgb colour, int thickness = 1);
    void RoundRect(int x, int y, int w, int h, int radius, Rgb colour);
    void RoundFrame(int x, int y, int w, int h, int radius, Rgb colour, int thickness);
    // Vertical gradient over a rectangle.
    void Gradient(int x, int y, int w, int h, Rgb top, Rgb bottom);
    void Disc(double cx, double cy, double radius, Rgb colour);
    void Ring(double cx, double cy, double radius, double thickness, Rgb colour);
    void Line(double x0, double y0, double x1, double y1, double thickness, Rgb colour);
    void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb colour);
    // A soft round spot whose alpha falls from the centre: for glows and sparks.
    void Glow(double cx, double cy, double rx, double ry, Rgb colour, int peakAlpha);

    // Text from the system's fonts (UTF-8 in, drawn without grey edges so colour keys stay
    // exact). Size is the character height in pixels. Returns false when no font could be made
    // (the text is then drawn with the block font where it can be).
    bool Text(int x, int y, std::string_view utf8, int size, Rgb colour, bool bold = false);
    // Width the text takes at that size.
    static int TextWidth(std::string_view utf8, int size);
    // Text centred in a box, with an outline of the given colour around every stroke.
    void CentredText(int x, int y, int w, int h, std::string_view utf8, int size, Rgb colour, bool bold = false,
                     const Rgb* outline = nullptr, int outlineWidth = 1);
    // Text set top to bottom, one character a row, centred in a box.
    void VerticalText(int x, int y, int w, int h, std::string_view utf8, int size, Rgb colour, bool bold = false);

    // The built-in block font: digits, + - and the capitals A, E, J, K, O, Q, R, on a 5 x 7 grid
    // of scale x scale pixel blocks. Characters it lacks are skipped.
    void BlockText(int x, int y, std::string_view ascii, int scale, Rgb colour);
    static int BlockTextWidth(std::string_view ascii, int scale);

    // A copy turned a quarter to the left (counter-clockwise) or right.
    Canvas TurnedLeft() const;
    Canvas TurnedRight() const;
    // A copy turned half round (upside down).
    Canvas TurnedAround() const;
    // A copy scaled to a new size (nearest pixel).
    Canvas Scaled(int width, int height) const;
    // Draws another canvas at (x, y): see-through pixels of the source are skipped.
    void Paste(const Canvas& source, int x, int y);

    // Every see-through pixel gets the key colour, every other pixel alpha 255 (keyed pictures);
    // with keepAlpha the alpha bytes stay as drawn (pictures with an alpha channel).
    void Finish(bool keepAlpha);

private:
    int m_Width;
    int m_Height;
    std::vector<uint8_t> m_Pixels;
};

}  // namespace assetgen
