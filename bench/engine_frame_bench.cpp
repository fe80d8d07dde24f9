// Cost of the engine system's frame step over a card-table-sized scene at 1024 x 768 (idle, the
// 84 cards moving, a fading tip), and of the stretch from the logical to the device size.
#include "bench/BlitPathPin.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int kCards = 84;

// None of the timer calls here ever fires anything, so frames advance by the fixture calling Step.
// The window rectangle stays 1024 x 768 even when a fixture asks for another device size.
class CBenchHost final : public IEngineHost
{
public:
    uint32_t TickCount() override { return platform::TickCount(); }
    bool StartTimer(int64_t, uint32_t) override { return true; }
    void StopTimer(int64_t) override {}
    void StopEngineTimers() override {}
    void Invalidate(const EngineHostRect&) override { ++invalidations; }
    bool IsMainWindowVisible() override { return true; }
    EngineHostPoint GetPointerPosition() override { return {}; }
    void SetPointerPosition(int32_t, int32_t) override {}
    EngineHostRect GetWindowRect() override { return EngineHostRect{0, 0, kWidth, kHeight}; }
    EngineHostPoint GetScreenResolution() override { return EngineHostPoint{1920, 1080}; }
    void PostQuit() override {}
    void AppendChatText(const std::string&) override {}
    void ShowCursor(const CursorHandle&) override {}
    int invalidations = 0;
};

// The engine with a table: a felt background, 84 cards on the table layer and a row of seat
// plates and buttons above them.
struct TableFixture
{
    explicit TableFixture(int32_t logicalWidth = kWidth, int32_t logicalHeight = kHeight, int32_t deviceWidth = kWidth,
                          int32_t deviceHeight = kHeight)
        : scope(clock)
    {
        engine.SetHost(&host);
        engine.ResetSettings();
        // The default sizes match and skip this call; 960 x 720 on 1920 x 1080 takes it, before
        // Init and InitScreen run.
        if (logicalWidth != deviceWidth || logicalHeight != deviceHeight)
            engine.SetLogicalSize(logicalWidth, logicalHeight, 1);
        engine.Init();
        engine.InitScreen(deviceWidth, deviceHeight);
        engine.Scene().GetScreen().SetBackgroundColour(0x206020, 0);
        for (int i = 0; i < kCards; ++i) {
            // 21 cards a row make four rows: card 83 is in column 20, row 3, at x = 60 + 860 = 920
            // and y = 120 + 390 = 510. Subtracting i gives each card its own colour.
            CEntity* card = engine.CreateNamedPlane(2, 60 + (i % 21) * 43, 120 + (i / 21) * 130, 71, 96,
                                                    0xF0F0F0 - uint32_t(i), "");
            if (card) {
                card->Show();
                card->Refresh();
                cards.push_back(card->GetId());
            }
        }
        for (int i = 0; i < 12; ++i)
            if (CEntity* plate = engine.CreateNamedPlane(3, 80 + i * 80, 700, 70, 40, 0x303080, "")) {
                plate->Show();
                plate->Refresh();
            }
        // Everything drawn once: the runs start from a settled frame.
        Step();
        Step();
    }
    // Runs while the host and the clock, both members, still exist.
    ~TableFixture() { engine.Cleanup(); }

    void Step()
    {
        // The clock moves on by one frame interval before the tick, so a step needs no real
        // waiting.
        clock.Advance(CEngineSystem::kDefaultFrameInterval);
        engine.RunFrameTimerTick();
    }

    // The order of these members matters: scope is built from clock, and engine holds a pointer to
    // host. Destruction runs in reverse, so engine goes before both.
    platform::FakeClock clock;
    platform::ScopedClock scope;
    CBenchHost host;
    CEngineSystem engine;
    std::vector<int32_t> cards;
};

// Mean and 99th percentile of the per-frame times, in microseconds.
void ReportFrameTimes(benchmark::State& state, std::vector<double>& micros)
{
    // An empty vector would divide by zero below and wrap size() - 1 round to a huge index.
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["mean_us"] = std::accumulate(micros.begin(), micros.end(), 0.0) / double(micros.size());
    // Relies on the sort above. 250 samples give index 247; the min keeps the index inside the
    // vector.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, size_t(double(micros.size()) * 0.99))];
}

// The before callback prepares a frame outside the steady_clock interval, so mean_us and p99_us
// cover Step alone. The library's own time per iteration still includes the callback and the
// bookkeeping.
template <class Before>
void RunFrames(benchmark::State& state, TableFixture& table, Before before)
{
    std::vector<double> micros;
    micros.reserve(4096);
    for (auto _ : state) {
        before();
        const auto start = std::chrono::steady_clock::now();
        table.Step();
        const auto stop = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    ReportFrameTimes(state, micros);
}

void BM_FrameIdle(benchmark::State& state)
{
    TableFixture table;
    RunFrames(state, table, [] {});
}
BENCHMARK(BM_FrameIdle);

void MoveCards(benchmark::State& state, TableFixture& table)
{
    int direction = 1;
    int steps = 0;
    RunFrames(state, table, [&] {
        // The turn comes before the move: 49 steps take a card to (+98, +49), the next 50 to (-2,
        // -1), and 50 more back to (+98, +49). The cards thus swing over a fixed range however
        // many iterations run.
        if (++steps % 50 == 0)
            direction = -direction;
        // Cards are kept as ids and looked up afresh each frame, so one that no longer exists is
        // skipped.
        for (int32_t id : table.cards)
            if (CEntity* card = table.engine.GetEntity(id)) {
                card->MoveBy(direction * 2, direction);
                card->Refresh();
            }
    });
}

void BM_FrameCardsMoving(benchmark::State& state)
{
    TableFixture table;
    MoveCards(state, table);
}
BENCHMARK(BM_FrameCardsMoving);

// The same on a logical screen of 960 x 720 shown at 1920 x 1080: only the device pixels whose
// logical pixels changed (the moving cards' edges) are stretched again.
void BM_FrameCardsMovingStretched(benchmark::State& state)
{
    TableFixture table(960, 720, 1920, 1080);
    MoveCards(state, table);
}
BENCHMARK(BM_FrameCardsMovingStretched);

void BM_FrameFadingTip(benchmark::State& state)
{
    TableFixture table;
    int32_t tip = 0;
    RunFrames(state, table, [&] {
        // Zero means no tip has been made yet. Once the engine no longer finds the tip, another
        // takes its place, and the cost of making it stays out of the frame counters.
        if (tip == 0 || !table.engine.GetEntity(tip))
            tip = table.engine.ShowFadingTip("tip", false, 5000, CEngineSystem::kCentred, CEngineSystem::kCentred,
                                             300, 120, 0, 0, 0);
    });
}
BENCHMARK(BM_FrameFadingTip);

void BM_StretchToDevice(benchmark::State& state)
{
    const int32_t sourceWidth = 960;
    const int32_t sourceHeight = 720;
    const int32_t width = 1920;
    const int32_t height = 1080;
    std::vector<uint32_t> source(size_t(sourceWidth) * sourceHeight);
    // The product is cut to 32 bits. As the multiplier is odd, no two of the 691200 source pixels
    // are equal.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint32_t(i * 2654435761u);
    std::vector<uint32_t> destination(size_t(width) * height);
    for (auto _ : state) {
        StretchFrame(source.data(), sourceWidth, sourceHeight, destination.data(), width, height,
                     EngineHostRect{0, 0, width, height});
        // With the clobber below, this makes the compiler treat the written pixels as used, so the
        // stretch can't be dropped.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Counts destination bytes only, 1920 * 1080 * 4 = 8294400 per iteration; starting from
    // int64_t keeps the product from overflowing.
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_StretchToDevice)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithBlitPath(argc, argv); }
