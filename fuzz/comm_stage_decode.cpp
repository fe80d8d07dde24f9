// Hostile encoded messages through the receive side of the codec stages.
#include "comm/ZrlCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kKey[16] = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'S', 'e', 's', 's', 'K', 'e', 'y', '0', '1'};
    if (size > (1u << 20))
        return 0;
    CDataBuffer buffer;
    buffer.Append(data, int(size));
    CZrlCodec codec(kKey, 128, 0, 0);
    codec.Transform(buffer, CZrlCodec::kReceive);

    // Each stage on its own, and the cipher stage without a key.
    CDataBuffer compressed;
    compressed.Append(data, int(size));
    codec.CompressStage(compressed, CZrlCodec::kReceive);
    CDataBuffer keyless;
    keyless.Append(data, int(size));
    CZrlCodec noKey(nullptr, 0, 0, 0);
    noKey.CipherStage(keyless, CZrlCodec::kReceive);
    return 0;
}
