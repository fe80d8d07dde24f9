// The main window's base: lobby copy data, relayed server messages, frame timers, entering
// and leaving the table.
#include "shell/GameFrameWnd.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlMessage.h"
#include "platform/Gbk.h"
#include "platform/LobbyLink.h"
#include "shell/ClientUtil.h"
#include "shell/GameApp.h"
#include "shell/GameCommThread.h"
#include "shell/GameConnection.h"
#include "shell/GameFormView.h"
#include "shell/GameNotifyHandler.h"
#include "shell/MessageBoxProvider.h"
#include "shell/SkinLibrary.h"
#include "shell/WindowCaptureQt.h"
#include "shell/controls/ControlSupport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>

// Drives the main window's life through messages and timers. Lobby copy data is deciphered and
// sorted by kind; accepted table data posts WM_TABLE_DATA to the frame, which starts the notice
// timer and posts WM_ENTER_GAME, and a successful request then tells the panes. Server messages
// arrive through the same HandleMessage and go to the notify handler unless they report a lost
// connection. The program ends either through closeEvent, which tells server and lobby, or through
// QuitNow when the lobby is gone. The flags m_closing and m_quitRequested keep the two from
// overlapping.
CGameFrameWnd::CGameFrameWnd(CGameApp& app, QWidget* parent)
    : QMainWindow(parent),
      m_app(app),
      m_target(std::make_unique<platform::MessageTarget>(
          [this](platform::Message& message) { return HandleMessage(message); })),
      m_timers(std::make_unique<platform::QtTimerSet>([this](int64_t id) { OnTimer(id); }))
{
    // The title comes from the application, never from a document; there is no menu bar.
    setMenuBar(nullptr);
}

CGameFrameWnd::~CGameFrameWnd()
{
    // Window destruction: the frame's timers stop first.
    StopTimer(m_nLobbyWatchTimer);
    StopTimer(m_nNoticeTimer);
    StopTimer(m_nAutoCloseTimer);
    // Also ends the apply-skin timer, which has no field of its own.
    m_timers->KillAll();
    m_lobbyNotifier.reset();
    if (m_captureSource) {
        // Unregistered before it is destroyed, so the capture code is not left with a pointer to a
        // dead source.
        SetScreenCaptureSource(nullptr);
        m_captureSource.reset();
    }
    // Cleared only if it still names this frame; another frame may have taken the place.
    if (m_app.GetMainFrame() == this)
        m_app.SetMainFrame(nullptr);
}

bool CGameFrameWnd::Create()
{
    if (m_created)
        return true;
    m_created = true;
    setWindowTitle(QString::fromStdString(platform::GbkToUtf8(m_app.GetWindowTitle())));
    // Every box of the program carries the window's title from here on, and the popups and
    // controls play the program's own sounds.
    SetGameMessageWindowTitle(m_app.GetWindowTitle());
    controls::SetControlSoundPlayer([](int resourceId) { PlayResourceSound(resourceId); });
    // The skin draws the main frame with its frame colours.
    SkinRegisterFrame(this, 128);
    if (!OnCreateClient()) {
        ZrlLogWrite("the main window's panes could not be made");
        return false;
    }
    StartTimer(TIMER_LOBBY_WATCH, kLobbyWatchPeriodMs, m_nLobbyWatchTimer);
    m_captureSource = std::make_unique<CWindowCaptureSource>(this);
    SetScreenCaptureSource(m_captureSource.get());
    return true;
}

// The list holds plain pointers and deletes nothing. The order of adding is the order in which
// panes get the initial update and the table-entered call.
void CGameFrameWnd::AddPane(CGameFormView* pane)
{
    if (pane)
        m_panes.push_back(pane);
}

void CGameFrameWnd::InitialUpdateFrame()
{
    for (CGameFormView* pane : m_panes)
        pane->OnInitialUpdate();
}

void CGameFrameWnd::SetLobby(platform::LobbyLink* link, ILobbyChannel* channel)
{
    // The old notifier watches the old link's descriptor, so it goes before the link is replaced.
    // Passing a null link therefore just ends the watching.
    m_lobbyNotifier.reset();
    m_lobbyLink = link;
    m_lobbyChannel = channel;
    if (!m_lobbyLink || m_lobbyLink->Fd() < 0)
        return;
    m_lobbyNotifier = std::make_unique<QSocketNotifier>(m_lobbyLink->Fd(), QSocketNotifier::Read);
    connect(m_lobbyNotifier.get(), &QSocketNotifier::activated, this, [this] {
        if (!m_lobbyLink)
            return;
        m_lobbyLink->Pump([this](const platform::LobbyMessage& message) { return OnLobbyMessage(message); });
        // A closed link stays readable: stop watching it and let the lobby watch end the program.
        if (!m_lobbyLink->IsOpen()) {
            m_lobbyNotifier->setEnabled(false);
            CheckLobbyAlive();
        }
    });
}

int64_t CGameFrameWnd::OnLobbyMessage(const platform::LobbyMessage& message)
{
    if (message.isCopyData())
        OnCopyData(message.copyDataKind(), message.data);
    else
        ZrlLogPrintf("lobby message 0x%X ignored", message.number);
    return 0;
}

// Reached from the watch timer and from the notifier when the link closes. A missing channel
// counts as a dead lobby, and m_quitRequested keeps a second call from quitting again.
void CGameFrameWnd::CheckLobbyAlive()
{
    if (m_app.IsStandAlone() || m_quitRequested)
        return;
    if (m_lobbyChannel && m_lobbyChannel->IsAlive())
        return;
    ZrlLogWrite("the lobby is gone; the game ends now");
    QuitNow(0);
}

namespace {

// One hook for the whole program, shared by all frames; being a local static, it is made on first
// use.
std::function<void(int)>& QuitHook()
{
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

void CGameFrameWnd::SetQuitHook(std::function<void(int exitCode)> hook) { QuitHook() = std::move(hook); }

// Ends the event loop without going through closeEvent, so no question is asked and no leave
// request is sent. The flag is set first: a close arriving while the hook runs is then ignored.
void CGameFrameWnd::QuitNow(int exitCode)
{
    m_quitRequested = true;
    StopTimer(m_nLobbyWatchTimer);
    if (QuitHook())
        QuitHook()(exitCode);
    QCoreApplication::exit(exitCode);
}

void CGameFrameWnd::OnCopyData(uint32_t kind, std::span<const uint8_t> payload)
{
    // Foreign kinds leave before the deciphering. A new kind must be added both here and in the
    // switch below, or it is dropped without a log line.
    if (kind != COPYDATA_TABLE_DATA && kind != COPYDATA_LOOKER_JOINED && kind != COPYDATA_PLAYER_LEFT &&
        kind != COPYDATA_PLAYER_DETAIL)
        return;
    std::vector<uint8_t> plain;
    if (!m_app.DecipherLobbyData(payload, plain)) {
        ZrlLogPrintf("lobby copy data of kind %u (%zu bytes) could not be deciphered; ignored", kind,
                     payload.size());
        return;
    }
    switch (kind) {
    case COPYDATA_TABLE_DATA:
        OnTableData(plain);
        break;
    case COPYDATA_LOOKER_JOINED:
        OnLookerJoined(plain);
        break;
    case COPYDATA_PLAYER_LEFT:
        OnPlayerLeft(plain);
        break;
    case COPYDATA_PLAYER_DETAIL:
        OnPlayerDetail(plain);
        break;
    default:
        break;
    }
}

// Posting lets the current handler return before the next step runs. False means there is no
// target or the message was not accepted.
bool CGameFrameWnd::PostToSelf(uint32_t number)
{
    return m_target && platform::PostMessage(m_target->Handle(), number);
}

void CGameFrameWnd::OnTableData(std::span<const uint8_t> data)
{
    // Only the first block of the visit that is accepted enters the game; a rejected one is
    // ignored. A later one replaces the records, and the panes show them.
    if (m_app.HasEnteredTable()) {
        if (m_app.SetTableData(data))
            OnTableDataRefreshed();
        else
            ZrlLogWrite("a later table-data block was refused; the records stay as they were");
        return;
    }
    if (m_app.AcceptTableData(data))
        PostToSelf(WM_TABLE_DATA);
}

void CGameFrameWnd::OnTableDataRefreshed()
{
    m_app.LoadPortraits();
    if (IGamePlayerPane* players = GetPlayerPane())
        players->RefreshTable();
}

void CGameFrameWnd::OnTableDataReady()
{
    // The interval is in seconds and is widened before multiplying: 3,000,000 seconds make
    // 3,000,000,000 ms, too many for an int32. The upper limit is applied before the cast to the
    // timer's 32-bit period.
    const int64_t periodMs = int64_t(m_app.GetRoom().NoticeInterval()) * 1000;
    if (periodMs > 0)
        StartTimer(TIMER_NOTICE, uint32_t(std::min(periodMs, kMaxNoticePeriodMs)), m_nNoticeTimer);
    else
        ZrlLogWrite("the room has no notice interval; no notice is fetched");
    m_app.LoadPortraits();
    PostToSelf(WM_ENTER_GAME);
}

// The answer goes back to the message's sender as 1 or 0. On failure the status text stays up for
// kEnterFailureWaitMs before the close is posted; without a connection that text is empty.
bool CGameFrameWnd::OnEnterGame()
{
    std::string text;
    CGameConnection* connection = m_app.GetConnection();
    if (connection && connection->EnterGame(text)) {
        OnGameEntered();
        return true;
    }
    if (!connection)
        ZrlLogWrite("no server connection: the table cannot be entered");
    m_app.ShowStatusText(text, true);
    m_app.WaitWithStatus(kEnterFailureWaitMs);
    PostClose();
    return false;
}

void CGameFrameWnd::OnGameEntered()
{
    for (CGameFormView* pane : m_panes)
        pane->OnGameEntered();
}

void CGameFrameWnd::OnLookerJoined(std::span<const uint8_t> data)
{
    PlayerInfo player;
    if (!player.Assign(data)) {
        ZrlLogPrintf("looker-on record of %zu bytes dropped", data.size());
        return;
    }
    // A record without a user would take no slot and name nobody.
    if (player.IsFree()) {
        ZrlLogWrite("looker-on record without a user id dropped");
        return;
    }
    // A looker-on who joins again keeps his slot and his row; the chat says so once.
    const bool watching = m_app.FindLookerOnSlot(player.UserId()) >= 0;
    if (m_app.AddLookerOn(player) < 0)
        return;
    if (IGamePlayerPane* players = GetPlayerPane())
        players->AddUserRow(player);
    if (IGameChatPane* chat = GetChatPane(); chat && !watching)
        chat->OnLookerJoined(player);
}

void CGameFrameWnd::OnPlayerLeft(std::span<const uint8_t> data)
{
    PlayerLeftInfo info;
    if (!PlayerLeftInfo::Decode(data, info)) {
        ZrlLogPrintf("player-left record of %zu bytes dropped", data.size());
        return;
    }
    // The record must name this table and this lobby window; the same news about another table is
    // ignored.
    if (!m_bWatchLeavers || info.tableNo != m_app.GetTableNo() || info.lobbyWindow != m_app.GetLobbyWindow())
        return;
    // The leave request carries the leaver's id and chair, not mine. A looker-on does not report
    // it.
    if (!m_app.IsLookerOn())
        if (CGameConnection* connection = m_app.GetConnection())
            connection->SendLeave(info.userId, info.chair);
    if (CGameTableView* table = GetTablePane())
        table->OnTableOver();
    OnPlayerQuit(info);
}

void CGameFrameWnd::OnPlayerQuit(const PlayerLeftInfo& info)
{
    m_app.ShowStatusTextFor(m_app.GetPlayerDisplayName(info.chair) + GBK_TEXT("已经退出,游戏结束。"), 3);
    // Leaves the status text readable for a while; the timer then closes the window.
    StartTimer(TIMER_AUTO_CLOSE, kAutoClosePeriodMs, m_nAutoCloseTimer);
}

void CGameFrameWnd::OnPlayerDetail(std::span<const uint8_t> data)
{
    PlayerInfo player;
    if (!player.Assign(data)) {
        ZrlLogPrintf("player-detail record of %zu bytes dropped", data.size());
        return;
    }
    OnShowPlayerDetail(player);
}

void CGameFrameWnd::OnSocketEvent(platform::Message& message)
{
    // The records are the frame's from here on; they go with the message in every case.
    ZrlReceived received;
    if (!message.TakePayload(received)) {
        ZrlLogWrite("server message without its records dropped");
        return;
    }
    CGameConnection* connection = m_app.GetConnection();
    // A message can still be queued when its connection has been replaced. Its serial then differs
    // from the current one, and it is only counted, so an old closed notice cannot end the new
    // session.
    if (!connection || received.source.serial != connection->GetSerial()) {
        ++m_staleMessages;
        return;
    }
    const int32_t type = received.message.type;
    if (type == ZRL_MSG_CLOSED || type == ZRL_MSG_SOCKET_ERROR) {
        OnDisconnected();
        return;
    }
    if (CGameNotifyHandler* handler = m_app.GetNotifyHandler())
        handler->Dispatch(type, received.message.Data());
    else
        ZrlLogPrintf("notification %d dropped: no handler", type);
}

void CGameFrameWnd::OnDisconnected()
{
    // Read before Disconnect, so that taking the connection down cannot influence which text is
    // shown.
    const bool playing = m_app.IsGamePlaying();
    m_app.SetDroppedWhilePlaying(playing);
    m_app.Disconnect();
    std::string text;
    if (playing && !m_app.IsLookerOn())
        text = GBK_TEXT("断线了！请尽快重入房间续玩。\r\n您的位置【") + m_app.GetRoomName() + "_" +
               m_app.GetAreaName() + GBK_TEXT("】。");
    else
        text = GBK_TEXT("与服务器连接断开。");
    if (CGameTableView* table = GetTablePane())
        table->OnTableOver();
    int seconds = 15;
    // The answer is not looked at: the window closes whichever button ends the box.
    ShowGameMessage(text, GBK_TEXT("确定"), GBK_TEXT("取消"), &seconds, kStyleStop);
    PostClose();
}

bool CGameFrameWnd::ConfirmLeave()
{
    int seconds = 5;
    if (m_app.IsLeaveForbidden()) {
        ShowGameMessage(GBK_TEXT("生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)"),
                        GBK_TEXT("确定"), GBK_TEXT("取消"), &seconds, kStyleInformation);
        return false;
    }
    // Any result other than cancel counts as agreement to leave.
    return ShowGameMessage(GBK_TEXT("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？"), GBK_TEXT("确定"),
                           GBK_TEXT("取消"), &seconds, kStyleQuestion) != kGameMessageCancel;
}

// The close goes through the message queue, so the calling handler finishes before closeEvent
// starts.
void CGameFrameWnd::PostClose()
{
    if (!PostToSelf(WM_FRAME_CLOSE))
        ZrlLogWrite("close request could not be posted to the frame");
}

void CGameFrameWnd::closeEvent(QCloseEvent* event)
{
    // A second close while the first one waits for the server changes nothing.
    if (m_closing || m_quitRequested) {
        event->ignore();
        return;
    }
    m_closing = true;
    CGameConnection* connection = m_app.GetConnection();
    // The tests run left to right: a looker-on or a frame without a connection leaves unasked, and
    // the question appears only if the server query says a game is running. Cancelling clears
    // m_closing so that a later close can ask again.
    if (!m_app.IsLookerOn() && connection && connection->QueryGameRunning() && !ConfirmLeave()) {
        m_closing = false;
        event->ignore();
        return;
    }
    // Sent before the communication thread is stopped, and for a looker-on too, unlike the report
    // in OnPlayerLeft.
    if (connection)
        connection->SendLeave(m_app.GetMyUserId(), m_app.GetMyChair());
    m_app.NotifyLobby(WindowHandle());
    m_app.StopCommThread();
    // The window goes and with it the program. The loop is ended here, not by the last window
    // going: a popup or box still on screen (one that refuses to close, as a rising popup
    // does) would otherwise cancel Qt's own quit, and the program would stay.
    if (QuitHook())
        QuitHook()(0);
    event->accept();
    QMainWindow::closeEvent(event);
    QCoreApplication::exit(0);
}

// The field holds the id while the timer runs and 0 once stopped. OnTimer compares against it, so
// a late tick of a stopped timer does nothing.
void CGameFrameWnd::StartTimer(int64_t id, uint32_t periodMs, int32_t& field)
{
    m_timers->Set(id, periodMs);
    field = int32_t(id);
}

void CGameFrameWnd::StopTimer(int32_t& field)
{
    if (field)
        m_timers->Kill(field);
    field = 0;
}

void CGameFrameWnd::OnTimer(int64_t id)
{
    if (m_nLobbyWatchTimer && id == m_nLobbyWatchTimer) {
        CheckLobbyAlive();
    } else if (m_nNoticeTimer && id == m_nNoticeTimer) {
        StartNoticeDownload();
    } else if (m_nAutoCloseTimer && id == m_nAutoCloseTimer) {
        // Stopped at its first tick, which makes it fire once. If m_bWatchLeavers was cleared
        // during the wait, the window stays open.
        StopTimer(m_nAutoCloseTimer);
        if (m_bWatchLeavers)
            PostClose();
    } else if (id == TIMER_APPLY_SKIN) {
        m_timers->Kill(TIMER_APPLY_SKIN);
        ApplySkin(m_pendingSkin);
    }
}

void CGameFrameWnd::StartNoticeDownload() { ZrlLogWrite("notice download is not available in this build"); }

void CGameFrameWnd::ApplySkin(const std::string&) { OnSkinChanged(); }

// Puts the change off until the caller has returned to the event loop. A second call before the
// tick replaces the path, so only the last one is applied.
void CGameFrameWnd::ScheduleApplySkin(const std::string& gbkSkinPath)
{
    m_pendingSkin = gbkSkinPath;
    m_timers->Set(TIMER_APPLY_SKIN, 1);
}

// Only WM_ENTER_GAME reports a result; the other messages answer 0, known or not.
int64_t CGameFrameWnd::HandleMessage(platform::Message& message)
{
    switch (message.number) {
    case WM_TABLE_DATA:
        OnTableDataReady();
        return 0;
    case WM_ENTER_GAME:
        return OnEnterGame() ? 1 : 0;
    case WM_GAME_ENTERED:
        OnGameEntered();
        return 0;
    case WM_ZRL_MESSAGE:
        OnSocketEvent(message);
        return 0;
    case WM_FRAME_CLOSE:
        close();
        return 0;
    case WM_NOTICE_DONE:
        OnNoticeDone(message);
        return 0;
    case WM_URL_OPENED:
        OnUrlOpened(message);
        return 0;
    case WM_SKIN_MENU_BUTTON:
        OnSkinMenuButton(message);
        return 0;
    case WM_SKIN_NOTIFY:
        OnSkinCommand(int64_t(message.wParam));
        return 0;
    default:
        // Anything else is dropped with its payload.
        return 0;
    }
}
