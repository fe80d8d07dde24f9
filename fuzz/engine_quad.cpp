// Fuzz target: .quad palette files.
#include "engine/core/EngineLog.h"
#include "engine/image/QuadPalette.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetEngineLogDiscard(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQuadPalette palette;
    if (palette.LoadMemory({data, size})) {
        // The lookup colour reuses the file's own first three bytes, lowest first: 10 20 30 hex
        // gives 0x302010.
        uint32_t colour = size >= 3 ? uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) : 0;
        // Volatile makes the compiler store the result, though nothing reads it.
        volatile int index = palette.NearestIndex(colour);
        (void)index;
    }
    return 0;
}
