// The one-colour blend row on AVX2, eight pixels at a time; called only after the processor
// has said it has AVX2. Unpacking and packing both work within each 128-bit half, so the
// pixels come back in their order.
#include "engine/blit/BlitSolid.h"
#include "engine/blit/SimdAvx2.h"

#include <cstddef>
#include <cstdint>

namespace {

#include "engine/blit/BlitSolidVector.h"

}  // namespace

SolidRowKernel SolidRowKernelAvx2() { return SolidRows<Avx2>::Row; }
