// Envelope layout, frame building and checking, chunk streams and the incremental reader.
#include "comm/Frame.h"

#include "comm/FrameCrc.h"
#include "comm/ZrlLog.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Counted from the L word, the flag sits at 12 and the CRC behind it at 16, so the two fields fill
// bytes 12 to 19.
constexpr size_t kCrcFlagOffset = 4 + 8;  // from the L word
// 4 + 52 = 56; the chunk bytes follow at 60, which is kZrlFrameOverhead.
constexpr size_t kChunkLengthOffset = 4 + kZrlEnvelopeSize;

}  // namespace

void ZrlWriteEnvelope(const ZrlEnvelope& e, platform::ByteWriter& out, size_t offset)
{
    // The order here is the wire layout, since an entry's index times 4 is its offset: messageId
    // is entry 6 and lands at 24. It must stay in step with the offsets in ZrlReadEnvelope. The
    // cast of crc keeps its bits.
    const int32_t fields[13] = {e.kind,       e.sequence,   e.crcFlag,   int32_t(e.crc), e.reserved16,
                                e.reserved20, e.messageId,  e.partNumber, e.lastPart,     e.reserved36,
                                e.replyWanted, e.reserved44, e.reserved48};
    for (size_t i = 0; i < 13; ++i)
        out.PutI32(offset + 4 * i, fields[i]);
}

ZrlEnvelope ZrlReadEnvelope(const platform::ByteReader& in, size_t offset)
{
    ZrlEnvelope e;
    e.kind = in.I32(offset + 0);
    e.sequence = in.I32(offset + 4);
    e.crcFlag = in.I32(offset + 8);
    e.crc = in.U32(offset + 12);
    e.reserved16 = in.I32(offset + 16);
    e.reserved20 = in.I32(offset + 20);
    e.messageId = in.I32(offset + 24);
    e.partNumber = in.I32(offset + 28);
    e.lastPart = in.I32(offset + 32);
    e.reserved36 = in.I32(offset + 36);
    e.replyWanted = in.I32(offset + 40);
    e.reserved44 = in.I32(offset + 44);
    e.reserved48 = in.I32(offset + 48);
    return e;
}

bool ZrlFrameLengthAccepted(int64_t length, int maxChunk)
{
    // This length is let through so that Next can consume such a frame as BadFrame and go on,
    // instead of giving up the stream.
    if (length == 24)
        return true;
    // L counts the bytes after itself: 52 for the envelope, 4 for the chunk length, then the
    // chunk. So 57 is a chunk of one byte, and a maxChunk of 4000 allows up to 4056.
    return length >= 57 && length <= int64_t(maxChunk) + 56;
}

// Runs the CRC in three pieces, bytes 0 to 11, eight zeros in place of bytes 12 to 19, then the
// rest from 20, so the frame itself is neither copied nor changed.
uint32_t ZrlFrameCrc(std::span<const uint8_t> frame)
{
    static const uint8_t zeros[8] = {};
    // Below 20 bytes the flag and CRC fields are not both there to be replaced, so the bytes are
    // taken as they are.
    if (frame.size() < kCrcFlagOffset + 8)
        return Crc32Compute(frame.data(), frame.size());
    uint32_t crc = Crc32Update(0, frame.data(), kCrcFlagOffset);
    crc = Crc32Update(crc, zeros, sizeof zeros);
    return Crc32Update(crc, frame.data() + kCrcFlagOffset + 8, frame.size() - kCrcFlagOffset - 8);
}

bool ZrlBuildFrame(std::span<const uint8_t> chunk, const ZrlEnvelope& envelope, bool withCrc, CDataBuffer& out)
{
    if (chunk.size() > size_t(kZrlMaxChunk))
        return false;
    const int frameSize = kZrlFrameOverhead + int(chunk.size());
    // Kept as an offset, not an address, because growing the buffer may move its storage.
    const int start = out.Size();
    // Callers append many frames to one buffer: grow by doubling, not by the frame.
    if (start > INT_MAX - frameSize)
        return false;
    // With 1000 bytes held, a capacity of 1024 and a chunk of 100, 1160 bytes are needed and
    // max(1160, 2048) = 2048 is asked for.
    if (out.Capacity() < start + frameSize &&
        !out.Reserve(std::max(start + frameSize, out.Capacity() <= INT_MAX / 2 ? out.Capacity() * 2 : INT_MAX)))
        return false;
    uint8_t head[kZrlFrameOverhead] = {};
    platform::ByteWriter writer(head, sizeof head);
    // L leaves out its own 4 bytes: a chunk of 100 makes a frame of 160 and an L of 156.
    writer.PutI32(0, frameSize - 4);
    ZrlEnvelope sent = envelope;
    sent.crcFlag = 0;
    sent.crc = 0;
    ZrlWriteEnvelope(sent, writer, 4);
    writer.PutI32(kChunkLengthOffset, int32_t(chunk.size()));
    out.Append(head, sizeof head);
    if (!chunk.empty())
        out.Append(chunk);
    if (withCrc) {
        // The address is taken only now, after the appends. ZrlFrameCrc counts both fields as 0,
        // so a receiver gets the same value from the frame once they are filled in.
        std::span<uint8_t> frame(out.Data() + start, size_t(frameSize));
        uint32_t crc = ZrlFrameCrc(frame);
        platform::ByteWriter patch(frame);
        patch.PutI32(kCrcFlagOffset, 1);
        patch.PutU32(kCrcFlagOffset + 4, crc);
    }
    return true;
}

// Ten bytes with a maxChunk of 4 become chunks of 4, 4 and 2, or 22 bytes with their length words.
// The two buffers must be different ones, as out is emptied before in is read. An empty input
// gives 0 chunks; a maxChunk of 0 or less also gives 0 but leaves the input in place.
int SplitChunks(CDataBuffer& in, CDataBuffer& out, int maxChunk)
{
    out.Clear();
    if (maxChunk <= 0)
        return 0;
    const int size = in.Size();
    const uint8_t* data = in.Data();
    // One pass with an offset: taking chunks from the front one by one would move the rest
    // of a large message down for every chunk.
    int count = 0;
    uint8_t lengthWord[4];
    // Room for the largest possible number of chunks: 10 / 4 + 1 = 3 gives 10 + 12 = 22. An exact
    // multiple reserves one length word too many.
    out.Reserve(size + (size / maxChunk + 1) * 4);
    for (int offset = 0; offset < size;) {
        int n = size - offset > maxChunk ? maxChunk : size - offset;
        platform::ByteWriter(lengthWord, 4).PutI32(0, n);
        out.Append(lengthWord, 4);
        out.Append(data + offset, n);
        offset += n;
        ++count;
    }
    in.Clear();
    return count;
}

int JoinChunks(std::span<const uint8_t> in, CDataBuffer& out, int maxChunk)
{
    out.Clear();
    // The joined bytes cannot outnumber the input, so one reservation covers the whole loop.
    if (in.size() > size_t(INT_MAX) || !out.Reserve(int(in.size())))
        return 0;
    platform::ByteReader reader(in);
    size_t offset = 0;
    int count = 0;
    // A length word and at least one byte make 5; up to four bytes left at the end stop the loop
    // without an error.
    while (in.size() - offset >= 5) {
        int32_t length = reader.I32(offset);
        offset += 4;
        if (length < 0 || length > maxChunk) {
            ZrlLogPrintf("packet length error! len = %ld", long(length));
            // Out may still hold the chunks joined before the bad one, so callers must go by the
            // result. An empty input returns 0 too.
            return 0;
        }
        // Compared with what remains rather than by adding to the offset; offset never passes
        // in.size(), so the subtraction cannot wrap.
        if (size_t(length) > in.size() - offset) {
            ZrlLogPrintf("packet decompose error! len = %ld", long(length));
            return 0;
        }
        if (length > 0 && out.Append(in.data() + offset, length) != length) {
            ZrlLogPrintf("packet decompose error! len = %ld", long(length));
            return 0;
        }
        offset += size_t(length);
        ++count;
    }
    return count;
}

int JoinChunks(CDataBuffer& in, CDataBuffer& out, int maxChunk)
{
    int count = JoinChunks(in.Bytes(), out, maxChunk);
    // The input is emptied after a failed join as well, so a bad stream is not tried twice.
    in.Clear();
    return count;
}

// A limit outside 1 to 4000 is replaced by 4000.
CFrameReader::CFrameReader(int maxChunk) : m_maxChunk(maxChunk > 0 && maxChunk <= kZrlMaxChunk ? maxChunk : kZrlMaxChunk)
{
}

// The only way to use a reader again once a bad length has broken it.
void CFrameReader::Reset()
{
    m_bytes.clear();
    m_start = 0;
    m_broken = false;
}

void CFrameReader::Append(std::span<const uint8_t> bytes)
{
    if (m_broken || bytes.empty())
        return;
    // What is left before new bytes arrive is less than one frame, so this move stays small.
    if (m_start > 0) {
        // Chunks handed out by Next point into this storage and must be finished with before this
        // call.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

// Call repeatedly until NeedMore or BadLength; BadFrame means the next frame can still be asked
// for. The frame argument is filled only when the result is Frame.
CFrameReader::Status CFrameReader::Next(ZrlFrameView& frame)
{
    if (m_broken)
        return Status::BadLength;
    const size_t available = m_bytes.size() - m_start;
    if (available < 4)
        return Status::NeedMore;
    platform::ByteReader reader(m_bytes.data() + m_start, available);
    // Judged as soon as the word is here, before waiting for a body that may never come.
    const int64_t length = reader.I32(0);
    if (!ZrlFrameLengthAccepted(length, m_maxChunk)) {
        // The length is the only guide to where the next frame starts, so without a good one no
        // later byte can be placed.
        m_broken = true;
        m_bytes.clear();
        m_start = 0;
        return Status::BadLength;
    }
    const size_t frameSize = size_t(length) + 4;
    if (available < frameSize)
        return Status::NeedMore;
    std::span<const uint8_t> bytes(m_bytes.data() + m_start, frameSize);
    // Moved on before the content checks, so a frame that fails them is skipped and the next call
    // starts behind it.
    m_start += frameSize;
    // A 24-byte frame passes the length test but is shorter than an envelope.
    if (length < kZrlEnvelopeSize + 4)
        return Status::BadFrame;
    platform::ByteReader whole(bytes);
    ZrlEnvelope envelope = ZrlReadEnvelope(whole, 4);
    if (envelope.crcFlag != 0 && ZrlFrameCrc(bytes) != envelope.crc)
        return Status::BadFrame;
    // The chunk must fill the frame exactly; anything else would read past its end.
    const int64_t chunkLength = whole.I32(kChunkLengthOffset);
    // For an L of 156 the chunk length must be 100.
    if (chunkLength != length - 56)
        return Status::BadFrame;
    frame.length = int32_t(length);
    frame.envelope = envelope;
    frame.chunk = bytes.subspan(kZrlFrameOverhead);
    return Status::Frame;
}
