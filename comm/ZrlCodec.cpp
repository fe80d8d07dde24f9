// Stage framing: headers in front of stored, compressed or enciphered payloads.
#include "comm/ZrlCodec.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Replaces the buffer with header, payload length and payload.
bool WriteStage(CDataBuffer& buffer, int32_t mode, int32_t inputLength, const uint8_t* payload, int payloadLength)
{
    ZrlStageHeader header;
    header.mode = mode;
    header.inputLength = inputLength;
    header.payloadLength = payloadLength;
    uint8_t front[ZrlStageHeader::kSize];
    header.Write(front);
    if (payloadLength > INT_MAX - ZrlStageHeader::kSize)
        return false;
    CDataBuffer out;
    if (!out.Reserve(ZrlStageHeader::kSize + payloadLength))
        return false;
    out.Append(front, ZrlStageHeader::kSize);
    if (payloadLength > 0 && out.Append(payload, payloadLength) != payloadLength)
        return false;
    buffer = std::move(out);
    return true;
}

bool WriteStored(CDataBuffer& buffer)
{
    // A fresh buffer copies forward once; moving the data up in place by 20 bytes is slower.
    return WriteStage(buffer, 0, buffer.Size(), buffer.Data(), buffer.Size());
}

// The bytes after the stage header (none when the buffer is shorter than a header).
std::span<const uint8_t> Rest(const CDataBuffer& buffer)
{
    if (buffer.Size() <= ZrlStageHeader::kSize)
        return {};
    return buffer.Bytes().subspan(ZrlStageHeader::kSize);
}

}  // namespace

void CZrlCodec::Init(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags)
{
    m_key = key;
    m_keyBits = keyBits;
    m_cipherFlags = cipherFlags;
    m_compressFlags = compressFlags;
}

bool CZrlCodec::Transform(CDataBuffer& buffer, int direction)
{
    if (direction == kSend)
        return CompressStage(buffer, kSend) && CipherStage(buffer, kSend);
    if (direction == kReceive)
        return CipherStage(buffer, kReceive) && CompressStage(buffer, kReceive);
    return false;
}

bool CZrlCodec::CompressStage(CDataBuffer& buffer, int direction)
{
    if (direction == kSend) {
        if (m_compressFlags == 0)
            return WriteStored(buffer);
        std::vector<uint8_t> stream;
        if (m_zlib.Run(buffer.Bytes(), stream, m_compressFlags | ZRL_ENCODE) && stream.size() <= size_t(INT_MAX))
            return WriteStage(buffer, m_compressFlags, buffer.Size(), stream.data(), int(stream.size()));
        // A stage that cannot compress sends the bytes as they are.
        return WriteStored(buffer);
    }
    if (direction != kReceive)
        return false;
    ZrlStageHeader header = ZrlStageHeader::Read(buffer.Bytes());
    std::span<const uint8_t> rest = Rest(buffer);
    if (header.mode == 0)
        return buffer.Assign(rest.data(), int(rest.size()));
    if (header.payloadLength < 0 || rest.size() != size_t(header.payloadLength) || header.inputLength < 0)
        return false;
    std::vector<uint8_t> plain;
    // The sender's input length bounds what the stream may yield, and so does the largest message
    // the library ever assembles: a forged length must not let a small stream inflate to gigabytes.
    size_t limit = std::min(size_t(header.inputLength), kZrlMaxDecodedBytes);
    if (!m_zlib.Run(rest, plain, header.mode | ZRL_DECODE, limit))
        return false;
    return buffer.Assign(plain.data(), int(plain.size()));
}

bool CZrlCodec::CipherStage(CDataBuffer& buffer, int direction)
{
    if (direction == kSend) {
        if (m_cipherFlags == 0)
            return WriteStored(buffer);
        size_t outLength = 0;
        std::span<const uint8_t> input = buffer.Bytes();
        m_aes.Run(m_key, m_keyBits, input, nullptr, outLength, m_cipherFlags | ZRL_ENCODE);
        if (outLength == 0 || outLength > size_t(INT_MAX - ZrlStageHeader::kSize))
            return false;
        // Encipher straight behind the header of the new buffer.
        CDataBuffer out;
        if (!out.Resize(ZrlStageHeader::kSize + int(outLength)))
            return false;
        if (!m_aes.Run(m_key, m_keyBits, input, out.PtrAt(ZrlStageHeader::kSize), outLength, m_cipherFlags | ZRL_ENCODE))
            return false;
        ZrlStageHeader header;
        header.mode = m_cipherFlags;
        header.inputLength = buffer.Size();
        header.payloadLength = int(outLength);
        header.Write(out.Data());
        buffer = std::move(out);
        return true;
    }
    if (direction != kReceive)
        return false;
    ZrlStageHeader header = ZrlStageHeader::Read(buffer.Bytes());
    std::span<const uint8_t> rest = Rest(buffer);
    if (header.mode == 0)
        return buffer.Assign(rest.data(), int(rest.size()));
    if (header.payloadLength < 0 || rest.size() != size_t(header.payloadLength))
        return false;
    if (header.inputLength < 0 || header.inputLength > header.payloadLength)
        return false;
    size_t outLength = 0;
    m_aes.Run(m_key, m_keyBits, rest, nullptr, outLength, header.mode | ZRL_DECODE);
    if (outLength == 0)
        return false;
    if (outLength > size_t(INT_MAX))
        return false;
    CDataBuffer plain;
    if (!plain.Resize(int(outLength)))
        return false;
    if (!m_aes.Run(m_key, m_keyBits, rest, plain.Data(), outLength, header.mode | ZRL_DECODE))
        return false;
    plain.Truncate(header.inputLength);
    buffer = std::move(plain);
    return true;
}
