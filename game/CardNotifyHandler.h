// The game's notification dispatcher: writes round records into the game-state store, hands
// every game notification to its card-table handler and every other id to the framework's
// dispatcher. Each record is checked against the fields the notification is read for; shorter
// ones are dropped with a log line, and counts are cut to the entries the record carries before
// the table sees it.
#pragma once

#include "shell/GameNotifyHandler.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CCardGameApp;

constexpr int32_t NTF_PLAYER_READY = 201160;
constexpr int32_t NTF_ROUND_START = 211040;
constexpr int32_t NTF_ROUND_END = 211080;
constexpr int32_t NTF_LOOK_CARD_ASK = 221050;
constexpr int32_t NTF_LOOK_CARD_PERMISSION = 221160;
constexpr int32_t NTF_CARD_PLAYED = 221170;
constexpr int32_t NTF_HAND_REFRESH = 221200;
constexpr int32_t NTF_CARD_DRAWN = 229160;
constexpr int32_t NTF_PASSED = 229165;
constexpr int32_t NTF_PENG = 229185;
constexpr int32_t NTF_CHI = 229190;
constexpr int32_t NTF_GANG = 229195;
constexpr int32_t NTF_GANG_EXPOSED = 229199;
constexpr int32_t NTF_RELAY = 229500;
constexpr int32_t NTF_EXIT_REQUEST = 400006;
constexpr int32_t NTF_EXIT_ANSWER = 400007;
constexpr int32_t NTF_STEAL_RESULT = 400010;
constexpr int32_t NTF_PIAO_CHOSEN = 400011;
constexpr int32_t NTF_BAO_RESULT = 400012;
constexpr int32_t NTF_CONTINUE = 400013;
constexpr int32_t NTF_DRAWN_PASSED = 400014;

// Colour of the exit and look-card chat lines (0x00BBGGRR).
constexpr int32_t kExitLineColour = 0x2C5858;
constexpr int kPlayerLeftSeconds = 10;
constexpr int kPlayerLeftStyle = 0x41;

class CCardNotifyHandler : public CGameNotifyHandler
{
public:
    explicit CCardNotifyHandler(CCardGameApp& app);

    // True for an id this dispatcher or the framework's handled.
    bool Dispatch(int32_t notificationId, std::span<const uint8_t> data) override;

    void OnScores(std::span<const uint8_t> data) override;
    void OnPlayerLeft(std::span<const uint8_t> data) override;

    virtual void OnPlayerReady(std::span<const uint8_t> data);
    // The chat's line for a player who pressed start; each program words it its own way.
    virtual void AddStartedLine(int32_t userId);
    virtual void OnRoundStart(std::span<const uint8_t> data);
    virtual void OnCardPlayed(std::span<const uint8_t> data);
    virtual void OnCardDrawn(std::span<const uint8_t> data);
    virtual void OnPeng(std::span<const uint8_t> data);
    virtual void OnPassed(std::span<const uint8_t> data);
    virtual void OnChi(std::span<const uint8_t> data);
    virtual void OnGang(std::span<const uint8_t> data);
    virtual void OnLookCardAsk(std::span<const uint8_t> data);
    virtual void OnLookCardPermission(std::span<const uint8_t> data);
    virtual void OnHandRefresh(std::span<const uint8_t> data);

    void OnRoundEnd(std::span<const uint8_t> data);
    void OnRelay(std::span<const uint8_t> data);
    void OnExitRequest(std::span<const uint8_t> data);
    void OnExitAnswer(std::span<const uint8_t> data);
    void OnStealResult(std::span<const uint8_t> data);
    void OnPiaoChosen(std::span<const uint8_t> data);
    void OnBaoResult(std::span<const uint8_t> data);
    void OnContinue(std::span<const uint8_t> data);
    void OnDrawnPassed(std::span<const uint8_t> data);

    // One game notification as this dispatcher knows it: its id, the name its log lines give it,
    // the shortest record its handler acts on (the bytes up to the last field its view reads:
    // the record layout's size, or the deck's for the records the decks lay out differently)
    // and its handler.
    struct Notification
    {
        int32_t id;
        const char* name;
        size_t (*minimumSize)(CCardGameApp& app);
        void (CCardNotifyHandler::*handler)(std::span<const uint8_t> data);
        // Only where the deck has the piao, bao and continue steps (400011-400014).
        bool drawPhase = false;
    };
    // The entry of a game notification id; null for the framework's ids.
    static const Notification* FindNotification(int32_t notificationId);

protected:
    // False (and a log line) when the record is shorter than the notification's entry says.
    bool LongEnoughFor(const Notification& notification, std::span<const uint8_t> data) const;

private:
    // False (and a log line) when the record is shorter than the fields read.
    static bool LongEnough(std::span<const uint8_t> data, size_t needed, const char* what);

    CCardGameApp& m_cardApp;
};
