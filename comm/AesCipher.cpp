// CAesCipher on OpenSSL's EVP ECB ciphers with padding off (the block cipher only).
#include "comm/AesCipher.h"

#include <cstring>
#include <openssl/evp.h>

struct CAesCipher::Contexts
{
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    ~Contexts()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }
};

namespace {

bool RunBlocks(EVP_CIPHER_CTX* context, const uint8_t* input, size_t n, uint8_t* output)
{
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
    m_keyed = false;
    if (!key || keyBits <= 0)
        return false;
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
    if (!m_contexts->encrypt)
        m_contexts->encrypt = EVP_CIPHER_CTX_new();
    if (!m_contexts->decrypt)
        m_contexts->decrypt = EVP_CIPHER_CTX_new();
    if (!m_contexts->encrypt || !m_contexts->decrypt)
        return false;
    if (EVP_EncryptInit_ex(m_contexts->encrypt, cipher, nullptr, key, nullptr) != 1 ||
        EVP_DecryptInit_ex(m_contexts->decrypt, cipher, nullptr, key, nullptr) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(m_contexts->encrypt, 0);
    EVP_CIPHER_CTX_set_padding(m_contexts->decrypt, 0);
    m_keyed = true;
    return true;
}

bool CAesCipher::EncryptBlock(const uint8_t in[kBlock], uint8_t out[kBlock])
{
    return m_keyed && RunBlocks(m_contexts->encrypt, in, kBlock, out);
}

bool CAesCipher::DecryptBlock(const uint8_t in[kBlock], uint8_t out[kBlock])
{
    return m_keyed && RunBlocks(m_contexts->decrypt, in, kBlock, out);
}

bool CAesCipher::EncryptEcb(const uint8_t* input, size_t n, uint8_t* output, size_t& outLength)
{
    outLength = EcbOutputLength(n);
    if (!m_keyed || !output || (n && !input))
        return false;
    size_t whole = n / kBlock * kBlock;
    if (!RunBlocks(m_contexts->encrypt, input, whole, output))
        return false;
    if (whole < n) {
        uint8_t block[kBlock] = {};
        std::memcpy(block, input + whole, n - whole);
        return RunBlocks(m_contexts->encrypt, block, kBlock, output + whole);
    }
    // The extra block carries nothing: the receiver cuts to the input length.
    std::memset(output + whole, 0, kBlock);
    return true;
}

bool CAesCipher::DecryptEcb(const uint8_t* input, size_t n, uint8_t* output, size_t& outLength)
{
    outLength = EcbOutputLength(n);
    if (!m_keyed || !output || (n && !input))
        return false;
    size_t whole = n / kBlock * kBlock;
    if (!RunBlocks(m_contexts->decrypt, input, whole, output))
        return false;
    if (whole < n) {
        uint8_t block[kBlock] = {};
        std::memcpy(block, input + whole, n - whole);
        return RunBlocks(m_contexts->decrypt, block, kBlock, output + whole);
    }
    std::memset(output + whole, 0, kBlock);
    return true;
}
