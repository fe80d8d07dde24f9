// The library's message records: the 32-byte message (24-byte header, length, owned data)
// and the source record that travels with every received message, plus the owner message
// that carries both from the socket worker to the owner's window or thread.
#pragma once

#include "comm/DataBuffer.h"
#include "platform/MessageQueue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

// Posted by the socket worker to the owner target and/or owner thread; the payload is a
// ZrlReceived that the receiver takes over.
constexpr uint32_t WM_ZRL_MESSAGE = 0x7E9;

// The library's own message types (data length 0, no data).
constexpr int32_t ZRL_MSG_CLOSED = 1;        // the server closed the connection
constexpr int32_t ZRL_MSG_SOCKET_ERROR = 2;  // a socket error or a read that failed

constexpr int kZrlMessageHeaderSize = 24;
constexpr int kZrlSourceSize = 24;

struct ZrlMessage
{
    int32_t headerWord0 = 0;  // always written as 0, never read
    int32_t type = 0;         // request id, reply code or notification id
    std::array<uint8_t, 16> reserved{};
    int32_t length = 0;                // bytes at data
    std::unique_ptr<uint8_t[]> data;  // exactly length bytes, null when length is 0

    std::span<const uint8_t> Data() const { return {data.get(), data ? size_t(length) : 0}; }
    // Replaces the data with a copy of the bytes (null for none).
    void SetData(std::span<const uint8_t> bytes);
};

struct ZrlSource
{
    int32_t socket = -1;
    int32_t messageId = 0;  // the sender's id from the envelope; 0 in the library's own messages
    int32_t replyWanted = 0;
    int32_t serial = 0;  // connection serial at the time of receipt
    int32_t reserved[2] = {0, 0};
};

// What the worker posts: both records, owned by the payload.
struct ZrlReceived
{
    ZrlSource source;
    ZrlMessage message;
};

// Frees the data of the record (not the record) and clears the pointer and the length.
void ZrlMessageFree(ZrlMessage& message);
// A deep copy: header and length copied, data into a new block (null when the length is 0).
ZrlMessage ZrlMessageCopy(const ZrlMessage& message);

// Appends the serialised form: 24-byte header, int32 length, data. False when it cannot grow.
bool ZrlSerialiseMessage(const ZrlMessage& message, CDataBuffer& out);
// Reads a serialised message. The data length must be non-negative and the bytes it claims
// must all be there; anything else is refused.
bool ZrlParseMessage(std::span<const uint8_t> bytes, ZrlMessage& out);

void ZrlWriteSource(const ZrlSource& source, uint8_t (&out)[kZrlSourceSize]);
ZrlSource ZrlReadSource(std::span<const uint8_t> bytes);
