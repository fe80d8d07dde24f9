// Encoding and checked decoding of the framework's session records.
#include "shell/GameConnectionRecords.h"

#include "platform/ByteView.h"
#include "shell/GameRecords.h"

#include <algorithm>

// Converts the session records between structs and fixed-size byte arrays, field by field at
// literal offsets, so struct padding never reaches the wire. Each encoder starts from a zeroed
// array and returns it by value; bytes no field covers go out as zero. Chat, call, value and plain
// header records share the 16-byte header written here. The decoders take whatever was received,
// return false when the required leading part is missing, and fill a caller's struct that is
// meaningful only after true.
void RequestHeader::WriteTo(std::span<uint8_t> record) const
{
    platform::ByteWriter writer(record);
    writer.PutI32(0, userId);
    writer.PutI32(4, roomId);
    writer.PutI32(8, tableNo);
    writer.PutI32(12, chair);
}

// Checks no length itself: the Decode methods test the size first (48 bytes for chat, 24 for a
// call), both above the 16 read here. The values must stay in the member order of RequestHeader,
// since the braces assign by position.
RequestHeader RequestHeader::ReadFrom(std::span<const uint8_t> record)
{
    platform::ByteReader reader(record);
    return RequestHeader{reader.I32(0), reader.I32(4), reader.I32(8), reader.I32(12)};
}

std::array<uint8_t, kHeaderRecordSize> EncodeHeaderRecord(const RequestHeader& header)
{
    std::array<uint8_t, kHeaderRecordSize> bytes{};
    header.WriteTo(bytes);
    return bytes;
}

// The six room words fill offsets 80 to 103 (the last at 80 + 4 * 5 = 100); bytes 104 to 207 stay
// zero.
std::array<uint8_t, kEnterGameRecordSize> EnterGameRecord::Encode() const
{
    std::array<uint8_t, kEnterGameRecordSize> bytes{};
    platform::ByteWriter writer(bytes);
    writer.PutI32(0, userId);
    writer.PutI32(4, flags);
    writer.PutI32(8, gameId);
    writer.PutI32(12, roomId);
    writer.PutI32(16, tableNo);
    writer.PutI32(20, chair);
    writer.PutCString(24, machineId, kMachineIdFieldSize);
    writer.PutI32(56, lookerOn);
    writer.PutI32(60, score);
    writer.PutI32(64, silver);
    writer.PutI32(68, carriedValue);
    writer.PutI32(72, enterOption);
    writer.PutI32(76, roomFlags);
    for (size_t i = 0; i < roomWords.size(); ++i)
        writer.PutI32(80 + 4 * i, roomWords[i]);
    return bytes;
}

std::array<uint8_t, kLeaveRecordSize> LeaveRecord::Encode() const
{
    std::array<uint8_t, kLeaveRecordSize> bytes{};
    platform::ByteWriter writer(bytes);
    writer.PutI32(0, leaverUserId);
    writer.PutI32(4, roomId);
    writer.PutI32(8, tableNo);
    writer.PutI32(12, leaverChair);
    writer.PutI32(16, leaverIsOther);
    // The table number is written twice, at 8 with the leaver's data and again here with the
    // sender's.
    writer.PutI32(20, tableNo);
    writer.PutI32(24, myChair);
    writer.PutI32(28, myUserId);
    writer.PutCString(32, machineId, kMachineIdFieldSize);
    return bytes;
}

std::array<uint8_t, kChatRecordSize> ChatRecord::Encode() const
{
    std::array<uint8_t, kChatRecordSize> bytes{};
    header.WriteTo(bytes);
    platform::ByteWriter writer(bytes);
    writer.PutCString(16, machineId, kMachineIdFieldSize);
    // The field is 62 bytes wide, 61 of text and the closing zero, so it ends at offset 110 of
    // 128.
    writer.PutCString(kChatTextOffset, text, kChatTextMaxBytes + 1);
    return bytes;
}

bool ChatRecord::Decode(std::span<const uint8_t> data, ChatRecord& out)
{
    if (data.size() < kChatTextOffset)
        return false;
    platform::ByteReader reader(data);
    out.header = RequestHeader::ReadFrom(data);
    out.machineId = std::string(GbkPrefix(reader.CString(16, kMachineIdFieldSize), kMachineIdFieldSize - 1));
    // Reads up to the record's full 80 remaining bytes, more than Encode fills, and then cuts to
    // 61 without splitting a two-byte character.
    std::string text = reader.CString(kChatTextOffset, kChatRecordSize - kChatTextOffset);
    out.text = std::string(GbkPrefix(text, kChatTextMaxBytes));
    return true;
}

std::array<uint8_t, kCallRecordSize> CallRecord::Encode() const
{
    std::array<uint8_t, kCallRecordSize> bytes{};
    header.WriteTo(bytes);
    platform::ByteWriter writer(bytes);
    writer.PutI32(16, calledUserId);
    writer.PutI32(20, calledChair);
    return bytes;
}

bool CallRecord::Decode(std::span<const uint8_t> data, CallRecord& out)
{
    if (data.size() < 24)
        return false;
    platform::ByteReader reader(data);
    out.header = RequestHeader::ReadFrom(data);
    out.calledUserId = reader.I32(16);
    out.calledChair = reader.I32(20);
    return true;
}

std::array<uint8_t, kValueRecordSize> EncodeValueRecord(const RequestHeader& header, int32_t value)
{
    std::array<uint8_t, kValueRecordSize> bytes{};
    header.WriteTo(bytes);
    platform::ByteWriter(bytes).PutI32(16, value);
    return bytes;
}

bool VersionReply::Decode(std::span<const uint8_t> data, VersionReply& out)
{
    platform::ByteReader reader(data);
    // With only 4 to 7 bytes, major is already stored when the second read fails.
    if (!reader.ReadI32(0, out.major) || !reader.ReadI32(4, out.minor))
        return false;
    return true;
}

bool ScoresNotice::Decode(std::span<const uint8_t> data, ScoresNotice& out)
{
    platform::ByteReader reader(data);
    if (!reader.ReadI32(0, out.declaredCount))
        return false;
    out.entries.clear();
    // The size test comes before the subtraction, which would wrap around for unsigned sizes. A
    // declared count of 5 in 150 bytes gives (150 - 20) / 52 = 2 entries; a zero or negative count
    // gives none, while declaredCount keeps the received number.
    size_t available = data.size() > kScoresEntriesOffset ? (data.size() - kScoresEntriesOffset) / kScoreEntrySize : 0;
    size_t count = out.declaredCount > 0 ? std::min(size_t(out.declaredCount), available) : 0;
    out.entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        size_t at = kScoresEntriesOffset + i * kScoreEntrySize;
        ScoreEntry entry;
        entry.userId = reader.I32(at);
        // Bytes 4 to 7 of an entry are skipped. The name field starts at 20 and ends the entry at
        // 52.
        entry.score = reader.I32(at + 8);
        entry.silver = reader.I32(at + 12);
        entry.carriedValue = reader.I32(at + 16);
        entry.levelName = std::string(GbkPrefix(reader.CString(at + 20, 32), 31));
        out.entries.push_back(std::move(entry));
    }
    return true;
}

bool DecodeLeadingInt(std::span<const uint8_t> data, int32_t& out)
{
    return platform::ByteReader(data).ReadI32(0, out);
}
