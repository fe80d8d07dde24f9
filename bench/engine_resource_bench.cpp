// Resource lookups by key: every picture the table draws is found by hashing its key and
// checking the rotations, so a lookup must stay far below a frame's budget.
#include "engine/resource/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        names.push_back("card" + std::to_string(i));
    return names;
}

void BM_FindResourceId(benchmark::State& state)
{
    CResourceManager manager;
    std::vector<std::string> names = Names(1000);
    std::vector<std::string> keys;
    for (const std::string& name : names) {
        manager.RegisterResource("skins/" + name + ".pps", name, ".imge", false, 0);
        // The lookup key is the name plus the extension, without the path: "card7" gives
        // "card7.imge". Building the keys here keeps string work out of the timed loop.
        keys.push_back(name + ".imge");
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.FindResourceId(keys[i]));
        // Walks through all 1000 keys and wraps to the first, so successive lookups don't ask for
        // the same entry.
        i = (i + 1) % keys.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindResourceId);

void BM_FindMissingKey(benchmark::State& state)
{
    CResourceManager manager;
    for (const std::string& name : Names(1000))
        manager.RegisterResource("skins/" + name + ".pps", name, ".imge", false, 0);
    // The registered names all start with "card", so this key has no match and the loop times
    // failed lookups.
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.FindResourceId("nothing.imge"));
}
BENCHMARK(BM_FindMissingKey);

void BM_RegisterThousandPictures(benchmark::State& state)
{
    std::vector<std::string> names = Names(1000);
    for (auto _ : state) {
        // A new manager each time means no iteration meets names already registered. Its
        // construction and destruction, and the joining of the path strings, count in the time.
        CResourceManager manager;
        for (const std::string& name : names)
            manager.RegisterResource("skins/" + name + ".pps", name, ".imge", false, 0);
        benchmark::DoNotOptimize(manager.EntryCount());
    }
}
BENCHMARK(BM_RegisterThousandPictures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
