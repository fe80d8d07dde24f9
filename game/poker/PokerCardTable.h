// The poker deck's card table (program zemb): the long-card table with 56 cards, a 101-slot
// object table, its own command numbering, no piao, bao, banker flip or banker's extra card, a
// steal phase with its own waiting prompt, replacement cards shown one by one after a peng, a
// gang, drawn kings and a steal, the handler gate that keeps those sequences apart, and a
// result box with the winner's points and flag pictures.
#pragma once

#include "game/CardTable.h"
#include "game/poker/PokerCardTableGate.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

class CPokerClaimView;
class CPokerSeatControl;
class CPokerStealResultView;

// The command ids of this program.
enum PokerTableCommand : int32_t
{
    PCMD_START = 210002,
    PCMD_ASK_LOOK_CARD = 210003,
    PCMD_PASS = 210004,
    PCMD_CHI = 210005,
    PCMD_PENG = 210006,
    PCMD_GANG = 210007,
    PCMD_CONFIRM_STEAL = 210008,
    PCMD_HU = 210009,
    PCMD_SORT = 210010,
    PCMD_RANDOM_MUSIC = 210011,
    PCMD_AUTO_PLAY = 210012,
    PCMD_KEY_DOWN = 210013,
    PCMD_SCREENSHOT = 210014,
    PCMD_DEAL_STEP_FIRST = 210017,
    PCMD_DEAL_STEP_LAST = 210019,
    PCMD_UPDATE_CURSOR = 210021,
    PCMD_RESULT_BOX_DRAG = 210022,
    PCMD_STEAL_ANIMATION = 210023,
    PCMD_REVEAL_STOLEN = 210024,
    PCMD_SHOW_KING = 210025,
    PCMD_KING_EXPOSED = 210026,
    PCMD_MUSIC = 210029,
    PCMD_DEAL_DONE = 210030,
    PCMD_AFTER_DRAW = 210031,
    PCMD_CARD_CLICKED = 210032,
    PCMD_AUTO_PLAY_CARD = 210033,
    PCMD_DEFAULT_ACTION = 210034,
    PCMD_CLAIM_TIMEOUT = 210035,
    PCMD_CHI_PARTNER = 210036,
    PCMD_GANG_ALT = 210037,
    PCMD_STEAL_OPTION_ON = 210038,
    PCMD_STEAL_OPTION_OFF = 210039,
    PCMD_SHOW_RESULT = 210040,
    PCMD_START_DELAYED = 210041,
    PCMD_PRESENCE_CHECK = 210042,
    PCMD_ONLINE_LIST = 210043,
    PCMD_BRING_TO_FRONT = 210044,
    PCMD_NEXT_STEP = 210045,
    PCMD_SHOW_ALL_HANDS = 210046,
    PCMD_HIDE_RESULT = 210047,
};

class CPokerCardTable : public CCardTable
{
public:
    static constexpr int kPokerObjectSlots = 101;
    static constexpr int kPokerCardSlots = 56;
    static constexpr int kPokerFirstSeatSlot = 56;
    static constexpr int kPokerTurnClockSlot = 60;
    static constexpr int kPokerSecondClockSlot = 61;
    static constexpr int kPokerFirstPromptSlot = 62;
    static constexpr int kPokerPromptCount = 5;
    static constexpr int kPokerWaitingPromptFlagSlot = 67;
    static constexpr int kPokerFirstPictureSlot = 68;
    // Object-table slots of the pictures the table uses by slot.
    static constexpr int kSlotReadySign = 80;
    static constexpr int kSlotPengEffect = 82;
    static constexpr int kSlotCannon = 87;
    static constexpr int kSlotResultBox = 88;
    static constexpr int kSlotResultOk = 89;
    static constexpr int kSlotDrawGame = 90;
    static constexpr int kSlotBankerMark = 95;
    // Entries of the replacement-card record.
    static constexpr int kPendingInts = 57;
    static constexpr int kPendingCards = 20;
    static constexpr int kDrawnInts = 18;

    static const std::vector<TablePicture>& PokerPictures();
    static const CardTableLayout& PokerLayout();
    const std::vector<TablePicture>& TablePictures() const override { return PokerPictures(); }

    CPokerCardTable();
    ~CPokerCardTable() override;

    // --- engine operations ---
    void InitObjects() override;
    void OnTimer(int64_t timerId) override;
    int OnCommand(SceneMessage message) override;

    // --- set-up and layout ---
    void CreateCards() override;
    void CreateSeats() override;
    void CreateClocks() override;
    void CreateResultBox() override;

    // --- lookups over the poker object table ---
    CPokerSeatControl* GetPokerSeat(int seat);

    // --- round flow ---
    void ResetTable() override;
    void RestoreTable(int rebuild) override;
    void DealHand() override;
    void OnBankerChosen(CCardControl* flipped) override;
    void OnAfterDraw(std::span<const uint8_t> record) override;
    // The gate's release and the phase the sequence leads to.
    void OnNextStep();

    // --- player actions ---
    void PlayCard(CCardControl* card, bool automatic) override;
    void Pass() override;
    void OnChiButton() override;
    void ShowStealOptions() override;
    void ConfirmSteal() override;
    void SendEmptySteal() override;
    void OnStealOptionOn(StealOption* option) override;
    void OnStealOptionOff(StealOption* option) override;
    void ToggleSortMode(int keep) override;

    // --- notification handlers ---
    void HandleRoundStart() override;
    void HandleRoundEnd(std::span<const uint8_t> record) override;
    void HandleCardPlayed(std::span<const uint8_t> record) override;
    void HandleHandRefresh(std::span<const uint8_t> record) override;
    void HandleCardDrawn(std::span<const uint8_t> record) override;
    void HandleGangDone(std::span<const uint8_t> record) override;
    void HandleStealResult(std::span<const uint8_t> record) override;
    // One card of a replacement sequence as its step record gave it when the sequence was
    // queued. A sequence can outlast the gate's longest wait; the step record let through then
    // replaces m_PendingStep while the first sequence still runs, and must not redirect its cards.
    struct ReplacementCard
    {
        int32_t index = 0;
        int32_t seat = -1;
        int32_t stored = 0;
    };
    void ShowStealAnimation(int index);
    void RevealStolenCard(int index);
    void ShowStealAnimation(const ReplacementCard& replacement);
    void RevealStolenCard(const ReplacementCard& replacement);
    void ShowKingCard(int32_t cardId);
    void OnKingExposedCard(int32_t cardId);
    // One card step of a kings reveal or a replacement sequence (a king shown or joining its
    // group, a replacement card taken or revealed), as it travels with its command.
    struct SequenceCardStep
    {
        uint32_t serial = 0;
        int32_t command = 0;
        int32_t king = kNoCard;
        ReplacementCard replacement;
    };
    // The card steps still to come, earliest first.
    const std::deque<SequenceCardStep>& GetUnsettledCardSteps() const { return m_unsettledCardSteps; }

    // --- round result ---
    void LogRoundStart(int announceBanker) override;
    void ShowHuEffect() override;

    const CPokerCardTableGate& GetTableGate() const { return m_TableGate; }
    // Drops the notifications waiting behind the gate and frees it: for a table that starts
    // again without the stream they came in (the new-game reset keeps them, as they arrived
    // after the notification that reset the table).
    void ForgetWaitingNotifications() { m_TableGate.Clear(); }
    const std::array<int32_t, kPendingInts>& GetPendingStep() const { return m_PendingStep; }
    const std::array<int32_t, kDrawnInts>& GetDrawnRecord() const { return m_DrawnRecord; }
    int32_t GetWaitingPromptFlag() const { return m_Objects[kPokerWaitingPromptFlagSlot]; }

    int32_t m_ResultNumber = 0;

protected:
    // The handler gate: every notification runs now or waits behind it.
    void DeliverNotification(TableNotification notification, std::span<const uint8_t> record) override;
    // A peng or a gang takes cards of the table card's rank; a gang also counts my exposed three.
    bool IsSameKind(int32_t cardId, int32_t otherId) const override;
    bool CountsForGang(const CCardControl& card, const CCardControl& tableCard) const override;
    void AfterPengMeld(int seat, const CClaimView& in, std::span<const uint8_t> record) override;
    EnginePoint ActionEffectPos(const CSeatControl& seat, int32_t meldType) const override;
    EnginePoint MeldCardPosOf(const CSeatControl& seat, int column, int row) const override;
    void DrawResultBox(CEntity& box, CGameStateStore& store) override;
    bool AutoPlayChi() override;
    void ShowSeatLeftover(CSeatControl& seat, const std::vector<int32_t>& ids, int count) override;
    void ShowUndealtCards(const CRoundResultView& result) override;

private:
    // The notification runs now, or waits behind the gate (gated: it takes the gate itself).
    void RunOrHold(bool gated, std::function<void()> run);
    void WatchGate();
    void ReleaseGate();
    bool IsMyTurn() const;
    // The seat's hand sorted by the settings' mode and what I may see of it.
    void ResortSeat(int seat);
    // The hand one card per column in the order the seat holds it, whatever the sort mode.
    void ArrangeSeatUnsorted(int seat);
    void RelayoutSeat(int seat);
    int32_t AddKingToSeat(CSeatControl& seat, CCardControl& card);
    // Enter the phase the status word gives: play, steal, auto-win; what the record gave.
    void EnterPokerPhase(uint32_t status, int32_t next, int32_t seat, int32_t flags, int32_t count);
    // The replacement sequence: n cards of m_PendingStep, with the steal effect (and a wait before it).
    void QueueReplacementSequence(int count, bool withEffect, bool withWait);
    // After a peng or gang: the record's replacement cards, counted over its first takenCounts counts.
    void QueueClaimReplacements(const CPokerClaimView& in, int32_t seat, int takenCounts);
    void HandleStealSetsTaken(const CPokerStealResultView& in);
    void ShowDrawnCard(int seat, int32_t cardId);
    // Chat lines go where the engine host shows them, else to the application.
    void AppendChat(const std::string& line);
    void OnDealDone();
    void FadeInSeatButtons();
    CPokerSeatControl* MySeat() { return GetPokerSeat(m_MyChair); }
    ReplacementCard PendingReplacement(int index) const;
    void HideStealMarkers();
    void SetStealButtonEnabled(bool on);
    StealOption* StealOptionFrom(const SceneMessage& message);

    // Takes the gate for a replacement sequence whose last step applies m_PendingStep's turn.
    void TakeGateForSequence();
    // Posts a sequence's card step and keeps it among the unsettled ones.
    void PostCardStep(uint32_t delay, int32_t command, int32_t king, const ReplacementCard& replacement);
    // A step's command came: the unsettled steps up to that one run, earliest first; a step
    // that a notification settled before its time is not among them.
    void RunCardStepsThrough(uint32_t serial);
    // Every unsettled card step runs now, before a notification that moves cards.
    void SettleCardSteps();

    CPokerCardTableGate m_TableGate;
    std::array<int32_t, kPendingInts> m_PendingStep{};
    // TurnsGiven when the sequence took the gate: a play or draw let through meanwhile (they
    // do not wait for the gate) gave a later turn than m_PendingStep's.
    uint32_t m_sequenceTurn = 0;
    std::array<int32_t, kDrawnInts> m_DrawnRecord{};
    // A server need not wait for a reveal's pictures: the next play or draw may come while the
    // king still lies as the table card and the replacement card has not reached the hand.
    // Such a notification first settles these steps, so it finds the cards where the server has
    // them; the steps' commands that come later find nothing left to do.
    std::deque<SequenceCardStep> m_unsettledCardSteps;
    uint32_t m_cardStepSerial = 0;
    int m_GateTimerId = 0;
    // Set while a notification runs: what it calls in turn runs at once.
    bool m_InNotification = false;
    bool m_GateTimerRunning = false;
};
