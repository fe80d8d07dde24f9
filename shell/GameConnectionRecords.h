// The framework's request records and the records of its notifications and replies, written
// zero-filled at their fixed little-endian offsets and read back with every length and count
// checked against the bytes received.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr size_t kRequestHeaderSize = 16;
constexpr size_t kHeaderRecordSize = 32;
constexpr size_t kEnterGameRecordSize = 208;
constexpr size_t kLeaveRecordSize = 96;
constexpr size_t kChatRecordSize = 128;
constexpr size_t kCallRecordSize = 40;
constexpr size_t kValueRecordSize = 36;
constexpr size_t kMachineIdFieldSize = 32;
constexpr size_t kChatTextOffset = 48;
constexpr size_t kChatTextMaxBytes = 61;
constexpr size_t kScoresEntriesOffset = 20;
constexpr size_t kScoreEntrySize = 52;
constexpr size_t kVersionReplyMinSize = 8;

// Opens every request: my user id, room id, table number and my chair.
struct RequestHeader
{
    int32_t userId = 0;
    int32_t roomId = 0;
    int32_t tableNo = 0;
    int32_t chair = 0;

    void WriteTo(std::span<uint8_t> record) const;
    static RequestHeader ReadFrom(std::span<const uint8_t> record);
    bool operator==(const RequestHeader&) const = default;
};

// A header record: the header and 16 zero bytes.
std::array<uint8_t, kHeaderRecordSize> EncodeHeaderRecord(const RequestHeader& header);

struct EnterGameRecord
{
    int32_t userId = 0;
    int32_t flags = 0;
    int32_t gameId = 0;
    int32_t roomId = 0;
    int32_t tableNo = 0;
    int32_t chair = 0;
    std::string machineId;
    int32_t lookerOn = 0;
    int32_t score = 0;
    int32_t silver = 0;
    int32_t carriedValue = 0;
    int32_t enterOption = 0;
    int32_t roomFlags = 0;
    // Room words in record order: room offsets 296, 292, 304, 308, 312, 316.
    std::array<int32_t, 6> roomWords{};

    std::array<uint8_t, kEnterGameRecordSize> Encode() const;
};

struct LeaveRecord
{
    int32_t leaverUserId = 0;
    int32_t roomId = 0;
    int32_t tableNo = 0;
    int32_t leaverChair = 0;
    int32_t leaverIsOther = 0;
    int32_t myChair = 0;
    int32_t myUserId = 0;
    std::string machineId;

    std::array<uint8_t, kLeaveRecordSize> Encode() const;
};

// A chat line, sent by me or pushed by the server.
struct ChatRecord
{
    RequestHeader header;
    std::string machineId;
    std::string text;  // at most 61 bytes, ending on a whole GBK character

    std::array<uint8_t, kChatRecordSize> Encode() const;
    // False for data shorter than the fixed part before the text; a text cut short by the end
    // of the data is taken as far as it goes.
    static bool Decode(std::span<const uint8_t> data, ChatRecord& out);
};

// A call of one player by another.
struct CallRecord
{
    RequestHeader header;
    int32_t calledUserId = 0;
    int32_t calledChair = 0;

    std::array<uint8_t, kCallRecordSize> Encode() const;
    static bool Decode(std::span<const uint8_t> data, CallRecord& out);
};

std::array<uint8_t, kValueRecordSize> EncodeValueRecord(const RequestHeader& header, int32_t value);

struct VersionReply
{
    int32_t major = 0;
    int32_t minor = 0;

    // False unless both words are there.
    static bool Decode(std::span<const uint8_t> data, VersionReply& out);
};

struct ScoreEntry
{
    int32_t userId = 0;
    int32_t score = 0;
    int32_t silver = 0;
    int32_t carriedValue = 0;
    std::string levelName;  // at most 31 bytes as received
};

struct ScoresNotice
{
    int32_t declaredCount = 0;
    std::vector<ScoreEntry> entries;  // the declared count, cut to the entries actually received

    static bool Decode(std::span<const uint8_t> data, ScoresNotice& out);
};

// A notification whose data begins with one int32 (a user id or a forwarded value).
bool DecodeLeadingInt(std::span<const uint8_t> data, int32_t& out);
