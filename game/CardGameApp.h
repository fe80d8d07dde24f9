// The card game's application object: the framework application with the game's connection,
// notification dispatcher, game-state store and settings as members, the framework's hooks
// filled with them, and the bring-back of the session after a lost request. It makes and owns
// the card table at start-up; the table and the game's panes are reached through interfaces
// they implement; the desktop parts (the main window, sounds, the pause between attempts) are
// virtual hooks the program's Qt side fills in (CardGameAppQt.h).
#pragma once

#include "game/CardConnection.h"
#include "game/CardNotifyHandler.h"
#include "game/CardTableHandlers.h"
#include "game/GameRecords.h"
#include "game/GameSettings.h"
#include "game/GameStateStore.h"
#include "shell/GameApp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class CCardTable;

constexpr size_t kRoundSummarySize = 560;
constexpr int kResyncAttempts = 3;
constexpr uint32_t kResyncPauseMs = 3000;
constexpr int kNetworkLostSeconds = 10;
constexpr int kNetworkLostStyle = 0x41;

class CCardGameApp : public CGameApp
{
public:
    // The long-card program "yorv": port 22382, version 1.1.
    CCardGameApp();
    // Another card game passes its own name, port, version, protocol and record layout.
    CCardGameApp(std::string codeName, int32_t defaultPort, int32_t major, int32_t minor, const CardProtocol& protocol,
                 const GameRecordLayout& layout);
    ~CCardGameApp() override;

    bool InitInstance(std::string_view commandLine) override;
    int ExitInstance() override;

    CGameNotifyHandler* GetNotifyHandler() override { return &m_notifyHandler; }
    CGameConnection* GetConnection() override { return &m_connection; }
    std::span<uint8_t> GetGameDataBuffer() override { return m_store.GetGameDataBuffer(); }
    // Plays only while sound effects are on.
    void PlaySoundEffect(int32_t soundId, uint32_t playFlags) override;
    int32_t ReservedHook() override { return 0; }
    virtual CGameStateStore* GetGameState() { return &m_store; }
    // The card table, when one is attached (nullptr before).
    virtual ICardTableHandlers* GetCardTable() { return m_cardTable; }
    // The table the application made for itself at start-up (nullptr before, or when the
    // table was set from outside); the engine host pane runs it.
    CCardTable* GetTableObject() { return m_tableObject.get(); }
    // Makes the application's own table once and attaches it (InitInstance does this before
    // the main window exists); the table already made otherwise.
    CCardTable* CreateCardTable();

    CCardConnection& GetCardConnection() { return m_connection; }
    CCardNotifyHandler& GetCardNotifyHandler() { return m_notifyHandler; }
    // Neither is owned.
    void SetCardTable(ICardTableHandlers* table) { m_cardTable = table; }
    void SetCardPanes(ICardGamePanes* panes) { m_cardPanes = panes; }
    // The screen the program runs on, which the table's fixed logical size follows on a
    // small device; set before InitInstance (0 x 0: not known).
    void SetScreenResolution(int32_t width, int32_t height)
    {
        m_screenWidth = width;
        m_screenHeight = height;
    }
    ICardGamePanes* GetCardPanes() { return m_cardPanes; }

    void ReadGameSettings();
    void WriteGameSettings();
    GameSettings& GetGameSettings() { return m_GameSet; }
    const GameSettings& GetGameSettings() const { return m_GameSet; }
    // Mutes the table's sound player while sound effects are off.
    void ApplySoundSetting();
    bool IsLookCardAskRejected() const { return m_GameSet.RejectKanPaiAsk != 0; }

    // The first 560 bytes of the last round result (shorter results are zero-padded).
    void SetRoundSummary(std::span<const uint8_t> roundResult);
    std::span<const uint8_t> GetRoundSummary() const { return m_roundSummary; }
    void RefreshPlayerView();

    // The program's message box with "确定" / "取消" and a countdown.
    int ShowTimedMessage(const std::string& text, int seconds, int style);

    // Asks the server for the game data up to 3 times, 3000 ms apart, and rebuilds the table on
    // success (announcing the return to the others when asked); after the third failure tells
    // the player and closes the window. Nothing when stand-alone.
    void ResyncConnection(int announce);

protected:
    // The table this program plays on; the poker deck's application makes its own.
    virtual std::unique_ptr<CCardTable> MakeCardTable();
    // Desktop hooks. The main window: created from the command line (false ends the start),
    // then placed not topmost, shown maximised, brought forward and titled.
    virtual bool CreateMainWindow();
    virtual void ShowMainWindow();
    // Plays a sound resource with the flags.
    virtual bool PlaySoundResource(int32_t soundId, uint32_t playFlags);
    // Holds the UI thread between two attempts of bringing the session back.
    virtual void PauseBeforeRetry(uint32_t milliseconds);

private:
    std::array<uint8_t, kRoundSummarySize> m_roundSummary{};
    GameSettings m_GameSet;
    CCardConnection m_connection;
    CCardNotifyHandler m_notifyHandler;
    CGameStateStore m_store;
    std::unique_ptr<CCardTable> m_tableObject;
    ICardTableHandlers* m_cardTable = nullptr;
    ICardGamePanes* m_cardPanes = nullptr;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
};
