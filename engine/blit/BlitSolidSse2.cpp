// The one-colour blend row on SSE2, four pixels at a time (every x86-64 processor has it).
#include "engine/blit/BlitSolid.h"
#include "engine/blit/SimdSse2.h"

#include <cstddef>
#include <cstdint>

namespace {

#include "engine/blit/BlitSolidVector.h"

}  // namespace

SolidRowKernel SolidRowKernelSse2() { return SolidRows<Sse2>::Row; }
