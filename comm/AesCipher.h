// AES (FIPS-197) in ECB mode over the block cipher of OpenSSL's libcrypto, with the
// library's own rules for a final partial block and the extra block after whole blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CAesCipher
{
public:
    static constexpr int kBlock = 16;

    CAesCipher();
    virtual ~CAesCipher();
    CAesCipher(const CAesCipher&) = delete;
    CAesCipher& operator=(const CAesCipher&) = delete;

    // Key length from the bits rounded up to 32-bit words: 4, 6 or 8 words (AES-128, -192,
    // -256); the key bytes are read from key in order. Other lengths are refused.
    virtual bool SetKey(const uint8_t* key, int keyBits);
    virtual bool EncryptBlock(const uint8_t in[kBlock], uint8_t out[kBlock]);
    virtual bool DecryptBlock(const uint8_t in[kBlock], uint8_t out[kBlock]);

    // Output length of both ECB runs: n rounded down to a multiple of 16, plus 16.
    static size_t EcbOutputLength(size_t n) { return n / kBlock * kBlock + kBlock; }
    // Enciphers every full block; a final partial block is zero-padded and enciphered; after
    // whole blocks (n a multiple of 16, 0 included) one block of 16 zero bytes follows, not
    // enciphered. output must hold EcbOutputLength(n) bytes.
    bool EncryptEcb(const uint8_t* input, size_t n, uint8_t* output, size_t& outLength);
    // Deciphers every full block; a final partial block (only malformed input has one) is
    // zero-padded first; the extra block after whole blocks is written as zeros.
    bool DecryptEcb(const uint8_t* input, size_t n, uint8_t* output, size_t& outLength);

    bool HasKey() const { return m_keyed; }

private:
    struct Contexts;
    std::unique_ptr<Contexts> m_contexts;
    bool m_keyed = false;
};
