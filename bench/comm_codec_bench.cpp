// CRC-32 and the codec stages at the message sizes the protocol sees, with raw zlib crc32
// and raw OpenSSL AES-128-ECB in the same run for comparison.
#include "comm/AesCipher.h"
#include "comm/FrameCrc.h"
#include "comm/ZrlCodec.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <vector>
#include <zlib.h>

namespace {

// Sixteen bytes to match the 128 passed beside it. The raw OpenSSL run and the cipher and codec
// runs share this key, so they do the same work on the same input.
const uint8_t kKey[16] = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'S', 'e', 's', 's', 'K', 'e', 'y', '0', '1'};

std::vector<uint8_t> Message(size_t n)
{
    // Somewhat compressible, like game records: small numbers and repeated fields.
    std::vector<uint8_t> bytes(n);
    // The first four bytes of each 16 hold the block number modulo 16 and the other twelve are
    // zero: bytes 16 to 19 are 1, bytes 256 to 259 are 0 again. The pattern therefore repeats
    // every 256 bytes.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i % 16 < 4) ? (i / 16) & 0x0F : 0);
    return bytes;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // 28 and 4001 are not multiples of 16, so the list covers partial AES blocks as well as whole
    // ones.
    for (int n : {28, 208, 4000, 4001, 65536, 1048576})
        b->Arg(n);
}

void BM_Crc32_Ours(benchmark::State& state)
{
    std::vector<uint8_t> data = Message(size_t(state.range(0)));
    // Without DoNotOptimize the unused checksum could let the compiler drop the call being timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Compute(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32_Ours)->Apply(Sizes);

void BM_Crc32_RawZlib(benchmark::State& state)
{
    std::vector<uint8_t> data = Message(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32_RawZlib)->Apply(Sizes);

void BM_AesEcb_RawOpenSsl(benchmark::State& state)
{
    std::vector<uint8_t> data = Message(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size() + 32);
    for (auto _ : state) {
        // Key set-up included, as the stage does it per message.
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
        // With padding off, only whole blocks come out and no final call is needed to flush a
        // padded one.
        EVP_CIPHER_CTX_set_padding(context, 0);
        int written = 0;
        // The length is rounded down to whole blocks: 28 becomes 16, and 4001 becomes 4000.
        EVP_EncryptUpdate(context, out.data(), &written, data.data(), int(data.size() / 16 * 16));
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesEcb_RawOpenSsl)->Apply(Sizes);

void BM_AesEcb_Ours(benchmark::State& state)
{
    std::vector<uint8_t> data = Message(size_t(state.range(0)));
    std::vector<uint8_t> out(CAesCipher::EcbOutputLength(data.size()));
    for (auto _ : state) {
        // Built and keyed inside the loop, so that key set-up is timed here as it is in the raw
        // OpenSSL run.
        CAesCipher cipher;
        cipher.SetKey(kKey, 128);
        size_t length = 0;
        cipher.EncryptEcb(data.data(), data.size(), out.data(), length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesEcb_Ours)->Apply(Sizes);

void Codec(benchmark::State& state, int32_t cipher, int32_t compress, bool receive)
{
    std::vector<uint8_t> data = Message(size_t(state.range(0)));
    CDataBuffer encoded;
    encoded.Append(data.data(), int(data.size()));
    // Transform works in place, so the buffer now holds the encoded form. It is made once, outside
    // the timing, as the input for the receive runs.
    CZrlCodec(kKey, 128, cipher, compress).Transform(encoded, CZrlCodec::kSend);
    for (auto _ : state) {
        // A fresh buffer for each pass, because Transform overwrites it; reusing one would encode
        // or decode the previous result. The copy into it is timed in both directions.
        CDataBuffer buffer;
        if (receive)
            buffer.Append(encoded.Data(), encoded.Size());
        else
            buffer.Append(data.data(), int(data.size()));
        CZrlCodec codec(kKey, 128, cipher, compress);
        benchmark::DoNotOptimize(codec.Transform(buffer, receive ? CZrlCodec::kReceive : CZrlCodec::kSend));
    }
    // Counts the plain message size in both directions, even when compression makes the encoded
    // form shorter, so send and receive rates can be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Codec_SendCipher(benchmark::State& state) { Codec(state, ZRL_CIPHER_AES, 0, false); }
void BM_Codec_ReceiveCipher(benchmark::State& state) { Codec(state, ZRL_CIPHER_AES, 0, true); }
void BM_Codec_SendZlibCipher(benchmark::State& state) { Codec(state, ZRL_CIPHER_AES, ZRL_COMPRESS_ZLIB, false); }
void BM_Codec_ReceiveZlibCipher(benchmark::State& state) { Codec(state, ZRL_CIPHER_AES, ZRL_COMPRESS_ZLIB, true); }
BENCHMARK(BM_Codec_SendCipher)->Apply(Sizes);
BENCHMARK(BM_Codec_ReceiveCipher)->Apply(Sizes);
BENCHMARK(BM_Codec_SendZlibCipher)->Apply(Sizes);
BENCHMARK(BM_Codec_ReceiveZlibCipher)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
