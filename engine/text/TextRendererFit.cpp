// The caption fitter of buttons and name plates: font size, letter spacing and pen position that
// spread a short caption over its box, in two rows when an even number of Chinese characters fits
// better that way, shortened with ".." when it cannot fit at the smallest readable size.
#include "engine/text/TextRenderer.h"

#include <algorithm>

namespace {

// Box sizes beyond any screen are cut so that the arithmetic below cannot overflow.
constexpr int32_t kMaxBox = 1 << 20;

bool IsHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Cuts the last character or two and appends "..". The number of high bytes among the last four
// bytes tells whether three bytes or four must go to keep whole characters.
void CutWithDots(std::string& text)
{
    size_t length = text.size();
    int high = 0;
    for (size_t i = length - 4; i < length; ++i)
        high += IsHighByte(text[i]) ? 1 : 0;
    text.resize(high % 2 == 1 ? length - 3 : length - 4);
    text += "..";
}

}  // namespace

EnginePoint FitTextInBox(int32_t boxWidth, int32_t boxHeight, std::string& caption, FontState& state,
                         int32_t marginX, int32_t marginY, int32_t fixedSize)
{
    const int32_t W = std::clamp(boxWidth, -kMaxBox, kMaxBox);
    const int32_t H = std::clamp(boxHeight, -kMaxBox, kMaxBox);
    marginX = std::clamp(marginX, -kMaxBox, kMaxBox);
    marginY = std::clamp(marginY, -kMaxBox, kMaxBox);
    fixedSize = std::clamp(fixedSize, -kMaxBox, kMaxBox);

    EnginePoint pen;
    int32_t mx = 0;
    int32_t my = 0;
    bool wasCut = false;
    for (;;) {
        int32_t L = int32_t(std::min<size_t>(caption.size(), size_t(kMaxBox)));
        if (L == 0)
            return pen;
        if (marginX)
            mx = marginX;
        if (marginY)
            my = marginY;
        int32_t s = marginX ? (2 * W - 4 * mx) / L : 2 * W / (L + 2);
        int32_t t = marginY ? H - 2 * my : int32_t(H / 1.5);
        s = std::min(s, t);
        if (!marginX)
            mx = s / 2;
        if (!marginY)
            my = s / 4;
        state.size = fixedSize ? fixedSize : s;
        state.size = state.size / 2 * 2;
        const int32_t minimum = std::max(12, std::min(W, H) / 5);

        if (fixedSize) {
            while (int64_t(W) - 2 * int64_t(mx) - int64_t(state.size) * L / 2 < 0) {
                if (L <= 2) {
                    caption.clear();
                    return pen;
                }
                if (L <= 4)
                    caption.resize(IsHighByte(caption[0]) ? 2 : 1);
                else {
                    CutWithDots(caption);
                    wasCut = true;
                }
                L = int32_t(caption.size());
            }
        }

        // The first character gets no spacing before it.
        int32_t singles = 0;
        int32_t doubles = 0;
        for (int32_t i = 0; i < L;) {
            if (IsHighByte(caption[size_t(i)])) {
                ++doubles;
                i += 2;
            } else {
                ++singles;
                ++i;
            }
        }
        const int32_t characters = singles + doubles;
        const bool hasSingle = singles > 0;
        const bool onlyDoubles = singles == 0;
        if (IsHighByte(caption[0]))
            --doubles;
        else
            --singles;
        const int32_t G = singles + 2 * doubles;
        const int32_t w = int32_t(int64_t(state.size) * L / 2);

        int32_t side = std::max(mx, (W - w) / (G + 2));
        pen.y = (H - state.size) / 2;
        state.pitch = (G > 0 && (L > 2 || (L == 2 && hasSingle))) ? (W - 2 * side - w) / G : 0;
        state.rowSpace = 0;
        pen.x = (W - G * state.pitch - w) / 2;
        state.leftMargin = pen.x;

        if (onlyDoubles && characters % 2 == 0 && L % 4 == 0 && !wasCut && !fixedSize) {
            int32_t s2 = marginX ? (4 * W - 8 * mx) / L : 2 * W / (L / 2 + 2);
            int32_t t2 = marginY ? (H - 2 * my) / 2 : H / 3;
            s2 = std::min(s2, t2);
            if (!marginX)
                mx = s2 / 2;
            if (!marginY)
                my = s2 / 2;
            if (s2 >= state.size) {
                state.size = s2 / 2 * 2;
                const int32_t G2 = characters - 2;
                const int32_t w2 = int32_t(int64_t(state.size) * L / 4);
                pen.x = std::max(mx, (W - w2) / (G2 + 2));
                pen.y = std::max(marginY, (H - 2 * state.size) / 3);
                state.pitch = (L > 4 && G2 > 0) ? (W - 2 * pen.x - w2) / G2 : 0;
                state.rowSpace = H - 2 * (state.size + pen.y);
                pen.x = (W - G2 * state.pitch - w2) / 2;
                state.leftMargin = pen.x;
            }
        }

        const int32_t lengthBefore = L;
        if (state.size < minimum && L > 4 && !fixedSize) {
            CutWithDots(caption);
            wasCut = true;
        }
        if (fixedSize || state.size >= minimum || lengthBefore <= 4 || caption.empty())
            return pen;
    }
}
