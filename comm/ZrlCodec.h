// The two-stage codec between a serialised message and the chunk stream: compress stage
// then cipher stage when sending, the reverse when receiving. Built on the stack per call.
#pragma once

#include "comm/DataBuffer.h"
#include "comm/ZrlStages.h"

#include <cstddef>
#include <cstdint>

// No message the library takes apart is larger than the largest it reassembles.
constexpr size_t kZrlMaxDecodedBytes = 32u * 1024 * 1024;

class CZrlCodec
{
public:
    static constexpr int kSend = 1;
    static constexpr int kReceive = 2;

    CZrlCodec() = default;
    CZrlCodec(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags)
    {
        Init(key, keyBits, cipherFlags, compressFlags);
    }
    virtual ~CZrlCodec() = default;

    // Direction 1: compress then encipher; 2: decipher then uncompress, each as its own
    // header says; in place. Any other direction, or a failing stage: false.
    virtual bool Transform(CDataBuffer& buffer, int direction);
    // The key is not owned and must hold the key bits' whole 32-bit words.
    virtual void Init(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags);
    virtual bool CompressStage(CDataBuffer& buffer, int direction);
    virtual bool CipherStage(CDataBuffer& buffer, int direction);

private:
    const uint8_t* m_key = nullptr;
    int m_keyBits = 0;
    int32_t m_cipherFlags = 0;
    int32_t m_compressFlags = 0;
    CZrlZlibStage m_zlib;
    CZrlAesStage m_aes;
};
