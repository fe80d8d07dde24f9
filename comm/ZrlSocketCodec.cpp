// The socket's codec calls: one short-lived codec per buffer, as the stages expect.
#include "comm/ZrlSocketCodec.h"

#include "comm/ZrlCodec.h"

#include <vector>

bool ZrlCodecTransform(CDataBuffer& buffer, int direction, std::span<const uint8_t> key, int keyBits, int cipherFlags,
                       int compressFlags)
{
    // The cipher reads whole 32-bit key words; pad a shorter key with zero bytes.
    std::vector<uint8_t> words(key.begin(), key.end());
    const size_t wordBytes = keyBits > 0 ? (size_t(keyBits) + 31) / 32 * 4 : 0;
    if (words.size() < wordBytes)
        words.resize(wordBytes, 0);
    CZrlCodec codec(words.empty() ? nullptr : words.data(), keyBits, cipherFlags, compressFlags);
    return codec.Transform(buffer, direction);
}
