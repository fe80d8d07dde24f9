// The framework application both card games derive from: it takes over from the lobby (the
// hand-over line and the table data), keeps the room, table, seated and looker-on records,
// answers questions about them, builds the paths of the program's and the lobby's files and
// reports to the lobby. What needs a window, a sound or a dialog is a virtual hook that the
// program's Qt side overrides; the base versions do nothing visible.
#pragma once

#include "shell/GameAppHooks.h"
#include "shell/GameRecords.h"
#include "shell/MessageBoxProvider.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CGameCommThread;
class CGameConnection;
class CGameNotifyHandler;
class IStatusDisplay;
class CGameSkin;

constexpr size_t kLobbyDataKeySize = 16;
constexpr size_t kSessionKeySize = 16;
// The session key unless the program's settings name another: the documented test key
// "ZrlTestSessKey01" that our test server uses. Never meant for a real server.
constexpr std::array<uint8_t, kSessionKeySize> kDefaultSessionKey = {
    'Z', 'r', 'l', 'T', 'e', 's', 't', 'S', 'e', 's', 's', 'K', 'e', 'y', '0', '1'};
// The lobby-data key unless the program's settings name another: the documented test key
// "ZrlTestLobbyKey1" that our test lobby uses.
constexpr std::array<uint8_t, kLobbyDataKeySize> kDefaultLobbyDataKey = {
    'Z', 'r', 'l', 'T', 'e', 's', 't', 'L', 'o', 'b', 'b', 'y', 'K', 'e', 'y', '1'};

// Answers of the program's message box.
constexpr int kAnswerOk = kGameMessageOk;
constexpr int kAnswerCancel = kGameMessageCancel;

class CGameApp
{
public:
    CGameApp(std::string shortName, int32_t defaultPort, int32_t ownMajor, int32_t ownMinor);
    virtual ~CGameApp();
    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    // Start-up and shut-down (AppStartup.cpp). InitInstance takes the lobby's command line;
    // false ends the program.
    virtual bool InitInstance(std::string_view commandLine);
    virtual int ExitInstance();
    bool StartCommThread();
    void StopCommThread();
    bool ConnectServer();
    CGameCommThread* GetCommThread() const { return m_commThread.get(); }
    // The status dialog the communication thread drives; installed before InitInstance.
    void SetStatusDisplay(std::shared_ptr<IStatusDisplay> display) { m_statusDisplay = std::move(display); }
    // The skin object's load at start and unload at exit; the game's skin fills them in.
    virtual int LoadSkin();
    virtual void UnloadSkin();
    // Holds the UI thread for the milliseconds while the status dialog goes on.
    virtual void WaitWithStatus(uint32_t milliseconds);

    // Hooks the game's application fills in.
    virtual bool IsGamePlaying() const;
    virtual CGameNotifyHandler* GetNotifyHandler();
    virtual CGameSkin* GetSkin();
    virtual CGameConnection* GetConnection();
    virtual int32_t GetEnterOption() const;
    // The buffer that receives the game snapshot of the enter-game and game-data replies.
    virtual std::span<uint8_t> GetGameDataBuffer();
    virtual void PlaySoundEffect(int32_t soundId, uint32_t playFlags);
    // Kept for the games' interface; nothing calls it.
    virtual int32_t ReservedHook();
    virtual bool RestartSelf();
    virtual bool StartLobby();
    virtual void LeaveTable();
    virtual bool StartSelfWithArgs(const std::string& arguments);

    // Hooks onto the desktop, overridden by the program's Qt side.
    // The program's message box with "确定" / "取消", a countdown and the window title, shown by
    // the installed provider; returns kAnswerOk or kAnswerCancel. Without a provider the answer
    // is the one an unanswered box gives.
    virtual int ShowGameMessageBox(const std::string& text, int countdownSeconds, int style);
    // A plain yes/no question; the base answers no.
    virtual bool AskYesNo(const std::string& text);
    virtual void ShowStatusText(const std::string& text, bool show);
    virtual void ShowStatusTextFor(const std::string& text, int seconds);
    // The wait cursor shown while a request blocks the UI thread.
    virtual void SetWaitCursor(bool waiting);
    // Tells the communication thread which window receives the server's messages.
    virtual void SetCommFrame(int64_t window);
    // Adds a portrait from a bitmap file to both image lists; false when it does not load.
    virtual bool AddPortraitFromFile(const std::string& gbkPath);
    virtual void AddDefaultPortrait();
    // Empties both image lists before the portraits of a table are loaded.
    virtual void ClearPortraits();
    // The machine id the request records carry.
    virtual std::string GetMachineId();
    // Full path of the lobby program (GBK), empty when unknown.
    virtual std::string GetLobbyExePath();
    // Starts a program with an argument vector (never through a shell). With keepLobbyLink the
    // program inherits the lobby link under the descriptor number the hand-over names.
    virtual bool LaunchProgram(const std::string& gbkProgram, const std::vector<std::string>& arguments,
                               bool maximised, bool keepLobbyLink);

    // The parts of the desktop this object talks to; neither is owned.
    void SetMainFrame(IGameFrame* frame) { m_frame = frame; }
    IGameFrame* GetMainFrame() const { return m_frame; }
    void SetLobbyChannel(ILobbyChannel* lobby) { m_lobby = lobby; }
    void SetGameMessageProvider(IMessageBoxProvider* provider) { m_messageBoxes = provider; }

    // Hand-over and tables.
    bool ParseHandOver(std::string_view commandLine);
    // Checks a deciphered table-data block and, only when every check passes, replaces the
    // room, table, seated and looker-on records with it.
    bool SetTableData(std::span<const uint8_t> payload);
    // The lobby's table data as the frame receives it: true only for the first block of this
    // visit that is accepted, so that the game is entered once. A later block still updates
    // the records.
    bool AcceptTableData(std::span<const uint8_t> payload);
    bool HasEnteredTable() const { return m_tableDataAccepted; }
    // Deciphers a lobby payload under the lobby-data key. The result holds only the bytes
    // that were enciphered (the payload length rounded down to whole blocks).
    bool DecipherLobbyData(std::span<const uint8_t> payload, std::vector<uint8_t>& out) const;
    // Writes a looker-on who joined later into his own slot when he holds one already, else
    // into the first free slot; the slot or -1 when all 64 are taken.
    int AddLookerOn(const PlayerInfo& player);
    // The looker-on slot that holds the user, or -1.
    int FindLookerOnSlot(int32_t userId) const;
    // Clears the record of a user (seated first, then looker-ons); false when unknown.
    bool ClearPlayer(int32_t userId);
    void LoadPortraits();
    int PortraitCount() const { return m_portraitCount; }
    void NotifyLobbyGameWindow(int64_t gameWindow);
    void NotifyLobby(int64_t gameWindow);
    // Posts a message to the lobby; nothing when stand-alone or when the lobby has gone.
    bool PostToLobby(uint32_t number, int64_t wParam, int64_t lParam);
    GameExitReport BuildExitReport(int64_t gameWindow) const;
    void Disconnect();
    void AppendChatText(const std::string& text);

    // Lookups by user id: seated records first, then looker-ons. User id 0 is never found.
    PlayerInfo* FindPlayer(int32_t userId);
    const PlayerInfo* FindPlayer(int32_t userId) const;
    int32_t GetChairOf(int32_t userId) const;
    int32_t GetPortraitOf(int32_t userId) const;
    bool IsFriend(int32_t userId) const;
    bool IsUnwelcome(int32_t userId) const;
    bool IsKnown(int32_t userId) const;
    bool IsHighlighted(int32_t userId) const;
    std::string GetUserName(int32_t userId) const;
    std::string GetUserDisplayName(int32_t userId) const;
    // The name as questions and chat lines about a user show it: his name, or "用户<id>" for
    // a user the table data does not hold (a looker-on who came after it), never nothing.
    std::string GetShownUserName(int32_t userId) const;
    bool IsWatcher(int32_t userId) const;

    // By chair (0-7); another chair gives an empty text.
    std::string GetPlayerName(int32_t chair) const;
    std::string GetPlayerDisplayName(int32_t chair) const;
    const PlayerInfo* GetSeated(int32_t chair) const;
    PlayerInfo* GetLookerOnSlot(int slot);
    int GetSeatedCount() const { return m_seatedCount; }

    // Hand-over.
    const HandOverArgs& GetHandOver() const { return m_handOver; }
    int32_t GetGameId() const { return m_handOver.gameId; }
    const std::string& GetServerHost() const { return m_handOver.serverHost; }
    int32_t GetRoomId() const { return m_handOver.roomId; }
    int64_t GetLobbyWindow() const { return m_handOver.lobbyWindow; }
    int32_t GetMyUserId() const { return m_handOver.myUserId; }
    int32_t GetTableNo() const { return m_handOver.tableNo; }
    int32_t GetMyChair() const { return m_handOver.chair; }
    bool IsLookerOn() const { return m_handOver.lookerOn != 0; }
    bool IsRejoining() const { return m_handOver.rejoining != 0; }
    void SetRejoining(bool rejoining) { m_handOver.rejoining = rejoining ? 1 : 0; }
    int32_t GetServerPort() const { return m_handOver.serverPort; }
    const std::string& GetWindowTitle() const { return m_handOver.windowTitle; }

    // Room and table.
    const RoomInfo& GetRoom() const { return m_room; }
    int32_t GetNoticeId() const { return m_room.NoticeId(); }
    int32_t GetRoomFlags() const { return m_room.RoomFlags(); }
    bool IsLeaveForbidden() const;
    std::string GetRoomName() const { return m_room.RoomName(); }
    std::string GetAreaName() const { return m_room.AreaName(); }
    int32_t GetPlayerCount() const { return m_table.SeatedCount(); }
    int32_t GetRoomWord292() const { return m_room.RoomWord(292); }
    int32_t GetRoomWord296() const { return m_room.RoomWord(296); }
    int32_t GetRoomWord304() const { return m_room.RoomWord(304); }
    int32_t GetRoomWord308() const { return m_room.RoomWord(308); }
    int32_t GetRoomWord312() const { return m_room.RoomWord(312); }
    int32_t GetRoomWord316() const { return m_room.RoomWord(316); }

    // Own state.
    bool IsSmallScreen() const { return m_smallScreen != 0; }
    void SetSmallScreen(bool small) { m_smallScreen = small ? 1 : 0; }
    bool IsStandAlone() const { return m_standAlone != 0; }
    const std::string& GetShortName() const { return m_shortName; }
    int32_t GetMajorVersion() const { return m_ownMajor; }
    int32_t GetMinorVersion() const { return m_ownMinor; }
    int32_t GetDefaultPort() const { return m_defaultPort; }
    int32_t GetRequiredMajor() const { return m_requiredMajor; }
    int32_t GetRequiredMinor() const { return m_requiredMinor; }
    void SetRequiredVersion(int32_t major, int32_t minor);
    bool IsDroppedWhilePlaying() const { return m_droppedWhilePlaying != 0; }
    void SetDroppedWhilePlaying(bool dropped) { m_droppedWhilePlaying = dropped ? 1 : 0; }

    // The lobby-data and session keys, settings of the program (never written to the log).
    void SetLobbyDataKey(const std::array<uint8_t, kLobbyDataKeySize>& key) { m_lobbyDataKey = key; }
    const std::array<uint8_t, kLobbyDataKeySize>& GetLobbyDataKey() const { return m_lobbyDataKey; }
    void SetSessionKey(const std::array<uint8_t, kSessionKeySize>& key) { m_sessionKey = key; }
    const std::array<uint8_t, kSessionKeySize>& GetSessionKey() const { return m_sessionKey; }
    // Reads both keys from section SECURITY of the program's ini file (keys SessionKey and
    // LobbyKey, 32 hexadecimal digits each); a missing or malformed value keeps the default.
    void LoadKeySettings();

    // Paths (GBK texts; the program's own names, resolved at the file-system edge).
    std::string GetExeDir() const;
    std::string GetTempDir() const;
    std::string GetGameIniPath() const;
    // Key Path of section SKIN of the program's ini file (at most 259 bytes; empty by default).
    std::string GetSkinPathSetting() const;
    std::string GetLobbyDir();
    std::string GetLobbyIniPath();
    std::string GetUserSettingsPath();
    std::string GetPortraitDir();

protected:
    int32_t m_smallScreen = 0;
    int32_t m_standAlone = 0;
    int32_t m_restartOnExit = 0;
    int32_t m_requiredMajor = 0;
    int32_t m_requiredMinor = 0;
    int32_t m_ownMajor = 0;
    int32_t m_ownMinor = 0;
    int32_t m_defaultPort = 0;
    std::string m_shortName;
    int32_t m_droppedWhilePlaying = 0;
    int32_t m_reserved = 0;
    HandOverArgs m_handOver;
    RoomInfo m_room;
    TableInfo m_table;
    std::array<PlayerInfo, kMaxSeated> m_seated;
    std::array<PlayerInfo, kMaxLookerOns> m_lookerOns;

private:
    int m_seatedCount = 0;
    // Where table data is parsed and checked before it replaces the records; kept from one
    // record to the next instead of a new one of all 72 player records each time.
    std::unique_ptr<LobbyTableData> m_incomingTableData;
    int m_portraitCount = 0;
    bool m_tableDataAccepted = false;
    IGameFrame* m_frame = nullptr;
    ILobbyChannel* m_lobby = nullptr;
    IMessageBoxProvider* m_messageBoxes = nullptr;
    std::shared_ptr<IStatusDisplay> m_statusDisplay;
    std::shared_ptr<CGameCommThread> m_commThread;
    std::array<uint8_t, kLobbyDataKeySize> m_lobbyDataKey = kDefaultLobbyDataKey;
    std::array<uint8_t, kSessionKeySize> m_sessionKey = kDefaultSessionKey;
};
