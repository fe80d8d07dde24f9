// The card game's application object.
#include "game/CardGameApp.h"

#include "game/CardTable.h"
#include "game/GameLog.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/ClientUtil.h"
#include "shell/GameAppHooks.h"

#include <algorithm>
#include <chrono>
#include <thread>


// Joins the connection, the notification handler and the state store to one card table, which is
// made once and then reached through an interface pointer. Start-up reads the settings, makes the
// table, runs the framework's start and then the window hooks; exit writes the settings back.
// Sound and score updates go to the table and panes attached at that moment and are skipped while
// there are none. When the connection calls its resync handler, the game data is asked for again
// in a bounded loop, after which the table is rebuilt or the window closed.
CCardGameApp::CCardGameApp()
    : CCardGameApp("yorv", 22382, 1, 1, LongCardProtocol(), LongCardRecordLayout())
{
}

CCardGameApp::CCardGameApp(std::string codeName, int32_t defaultPort, int32_t major, int32_t minor,
                           const CardProtocol& protocol, const GameRecordLayout& layout)
    : CGameApp(std::move(codeName), defaultPort, major, minor),
      m_connection(*this, protocol),
      m_notifyHandler(*this),
      m_store(layout)
{
    // The handler captures this object, which cannot go stale: the connection holding it is a
    // member. It is set in the body, when all members exist.
    m_connection.SetResyncHandler([this](int announce) { ResyncConnection(announce); });
}

CCardGameApp::~CCardGameApp()
{
    // The table goes before the objects it reaches through the application.
    if (m_cardTable == m_tableObject.get())
        m_cardTable = nullptr;
    m_tableObject.reset();
}

std::unique_ptr<CCardTable> CCardGameApp::MakeCardTable() { return std::make_unique<CCardTable>(); }

CCardTable* CCardGameApp::CreateCardTable()
{
    // A second call hands back the same table, so pointers given out earlier stay valid.
    if (m_tableObject)
        return m_tableObject.get();
    // The factory is virtual, so this must not be called from the constructor, where a derived
    // program's override is not yet reached.
    m_tableObject = MakeCardTable();
    if (!m_tableObject) {
        GameLog("no card table could be made");
        return nullptr;
    }
    m_tableObject->SetApp(this);
    m_tableObject->SetSmallScreen(IsSmallScreen());
    m_tableObject->SetScreenResolution(m_screenWidth, m_screenHeight);
    // This replaces a table attached from outside before.
    SetCardTable(m_tableObject.get());
    return m_tableObject.get();
}

bool CCardGameApp::InitInstance(std::string_view commandLine)
{
    ReadGameSettings();
    LoadKeySettings();
    CreateCardTable();
    // From here on a failure leaves the table made; the destructor releases it.
    if (!CGameApp::InitInstance(commandLine))
        return false;
    if (!CreateMainWindow())
        return false;
    // On the desktop the window is made after this start-up and the lobby told then; a window
    // that is not there yet is not reported.
    if (IGameFrame* frame = GetMainFrame())
        NotifyLobbyGameWindow(frame->WindowHandle());
    ShowMainWindow();
    return true;
}

int CCardGameApp::ExitInstance()
{
    // A failed write is only logged, so the exit code is the framework's either way.
    WriteGameSettings();
    return CGameApp::ExitInstance();
}

void CCardGameApp::PlaySoundEffect(int32_t soundId, uint32_t playFlags)
{
    if (m_GameSet.SoundEffect == 0)
        return;
    PlaySoundResource(soundId, playFlags);
}

void CCardGameApp::ReadGameSettings() { m_GameSet = ReadGameSettingsFrom(GetGameIniPath()); }

void CCardGameApp::WriteGameSettings()
{
    if (!WriteGameSettingsTo(m_GameSet, GetGameIniPath()))
        GameLog("the game settings could not be written to %s", GetGameIniPath().c_str());
}

void CCardGameApp::ApplySoundSetting()
{
    if (m_cardTable)
        m_cardTable->SetSoundMuted(m_GameSet.SoundEffect == 0);
}

void CCardGameApp::SetRoundSummary(std::span<const uint8_t> roundResult)
{
    // Cleared first, or a shorter result would keep the tail of the round before: 200 bytes leave
    // 360 zeros behind them, and 600 bytes are cut to 560.
    m_roundSummary.fill(0);
    std::copy_n(roundResult.begin(), std::min(roundResult.size(), m_roundSummary.size()), m_roundSummary.begin());
}

void CCardGameApp::RefreshPlayerView()
{
    if (m_cardPanes)
        m_cardPanes->ApplyRoundScores(m_roundSummary);
}

int CCardGameApp::ShowTimedMessage(const std::string& text, int seconds, int style)
{
    return ShowGameMessageBox(text, seconds, style);
}

void CCardGameApp::ResyncConnection(int announce)
{
    if (IsStandAlone())
        return;
    // The pause follows a failed request even on the last attempt, so three failures take 3 x 3000
    // = 9000 ms of pauses before the message.
    for (int attempt = 0; attempt < kResyncAttempts; ++attempt) {
        if (m_connection.RequestGameData()) {
            if (m_cardTable) {
                m_cardTable->StopTurnClock();
                m_cardTable->RestoreTable(announce);
            }
            if (announce) {
                // Sent after the own table is rebuilt, and also when no table is attached. The
                // payload is the own chair as a four-byte integer.
                std::array<uint8_t, 4> chair{};
                platform::ByteWriter(chair).PutI32(0, GetMyChair());
                m_connection.SendRelay(kRelayTargetOthers, RELAY_I_AM_BACK, chair, false);
            }
            return;
        }
        GameLog("game data request %d of %d failed", attempt + 1, kResyncAttempts);
        PauseBeforeRetry(kResyncPauseMs);
    }
    ShowTimedMessage(GBK_TEXT("您的网络出现了异常，请重新登录大厅。"), kNetworkLostSeconds, kNetworkLostStyle);
    // Without a main frame the message is all that happens; the session is not disconnected here.
    if (IGameFrame* frame = GetMainFrame()) {
        Disconnect();
        frame->PostClose();
    }
}

// The default reports success so that InitInstance goes on in a program that does not override the
// hook.
bool CCardGameApp::CreateMainWindow() { return true; }

void CCardGameApp::ShowMainWindow() {}

bool CCardGameApp::PlaySoundResource(int32_t soundId, uint32_t playFlags)
{
    return PlayResourceSoundFlags(soundId, playFlags);
}

void CCardGameApp::PauseBeforeRetry(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
