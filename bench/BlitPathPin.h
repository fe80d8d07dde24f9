// Lets a comparison run pin the blitters' row loops: BLIT_PATH=scalar, sse2 or avx2.
#pragma once

#include "engine/BlitRows.h"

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
