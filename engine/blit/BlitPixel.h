// One pixel of the blitters' compositing rules, shared by the per-pixel loops of the rotated
// members and the scalar row loops.
#pragma once

#include "engine/blit/Blit.h"

#include <algorithm>
#include <cstdint>

namespace blitpixel {

struct Matte
{
    bool on = false;
    int b = 0, g = 0, r = 0;
};

inline Matte MakeMatte(uint32_t colour)
{
    Matte m;
    if (colour == kNoMatte)
        return m;
    m.on = true;
    m.r = int(colour & 0xFF);
    m.g = int((colour >> 8) & 0xFF);
    m.b = int((colour >> 16) & 0xFF);
    return m;
}

// The common rules for one pixel of coverage w (already skipped when w is 0).
inline void Composite(uint8_t* d, int sb, int sg, int sr, int w, const Matte& m)
{
    if (m.on) {
        d[0] = uint8_t((sb * w + m.b * (255 - w)) >> 8);
        d[1] = uint8_t((sg * w + m.g * (255 - w)) >> 8);
        d[2] = uint8_t((sr * w + m.r * (255 - w)) >> 8);
        d[3] = 255;
    } else if (d[3]) {
        d[0] = uint8_t((sb * w + d[0] * (255 - w)) >> 8);
        d[1] = uint8_t((sg * w + d[1] * (255 - w)) >> 8);
        d[2] = uint8_t((sr * w + d[2] * (255 - w)) >> 8);
        d[3] = uint8_t(std::max<int>(d[3], w));
    } else {
        d[0] = uint8_t(sb);
        d[1] = uint8_t(sg);
        d[2] = uint8_t(sr);
        d[3] = uint8_t(w);
    }
}

// The opaque-source rules below full strength (a8 < 255).
inline void Fade(uint8_t* d, int sb, int sg, int sr, int a8, const Matte& m)
{
    const int under = 255 - a8;
    if (m.on) {
        d[0] = uint8_t((sb * a8 + m.b * under) >> 8);
        d[1] = uint8_t((sg * a8 + m.g * under) >> 8);
        d[2] = uint8_t((sr * a8 + m.r * under) >> 8);
    } else {
        d[0] = uint8_t((sb * a8 + d[0] * under) >> 8);
        d[1] = uint8_t((sg * a8 + d[1] * under) >> 8);
        d[2] = uint8_t((sr * a8 + d[2] * under) >> 8);
    }
    d[3] = 255;
}

inline int Effective(int w, bool full, int a8) { return full ? w : (w * a8) >> 8; }

}  // namespace blitpixel
