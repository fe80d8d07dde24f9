// zlib and AES stages.
#include "comm/ZrlStages.h"

#include "comm/AesCipher.h"
#include "platform/ByteView.h"

#include <climits>
#include <zlib.h>

// Compresses or enciphers byte buffers, undoes both, and reads and writes the 20-byte header that
// describes a stage's payload. Both Run methods demand their own stage flag, then take the
// direction from the flags, and encoding wins when both direction bits are set. Each call builds
// its own zlib stream or cipher, so no state carries over from one buffer to the next. Neither Run
// touches a header; pairing the two is left to the caller.
ZrlStageHeader ZrlStageHeader::Read(std::span<const uint8_t> bytes)
{
    platform::ByteReader reader(bytes);
    ZrlStageHeader header;
    header.mode = reader.I32(0);
    header.inputLength = reader.I32(4);
    header.reserved1 = reader.I32(8);
    header.reserved2 = reader.I32(12);
    header.payloadLength = reader.I32(16);
    return header;
}

// The offsets must stay in step with Read. The array parameter is only a pointer, so the caller
// has to supply all 20 bytes.
void ZrlStageHeader::Write(uint8_t out[kSize]) const
{
    platform::ByteWriter writer(out, kSize);
    writer.PutI32(0, mode);
    writer.PutI32(4, inputLength);
    writer.PutI32(8, reserved1);
    writer.PutI32(12, reserved2);
    writer.PutI32(16, payloadLength);
}

namespace {

constexpr size_t kDeflatePiece = 32768;
constexpr size_t kDeflateWindow = 4096;
constexpr size_t kInflatePiece = 4096;
constexpr size_t kInflateWindow = 32768;

// Feeds the input in pieces, each closed by a sync flush: 70000 bytes go in as 32768, 32768 and
// 4464. Empty input never enters the loop and succeeds with no output, which Run then reports as
// false.
bool Compress(std::span<const uint8_t> input, std::vector<uint8_t>& output)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    bool ok = true;
    uint8_t window[kDeflateWindow];
    for (size_t offset = 0; ok && offset < input.size(); offset += kDeflatePiece) {
        size_t piece = input.size() - offset < kDeflatePiece ? input.size() - offset : kDeflatePiece;
        stream.next_in = const_cast<Bytef*>(input.data() + offset);
        stream.avail_in = uInt(piece);
        // Drain into windows until one is not filled: then the flush is complete.
        do {
            stream.next_out = window;
            stream.avail_out = sizeof window;
            int result = deflate(&stream, Z_SYNC_FLUSH);
            // Z_BUF_ERROR only means no progress was possible, as when the previous call filled
            // the window exactly and left nothing to flush.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            output.insert(output.end(), window, window + (sizeof window - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    // Ended without Z_FINISH: the stream carries no final block and no Adler-32 trailer.
    deflateEnd(&stream);
    return ok;
}

// Running out of input without reaching a stream end counts as success, because Compress never
// writes one. If an end does come, the input after it is ignored.
bool Uncompress(std::span<const uint8_t> input, std::vector<uint8_t>& output, size_t maxOutput)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    bool ok = true;
    bool ended = false;
    std::vector<uint8_t> window(kInflateWindow);
    for (size_t offset = 0; ok && !ended && offset < input.size(); offset += kInflatePiece) {
        size_t piece = input.size() - offset < kInflatePiece ? input.size() - offset : kInflatePiece;
        stream.next_in = const_cast<Bytef*>(input.data() + offset);
        stream.avail_in = uInt(piece);
        do {
            stream.next_out = window.data();
            stream.avail_out = uInt(window.size());
            int result = inflate(&stream, Z_SYNC_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                ok = false;  // corrupt data, a dictionary we do not have, or no memory
                break;
            }
            size_t produced = window.size() - stream.avail_out;
            // The output never grows past maxOutput, so the subtraction cannot wrap. With a limit
            // of 100 and 90 bytes held, a window of 11 fails before it is appended.
            if (produced > maxOutput - output.size()) {
                ok = false;  // more than the sender said it compressed
                break;
            }
            output.insert(output.end(), window.data(), window.data() + produced);
        } while (stream.avail_out == 0 && !ended);
    }
    inflateEnd(&stream);
    return ok;
}

}  // namespace

// The output is cleared first, so input must not view its storage. The limit applies to decoding
// only.
bool CZrlZlibStage::Run(std::span<const uint8_t> input, std::vector<uint8_t>& output, int32_t flags, size_t maxOutput)
{
    output.clear();
    if (!(flags & ZRL_COMPRESS_ZLIB))
        return false;
    bool ok = false;
    if (flags & ZRL_ENCODE)
        ok = Compress(input, output);
    else if (flags & ZRL_DECODE)
        ok = Uncompress(input, output, maxOutput);
    if (!ok)
        output.clear();
    return ok && !output.empty();
}

bool CZrlAesStage::Run(const uint8_t* key, int keyBits, std::span<const uint8_t> input, uint8_t* output,
                       size_t& outLength, int32_t flags)
{
    if (!(flags & ZRL_CIPHER_AES)) {
        outLength = 0;
        return false;
    }
    // Set before the direction and key are checked, so a caller can pass a null output and no key
    // to learn the buffer size: 20 input bytes give 32, and 16 also give 32.
    outLength = CAesCipher::EcbOutputLength(input.size());
    if (!(flags & (ZRL_ENCODE | ZRL_DECODE)))
        return false;
    if (!output)
        return true;
    // Without a key there is nothing sound to encipher or decipher with.
    if (!key || keyBits <= 0)
        return false;
    CAesCipher cipher;
    if (!cipher.SetKey(key, keyBits))
        return false;
    if (flags & ZRL_ENCODE)
        return cipher.EncryptEcb(input.data(), input.size(), output, outLength);
    return cipher.DecryptEcb(input.data(), input.size(), output, outLength);
}
