// The one-colour blend row on SSE2, four pixels at a time (every x86-64 processor has it).
#include "engine/BlitSolid.h"
#include "engine/SimdSse2.h"

#include <cstddef>
#include <cstdint>

namespace {

#include "engine/BlitSolidVector.h"

}  // namespace

SolidRowKernel SolidRowKernelSse2() { return SolidRows<Sse2>::Row; }
