// The one-colour blend row written once over a register type V (SSE2: 4 pixels, AVX2: 8). Each
// file that includes this defines V in its own anonymous namespace and is built for V's
// instruction set.
//
// Channels are widened to 16 bits: S x w + D x (255 - w) never passes 255 x 255, so the shift
// gives the scalar rule's bytes exactly. S x w is the same for every pixel and is made once.

template <class V>
struct SolidRows
{
    using R = typename V::Reg;
    static constexpr int kPixels = V::kPixels;

    static R Blend(R d, const SolidRowParams& p, R inverse, R sourceTimesCoverage, R covered, R overClear,
                   R overMatte, R alphaByte)
    {
        const R zero = V::Zero();
        const R alpha = V::And(d, alphaByte);
        R out;
        if (p.matte) {
            out = overMatte;
        } else {
            const R lo = V::Srl16(V::Add16(V::Mul16(V::UnpackLo8(d, zero), inverse), sourceTimesCoverage));
            const R hi = V::Srl16(V::Add16(V::Mul16(V::UnpackHi8(d, zero), inverse), sourceTimesCoverage));
            const R mixed = V::PackUs16(lo, hi);
            // Over opaque pixels (a table, cards) the alpha stays 255 and every pixel is drawn.
            if (V::AllSet(V::CmpEq32(alpha, alphaByte)))
                return V::Or(mixed, alphaByte);
            // Over a covered pixel the mix, its alpha the larger of the two; over a clear one the
            // colour with the coverage as its alpha.
            out = V::Select(alphaByte, V::MaxU8(d, covered), mixed);
            out = V::Select(V::CmpEq32(alpha, zero), overClear, out);
        }
        if (p.onOpaque)
            out = V::Select(V::CmpEq32(alpha, alphaByte), out, d);
        return out;
    }

    // Reads the row at s and writes the blend at d (the same row, or the row of a copy).
    static void Row(const uint8_t* s, uint8_t* d, int count, const SolidRowParams& p)
    {
        const uint64_t w = uint64_t(p.coverage);
        const R inverse = V::Set16(255 - p.coverage);
        const R sourceTimesCoverage = V::Set64(uint64_t(p.b) * w | (uint64_t(p.g) * w) << 16 | (uint64_t(p.r) * w) << 32);
        const R covered = V::Set32(uint32_t(p.coverage) << 24);
        const R overClear = V::Set32(p.overClear);
        const R overMatte = V::Set32(p.overMatte);
        const R alphaByte = V::Set32(0xFF000000u);
        int i = 0;
        for (; i + kPixels <= count; i += kPixels) {
            V::Store(d + size_t(i) * 4, Blend(V::Load(s + size_t(i) * 4), p, inverse, sourceTimesCoverage, covered, overClear, overMatte, alphaByte));
        }
        const int rest = count - i;
        if (rest <= 0)
            return;
        // The last pixels as the first lanes of one vector: the others read as clear pixels,
        // and nothing past the row is read or written.
        const R lanes = V::FirstLanes(rest);
        const R tail = V::LoadPart(s + size_t(i) * 4, lanes, rest);
        V::StorePart(d + size_t(i) * 4,
                     Blend(tail, p, inverse, sourceTimesCoverage, covered, overClear, overMatte, alphaByte),
                     lanes, rest);
    }
};
