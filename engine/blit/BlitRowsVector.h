// The vector row loops, written once over a register type V (SSE2: 4 pixels, AVX2: 8 pixels).
// Each translation unit that includes this defines V inside its own anonymous namespace and is
// built for V's instruction set; nothing here is visible outside it.
//
// Channels are widened to 16 bits, so (S x w + D x (255 - w)) >> 8 is computed exactly as the
// scalar rules do: the sum never passes 255 x 255. Where V has a byte multiply-add (AVX2), the
// two products of a channel are one instruction: on bytes with their top bit flipped (the signed
// form), (S - 128) x w + (D - 128) x (255 - w) is the sum less 128 x 255, which fits 16 signed
// bits; adding 128 x 255 back, modulo 2^16, gives the sum itself.

template <class V>
struct VectorRows
{
    using R = typename V::Reg;
    static constexpr int kPixels = V::kPixels;

    struct Consts
    {
        R zero = V::Zero();
        R ones = V::Set32(0xFFFFFFFFu);
        R alphaByte = V::Set32(0xFF000000u);
        R c255 = V::Set16(255);
        R a8 = V::Set16(255);
        R matte = V::Zero();  // B, G, R, 0 widened
        R key = V::Zero();
        R lowByte = V::Set32(0xFFu);
        R thirdByte = V::Set32(0xFF0000u);
        R rgb = V::Set32(0x00FFFFFFu);
        R one8 = V::Set32(0x01010101u);
        R fadedOpaque = V::Set16(255);  // the coverage of an opaque pixel under the global alpha
        // For the byte multiply-add: the flip, the sum's offset, the matte as flipped bytes, and
        // the global alpha's and the faded opaque coverage's weight pairs (w, 255 - w).
        R flip = V::Set32(0x80808080u);
        R offset = V::Set16(128 * 255);
        R matteFlipped = V::Zero();
        R a8Pairs = V::Zero();
        R fadedPairs = V::Zero();

        Consts(const BlitRowParams& p, uint32_t keyIndex = 0xFFFFFFFFu)
        {
            a8 = V::Set16(p.a8);
            const int faded = (255 * p.a8) >> 8;
            fadedOpaque = V::Set16(faded);
            matte = V::Set64(uint64_t(p.matteB) | uint64_t(p.matteG) << 16 | uint64_t(p.matteR) << 32);
            key = V::Set32(keyIndex);
            matteFlipped = V::Set32((uint32_t(p.matteB) | uint32_t(p.matteG) << 8 | uint32_t(p.matteR) << 16) ^ 0x80808080u);
            a8Pairs = V::Set16(p.a8 | (255 - p.a8) << 8);
            fadedPairs = V::Set16(faded | (255 - faded) << 8);
        }
    };

    // The mix of two flipped pixels' bytes with interleaved weight pairs for the low and the high
    // half of the register (byte multiply-add only).
    [[gnu::always_inline]] static R MixPairs(R sFlipped, R dFlipped, R wLow, R wHigh, const Consts& k)
    {
        const R lo = V::Srl16(V::Add16(V::MulAddBytes(wLow, V::UnpackLo8(sFlipped, dFlipped)), k.offset));
        const R hi = V::Srl16(V::Add16(V::MulAddBytes(wHigh, V::UnpackHi8(sFlipped, dFlipped)), k.offset));
        return V::PackUs16(lo, hi);
    }

    // The same with each pixel's weight in its four bytes.
    [[gnu::always_inline]] static R MixBytes(R sFlipped, R dFlipped, R w, const Consts& k)
    {
        const R inverse = V::AndNot(w, k.ones);
        return MixPairs(sFlipped, dFlipped, V::UnpackLo8(w, inverse), V::UnpackHi8(w, inverse), k);
    }

    [[gnu::always_inline]] static R Mix(R s, R d, R w, const Consts& k)
    {
        return V::Srl16(V::Add16(V::Mul16(s, w), V::Mul16(d, V::Sub16(k.c255, w))));
    }

    // The common rules for the pixels of s (its alpha byte the pixel's own coverage); the lanes
    // set in skip keep d.
    template <class M>
    [[gnu::always_inline]] static R Composite(R d, R s, R skip, const Consts& k)
    {
        if (V::AllSet(skip))
            return d;
        if constexpr (!M::matte) {
            const R opaque = V::CmpEq32(V::And(s, k.alphaByte), k.alphaByte);
            if (V::AllSet(opaque)) {
                if constexpr (M::full) {
                    // Opaque pixels over covered ones: S x 255 >> 8 is S less one (0 stays 0),
                    // alpha 255.
                    if (V::NoneSet(V::CmpEq32(V::And(d, k.alphaByte), k.zero)))
                        return V::Select(skip, d, V::Or(V::SubSaturate8(s, k.one8), k.alphaByte));
                } else if (V::AllSet(V::CmpEq32(V::And(d, k.alphaByte), k.alphaByte))) {
                    // A faded opaque picture over an opaque table: one coverage for every
                    // pixel, and the larger alpha is the table's 255.
                    if constexpr (V::kMulAddBytes) {
                        const R mixed = MixPairs(V::Xor(s, k.flip), V::Xor(d, k.flip), k.fadedPairs, k.fadedPairs, k);
                        return V::Select(skip, d, V::Or(mixed, k.alphaByte));
                    }
                    const R w = k.fadedOpaque;
                    const R lo = Mix(V::UnpackLo8(s, k.zero), V::UnpackLo8(d, k.zero), w, k);
                    const R hi = Mix(V::UnpackHi8(s, k.zero), V::UnpackHi8(d, k.zero), w, k);
                    return V::Select(skip, d, V::Or(V::PackUs16(lo, hi), k.alphaByte));
                }
            }
        }
        if constexpr (V::kMulAddBytes) {
            // Each pixel's coverage in its four bytes.
            const R w = M::full ? V::SpreadByte3(s) : V::SpreadByte0(V::Srl16(V::Mul16(V::Srl32By24(s), k.a8)));
            const R covered = M::full ? s : V::Select(k.alphaByte, w, s);
            const R sFlipped = V::Xor(s, k.flip);
            if (M::matte)
                return V::Select(skip, d, V::Or(MixBytes(sFlipped, k.matteFlipped, w, k), k.alphaByte));
            R out = V::Select(k.alphaByte, V::MaxU8(d, covered), MixBytes(sFlipped, V::Xor(d, k.flip), w, k));
            const R clear = V::CmpEq32(V::And(d, k.alphaByte), k.zero);
            if (!V::NoneSet(clear))
                out = V::Select(clear, covered, out);
            return V::Select(skip, d, out);
        }
        const R sLo = V::UnpackLo8(s, k.zero), sHi = V::UnpackHi8(s, k.zero);
        R wLo = V::BroadcastAlpha16(sLo), wHi = V::BroadcastAlpha16(sHi);
        // The source with its coverage as its alpha byte (at full strength it already is).
        R covered = s;
        if (!M::full) {
            wLo = V::Srl16(V::Mul16(wLo, k.a8));
            wHi = V::Srl16(V::Mul16(wHi, k.a8));
            covered = V::Select(k.alphaByte, V::PackUs16(wLo, wHi), s);
        }
        R out;
        if (M::matte) {
            out = V::Or(V::PackUs16(Mix(sLo, k.matte, wLo, k), Mix(sHi, k.matte, wHi, k)), k.alphaByte);
        } else {
            // Over a covered pixel: the mix, its alpha the larger of the two.
            const R dLo = V::UnpackLo8(d, k.zero), dHi = V::UnpackHi8(d, k.zero);
            out = V::Select(k.alphaByte, V::MaxU8(d, covered), V::PackUs16(Mix(sLo, dLo, wLo, k), Mix(sHi, dHi, wHi, k)));
            // Over a clear pixel: the source colour with the coverage as its alpha.
            const R clear = V::CmpEq32(V::And(d, k.alphaByte), k.zero);
            if (!V::NoneSet(clear))
                out = V::Select(clear, covered, out);
        }
        return V::Select(skip, d, out);
    }

    // The opaque-source rules below full strength.
    template <class M>
    [[gnu::always_inline]] static R Fade(R d, R s, R skip, const Consts& k)
    {
        if (V::AllSet(skip))
            return d;
        if constexpr (V::kMulAddBytes) {
            const R mixed = MixPairs(V::Xor(s, k.flip), M::matte ? k.matteFlipped : V::Xor(d, k.flip), k.a8Pairs,
                                     k.a8Pairs, k);
            return V::Select(skip, d, V::Or(mixed, k.alphaByte));
        }
        const R sLo = V::UnpackLo8(s, k.zero), sHi = V::UnpackHi8(s, k.zero);
        R lo, hi;
        if (M::matte) {
            lo = Mix(sLo, k.matte, k.a8, k);
            hi = Mix(sHi, k.matte, k.a8, k);
        } else {
            lo = Mix(sLo, V::UnpackLo8(d, k.zero), k.a8, k);
            hi = Mix(sHi, V::UnpackHi8(d, k.zero), k.a8, k);
        }
        return V::Select(skip, d, V::Or(V::PackUs16(lo, hi), k.alphaByte));
    }

    // The palette colours of a vector's indices. A run of one index (a picture's flat areas)
    // needs a single table read.
    [[gnu::always_inline]] static R Colours(const BlitColours& colours, const uint8_t* sp, int stride, R index)
    {
        if (V::AllSet(V::CmpEq32(index, V::BroadcastFirst32(index))))
            return V::Set32(colours.pixel[sp[0]]);
        return V::Gather(colours.pixel, sp, stride, index);
    }

    [[gnu::always_inline]] static R OpaqueOnly(R d, R skip, const Consts& k)
    {
        return V::Or(skip, V::AndNot(V::CmpEq32(V::And(d, k.alphaByte), k.alphaByte), k.ones));
    }

    // The table's pixels under a vector, or false when the vector changes none of them: wholly
    // skipped source pixels leave the table unread and unwritten.
    template <class M, class Io>
    [[gnu::always_inline]] static bool TableUnder(const uint8_t* dp, R& skip, R& dv, const Consts& k,
                                                  const Io& io)
    {
        if constexpr (!M::onOpaque)
            if (V::AllSet(skip))
                return false;
        dv = io.Load(dp);
        if constexpr (M::onOpaque) {
            skip = OpaqueOnly(dv, skip, k);
            if (V::AllSet(skip))
                return false;
        }
        return true;
    }

    // Pictures and tables larger than the caches come from memory: asking for the lines a few
    // hundred pixels ahead hides most of its latency behind the blending of the current ones (a
    // request past the row's end is harmless). The addresses are reckoned as integers, since a
    // pointer that far past the row would not be a valid one.
    static constexpr int kPrefetchPixels = 192;
    template <int kSourceBytes>
    [[gnu::always_inline]] static void Prefetch(uint8_t* d, const uint8_t* s, int i)
    {
        const uintptr_t ahead = uintptr_t(i + kPrefetchPixels);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(d) + ahead * 4), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(s) + ahead * kSourceBytes));
    }

    // How a row's vectors of 32-bit pixels are read and written: whole, or (the last few pixels
    // of a row) only their first lanes, the others reading as zero, a clear pixel, and nothing
    // past the row touched.
    struct WholeVector
    {
        [[gnu::always_inline]] static R Load(const uint8_t* p) { return V::Load(p); }
        [[gnu::always_inline]] static void Store(uint8_t* p, R r) { V::Store(p, r); }
    };
    struct PartVector
    {
        R lanes;
        int count;
        explicit PartVector(int n) : lanes(V::FirstLanes(n)), count(n) {}
        [[gnu::always_inline]] R Load(const uint8_t* p) const { return V::LoadPart(p, lanes, count); }
        [[gnu::always_inline]] void Store(uint8_t* p, R r) const { V::StorePart(p, r, lanes, count); }
    };

    // Runs body(d, s, io) over whole vectors, then once over the rest as a part vector: its
    // missing pixels are clear ones, which every 32-bit row skips.
    template <int kSourceBytes, class Body>
    static void Rows(uint8_t* d, const uint8_t* s, int count, Body body)
    {
        int i = 0;
        for (; i + kPixels <= count; i += kPixels) {
            Prefetch<kSourceBytes>(d, s, i);
            body(d + size_t(i) * 4, s + size_t(i) * kSourceBytes, WholeVector{});
        }
        const int rest = count - i;
        if (rest > 0)
            body(d + size_t(i) * 4, s + size_t(i) * kSourceBytes, PartVector(rest));
    }

    // How one row composites, fixed at compile time so that the loops test nothing per vector.
    template <bool kFull, bool kMatte, bool kOnOpaque>
    struct Mode
    {
        static constexpr bool full = kFull, matte = kMatte, onOpaque = kOnOpaque;
    };

    template <class Call>
    static void WithMode(const BlitRowParams& p, Call call)
    {
        auto onOpaque = [&]<bool kFull, bool kMatte>() {
            if (p.onOpaque)
                call(Mode<kFull, kMatte, true>{});
            else
                call(Mode<kFull, kMatte, false>{});
        };
        auto matte = [&]<bool kFull>() {
            if (p.matte)
                onOpaque.template operator()<kFull, true>();
            else
                onOpaque.template operator()<kFull, false>();
        };
        if (p.full)
            matte.template operator()<true>();
        else
            matte.template operator()<false>();
    }

    static void Alpha32(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p)
    {
        const Consts k(p);
        WithMode(p, [&](auto mode) {
            using M = decltype(mode);
            Rows<4>(d, s, count, [&](uint8_t* dp, const uint8_t* sp, const auto& io) __attribute__((always_inline)) {
                const R sv = io.Load(sp);
                R skip = V::CmpEq32(V::And(sv, k.alphaByte), k.zero);
                R dv;
                if (!TableUnder<M>(dp, skip, dv, k, io))
                    return;
                io.Store(dp, Composite<M>(dv, sv, skip, k));
            });
        });
    }

    static void Opaque32(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p)
    {
        const Consts k(p);
        if (p.full) {
            Rows<4>(d, s, count, [&](uint8_t* dp, const uint8_t* sp, const auto& io) __attribute__((always_inline)) {
                const R dv = io.Load(dp), sv = io.Load(sp);
                io.Store(dp, V::Select(V::CmpEq32(V::And(sv, k.alphaByte), k.zero), dv, sv));
            });
            return;
        }
        WithMode(p, [&](auto mode) {
            using M = decltype(mode);
            Rows<4>(d, s, count, [&](uint8_t* dp, const uint8_t* sp, const auto& io) __attribute__((always_inline)) {
                const R dv = io.Load(dp), sv = io.Load(sp);
                io.Store(dp, Fade<M>(dv, sv, V::CmpEq32(V::And(sv, k.alphaByte), k.zero), k));
            });
        });
    }

    static void PalAlpha(uint8_t* d, const uint8_t* s, int count, const BlitColours& colours, uint32_t key,
                         bool keepZero, const BlitRowParams& p)
    {
        const bool drawZero = keepZero && p.matte;
        const Consts k(p, key);
        const int whole = count - count % kPixels;
        WithMode(p, [&](auto mode) {
            using M = decltype(mode);
            auto body = [&](uint8_t* dp, const uint8_t* sp, R valid, const auto& io) __attribute__((always_inline)) {
                const R pair = V::LoadIndexAlpha(sp);  // index | alpha << 16 per pixel
                const R index = V::And(pair, k.lowByte);
                const R alpha = V::Sll32(V::And(pair, k.thirdByte));  // alpha << 24
                R skip = V::Or(V::CmpEq32(index, k.key), V::AndNot(valid, k.ones));
                if (!drawZero)
                    skip = V::Or(skip, V::CmpEq32(alpha, k.zero));
                R dv;
                if (!TableUnder<M>(dp, skip, dv, k, io))
                    return;
                const R colour = V::Or(V::And(Colours(colours, sp, 2, index), k.rgb), alpha);
                io.Store(dp, Composite<M>(dv, colour, skip, k));
            };
            for (int i = 0; i < whole; i += kPixels) {
                Prefetch<2>(d, s, i);
                body(d + size_t(i) * 4, s + size_t(i) * 2, k.ones, WholeVector{});
            }
            Tail<2>(d, s, whole, count, body);
        });
    }

    static void PalOpaque(uint8_t* d, const uint8_t* s, int count, const BlitColours& colours, uint32_t key,
                          const BlitRowParams& p)
    {
        const Consts k(p, key);
        const int whole = count - count % kPixels;
        auto body = [&](uint8_t* dp, const uint8_t* sp, R valid, const auto& io) __attribute__((always_inline)) {
            const R dv = io.Load(dp);
            const R index = V::LoadIndices(sp);
            const R colour = Colours(colours, sp, 1, index);
            const R skip = V::Or(V::CmpEq32(index, k.key), V::AndNot(valid, k.ones));
            if (p.full)
                io.Store(dp, V::Select(skip, dv, colour));
            else if (p.matte)
                io.Store(dp, Fade<Mode<false, true, false>>(dv, colour, skip, k));
            else
                io.Store(dp, Fade<Mode<false, false, false>>(dv, colour, skip, k));
        };
        for (int i = 0; i < whole; i += kPixels) {
            Prefetch<1>(d, s, i);
            body(d + size_t(i) * 4, s + size_t(i), k.ones, WholeVector{});
        }
        Tail<1>(d, s, whole, count, body);
    }

    // The first n bytes at p (n below 16) in a register, the rest zero, read in 8-, 4-, 2- and
    // 1-byte moves: nothing past them is read.
    [[gnu::always_inline]] static __m128i LoadBytes(const uint8_t* p, int n)
    {
        auto below8 = [](const uint8_t* at, int m) {
            uint64_t bytes = 0;
            int offset = 0;
            if (m & 4) {
                uint32_t four;
                std::memcpy(&four, at, 4);
                bytes = four;
                offset = 4;
            }
            if (m & 2) {
                uint16_t two;
                std::memcpy(&two, at + offset, 2);
                bytes |= uint64_t(two) << (offset * 8);
                offset += 2;
            }
            if (m & 1)
                bytes |= uint64_t(at[offset]) << (offset * 8);
            return bytes;
        };
        if (n < 8)
            return _mm_cvtsi64_si128(int64_t(below8(p, n)));
        uint64_t low;
        std::memcpy(&low, p, 8);
        return _mm_set_epi64x(int64_t(below8(p + 8, n - 8)), int64_t(low));
    }

    // The last pixels of a palettised row: the table's as a part vector, the source's indices
    // (zero past the row) in a small buffer written in one store; valid marks the real pixels.
    template <int kSourceBytes, class Body>
    static void Tail(uint8_t* d, const uint8_t* s, int from, int count, Body body)
    {
        const int rest = count - from;
        if (rest <= 0)
            return;
        alignas(16) uint8_t sTail[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(sTail),
                        LoadBytes(s + size_t(from) * kSourceBytes, rest * kSourceBytes));
        const PartVector part(rest);
        body(d + size_t(from) * 4, sTail, part.lanes, part);
    }

    // The plain copy of one run up to its last few pixels (the count copied is returned). A long
    // run asks for both its source and its target 2 KiB ahead: the processor's own prefetcher
    // stops at every 4 KiB page, and a store to a line the core does not hold waits for the line
    // to arrive; asked for early, both are on their way while the copy works: on a copy from and
    // into the shared cache that took a twentieth (3 MB) to a third (8 MB) off its time. Past the
    // run's last 2 KiB the lines asked for are the next row's first ones, when the run is one row
    // of several of the same width (nextD and nextS that row's target and source), so that no row
    // starts cold; otherwise nothing outside the run is asked for, and a short row reads nothing
    // more.
    // Without kAskAhead nothing is asked for: where the processor's own prefetcher follows a copy
    // across pages, the requests only take its place in the load queue.
    template <bool kAskAhead = true>
    static int CopyPlain(uint8_t* d, const uint8_t* s, int count, uint8_t* nextD, const uint8_t* nextS)
    {
        int i = 0;
        constexpr int kStep = 4 * kPixels;  // one or two lines
        auto step = [&] {
            const R a = V::Load(s + size_t(i) * 4), b = V::Load(s + size_t(i + kPixels) * 4);
            const R c = V::Load(s + size_t(i + 2 * kPixels) * 4), e = V::Load(s + size_t(i + 3 * kPixels) * 4);
            V::Store(d + size_t(i) * 4, a);
            V::Store(d + size_t(i + kPixels) * 4, b);
            V::Store(d + size_t(i + 2 * kPixels) * 4, c);
            V::Store(d + size_t(i + 3 * kPixels) * 4, e);
        };
        constexpr int kAhead = 512;  // pixels
        // Stores from the target's first whole line on, so that no vector store is split across
        // two lines.
        if (count >= kAhead + kStep) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(d);
            if (address % 4 == 0) {
                const int head = int((64 - address % 64) % 64 / 4);
                std::memcpy(d, s, size_t(head) * 4);
                i = head;
            }
        }
        for (; i + kAhead + kStep <= count; i += kStep) {
            if constexpr (kAskAhead)
                for (size_t line = 0; line < size_t(kStep) * 4; line += 64) {
                    _mm_prefetch(reinterpret_cast<const char*>(s + size_t(i + kAhead) * 4 + line), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(d + size_t(i + kAhead) * 4 + line), _MM_HINT_T0);
                }
            step();
        }
        if (kAskAhead && nextD && count >= kAhead + kStep) {
            // The same distance ahead, carried into the next row; its first step may point a few
            // pixels before that row's start, so the address is reckoned as an integer (a prefetch
            // never faults).
            for (; i + kStep <= count; i += kStep) {
                const intptr_t ahead = intptr_t(i + kAhead - count) * 4;
                const intptr_t source = reinterpret_cast<intptr_t>(nextS) + ahead;
                const intptr_t target = reinterpret_cast<intptr_t>(nextD) + ahead;
                for (intptr_t line = 0; line < intptr_t(kStep) * 4; line += 64) {
                    _mm_prefetch(reinterpret_cast<const char*>(source + line), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(target + line), _MM_HINT_T0);
                }
                step();
            }
        }
        for (; i + kStep <= count; i += kStep)
            step();
        for (; i + kPixels <= count; i += kPixels)
            V::Store(d + size_t(i) * 4, V::Load(s + size_t(i) * 4));
        return i;
    }

    // The last pixels of a copy from pixel i on, fewer than a vector (the whole of a narrow row).
    [[gnu::always_inline]] static void CopyPart(uint8_t* d, const uint8_t* s, int i, int count)
    {
        if (i >= count)
            return;
        const PartVector part(count - i);
        part.Store(d + size_t(i) * 4, part.Load(s + size_t(i) * 4));
    }

    // Rows of one width at the given strides (in bytes), each through the plain copy, told of the
    // row after it.
    static void CopyRows(uint8_t* d, size_t targetStride, const uint8_t* s, size_t sourceStride, int count,
                         size_t lines)
    {
        for (size_t line = 0; line < lines; ++line) {
            uint8_t* to = d + line * targetStride;
            const uint8_t* from = s + line * sourceStride;
            const bool last = line + 1 == lines;
            uint8_t* nextTo = last ? nullptr : to + targetStride;
            const uint8_t* nextFrom = last ? nullptr : from + sourceStride;
            const int i = CopyPlain(to, from, count, nextTo, nextFrom);
            CopyPart(to, from, i, count);
        }
    }

    // Plain loads and stores: the C library's string copy is slower than this on some
    // processors for rows of a few kilobytes. Streaming, for copies much larger than the
    // caches, the stores go around them, as nothing copied is read again soon: from the first
    // 64-byte line of the destination on, so that each line is written whole and leaves the
    // write-combining buffer at once; the few pixels before it and after the last whole vector
    // are copied plainly. The caller fences once after the last run. The source is read ahead,
    // around the cache where it would not fit there (kSourceAround) and would only push the rest
    // out. Where it would fit, every other line is read through the cache and the others around
    // it: on a quiet machine the lines kept are found there the next time the picture is drawn,
    // and while other cores fill the shared cache only half the source pays for passing through
    // it (read wholly through, such a copy lost to a plain streaming one under that load).
    template <bool kStreaming, bool kSourceAround = false, bool kAskAhead = true>
    static void Copy(uint8_t* d, const uint8_t* s, int count)
    {
        int i = 0;
        if constexpr (kStreaming) {
            // Pixels are four bytes, so only a destination on a multiple of four reaches a line.
            const uintptr_t address = reinterpret_cast<uintptr_t>(d);
            const int toLine = int((64 - address % 64) % 64 / 4);
            const int head = address % 4 != 0 || toLine > count ? count : toLine;
            std::memcpy(d, s, size_t(head) * 4);
            i = head;
            constexpr int kStep = 4 * kPixels;  // one or two lines
            constexpr size_t kAhead = kSourceAround ? 256 : 384;
            for (; i + kStep <= count; i += kStep) {
                const uint8_t* from = s + size_t(i) * 4;
                // The address ahead may lie past the source's end: a prefetch never faults, and
                // the sum is taken on the integer so that no pointer leaves its buffer.
                for (size_t line = 0; line < size_t(kStep) * 4; line += 64) {
                    const uintptr_t ahead = reinterpret_cast<uintptr_t>(from) + kAhead + line;
                    if (kSourceAround || (ahead / 64) % 2 != 0)
                        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_NTA);
                    else
                        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
                }
                const R a = V::Load(from), b = V::Load(from + kPixels * 4);
                const R c = V::Load(from + 2 * kPixels * 4), e = V::Load(from + 3 * kPixels * 4);
                uint8_t* to = d + size_t(i) * 4;
                V::StoreStream(to, a);
                V::StoreStream(to + kPixels * 4, b);
                V::StoreStream(to + 2 * kPixels * 4, c);
                V::StoreStream(to + 3 * kPixels * 4, e);
            }
            for (; i + kPixels <= count; i += kPixels)
                V::StoreStream(d + size_t(i) * 4, V::Load(s + size_t(i) * 4));
        } else {
            i = CopyPlain<kAskAhead>(d, s, count, nullptr, nullptr);
        }
        CopyPart(d, s, i, count);
    }

    static const BlitRowKernels& Kernels()
    {
        static const BlitRowKernels kernels{Copy<false>, Copy<false, false, false>, Copy<true>, Copy<true, true>,
                                            CopyRows,    Alpha32,                    Opaque32,   PalAlpha,
                                            PalOpaque};
        return kernels;
    }
};
