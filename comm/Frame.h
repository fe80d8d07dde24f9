// The frame layer of the game-server protocol: the 52-byte envelope, frame building with the
// optional CRC-32, the chunk stream, and an incremental reader that splits received bytes
// into checked frames. Everything here is pure: no sockets, no threads.
#pragma once

#include "comm/DataBuffer.h"
#include "platform/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr int kZrlEnvelopeSize = 52;
// L word, envelope and chunk length in front of the chunk bytes.
constexpr int kZrlFrameOverhead = 60;
// Chunks pass through 4000-byte working buffers on both sides.
constexpr int kZrlMaxChunk = 4000;

constexpr int32_t ZRL_FRAME_MESSAGE = 1;  // part of a message
constexpr int32_t ZRL_FRAME_REPLY = 2;    // part of a reply

struct ZrlEnvelope
{
    int32_t kind = 0;
    int32_t sequence = 0;  // per-peer count of frames sent
    int32_t crcFlag = 0;
    uint32_t crc = 0;
    int32_t reserved16 = 0;
    int32_t reserved20 = 0;
    int32_t messageId = 0;  // a reply's parts carry the id of the request they answer
    int32_t partNumber = 0;
    int32_t lastPart = 0;
    int32_t reserved36 = 0;
    int32_t replyWanted = 0;
    int32_t reserved44 = 0;
    int32_t reserved48 = 0;
};

void ZrlWriteEnvelope(const ZrlEnvelope& envelope, platform::ByteWriter& out, size_t offset);
ZrlEnvelope ZrlReadEnvelope(const platform::ByteReader& in, size_t offset);

// The length test of a frame's L word, made on its own 4 bytes in 64-bit arithmetic:
// L = 24 or 57 <= L <= max chunk + 56.
bool ZrlFrameLengthAccepted(int64_t length, int maxChunk);

// Appends one frame (L, envelope, n, chunk). With a CRC the check value is computed over the
// whole frame with the flag and CRC fields 0, then both are stored; the caller's envelope is
// not touched, so every frame's CRC is computed alike. False when the chunk is too long.
bool ZrlBuildFrame(std::span<const uint8_t> chunk, const ZrlEnvelope& envelope, bool withCrc, CDataBuffer& out);

// CRC-32 of a whole frame (from its L word) as if the flag and CRC fields were 0.
uint32_t ZrlFrameCrc(std::span<const uint8_t> frame);

// Cuts the input into chunks of at most maxChunk bytes, each written as int32 length and bytes;
// the input is consumed. Returns the number of chunks.
int SplitChunks(CDataBuffer& in, CDataBuffer& out, int maxChunk);
// Joins a chunk stream; a length below 0 or above maxChunk, or one that claims more bytes
// than remain, fails (0) with a log line. Returns the number of chunks joined.
int JoinChunks(std::span<const uint8_t> in, CDataBuffer& out, int maxChunk);
int JoinChunks(CDataBuffer& in, CDataBuffer& out, int maxChunk);

// A checked frame; the chunk points into the reader and is valid until the reader is changed.
struct ZrlFrameView
{
    int32_t length = 0;  // L
    ZrlEnvelope envelope;
    std::span<const uint8_t> chunk;
};

// Splits a received byte stream into frames. Bytes may arrive in any pieces.
class CFrameReader
{
public:
    enum class Status
    {
        NeedMore,   // no whole frame buffered yet
        Frame,      // a checked frame was taken
        BadFrame,   // a whole frame failed its checks; it was consumed, the stream goes on
        BadLength,  // the L word is unacceptable: the stream cannot be followed any further
    };

    explicit CFrameReader(int maxChunk = kZrlMaxChunk);

    // Adds received bytes; once the stream is broken they are dropped, so memory stays bounded.
    void Append(std::span<const uint8_t> bytes);
    Status Next(ZrlFrameView& frame);
    bool Broken() const { return m_broken; }
    size_t Buffered() const { return m_bytes.size() - m_start; }
    void Reset();

private:
    int m_maxChunk;
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;  // first byte not yet taken
    bool m_broken = false;
};
