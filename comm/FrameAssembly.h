// Reassembly of multi-part messages and replies from checked frames. Each assembled buffer
// holds the 24-byte source record of its first part and then the message's chunk stream.
#pragma once

#include "comm/Frame.h"
#include "comm/ZrlMessage.h"
#include "platform/Event.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// Beyond this a message is not followed further: a server that never ends a message must not
// make us hold its parts without bound.
constexpr size_t kZrlMaxAssembledBytes = 32u * 1024 * 1024;

// Kind 1 or 2, message id and part number positive.
bool ZrlFrameHeaderValid(const ZrlEnvelope& envelope);

// Pushed messages (kind 1); used by the worker thread alone.
class CMessageAssembler
{
public:
    enum class Result
    {
        Ignored,   // a stray part with no message begun
        Appended,  // one more part of the current message
        Complete,  // the last part arrived; Assembled() holds the message until Reset()
        Dropped,   // the frame broke the sequence; it and the unfinished message are lost
    };

    // first: the source record written in front of a message's first part.
    Result Add(const ZrlFrameView& frame, const ZrlSource& first);
    std::span<const uint8_t> Assembled() const { return m_buffer; }
    void Reset();
    int32_t CurrentId() const { return m_current; }
    int32_t LastPart() const { return m_last; }

private:
    std::vector<uint8_t> m_buffer;
    int32_t m_current = 0;
    int32_t m_last = 0;
};

// Replies (kind 2) and the slot the waiting request takes its reply from. The sender arms it
// from the owner's thread, the worker fills it; all state sits under one lock, so a reply
// that completes while the next request is being armed cannot be mistaken for that one's.
class CReplyAssembler
{
public:
    enum class Result
    {
        Ignored,   // a stale reply or a repeated part
        Appended,
        Complete,  // `completed` holds the whole reply
        Fail,      // no reply awaited, a later id, or a gap in the parts: a read error
    };

    CReplyAssembler();

    // Clears the parts, awaits the given id (0 = none) and resets the reply event, in that
    // order, before the request's first frame leaves.
    void Arm(int32_t messageId);
    void Get(int32_t& messageId, int32_t& parts) const;
    Result Add(const ZrlFrameView& frame, const ZrlSource& first, std::vector<uint8_t>& completed);

    // Keeps the decoded reply and wakes the request, but only when its id is still the one
    // awaited; afterwards nothing is awaited. False (reply dropped) otherwise.
    bool Deliver(int32_t messageId, ZrlMessage&& reply);
    // The stored reply when it answers messageId; it is handed over and the slot emptied.
    bool Take(int32_t messageId, ZrlMessage& out);
    platform::Event& ReplyEvent() { return m_replyEvent; }
    // Wakes a greeting wait (the server's first data) without a reply.
    void SignalGreeting() { m_replyEvent.Set(); }

private:
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_buffer;
    int32_t m_expected = 0;
    int32_t m_parts = 0;
    int32_t m_storedId = 0;
    ZrlMessage m_stored;
    platform::Event m_replyEvent{platform::Event::Mode::ManualReset};
};
