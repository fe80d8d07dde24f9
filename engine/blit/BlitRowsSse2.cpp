// The row loops on SSE2, four pixels at a time (every x86-64 processor has it).
#include "engine/blit/BlitRows.h"
#include "engine/blit/SimdSse2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

#include "engine/blit/BlitRowsVector.h"

}  // namespace

const BlitRowKernels& BlitRowKernelsSse2() { return VectorRows<Sse2>::Kernels(); }
