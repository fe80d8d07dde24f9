// Lobby records: field offsets, bounded texts, the table-data block and the exit report.
#include "shell/GameRecords.h"

#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

// Pins the byte layout of the records exchanged with the lobby. For incoming records the tests
// write numbers and texts at fixed offsets and read them back through the accessors; for the exit
// report they fill the fields and read the encoded words. The rest covers the limits: records that
// are too short, counts larger than the data, and texts cut so that no GBK character is split.
TEST(GameRecords, PlayerFieldsSitAtTheirOffsets)
{
    std::vector<uint8_t> bytes(kPlayerInfoSize, 0);
    platform::ByteWriter writer(bytes.data(), bytes.size());
    writer.PutI32(0, 55);
    writer.PutI32(4, 1 << 12);
    writer.PutCString(20, "alice", 32);
    writer.PutCString(52, "al", 16);
    writer.PutI32(72, 9);
    writer.PutI32(80, 1600);
    writer.PutI32(84, 77);
    writer.PutCString(88, "lvl", 16);
    writer.PutI32(104, 300);
    writer.PutI32(144, 3);
    writer.PutI32(148, 1);
    writer.PutI32(160, 1);
    writer.PutI32(168, 1);
    PlayerInfo player;
    ASSERT_TRUE(player.Assign(bytes));
    EXPECT_EQ(player.UserId(), 55);
    EXPECT_TRUE(player.IsHighlighted());
    EXPECT_EQ(player.Name(), "alice");
    EXPECT_EQ(player.DisplayName(), "alice[al]");
    EXPECT_EQ(player.PortraitNo(), 9);
    EXPECT_EQ(player.Silver(), 1600);
    EXPECT_EQ(player.CarriedValue(), 77);
    EXPECT_EQ(player.LevelName(), "lvl");
    EXPECT_EQ(player.Score(), 300);
    EXPECT_EQ(player.Chair(), 3);
    EXPECT_EQ(player.LookerOnFlag(), 1);
    EXPECT_TRUE(player.IsFriend());
    EXPECT_FALSE(player.IsUnwelcome());
    EXPECT_TRUE(player.IsKnown());
}

TEST(GameRecords, ShortPlayerRecordIsRefused)
{
    // One byte short, and filled with non-zero bytes so that a partial copy would show: after the
    // refusal the player must still count as free.
    std::vector<uint8_t> bytes(kPlayerInfoSize - 1, 0x41);
    PlayerInfo player;
    EXPECT_FALSE(player.Assign(bytes));
    EXPECT_TRUE(player.IsFree());
}

TEST(GameRecords, UnterminatedLobbyTextsAreCutOnCharacterBoundaries)
{
    std::vector<uint8_t> bytes(kPlayerInfoSize, 0);
    // A name field filled to its end with no terminator, the last character straddling the cut.
    std::string name = std::string(30, 'n') + platform::Utf8ToGbk("中");
    // 30 letters and one two-byte character fill bytes 20 to 51 exactly. The terminator takes byte
    // 51, which is the character's second half, so its first half must go too and 30 letters
    // remain.
    std::copy(name.begin(), name.end(), bytes.begin() + 20);
    // A nickname ending in half a character before its terminator.
    bytes[52] = 'x';
    // 0x81 opens a two-byte GBK character, but a zero follows, so this half is dropped and "x"
    // remains.
    bytes[53] = 0x81;
    PlayerInfo player;
    ASSERT_TRUE(player.Assign(bytes));
    EXPECT_EQ(player.Name(), std::string(30, 'n'));
    EXPECT_EQ(player.NickName(), "x");
    // The record itself is sealed: a terminator lies inside the field.
    EXPECT_EQ(player.Bytes()[20 + 31], 0);
}

TEST(GameRecords, WrittenTextsAreCutAndTerminated)
{
    PlayerInfo player;
    // The level field has 16 bytes from offset 88, so 15 letters fit and the terminator lands at
    // 103.
    player.SetLevelName(std::string(20, 'L'));
    EXPECT_EQ(player.LevelName(), std::string(15, 'L'));
    EXPECT_EQ(player.Bytes()[88 + 15], 0);
}

TEST(GameRecords, TableDataCountsAreCheckedAgainstTheLength)
{
    // Room for the head and exactly one player, so a count of 1 just fits and a count of 2 already
    // claims bytes that are not there.
    std::vector<uint8_t> bytes(kTableDataPlayersOffset + kPlayerInfoSize, 0);
    platform::ByteWriter writer(bytes.data(), bytes.size());
    writer.PutI32(kRoomInfoSize + 8, 1);
    LobbyTableData data;
    EXPECT_TRUE(data.Parse(bytes));
    writer.PutI32(kRoomInfoSize + 8, 2);
    EXPECT_FALSE(data.Parse(bytes));
    writer.PutI32(kRoomInfoSize + 8, 9);
    EXPECT_FALSE(data.Parse(bytes));
    // Needs a check of its own: a negative count passes a plain upper limit and turns huge once
    // converted to an unsigned size.
    writer.PutI32(kRoomInfoSize + 8, -1);
    EXPECT_FALSE(data.Parse(bytes));
    // The first count goes back to 0 so that the refusal of 65 can come only from the second
    // count.
    writer.PutI32(kRoomInfoSize + 8, 0);
    writer.PutI32(kRoomInfoSize + 12, 65);
    EXPECT_FALSE(data.Parse(bytes));
    // One byte short of where the players start, so even the head is incomplete.
    EXPECT_FALSE(data.Parse(std::span<const uint8_t>(bytes).first(kTableDataPlayersOffset - 1)));
}

TEST(GameRecords, ExitReportWordsInOrder)
{
    GameExitReport report;
    report.gameWindow = 0x1234;
    report.myUserId = 55;
    report.tableNo = 7;
    report.chair = 1;
    report.requiredMajor = 2;
    report.lookerOn = 1;
    report.droppedWhilePlaying = 1;
    report.gameId = 9;
    report.requiredMinor = 3;
    auto bytes = report.Encode();
    platform::ByteReader reader(bytes.data(), bytes.size());
    // The words follow the order of the assignments above, four bytes each. Words 9 to 46 must be
    // zero, so the encoded block has at least 47 * 4 = 188 bytes.
    const int32_t expected[] = {0x1234, 55, 7, 1, 2, 1, 1, 9, 3};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(reader.I32(4 * i), expected[i]) << i;
    for (size_t i = 9; i < 47; ++i)
        EXPECT_EQ(reader.I32(4 * i), 0) << i;
}

TEST(GameRecords, PlayerLeftNeedsItsSixteenBytes)
{
    std::vector<uint8_t> bytes(16, 0);
    platform::ByteWriter writer(bytes.data(), bytes.size());
    writer.PutI32(0, 5);
    writer.PutI32(4, 44);
    writer.PutI32(8, 7);
    // Chair 0 is a valid chair, so it must not be taken for a missing value.
    writer.PutI32(12, 0);
    PlayerLeftInfo info;
    ASSERT_TRUE(PlayerLeftInfo::Decode(bytes, info));
    EXPECT_EQ(info.lobbyWindow, 5);
    EXPECT_EQ(info.userId, 44);
    EXPECT_EQ(info.tableNo, 7);
    EXPECT_EQ(info.chair, 0);
    // One byte less than the four numbers need, so the decode is refused.
    EXPECT_FALSE(PlayerLeftInfo::Decode(std::span<const uint8_t>(bytes).first(15), info));
}

TEST(GameRecords, GbkPrefixNeverSplitsACharacter)
{
    // Five bytes: one letter and two characters of two bytes. A limit of 2 would split the first
    // character and falls back to 1, a limit of 3 takes it whole, and a limit beyond the end
    // returns the whole text.
    std::string text = "a" + platform::Utf8ToGbk("中文");
    EXPECT_EQ(GbkPrefix(text, 1), "a");
    EXPECT_EQ(GbkPrefix(text, 2), "a");
    EXPECT_EQ(GbkPrefix(text, 3), text.substr(0, 3));
    EXPECT_EQ(GbkPrefix(text, 100), text);
}

}  // namespace
