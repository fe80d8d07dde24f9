// Speed of the table pane's compare of a drawn frame with what it last showed, for the parts of
// a ring frame at 1600x1000 (a 180x126 border in eight parts, every pixel changed), with the
// kept picture's rows gone cold since the frame before (as after 150 ms of other work) and warm;
// and a frame changed all over (a deal's cards moving over the whole table).
#include "platform/LargePages.h"
#include "shell/ShownPixels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1000;
// Far more than the caches hold: walked between frames to push the frames' rows out of them.
constexpr size_t kColdBytes = size_t(96) << 20;

const std::vector<EngineHostRect>& RingParts()
{
    static const std::vector<EngineHostRect> parts{
        {700, 400, 880, 404}, {700, 520, 880, 526}, {700, 412, 704, 520}, {876, 412, 880, 520},
        {700, 404, 708, 408}, {872, 404, 880, 408}, {700, 408, 708, 412}, {872, 408, 880, 412}};
    return parts;
}

void Paint(std::vector<uint32_t, platform::LargePageAllocator<uint32_t>>& pixels,
           const std::vector<EngineHostRect>& parts, uint32_t value)
{
    for (const EngineHostRect& part : parts)
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x)
                pixels[size_t(y) * kWidth + size_t(x)] = value;
}

void RingFrameCompare(benchmark::State& state, bool cold, const std::vector<EngineHostRect>& parts)
{
    std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> pixels(size_t(kWidth) * kHeight, 0xFF206020u);
    const ScreenTarget frame{reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, 4, 0};
    std::vector<uint8_t> other(cold ? kColdBytes : 0, 1);
    CShownPixels shown;
    shown.TakeChanged(frame, parts);
    uint32_t value = 0xFF000001u;
    size_t bands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t at = 0; at < other.size(); at += 64)
            other[at] = uint8_t(other[at] + 1);
        benchmark::DoNotOptimize(other.data());
        // The frame's own rows were just drawn: warm, as the engine leaves them.
        Paint(pixels, parts, ++value);
        state.ResumeTiming();
        bands += shown.TakeChanged(frame, parts).size();
    }
    benchmark::DoNotOptimize(bands);
}

void BM_RingFrameCompareCold(benchmark::State& state) { RingFrameCompare(state, true, RingParts()); }
void BM_RingFrameCompareWarm(benchmark::State& state) { RingFrameCompare(state, false, RingParts()); }
void BM_WholeFrameCompare(benchmark::State& state)
{
    RingFrameCompare(state, false, std::vector<EngineHostRect>{{0, 0, kWidth, kHeight}});
}

BENCHMARK(BM_RingFrameCompareCold)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_RingFrameCompareWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrameCompare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
