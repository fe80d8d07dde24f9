// The card table's round flow: the command dispatch, the turn clock with its presence checks,
// the start button, the deal, the reset and the rebuild of a running round from the store.
#include "support/CardTableFixture.h"

#include "engine/controls/InputManager.h"
#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/SceneMessage.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"
#include "game/CardControl.h"
#include "game/CardTableCommands.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "shell/GameConnection.h"
#include "tests/game/support/NotifyBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace card_test;

namespace {

// Byte offsets of 32-bit fields in the round snapshot. A per-seat count sits four bytes further on
// for each seat, so seat 2's hand count is at 1644 + 8 = 1652. Discards take 144 bytes per seat:
// 996 + 4 * 144 = 1572, which is where the discard counts begin. A changed snapshot layout has to
// be followed here by hand, since nothing ties these numbers to the table's own code.
constexpr size_t kBanker = 44;
constexpr size_t kCurrent = 52;
constexpr size_t kStatus = 56;
constexpr size_t kTurnSeconds = 72;
constexpr size_t kMelds = 196;
constexpr size_t kMeldCounts = 980;
constexpr size_t kDiscards = 996;
constexpr size_t kDiscardCounts = 1572;
constexpr size_t kTableCardSeat = 1588;
constexpr size_t kTableCard = 1592;
constexpr size_t kActionFlags = 1596;
constexpr size_t kHandCounts = 1644;
constexpr size_t kOwnHand = 1660;
constexpr size_t kSeatFlags = 1868;
constexpr size_t kBankerHeld = 1952;
// Running() adds this bit to the status word, so the status values in the test cases are written
// without it.
constexpr uint32_t kRunning = 0x1;

// The table under test with two openings for the tests: the banker can be set without a deal or a
// restore, and default actions are counted.
class CFlowTable : public CCardTable
{
public:
    void SetBanker(int seat) { m_BankerSeat = seat; }
    void DoDefaultAction() override
    {
        // The count goes up before the base class acts, and the call is still forwarded, so the
        // table behaves as it would without the counter.
        ++defaultActions;
        CCardTable::DoDefaultAction();
    }
    int defaultActions = 0;
};

class CardTableFlowTest : public CCardTableFixture
{
protected:
    // Table() casts to CFlowTable without a check, so this override must go on creating that type.
    std::unique_ptr<CCardTable> MakeTable() override { return std::make_unique<CFlowTable>(); }
    CFlowTable& Table() { return static_cast<CFlowTable&>(*table); }

    // A whole snapshot as the enter-game and game-data replies leave it in the store.
    void PutGameData(const CRecordImage& image)
    {
        // The copy stops at the shorter of image and buffer. Bytes of the buffer beyond the image
        // keep what they held before.
        std::span<uint8_t> data = app.GetGameState()->GetGameDataBuffer();
        std::copy_n(image.bytes.begin(), std::min(image.bytes.size(), data.size()), data.begin());
    }
    // A snapshot of a running round in which nothing lies anywhere yet: no table card, 36 empty
    // entries in my hand and no card held for the banker, all written as -1. Tests put their own
    // values over these. The cast keeps the bits of a status such as 0x80000000, which is negative
    // as a signed number.
    CRecordImage Running(uint32_t status, int current, int banker = 0)
    {
        CRecordImage image = SnapshotImage();
        image.Put(kStatus, int32_t(status | kRunning)).Put(kCurrent, current).Put(kBanker, banker);
        image.Put(kTurnSeconds, 15).Put(kTableCard, -1).Fill(kOwnHand, 36, -1);
        image.Put(kBankerHeld, -1).Put(1936, -1);
        return image;
    }

    // Launched at chair 1 in a running round with seat 1 the banker and my hand all of one card.
    void LaunchInARunningRound()
    {
        // The snapshot goes into the store before Launch, because the table looks at it while it
        // starts. Eleven of the 36 hand entries get card 7 and the rest stay -1.
        CRecordImage image = Running(0x100, 1, 1);
        image.Fill(kOwnHand, 11, 7);
        PutGameData(image);
        Launch(1);
    }

    CNumberWidget* Clock() { return table->GetNumber(table->GetObject(CCardTable::kTurnClockSlot)); }
    // Calls the timer handler directly with the table's own timer id, so the clock steps while no
    // host time passes. Messages the table has delayed therefore wait until a test calls Run.
    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            table->OnTimer(table->GetTurnTimerId());
    }
    // The slot is the first prompt slot plus the enum value, so the order of Prompt must match the
    // order of the slots. A prompt without an entity counts as hidden.
    bool PromptShown(CCardTable::Prompt prompt)
    {
        const CEntity* entity = table->GetEntityOf(table->GetObject(CCardTable::kFirstPromptSlot + prompt));
        return entity && entity->IsVisible();
    }
    // A failed ASSERT leaves only this helper. The test that called it is marked as failed but
    // runs on.
    void ShowButton(int32_t id, bool show)
    {
        CSpriteButton* button = table->GetSpriteButton(id);
        ASSERT_NE(button, nullptr);
        show ? button->Show() : button->Hide();
    }
    // Keeps the relay requests and reads the sub-id at byte 24 of each, in the order they were
    // sent. Other requests are skipped, so an empty result does not mean that nothing was sent.
    std::vector<int32_t> RelaySubIds(const std::vector<SentRequest>& sent) const
    {
        std::vector<int32_t> ids;
        for (const SentRequest& request : sent)
            if (request.id == REQ_RELAY_ALL)
                ids.push_back(request.Int(24));
        return ids;
    }
    // Counts over everything recorded and not yet taken. Tests that care about one action call
    // TakeRequests first, to drop what the launch sent.
    int CountRequests(int32_t id) const
    {
        const std::vector<int32_t> ids = RequestIds();
        return int(std::count(ids.begin(), ids.end(), id));
    }
    // The result follows slot order, which need not be the order of the cards in the hand. Empty
    // slots are passed over.
    std::vector<CCardControl*> CardsOf(int seat, int32_t state)
    {
        std::vector<CCardControl*> cards;
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
            if (CCardControl* card = table->GetCard(slot); card && card->m_OwnerSeat == seat && card->m_State == state)
                cards.push_back(card);
        return cards;
    }
};

// --- commands ---

TEST_F(CardTableFlowTest, RightButtonRelease_DeclinesPiaoOnlyWhileNoPiaoShows)
{
    Launch(1);
    TakeRequests();
    // With both buttons hidden a right click has nothing to decline, so no request may leave. The
    // same click is repeated below with one button shown, which proves that the click does reach
    // the table.
    ShowButton(table->m_PassButton, false);
    ShowButton(table->m_NoPiaoButton, false);
    host->RButtonDown(300, 300);
    host->RButtonUp(300, 300);
    Run(5);
    EXPECT_TRUE(TakeRequests().empty());

    ShowButton(table->m_NoPiaoButton, true);
    host->RButtonDown(300, 300);
    host->RButtonUp(300, 300);
    Run(5);
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_PIAO);
    // The value at byte 20 is the answer, and 0 declines.
    EXPECT_EQ(sent[0].Int(20), 0);
}

TEST_F(CardTableFlowTest, PassCommand_PassesRatherThanDecliningPiaoWhilePassShows)
{
    Launch(1);
    TakeRequests();
    // Both buttons show at once, so the command has two possible meanings and Pass must win. Only
    // the absence of a piao request is checked, not what passing sends.
    ShowButton(table->m_PassButton, true);
    ShowButton(table->m_NoPiaoButton, true);
    Command(CMD_PASS);
    EXPECT_EQ(CountRequests(REQ_PIAO), 0);
}

TEST_F(CardTableFlowTest, SpaceKey_PressesStartButtonWhenItShows)
{
    Launch(1);
    ASSERT_TRUE(table->IsShown(table->m_StartButton));
    TakeRequests();
    // 32 is the code of the space key.
    host->KeyDown(32);
    host->KeyUp(32);
    Run(5);
    EXPECT_EQ(CountRequests(REQ_PLAYER_READY), 1);
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
}

TEST_F(CardTableFlowTest, SpaceKey_ClosesResultBoxThroughItsOkButton)
{
    Launch(1);
    // While the start button shows, space presses that one, so it has to be hidden before the key
    // can reach the OK button of the result box.
    ShowButton(table->m_StartButton, false);
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    CTextButton* ok = table->GetTextButton(table->m_ResultOkButton);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(ok, nullptr);
    table->ShowEntity(box, true);
    ok->Show();
    // There is no key release here: the box must close on the key going down. The last check
    // covers the launch as well, since no requests were taken before it.
    host->KeyDown(32);
    Run(5);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(CountRequests(REQ_PLAYER_READY), 0);
}

TEST_F(CardTableFlowTest, OtherKeys_PressNothing)
{
    Launch(1);
    TakeRequests();
    // The start button is left showing, so a key handler that reacted to any key would be caught
    // by both checks.
    host->KeyDown('A');
    Run(5);
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(CardTableFlowTest, Dispatch_IgnoresIdsOutsideTheTable)
{
    Launch(1);
    TakeRequests();
    // The dispatch returns 1 for an id it does not handle and 0 for one it does, even when it
    // drops the data, as the next test shows.
    for (int32_t id : {210000, 210001, 210019, 210054, 210058, 210059, 1})
        EXPECT_EQ(Command(id), 1) << id;
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(CardTableFlowTest, CardCommands_DropDataThatNamesNoCardOfTheTable)
{
    Launch(1);
    TakeRequests();
    // The data is wrong in different ways: the id of a control that is no card, a string in place
    // of an id, nothing at all, and the bare number 3. Each command still counts as handled and
    // returns 0, but sends nothing.
    EXPECT_EQ(Command(CMD_BAO_CARD, MakeMessageData<int32_t>(table->m_StartButton)), 0);
    EXPECT_EQ(Command(CMD_BAO_CARD, MakeMessageData<std::string>("x")), 0);
    EXPECT_EQ(Command(CMD_CARD_CLICKED, nullptr), 0);
    EXPECT_EQ(Command(CMD_STEAL_OPTION_ON, MakeMessageData<int32_t>(3)), 0);
    EXPECT_EQ(Command(CMD_AFTER_DRAW, MakeMessageData<int32_t>(3)), 0);
    EXPECT_TRUE(TakeRequests().empty());

    // The same command with a real card does send its request. Without this half, the checks above
    // would also pass if the command did nothing at all.
    CCardControl* card = table->GetCard(5);
    ASSERT_NE(card, nullptr);
    card->m_CardId = 12;
    EXPECT_EQ(Command(CMD_BAO_CARD, MakeMessageData<int32_t>(card->GetControlId())), 0);
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_BAO);
}

TEST_F(CardTableFlowTest, CheckOnline_AsksNowAndListsFiveSecondsLater)
{
    Launch(0);
    TakeRequests();
    table->CheckOnline();
    EXPECT_EQ(RelaySubIds(TakeRequests()), std::vector<int32_t>{RELAY_PRESENCE_QUERY});
    // The two runs close in on the five seconds: nothing yet at 4900 ms, the list by 5100 ms.
    Run(4900);
    EXPECT_TRUE(RelaySubIds(TakeRequests()).empty());
    Run(200);
    EXPECT_EQ(RelaySubIds(TakeRequests()), std::vector<int32_t>{RELAY_ONLINE_LIST});
}

// --- the turn clock ---

TEST_F(CardTableFlowTest, OnTimer_IgnoresOtherTimersAndAHiddenClock)
{
    Launch(1);
    ASSERT_NE(Clock(), nullptr);
    table->ShowClock(9);
    // A tick with another timer's id must leave the 9 alone. So must a tick while the clock is
    // hidden, and only the last one, with the right id and a visible clock, brings it to 8.
    table->OnTimer(table->GetTurnTimerId() + 1);
    EXPECT_EQ(Clock()->GetValue(), 9);
    table->HideClock();
    Tick();
    EXPECT_EQ(Clock()->GetValue(), 9);
    table->ShowClock(9);
    Tick();
    EXPECT_EQ(Clock()->GetValue(), 8);
}

TEST_F(CardTableFlowTest, OnTimer_WarnsOnceWhenThreeSecondsAreLeft)
{
    // The sound is counted through the recorded sounds, so sound effects are switched on first.
    app.GetGameSettings().SoundEffect = 1;
    Launch(1);
    table->ShowClock(6);
    // Eight ticks from 6 pass three once, reach 0 at the sixth and leave two ticks over. The clock
    // must stay at 0 and the warning must not sound again.
    Tick(8);
    EXPECT_EQ(Clock()->GetValue(), 0);
    EXPECT_EQ(std::count_if(app.sounds.begin(), app.sounds.end(), [](const auto& sound) { return sound.first == 29016; }), 1);
}

TEST_F(CardTableFlowTest, OnTimer_RunningOutOnMyTurnSwitchesAutoPlayOn)
{
    // The current seat equals my chair, 1, so it is my own turn that runs out.
    PutGameData(Running(0x100, 1));
    Launch(1);
    table->SetPhase(PHASE_PLAY);
    // One second is left, so a single tick brings the clock to 0 and triggers the timeout within
    // the same call.
    table->ShowClock(1);
    Tick();
    EXPECT_TRUE(table->IsAutoPlayOn());
    EXPECT_EQ(Table().defaultActions, 1);
}

TEST_F(CardTableFlowTest, OnTimer_RunningOutOnAnotherSeatsTurnLeavesAutoPlayOff)
{
    PutGameData(Running(0x100, 2));
    Launch(1);
    table->SetPhase(PHASE_PLAY);
    table->ShowClock(1);
    Tick();
    EXPECT_FALSE(table->IsAutoPlayOn());
    // The default action runs on a timeout whoever's turn it is. Only switching auto play on
    // depends on the turn being mine.
    EXPECT_EQ(Table().defaultActions, 1);
}

// The second of silence at which each step is due for a chair. The two chairs tested fit a fixed
// stagger: the query moves by 5 seconds per chair (3 + 3 * 5 = 18), the resync by 1 (30 + 3 = 33)
// and the loss report by 5 (40 + 3 * 5 = 55).
struct PresenceCase
{
    int chair;
    int query;
    int resync;
    int networkLost;
};

class CardTablePresenceTest : public CardTableFlowTest, public ::testing::WithParamInterface<PresenceCase>
{
};

TEST_P(CardTablePresenceTest, SilentClockAsksReconnectsAndReportsInMyChairsSlot)
{
    const PresenceCase expected = GetParam();
    // The turn belongs to the next chair, wrapping from 3 to 0, so it is not my turn and auto play
    // stays out of the picture.
    PutGameData(Running(0x100, (expected.chair + 1) % 4));
    Launch(expected.chair);
    // The clock starts at 0, so silence is counted from the first tick and the loop's second
    // equals the silence count.
    table->ShowClock(0);
    TakeRequests();
    std::map<int32_t, std::vector<int>> seen;
    // Requests are taken after every tick, which ties each one to the second that caused it.
    // Relays are filed under their sub-id and all others under their own id, so one map holds both
    // kinds.
    for (int second = 1; second <= 60; ++second) {
        Tick();
        for (const SentRequest& request : TakeRequests())
            seen[request.id == REQ_RELAY_ALL ? request.Int(24) : request.id].push_back(second);
    }
    EXPECT_EQ(seen[RELAY_PRESENCE_QUERY], std::vector<int>{expected.query});
    // Three game data requests are expected, all in the same second. The round brackets matter:
    // vector(3, n) is three copies of n, while braces would make a list of the two numbers 3 and
    // n. The outer pair keeps the comma from splitting the macro's arguments.
    EXPECT_EQ(seen[REQ_GET_GAME_DATA], (std::vector<int>(3, expected.resync)));
    EXPECT_EQ(seen[RELAY_NETWORK_LOST], std::vector<int>{expected.networkLost});
    // The count goes on after the loss has been reported and does not start over.
    EXPECT_EQ(table->GetSilenceSeconds(), 60);
}

INSTANTIATE_TEST_SUITE_P(Chairs, CardTablePresenceTest,
                         ::testing::Values(PresenceCase{0, 3, 30, 40}, PresenceCase{3, 18, 33, 55}));

TEST_F(CardTableFlowTest, PresenceQuery_IsCheckedFiveSecondsLater)
{
    PutGameData(Running(0x100, 2));
    Launch(0);
    table->ShowClock(0);
    // Three ticks bring chair 0 to its presence query. That request is then thrown away, so only
    // what follows during the five seconds of host time is compared.
    Tick(3);
    TakeRequests();
    Run(5100);
    EXPECT_EQ(RelaySubIds(TakeRequests()), std::vector<int32_t>{RELAY_PRESENCE_CHECK});
}

TEST_F(CardTableFlowTest, LookerOn_NeverCountsSilenceNorSendsRelaysNorPlaysForMe)
{
    // The turn is that of the chair being watched and the clock runs out on the first tick. For a
    // player this would bring a default action and auto play, and the 59 further ticks would count
    // as silence.
    PutGameData(Running(0x100, 1));
    Launch(1, true);
    table->SetPhase(PHASE_PLAY);
    table->ShowClock(1);
    TakeRequests();
    Tick(60);
    EXPECT_EQ(Table().defaultActions, 0);
    EXPECT_EQ(table->GetSilenceSeconds(), 0);
    EXPECT_FALSE(table->IsAutoPlayOn());
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(CardTableFlowTest, SilenceCount_StartsAgainWhenTheClockRuns)
{
    PutGameData(Running(0x100, 2));
    Launch(3);
    table->ShowClock(0);
    // Five ticks at 0 build up the count. One tick of a clock that has time left must then clear
    // it altogether, not just stop it.
    Tick(5);
    EXPECT_EQ(table->GetSilenceSeconds(), 5);
    table->ShowClock(10);
    Tick();
    EXPECT_EQ(table->GetSilenceSeconds(), 0);
}

// --- start, reset and the deal ---

TEST_F(CardTableFlowTest, StartGame_ShowsStartButtonAndBringsWindowForwardTwice)
{
    Launch(1);
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    // The window comes forward once during the launch and again within the next 3.1 seconds.
    EXPECT_EQ(panes.frontCalls, 1);
    Run(3100);
    EXPECT_EQ(panes.frontCalls, 2);
}

TEST_F(CardTableFlowTest, StartGame_LookerOnOfARunningRoundSeesItRebuilt)
{
    CRecordImage image = Running(0x100, 2, 2);
    // Seats 2 and 0 get hand counts, 12 for the banker and 11 for the other. Nothing but the
    // counts is known of these cards, which is enough to lay them out.
    image.Put(kHandCounts + 4 * 2, 12).Put(kHandCounts + 4 * 0, 11);
    PutGameData(image);
    // Launched without the reconnect flag: for a looker-on the running round in the store is
    // reason enough to rebuild the table.
    Launch(1, true);
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
    EXPECT_TRUE(table->IsShown(table->m_LookCardButton));
    EXPECT_EQ(CardsOf(2, kCardInHand).size(), 12u);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
}

TEST_F(CardTableFlowTest, StartButton_SendsReadyAndWaitsForTheRound)
{
    Launch(1);
    TakeRequests();
    Command(CMD_START);
    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PLAYER_READY});
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
    // The phase already becomes PHASE_PLAY while the table waits, before any round has come from
    // the server.
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(panes.closeCalls, 0);
}

TEST_F(CardTableFlowTest, StartButton_FailureShowsTheTextAndClosesTheWindow)
{
    Launch(1);
    TakeRequests();
    // Set after the launch, so that it is the ready request that gets the failing reply. The
    // player then sees one message, the window closes and the phase stays idle.
    replyCodes = {-1};
    Command(CMD_START);
    EXPECT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(panes.closeCalls, 1);
    EXPECT_EQ(table->GetPhase(), PHASE_IDLE);
}

TEST_F(CardTableFlowTest, StartButton_DoesNothingForALookerOn)
{
    Launch(1, true);
    TakeRequests();
    Command(CMD_START);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(CardTableFlowTest, DealHand_ElevenRoundsFromTheBankerAnticlockwise)
{
    CRecordImage image = Running(0x40000000, 2, 2);
    // My hand holds 40 to 50, a different card for each round, so a card given to the wrong round
    // shows up.
    for (int i = 0; i < 11; ++i)
        image.Put(kOwnHand + 4 * size_t(i), 40 + i);
    PutGameData(image);
    Launch(1);
    table->DealHand();
    // From the banker the seat number goes down by one and wraps below 0: 2, 1, 0, 3.
    const int order[4] = {2, 1, 0, 3};
    for (int round = 0; round < 11; ++round)
        for (int turn = 0; turn < 4; ++turn) {
            // Slots are used up in dealing order. Round 3, turn 1 is slot 13: it goes to seat 1,
            // my own, in column 3, with card 40 + 3 = 43. The other seats' cards keep -1, since
            // their faces are not known to me.
            const CCardControl* card = table->GetCard(4 * round + turn);
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->m_OwnerSeat, order[turn]);
            EXPECT_EQ(card->m_State, kCardInHand);
            EXPECT_EQ(card->m_Column, round);
            if (order[turn] == 1) {
                EXPECT_EQ(card->m_CardId, 40 + round);
                EXPECT_EQ(card->m_FaceUp, 1);
            } else {
                EXPECT_EQ(card->m_CardId, -1);
            }
        }
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(table->GetSeat(seat)->m_HandCount, 11);
        EXPECT_EQ(table->GetSeat(seat)->m_Grid.columnCount, 11);
    }
    // Four hands of eleven take 44 of the 84 cards.
    EXPECT_EQ(table->CountFreeCards(), 40);
    // Slot 43 is the last card dealt. Owner, state and column are set at once by DealHand, but the
    // card only appears when its turn in the staggered deal comes, within 700 ms.
    const CEntity* last = table->GetEntityOf(table->GetCard(43)->GetEntityId());
    EXPECT_FALSE(last->IsVisible());
    Run(700);
    EXPECT_TRUE(last->IsVisible());
}

TEST_F(CardTableFlowTest, DealDone_DealsTheBankersExtraCardAndEntersThePlayPhase)
{
    CRecordImage image = Running(0x100, 1, 1);
    // Twelve cards, 20 to 31. DealHand gives out eleven, and the twelfth, 31, is the banker's
    // extra card, which comes when the deal is done.
    for (int i = 0; i < 12; ++i)
        image.Put(kOwnHand + 4 * size_t(i), 20 + i);
    PutGameData(image);
    Launch(1);
    table->DealHand();
    Run(4000);
    // 84 - 44 - 1 = 39: one card more than the deal itself has left the pile.
    EXPECT_EQ(table->CountFreeCards(), 39);
    const std::vector<CCardControl*> mine = CardsOf(1, kCardInHand);
    ASSERT_EQ(mine.size(), 12u);
    EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](auto* card) { return card->m_CardId == 31; }));
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_TRUE(PromptShown(CCardTable::PROMPT_PLAY));
}

TEST_F(CardTableFlowTest, ResetTable_PutsEveryCardBackOnThePile)
{
    LaunchInARunningRound();
    table->DealHand();
    // Only 100 ms of the deal have passed, where other tests allow 4000 for the whole of it. The
    // claim phase is set so that the return to idle is a real change.
    Run(100);
    table->SetPhase(PHASE_CLAIM);
    table->ResetTable();
    EXPECT_EQ(table->CountFreeCards(), 84);
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
        const CCardControl* card = table->GetCard(slot);
        EXPECT_EQ(card->m_OwnerSeat, -1);
        EXPECT_EQ(card->m_CardId, -1);
        EXPECT_EQ(card->m_FaceUp, 0);
        EXPECT_EQ(card->m_Side, -1);
    }
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_EQ(table->GetSeat(seat)->m_HandCount, 0);
    EXPECT_EQ(table->GetPhase(), PHASE_IDLE);
    EXPECT_EQ(table->GetBankerSeat(), -1);
}

// Everything a pile card is to the eye: its own fields, its entity, its picture and where the
// card layer lists it.
struct PileCardLook
{
    // The integer values sit in the fixed order in which CardLook lists them. Two looks compare by
    // position, so a value added there needs no change here.
    std::vector<int32_t> values;
    double angle = 0.0;
    double alpha = 0.0;
    // Angle and alpha are compared exactly, without a tolerance: a card that is put back must get
    // the very same numbers, not close ones.
    bool operator==(const PileCardLook&) const = default;
};

// The entity and its image record are used without a null check, so the card must already have
// both.
PileCardLook CardLook(const CCardControl* card)
{
    const CEntity* entity = card->GetEntity();
    const CImageRecord* image = CImageEntity::Record(*entity);
    const EntityTransform& at = entity->Transform();
    PileCardLook look;
    look.values = {card->m_State,    card->m_OwnerSeat, card->m_Side,          card->m_FaceUp,   card->m_CardId,
                   card->m_Raised,   card->m_Selectable, card->m_Column,       card->m_Row,      card->m_ChiMark,
                   card->m_BaoMark,  card->m_StealKing, card->m_StealOptionCard, at.sceneX,       at.sceneY,
                   at.screenX,       at.screenY,        at.zOrder,             at.width,         at.height,
                   int32_t(at.drawFlags), entity->IsVisible() ? 1 : 0, image->pictureId, image->sourceLeft,
                   image->sourceTop, image->width,      image->height,         int32_t(image->colourKey)};
    const ControlRecord* record = card->GetControlRecord();
    // Only whether a handler is set for an event is noted, not which one it is.
    for (uint32_t event : {kCardEventEnter, kCardEventLeave, kCardEventClick})
        look.values.push_back(record->GetEventSlot(event) ? 1 : 0);
    look.angle = at.angle;
    look.alpha = entity->GetAlpha();
    return look;
}

std::vector<PileCardLook> PileLooks(CCardTable& table)
{
    std::vector<PileCardLook> looks;
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
        looks.push_back(CardLook(table.GetCard(slot)));
    return looks;
}

// The cards in the card layer's drawing order, bottom to top.
std::vector<int32_t> CardLayerOrder(CCardTable& table)
{
    std::vector<int32_t> cards;
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
        cards.push_back(table.GetCard(slot)->GetEntity()->GetId());
    // Card 0's layer stands for all cards, so this relies on their sharing one layer. Entries of
    // other owners in that layer are left out, and a card missing from the layer makes the list
    // shorter.
    const CEntity* entity = table.GetCard(0)->GetEntity();
    std::vector<int32_t> owners;
    for (const LayerItem& entry : table.Scene().GetScreen().GetLayer(entity->GetLayer())->GetDrawingOrder())
        if (std::find(cards.begin(), cards.end(), entry.owner) != cards.end())
            owners.push_back(entry.owner);
    return owners;
}

std::vector<uint8_t> ShownPixels(CHeadlessHost& host)
{
    // The pixels are copied because later drawing goes to the back buffer again and a kept pointer
    // would show the new picture. Whole rows are taken, RowBytes() * height bytes.
    const ScreenTarget frame = host.BackBuffer();
    return std::vector<uint8_t>(frame.pixels, frame.pixels + frame.RowBytes() * frame.height);
}

TEST_F(CardTableFlowTest, ResetTable_AfterARoundLeavesThePileAsTheFirstResetLaidIt)
{
    LaunchInARunningRound();
    // The reference is taken after a reset, not straight after the launch, so that like is
    // compared with like.
    table->ResetTable();
    Run(100);
    const std::vector<PileCardLook> fresh = PileLooks(*table);
    const std::vector<int32_t> freshOrder = CardLayerOrder(*table);

    // A deal moves, turns and rotates cards; one is left half-way through its move.
    table->DealHand();
    Run(4000);
    // Proves that the deal did take cards. If it had not, the comparison with the untouched pile
    // would hold by itself.
    ASSERT_LT(table->CountFreeCards(), 84);
    // A half-faded card and a second deal broken off after 10 ms are leftovers that the reset has
    // to clear, along with any moves still under way.
    table->GetCard(3)->SetAlpha(0.5);
    table->DealHand();
    Run(10);
    table->ResetTable();
    Run(100);
    EXPECT_EQ(table->CountFreeCards(), 84);
    EXPECT_TRUE(PileLooks(*table) == fresh);
    EXPECT_EQ(CardLayerOrder(*table), freshOrder);

    // Twice in a row: the second finds every card where the first left it.
    table->ResetTable();
    Run(100);
    EXPECT_TRUE(PileLooks(*table) == fresh);
    EXPECT_EQ(CardLayerOrder(*table), freshOrder);
}

TEST_F(CardTableFlowTest, ResetTable_ScreenAfterTheResetMatchesAWholeRedraw)
{
    LaunchInARunningRound();
    // The second pass starts from a table that has already been through a reset, so something left
    // behind by the first would show there.
    for (int round = 0; round < 2; ++round) {
        table->DealHand();
        Run(4000);
        table->ResetTable();
        Run(200);
        // The picture as built up by partial redraws. After InvalidateAll everything is drawn
        // anew, and any difference means that an area which had changed was not marked for
        // redrawing.
        const std::vector<uint8_t> drawn = ShownPixels(*host);
        // Two empty pictures would be equal and prove nothing.
        ASSERT_FALSE(drawn.empty());
        table->Scene().GetScreen().InvalidateAll();
        Run(200);
        EXPECT_TRUE(ShownPixels(*host) == drawn) << "round " << round;
        // Nothing moved: a reset now changes nothing on the screen.
        table->ResetTable();
        Run(200);
        EXPECT_TRUE(ShownPixels(*host) == drawn) << "round " << round;
    }
}

// What the card layer took of a card at its last refresh.
std::vector<double> LayerCopy(CCardTable& table, const CCardControl* card)
{
    const CEntity* entity = card->GetEntity();
    const LayerItem* item = table.Scene().GetScreen().FindItem(entity->GetLayer(), entity->GetItemHandle());
    // A card the layer does not list gives an empty result. Two missing cards would then compare
    // equal, so a caller must also check that the result is not empty.
    if (!item)
        return {};
    const EntityTransform& at = item->transform;
    return {double(at.sceneX), double(at.sceneY), double(at.screenX), double(at.screenY), double(at.zOrder),
            double(at.width),  double(at.height), at.angle,           double(item->visible), double(item->inView),
            item->alpha};
}

TEST_F(CardTableFlowTest, PileLayingInOneRefreshLeavesTheCardAsTheCallsOneByOne)
{
    LaunchInARunningRound();
    table->DealHand();
    Run(4000);
    const std::vector<CCardControl*> mine = CardsOf(1, kCardInHand);
    // The test needs two pairs of cards: 0 against 1 for laying a card in the pile, 2 against 3
    // for turning it down without naming a place.
    ASSERT_GE(mine.size(), 4u);
    // Turned, faded, raised and moved, as a hand card half-way through an effect may be.
    for (CCardControl* card : mine) {
        card->SetAngle(30.0);
        card->SetAlpha(0.5);
        card->SetZOrder(500);
        card->MoveTo(120, 90);
        card->SetColourKey(0x123456);
        // The plain fields are set to those of a free pile card by hand, so the calls compared
        // below only differ in how they bring picture and placement up to date.
        card->m_State = kCardFree;
        card->m_FaceUp = 0;
        card->m_CardId = -1;
        card->m_Side = -1;
        card->m_OwnerSeat = -1;
        card->m_Column = -1;
        card->m_Row = -1;
        card->m_Selectable = 0;
        card->m_Raised = 0;
    }
    // The long way for the first pair. LayInPile on the next card takes the same colour key,
    // position and z-order in one call and must also undo the angle, the fading and any hiding.
    mine[0]->SetAngle(0.0);
    mine[0]->SetColourKey(CCardTable::kColourKey);
    mine[0]->UpdateLook();
    mine[0]->SetZOrder(7);
    mine[0]->SetAlpha(1.0);
    mine[0]->Show();
    mine[0]->MoveTo(200, 150);
    mine[1]->LayInPile(CCardTable::kColourKey, 200, 150, 7);
    mine[2]->SetAngle(0.0);
    mine[2]->SetColourKey(CCardTable::kColourKey);
    mine[2]->UpdateLook();
    // Compared with three calls only, for angle, colour key and picture. It takes no position or
    // z-order.
    mine[3]->TurnDownInPile(CCardTable::kColourKey);
    // Each pair is compared both as the entity stands and as the layer has copied it. An entity
    // that is right with an old copy in the layer would still be drawn wrongly.
    for (int pair : {0, 2}) {
        EXPECT_TRUE(CardLook(mine[size_t(pair)]) == CardLook(mine[size_t(pair) + 1])) << pair;
        EXPECT_EQ(LayerCopy(*table, mine[size_t(pair)]), LayerCopy(*table, mine[size_t(pair) + 1])) << pair;
        EXPECT_FALSE(LayerCopy(*table, mine[size_t(pair)]).empty());
    }
    // Pins the actual place and order, since two cards that are wrong in the same way would pass
    // the comparison.
    EXPECT_EQ(mine[1]->GetEntity()->GetX(), 200);
    EXPECT_EQ(mine[1]->GetZOrder(), 7);
}

TEST_F(CardTableFlowTest, ACardThatLooksAsItDidIsNotDrawnAgainAndAChangedOneIs)
{
    LaunchInARunningRound();
    table->ResetTable();
    // Lets the drawing caused by the reset finish. The layer must have nothing left to redraw, or
    // the checks below could not tell who marked it.
    Run(200);
    CCardControl* card = table->GetCard(5);
    const CRenderLayer* cards = table->Scene().GetScreen().GetLayer(card->GetEntity()->GetLayer());
    ASSERT_FALSE(cards->HasDirty());
    card->UpdateLook();
    // The card is laid where it already lies, with its own x, y and z-order, so nothing about it
    // changes and nothing may be marked for redrawing.
    card->LayInPile(CCardTable::kColourKey, card->GetEntity()->GetX(), card->GetEntity()->GetY(), card->GetZOrder());
    EXPECT_FALSE(cards->HasDirty());

    // Another picture in the same place, and a pile card laid out again after it.
    card->m_State = kCardInHand;
    card->m_Side = kSideTop;
    card->m_CardId = 10;
    card->m_FaceUp = 1;
    card->UpdateLook();
    EXPECT_TRUE(cards->HasDirty());
    // The first step checks the screen with the changed picture. The reset at its end puts the
    // card back on the pile, and the second step checks the screen after that.
    for (int step = 0; step < 2; ++step) {
        Run(200);
        const std::vector<uint8_t> drawn = ShownPixels(*host);
        table->Scene().GetScreen().InvalidateAll();
        Run(200);
        EXPECT_TRUE(ShownPixels(*host) == drawn) << step;
        table->ResetTable();
    }
}

// --- the first phase after the deal ---

struct FirstPhaseCase
{
    uint32_t status;
    int current;
    int banker;
    int phase;
    int prompt;  // -1: none of the prompts
    // Stands for the pass and the bao button together, as the test expects both to show or
    // neither.
    bool passShown;
    bool sortShown;
};

class CardTableFirstPhaseTest : public CardTableFlowTest, public ::testing::WithParamInterface<FirstPhaseCase>
{
};

TEST_P(CardTableFirstPhaseTest, EntersThePhaseOfTheStatusWord_WaitingPromptFlagStaysClear)
{
    const FirstPhaseCase expected = GetParam();
    PutGameData(Running(expected.status, expected.current, expected.banker));
    Launch(1);
    ShowButton(table->m_StartButton, false);
    // The phase is entered directly, without a deal or a restore to name the banker, so the banker
    // is set here.
    Table().SetBanker(expected.banker);
    table->EnterFirstPhase();
    Run(100);
    EXPECT_EQ(table->GetPhase(), expected.phase);
    // Checks all four prompts, so a second prompt showing beside the expected one fails too. With
    // -1 no index matches and all must be hidden.
    for (int prompt = 0; prompt < 4; ++prompt)
        EXPECT_EQ(PromptShown(CCardTable::Prompt(prompt)), prompt == expected.prompt) << prompt;
    EXPECT_EQ(table->IsShown(table->m_PassButton), expected.passShown);
    EXPECT_EQ(table->IsShown(table->m_BaoButton), expected.passShown);
    EXPECT_EQ(table->IsShown(table->m_SortButton), expected.sortShown);
    // Another seat's decision shows the prompt only: the waiting flag is my own claim's.
    EXPECT_EQ(table->GetObject(CCardTable::kWaitingPromptFlagSlot), 0);
}

constexpr int kNoPrompt = -1;

INSTANTIATE_TEST_SUITE_P(
    StatusWords, CardTableFirstPhaseTest,
    ::testing::Values(FirstPhaseCase{0x100, 1, 1, PHASE_PLAY, CCardTable::PROMPT_PLAY, false, true},
                      FirstPhaseCase{0x100, 2, 2, PHASE_PLAY, CCardTable::PROMPT_WAIT_BANKER, false, true},
                      FirstPhaseCase{0x80000000, 1, 2, PHASE_BAO_AFTER_EXTRA_CARD, kNoPrompt, true, true},
                      FirstPhaseCase{0x80000000, 3, 2, PHASE_BAO_AFTER_EXTRA_CARD, CCardTable::PROMPT_WAIT_OTHERS,
                                     false, true},
                      FirstPhaseCase{0x10000000, 0, 0, PHASE_STEAL, CCardTable::PROMPT_WAIT_OTHERS, false, true},
                      FirstPhaseCase{0x100000, 1, 0, PHASE_BAO_BEFORE_EXTRA_CARD, kNoPrompt, true, false},
                      FirstPhaseCase{0x200000, 0, 0, PHASE_IDLE, kNoPrompt, false, true}));

TEST_F(CardTableFlowTest, FirstPhase_WithBaoDeclaredMyDrawnCardPlaysItself)
{
    PutGameData(Running(0x100, 1, 1));
    Launch(1);
    Table().SetBanker(1);
    CSeatControl* mine = table->GetSeat(1);
    mine->m_SeatFlags = SeatFlags::kBao;
    CCardControl* drawn = table->TakeFreeCard();
    drawn->m_CardId = 30;
    drawn->m_FaceUp = 1;
    // The card is put down as just drawn, which is the state that entering the phase has to
    // resolve.
    mine->TakeCardAt(*drawn, kCardDrawn, 0, 0);
    table->EnterFirstPhase();
    EXPECT_EQ(drawn->m_State, kCardInHand);
    EXPECT_FALSE(PromptShown(CCardTable::PROMPT_PLAY));
    TakeRequests();
    Run(2100);
    EXPECT_EQ(CountRequests(REQ_PLAY_CARD), 1);
}

TEST_F(CardTableFlowTest, BankerChosen_StartsThePiaoDecisionsWithATwentySecondClock)
{
    PutGameData(Running(0x40000000, 2, 2));
    Launch(1);
    Table().SetBanker(2);
    CCardControl* flipped = table->TakeFreeCard();
    // The flipped card gets a face, so that its return to the pile, with the card id back at -1,
    // can be seen.
    flipped->m_CardId = 9;
    flipped->m_FaceUp = 1;
    EXPECT_EQ(Command(CMD_BANKER_CHOSEN, MakeMessageData<int32_t>(flipped->GetControlId())), 0);
    EXPECT_EQ(flipped->m_State, kCardFree);
    EXPECT_EQ(flipped->m_CardId, -1);
    EXPECT_EQ(table->GetPhase(), PHASE_PIAO);
    // The twenty seconds are the table's own: the snapshot says 15. The current seat also changes,
    // from 2 in the snapshot to 1, my chair.
    EXPECT_EQ(Clock()->GetValue(), 20);
    EXPECT_TRUE(Clock()->IsVisible());
    EXPECT_EQ(app.GetGameState()->GetCurrentSeat(), 1);
    // Here host time passes instead of a direct tick, which proves that the turn timer is really
    // running.
    Run(1001);
    EXPECT_EQ(Clock()->GetValue(), 19);
}

// With no card to flip (the pile had none left) the banker is still named by his mark.
TEST_F(CardTableFlowTest, BankerChosen_WithoutAFlippedCardStillShowsTheBankersMark)
{
    PutGameData(Running(0x40000000, 2, 2));
    Launch(1);
    Table().SetBanker(2);
    // An id of 0 names no card. The command must still be handled and go on to the piao phase.
    EXPECT_EQ(Command(CMD_BANKER_CHOSEN, MakeMessageData<int32_t>(0)), 0);
    for (int seat = 0; seat < 4; ++seat) {
        const CEntity* mark = table->GetEntityOf(table->GetSeat(seat)->m_BankerMarkId);
        // A seat without a mark entity counts as not marked, which is right for every seat but the
        // banker's.
        EXPECT_EQ(mark && mark->IsVisible(), seat == 2) << "seat " << seat;
    }
    EXPECT_EQ(table->GetPhase(), PHASE_PIAO);
}

TEST_F(CardTableFlowTest, AfterDraw_WaitContinueAtMyTurnSendsContinueASecondLater)
{
    PutGameData(Running(0x400000, 1, 1));
    Launch(1);
    CContinueNotify continued;
    // The record carries its own status word with the running bit, and names me both as the seat
    // that drew and as the current seat.
    continued.Seat(1).Status(0x400000 | 1).CurrentSeat(1).Card(5);
    TakeRequests();
    EXPECT_EQ(Command(CMD_AFTER_DRAW, AfterDraw(continued.bytes)), 0);
    EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
    Run(1100);
    EXPECT_EQ(CountRequests(REQ_CONTINUE), 1);
}

TEST_F(CardTableFlowTest, AfterDraw_RefusesAShortRecordAndBadSeats)
{
    Launch(1);
    table->SetPhase(PHASE_CLAIM);
    // Forty zero bytes are too few for a record and seat 7 is outside 0 to 3. The second record
    // has status 0x100, which leads to the play phase when accepted, so a phase still at claim
    // shows that it was refused.
    table->OnAfterDraw(std::vector<uint8_t>(40, 0));
    CContinueNotify badSeat;
    badSeat.Seat(7).Status(0x100).CurrentSeat(1);
    table->OnAfterDraw(badSeat.bytes);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
}

TEST_F(CardTableFlowTest, ResultBox_DragsOnlyWhileItShowsAndHidesOnOk)
{
    Launch(1);
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    ASSERT_NE(box, nullptr);
    InputState drag;
    drag.dx = 5;
    drag.dy = -3;
    const int32_t x = box->GetX();
    const int32_t y = box->GetY();
    // The box is hidden, so this drag must be ignored. Only x is checked here, but y is measured
    // against its first value further down, so a shift in y would show up there.
    Command(CMD_RESULT_BOX_DRAG, MakeMessageData(drag));
    EXPECT_EQ(box->GetX(), x);
    table->ShowEntity(box, true);
    Command(CMD_RESULT_BOX_DRAG, MakeMessageData(drag));
    EXPECT_EQ(box->GetX(), x + 5);
    EXPECT_EQ(box->GetY(), y - 3);
    Command(CMD_HIDE_RESULT);
    EXPECT_FALSE(box->IsVisible());
}

TEST_F(CardTableFlowTest, AfterDraw_ADrawnKingJoinsItsGroupAndTheTurnGoesOn)
{
    PutGameData(Running(0x100, 2, 2));
    Launch(1);
    Table().SetBanker(2);
    CSeatControl* seat = table->GetSeat(2);
    // The drawn card has no known face yet. The number 19 comes with the record, and the card must
    // take it and turn face up as it joins the group.
    CCardControl* drawn = table->TakeFreeCard();
    seat->TakeCardAt(*drawn, kCardDrawn, 0, 0);
    CContinueNotify record;
    record.Seat(2).Status(0x100 | 1).CurrentSeat(2).Card(19).DrawnKind(kDrawnCardKing).WaitCount(3);
    EXPECT_EQ(Command(CMD_AFTER_DRAW, AfterDraw(record.bytes)), 0);
    EXPECT_EQ(drawn->m_State, kCardInMeld);
    EXPECT_EQ(drawn->m_CardId, 19);
    EXPECT_EQ(drawn->m_FaceUp, 1);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(app.GetGameState()->GetCurrentSeat(), 2);
    EXPECT_TRUE(PromptShown(CCardTable::PROMPT_WAIT_BANKER));
}

TEST_F(CardTableFlowTest, AfterDraw_ADrawnCardJoinsTheHandUnlessTheSeatDeclaredBao)
{
    PutGameData(Running(0x400, 3, 2));
    Launch(1);
    CSeatControl* seat = table->GetSeat(3);
    CCardControl* drawn = table->TakeFreeCard();
    seat->TakeCardAt(*drawn, kCardDrawn, 0, 0);
    CContinueNotify record;
    // Seat 3 has declared nothing at first, so its drawn card goes into the hand.
    record.Seat(3).Status(0x400 | 1).CurrentSeat(0).Card(5);
    Command(CMD_AFTER_DRAW, AfterDraw(record.bytes));
    EXPECT_EQ(drawn->m_State, kCardInHand);

    // The same record again, with only the bao flag changed: a declared hand stays closed, and the
    // new card remains apart as drawn.
    CCardControl* held = table->TakeFreeCard();
    seat->m_SeatFlags = SeatFlags::kBao;
    seat->TakeCardAt(*held, kCardDrawn, 0, 0);
    Command(CMD_AFTER_DRAW, AfterDraw(record.bytes));
    EXPECT_EQ(held->m_State, kCardDrawn);
}

TEST_F(CardTableFlowTest, Restore_AfterAReconnectClearsTheChatAndEndsAutoPlay)
{
    PutGameData(Running(0x400, 2, 2));
    Launch(1, false, true);
    // Auto play is switched on after the launch, so it is the explicit restore that has to end it.
    // The one chat clear is counted over launch and restore together.
    table->ToggleAutoPlay();
    ASSERT_TRUE(table->IsAutoPlayOn());
    table->RestoreTable(1);
    EXPECT_EQ(panes.chatClears, 1);
    EXPECT_FALSE(table->IsAutoPlayOn());
}

// --- rebuilding a running round ---

struct RestoreCase
{
    uint32_t status;
    int current;
    int phase;
    // The restore may move the current seat on from the one in the snapshot.
    int currentAfter;
    bool clockShown;
};

class CardTableRestoreTest : public CardTableFlowTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(CardTableRestoreTest, EntersThePhaseOfTheStatusWord)
{
    const RestoreCase expected = GetParam();
    PutGameData(Running(expected.status, expected.current, 2));
    // The third argument launches as a reconnect, so the table is rebuilt during Launch itself.
    // The banker is seat 2 in every case.
    Launch(1, false, true);
    EXPECT_EQ(table->GetPhase(), expected.phase);
    EXPECT_EQ(app.GetGameState()->GetCurrentSeat(), expected.currentAfter);
    EXPECT_EQ(Clock()->IsVisible(), expected.clockShown);
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
}

// Two cases change the current seat: the claim goes from 2 to 3, and the piao decision from 0 to
// 1, my own chair. Waiting to continue is the one phase here without a visible clock.
INSTANTIATE_TEST_SUITE_P(StatusWords, CardTableRestoreTest,
                         ::testing::Values(RestoreCase{0x100, 2, PHASE_PLAY, 2, true},
                                           RestoreCase{0x400, 2, PHASE_CLAIM, 3, true},
                                           RestoreCase{0x100000, 0, PHASE_BAO_BEFORE_EXTRA_CARD, 0, true},
                                           RestoreCase{0x80000000, 0, PHASE_BAO_AFTER_EXTRA_CARD, 0, true},
                                           RestoreCase{0x10000000, 3, PHASE_STEAL, 3, true},
                                           RestoreCase{0x400000, 0, PHASE_WAIT_CONTINUE, 0, false},
                                           RestoreCase{0x800000, 0, PHASE_DRAWN_DECISION, 0, true},
                                           RestoreCase{0x40000000, 0, PHASE_PIAO, 1, true}));

TEST_F(CardTableFlowTest, Restore_RebuildsHandsDiscardsMeldsAndTheTableCard)
{
    CRecordImage image = Running(0x400, 2, 2);
    // Ten cards are entered, and the -1 from Running() fills the remaining entries of the hand.
    const int myHand[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i = 0; i < std::size(myHand); ++i)
        image.Put(kOwnHand + 4 * i, myHand[i]);
    image.Put(kHandCounts + 4 * 1, 10).Put(kHandCounts + 4 * 0, 9).Put(kHandCounts + 4 * 2, 8).Put(kHandCounts + 12, 9);
    // Seat 2 discarded 60 and 61; 61 still lies on the table.
    image.Put(kDiscards + 144 * 2, 60).Put(kDiscards + 144 * 2 + 4, 61).Put(kDiscardCounts + 8, 2);
    // Card 61 is both the last discard and the table card. It must come out once, so seat 2 ends
    // with one discarded card, 60, and 61 is found as the table card.
    image.Put(kTableCardSeat, 2).Put(kTableCard, 61);
    // Seat 0 exposed a triplet.
    image.Put(kMelds, 40).Put(kMelds + 4, 61 - 21).Put(kMelds + 8, 82).Put(kMelds + 12, -1).Put(kMeldCounts, 1);
    image.Put(kSeatFlags + 4, 0x1000);
    // The first and the last of eight scores: 1848 - 1820 = 28 bytes, which is index 7.
    image.Put(1820, 5).Put(1836 + 12, -7);
    PutGameData(image);
    Launch(1, false, true);

    const std::vector<CCardControl*> mine = CardsOf(1, kCardInHand);
    ASSERT_EQ(mine.size(), 10u);
    for (const CCardControl* card : mine) {
        EXPECT_EQ(card->m_FaceUp, 1);
        EXPECT_GE(card->m_CardId, 1);
    }
    EXPECT_EQ(CardsOf(0, kCardInHand).size(), 9u);
    EXPECT_EQ(CardsOf(2, kCardInHand).size(), 8u);
    EXPECT_EQ(CardsOf(3, kCardInHand).size(), 9u);
    ASSERT_EQ(CardsOf(2, kCardDiscarded).size(), 1u);
    EXPECT_EQ(CardsOf(2, kCardDiscarded)[0]->m_CardId, 60);
    EXPECT_EQ(CardsOf(0, kCardInMeld).size(), 3u);
    EXPECT_EQ(table->GetSeat(0)->m_MeldCount, 1);
    EXPECT_EQ(table->GetSeat(0)->m_MeldSizes[0], 3);
    const CCardControl* onTable = table->FindTableCard();
    ASSERT_NE(onTable, nullptr);
    EXPECT_EQ(onTable->m_CardId, 61);
    EXPECT_EQ(onTable->m_OwnerSeat, 2);
    EXPECT_EQ(table->GetSeat(1)->m_SeatFlags, 0x1000);
    EXPECT_EQ(table->GetBankerSeat(), 2);
    // Hands, one discard, three meld cards and the table card make 41, which leaves 43 on the
    // pile. A card laid twice or forgotten would change this number.
    EXPECT_EQ(table->CountFreeCards(), 84 - 10 - 9 - 8 - 9 - 1 - 3 - 1);
    ASSERT_EQ(panes.scoreBoards.size(), 1u);
    EXPECT_EQ(panes.scoreBoards[0][0], 5);
    EXPECT_EQ(panes.scoreBoards[0][7], -7);
    EXPECT_TRUE(table->IsShown(table->m_SortButton));
}

TEST_F(CardTableFlowTest, Restore_OffersTheActionsTheSnapshotGivesMe)
{
    CRecordImage image = Running(0x400, 2, 2);
    // Written for seat 1, my chair. These two bits must bring up Pass and Hu and leave Chi hidden.
    image.Put(kActionFlags + 4, 0x4 | 0x10);
    PutGameData(image);
    Launch(1, false, true);
    EXPECT_TRUE(table->IsShown(table->m_PassButton));
    EXPECT_TRUE(table->IsShown(table->m_HuButton));
    EXPECT_FALSE(table->IsShown(table->m_ChiButton));
}

TEST_F(CardTableFlowTest, Restore_HoldsTheBankersExtraCardApart)
{
    CRecordImage image = Running(0x400, 2, 1);
    for (int i = 0; i < 12; ++i)
        image.Put(kOwnHand + 4 * size_t(i), 10 + i);
    // Card 21 is the last of the twelve hand entries and also the banker's held card. With bao
    // declared it must be taken out of the hand and shown as drawn, not laid twice, so eleven
    // cards remain.
    image.Put(kHandCounts + 4, 12).Put(kBankerHeld, 21).Put(kSeatFlags + 4, SeatFlags::kBao);
    PutGameData(image);
    Launch(1, false, true);
    EXPECT_EQ(CardsOf(1, kCardInHand).size(), 11u);
    const std::vector<CCardControl*> held = CardsOf(1, kCardDrawn);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->m_CardId, 21);
}

TEST_F(CardTableFlowTest, Restore_HostileCountsStayWithinThePile)
{
    CRecordImage image = Running(0x100, 0, 0);
    // Each count alone is far above the 84 cards there are, and seat 9 and card 500 do not exist.
    // The rebuild has to stop when the pile is empty and still reach the phase of the status word.
    image.Fill(kHandCounts, 4, 1000).Fill(kDiscardCounts, 4, 1000).Fill(kMeldCounts, 4, 1000);
    image.Fill(kOwnHand, 36, 5).Put(kTableCardSeat, 9).Put(kTableCard, 500);
    PutGameData(image);
    Launch(1, false, true);
    EXPECT_EQ(table->CountFreeCards(), 0);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
}

}  // namespace
