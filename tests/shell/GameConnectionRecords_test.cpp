// Byte layout of every framework request record and checked reading of the pushed records.
#include "shell/GameConnectionRecords.h"

#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

// Fixes the wire format by encoding records from known values and reading them back at literal
// byte offsets, so a moved, resized or reordered field fails here. The shared header takes the
// first 16 bytes of the header, chat, call and value records, while the enter and leave records
// have layouts of their own. The decoding tests feed in buffers that are too short, lack a
// terminator or declare a wrong count, and expect either a bounded result or a refusal.
const RequestHeader kHeader{55, 2, 7, 1};

// The size comes from the array's type, so the reader's limit is exactly the encoded record. The
// array has to outlive the reader, which is built on its address.
template <size_t N>
platform::ByteReader View(const std::array<uint8_t, N>& bytes)
{
    return platform::ByteReader(bytes.data(), N);
}

void ExpectHeader(const platform::ByteReader& r)
{
    EXPECT_EQ(r.I32(0), 55);
    EXPECT_EQ(r.I32(4), 2);
    EXPECT_EQ(r.I32(8), 7);
    EXPECT_EQ(r.I32(12), 1);
}

TEST(GameConnectionRecords, HeaderRecordIsTheHeaderAndSixteenZeros)
{
    auto bytes = EncodeHeaderRecord(kHeader);
    ASSERT_EQ(bytes.size(), 32u);
    ExpectHeader(View(bytes));
    for (size_t i = 16; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0);
}

TEST(GameConnectionRecords, EnterGameRecordLayout)
{
    EnterGameRecord record;
    record.userId = 55;
    record.flags = 0x1000;
    record.gameId = 9;
    record.roomId = 2;
    record.tableNo = 7;
    record.chair = 1;
    record.machineId = "001122334455";
    record.lookerOn = 1;
    record.score = 300;
    record.silver = 1600;
    record.carriedValue = 77;
    record.enterOption = 5;
    record.roomFlags = 4;
    // Each value differs from the others, so a swap shows. The first two are deliberately not
    // ascending: 296 goes to offset 80 and 292 to offset 84.
    record.roomWords = {296, 292, 304, 308, 312, 316};
    auto bytes = record.Encode();
    ASSERT_EQ(bytes.size(), 208u);
    auto r = View(bytes);
    // The list jumps from offset 20 to 56 because the 32 bytes from 24 to 55 hold the machine id,
    // checked separately below.
    const std::pair<size_t, int32_t> words[] = {{0, 55},   {4, 0x1000}, {8, 9},    {12, 2},   {16, 7},  {20, 1},
                                                {56, 1},   {60, 300},   {64, 1600}, {68, 77}, {72, 5},  {76, 4},
                                                {80, 296}, {84, 292},   {88, 304}, {92, 308}, {96, 312}, {100, 316}};
    for (auto [offset, value] : words)
        EXPECT_EQ(r.I32(offset), value) << offset;
    EXPECT_EQ(r.CString(24, 32), "001122334455");
    // The unused tail has to go out as zeros and not as leftover memory.
    for (size_t i = 104; i < 208; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST(GameConnectionRecords, LeaveRecordLayout)
{
    LeaveRecord record;
    record.leaverUserId = 44;
    record.roomId = 2;
    record.tableNo = 7;
    record.leaverChair = 0;
    record.leaverIsOther = 1;
    record.myChair = 1;
    record.myUserId = 55;
    record.machineId = "abc";
    auto bytes = record.Encode();
    ASSERT_EQ(bytes.size(), 96u);
    auto r = View(bytes);
    // The table number 7 appears twice, at offset 8 beside the leaver's data and at offset 20
    // beside our own chair and user id. The 1 at offset 16 is the mark that the leaver is someone
    // else.
    const int32_t words[] = {44, 2, 7, 0, 1, 7, 1, 55};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(r.I32(4 * i), words[i]) << i;
    EXPECT_EQ(r.CString(32, 32), "abc");
    for (size_t i = 64; i < 96; ++i)
        EXPECT_EQ(bytes[i], 0);
}

TEST(GameConnectionRecords, ChatRecordCutsTheTextToSixtyOneBytes)
{
    ChatRecord record;
    record.header = kHeader;
    record.machineId = "mid";
    record.text = std::string(70, 'c');
    auto bytes = record.Encode();
    ASSERT_EQ(bytes.size(), 128u);
    auto r = View(bytes);
    ExpectHeader(r);
    EXPECT_EQ(r.CString(16, 32), "mid");
    // The field runs from 48 to 127 and could hold more, but the text limit is 61 bytes. Of 70
    // characters nine are dropped and byte 109 is the terminator.
    EXPECT_EQ(r.CString(48, 80), std::string(61, 'c'));
    EXPECT_EQ(bytes[48 + 61], 0);
}

TEST(GameConnectionRecords, CallAndValueRecords)
{
    CallRecord call;
    call.header = kHeader;
    call.calledUserId = 44;
    call.calledChair = 0;
    auto callBytes = call.Encode();
    ASSERT_EQ(callBytes.size(), 40u);
    ExpectHeader(View(callBytes));
    EXPECT_EQ(View(callBytes).I32(16), 44);
    EXPECT_EQ(View(callBytes).I32(20), 0);

    // A negative value checks that the word keeps its sign. It sits at offset 16, directly behind
    // the header.
    auto value = EncodeValueRecord(kHeader, -3);
    ASSERT_EQ(value.size(), 36u);
    ExpectHeader(View(value));
    EXPECT_EQ(View(value).I32(16), -3);
    for (size_t i = 20; i < 36; ++i)
        EXPECT_EQ(value[i], 0);
}

TEST(GameConnectionRecords, PushedChatFromTheServerIsBoundedAndTerminated)
{
    std::vector<uint8_t> data(128, 'x');  // no terminator anywhere
    ChatRecord chat;
    ASSERT_TRUE(ChatRecord::Decode(data, chat));
    EXPECT_EQ(chat.text.size(), 61u);
    // The machine id field has 32 bytes, one of which is kept for the terminator, so at most 31
    // are taken even when none is found.
    EXPECT_EQ(chat.machineId.size(), 31u);
    // Cut in the middle of a double-byte character: the half is dropped.
    std::string text = std::string(60, 'a') + platform::Utf8ToGbk("中");
    // Writes 62 bytes, 60 letters and one two-byte character. The limit of 61 falls between the
    // two halves, and the 'x' bytes behind it still give no terminator.
    std::copy(text.begin(), text.end(), data.begin() + 48);
    ASSERT_TRUE(ChatRecord::Decode(data, chat));
    EXPECT_EQ(chat.text, std::string(60, 'a'));
    // Data that ends inside the text: as far as it goes; before the text: refused.
    ASSERT_TRUE(ChatRecord::Decode(std::span<const uint8_t>(data).first(50), chat));
    // With 50 bytes only offsets 48 and 49 belong to the text, hence two letters.
    EXPECT_EQ(chat.text, "aa");
    EXPECT_FALSE(ChatRecord::Decode(std::span<const uint8_t>(data).first(47), chat));
}

TEST(GameConnectionRecords, ScoresCountIsClampedToTheEntriesReceived)
{
    // A 20-byte head followed by two entries of 52 bytes. The first entry starts at 20 and the
    // second at 72. Within an entry the score is at +8, silver at +12, the carried value at +16
    // and the level name at +20.
    std::vector<uint8_t> data(20 + 2 * 52, 0);
    platform::ByteWriter w(data.data(), data.size());
    w.PutI32(0, 1000);
    w.PutI32(20, 44);
    w.PutI32(28, 300);
    w.PutI32(32, 1600);
    w.PutI32(36, 77);
    w.PutCString(40, std::string(20, 'L'), 32);
    w.PutI32(72, 55);
    ScoresNotice notice;
    ASSERT_TRUE(ScoresNotice::Decode(data, notice));
    // The declared count is kept as received, while the entries are limited by the data: (124 -
    // 20) / 52 = 2. Loops must go by the entries and not by the declared count.
    EXPECT_EQ(notice.declaredCount, 1000);
    ASSERT_EQ(notice.entries.size(), 2u);
    EXPECT_EQ(notice.entries[0].userId, 44);
    EXPECT_EQ(notice.entries[0].score, 300);
    EXPECT_EQ(notice.entries[0].silver, 1600);
    EXPECT_EQ(notice.entries[0].carriedValue, 77);
    EXPECT_EQ(notice.entries[0].levelName, std::string(20, 'L'));
    EXPECT_EQ(notice.entries[1].userId, 55);

    // A negative count is still a readable notice, only without entries. Since the same object is
    // decoded into again, the two earlier entries must be gone.
    w.PutI32(0, -5);
    ASSERT_TRUE(ScoresNotice::Decode(data, notice));
    EXPECT_TRUE(notice.entries.empty());
    EXPECT_FALSE(ScoresNotice::Decode(std::span<const uint8_t>(data).first(3), notice));
}

TEST(GameConnectionRecords, VersionReplyNeedsBothWords)
{
    std::vector<uint8_t> data(28, 0);
    platform::ByteWriter(data.data(), data.size()).PutI32(0, 1);
    platform::ByteWriter(data.data(), data.size()).PutI32(4, 2);
    VersionReply version;
    ASSERT_TRUE(VersionReply::Decode(data, version));
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 2);
    // Seven bytes cut the second word short, as both words need eight.
    EXPECT_FALSE(VersionReply::Decode(std::span<const uint8_t>(data).first(7), version));
}

}  // namespace
