// Every look of the generated pictures. Sizes come from the manifest; the drawing is ours and
// only aims to be readable at the table's scale.
#include "tools/assetgen/Looks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace assetgen {

namespace {

// Turns a manifest entry into finished picture frames. DrawLook looks up the painter registered
// for the entry's look, checks size and frame count, and hands it a Context with the common
// settings; the painter reads its further options from the entry itself. A painter draws each
// frame on a fresh canvas, calls Finish as its last drawing step and moves the canvas into the
// result. Painters that keep soft alpha pass true to Finish and also set the result's alpha flag,
// and the two must stay in step. Drawing uses no outside state and no real randomness, so the same
// entry is drawn with the same steps each time.
constexpr double kPi = 3.14159265358979323846;

const Rgb kInk = Rgb::Hex(0x202020);
const Rgb kWhite = Rgb::Hex(0xFFFFFF);
const Rgb kIvory = Rgb::Hex(0xF6EED6);
const Rgb kRed = Rgb::Hex(0xC8141E);

// A small deterministic generator for textures.
struct Lcg
{
    uint32_t state;
    uint32_t Next()
    {
        // The unsigned product wraps at 32 bits, which is the generator's modulus. The lowest bits
        // of such a generator repeat after a few steps, so the result drops eight of them.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// What the painters share, filled in by DrawLook. The entry is held by reference, so a Context
// must not outlive it. Painters can rely on frames being 1 to 256.
struct Context
{
    const ManifestEntry& entry;
    int width;
    int height;
    int frames;
    Rgb colour;
    std::string text;
};

using Painter = std::function<bool(const Context&, DrawnPicture&, std::string&)>;

// ---- tables and panels ----

bool PaintTable(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    canvas.Gradient(0, 0, c.width, c.height, c.colour.Scaled(115), c.colour.Scaled(80));
    // A lighter oval where the cards lie, and a fine weave so the felt is not flat.
    canvas.Glow(c.width / 2.0, c.height * 0.45, c.width * 0.55, c.height * 0.5, c.colour.Scaled(135), 90);
    // The seed comes from the size alone, so a table of a given size gets the same speckles in
    // every run.
    Lcg random{uint32_t(c.width * 31 + c.height)};
    // The generator advances only for pixels off the diagonal weave, because the test stops early
    // on it. Swapping the two conditions or changing the weave would shift the whole speckle
    // pattern. A coverage of 28 out of 255 darkens a pixel by about a ninth.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (((x + y) % 4 == 0) || random.Next() % 9 == 0)
                canvas.Blend(x, y, c.colour.Scaled(70), 28);
    // The borders come after the weave so that they stay even: six dark pixels, then two of gold
    // directly inside them.
    canvas.Frame(0, 0, c.width, c.height, c.colour.Scaled(50), 6);
    canvas.Frame(6, 6, c.width - 12, c.height - 12, Rgb::Hex(0xC8A040), 2);
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// The rim is made of three filled shapes laid over each other, each smaller than the last: 3
// pixels of dark gold, 4 of bright gold, then the face. The radii shrink along with them so the
// corners look parallel.
bool PaintPanel(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    const Rgb gold = Rgb::Hex(0xD8B050);
    canvas.RoundRect(0, 0, c.width, c.height, 14, gold.Scaled(60));
    canvas.RoundRect(3, 3, c.width - 6, c.height - 6, 12, gold);
    canvas.RoundRect(7, 7, c.width - 14, c.height - 14, 9, c.colour);
    // The table draws the hand from near the top, so a title is only drawn when asked for.
    if (!c.text.empty()) {
        // The title band lies 12 pixels in, clear of the 7-pixel rim, and the title is centred in
        // the same box.
        canvas.Gradient(12, 12, c.width - 24, 34, c.colour.Scaled(150), c.colour.Scaled(110));
        const Rgb outline = c.colour.Scaled(40);
        canvas.CentredText(12, 12, c.width - 24, 34, c.text, 24, Rgb::Hex(0xFFE080), true, &outline);
    }
    // Rule lines the result texts sit between.
    for (const std::string& key : {std::string("rule1"), std::string("rule2"), std::string("rule3")}) {
        // A missing key gives -1 and fails the test, so rules are optional. The upper bound keeps
        // a rule off the rim at the bottom.
        const int y = c.entry.Int(key, -1);
        if (y > 0 && y < c.height - 8)
            canvas.Rect(20, y, c.width - 40, 2, gold.Scaled(80));
    }
    // Captions printed on the box beside the values the table writes into it: labelN is the
    // text, labelNx and labelNy its top-left corner, labelsize their height.
    const int labelSize = c.entry.Int("labelsize", 20);
    // Numbers may be left out: each caption is looked up by itself, and an empty one is skipped
    // without ending the loop. A caption without a position lands in the top-left corner.
    for (int n = 1; n <= 4; ++n) {
        const std::string key = "label" + std::to_string(n);
        const std::string text = c.entry.Text(key);
        if (!text.empty())
            canvas.Text(c.entry.Int(key + "x", 0), c.entry.Int(key + "y", 0), text, labelSize, Rgb::Hex(0xFFE080), true);
    }
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// A dark shape with the face 2 pixels inside it, then a sheen over the upper part. The sheen fades
// into the face colour itself, so its lower edge does not show. At a height of 60 the radii are 20
// and 18 and the sheen covers rows 4 to 23.
bool PaintPlate(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    canvas.RoundRect(0, 0, c.width, c.height, c.height / 3, c.colour.Scaled(50));
    canvas.RoundRect(2, 2, c.width - 4, c.height - 4, c.height / 3 - 2, c.colour);
    canvas.Gradient(6, 4, c.width - 12, c.height / 3, c.colour.Scaled(140), c.colour);
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

bool PaintLogo(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    canvas.Glow(c.width / 2.0, c.height / 2.0, c.width / 2.0, c.height / 2.0, c.colour, 140);
    const Rgb outline = c.colour.Scaled(40);
    // The table lays its pile, the draw-game picture and the turned-up cards across the logo's
    // middle (126 rows at most): the name stands above that band and the subtitle below it, so
    // that neither shows only in pieces around the cards.
    canvas.CentredText(0, 0, c.width, c.height / 2 - 66, c.text, 56, Rgb::Hex(0xFFE080), true, &outline, 3);
    // With a height of 300 the name's box is rows 0 to 83 and the subtitle's starts at row 216,
    // which leaves 132 rows free between them.
    const std::string subtitle = c.entry.Text("subtitle");
    if (!subtitle.empty())
        canvas.CentredText(0, c.height / 2 + 66, c.width, c.height - (c.height / 2 + 66), subtitle, 28, kWhite, false,
                           &outline, 2);
    canvas.Finish(true);
    // Has to go with Finish(true) above: the glow's soft edge lives in the alpha bytes, which a
    // keyed picture would flatten to fully opaque.
    out.alpha = true;
    out.frames.push_back(std::move(canvas));
    return true;
}

// ---- buttons, labels and marks ----

// Looks of a sprite button's frames: normal, hover, pressed, disabled. plain=1: the caption
// without the outline and in the regular weight, for small buttons of a window (the outline
// smudges a 12-pixel caption).
bool PaintButton(const Context& c, DrawnPicture& out, std::string&)
{
    const bool plain = c.entry.Int("plain", 0) != 0;
    // The width at size 1 serves as the text's width for each pixel of height, so dividing the
    // room by it estimates the largest size that fits. If it is 4, a 100 x 40 button allows
    // min(22, 92 / 4 = 23) = 22. The inner max avoids a division by zero for an empty caption, and
    // a font key overrides the estimate.
    const int size = c.entry.Int("font", std::max(10, std::min(c.height * 11 / 20, (c.width - 8) / std::max<int>(1, Canvas::TextWidth(c.text, 1)))));
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        Rgb face = c.colour;
        Rgb ink = kWhite;
        int shift = 0;
        // The states repeat every four frames, so a button with more frames starts again at
        // normal. The pressed caption also moves one pixel right and down, while the face stays
        // where it is.
        switch (frame % 4) {
        case 1: face = c.colour.Scaled(130); break;
        case 2: face = c.colour.Scaled(75); shift = 1; break;
        case 3: face = Rgb::Hex(0x909090); ink = Rgb::Hex(0xD0D0D0); break;
        default: break;
        }
        const int radius = std::min(c.width, c.height) / 4;
        canvas.RoundRect(0, 0, c.width, c.height, radius, face.Scaled(45));
        canvas.RoundRect(1, 1, c.width - 2, c.height - 2, radius - 1, face);
        // The sheen is pulled in by half the radius on each side so that its square corners do not
        // stick out of the rounded ones.
        canvas.Gradient(radius / 2 + 2, 2, c.width - radius - 4, c.height / 3, face.Scaled(150), face);
        const Rgb outlineColour = face.Scaled(40);
        // Points at the local colour above, which lives until the end of this frame's drawing.
        const Rgb* outline = plain ? nullptr : &outlineColour;
        // The line break is the two characters backslash and n, as typed in the manifest, not a
        // newline; hence the skip of two after the split. Only the first one splits, and anything
        // after it belongs to the second line.
        if (c.text.find("\\n") != std::string::npos) {
            const size_t split = c.text.find("\\n");
            // The two boxes overlap a little, which draws the lines together: at a height of 40
            // their centres are rows 11 and 28, not 10 and 30.
            canvas.CentredText(shift, shift, c.width, c.height / 2 + 2, c.text.substr(0, split), size, ink, !plain, outline);
            canvas.CentredText(shift, c.height / 2 - 2 + shift, c.width, c.height / 2, c.text.substr(split + 2), size, ink,
                               !plain, outline);
        } else {
            canvas.CentredText(shift, shift, c.width, c.height, c.text, size, ink, !plain, outline);
        }
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// Text standing on the table: prompts, banners, captions. With backing=1 a dark plate behind it;
// with top=N the text stands in the rows from N down and the rows above stay see-through.
bool PaintLabel(const Context& c, DrawnPicture& out, std::string&)
{
    // At least 8 rows are left for the text: in a picture 30 high, top can be at most 22. In one
    // lower than 8 it is forced to 0.
    const int top = std::clamp(c.entry.Int("top", 0), 0, std::max(0, c.height - 8));
    // The same fitting estimate as for a button, but measured against the rows below top, so a
    // label pushed down also gets smaller text.
    const int size = c.entry.Int("font", std::max(10, std::min((c.height - top) * 3 / 4, (c.width - 4) / std::max(1, Canvas::TextWidth(c.text, 1)))));
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        // The plate covers the whole picture, including the rows above top.
        if (c.entry.Int("backing", 0))
            canvas.RoundRect(0, 0, c.width, c.height, c.height / 4, Rgb::Hex(0x302818));
        const Rgb outline = c.entry.Has("outline") ? Rgb::Hex(c.entry.Colour("outline", 0)) : c.colour.Scaled(30);
        // Odd frames are brighter, so a label with two frames blinks. The outline thickens with
        // the text: size 28 gets 2 pixels, and anything below 28 gets 1.
        canvas.CentredText(0, top, c.width, c.height - top, c.text, size, frame % 2 ? c.colour.Scaled(130) : c.colour, true,
                           &outline, std::max(1, size / 14));
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// Claims and wins: a burst behind big outlined text.
bool PaintEffect(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    const double cx = c.width / 2.0, cy = c.height / 2.0;
    const double r = std::min(c.width, c.height) / 2.0;
    const int points = 12;
    // Each ray stands on a 30-degree step of an inner circle at 0.55 r, with its tip at r halfway
    // between the two base corners. Neighbouring rays share a base corner, so the ring has no
    // gaps.
    for (int i = 0; i < points; ++i) {
        const double a0 = 2 * kPi * i / points, a1 = a0 + kPi / points, a2 = a0 + 2 * kPi / points;
        canvas.Triangle(cx + std::cos(a0) * r * 0.55, cy + std::sin(a0) * r * 0.55, cx + std::cos(a1) * r, cy + std::sin(a1) * r,
                        cx + std::cos(a2) * r * 0.55, cy + std::sin(a2) * r * 0.55, Rgb::Hex(0xFFD040));
    }
    // Slightly wider than the rays' bases, so it fills the hole in the middle and hides the seams.
    canvas.Disc(cx, cy, r * 0.6, Rgb::Hex(0xFFD040));
    // Limited by two thirds of the height and by nine tenths of the width, whichever is reached
    // first, using the width at size 1 as the measure.
    const int size = c.entry.Int("font", std::min(c.height * 2 / 3, c.width * 9 / 10 / std::max(1, Canvas::TextWidth(c.text, 1))));
    const Rgb outline = Rgb::Hex(0x401000);
    canvas.CentredText(0, 0, c.width, c.height, c.text, size, c.colour, true, &outline, std::max(2, size / 12));
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// A round or square mark with a glyph: seat markers, unit glyphs, flags of the result.
bool PaintBadge(const Context& c, DrawnPicture& out, std::string&)
{
    const bool square = c.entry.Text("shape") == "square";
    // With top=N the mark fills only the rows from N down (a ribbon along the picture's bottom
    // edge) and the rows above stay see-through: the result box lays such flags partly over the
    // lower edge of the winning hand.
    const int top = std::clamp(c.entry.Int("top", 0), 0, std::max(0, c.height - 8));
    // With inset=N the mark keeps N see-through pixels on every side: the result box sets such
    // marks side by side and beside the names at steps smaller than the picture.
    const int inset = std::clamp(c.entry.Int("inset", 0), 0, std::max(0, (std::min(c.width, c.height - top) - 8) / 2));
    // The mark's own box, which everything below is drawn in. A 60 x 60 picture with top=40 and
    // inset=2 gets a mark 56 wide and 16 high at (2, 42). The clamps above keep at least 8 pixels
    // each way in any picture that has them.
    const int left = inset;
    const int width = c.width - 2 * inset;
    const int markTop = top + inset;
    const int height = c.height - top - 2 * inset;
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        const Rgb face = frame % 2 ? c.colour.Scaled(140) : c.colour;
        // With the shape "none" only the text is drawn; every value other than "square" and "none"
        // gives a disc.
        if (c.entry.Text("shape") != "none") {
            if (square) {
                canvas.RoundRect(left, markTop, width, height, std::min(width, height) / 5, face.Scaled(50));
                canvas.RoundRect(left + 2, markTop + 2, width - 4, height - 4, std::min(width, height) / 5 - 2, face);
            } else {
                const double r = std::min(width, height) / 2.0;
                canvas.Disc(c.width / 2.0, markTop + height / 2.0, r, face.Scaled(50));
                canvas.Disc(c.width / 2.0, markTop + height / 2.0, r - 2, face);
            }
        }
        // Fitted to the mark and not to the picture: the 16-row ribbon above gets text of at most
        // 10 pixels.
        const int size = c.entry.Int("font", std::max(8, std::min(height * 2 / 3, (width - 4) / std::max(1, Canvas::TextWidth(c.text, 1)))));
        const Rgb ink = c.entry.Has("ink") ? Rgb::Hex(c.entry.Colour("ink", 0xFFFFFF)) : kWhite;
        const Rgb outline = face.Scaled(35);
        canvas.CentredText(left, markTop, width, height, c.text, size, ink, true, &outline);
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// A strip of equal digit cells 0..9 side by side, in the block font.
bool PaintDigits(const Context& c, DrawnPicture& out, std::string& error)
{
    const int cells = c.entry.Int("cells", 10);
    // The test for less than one cell comes first and keeps the remainder from dividing by zero.
    // An uneven width is refused because the cells must all be equally wide.
    if (cells < 1 || c.width % cells) {
        error = "the width is not a whole number of cells";
        return false;
    }
    const int cellWidth = c.width / cells;
    // The largest whole scale at which a 5 x 7 digit still leaves a pixel free on every side. A 20
    // x 30 cell gives min(18 / 5, 28 / 7) = 3, so a digit of 15 x 21.
    const int scale = std::max(1, std::min((cellWidth - 2) / 5, (c.height - 2) / 7));
    Canvas canvas(c.width, c.height);
    const Rgb outline = c.colour.Scaled(30);
    for (int cell = 0; cell < cells; ++cell) {
        // Cells past the tenth start again at 0.
        const std::string glyph(1, char('0' + cell % 10));
        const int x = cell * cellWidth + (cellWidth - 5 * scale) / 2;
        const int y = (c.height - 7 * scale) / 2;
        // The outline is the digit itself, drawn in the dark colour at every offset of one pixel.
        // The real digit goes on top, so it must come last; the free pixel in the scale above is
        // for this outline.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                canvas.BlockText(x + dx, y + dy, glyph, scale, outline);
        canvas.BlockText(x, y, glyph, scale, c.colour);
    }
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// Draws a minus, and adds the upright bar only when the text is exactly "+". Both bars are a fifth
// of the height thick, but at least 2 pixels, and end 2 pixels short of the edge.
bool PaintSign(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    const int t = std::max(2, c.height / 5);
    canvas.Rect(2, (c.height - t) / 2, c.width - 4, t, c.colour);
    if (c.text == "+")
        canvas.Rect((c.width - t) / 2, 2, t, c.height - 4, c.colour);
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// ---- cards ----

void Pips(Canvas& canvas, int x, int y, int w, int h, int count)
{
    // Pip places on a 3 x 3 grid, as on a die.
    static const std::vector<std::pair<int, int>> layouts[7] = {
        {},
        {{1, 1}},
        {{0, 0}, {2, 2}},
        {{0, 0}, {1, 1}, {2, 2}},
        {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
        {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}},
    };
    // Also guards the table index below; a count off the die draws nothing.
    if (count < 1 || count > 6)
        return;
    const double cellW = w / 3.0, cellH = h / 3.0;
    // The radius follows the smaller cell side so that neighbouring pips stay apart. In a 30 x 30
    // box a pip has radius 3.6, and the single pip of a one 5.4.
    const double radius = std::max(1.5, std::min(cellW, cellH) * 0.36);
    // The one and the four are red on these cards, the others dark.
    const Rgb colour = (count == 1 || count == 4) ? kRed : Rgb::Hex(0x1E2A5A);
    for (const auto& [column, row] : layouts[count]) {
        const double cx = x + cellW * (column + 0.5), cy = y + cellH * (row + 0.5);
        canvas.Disc(cx, cy, count == 1 ? radius * 1.5 : radius, colour);
    }
}

// Draws one card upright at the canvas's own size. From the outer ends inwards come the points,
// then a square of pips for each die, with a line between the two halves.
void LongFace(Canvas& canvas, int kind)
{
    const int w = canvas.Width(), h = canvas.Height();
    canvas.RoundRect(0, 0, w, h, std::max(2, w / 8), Rgb::Hex(0x5A3A1A));
    canvas.RoundRect(1, 1, w - 2, h - 2, std::max(2, w / 8) - 1, kIvory);
    int upper = 1, lower = 1;
    LongCardDice(kind, upper, lower);
    // The kinds whose dice are 1 + 2 and 5 + 6; they get a gold frame and red points. These
    // numbers depend on the order of the table in LongCardDice.
    const bool king = kind == 1 || kind == 19;
    if (king)
        canvas.Frame(2, 2, w - 4, h - 4, Rgb::Hex(0xD0A020), std::max(1, w / 16));
    const int scale = std::max(1, w / 24);
    const std::string points = std::to_string(upper + lower);
    // The rows each end gives up to its number, with the margin around it.
    const int band = 7 * scale + 4;
    // The points at the top and, turned half round, at the bottom: a card lying the other way up
    // (a seat across the table) reads its own points from either end, a 6 never as a 9.
    Canvas number(Canvas::BlockTextWidth(points, scale), 7 * scale);
    number.BlockText(0, 0, points, scale, king ? kRed : kInk);
    canvas.Paste(number, (w - number.Width()) / 2, 3);
    const Canvas turned = number.TurnedAround();
    // Placed as the exact half turn of the upper number, so the card's two ends match.
    canvas.Paste(turned, w - (w - number.Width()) / 2 - turned.Width(), h - 3 - turned.Height());
    // The largest square that fits both the width and half of what the two number bands leave. For
    // 48 x 120 the scale is 2 and a band 18, so the side is min(42, 84 / 2 - 4) = 38, with the
    // pips in rows 20 to 57 and 62 to 99.
    const int side = std::min(w - 6, (h - 2 * band) / 2 - 4);
    const int left = (w - side) / 2;
    const int middle = h / 2;
    Pips(canvas, left, middle - 2 - side, side, side, upper);
    canvas.Rect(3, middle - 1, w - 6, 2, Rgb::Hex(0x8A6A4A));
    Pips(canvas, left, middle + 2, side, side, lower);
}

void LongBack(Canvas& canvas)
{
    const int w = canvas.Width(), h = canvas.Height();
    canvas.RoundRect(0, 0, w, h, std::max(2, std::min(w, h) / 8), Rgb::Hex(0x2A1A0A));
    canvas.RoundRect(1, 1, w - 2, h - 2, std::max(2, std::min(w, h) / 8) - 1, Rgb::Hex(0x1E5A8C));
    // Two sets of diagonals six pixels apart cross to make a lattice. 600 is a multiple of 6, so
    // adding it to x - y avoids negative values at usual card heights without moving the lines.
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x)
            if ((x + y) % 6 == 0 || (x - y + 600) % 6 == 0)
                canvas.Set(x, y, Rgb::Hex(0x5A9ACC));
    // Drawn after the lattice to cover its cut ends.
    canvas.Frame(3, 3, w - 6, h - 6, Rgb::Hex(0xE0C060));
}

bool PaintLongCards(const Context& c, DrawnPicture& out, std::string&)
{
    const std::string turn = c.entry.Text("turn", "up");
    const bool sideways = turn != "up";
    // A card lying sideways is first drawn upright with the sides swapped and then turned, so the
    // result has the size asked for: 120 x 48 starts as a face of 48 x 120.
    const int faceW = sideways ? c.height : c.width, faceH = sideways ? c.width : c.height;
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas face(faceW, faceH);
        // The frame number is the card's kind, so 21 frames make one full set in the order of
        // LongCardDice.
        LongFace(face, frame % 21);
        // The upright face is moved and not copied; it must not be used after this line.
        Canvas canvas = turn == "left" ? face.TurnedLeft() : turn == "right" ? face.TurnedRight() : std::move(face);
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// All frames are the same picture: the back has nothing that depends on the frame number.
bool PaintCardBack(const Context& c, DrawnPicture& out, std::string&)
{
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        LongBack(canvas);
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// Builds the shape from discs and triangles around (cx, cy), about s high and wide. Everything is
// a fraction of s, so the same code serves the small corner index and the large middle. Odd suits
// are red, and any number other than 1 to 3 is drawn as spades.
void Suit(Canvas& canvas, double cx, double cy, double s, int suit)
{
    const Rgb colour = (suit == 1 || suit == 3) ? kRed : kInk;
    switch (suit) {
    case 1:  // hearts
        canvas.Disc(cx - s * 0.25, cy - s * 0.12, s * 0.27, colour);
        canvas.Disc(cx + s * 0.25, cy - s * 0.12, s * 0.27, colour);
        canvas.Triangle(cx - s * 0.5, cy - s * 0.04, cx + s * 0.5, cy - s * 0.04, cx, cy + s * 0.5, colour);
        break;
    case 3:  // diamonds
        canvas.Triangle(cx, cy - s * 0.5, cx - s * 0.38, cy, cx + s * 0.38, cy, colour);
        canvas.Triangle(cx, cy + s * 0.5, cx - s * 0.38, cy, cx + s * 0.38, cy, colour);
        break;
    case 2:  // clubs
        canvas.Disc(cx, cy - s * 0.24, s * 0.22, colour);
        canvas.Disc(cx - s * 0.25, cy + s * 0.08, s * 0.22, colour);
        canvas.Disc(cx + s * 0.25, cy + s * 0.08, s * 0.22, colour);
        canvas.Triangle(cx, cy, cx - s * 0.18, cy + s * 0.5, cx + s * 0.18, cy + s * 0.5, colour);
        break;
    default:  // spades
        canvas.Disc(cx - s * 0.25, cy + s * 0.1, s * 0.25, colour);
        canvas.Disc(cx + s * 0.25, cy + s * 0.1, s * 0.25, colour);
        canvas.Triangle(cx - s * 0.49, cy + s * 0.06, cx + s * 0.49, cy + s * 0.06, cx, cy - s * 0.5, colour);
        canvas.Triangle(cx, cy + s * 0.1, cx - s * 0.18, cy + s * 0.5, cx + s * 0.18, cy + s * 0.5, colour);
        break;
    }
}

// A corner index on its own see-through canvas: the rank with its suit below it.
Canvas PokerIndex(const std::string& name, int suit, int scale)
{
    // The rank is one and a half times the base scale, rounded down: scale 2 gives 3, but scale 1
    // stays 1.
    const int rankScale = scale * 3 / 2;
    const int rankWidth = Canvas::BlockTextWidth(name, rankScale);
    const double suitSize = 7.0 * scale;
    // Wide enough for the broader of rank and suit. The height is the rank, a gap of 3, the suit
    // and one spare row, so the suit drawn below is not cut off.
    Canvas index(std::max(rankWidth, int(suitSize) + 2), 7 * rankScale + 3 + int(suitSize) + 1);
    const Rgb colour = (suit == 1 || suit == 3) ? kRed : kInk;
    index.BlockText(0, 0, name, rankScale, colour);
    // Centred under the first character, five blocks wide, so in a "10" the suit stands under the
    // 1. At scale 2 the centre is (7.5, 31).
    Suit(index, 5.0 * rankScale / 2, 7.0 * rankScale + 3 + suitSize / 2, suitSize, suit);
    return index;
}

// Ids 0 to 51 are the four suits of 13 in turn, and from 52 on come the jokers, which are drawn in
// their own branch and return early.
void PokerFace(Canvas& canvas, int id)
{
    const int w = canvas.Width(), h = canvas.Height();
    canvas.RoundRect(0, 0, w, h, w / 10, Rgb::Hex(0x404040));
    canvas.RoundRect(1, 1, w - 2, h - 2, w / 10 - 1, kWhite);
    const int scale = std::max(1, w / 32);
    // Every index stands in the top-left corner and again, turned half round, in the bottom-right
    // one, as on a real card: the seats lay cards at every quarter turn (the right seat's discards
    // lie upside down), and from each side the corner nearest the reader shows the card's own
    // index.
    const auto bothCorners = [&](const Canvas& index, int x, int y) {
        // The second copy is the first one turned about the card's centre: a margin of x on the
        // left becomes the same margin on the right. Indexes are pasted from their own canvas
        // because the drawing calls cannot turn anything themselves.
        canvas.Paste(index, x, y);
        const Canvas turned = index.TurnedAround();
        canvas.Paste(turned, w - x - turned.Width(), h - y - turned.Height());
    };
    if (id >= 52) {
        // The four kings: a star and the word, two red and two dark, told apart by their number.
        const Rgb colour = id % 2 ? kInk : kRed;
        const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.3;
        // Each of the five points is two thin triangles from the centre that share the edge to the
        // tip. Rows count downwards, so starting at minus a quarter turn puts the first point at
        // the top.
        for (int i = 0; i < 5; ++i) {
            const double a = -kPi / 2 + 2 * kPi * i / 5;
            canvas.Triangle(cx, cy, cx + std::cos(a - 0.3) * r * 0.4, cy + std::sin(a - 0.3) * r * 0.4, cx + std::cos(a) * r,
                            cy + std::sin(a) * r, colour);
            canvas.Triangle(cx, cy, cx + std::cos(a + 0.3) * r * 0.4, cy + std::sin(a + 0.3) * r * 0.4, cx + std::cos(a) * r,
                            cy + std::sin(a) * r, colour);
        }
        const char* word = "JOKER";
        // Five letters at a step of 8 blocks, less the blank row after the last: 10 x 78 pixels at
        // scale 2.
        Canvas letters(5 * scale, 5 * 8 * scale - scale);
        for (int i = 0; i < 5; ++i)
            letters.BlockText(0, i * 8 * scale, std::string(1, word[i]), scale, colour);
        bothCorners(letters, 4, 4);
        // Ids 52 to 55 are numbered 1 to 4.
        const std::string markText = std::to_string(id - 51);
        Canvas mark(Canvas::BlockTextWidth(markText, scale), 7 * scale);
        mark.BlockText(0, 0, markText, scale, colour);
        bothCorners(mark, (w - mark.Width()) / 2, 4);
        return;
    }
    // Id 25 gives suit 1 and rank 13, the king of hearts. Ranks count from 1, which is why the
    // name table starts with an unused entry.
    const int suit = id / 13;
    const int rank = id % 13 + 1;
    static const char* const names[] = {"", "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    bothCorners(PokerIndex(names[rank], suit, scale), 4, 4);
    // The middle keeps clear of both indexes, also of a "10"'s.
    const double middle = std::min(w, h) * 0.36;
    if (rank > 10) {
        // Court cards get a gold frame round the middle.
        const int frameW = int(middle * 1.2), frameH = int(middle * 1.75);
        canvas.Frame((w - frameW) / 2, (h - frameH) / 2, frameW, frameH, Rgb::Hex(0xD0A020), std::max(1, scale));
    }
    Suit(canvas, w / 2.0, h / 2.0, middle, suit);
}

bool PaintPokerCards(const Context& c, DrawnPicture& out, std::string&)
{
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        // The 52 suited cards and then the four jokers; further frames start over.
        PokerFace(canvas, frame % 56);
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// A pulsing outline round a group of cards, frames looping.
bool PaintRing(const Context& c, DrawnPicture& out, std::string&)
{
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        // Size and brightness change at different times, which makes a loop of four: wide and
        // normal, narrow and bright, wide and bright, narrow and normal. Other frame counts make
        // the loop jump where it restarts.
        const int inset = frame % 2;
        const int percent = 100 + 40 * ((frame % 4 == 1 || frame % 4 == 2) ? 1 : 0);
        canvas.RoundFrame(inset, inset, c.width - 2 * inset, c.height - 2 * inset, 6, c.colour.Scaled(percent), 3);
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// ---- sprites ----

bool PaintGlow(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    // The ellipse reaches the picture's edges, and peak sets the alpha at its centre.
    canvas.Glow(c.width / 2.0, c.height / 2.0, c.width / 2.0, c.height / 2.0, c.colour, c.entry.Int("peak", 200));
    canvas.Finish(true);
    out.alpha = true;
    out.frames.push_back(std::move(canvas));
    return true;
}

bool PaintSpark(const Context& c, DrawnPicture& out, std::string&)
{
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        const double cx = c.width / 2.0, cy = c.height / 2.0;
        canvas.Glow(cx, cy, c.width / 2.0, c.height / 2.0, c.colour, 160);
        // Every other frame has shorter rays, which makes the spark twinkle as it turns.
        const double r = std::min(c.width, c.height) / 2.0 * (frame % 2 ? 0.8 : 1.0);
        for (int i = 0; i < 4; ++i) {
            // Each frame turns the four rays by 22.5 degrees. The star looks the same after 90, so
            // four frames close the loop, and the two-frame twinkle fits into it.
            const double a = kPi / 2 * i + frame * kPi / 8;
            // A ray is a thin triangle with its base across the centre, 0.12 r to either side, and
            // its tip at r.
            canvas.Triangle(cx - std::sin(a) * r * 0.12, cy + std::cos(a) * r * 0.12, cx + std::sin(a) * r * 0.12,
                            cy - std::cos(a) * r * 0.12, cx + std::cos(a) * r, cy + std::sin(a) * r, kWhite.Mixed(c.colour, 30));
        }
        canvas.Finish(true);
        out.frames.push_back(std::move(canvas));
    }
    out.alpha = true;
    return true;
}

bool PaintPointer(const Context& c, DrawnPicture& out, std::string&)
{
    static const int bob[] = {0, 1, 2, 3, 2, 1};
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        // The pointer sinks by up to three units of a twelfth of the height and comes back, in six
        // frames. The drawing itself is four units lower than the picture, so it stays inside at
        // the lowest point: at a height of 48 it is 32 high and moves by 0 to 12.
        const int dy = bob[frame % 6] * std::max(1, c.height / 12);
        const double w = c.width, h = c.height - 4.0 * std::max(1, c.height / 12);
        // The dark head goes first and the coloured one, slightly smaller, on top, which leaves an
        // outline. The shaft follows and reaches a little into the head to hide the join.
        canvas.Triangle(1, dy + h * 0.45, w - 1, dy + h * 0.45, w / 2, dy + h, c.colour.Scaled(45));
        canvas.Triangle(3, dy + h * 0.45 + 1, w - 3, dy + h * 0.45 + 1, w / 2, dy + h - 2, c.colour);
        canvas.Rect(int(w * 0.3), dy, int(w * 0.4), int(h * 0.5), c.colour);
        canvas.Frame(int(w * 0.3), dy, int(w * 0.4), int(h * 0.5), c.colour.Scaled(45));
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

// Draws a hand in the square of side s at (x, y). Each part is laid down in the edge colour and
// then thinner in the skin colour, so the rest of the wider stroke is left as its outline.
void DrawHand(Canvas& canvas, double x, double y, double s, Rgb skin, bool closed)
{
    const Rgb edge = skin.Scaled(55);
    // Palm, four fingers, thumb.
    canvas.Disc(x + s * 0.5, y + s * 0.62, s * 0.3, edge);
    canvas.Disc(x + s * 0.5, y + s * 0.62, s * 0.27, skin);
    for (int i = 0; i < 4; ++i) {
        const double fx = x + s * (0.28 + 0.15 * i);
        // A closed hand only has shorter fingers. With s = 50 the open middle fingers begin 4
        // pixels down and the outer two 8, while all four begin 18 down when closed.
        const double top = closed ? y + s * 0.36 : y + s * (0.08 + (i == 0 || i == 3 ? 0.08 : 0.0));
        canvas.Line(fx, top, fx, y + s * 0.55, s * 0.14, edge);
        canvas.Line(fx, top + 1, fx, y + s * 0.55, s * 0.1, skin);
    }
    canvas.Line(x + s * 0.2, y + s * 0.62, x + s * 0.06, y + s * 0.42, s * 0.13, edge);
    canvas.Line(x + s * 0.2, y + s * 0.62, x + s * 0.07, y + s * 0.43, s * 0.09, skin);
}

bool PaintHand(const Context& c, DrawnPicture& out, std::string&)
{
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        // Even frames are open and odd ones closed, so two frames make a grabbing movement.
        DrawHand(canvas, 0, 0, std::min(c.width, c.height), c.colour, frame % 2 == 1);
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

bool PaintCup(const Context& c, DrawnPicture& out, std::string&)
{
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        const double w = c.width, h = c.height;
        const Rgb edge = c.colour.Scaled(45);
        // The handle is drawn first so that the body covers the part of the ring that runs into
        // it.
        canvas.Ring(w * 0.78, h * 0.62, h * 0.17, h * 0.07, edge);
        // The body is a four-sided shape, wider at the top, cut along its diagonal into two
        // triangles. The next pair repeats it slightly smaller in the cup's colour, leaving a dark
        // rim.
        canvas.Triangle(w * 0.12, h * 0.42, w * 0.78, h * 0.42, w * 0.66, h * 0.92, edge);
        canvas.Triangle(w * 0.12, h * 0.42, w * 0.66, h * 0.92, w * 0.24, h * 0.92, edge);
        canvas.Triangle(w * 0.16, h * 0.45, w * 0.74, h * 0.45, w * 0.63, h * 0.89, c.colour);
        canvas.Triangle(w * 0.16, h * 0.45, w * 0.63, h * 0.89, w * 0.27, h * 0.89, c.colour);
        // Steam rising, swaying from frame to frame.
        const double sway = (frame % 2 ? 1.0 : -1.0) * w * 0.05;
        // The two wisps lean in opposite directions and swap sides with each frame; their lower
        // ends stay put.
        canvas.Line(w * 0.35, h * 0.35, w * 0.35 + sway, h * 0.08, 1.5, Rgb::Hex(0xE0E0E0));
        canvas.Line(w * 0.55, h * 0.35, w * 0.55 - sway, h * 0.08, 1.5, Rgb::Hex(0xE0E0E0));
        canvas.Finish(false);
        out.frames.push_back(std::move(canvas));
    }
    return true;
}

bool PaintPortrait(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    canvas.Gradient(0, 0, c.width, c.height, c.colour.Scaled(130), c.colour.Scaled(80));
    const double w = c.width, h = c.height;
    // The shoulders are a disc centred just below the bottom edge, so only its upper part shows.
    // In a 100 x 100 picture it begins at row 63, right below the head, which ends at 62.
    canvas.Disc(w / 2, h * 1.05, w * 0.42, Rgb::Hex(0x3A4A6A));
    canvas.Disc(w / 2, h * 0.4, w * 0.22, Rgb::Hex(0xF0C8A0));
    canvas.Frame(0, 0, c.width, c.height, c.colour.Scaled(50));
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// The score board's background: a header band and four rows for the players. The board
// writes row i at 45 + 32 i of the 172 rows (bold text, 16 high at most), so the lines lie in
// the gaps between, 8 above each row. headingN heads the N-th of the three columns in the band
// (the names, the last round's values, the totals).
bool PaintBoard(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    canvas.Gradient(0, 0, c.width, c.height, c.colour.Scaled(120), c.colour.Scaled(85));
    // Converts a row of the 172-row layout into this picture's rows, so the lines stay with the
    // text at any height. At 344 high, row 37 becomes 74.
    auto boardRow = [&](int y) { return y * c.height / 172; };
    const int header = boardRow(37);
    canvas.Rect(0, 0, c.width, header, c.colour.Scaled(60));
    // The lines fall on layout rows 69, 101, 133 and 165, each 8 above the row of text after it or
    // the place where one would follow.
    for (int i = 1; i <= 4; ++i)
        canvas.Rect(6, boardRow(37 + 32 * i), c.width - 12, 1, c.colour.Scaled(60));
    for (int i = 1; i <= 2; ++i)
        canvas.Rect(i * c.width / 3, header, 1, c.height - header - 4, c.colour.Scaled(60));
    const Rgb outline = c.colour.Scaled(30);
    // Headings are optional, one by one. Their size is 9/20 of the band, 16 pixels at the layout's
    // own height, and never below 10.
    for (int column = 1; column <= 3; ++column) {
        const std::string heading = c.entry.Text("heading" + std::to_string(column));
        if (!heading.empty())
            canvas.CentredText((column - 1) * c.width / 3, 0, c.width / 3, header, heading, std::max(10, header * 9 / 20),
                               Rgb::Hex(0xFFE080), true, &outline);
    }
    canvas.Frame(0, 0, c.width, c.height, c.colour.Scaled(40), 2);
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// An emoticon of the chat: a round face on white (the picker and the chat take white for
// see-through) whose eyes and mouth follow mood=N.
bool PaintFace(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    canvas.Fill(kWhite);
    const double w = c.width, h = c.height;
    // Half a pixel less than the half side, to keep the rim inside the picture.
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0 - 0.5;
    const Rgb ink = Rgb::Hex(0x402000);
    canvas.Disc(cx, cy, r, c.colour.Scaled(60));
    canvas.Disc(cx, cy, r - 1.2, c.colour);
    // Eyes and mouth are placed by fractions of the radius; an eye is never smaller than one pixel
    // in radius, so it survives in tiny pictures.
    const double eyeY = cy - r * 0.25, eyeDx = r * 0.38, eye = std::max(1.0, r * 0.14);
    const double mouthY = cy + r * 0.35, mouthW = r * 0.5;
    auto eyes = [&] {
        canvas.Disc(cx - eyeDx, eyeY, eye, ink);
        canvas.Disc(cx + eyeDx, eyeY, eye, ink);
    };
    // The mouth is two strokes meeting in the middle. Rows count downwards, so a positive depth
    // lifts the corners and lowers the middle, and a negative one turns the smile into a frown.
    auto smile = [&](double depth) {
        canvas.Line(cx - mouthW, mouthY - depth, cx, mouthY + depth, 1.2, ink);
        canvas.Line(cx, mouthY + depth, cx + mouthW, mouthY - depth, 1.2, ink);
    };
    // A missing or unknown mood falls through to the blank face. Moods that change the eyes draw
    // their own and do not call eyes().
    switch (c.entry.Int("mood", 0)) {
    case 1: eyes(); smile(r * 0.15); break;  // smile
    case 2:  // laugh
        eyes();
        canvas.Triangle(cx - mouthW, mouthY - r * 0.12, cx + mouthW, mouthY - r * 0.12, cx, mouthY + r * 0.3, ink);
        break;
    case 3: eyes(); smile(-r * 0.15); break;  // sad
    case 4:  // angry
        eyes();
        // The brows slant down towards the nose: the outer end is 2.2 eye radii above the eye, the
        // inner end only one.
        canvas.Line(cx - eyeDx - eye, eyeY - eye * 2.2, cx - eyeDx + eye, eyeY - eye, 1.2, ink);
        canvas.Line(cx + eyeDx + eye, eyeY - eye * 2.2, cx + eyeDx - eye, eyeY - eye, 1.2, ink);
        canvas.Line(cx - mouthW, mouthY, cx + mouthW, mouthY, 1.2, ink);
        break;
    case 5: eyes(); canvas.Ring(cx, mouthY, r * 0.2, 1.2, ink); break;  // surprised
    case 6:  // wink
        canvas.Disc(cx - eyeDx, eyeY, eye, ink);
        canvas.Line(cx + eyeDx - eye * 1.5, eyeY, cx + eyeDx + eye * 1.5, eyeY, 1.2, ink);
        smile(r * 0.15);
        break;
    case 7:  // sunglasses
        // One bar across both eyes, reaching past them on either side, which reads as glasses at
        // this size.
        canvas.Rect(int(cx - eyeDx - eye * 2), int(eyeY - eye), int(eyeDx * 2 + eye * 4), int(eye * 2 + 1), ink);
        smile(r * 0.12);
        break;
    case 8:  // crying
        eyes();
        canvas.Rect(int(cx - eyeDx), int(eyeY + eye), 1, int(r * 0.5), Rgb::Hex(0x2080FF));
        canvas.Rect(int(cx + eyeDx), int(eyeY + eye), 1, int(r * 0.5), Rgb::Hex(0x2080FF));
        smile(-r * 0.12);
        break;
    case 9:  // love
        canvas.Disc(cx - eyeDx, eyeY, eye * 1.4, Rgb::Hex(0xE02040));
        canvas.Disc(cx + eyeDx, eyeY, eye * 1.4, Rgb::Hex(0xE02040));
        smile(r * 0.15);
        break;
    case 10:  // sleepy
        canvas.Line(cx - eyeDx - eye * 1.5, eyeY, cx - eyeDx + eye * 1.5, eyeY, 1.2, ink);
        canvas.Line(cx + eyeDx - eye * 1.5, eyeY, cx + eyeDx + eye * 1.5, eyeY, 1.2, ink);
        canvas.Ring(cx, mouthY, r * 0.1, 1.0, ink);
        break;
    case 11:  // tongue
        eyes();
        canvas.Line(cx - mouthW, mouthY, cx + mouthW, mouthY, 1.2, ink);
        canvas.Disc(cx + r * 0.15, mouthY + r * 0.15, r * 0.16, Rgb::Hex(0xE04060));
        break;
    default: eyes(); canvas.Line(cx - mouthW, mouthY, cx + mouthW, mouthY, 1.2, ink); break;  // blank
    }
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// Bars and dialog backgrounds of a skin.
bool PaintBar(const Context& c, DrawnPicture& out, std::string&)
{
    Canvas canvas(c.width, c.height);
    const Rgb second = Rgb::Hex(c.entry.Colour("colour2", 0x000000));
    if (c.entry.Int("across", 0)) {
        for (int x = 0; x < c.width; ++x) {
            // Goes from 0 at the first column to exactly 100 at the last, so both end colours
            // appear in full. A bar one pixel wide takes the first colour and avoids dividing by
            // zero. As percents are whole numbers, a wide bar changes in at most 101 steps.
            const int percent = c.width > 1 ? x * 100 / (c.width - 1) : 0;
            canvas.Rect(x, 0, 1, c.height, c.colour.Mixed(second, percent));
        }
    } else {
        canvas.Gradient(0, 0, c.width, c.height, c.colour, second);
    }
    canvas.Finish(false);
    out.frames.push_back(std::move(canvas));
    return true;
}

// ---- cursors (frames carry their hot spots) ----

void ArrowShape(Canvas& canvas, double x, double y, double s, Rgb fill)
{
    // The tip is exactly (x, y), which the cursors drawn at 0, 0 use as their hot spot. The light
    // shape is inset by fixed pixels, so the outline keeps its thickness at every size.
    canvas.Triangle(x, y, x, y + s * 0.8, x + s * 0.56, y + s * 0.56, kInk);
    canvas.Line(x + s * 0.2, y + s * 0.55, x + s * 0.38, y + s * 0.92, s * 0.16, kInk);
    canvas.Triangle(x + 1.5, y + 3, x + 1.5, y + s * 0.8 - 3.5, x + s * 0.56 - 4, y + s * 0.56 - 1.5, fill);
    canvas.Line(x + s * 0.21, y + s * 0.56, x + s * 0.37, y + s * 0.89, s * 0.08, fill);
}

bool PaintCursor(const Context& c, DrawnPicture& out, std::string& error)
{
    const std::string kind = c.entry.Text("shape", "arrow");
    const double s = std::min(c.width, c.height);
    for (int frame = 0; frame < c.frames; ++frame) {
        Canvas canvas(c.width, c.height);
        // The default hot spot is the arrow's tip, so the shapes drawn with an arrow at the origin
        // leave it alone.
        int hotX = 0, hotY = 0;
        if (kind == "arrow") {
            ArrowShape(canvas, 0, 0, s, kWhite);
        } else if (kind == "grab") {
            DrawHand(canvas, 2, 2, s - 4, Rgb::Hex(0xF0C8A0), frame % 2 == 1);
            hotX = int(s / 2);
            hotY = int(s / 2);
        } else if (kind == "play") {
            // The arrow carrying a card that lifts a little every other frame.
            const int lift = frame % 2;
            canvas.RoundRect(int(s * 0.5), int(s * 0.2) - lift, int(s * 0.28), int(s * 0.7), 2, Rgb::Hex(0x5A3A1A));
            canvas.RoundRect(int(s * 0.5) + 1, int(s * 0.2) + 1 - lift, int(s * 0.28) - 2, int(s * 0.7) - 2, 2, kIvory);
            canvas.Disc(s * 0.64, s * 0.4 - lift, s * 0.06, kRed);
            ArrowShape(canvas, 0, 0, s * 0.8, kWhite);
        } else if (kind == "flip") {
            // A card turning: its width narrows and widens over the frames.
            static const double widths[] = {1.0, 0.6, 0.2, 0.6};
            // Narrows about the fixed centre, so the hot spot stays on the card. At s = 32 the
            // widths are 12, 7, 2 and 7 pixels.
            const double half = s * 0.2 * widths[frame % 4];
            // The face gives way to the back at the narrowest frame, which is what makes it look
            // like a turn.
            const Rgb face = frame % 4 < 2 ? kIvory : Rgb::Hex(0x1E5A8C);
            canvas.Rect(int(s * 0.5 - half) - 1, int(s * 0.1) - 1, int(half * 2) + 2, int(s * 0.8) + 2, kInk);
            canvas.Rect(int(s * 0.5 - half), int(s * 0.1), std::max(1, int(half * 2)), int(s * 0.8), face);
            hotX = int(s / 2);
            hotY = int(s / 2);
        } else if (kind == "look") {
            // A magnifying glass.
            canvas.Line(s * 0.55, s * 0.55, s * 0.92, s * 0.92, s * 0.16, Rgb::Hex(0x6A4A2A));
            canvas.Ring(s * 0.38, s * 0.38, s * 0.32, s * 0.09, kInk);
            canvas.Disc(s * 0.38, s * 0.38, s * 0.24, Rgb::Hex(frame % 2 ? 0xD8F0FF : 0xB8E0FF));
            hotX = int(s * 0.38);
            hotY = int(s * 0.38);
        } else if (kind == "click") {
            // A pointing finger that presses down on the second frame.
            const double dy = frame % 2 ? s * 0.08 : 0;
            canvas.Line(s * 0.3, dy + s * 0.06, s * 0.3, dy + s * 0.6, s * 0.16, kInk);
            canvas.Line(s * 0.3, dy + s * 0.08, s * 0.3, dy + s * 0.6, s * 0.1, kWhite);
            canvas.RoundRect(int(s * 0.18), int(dy + s * 0.45), int(s * 0.55), int(s * 0.45), int(s * 0.12), kInk);
            canvas.RoundRect(int(s * 0.2), int(dy + s * 0.47), int(s * 0.51), int(s * 0.41), int(s * 0.1), kWhite);
            hotX = int(s * 0.3);
            // The hot spot follows the fingertip down: at s = 32 it is row 1 when raised and row 3
            // when pressed.
            hotY = int(dy + s * 0.04);
        } else {
            // The shape is the same for every frame, so an unknown one fails on the first, before
            // anything has been added to the result.
            error = "unknown cursor shape '" + kind + "'";
            return false;
        }
        canvas.Finish(true);
        out.frames.push_back(std::move(canvas));
        // Two numbers a frame, x and then y, so frame n has its pair at 2n and 2n + 1. The clamp
        // keeps the point inside the picture.
        out.hotSpots.push_back(std::clamp(hotX, 0, c.width - 1));
        out.hotSpots.push_back(std::clamp(hotY, 0, c.height - 1));
    }
    out.alpha = true;
    return true;
}

// Maps look names to painters; a new look has to be added here to be found. The table is built on
// the first call and shared after that, so the iterators DrawLook gets from two calls belong to
// the same map and can be compared.
const std::map<std::string, Painter>& Painters()
{
    static const std::map<std::string, Painter> painters = {
        {"table", PaintTable},       {"panel", PaintPanel},     {"plate", PaintPlate},         {"logo", PaintLogo},
        {"button", PaintButton},     {"label", PaintLabel},     {"effect", PaintEffect},       {"badge", PaintBadge},
        {"digits", PaintDigits},     {"sign", PaintSign},       {"longcards", PaintLongCards}, {"cardback", PaintCardBack},
        {"pokercards", PaintPokerCards}, {"ring", PaintRing},   {"glow", PaintGlow},           {"spark", PaintSpark},
        {"pointer", PaintPointer},   {"hand", PaintHand},       {"cup", PaintCup},             {"portrait", PaintPortrait},
        {"board", PaintBoard},       {"bar", PaintBar},         {"cursor", PaintCursor},       {"face", PaintFace},
    };
    return painters;
}

}  // namespace

// Gives the dice of a card kind, the smaller number always as upper. Kind 8 is 3 and 3, and kind
// 19 is 5 and 6. A kind outside 0 to 20 is treated as kind 0 and not reported.
void LongCardDice(int kind, int& upper, int& lower)
{
    // The 21 pairs of two dice, by their sum: the kinds' points run 2, 3, 4, 4, 5, 5, 6, ... 12.
    static const int pairs[21][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {1, 4}, {2, 3}, {1, 5}, {2, 4}, {3, 3}, {1, 6}, {2, 5},
                                     {3, 4}, {2, 6}, {3, 5}, {4, 4}, {3, 6}, {4, 5}, {4, 6}, {5, 5}, {5, 6}, {6, 6}};
    const int k = kind >= 0 && kind < 21 ? kind : 0;
    upper = pairs[k][0];
    lower = pairs[k][1];
}

bool DrawLook(const ManifestEntry& entry, DrawnPicture& out, std::string& error)
{
    // Cleared first, so nothing from an earlier picture in the same object is left over, whether
    // the call succeeds or not.
    out = DrawnPicture{};
    const auto painter = Painters().find(entry.look);
    if (painter == Painters().end()) {
        error = "unknown look '" + entry.look + "'";
        return false;
    }
    // Width and height start at 0 and are filled in by the Size call below; the painter runs only
    // after that has succeeded.
    Context context{entry, 0, 0, entry.Int("frames", 1), Rgb::Hex(entry.Colour("colour", 0x3070C0)), entry.Text("text")};
    if (!entry.Size(context.width, context.height)) {
        error = "needs size=WxH";
        return false;
    }
    // Checked before any drawing, so painters can loop over the frames without their own test.
    if (context.frames < 1 || context.frames > 256) {
        error = "frames must be 1 to 256";
        return false;
    }
    if (!painter->second(context, out, error))
        return false;
    // Done after the painter because only then is the number of frames known. All frames get the
    // same delay: six frames with delay=80 give six entries of 80. Without the key the list stays
    // empty.
    if (entry.Has("delay"))
        out.delays.assign(out.frames.size(), entry.Int("delay", 100));
    return true;
}

}  // namespace assetgen
