// Marked-up text from outside (player names, notices, scripts) through the text renderer: layout,
// tags and blending into a small target, measuring, and the caption fitter.
#include "FuzzSupport.h"
#include "engine/text/GlyphSource.h"
#include "engine/text/TextRenderer.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes choose the target and the starting state; the rest is the text.
    const int32_t width = 1 + data[0] % 64;
    const int32_t height = 1 + data[1] % 48;
    const int32_t x = int32_t(data[2] % 80) - 8;
    const int32_t y = int32_t(data[3] % 60) - 8;
    // The input itself is a block of exactly its size, so the text is read where it lies.
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

    CTextRenderer renderer;
    renderer.Init(std::make_unique<CBoxGlyphSource>(uint8_t(data[0] | 1)));
    renderer.SelectFont(1 + data[1] % 40, 400, "SimSun", 0, 0);
    FontState state = renderer.GetState();
    state.wrap = data[2] & 1;
    state.colour = 0x00FFFFFF;
    renderer.SetState(state);

    // The target in a block of exactly its size, kept for the run and filled from a ready copy.
    static const std::array<uint32_t, 64 * 48> kBackground = [] {
        std::array<uint32_t, 64 * 48> background;
        background.fill(0x80402010u);
        return background;
    }();
    static fuzz_support::CExactBlockOf<uint32_t> target;
    const std::span<uint32_t> pixels = target.Take(size_t(width) * size_t(height));
    std::copy_n(kBackground.begin(), pixels.size(), pixels.begin());
    renderer.Draw(pixels, width, height, x, y, text);
    renderer.Draw(pixels, width, height, x, y, text);
    renderer.SetState(state);
    renderer.Measure(x, y, text);

    std::string caption(text.substr(0, 64));
    FontState fitted = state;
    EnginePoint pen = FitTextInBox(width, height, caption, fitted, data[2] % 8, data[3] % 8, (data[3] & 0x80) ? data[1] % 32 : 0);
    renderer.SetState(fitted);
    renderer.Draw(pixels, width, height, pen.x, pen.y, caption);
    return 0;
}
