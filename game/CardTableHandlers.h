// What the game's notification dispatcher and application call on the card table and on the
// game's panes. The card table and the panes implement these; tests use recording fakes. Every
// record handed over has at least the bytes of the fields the notification is read for, and its
// counts have been cut to the entries it really carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class ICardTableHandlers
{
public:
    virtual ~ICardTableHandlers() = default;

    virtual void OnPlayerReady(int32_t seat) = 0;
    // The store holds the new snapshot already.
    virtual void OnRoundStart() = 0;
    virtual void OnRoundEnd(std::span<const uint8_t> record) = 0;
    virtual void OnCardPlayed(std::span<const uint8_t> record) = 0;
    virtual void OnHandRefresh(std::span<const uint8_t> record) = 0;
    virtual void OnCardDrawn(std::span<const uint8_t> record) = 0;
    virtual void OnPassed() = 0;
    virtual void OnPengDone(std::span<const uint8_t> record) = 0;
    virtual void OnChiDone(std::span<const uint8_t> record) = 0;
    virtual void OnGangDone(std::span<const uint8_t> record) = 0;
    virtual void OnRelayMessage(std::span<const uint8_t> record) = 0;
    virtual void OnStealResult(std::span<const uint8_t> record) = 0;
    virtual void OnPiaoChosen(std::span<const uint8_t> record) = 0;
    virtual void OnBaoResult(std::span<const uint8_t> record) = 0;
    // Always the whole 92-byte record (or longer), to be kept for the step after the draw.
    virtual void OnContinue(std::span<const uint8_t> record) = 0;
    virtual void OnDrawnCardPassed(std::span<const uint8_t> record) = 0;
    // The watched player took back this looker-on's look-card permission (the store says so).
    virtual void OnLookCardWithdrawn() {}

    // What bringing the session back asks of the table.
    virtual void StopTurnClock() = 0;
    virtual void RestoreTable(int announce) = 0;
    // The table's engine sound player.
    virtual void SetSoundMuted(bool muted) = 0;
};

// The game's chat and player panes as the dispatcher and the application use them.
class ICardGamePanes
{
public:
    virtual ~ICardGamePanes() = default;

    // The started line of a player who pressed start.
    virtual void AddStartedLine(int32_t userId) = 0;
    virtual void AddLookCardPermissionLine(int32_t playerUserId, int32_t lookerOnUserId, bool allowed) = 0;
    virtual void ShowLookCardAsk(int32_t askerUserId) = 0;
    // The reason is the GBK text as received, cut at its first NUL.
    virtual void ShowExitRequest(int32_t askerUserId, const std::string& reason) = 0;
    // The first 560 bytes of the last round result.
    virtual void ApplyRoundScores(std::span<const uint8_t> summary) = 0;

    // What the card table asks of the panes and the main window.
    // One seat's silver change of the last round on the score board.
    virtual void SetSeatScore(int seat, int32_t value) = 0;
    // The eight ints of a rebuilt round's score board (four seats' last round, then totals).
    virtual void SetScoreBoard(std::span<const int32_t, 8> values) = 0;
    virtual void ClearChat() = 0;
    // Brings the main window forward, maximised.
    virtual void BringToFront() = 0;
    // Asks the main window to close (as its close box does).
    virtual void CloseMainWindow() = 0;
    // Destroys the main window at once, without asking.
    virtual void DestroyMainWindow() = 0;
};
