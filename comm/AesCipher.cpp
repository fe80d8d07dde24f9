// CAesCipher on OpenSSL's EVP ECB ciphers with padding off (the block cipher only).
#include "comm/AesCipher.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>

// Runs AES on whole 16-byte blocks through two OpenSSL contexts, one per direction, and builds the
// class's own partial-block and extra-block rules on top. SetKey only stores the cipher and key
// bytes and marks both contexts stale; Get then keys a context when its direction is next needed.
// The block and ECB calls pass that context to RunBlocks, which reports a null context as failure,
// so SetKey must succeed before they can.
struct CAesCipher::Contexts
{
    // Each direction's schedule is built when that direction is first used: a codec call
    // only ever goes one way.
    const EVP_CIPHER* cipher = nullptr;
    uint8_t key[32] = {};
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    bool encryptReady = false;
    bool decryptReady = false;

    EVP_CIPHER_CTX* Get(bool forEncrypt)
    {
        // References, so that a context created below is stored in the member and reused after
        // later key changes.
        EVP_CIPHER_CTX*& context = forEncrypt ? encrypt : decrypt;
        bool& ready = forEncrypt ? encryptReady : decryptReady;
        if (ready)
            return context;
        if (!context)
            context = EVP_CIPHER_CTX_new();
        if (!context)
            return nullptr;
        int ok = forEncrypt ? EVP_EncryptInit_ex(context, cipher, nullptr, key, nullptr)
                            : EVP_DecryptInit_ex(context, cipher, nullptr, key, nullptr);
        // ready stays false here, so the next call tries to key the context again.
        if (ok != 1)
            return nullptr;
        // With padding on, EVP would hold back the last block when deciphering, and RunBlocks
        // would see fewer bytes written than it fed.
        EVP_CIPHER_CTX_set_padding(context, 0);
        ready = true;
        return context;
    }
    ~Contexts()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
        // OPENSSL_cleanse is not optimised away, as a plain memset before destruction may be.
        OPENSSL_cleanse(key, sizeof key);
    }
};

namespace {

// n must be a multiple of 16. With n = 0 it succeeds without touching either pointer, which lets
// the ECB calls take empty input.
bool RunBlocks(EVP_CIPHER_CTX* context, const uint8_t* input, size_t n, uint8_t* output)
{
    if (!context)
        return false;
    // EVP counts in int; feed large inputs in slices of whole blocks.
    constexpr size_t kSlice = size_t(1) << 30;
    while (n > 0) {
        size_t slice = n < kSlice ? n : kSlice;
        int written = 0;
        if (EVP_CipherUpdate(context, output, &written, input, int(slice)) != 1 || size_t(written) != slice)
            return false;
        input += slice;
        output += slice;
        n -= slice;
    }
    return true;
}

}  // namespace

CAesCipher::CAesCipher() : m_contexts(std::make_unique<Contexts>()) {}

CAesCipher::~CAesCipher() = default;

bool CAesCipher::SetKey(const uint8_t* key, int keyBits)
{
    // Cleared first, so a refused key leaves the object unkeyed instead of still using the
    // previous one.
    m_keyed = false;
    if (!key || keyBits <= 0)
        return false;
    // 128 bits give 4 words, and so do 100 bits: (100 + 31) / 32 = 4. The caller must then supply
    // all 16 key bytes.
    int words = (keyBits + 31) / 32;
    const EVP_CIPHER* cipher = nullptr;
    if (words == 4)
        cipher = EVP_aes_128_ecb();
    else if (words == 6)
        cipher = EVP_aes_192_ecb();
    else if (words == 8)
        cipher = EVP_aes_256_ecb();
    else
        return false;
    m_contexts->cipher = cipher;
    std::memcpy(m_contexts->key, key, size_t(words) * 4);
    m_contexts->encryptReady = false;
    m_contexts->decryptReady = false;
    m_keyed = true;
    return true;
}

bool CAesCipher::EncryptBlock(const uint8_t in[kBlock], uint8_t out[kBlock])
{
    return m_keyed && RunBlocks(m_contexts->Get(true), in, kBlock, out);
}

bool CAesCipher::DecryptBlock(const uint8_t in[kBlock], uint8_t out[kBlock])
{
    return m_keyed && RunBlocks(m_contexts->Get(false), in, kBlock, out);
}

bool CAesCipher::EncryptEcb(const uint8_t* input, size_t n, uint8_t* output, size_t& outLength)
{
    // Set before the checks, so the length is known even when the call fails.
    outLength = EcbOutputLength(n);
    if (!m_keyed || !output || (n && !input))
        return false;
    size_t whole = n / kBlock * kBlock;
    if (!RunBlocks(m_contexts->Get(true), input, whole, output))
        return false;
    // For n = 20, whole is 16; the last 4 bytes get 12 zeros and outLength is 32.
    if (whole < n) {
        uint8_t block[kBlock] = {};
        std::memcpy(block, input + whole, n - whole);
        return RunBlocks(m_contexts->Get(true), block, kBlock, output + whole);
    }
    // The extra block carries nothing: the receiver cuts to the input length.
    std::memset(output + whole, 0, kBlock);
    return true;
}

// The plain length is not stored in the data, so the caller must know it to cut the result.
bool CAesCipher::DecryptEcb(const uint8_t* input, size_t n, uint8_t* output, size_t& outLength)
{
    outLength = EcbOutputLength(n);
    if (!m_keyed || !output || (n && !input))
        return false;
    size_t whole = n / kBlock * kBlock;
    if (!RunBlocks(m_contexts->Get(false), input, whole, output))
        return false;
    if (whole < n) {
        uint8_t block[kBlock] = {};
        std::memcpy(block, input + whole, n - whole);
        return RunBlocks(m_contexts->Get(false), block, kBlock, output + whole);
    }
    std::memset(output + whole, 0, kBlock);
    return true;
}
