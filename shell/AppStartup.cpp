// Start-up and shut-down of the framework application and the UI thread's blocked waits.
#include "shell/AppStartup.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlSocket.h"
#include "platform/Gbk.h"
#include "shell/GameApp.h"
#include "shell/GameCommThread.h"
#include "shell/GameConnection.h"
#include "shell/MessageBoxProvider.h"
#include "shell/ProgramResources.h"

#include <algorithm>
#include <vector>

namespace {

// A blocked UI thread still paints at this pace.
constexpr uint32_t kBlockedPaintSliceMs = 15;

// Not owned. While it is null, BlockedUiWait passes its waits straight to WaitAnyDirect.
IBlockedUiPump* g_pump = nullptr;
std::function<bool()> g_endCheck;

// Calling an empty std::function would throw, so without an installed check the answer is simply
// false.
bool WaitMustEnd() { return g_endCheck && g_endCheck(); }

}  // namespace

void SetBlockedWaitEndCheck(std::function<bool()> check) { g_endCheck = std::move(check); }

// The pump is stored before the hook is set, so a wait that comes through the hook already finds
// it.
void InstallBlockedUiPump(IBlockedUiPump* pump)
{
    g_pump = pump;
    platform::SetThreadWaitHook(pump ? &BlockedUiWait : nullptr);
}

// Returns the index of the ready item within items, kWaitTimeout or kWaitFailed. The time is cut
// into slices, with the pump run between them.
int BlockedUiWait(std::span<const platform::WaitItem> items, uint32_t timeoutMs)
{
    // A wait keeps the pump it began with; a change made while Pump() runs counts from the next
    // wait on.
    IBlockedUiPump* pump = g_pump;
    // A zero time-out is a mere poll: it neither runs the pump nor asks the end check.
    if (!pump || timeoutMs == 0)
        return platform::WaitAnyDirect(items, timeoutMs);
    std::vector<platform::WaitItem> all(items.begin(), items.end());
    // The command event goes last so that the caller's indices stay valid: with two items they
    // remain 0 and 1, and the event is 2.
    all.push_back(platform::WaitItem::ForEvent(pump->CommandEvent()));
    const int commandIndex = int(items.size());
    platform::Deadline deadline(timeoutMs);
    // Asked before the first slice, so once the program is ending even an item that is already
    // signalled is reported as a time-out.
    if (WaitMustEnd())
        return platform::kWaitTimeout;
    for (;;) {
        // With 2000 ms left and a timer due in 40 ms the slice is 15 ms; with the timer due in 5
        // ms it is 5 ms.
        uint32_t slice = std::min({deadline.RemainingMs(), pump->MsUntilNextTimer(), kBlockedPaintSliceMs});
        int ready = platform::WaitAnyDirect(all, slice);
        if (ready >= 0 && ready < commandIndex)
            return ready;
        if (ready == platform::kWaitFailed)
            return ready;
        // Reached both when the command event is signalled and when a slice merely runs out, so
        // painting goes on without commands.
        pump->Pump();
        if (deadline.Expired() || WaitMustEnd())
            return platform::kWaitTimeout;
    }
}

bool CGameApp::InitInstance(std::string_view commandLine)
{
    ZrlLogInit("Game", kStartupLogFlags);
    // The sounds, icons and bitmaps the program carries, unless the caller gave its own.
    if (!CResourceManager::Instance().HasProgramResourceSource())
        InstallProgramResources();
    LoadSkin();
    if (!ParseHandOver(commandLine))
        return false;
    // The control containers and the window class of the original have no counterpart here;
    // the call stays for the order of the sequence.
    RegisterZrlWindowClass();
    // Sockets need no start-up on this system, nor does the chat's rich text.
    if (!StartCommThread()) {
        // A message box is used because ShowStatusText drops its text while there is no
        // communication thread.
        ShowGameMessageBox(GBK_TEXT("通讯线程创建失败。"), 15, kStyleStop);
        return false;
    }
    // Connecting comes last: its status texts are posted to the communication thread, and the
    // connection is given that thread's id.
    return ConnectServer();
}

int CGameApp::ExitInstance()
{
    UnloadSkin();
    ZrlLogClose();
    UnregisterZrlWindowClass();
    StopCommThread();
    return 0;
}

bool CGameApp::StartCommThread()
{
    if (m_commThread)
        return true;
    auto thread = std::make_shared<CGameCommThread>(m_statusDisplay);
    if (!thread->Start())
        return false;
    // Stored only after Start() succeeded, so a non-null m_commThread means a started thread;
    // after a failure the local pointer frees the object.
    m_commThread = std::move(thread);
    // The status dialog takes its look from the skin, which is loaded by now.
    if (m_statusDisplay)
        m_statusDisplay->ApplySkin(GetSkinPathSetting());
    return true;
}

void CGameApp::StopCommThread()
{
    if (!m_commThread)
        return;
    m_commThread->Stop(kCommThreadStopWaitMs);
    m_commThread.reset();
}

bool CGameApp::ConnectServer()
{
    // Stand-alone play counts as success without touching the connection or the lobby.
    if (m_standAlone)
        return true;
    ShowStatusText(GBK_TEXT("正在连接游戏服务器......"), true);
    CGameConnection* connection = GetConnection();
    if (connection) {
        // Proxy, cipher and notify thread are set before Connect, so they are in place when the
        // connection opens.
        connection->LoadProxySettings(GetLobbyIniPath());
        connection->SetSessionCipher();
        connection->SetNotifyThread(m_commThread ? m_commThread->ThreadId() : 0);
        int error = 0;
        if (connection->Connect(std::string(), GetServerHost(), GetServerPort(), error)) {
            std::string text;
            if (connection->CheckVersion(text, m_requiredMajor, m_requiredMinor)) {
                ShowStatusText(std::string(), false);
                return true;
            }
            ZrlLogPrintf("version check failed: %s", text.c_str());
            ShowStatusText(text, true);
            WaitWithStatus(kVersionFailureWaitMs);
        } else {
            std::string text;
            // Error 1 selects the text naming the proxy host; every other code gets the general
            // server text.
            if (error == 1)
                text = GBK_TEXT("无法连接代理服务器【") + connection->GetProxyHost() +
                       GBK_TEXT("】，请检查设置是否正确。");
            else
                text = GBK_TEXT("无法连接游戏服务器，请稍后再试。");
            ZrlLogPrintf("connect failed: %s", text.c_str());
            ShowStatusText(text, true);
            WaitWithStatus(kConnectFailureWaitMs);
        }
    } else {
        ZrlLogWrite("no server connection object; the game cannot connect");
        ShowStatusText(GBK_TEXT("无法连接游戏服务器，请稍后再试。"), true);
        WaitWithStatus(kConnectFailureWaitMs);
    }
    // All failure branches meet here after their pause, so the lobby is notified once and only
    // after the text has had its time on screen.
    NotifyLobby(0);
    return false;
}

void CGameApp::ShowStatusText(const std::string& text, bool show)
{
    if (!m_commThread)
        return;
    if (show)
        platform::PostThreadMessage(m_commThread->ThreadId(), TM_STATUS_TEXT, 1, 0,
                                    platform::MakePayload<std::string>(text));
    else
        platform::PostThreadMessage(m_commThread->ThreadId(), TM_STATUS_TEXT, 0, 0);
}

void CGameApp::ShowStatusTextFor(const std::string& text, int seconds)
{
    if (!m_commThread)
        return;
    // A negative count would turn into a huge unsigned number, so -5 is posted as 0, the same
    // value ShowStatusText posts when showing a text.
    platform::PostThreadMessage(m_commThread->ThreadId(), TM_STATUS_TEXT, 1, uint64_t(std::max(seconds, 0)),
                                platform::MakePayload<std::string>(text));
}

void CGameApp::SetCommFrame(int64_t window)
{
    if (!m_commThread)
        return;
    platform::PostThreadMessage(m_commThread->ThreadId(), TM_COMM_SETFRAME, uint64_t(window));
}

int CGameApp::LoadSkin() { return 0; }
void CGameApp::UnloadSkin() {}

// Holds a failure text on screen. On the UI thread with a pump installed, an end check that
// answers true cuts the pause short.
void CGameApp::WaitWithStatus(uint32_t milliseconds)
{
    // Nothing sets this event: the wait runs its whole time, through the UI thread's pump.
    platform::Event never(platform::Event::Mode::ManualReset);
    never.Wait(milliseconds);
}
