// The base of every game's main window. It takes in everything that reaches the client from
// outside the game itself: the lobby's copy data (table data, looker-ons joining, players
// leaving, a player's details), the server messages the communication thread relays, and its
// own timers that watch the lobby, fetch the notice text and close the window after a
// game-over. It runs both ends of a table visit: entering once the table data has arrived,
// and leaving (by the user, a lost connection or a player who quit). The panes are made by
// the game's own frame, which answers the pane getters.
#pragma once

#include "platform/MessageQueue.h"
#include "platform/qt/QtTimerSet.h"
#include "shell/GameAppHooks.h"
#include "shell/GameRecords.h"
#include "shell/GameTableView.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CGameApp;
class CGameFormView;
class CWindowCaptureSource;
class QSocketNotifier;

namespace platform {
class LobbyLink;
struct LobbyMessage;
}  // namespace platform

// The frame's timers.
constexpr int64_t TIMER_LOBBY_WATCH = 1;
constexpr int64_t TIMER_NOTICE = 2;
constexpr int64_t TIMER_AUTO_CLOSE = 3;
constexpr int64_t TIMER_APPLY_SKIN = 4;
constexpr uint32_t kLobbyWatchPeriodMs = 1000;
constexpr uint32_t kAutoClosePeriodMs = 3000;
// The longest notice period the frame runs; a room record asking for more gets this.
constexpr int64_t kMaxNoticePeriodMs = 24 * 3600 * 1000;

// The frame's private messages.
constexpr uint32_t WM_FRAME_CLOSE = 0x0010;
constexpr uint32_t WM_SKIN_MENU_BUTTON = 0x724;
constexpr uint32_t WM_GAME_ENTERED = 0x8164;
constexpr uint32_t WM_SHOW_PLAYER_DETAIL = 0x822D;
constexpr uint32_t WM_TABLE_DATA = 0x9049;
constexpr uint32_t WM_ENTER_GAME = 0x904E;
constexpr uint32_t WM_NOTICE_DONE = 0x9054;
constexpr uint32_t WM_URL_OPENED = 0x9056;

// What WM_SKIN_MENU_BUTTON carries (its payload): the skin button's rectangle in frame
// coordinates, right and bottom exclusive; the bottom edge places the skin menu.
struct SkinButtonRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// How long a failed enter leaves its text on screen before the window closes.
constexpr uint32_t kEnterFailureWaitMs = 2000;

class CGameFrameWnd : public QMainWindow, public IGameFrame
{
    Q_OBJECT

public:
    explicit CGameFrameWnd(CGameApp& app, QWidget* parent = nullptr);
    ~CGameFrameWnd() override;

    // The creation step: the window's title bar, the panes (OnCreateClient) and the lobby
    // watch. Call once, before the window is shown; false when the panes could not be made.
    bool Create();
    // After the first show: every pane's initial update, in the order the panes were made.
    void InitialUpdateFrame();

    // The lobby link the copy data arrives on (not owned; may be null) and the channel whose
    // IsAlive tells whether the lobby still exists (not owned; null means it is gone).
    void SetLobby(platform::LobbyLink* link, ILobbyChannel* channel);

    // The panes (the game's frame answers them; the base has none).
    virtual QWidget* GetDialogBar() { return nullptr; }
    CGameTableView* GetTablePane() override { return nullptr; }
    IGameChatPane* GetChatPane() override { return nullptr; }
    IGamePlayerPane* GetPlayerPane() override { return nullptr; }
    virtual void OnSkinChanged() {}
    virtual void OnDisconnected();
    virtual void OnPlayerQuit(const PlayerLeftInfo& info);
    // Asks a seated player whether to leave a running game; true to leave.
    virtual bool ConfirmLeave();

    // IGameFrame
    void SetWatchLeavers(bool watch) override { m_bWatchLeavers = watch ? 1 : 0; }
    void PostClose() override;
    int64_t WindowHandle() const override { return int64_t(m_target ? m_target->Handle() : 0); }

    // Lobby messages: copy data of kinds 1, 4, 6 and 7 (others are left alone).
    void OnCopyData(uint32_t kind, std::span<const uint8_t> payload);
    int64_t OnLobbyMessage(const platform::LobbyMessage& message);
    void CheckLobbyAlive();
    // Every message the frame's target receives.
    int64_t HandleMessage(platform::Message& message);
    void OnTimer(int64_t id);

    // The notice download (the notice service fills it in); the base only logs.
    virtual void StartNoticeDownload();
    virtual void ApplySkin(const std::string& gbkSkinPath);
    // Starts the one-shot skin timer; its expiry applies the pending skin.
    void ScheduleApplySkin(const std::string& gbkSkinPath);

    bool IsWatchingLeavers() const { return m_bWatchLeavers != 0; }
    bool IsTimerRunning(int64_t id) const { return m_timers->IsRunning(id); }
    // True once the frame ended the program at once (the lobby went away).
    bool IsQuitRequested() const { return m_quitRequested; }
    // Server messages dropped because they belonged to an earlier connection.
    uint64_t StaleMessageCount() const { return m_staleMessages; }
    CGameApp& GetApp() { return m_app; }

protected:
    // Makes the panes; false fails the frame's creation. The base makes none.
    virtual bool OnCreateClient() { return true; }
    // The table has been entered: the base tells every pane.
    virtual void OnGameEntered();
    // A later table-data block replaced the records: the portraits and the panes follow them.
    virtual void OnTableDataRefreshed();
    // A player's details from the lobby, valid during the call only; the base ignores them.
    virtual void OnShowPlayerDetail(const PlayerInfo&) {}
    virtual void OnNoticeDone(platform::Message&) {}
    virtual void OnUrlOpened(platform::Message&) {}
    virtual void OnSkinMenuButton(platform::Message&) {}
    virtual void OnSkinCommand(int64_t) {}
    // Ends the program now, with no leave request and no report.
    virtual void QuitNow(int exitCode);

public:
    // What the running program does as soon as any frame decides to quit (the program arms a
    // watchdog there); none by default, so tests that quit a frame in-process are not ended.
    static void SetQuitHook(std::function<void(int exitCode)> hook);

protected:
    // The panes in the order they were made, for the broadcasts.
    void AddPane(CGameFormView* pane);
    const std::vector<CGameFormView*>& Panes() const { return m_panes; }

    void closeEvent(QCloseEvent* event) override;

    // The records of the table visit.
    void OnTableData(std::span<const uint8_t> data);
    void OnTableDataReady();
    bool OnEnterGame();
    void OnLookerJoined(std::span<const uint8_t> data);
    void OnPlayerLeft(std::span<const uint8_t> data);
    void OnPlayerDetail(std::span<const uint8_t> data);
    void OnSocketEvent(platform::Message& message);
    void StartTimer(int64_t id, uint32_t periodMs, int32_t& field);
    void StopTimer(int32_t& field);

    int32_t m_nLobbyWatchTimer = 0;
    int32_t m_nNoticeTimer = 0;
    int32_t m_nAutoCloseTimer = 0;
    int32_t m_bWatchLeavers = 1;

private:
    bool PostToSelf(uint32_t number);

    CGameApp& m_app;
    std::unique_ptr<platform::MessageTarget> m_target;
    std::unique_ptr<platform::QtTimerSet> m_timers;
    std::unique_ptr<QSocketNotifier> m_lobbyNotifier;
    // The screenshots' picture of this window, installed while the window exists.
    std::unique_ptr<CWindowCaptureSource> m_captureSource;
    platform::LobbyLink* m_lobbyLink = nullptr;
    ILobbyChannel* m_lobbyChannel = nullptr;
    std::vector<CGameFormView*> m_panes;
    std::string m_pendingSkin;
    bool m_created = false;
    bool m_quitRequested = false;
    bool m_closing = false;
    uint64_t m_staleMessages = 0;
};
