// The records the lobby hands over (players, room, table, the table-data block) and the report
// that goes back to it, kept as the lobby's own fixed-size little-endian byte images and read
// and written at their fixed offsets. Bytes the client does not use are carried untouched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr size_t kPlayerInfoSize = 320;
constexpr size_t kRoomInfoSize = 444;
constexpr size_t kTableInfoSize = 176;
constexpr size_t kTableDataPlayersOffset = kRoomInfoSize + kTableInfoSize;  // 620
constexpr size_t kGameExitReportSize = 188;
constexpr int kMaxSeated = 8;
constexpr int kMaxLookerOns = 64;

// Messages and copy-data kinds exchanged with the lobby.
constexpr uint32_t WM_LOBBY_GAMEWND = 0x9105;
constexpr uint32_t WM_LOBBY_NOTIFY = 0x9107;
constexpr uint32_t WM_LOBBY_SHOWUSER = 0x9108;
constexpr uint32_t COPYDATA_TABLE_DATA = 1;
constexpr uint32_t COPYDATA_GAME_EXIT = 2;
constexpr uint32_t COPYDATA_LOOKER_JOINED = 4;
constexpr uint32_t COPYDATA_GAME_DROPPED = 5;
constexpr uint32_t COPYDATA_PLAYER_LEFT = 6;
constexpr uint32_t COPYDATA_PLAYER_DETAIL = 7;
constexpr uint32_t kLobbyReportTimeoutMs = 5000;

// The longest prefix of text that fits maxBytes and ends on a whole GBK character: a lead byte
// whose trail byte is cut off (or missing) is dropped with it.
std::string_view GbkPrefix(std::string_view text, size_t maxBytes);

// A fixed-size record image with little-endian field access.
template <size_t N>
class CFixedRecord
{
public:
    static constexpr size_t kSize = N;

    CFixedRecord() { m_bytes.fill(0); }

    std::span<const uint8_t, N> Bytes() const { return m_bytes; }
    std::span<uint8_t, N> MutableBytes() { return m_bytes; }
    void Clear() { m_bytes.fill(0); }

    int32_t GetInt(size_t offset) const;
    void SetInt(size_t offset, int32_t value);
    // Text of a fixed field: up to the first zero byte, never past the field, never ending in
    // half a GBK character.
    std::string GetText(size_t offset, size_t fieldSize) const;
    // Writes text into a field, cut on a GBK boundary to fieldSize - 1 bytes and terminated.
    void SetText(size_t offset, std::string_view text, size_t fieldSize);

protected:
    // Makes the text field well-formed in place: terminated inside the field and not ending in
    // half a character. Bytes of a field that was already well-formed are left as they came.
    void SealText(size_t offset, size_t fieldSize);

    std::array<uint8_t, N> m_bytes;
};

// One seated player or looker-on, as the lobby sends it.
class PlayerInfo : public CFixedRecord<kPlayerInfoSize>
{
public:
    static constexpr uint32_t kHighlightedFlag = 1u << 12;

    // Takes a lobby record: false (and the record untouched) when fewer than 320 bytes are given.
    // The text fields are sealed so that every later read is bounded and terminated.
    bool Assign(std::span<const uint8_t> bytes);

    int32_t UserId() const { return GetInt(0); }
    void SetUserId(int32_t id) { SetInt(0, id); }
    bool IsFree() const { return UserId() == 0; }
    int32_t Flags() const { return GetInt(4); }
    bool IsHighlighted() const { return (uint32_t(Flags()) & kHighlightedFlag) != 0; }
    std::string Name() const { return GetText(20, 32); }
    void SetName(std::string_view name) { SetText(20, name, 32); }
    std::string NickName() const { return GetText(52, 16); }
    void SetNickName(std::string_view name) { SetText(52, name, 16); }
    int32_t VoiceFlag() const { return GetInt(68); }
    int32_t PortraitNo() const { return GetInt(72); }
    int32_t Silver() const { return GetInt(80); }
    void SetSilver(int32_t value) { SetInt(80, value); }
    // Carried for the server: passed on when entering and replaced from the scores notice.
    int32_t CarriedValue() const { return GetInt(84); }
    void SetCarriedValue(int32_t value) { SetInt(84, value); }
    std::string LevelName() const { return GetText(88, 16); }
    void SetLevelName(std::string_view name) { SetText(88, name, 16); }
    int32_t Score() const { return GetInt(104); }
    void SetScore(int32_t value) { SetInt(104, value); }
    int32_t Experience() const { return GetInt(108); }
    int32_t DisconnectCount() const { return GetInt(112); }
    int32_t NetSpeed() const { return GetInt(116); }
    int32_t Wins() const { return GetInt(120); }
    int32_t Losses() const { return GetInt(124); }
    int32_t Draws() const { return GetInt(128); }
    int32_t Chair() const { return GetInt(144); }
    void SetChair(int32_t chair) { SetInt(144, chair); }
    int32_t LookerOnFlag() const { return GetInt(148); }
    void SetLookerOnFlag(int32_t flag) { SetInt(148, flag); }
    bool IsFriend() const { return GetInt(160) != 0; }
    bool IsUnwelcome() const { return GetInt(164) != 0; }
    bool IsKnown() const { return GetInt(168) != 0; }
    std::string WatchedName() const { return GetText(192, 32); }
    void SetWatchedName(std::string_view name) { SetText(192, name, 32); }

    // "%s[%s]" of name and nickname, or the name alone when the nickname is empty.
    std::string DisplayName() const;
};

// The room, as the lobby sends it.
class RoomInfo : public CFixedRecord<kRoomInfoSize>
{
public:
    static constexpr uint32_t kAltColumnsFlag = 1u << 2;
    static constexpr uint32_t kLeaveForbiddenFlag = 1u << 14;

    bool Assign(std::span<const uint8_t> bytes);

    int32_t NoticeId() const { return GetInt(12); }
    int32_t RoomFlags() const { return GetInt(16); }
    std::string RoomName() const { return GetText(20, 64); }
    std::string AdvertHost() const { return GetText(84, 64); }
    std::string NoticeHost() const { return GetText(148, 64); }
    std::string AreaName() const { return GetText(212, 64); }
    int32_t NoticeInterval() const { return GetInt(280); }
    // The six room words the enter-game record carries, by their offset in this record.
    int32_t RoomWord(size_t offset) const { return GetInt(offset); }
};

// The table, as the lobby sends it; the client reads only the two counts.
class TableInfo : public CFixedRecord<kTableInfoSize>
{
public:
    bool Assign(std::span<const uint8_t> bytes);

    int32_t SeatedCount() const { return GetInt(8); }
    int32_t LookerOnCount() const { return GetInt(12); }
};

// The table-data block once deciphered: room, table, then the seated and looker-on records.
struct LobbyTableData
{
    RoomInfo room;
    TableInfo table;
    std::array<PlayerInfo, kMaxSeated> seated;
    std::array<PlayerInfo, kMaxLookerOns> lookerOns;
    int seatedCount = 0;
    int lookerOnCount = 0;

    // Checks the counts (0..8 and 0..64) against the length, then copies every record. The
    // deciphered buffer may carry padding after the records; that is ignored. On failure the
    // reason goes to *error and nothing is to be used.
    bool Parse(std::span<const uint8_t> payload, std::string* error = nullptr);
};

// A player who left the table, as the lobby reports it (16 bytes).
struct PlayerLeftInfo
{
    static constexpr size_t kSize = 16;

    int64_t lobbyWindow = 0;
    int32_t userId = 0;
    int32_t tableNo = 0;
    int32_t chair = 0;

    // False (and nothing read) for fewer than 16 bytes.
    static bool Decode(std::span<const uint8_t> bytes, PlayerLeftInfo& out);
};

// The parsed hand-over command line.
struct HandOverArgs
{
    int32_t gameId = 0;
    std::string serverHost;  // at most 31 bytes
    int32_t roomId = 0;
    int64_t lobbyWindow = 0;  // the lobby link's handle (its descriptor number here)
    int32_t restartValue = 0;
    int32_t myUserId = 0;
    int32_t tableNo = -1;
    int32_t chair = -1;
    int32_t lookerOn = 0;
    int32_t rejoining = 0;
    int32_t serverPort = 0;
    std::string windowTitle;  // at most 127 bytes
};

// What goes back to the lobby when the game ends (47 words).
struct GameExitReport
{
    int64_t gameWindow = 0;
    int32_t myUserId = 0;
    int32_t tableNo = 0;
    int32_t chair = 0;
    int32_t requiredMajor = 0;
    int32_t lookerOn = 0;
    int32_t droppedWhilePlaying = 0;
    int32_t gameId = 0;
    int32_t requiredMinor = 0;

    std::array<uint8_t, kGameExitReportSize> Encode() const;
};
