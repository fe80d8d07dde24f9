// The two codec stages every game-server message passes through: zlib compression with
// sync flushes and AES in ECB mode. Each stage writes a header that says whether it was
// applied, so the receiver undoes exactly what the sender did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Codec flags: the socket's settings, the mode in a stage header and, with a direction bit,
// a stage's Run argument (0x102 = AES, decipher; 0x401 = zlib, compress).
constexpr int32_t ZRL_CIPHER_AES = 0x100;
constexpr int32_t ZRL_COMPRESS_ZLIB = 0x400;
constexpr int32_t ZRL_ENCODE = 0x1;
constexpr int32_t ZRL_DECODE = 0x2;

// Stage layout: mode, input length, two reserved words, payload length, payload.
struct ZrlStageHeader
{
    static constexpr int kHeaderSize = 16;  // mode, input length, two reserved words
    static constexpr int kSize = 20;        // with the payload length that follows

    int32_t mode = 0;  // 0: stored as it is; else the sender's stage flags (0x400, 0x100)
    int32_t inputLength = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t payloadLength = 0;

    // Reads the fields from the front of bytes; fields past the end read as 0.
    static ZrlStageHeader Read(std::span<const uint8_t> bytes);
    void Write(uint8_t out[kSize]) const;
};

class CZrlZlibStage
{
public:
    virtual ~CZrlZlibStage() = default;
    // False unless flags hold 0x400. With bit 1 compresses (pieces of up to 32768 bytes, each
    // with a sync flush; the stream is never finished); else with bit 2 uncompresses with sync
    // flushes, failing on a corrupt stream or when the output would pass maxOutput. True when
    // the output is not empty.
    virtual bool Run(std::span<const uint8_t> input, std::vector<uint8_t>& output, int32_t flags,
                     size_t maxOutput = SIZE_MAX);
};

class CZrlAesStage
{
public:
    virtual ~CZrlAesStage() = default;
    // False unless flags hold 0x100 (outLength 0) and a key is given. outLength is set to the
    // input length rounded down to a multiple of 16, plus 16; a null output only reports it. With
    // bit 1 enciphers, else with bit 2 deciphers, else false.
    virtual bool Run(const uint8_t* key, int keyBits, std::span<const uint8_t> input, uint8_t* output,
                     size_t& outLength, int32_t flags);
};
