// The Apply update runs every drawn frame: its cost must grow linearly with the Applies it holds,
// whether they run alone, wait in wait-key chains or wait in groups of serial steps.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/ApplyTypes.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChainLength = 5;
constexpr int kGroupSize = 10;

// Finishes after word 15 calls (0: never), moving nothing.
int Work(CEntity*, ApplyParams& params, CScene&, uint32_t)
{
    ++params[14];
    return params[15] != 0 && params[14] >= params[15] ? 1 : 0;
}

struct Bench
{
    platform::FakeClock clock{1000};
    platform::ScopedClock scoped{clock};
    std::unique_ptr<CScene> scene;
    CEngineModule* module = nullptr;

    Bench()
    {
        SetEngineLogSink([](std::string_view) {});
        scene = std::make_unique<CScene>();
        scene->GetScreen().InitBuffers(32, 320, 240);
        scene->SetFrameInterval(10);
        module = static_cast<CEngineModule*>(scene->AddModule(std::make_unique<CEngineModule>()));
        module->SetScene(scene.get());
        GetEngineTimeMs();
    }
    ~Bench()
    {
        scene.reset();
        SetEngineLogSink(nullptr);
    }

    ApplyParams Params(int32_t calls)
    {
        ApplyParams params;
        InitApplyParams(params, 10, 0, nullptr, 0);
        params[15] = calls;
        return params;
    }

    // count Applies: half alone, a quarter in wait-key chains, a quarter in two-step groups.
    void Add(int count, int32_t calls)
    {
        const int alone = count / 2;
        const int chained = count / 4;
        const int grouped = count - alone - chained;
        for (int i = 0; i < alone; ++i)
            scene->AddApply(0, Params(calls), Work, 0, 0, 0, kApplyDefaultLevel);
        for (int i = 0; i < chained; i += kChainLength) {
            const uint32_t key = uint32_t(module->NextEventId());
            for (int j = i; j < i + kChainLength && j < chained; ++j)
                scene->AddApplyFromParams(0, Params(calls), Work, key, 0, 0, kApplyDefaultLevel);
        }
        for (int i = 0; i < grouped; i += kGroupSize) {
            const int32_t group = module->BeginApplyGroup();
            for (int j = i; j < i + kGroupSize && j < grouped; ++j) {
                if (j == i + kGroupSize / 2)
                    module->NextApplyStep();
                scene->AddApply(0, Params(calls), Work, 0, 0, 0, kApplyDefaultLevel);
            }
            module->EndApplyGroup();
            module->TriggerEvent(group);
        }
    }

    void Frame()
    {
        clock.Advance(10);
        scene->UpdateApplies();
    }
};

// One frame over Applies that keep running (and chains and steps that keep waiting).
void BM_UpdateAppliesFrame(benchmark::State& state)
{
    Bench bench;
    bench.Add(int(state.range(0)), 0);
    bench.Frame();
    for (auto _ : state)
        bench.Frame();
    state.SetComplexityN(state.range(0));
    state.counters["active"] = double(bench.scene->GetActiveApplyCount());
}
BENCHMARK(BM_UpdateAppliesFrame)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

// Whole lives: accepted, run three calls each, chains handed on, groups stepped, all finished.
void BM_UpdateAppliesUntilIdle(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        bench.Add(int(state.range(0)), 3);
        while (bench.scene->IsBusy())
            bench.Frame();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UpdateAppliesUntilIdle)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
