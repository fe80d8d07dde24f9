/*
 * Checks the AES cipher and the two codec stages by known answers, exact layouts, round trips and
 * damaged input. Sending runs the compress stage and then the cipher stage, and receiving undoes
 * them in reverse. Each stage works in place on a CDataBuffer and writes a 20-byte header that
 * tells the receiver what was done, whatever the receiver's own flags are. Tests that look at one
 * stage call it directly, and those that need the same input twice copy the buffer first.
 */
#include "comm/AesCipher.h"
#include "comm/ZrlCodec.h"

#include "platform/ByteView.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

const uint8_t kKey[16] = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'S', 'e', 's', 's', 'K', 'e', 'y', '0', '1'};

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // The i / 13 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is 19.
    // Shifted blocks are thus noticed in a comparison.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i * 7 + i / 13) & 0xFF);
    return bytes;
}

CDataBuffer Buffer(const std::vector<uint8_t>& bytes)
{
    CDataBuffer buffer;
    buffer.Append(bytes.data(), int(bytes.size()));
    return buffer;
}

std::vector<uint8_t> Bytes(const CDataBuffer& buffer) { return {buffer.Bytes().begin(), buffer.Bytes().end()}; }

TEST(AesCipher, KnownAnswerBlock)
{
    uint8_t key[16], plain[16], out[16], back[16];
    std::iota(key, key + 16, 0);
    for (int i = 0; i < 16; ++i)
        plain[i] = uint8_t(i * 0x11);
    CAesCipher cipher;
    ASSERT_TRUE(cipher.SetKey(key, 128));
    ASSERT_TRUE(cipher.EncryptBlock(plain, out));
    // A fixed answer catches a mistake that encryption and decryption share, which a round trip
    // alone would hide.
    const uint8_t expected[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                  0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(expected, expected + 16));
    ASSERT_TRUE(cipher.DecryptBlock(out, back));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(plain, plain + 16));
    EXPECT_FALSE(cipher.SetKey(key, 140));  // 5 words: no such AES key
    // Key bits are rounded up to whole 32-bit words: 97 gives 4 words and works as a 128-bit key,
    // while 140 gives 5.
    EXPECT_TRUE(cipher.SetKey(key, 97));
}

TEST(AesCipher, EcbLengthsAndExtraBlock)
{
    CAesCipher cipher;
    ASSERT_TRUE(cipher.SetKey(kKey, 128));
    for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(48)}) {
        std::vector<uint8_t> in = Pattern(n), out(CAesCipher::EcbOutputLength(n)), back(out.size() + 16);
        size_t length = 0;
        ASSERT_TRUE(cipher.EncryptEcb(in.data(), n, out.data(), length));
        // Output grows to the next multiple of 16 above n, even when n is already one: 0 and 15
        // give 16, 16 and 17 give 32, 48 gives 64.
        EXPECT_EQ(length, n / 16 * 16 + 16);
        size_t enciphered = length;
        if (n % 16 == 0) {
            // For whole blocks the added one is written as plain zeros, not as enciphered zeros.
            // It is left out of the decryption below, which gets n bytes instead.
            EXPECT_EQ(std::vector<uint8_t>(out.end() - 16, out.end()), std::vector<uint8_t>(16, 0)) << n;
            enciphered = n;  // the extra block carries nothing
        }
        ASSERT_TRUE(cipher.DecryptEcb(out.data(), enciphered, back.data(), length));
        // Only the first n bytes are compared, because a partial last block decrypts to a full 16.
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + long(n)), in) << n;
    }
}

TEST(ZrlCodec, Encode28Bytes_Cipher_NoCompress_Gives84)
{
    std::vector<uint8_t> message = Pattern(28);
    CDataBuffer buffer = Buffer(message);
    CZrlCodec codec(kKey, 128, ZRL_CIPHER_AES, 0);
    ASSERT_TRUE(codec.Transform(buffer, CZrlCodec::kSend));
    // 28 + 20 = 48 leaves the compress stage, the cipher makes that 64, and its header brings it
    // to 84.
    ASSERT_EQ(buffer.Size(), 84);
    platform::ByteReader reader(buffer.Bytes());
    EXPECT_EQ(reader.I32(0), 0x100);
    EXPECT_EQ(reader.I32(4), 48);
    EXPECT_EQ(reader.I32(8), 0);
    EXPECT_EQ(reader.I32(12), 0);
    EXPECT_EQ(reader.I32(16), 64);
    // The zero block starts after the 20-byte header and 48 enciphered bytes, at 68.
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data() + 68, buffer.Data() + 84), std::vector<uint8_t>(16, 0));
    // The enciphered 48 bytes are the compress stage: (0, 28, 0, 0), 28, the message.
    CDataBuffer inner = Buffer(Bytes(buffer));
    CZrlCodec cipherOnly(kKey, 128, ZRL_CIPHER_AES, 0);
    ASSERT_TRUE(cipherOnly.CipherStage(inner, CZrlCodec::kReceive));
    ASSERT_EQ(inner.Size(), 48);
    platform::ByteReader stage(inner.Bytes());
    EXPECT_EQ(stage.I32(0), 0);
    EXPECT_EQ(stage.I32(4), 28);
    // With no compression the payload is as long as the input, so both length fields hold 28.
    EXPECT_EQ(stage.I32(16), 28);
    EXPECT_EQ(std::vector<uint8_t>(inner.Data() + 20, inner.Data() + 48), message);
    ASSERT_TRUE(codec.Transform(buffer, CZrlCodec::kReceive));
    EXPECT_EQ(Bytes(buffer), message);
}

TEST(ZrlCodec, RoundTripsEveryCombinationAndSize)
{
    const int32_t kFlags[][2] = {{0, 0}, {ZRL_CIPHER_AES, 0}, {0, ZRL_COMPRESS_ZLIB}, {ZRL_CIPHER_AES, ZRL_COMPRESS_ZLIB}};
    // 4000 is the chunk size used for frames, and 32768 and 32769 lie on either side of zlib's 32
    // KiB window.
    for (size_t n : {size_t(1), size_t(28), size_t(4000), size_t(32768), size_t(32769), size_t(200000)}) {
        for (const auto& flags : kFlags) {
            std::vector<uint8_t> message = Pattern(n);
            CDataBuffer buffer = Buffer(message);
            CZrlCodec sender(kKey, 128, flags[0], flags[1]);
            ASSERT_TRUE(sender.Transform(buffer, CZrlCodec::kSend));
            // The receiver's own settings do not matter: each header says what was done.
            CZrlCodec receiver(kKey, 128, 0, 0);
            ASSERT_TRUE(receiver.Transform(buffer, CZrlCodec::kReceive)) << n << " " << flags[0] << " " << flags[1];
            EXPECT_EQ(Bytes(buffer), message) << n;
        }
    }
}

TEST(ZrlCodec, CompressedStream_EndsWithSyncFlush_NoTrailer)
{
    std::vector<uint8_t> message(1000, 'a');
    CZrlZlibStage stage;
    std::vector<uint8_t> stream;
    ASSERT_TRUE(stage.Run(message, stream, ZRL_COMPRESS_ZLIB | ZRL_ENCODE));
    // Two header bytes and the four-byte flush marker are the least there can be. The check also
    // keeps stream.end() - 4 within the vector.
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    // This marker is an empty stored block. No checksum follows it, so inflate never reports the
    // end of the stream, and the decoder has to accept that as success.
    EXPECT_EQ(std::vector<uint8_t>(stream.end() - 4, stream.end()), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
    std::vector<uint8_t> plain;
    ASSERT_TRUE(stage.Run(stream, plain, ZRL_COMPRESS_ZLIB | ZRL_DECODE));
    EXPECT_EQ(plain, message);
    EXPECT_FALSE(stage.Run(message, stream, ZRL_ENCODE));  // no 0x400
}

TEST(ZrlCodec, ReceiveMode0_ReturnsRestEvenWithLocalCipher)
{
    CDataBuffer buffer = Buffer(Pattern(40));
    CZrlCodec plain(nullptr, 0, 0, 0);
    ASSERT_TRUE(plain.CipherStage(buffer, CZrlCodec::kSend));
    CZrlCodec local(kKey, 128, ZRL_CIPHER_AES, 0);
    // The header's mode 0 decides, not the local AES flag. Deciphering here would turn plain bytes
    // into noise.
    ASSERT_TRUE(local.CipherStage(buffer, CZrlCodec::kReceive));
    EXPECT_EQ(Bytes(buffer), Pattern(40));
}

// A stage header with the given fields followed by payload bytes.
CDataBuffer Stage(int32_t mode, int32_t inputLength, int32_t payloadLength, const std::vector<uint8_t>& payload)
{
    // The payload's real size may differ from payloadLength; the mismatch cases below are made
    // that way.
    ZrlStageHeader header;
    header.mode = mode;
    header.inputLength = inputLength;
    header.payloadLength = payloadLength;
    uint8_t front[ZrlStageHeader::kSize];
    header.Write(front);
    CDataBuffer buffer;
    buffer.Append(front, sizeof front);
    buffer.Append(payload.data(), int(payload.size()));
    return buffer;
}

TEST(ZrlCodec, ReceiveRejectsBadStageHeaders)
{
    CZrlCodec codec(kKey, 128, 0, 0);
    // Each row breaks one rule. An input length of 33 cannot come out of 32 payload bytes, 48 or
    // 12 bytes are claimed where 32 or 11 follow, and each stage is given the other one's mode
    // bit. In the last row the header agrees with the payload, but the bytes are no zlib stream.
    struct Case
    {
        const char* what;
        bool cipher;
        int32_t mode, inputLength, payloadLength;
        size_t bytes;
    } cases[] = {
        {"cipher input above payload", true, 0x100, 33, 32, 32},
        {"cipher negative input", true, 0x100, -1, 32, 32},
        {"cipher payload length mismatch", true, 0x100, 16, 48, 32},
        {"cipher mode without AES", true, 0x400, 16, 32, 32},
        {"compress payload length mismatch", false, 0x400, 10, 12, 11},
        {"compress mode without zlib", false, 0x100, 10, 11, 11},
        {"compress garbage stream", false, 0x400, 10, 11, 11},
    };
    for (const Case& c : cases) {
        CDataBuffer buffer = Stage(c.mode, c.inputLength, c.payloadLength, Pattern(c.bytes));
        bool ok = c.cipher ? codec.CipherStage(buffer, CZrlCodec::kReceive) : codec.CompressStage(buffer, CZrlCodec::kReceive);
        EXPECT_FALSE(ok) << c.what;
    }
    CDataBuffer buffer;
    // 3 is neither kSend nor kReceive, so the direction itself is refused.
    EXPECT_FALSE(codec.Transform(buffer, 3));
}

TEST(ZrlCodec, InflateOutput_IsCappedAtInputLength)
{
    std::vector<uint8_t> message(5000, 'q');
    CDataBuffer buffer = Buffer(message);
    CZrlCodec codec(nullptr, 0, 0, ZRL_COMPRESS_ZLIB);
    ASSERT_TRUE(codec.CompressStage(buffer, CZrlCodec::kSend));
    ASSERT_EQ(platform::ByteReader(buffer.Bytes()).I32(0), 0x400);
    // The stage replaces the buffer's content, so the honest header is tried on a copy and the
    // original is kept for the altered one.
    CDataBuffer exact = Buffer(Bytes(buffer));
    EXPECT_TRUE(codec.CompressStage(exact, CZrlCodec::kReceive));
    EXPECT_EQ(exact.Size(), 5000);
    // Offset 4 holds the input length. Claiming 4999 for a stream of 5000 has to fail, not return
    // a shortened message.
    platform::ByteWriter(buffer.Data(), 20).PutI32(4, 4999);  // claims less than the stream yields
    EXPECT_FALSE(codec.CompressStage(buffer, CZrlCodec::kReceive));
}

TEST(ZrlCodec, InflateOutput_IsCappedAtTheLargestMessageWhateverTheHeaderClaims)
{
    // Streams of zeros with a header that claims 2 GiB: the largest message passes, one byte more fails.
    CZrlCodec codec(nullptr, 0, 0, ZRL_COMPRESS_ZLIB);
    for (size_t size : {kZrlMaxDecodedBytes, kZrlMaxDecodedBytes + 1}) {
        CDataBuffer buffer = Buffer(std::vector<uint8_t>(size, 0));
        ASSERT_TRUE(codec.CompressStage(buffer, CZrlCodec::kSend));
        // With a claim this large the header's own limit plays no part, and only the fixed maximum
        // can stop the output.
        platform::ByteWriter(buffer.Data(), 20).PutI32(4, 0x7FFFFFFF);
        EXPECT_EQ(codec.CompressStage(buffer, CZrlCodec::kReceive), size == kZrlMaxDecodedBytes) << size;
    }
}

TEST(ZrlCodec, CompressFlagsWithoutZlib_FallBackToStored)
{
    CDataBuffer buffer = Buffer(Pattern(30));
    // 0x200 is not the zlib bit 0x400, so the stage stores the 30 bytes and writes mode 0. A
    // receiver can then read them without zlib.
    CZrlCodec codec(nullptr, 0, 0, 0x200);
    ASSERT_TRUE(codec.CompressStage(buffer, CZrlCodec::kSend));
    platform::ByteReader reader(buffer.Bytes());
    EXPECT_EQ(reader.I32(0), 0);
    EXPECT_EQ(reader.I32(16), 30);
}

TEST(ZrlCodec, AesStage_NeedsCipherBitAndKey)
{
    // 32 input bytes are whole blocks and gain an extra one, hence room for 48.
    std::vector<uint8_t> input = Pattern(32), output(48);
    CZrlAesStage stage;
    size_t length = 0;
    EXPECT_FALSE(stage.Run(kKey, 128, input, output.data(), length, 0x002));
    // 0x102 joins the cipher bit 0x100 and the direction bit 0x002. The calls around it leave out
    // one or the other and fail.
    EXPECT_TRUE(stage.Run(kKey, 128, input, output.data(), length, 0x102));
    EXPECT_EQ(length, 48u);
    // A null output asks for the length alone, which lets a caller size its buffer before the real
    // run.
    EXPECT_TRUE(stage.Run(kKey, 128, input, nullptr, length, 0x102));  // length only
    EXPECT_FALSE(stage.Run(nullptr, 128, input, output.data(), length, 0x102));
    EXPECT_FALSE(stage.Run(kKey, 128, input, output.data(), length, 0x100));  // no direction
    // A cipher stage whose receiver has no key fails instead of deciphering with nothing.
    CDataBuffer buffer = Buffer(Pattern(28));
    CZrlCodec sender(kKey, 128, ZRL_CIPHER_AES, 0);
    ASSERT_TRUE(sender.CipherStage(buffer, CZrlCodec::kSend));
    CZrlCodec keyless(nullptr, 0, 0, 0);
    EXPECT_FALSE(keyless.CipherStage(buffer, CZrlCodec::kReceive));
    CDataBuffer plain = Buffer(Pattern(28));
    CZrlCodec keylessSender(nullptr, 0, ZRL_CIPHER_AES, 0);
    EXPECT_FALSE(keylessSender.CipherStage(plain, CZrlCodec::kSend));
}

TEST(ZrlCodec, ShortBuffer_ReadsMissingFieldsAsZero)
{
    CZrlCodec codec(kKey, 128, 0, 0);
    CDataBuffer buffer;
    // The explicit count is needed because the text begins with zero bytes, which would end it at
    // length 0.
    buffer.Append("\0\0\0\0ab", 6);  // mode 0, then too short for a header
    EXPECT_TRUE(codec.CipherStage(buffer, CZrlCodec::kReceive));
    // Six bytes are fewer than the 20 of a header, so no payload remains. The stage still
    // succeeds, with an empty result.
    EXPECT_EQ(buffer.Size(), 0);
}

}  // namespace
