// Small builders of lobby records and recording fakes of the frame, its panes and the lobby
// link, shared by the session tests.
#pragma once

#include "platform/ByteView.h"
#include "shell/GameApp.h"
#include "shell/GameAppHooks.h"
#include "shell/GameRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace session_test {

inline PlayerInfo MakePlayer(int32_t userId, int32_t chair, int32_t lookerOn, const std::string& name,
                             const std::string& nick = std::string())
{
    PlayerInfo player;
    player.SetUserId(userId);
    player.SetChair(chair);
    player.SetLookerOnFlag(lookerOn);
    player.SetName(name);
    player.SetNickName(nick);
    return player;
}

struct TableDataBuilder
{
    RoomInfo room;
    std::vector<PlayerInfo> seated;
    std::vector<PlayerInfo> lookerOns;
    int32_t seatedCountOverride = -1;
    int32_t lookerCountOverride = -1;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> bytes(kTableDataPlayersOffset + kPlayerInfoSize * (seated.size() + lookerOns.size()));
        std::copy(room.Bytes().begin(), room.Bytes().end(), bytes.begin());
        platform::ByteWriter writer(bytes.data(), bytes.size());
        writer.PutI32(kRoomInfoSize + 8, seatedCountOverride >= 0 ? seatedCountOverride : int32_t(seated.size()));
        writer.PutI32(kRoomInfoSize + 12,
                      lookerCountOverride >= 0 ? lookerCountOverride : int32_t(lookerOns.size()));
        size_t offset = kTableDataPlayersOffset;
        for (const auto* list : {&seated, &lookerOns})
            for (const PlayerInfo& player : *list) {
                std::copy(player.Bytes().begin(), player.Bytes().end(), bytes.begin() + ptrdiff_t(offset));
                offset += kPlayerInfoSize;
            }
        return bytes;
    }
};

class CRecordingChatPane : public IGameChatPane
{
public:
    void OnLookerJoined(const PlayerInfo& player) override { joined.push_back(player.UserId()); }
    void OnLookerLeft(const PlayerInfo& player) override { left.push_back(player.UserId()); }
    void OnChatReceived(const ChatRecord& chat) override { chats.push_back(chat); }
    void OnCalled(const CallRecord& call) override { calls.push_back(call); }
    void AppendMarkup(const std::string& text) override { appended.push_back(text); }

    std::vector<int32_t> joined, left;
    std::vector<ChatRecord> chats;
    std::vector<CallRecord> calls;
    std::vector<std::string> appended;
};

class CRecordingPlayerPane : public IGamePlayerPane
{
public:
    void AddUserRow(const PlayerInfo& player) override { added.push_back(player.UserId()); }
    void RemoveUser(int32_t userId) override { removed.push_back(userId); }
    void RefreshScores(const ScoresNotice& notice) override { refreshed.push_back(notice.entries.size()); }

    std::vector<int32_t> added, removed;
    std::vector<size_t> refreshed;
};

class CRecordingTablePane : public IGameTablePane
{
public:
    void OnTableOver() override { ++tableOvers; }
    bool IsGameClockRunning() const override { return clockRunning; }

    int tableOvers = 0;
    bool clockRunning = false;
};

class CRecordingFrame : public IGameFrame
{
public:
    IGameChatPane* GetChatPane() override { return &chat; }
    IGamePlayerPane* GetPlayerPane() override { return &players; }
    IGameTablePane* GetTablePane() override { return &table; }
    void SetWatchLeavers(bool watch) override { watchLeavers = watch; }
    void PostClose() override { ++closes; }
    int64_t WindowHandle() const override { return 0x4242; }

    CRecordingChatPane chat;
    CRecordingPlayerPane players;
    CRecordingTablePane table;
    bool watchLeavers = true;
    int closes = 0;
};

class CRecordingLobby : public ILobbyChannel
{
public:
    struct Sent
    {
        uint32_t number = 0;  // message number, or the copy-data kind
        bool copyData = false;
        bool posted = false;
        int64_t wParam = 0;
        int64_t lParam = 0;
        std::vector<uint8_t> data;
        uint32_t timeoutMs = 0;
    };

    bool IsAlive() override { return alive; }
    bool SendMessageTimeout(uint32_t number, int64_t wParam, int64_t lParam, uint32_t timeoutMs) override
    {
        sent.push_back({number, false, false, wParam, lParam, {}, timeoutMs});
        return true;
    }
    bool SendCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data, uint32_t timeoutMs) override
    {
        sent.push_back({kind, true, false, wParam, 0, {data.begin(), data.end()}, timeoutMs});
        return true;
    }
    bool PostMessage(uint32_t number, int64_t wParam, int64_t lParam) override
    {
        sent.push_back({number, false, true, wParam, lParam, {}, 0});
        return true;
    }

    bool alive = true;
    std::vector<Sent> sent;
};

// An application whose desktop hooks record what they were asked.
class CTestGameApp : public CGameApp
{
public:
    CTestGameApp() : CGameApp("yorv", 22382, 1, 1) {}

    int ShowGameMessageBox(const std::string& text, int countdownSeconds, int style) override
    {
        messages.push_back(text);
        lastCountdown = countdownSeconds;
        lastStyle = style;
        return kAnswerOk;
    }
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return answerYes;
    }
    bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, bool,
                       bool keepLobbyLink) override
    {
        keptLobbyLink = keepLobbyLink;
        launched.push_back(program);
        launchArguments = arguments;
        return true;
    }
    std::string GetLobbyExePath() override { return lobbyExe; }
    std::string GetMachineId() override { return "001122334455"; }
    void PlaySoundEffect(int32_t soundId, uint32_t flags) override { sounds.push_back({soundId, int32_t(flags)}); }
    void ShowStatusText(const std::string& text, bool show) override { statusTexts.push_back({text, show}); }
    std::span<uint8_t> GetGameDataBuffer() override { return gameData; }

    std::vector<std::string> messages, questions, launched, launchArguments;
    std::vector<std::pair<int32_t, int32_t>> sounds;
    std::vector<std::pair<std::string, bool>> statusTexts;
    std::string lobbyExe = "C:\\Lobby\\Lobrenta.exe";
    bool answerYes = false;
    bool keptLobbyLink = false;
    int lastCountdown = 0;
    int lastStyle = -1;
    std::vector<uint8_t> gameData = std::vector<uint8_t>(64, 0);
};

}  // namespace session_test
