// Message and reply reassembly state machines.
#include "comm/FrameAssembly.h"

#include "comm/ZrlLog.h"

namespace {

// Adds one part in the form JoinChunks reads: part 1 starts the buffer afresh with the source
// record, and each part follows as a length word and its bytes.
void AppendPart(std::vector<uint8_t>& buffer, const ZrlFrameView& frame, const ZrlSource& first)
{
    if (frame.envelope.partNumber == 1) {
        buffer.clear();
        // Works on a copy, so the caller's record stays as it was; the id and the reply wish come
        // from the part's own envelope.
        ZrlSource source = first;
        source.messageId = frame.envelope.messageId;
        source.replyWanted = frame.envelope.replyWanted;
        source.reserved[0] = source.reserved[1] = 0;
        uint8_t record[kZrlSourceSize];
        ZrlWriteSource(source, record);
        buffer.insert(buffer.end(), record, record + kZrlSourceSize);
    }
    uint8_t lengthWord[4];
    platform::ByteWriter(lengthWord, 4).PutI32(0, int32_t(frame.chunk.size()));
    buffer.insert(buffer.end(), lengthWord, lengthWord + 4);
    buffer.insert(buffer.end(), frame.chunk.begin(), frame.chunk.end());
}

// The 4 is the length word AppendPart writes before the chunk. Tested before appending, so a part
// that would pass the limit is not stored.
bool Oversized(const std::vector<uint8_t>& buffer, const ZrlFrameView& frame)
{
    return buffer.size() + frame.chunk.size() + 4 > kZrlMaxAssembledBytes;
}

}  // namespace

// The assemblers use 0 for no message and no part yet, so ids and part numbers must start at 1.
bool ZrlFrameHeaderValid(const ZrlEnvelope& envelope)
{
    return (envelope.kind == ZRL_FRAME_MESSAGE || envelope.kind == ZRL_FRAME_REPLY) && envelope.messageId > 0 &&
           envelope.partNumber > 0;
}

void CMessageAssembler::Reset()
{
    m_buffer.clear();
    m_current = 0;
    m_last = 0;
}

// After Complete the caller must call Reset before the next message: m_current still holds the old
// id, so part 1 of the following message would be Dropped.
CMessageAssembler::Result CMessageAssembler::Add(const ZrlFrameView& frame, const ZrlSource& first)
{
    const ZrlEnvelope& e = frame.envelope;
    if (m_current == 0) {
        if (e.partNumber != 1)
            return Result::Ignored;
        m_current = e.messageId;
    } else if (e.messageId != m_current || e.partNumber != m_last + 1) {
        // A frame that interrupts an unfinished message is lost together with it.
        Reset();
        return Result::Dropped;
    }
    if (Oversized(m_buffer, frame)) {
        ZrlLogPrintf("message %ld too long, dropped", long(m_current));
        Reset();
        return Result::Dropped;
    }
    // Only the next number is accepted from here: after part 2 comes 3, and a 4 or a second 2
    // drops the message.
    m_last = e.partNumber;
    AppendPart(m_buffer, frame, first);
    return e.lastPart ? Result::Complete : Result::Appended;
}

CReplyAssembler::CReplyAssembler() = default;

// A reply already stored is left alone, as Take tells it apart by its id. With id 0 the event
// keeps its state too.
void CReplyAssembler::Arm(int32_t messageId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_buffer.clear();
    m_expected = messageId;
    m_parts = 0;
    if (messageId != 0)
        m_replyEvent.Reset();
}

void CReplyAssembler::Get(int32_t& messageId, int32_t& parts) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    messageId = m_expected;
    parts = m_parts;
}

// Ids are compared by order: while 12 is awaited, a part for 11 is ignored as late, and one for 13
// fails and ends the wait. After Complete the id stays awaited, because Deliver still has to match
// it.
CReplyAssembler::Result CReplyAssembler::Add(const ZrlFrameView& frame, const ZrlSource& first,
                                             std::vector<uint8_t>& completed)
{
    const ZrlEnvelope& e = frame.envelope;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_expected == 0)
        return Result::Fail;
    if (e.messageId < m_expected)
        return Result::Ignored;
    if (e.messageId > m_expected) {
        m_buffer.clear();
        m_expected = 0;
        m_parts = 0;
        return Result::Fail;
    }
    // With two parts held, part 2 is ignored as a repeat, 3 is taken and 4 is a gap that fails the
    // reply.
    if (e.partNumber <= m_parts)
        return Result::Ignored;
    if (e.partNumber > m_parts + 1 || Oversized(m_buffer, frame)) {
        m_buffer.clear();
        m_expected = 0;
        m_parts = 0;
        return Result::Fail;
    }
    ++m_parts;
    AppendPart(m_buffer, frame, first);
    if (!e.lastPart)
        return Result::Appended;
    // Hands the bytes over without copying; the clear then removes whatever the caller's vector
    // held before.
    completed.swap(m_buffer);
    m_buffer.clear();
    return Result::Complete;
}

bool CReplyAssembler::Deliver(int32_t messageId, ZrlMessage&& reply)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock is free between Add and Deliver, so another id may have been armed meanwhile; a
    // reply for the old one must not wake the new request.
    if (messageId == 0 || messageId != m_expected)
        return false;
    m_stored = std::move(reply);
    m_storedId = messageId;
    m_buffer.clear();
    m_expected = 0;
    m_parts = 0;
    // Set under the lock: a sender arming the next id resets the event after this, never before.
    m_replyEvent.Set();
    return true;
}

// An id of 0 marks the empty slot, so asking for 0 takes nothing. A reply with another id stays
// stored.
bool CReplyAssembler::Take(int32_t messageId, ZrlMessage& out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_storedId == 0 || m_storedId != messageId)
        return false;
    out = std::move(m_stored);
    // A moved-from message has no dependable content, so the slot gets a fresh one.
    m_stored = ZrlMessage();
    m_storedId = 0;
    return true;
}
