// A card-game application whose desktop hooks record what they were asked, and recording
// fakes of the card table and the game's panes.
#pragma once

#include "game/CardGameApp.h"
#include "game/CardTableHandlers.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace card_test {

// Stands in for the table, the panes and the desktop, so that tests can see what the application
// asked of each. Every table call ends in one list in the order it came, with its name, a copy of
// its record and a number for calls that carry one. The panes keep a separate list or counter per
// kind of call, so order between different kinds is not kept there. The application fake overrides
// the hooks that would show, play or wait, and leaves the logic of its base class in place.
struct TableCall
{
    std::string name;
    std::vector<uint8_t> record;
    int32_t value = 0;
};

class CRecordingCardTable : public ICardTableHandlers
{
public:
    void OnPlayerReady(int32_t seat) override { Add("OnPlayerReady", {}, seat); }
    void OnRoundStart() override { Add("OnRoundStart", {}); }
    void OnRoundEnd(std::span<const uint8_t> r) override { Add("OnRoundEnd", r); }
    void OnCardPlayed(std::span<const uint8_t> r) override { Add("OnCardPlayed", r); }
    void OnHandRefresh(std::span<const uint8_t> r) override { Add("OnHandRefresh", r); }
    void OnCardDrawn(std::span<const uint8_t> r) override { Add("OnCardDrawn", r); }
    void OnPassed() override { Add("OnPassed", {}); }
    void OnPengDone(std::span<const uint8_t> r) override { Add("OnPengDone", r); }
    void OnChiDone(std::span<const uint8_t> r) override { Add("OnChiDone", r); }
    void OnGangDone(std::span<const uint8_t> r) override { Add("OnGangDone", r); }
    void OnRelayMessage(std::span<const uint8_t> r) override { Add("OnRelayMessage", r); }
    void OnStealResult(std::span<const uint8_t> r) override { Add("OnStealResult", r); }
    void OnPiaoChosen(std::span<const uint8_t> r) override { Add("OnPiaoChosen", r); }
    void OnBaoResult(std::span<const uint8_t> r) override { Add("OnBaoResult", r); }
    void OnContinue(std::span<const uint8_t> r) override { Add("OnContinue", r); }
    void OnDrawnCardPassed(std::span<const uint8_t> r) override { Add("OnDrawnCardPassed", r); }
    void StopTurnClock() override { Add("StopTurnClock", {}); }
    void RestoreTable(int announce) override { Add("RestoreTable", {}, announce); }
    void SetSoundMuted(bool muted) override { Add("SetSoundMuted", {}, muted ? 1 : 0); }

    // Gives the order of calls without their data, so a whole sequence can be compared in one
    // expectation.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TableCall& call : calls)
            names.push_back(call.name);
        return names;
    }

    std::vector<TableCall> calls;

private:
    // The bytes are copied because a span does not own them and the caller's buffer may change
    // after the call. Calls without a record pass an empty span and get an empty vector.
    void Add(const char* name, std::span<const uint8_t> record, int32_t value = 0)
    {
        calls.push_back({name, std::vector<uint8_t>(record.begin(), record.end()), value});
    }
};

class CRecordingCardPanes : public ICardGamePanes
{
public:
    void AddStartedLine(int32_t userId) override { started.push_back(userId); }
    void AddLookCardPermissionLine(int32_t player, int32_t lookerOn, bool allowed) override
    {
        permissions.push_back({player, lookerOn, allowed});
    }
    void ShowLookCardAsk(int32_t asker) override { asks.push_back(asker); }
    void ShowExitRequest(int32_t asker, const std::string& reason) override { exitRequests.push_back({asker, reason}); }
    void ApplyRoundScores(std::span<const uint8_t> summary) override
    {
        summaries.emplace_back(summary.begin(), summary.end());
    }

    void SetSeatScore(int seat, int32_t value) override { seatScores.push_back({seat, value}); }
    // The span's fixed extent means each stored board has exactly eight values.
    void SetScoreBoard(std::span<const int32_t, 8> values) override
    {
        scoreBoards.emplace_back(values.begin(), values.end());
    }
    void ClearChat() override { ++chatClears; }
    void BringToFront() override { ++frontCalls; }
    void CloseMainWindow() override { ++closeCalls; }
    void DestroyMainWindow() override { ++destroyCalls; }

    std::vector<std::pair<int, int32_t>> seatScores;
    std::vector<std::vector<int32_t>> scoreBoards;
    // These calls carry no arguments, so counting them is enough.
    int chatClears = 0, frontCalls = 0, closeCalls = 0, destroyCalls = 0;

    // Must stand above the vector that holds it. The method bodies further up may still fill that
    // vector, since they are compiled with the whole class known.
    struct Permission
    {
        int32_t player, lookerOn;
        bool allowed;
    };
    std::vector<int32_t> started, asks;
    std::vector<Permission> permissions;
    std::vector<std::pair<int32_t, std::string>> exitRequests;
    std::vector<std::vector<uint8_t>> summaries;
};

class CTestCardApp : public CCardGameApp
{
public:
    using CCardGameApp::CCardGameApp;

    // Answers OK at once, so a test never waits for a player or for the countdown. The countdown
    // is kept as data.
    int ShowGameMessageBox(const std::string& text, int countdownSeconds, int style) override
    {
        messages.push_back({text, countdownSeconds, style});
        return kAnswerOk;
    }
    // A fixed value keeps the tests independent of the computer they run on.
    std::string GetMachineId() override { return "001122334455"; }
    // Sets the base class's protected flag directly, without going through a start of the program.
    void SetStandAloneMode(bool standAlone) { m_standAlone = standAlone ? 1 : 0; }

    struct Message
    {
        std::string text;
        int seconds;
        int style;
    };
    std::vector<Message> messages;
    // Holds the sounds that reached the hook, so one held back by the settings does not appear
    // here.
    std::vector<std::pair<int32_t, uint32_t>> sounds;
    std::vector<uint32_t> pauses;

protected:
    // Reports success, as if the sound had been played.
    bool PlaySoundResource(int32_t soundId, uint32_t flags) override
    {
        sounds.push_back({soundId, flags});
        return true;
    }
    // Notes the wait instead of sleeping. Three retries of 3000 ms would otherwise cost a test
    // nine seconds.
    void PauseBeforeRetry(uint32_t milliseconds) override { pauses.push_back(milliseconds); }
};

}  // namespace card_test
