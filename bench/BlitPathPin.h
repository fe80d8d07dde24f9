// Lets a comparison run pin the blitters' row loops: BLIT_PATH=scalar, sse2 or avx2.
#pragma once

#include "engine/blit/BlitRows.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

inline void PinBlitPathFromEnvironment()
{
    const char* path = std::getenv("BLIT_PATH");
    if (!path)
        return;
    const std::string name = path;
    if (name == "scalar")
        SetActiveBlitPath(BlitPath::kScalar);
    else if (name == "sse2")
        SetActiveBlitPath(BlitPath::kSse2);
    else if (name == "avx2")
        SetActiveBlitPath(BlitPath::kAvx2);
}

// A benchmark program's main with the path pinned first.
inline int RunBenchmarksWithBlitPath(int argc, char** argv)
{
    PinBlitPathFromEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
