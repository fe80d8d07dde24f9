// The player's actions at the card table: plays, claims, the steal choice, the default action,
// automatic play, sorting and screenshots, against the stand-in server.
#include "support/CardTableFixture.h"

#include "engine/controls/InputManager.h"
#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/image/JpegWriter.h"
#include "engine/scene/ControlRecord.h"
#include "engine/screen/Entity.h"
#include "game/CardConnection.h"
#include "game/CardControl.h"
#include "game/CardTableCommands.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/ByteView.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/ReplyCodes.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace card_test;

namespace {

constexpr int kMe = 1;

// The table with the members the tests arrange reachable.
class CActionsTable : public CCardTable
{
public:
    using CCardTable::m_BankerSeat;
    using CCardTable::m_ChiPartner;
    using CCardTable::m_Objects;
    using CCardTable::m_StealOptionCount;
    using CCardTable::m_StealOptions;
};

// A 4 x 2 picture of what the screen showed, for the screenshot.
class CFakeCapture : public IScreenCaptureSource
{
public:
    bool CaptureScreen(ScreenCapture& capture) override
    {
        capture.width = 4;
        capture.height = 2;
        capture.bitsPerPixel = 32;
        // The stride is in bytes: 4 pixels of 32 bits make 16 bytes a row, and 2 rows make the 32
        // bytes assigned below. Width, height, stride and buffer size have to change together.
        capture.stride = 16;
        capture.bits.assign(32, 0x80);
        return true;
    }
};

// Holds the helpers shared by the tests below. They work on the launched table and the game state
// store directly, so a test can arrange a position without playing up to it.
class CardTableActionsTest : public CCardTableFixture
{
protected:
    // Table() casts to CActionsTable without a check, so this override has to keep building that
    // type.
    std::unique_ptr<CCardTable> MakeTable() override { return std::make_unique<CActionsTable>(); }
    CActionsTable& Table() { return static_cast<CActionsTable&>(*table); }
    CGameStateStore& Store() { return *app.GetGameState(); }

    // Leaves a quiet table: no action buttons, no phase that permits an action, no recorded
    // requests. The scene is completed before the buttons are hidden because hiding needs their
    // control ids, and TakeRequests comes last so that nothing sent during launch is counted by a
    // test.
    void Start(int chair = kMe, bool lookerOn = false)
    {
        Launch(chair, lookerOn);
        EnsureScene();
        table->HideActionButtons();
        table->SetPhase(PHASE_IDLE);
        TakeRequests();
    }

    // The scene objects these tests touch, made here while the table's own set-up lacks them.
    void EnsureScene()
    {
        // Each entry points at the table's own id member, so the loop can look the button up
        // through it and write the new id back into it.
        const std::pair<int32_t*, const char*> buttons[] = {
            {&table->m_PassButton, "过"},       {&table->m_StealButton, "偷"}, {&table->m_ChiButton, "吃"},
            {&table->m_PengButton, "碰"},       {&table->m_GangButton, "杠"}, {&table->m_GangExposedButton, "杠"},
            {&table->m_HuButton, "胡"},         {&table->m_BaoButton, "报"},  {&table->m_PiaoButton, "漂"},
            {&table->m_NoPiaoButton, "不漂"},
        };
        for (const auto& [id, picture] : buttons) {
            // A button that the table already made is kept; only missing ones are added.
            if (table->GetSpriteButton(*id))
                continue;
            CSpriteButton* button = RegisterControlModule(table->Scene(), std::make_unique<CSpriteButton>());
            ASSERT_NE(button, nullptr);
            // Each added button gets CMD_PASS whatever its picture shows. The tests call the
            // table's handlers for these buttons instead of clicking them, so the command does not
            // affect the results.
            ASSERT_TRUE(button->Setup(platform::Utf8ToGbk(picture), CMD_PASS, nullptr, 0));
            button->Hide();
            *id = button->GetControlId();
        }
        if (!table->GetControlEntity(table->m_LookCardButton)) {
            CTextButton* button = table->CreateTextButton(CMD_ASK_LOOK_CARD, 40, 700, 80, 30, false);
            ASSERT_NE(button, nullptr);
            table->m_LookCardButton = button->GetControlId();
        }
        // The banner starts hidden so that AutoPlay_OnAndOff can tell that switching automatic
        // play on is what shows it.
        if (!table->GetEntityOf(table->m_AutoPlayBanner)) {
            CEntity* banner = table->CreateNamedPlane(4, 100, 100, 280, 56, kEngineColourKey, "");
            ASSERT_NE(banner, nullptr);
            table->ShowEntity(banner, false);
            table->m_AutoPlayBanner = banner->GetId();
        }
        if (!table->GetNumber(table->GetObject(CCardTable::kTurnClockSlot))) {
            CNumberWidget* clock = RegisterControlModule(table->Scene(), std::make_unique<CNumberWidget>());
            ASSERT_NE(clock, nullptr);
            // The table finds its turn clock through this object slot, so the widget's id has to
            // be stored here before a test can set the time left.
            Table().m_Objects[CCardTable::kTurnClockSlot] = clock->GetControlId();
        }
    }

    // Writes the turn length straight into the game data buffer at the offset the store's layout
    // gives, so the table reads it as if it had arrived with the game data.
    void SetTurnSeconds(int32_t seconds)
    {
        platform::ByteWriter(Store().GetGameDataBuffer().data(), Store().GetGameDataBuffer().size())
            .PutI32(Store().Layout().turnSeconds, seconds);
    }

    // A card of the pile given to a seat in a state; my own cards are face up.
    CCardControl* Give(int seat, LongCardId id, int32_t state = kCardInHand, int column = -1, int row = 0)
    {
        CCardControl* card = table->TakeFreeCard();
        CSeatControl* control = table->GetSeat(seat);
        if (!card || !control) {
            // An assertion that returns early cannot be used in a function with a return value, so
            // the failure is recorded and null returned. The test goes on after that, and callers
            // that use the card do not check it.
            ADD_FAILURE() << "no free card or seat";
            return nullptr;
        }
        // The id and the face are set before the seat takes the card, so the seat never holds it
        // with values left from the pile.
        card->m_CardId = id;
        card->m_FaceUp = seat == kMe ? 1 : 0;
        control->TakeCardAt(*card, state, column, row);
        // Only my hand is sorted and laid out again. Tests that compare hand order, such as the
        // peng test, read the order from the seat afterwards and do not assume the order of
        // dealing.
        if (state == kCardInHand && seat == kMe) {
            control->Resort();
            control->Relayout(0);
        }
        return card;
    }

    // PlayCard needs both parts: my seat as the current one and the play phase. With either one
    // different it sends nothing.
    void MyTurnToPlay()
    {
        Store().SetCurrentSeat(kMe);
        table->SetPhase(PHASE_PLAY);
    }

    bool Shown(int32_t controlId) { return table->IsShown(controlId); }
    // A missing button or a missing control record reads as disabled, so this answers true only
    // for a button that exists and can be used.
    bool Enabled(int32_t controlId)
    {
        CSpriteButton* button = table->GetSpriteButton(controlId);
        return button && button->GetControlRecord() && button->GetControlRecord()->enabled;
    }
    // Becomes 1 when a claim was answered with RC_CLAIM_WAIT; the chi cases show it staying 0 for
    // the other replies.
    int32_t WaitingFlag() const { return table->GetObject(CCardTable::kWaitingPromptFlagSlot); }
    // The click of a card: the command it posts and the option slot it carries.
    std::pair<int32_t, int32_t> ClickOf(CCardControl* card)
    {
        // A card without a click binding gives {0, -1}. A binding whose data holds no integer
        // keeps its command but gives -1 as the index, so the two cases stay distinguishable.
        const EventSlot* slot = card->GetControlRecord()->GetEventSlot(kCardEventClick);
        if (!slot)
            return {0, -1};
        const int32_t* index = MessageDataAs<int32_t>(slot->data);
        return {slot->messageId, index ? *index : -1};
    }
    std::vector<std::string> Chat() const { return host->ChatLines(); }
    static std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }
};

// --- playing a card ---

TEST_F(CardTableActionsTest, PlayCard_AcceptedPutsTheCardOnTheTable)
{
    Start();
    // A card already on the table from another seat, to show that an accepted play moves the old
    // table card to the discards as well as putting the new one down.
    CCardControl* earlier = Give(0, Card(4), kCardOnTable);
    CCardControl* card = Give(kMe, Card(2));
    Give(kMe, Card(7));
    MyTurnToPlay();

    table->PlayCard(card, false);

    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_PLAY_CARD);
    EXPECT_EQ(sent[0].Int(100), 1);
    EXPECT_EQ(sent[0].Int(104), Card(2));
    EXPECT_EQ(card->m_State, kCardOnTable);
    EXPECT_EQ(earlier->m_State, kCardDiscarded);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
    // The turn has moved on from my seat, and the phase is the claim phase, in which the other
    // seats may take the card.
    EXPECT_EQ(Store().GetCurrentSeat(), table->SeatPlus3(kMe));
    // Two cards were dealt to the hand and one was played, so one is left.
    EXPECT_EQ(table->GetSeat(kMe)->CountHandCards(), 1);
}

TEST_F(CardTableActionsTest, PlayCard_RefusedLeavesTheCardInTheHand)
{
    Start();
    CCardControl* card = Give(kMe, Card(2));
    MyTurnToPlay();
    // Queued before the call because PlayCard acts on the answer before it returns. With no code
    // queued, as in the test above, the play is accepted.
    replyCodes.push_back(210001);

    table->PlayCard(card, false);

    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PLAY_CARD});
    EXPECT_EQ(card->m_State, kCardInHand);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(Store().GetCurrentSeat(), kMe);
}

// Breaks one condition at a time: first the card's seat, then the phase, then the current seat.
// Each is put back before or while the next is broken, so no refusal can hide behind another.
TEST_F(CardTableActionsTest, PlayCard_SendsNothingForAnotherSeatTheWrongPhaseOrAMovingCard)
{
    Start();
    CCardControl* mine = Give(kMe, Card(2));
    CCardControl* other = Give(2, Card(3));
    MyTurnToPlay();

    table->PlayCard(other, false);
    table->SetPhase(PHASE_CLAIM);
    table->PlayCard(mine, false);
    table->SetPhase(PHASE_PLAY);
    Store().SetCurrentSeat(2);
    table->PlayCard(mine, false);
    EXPECT_TRUE(requests.empty());

    Store().SetCurrentSeat(kMe);
    // The target is far away so that the card is still moving after the short run. The card
    // belongs to another seat, which shows that any moving card holds back my play, not just the
    // one being played.
    table->StartMoveTo(other->GetEntity(), 0, 5000, 5000, 1.0, 0, 0, nullptr, 0);
    Run(50);
    ASSERT_TRUE(table->IsAnyCardAnimating());
    table->PlayCard(mine, false);
    EXPECT_TRUE(requests.empty());
    // Automatic play does not wait for the animation.
    table->PlayCard(mine, true);
    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PLAY_CARD});
}

// A card in the drawn state is refused when the player plays it but accepted with the automatic
// flag, although seat and phase are right both times.
TEST_F(CardTableActionsTest, PlayCard_TheDrawnCardOnlyByAutomaticPlay)
{
    Start();
    CCardControl* drawn = Give(kMe, Card(5), kCardDrawn);
    MyTurnToPlay();
    table->PlayCard(drawn, false);
    EXPECT_TRUE(requests.empty());
    table->PlayCard(drawn, true);
    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PLAY_CARD});
}

// --- claims ---

TEST_F(CardTableActionsTest, Gang_NeedsExactlyThreeOfTheKind)
{
    Start();
    Give(0, Card(6), kCardOnTable);
    Give(kMe, Card(6, 1));
    Give(kMe, Card(6, 2));
    // The table card is copy 0 of kind 6 and the hand holds copies 1 and 2, so the count in the
    // hand is two and no gang is sent. Copy 3 below brings it to three.
    table->Gang();
    EXPECT_TRUE(requests.empty()) << "two of the kind";

    Give(kMe, Card(6, 3));
    table->Gang();
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_GANG);
    // For a claim, offset 16 carries the seat the card came from and offset 20 the id of that
    // card.
    EXPECT_EQ(sent[0].Int(16), 0);
    EXPECT_EQ(sent[0].Int(20), Card(6));
    EXPECT_EQ(sent[0].Int(36), 0);
}

TEST_F(CardTableActionsTest, Gang_FourOfTheKindInTheHandSendsNothing)
{
    Start();
    CCardControl* tableCard = Give(0, Card(6), kCardOnTable);
    for (int copy = 1; copy < 4; ++copy)
        Give(kMe, Card(6, copy));
    // A hand card with the table card's id (a broken record) is another card of the kind.
    Give(kMe, tableCard->m_CardId);
    // Copies 1 to 3 and the card with the repeated id make four of the kind in the hand. The count
    // goes by kind and not by id, and only exactly three is accepted.
    table->Gang();
    EXPECT_TRUE(requests.empty());
}

TEST_F(CardTableActionsTest, Peng_WithThreeSendsTheFirstTwoAndWaits)
{
    Start();
    Give(3, Card(9), kCardOnTable);
    Give(kMe, Card(9, 1));
    Give(kMe, Card(9, 2));
    Give(kMe, Card(9, 3));
    table->ShowActionButtons(0x2 | 0x4);
    // The server accepts the claim for now but waits for the other seats, which is what puts the
    // table into its sent phase.
    replyCodes.push_back(RC_CLAIM_WAIT);

    table->OnPengButton();

    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_PENG);
    EXPECT_EQ(sent[0].Int(16), 3);
    EXPECT_EQ(sent[0].Int(20), Card(9));
    // Offsets 24 and 28 hold the two hand cards. The expected pair is read from the seat because
    // sorting decides which copies come first; a waiting claim leaves the cards in the hand, so
    // the order can still be read after the call.
    std::vector<int32_t> pair{sent[0].Int(24), sent[0].Int(28)};
    std::vector<int32_t> hand;
    for (CCardControl* card : table->GetSeat(kMe)->GetChildCards())
        hand.push_back(card->m_CardId);
    EXPECT_EQ(pair, (std::vector<int32_t>{hand[0], hand[1]}));
    // The third matching card is left out, so three in the hand still make a peng of two and not a
    // gang.
    EXPECT_EQ(sent[0].Int(32), kNoCard);
    EXPECT_EQ(WaitingFlag(), 1);
    EXPECT_EQ(table->GetPhase(), PHASE_PENG_SENT);
    EXPECT_FALSE(Shown(table->m_PengButton));
    // The scene may have no prompt, so its visibility is checked only when one exists. The waiting
    // flag above is checked either way.
    if (CEntity* prompt = table->GetEntityOf(table->GetObject(CCardTable::kFirstPromptSlot))) {
        EXPECT_TRUE(prompt->IsVisible());
    }
}

// One server answer to a chi and the state it must leave behind. The pass button stands for the
// whole row in buttonsHidden, and partnerKept tells whether the table still remembers the chosen
// hand card.
struct ChiReplyCase
{
    int32_t reply;
    int phase;
    int32_t waiting;
    bool buttonsHidden;
    bool partnerKept;
};

class CardTableChiReplyTest : public CardTableActionsTest, public testing::WithParamInterface<ChiReplyCase>
{
};

TEST_P(CardTableChiReplyTest, ChiWithPartner_AnsweredByReplyCode)
{
    const ChiReplyCase& c = GetParam();
    Start();
    Give(0, Card(3), kCardOnTable);
    CCardControl* partner = Give(kMe, Card(10));
    // A second hand card is needed because a chi with only one card in the hand is not sent.
    Give(kMe, Card(12));
    table->SetPhase(PHASE_CLAIM);
    table->ShowActionButtons(0x1 | 0x4);
    replyCodes.push_back(c.reply);

    table->ChiWithPartner(partner);

    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_CHI);
    EXPECT_EQ(sent[0].Int(24), Card(10));
    EXPECT_EQ(table->GetPhase(), c.phase);
    EXPECT_EQ(WaitingFlag(), c.waiting);
    EXPECT_EQ(!Shown(table->m_PassButton), c.buttonsHidden);
    EXPECT_EQ(Table().m_ChiPartner == partner->GetControlId(), c.partnerKept);
}

// Waiting moves to the sent phase, hides the row and keeps the partner. RC_OK leaves phase and row
// untouched and forgets the partner. The third code, neither of these, hides the row but stays in
// the claim phase.
INSTANTIATE_TEST_SUITE_P(Replies, CardTableChiReplyTest,
                         testing::Values(ChiReplyCase{RC_CLAIM_WAIT, PHASE_CHI_SENT, 1, true, true},
                                         ChiReplyCase{RC_OK, PHASE_CLAIM, 0, false, false},
                                         ChiReplyCase{210060, PHASE_CLAIM, 0, true, false}));

TEST_F(CardTableActionsTest, ChiWithPartner_NeedsTwoHandCardsAndAHandPartner)
{
    Start();
    Give(0, Card(3), kCardOnTable);
    CCardControl* partner = Give(kMe, Card(10));
    table->ChiWithPartner(partner);
    EXPECT_TRUE(requests.empty()) << "one hand card";
    CCardControl* other = Give(2, Card(11));
    // My hand now has two cards, so the card count no longer stops the chi and the partner's seat
    // is the only reason left for the refusal.
    Give(kMe, Card(12));
    table->ChiWithPartner(other);
    EXPECT_TRUE(requests.empty()) << "a card of another seat";
}

TEST_F(CardTableActionsTest, GangOntoExposed_UsesTheDrawnCardInTheDrawnPhase)
{
    Start();
    CCardControl* drawn = Give(kMe, Card(4, 3), kCardDrawn);
    // Copies 0 to 2 lie as a laid-out triplet in column 0, rows 0 to 2, and copy 3 is the drawn
    // card that completes the four.
    for (int copy = 0; copy < 3; ++copy)
        Give(kMe, Card(4, copy), kCardInMeld, 0, copy);
    table->SetPhase(PHASE_DRAWN_DECISION);
    replyCodes.push_back(RC_CLAIM_WAIT);

    table->GangOntoExposed();

    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_GANG_EXPOSED);
    // No card lies on the table, so the claimed card is my own drawn one and the seat sent is
    // mine. Offset 36 tells this gang from one made out of the hand, where it is 0.
    EXPECT_EQ(sent[0].Int(16), kMe);
    EXPECT_EQ(sent[0].Int(20), drawn->m_CardId);
    EXPECT_EQ(sent[0].Int(36), kGangOnTriplet);
    EXPECT_EQ(table->GetPhase(), PHASE_GANG_EXPOSED_SENT);
    EXPECT_EQ(WaitingFlag(), 1);
}

TEST_F(CardTableActionsTest, Hu_FromTheButtonAndTheTwoAutomaticForms)
{
    Start();
    // Outside the drawn phase a hu needs a card on the table. In the drawn phase it needs none and
    // sends kNoCard in its place.
    table->DeclareHu();
    EXPECT_TRUE(requests.empty()) << "no table card";
    table->SetPhase(PHASE_DRAWN_DECISION);
    table->DeclareHu();
    table->SendAutoHuA();
    table->SendAutoHuB();
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 3u);
    // One row per call in the order made above: the values at offsets 16, 20 and 24. SendAutoHuB
    // sends 0 for both seat and card, unlike the other two.
    const int32_t expected[3][3] = {{kMe, kNoCard, 0}, {kMe, kNoCard, 0x8000000}, {0, 0, 64}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].id, REQ_HU);
        EXPECT_EQ(sent[i].Int(16), expected[i][0]);
        EXPECT_EQ(sent[i].Int(20), expected[i][1]);
        EXPECT_EQ(sent[i].Int(24), expected[i][2]);
    }
}

// The same call ends in three ways: a chat message when no card is on the table, a pass that names
// the card and its seat, and a bao request when bao is on offer.
TEST_F(CardTableActionsTest, Pass_ByWhatTheTableOffers)
{
    Start();
    table->SetPhase(PHASE_CLAIM);
    table->Pass();
    EXPECT_TRUE(requests.empty());
    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), Gbk("<c=255>[系统]：<c=0>过牌失败,没有可操作牌!\r\n"));

    Give(2, Card(13), kCardOnTable);
    table->Pass();
    std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_PASS);
    // An ordinary pass is sent without waiting for an answer.
    EXPECT_FALSE(sent[0].wait);
    EXPECT_EQ(sent[0].Int(16), 2);
    EXPECT_EQ(sent[0].Int(20), Card(13));

    // 0x2000 offers bao and 0x4 pass. With bao among the offers, declining has to be answered with
    // REQ_BAO, although the table card is still there.
    table->ShowActionButtons(0x2004);
    table->Pass();
    sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_BAO);
}

TEST_F(CardTableActionsTest, ChiButton_NeedsAPlainTableCard)
{
    Start();
    table->OnChiButton();
    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), Gbk("<c=255>[系统]：<c=0>吃牌失败,没有可操作牌!\r\n"));

    CCardControl* king = Give(0, Card(1), kCardOnTable);
    Give(kMe, Card(12));
    table->OnChiButton();
    EXPECT_EQ(table->GetSeat(kMe)->m_HandMode, kHandModeNormal) << "a king is never taken by chi";

    // The same card is turned into another kind, so everything but the kind stays equal between
    // the two attempts.
    king->m_CardId = Card(2);
    table->OnChiButton();
    EXPECT_EQ(table->GetSeat(kMe)->m_HandMode, kHandModeChi);
    // The button only puts the hand into chi mode. The request goes out later, from
    // ChiWithPartner, once a hand card is chosen.
    EXPECT_TRUE(requests.empty());
}

TEST_F(CardTableActionsTest, BaoButton_TheBankerChoosesACardTheOthersDeclare)
{
    Start();
    Table().m_BankerSeat = kMe;
    // For the banker the button sends nothing yet and only puts the hand into bao mode, where a
    // card is to be picked.
    table->OnBaoButton();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(table->GetSeat(kMe)->m_HandMode, kHandModeBao);

    // My seat is still the banker here; the status word alone makes the same button send the
    // declaration at once, with no card.
    Store().SetStatus(StatusWord::kBaoBeforeExtraCard);
    table->OnBaoButton();
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_BAO);
    EXPECT_EQ(sent[0].Int(20), 1);
    EXPECT_EQ(sent[0].Int(24), kNoCard);
}

TEST_F(CardTableActionsTest, AutoPlay_NotForALookerOn)
{
    Start(kMe, true);
    table->ToggleAutoPlay();
    EXPECT_FALSE(table->IsAutoPlayOn());
}

// --- the steal choice ---

class CardTableStealTest : public CardTableActionsTest
{
protected:
    // A triplet of kind 3, a four of kind 5 and a single card.
    void DealStealHand()
    {
        Start();
        for (int copy = 0; copy < 3; ++copy)
            triplet.push_back(Give(kMe, Card(3, copy)));
        for (int copy = 0; copy < 4; ++copy)
            four.push_back(Give(kMe, Card(5, copy)));
        Give(kMe, Card(9));
        Store().SetCurrentSeat(kMe);
        table->SetPhase(PHASE_STEAL);
        table->ShowStealOptions();
    }
    // Follows the slot index carried by the card's click to the option in the table's own array,
    // or gives null for an unbound card. The pointer goes into that array, so tests can pass it to
    // OnStealOptionOn and OnStealOptionOff and read the changed option afterwards.
    StealOption* OptionOf(CCardControl* card)
    {
        const auto [command, index] = ClickOf(card);
        (void)command;
        return index >= 0 && index < 5 ? &Table().m_StealOptions[size_t(index)] : nullptr;
    }

    std::vector<CCardControl*> triplet;
    std::vector<CCardControl*> four;
};

TEST_F(CardTableStealTest, Offer_BindsEveryCardAndShowsPassAndADisabledSteal)
{
    DealStealHand();
    for (CCardControl* card : triplet)
        EXPECT_EQ(ClickOf(card).first, CMD_STEAL_OPTION_ON);
    for (CCardControl* card : four)
        EXPECT_EQ(ClickOf(card).first, CMD_STEAL_OPTION_ON);
    ASSERT_NE(OptionOf(triplet[0]), nullptr);
    EXPECT_EQ(OptionOf(triplet[0])->type, StealType::kTriplet);
    EXPECT_EQ(OptionOf(four[0])->type, StealType::kFour);
    EXPECT_NE(OptionOf(four[0])->sprite, 0u);
    // The count covers chosen sets, not offered ones. Two sets are on offer and none is chosen,
    // which is why the steal button shows but is disabled.
    EXPECT_EQ(table->GetStealOptionCount(), 0);
    EXPECT_TRUE(Shown(table->m_PassButton));
    EXPECT_TRUE(Shown(table->m_StealButton));
    EXPECT_FALSE(Enabled(table->m_StealButton));
    EXPECT_EQ(table->GetSeat(kMe)->m_HandMode, kHandModeSteal);
}

TEST_F(CardTableStealTest, ClicksThroughTheCommandQueueChooseAndGiveUpASet)
{
    DealStealHand();
    const auto [on, index] = ClickOf(triplet[0]);
    EXPECT_EQ(Command(on, MakeMessageData(int32_t(index))), 0);
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    // The click is read again because choosing the set has replaced the command bound to its
    // cards.
    const auto [off, again] = ClickOf(triplet[0]);
    EXPECT_EQ(off, CMD_STEAL_OPTION_OFF);
    EXPECT_EQ(Command(off, MakeMessageData(int32_t(again))), 0);
    EXPECT_EQ(table->GetStealOptionCount(), 0);
    // A slot with no offered set, or no slot at all, changes nothing.
    for (int32_t hostile : {4, 5, -1})
        EXPECT_EQ(Command(CMD_STEAL_OPTION_ON, MakeMessageData(hostile)), 0);
    // Slot 4 is one of the five but this hand does not fill it, 5 is one past the end, and -1 lies
    // before the start.
    EXPECT_EQ(table->GetStealOptionCount(), 0);
}

TEST_F(CardTableStealTest, AChosenSetStaysBoundThroughARelayout)
{
    DealStealHand();
    table->OnStealOptionOn(OptionOf(triplet[0]));
    table->GetSeat(kMe)->Relayout(0);
    // If laying the hand out again dropped the binding, the player could no longer give the set up
    // by clicking it.
    for (CCardControl* card : triplet)
        EXPECT_EQ(ClickOf(card).first, CMD_STEAL_OPTION_OFF);
    EXPECT_TRUE(Enabled(table->m_StealButton));
}

TEST_F(CardTableStealTest, DeselectedTripletIsLeftOutOfTheRequest)
{
    DealStealHand();
    StealOption* three = OptionOf(triplet[0]);
    StealOption* fours = OptionOf(four[0]);
    table->OnStealOptionOn(three);
    table->OnStealOptionOn(fours);
    EXPECT_EQ(table->GetStealOptionCount(), 2);
    table->OnStealOptionOff(three);
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    EXPECT_EQ(ClickOf(triplet[1]).first, CMD_STEAL_OPTION_ON);

    table->ConfirmSteal();

    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_STEAL);
    EXPECT_EQ(sent[0].Int(20), 1);
    // Offset 144 holds the number of sets. The first set begins at 24 with four card ids of 4
    // bytes each, so its type is at 24 + 16 and its card count at 24 + 20. The four was chosen
    // second, but it is sent first once the triplet is dropped.
    EXPECT_EQ(sent[0].Int(144), 1);
    EXPECT_EQ(sent[0].Int(24 + 16), StealType::kFour);
    EXPECT_EQ(sent[0].Int(24 + 20), 4);
    EXPECT_EQ(CardKind(sent[0].Int(24)), 5);
}

// Clicks take a four round a cycle: chosen as four, chosen as three, offered again. The count of
// chosen sets goes 1, 1, 0, because the middle step changes the set's type without giving it up.
TEST_F(CardTableStealTest, FourOfAKindClickedTwiceCycles)
{
    DealStealHand();
    StealOption* option = OptionOf(four[0]);
    ASSERT_NE(option, nullptr);

    table->OnStealOptionOn(option);
    EXPECT_EQ(option->type, StealType::kFour);
    EXPECT_EQ(option->selected, 1);

    table->OnStealOptionOff(option);  // chosen as three
    EXPECT_EQ(option->type, StealType::kFourAsTriplet);
    EXPECT_EQ(option->selected, 1);
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(ClickOf(four[size_t(row)]).first, CMD_STEAL_OPTION_OFF);
    // While the set counts as three, its fourth card belongs to no set and has no click command.
    EXPECT_EQ(ClickOf(four[3]).first, 0);

    table->ConfirmSteal();
    std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    // kFourAsTriplet exists only on the table. The server is sent a plain triplet of 3 cards, with
    // kNoCard in the fourth place at 24 + 12.
    EXPECT_EQ(sent[0].Int(24 + 16), StealType::kTriplet);
    EXPECT_EQ(sent[0].Int(24 + 20), 3);
    EXPECT_EQ(sent[0].Int(24 + 12), kNoCard);

    table->OnStealOptionOff(option);  // offered again
    EXPECT_EQ(option->type, StealType::kFour);
    EXPECT_EQ(option->selected, 0);
    EXPECT_EQ(table->GetStealOptionCount(), 0);
    for (CCardControl* card : four)
        EXPECT_EQ(ClickOf(card).first, CMD_STEAL_OPTION_ON);
    EXPECT_FALSE(Enabled(table->m_StealButton));
}

TEST_F(CardTableStealTest, RepeatedSelectCountsOnce)
{
    DealStealHand();
    StealOption* three = OptionOf(triplet[0]);
    table->OnStealOptionOn(three);
    table->OnStealOptionOn(three);
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    StealOption stranger;
    // An option that is not one of the table's own is ignored, and so is null; neither changes the
    // count.
    table->OnStealOptionOn(&stranger);
    table->OnStealOptionOn(nullptr);
    EXPECT_EQ(table->GetStealOptionCount(), 1);
}

TEST_F(CardTableStealTest, KingsCountAsChosenAndOnlyStealShows)
{
    Start();
    Give(kMe, Card(1, 0));
    Give(kMe, Card(1, 1));
    for (int copy = 0; copy < 3; ++copy)
        triplet.push_back(Give(kMe, Card(7, copy)));
    Store().SetCurrentSeat(kMe);
    table->SetPhase(PHASE_STEAL);

    table->ShowStealOptions();

    // The two kings are taken as chosen without a click, so the count is 1 from the start and
    // steal is enabled at once. The triplet of kind 7 is not chosen and does not enter the
    // request.
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    EXPECT_FALSE(Shown(table->m_PassButton));
    EXPECT_TRUE(Shown(table->m_StealButton));
    EXPECT_TRUE(Enabled(table->m_StealButton));
    table->ConfirmSteal();
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Int(144), 1);
    EXPECT_EQ(sent[0].Int(24 + 16), StealType::kKings);
    EXPECT_EQ(sent[0].Int(24 + 20), 2);
}

// The offered sets stay unchosen, so the automatic step sends a steal with 0 at offset 20, the
// same value that Pass sends in this phase.
TEST_F(CardTableStealTest, AutomaticPlayPassesWhileNothingIsChosen)
{
    DealStealHand();
    table->SetRandom([] { return 0; });
    table->AutoPlayStep();
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_STEAL);
    EXPECT_EQ(sent[0].Int(20), 0);
}

TEST_F(CardTableStealTest, PassSendsAnEmptySteal)
{
    DealStealHand();
    table->Pass();
    const std::vector<SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_STEAL);
    EXPECT_EQ(sent[0].Int(20), 0);
    EXPECT_EQ(sent[0].Int(144), 0);
}

// --- the default action ---

struct DefaultActionCase
{
    int phase;
    uint32_t buttons;
    bool piaoShown;
    int current;
    int32_t request;  // 0: nothing is sent
    // 0 means that no value is checked, only the request id. This works because every value
    // checked in these cases lies at a later offset.
    size_t valueOffset;
    int32_t value;
};

class CardTableDefaultActionTest : public CardTableActionsTest,
                                   public testing::WithParamInterface<DefaultActionCase>
{
};

TEST_P(CardTableDefaultActionTest, DefaultAction_ByPhase)
{
    const DefaultActionCase& c = GetParam();
    Start();
    // Every case gets the drawn card, but only the drawn decision names it: that row expects
    // Card(11) at offset 16.
    Give(kMe, Card(11), kCardDrawn);
    Store().SetCurrentSeat(c.current);
    table->SetPhase(c.phase);
    table->ShowActionButtons(c.buttons);
    table->ShowPiaoButtons(c.piaoShown);

    table->DoDefaultAction();

    const std::vector<SentRequest> sent = TakeRequests();
    if (c.request == 0) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, c.request);
    if (c.valueOffset) {
        EXPECT_EQ(sent[0].Int(c.valueOffset), c.value);
    }
}

// The phase alone does not decide. Piao is answered only while its buttons show, and a claim times
// out only when the current seat is another one: with seat 2 current REQ_CLAIM_TIMEOUT goes out,
// with my own seat nothing does.
INSTANTIATE_TEST_SUITE_P(
    Phases, CardTableDefaultActionTest,
    testing::Values(DefaultActionCase{PHASE_PIAO, 0, true, kMe, REQ_PIAO, 20, 0},
                    DefaultActionCase{PHASE_PIAO, 0, false, kMe, 0, 0, 0},
                    DefaultActionCase{PHASE_BAO_AFTER_EXTRA_CARD, 0x2004, false, kMe, REQ_BAO, 24, kNoCard},
                    DefaultActionCase{PHASE_BAO_BEFORE_EXTRA_CARD, 0x2004, false, 2, 0, 0, 0},
                    DefaultActionCase{PHASE_STEAL, 0xC, false, kMe, REQ_STEAL, 20, 0},
                    DefaultActionCase{PHASE_DRAWN_DECISION, 0x4, false, kMe, REQ_PASS_DRAWN, 16, Card(11)},
                    DefaultActionCase{PHASE_CLAIM, 0x4, false, 2, REQ_CLAIM_TIMEOUT, 0, 0},
                    DefaultActionCase{PHASE_CLAIM, 0x4, false, kMe, 0, 0, 0}));

TEST_F(CardTableActionsTest, DefaultAction_SendsAWaitingClaimAgain)
{
    Start();
    Give(0, Card(9), kCardOnTable);
    Give(kMe, Card(9, 1));
    Give(kMe, Card(9, 2));
    table->SetPhase(PHASE_PENG_SENT);
    table->DoDefaultAction();
    // The sent phase alone is not enough to send the claim again. It needs a claim that was really
    // answered with RC_CLAIM_WAIT, which the button press below provides.
    EXPECT_TRUE(requests.empty()) << "no claim waits";
    replyCodes.push_back(RC_CLAIM_WAIT);
    table->OnPengButton();
    TakeRequests();
    table->DoDefaultAction();
    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PENG});
}

TEST_F(CardTableActionsTest, DefaultAction_PlaysARandomCardAtMyTurn)
{
    Start();
    Give(kMe, Card(2));
    Give(kMe, Card(8));
    // Fixes the seat's choice so the test does not depend on chance.
    table->GetSeat(kMe)->SetRandomSource([] { return 1u; });
    MyTurnToPlay();
    const int queued = table->Scene().GetMessageCount();
    table->DoDefaultAction();
    // The play is posted as a message and not sent at once, so the test looks for one more queued
    // message instead of a request.
    EXPECT_EQ(table->Scene().GetMessageCount(), queued + 1);
}

// A claim phase with another seat current is the position in which a player would send the
// timeout; a looker-on must stay silent in it.
TEST_F(CardTableActionsTest, DefaultAction_NothingForALookerOn)
{
    Start(kMe, true);
    Give(2, Card(13), kCardOnTable);
    Store().SetCurrentSeat(2);
    table->SetPhase(PHASE_CLAIM);
    table->DoDefaultAction();
    EXPECT_TRUE(requests.empty());
}

// --- automatic play ---

TEST_F(CardTableActionsTest, AutoPlay_OnAndOff)
{
    Start();
    CInputManager* input = table->GetInputManager();
    ASSERT_NE(input, nullptr);
    // The global control receives clicks wherever they land, which lets a click anywhere end
    // automatic play.
    ControlRecord* global = table->Scene().GetControl(input->GetGlobalControl());
    ASSERT_NE(global, nullptr);

    table->ToggleAutoPlay();

    EXPECT_TRUE(table->IsAutoPlayOn());
    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), Gbk("<c=255>[系统]：<c=0>游戏已进入托管状态! 点击鼠标结束托管!\r\n"));
    ASSERT_NE(global->GetEventSlot(kEventLeftUp), nullptr);
    EXPECT_EQ(global->GetEventSlot(kEventLeftUp)->messageId, CMD_AUTO_PLAY);
    ASSERT_NE(global->GetEventSlot(kEventRightDown), nullptr);
    EXPECT_EQ(global->GetEventSlot(kEventRightDown)->messageId, CMD_AUTO_PLAY);
    EXPECT_TRUE(table->GetEntityOf(table->m_AutoPlayBanner)->IsVisible());

    table->ToggleAutoPlay();

    EXPECT_FALSE(table->IsAutoPlayOn());
    EXPECT_EQ(Chat().back(), Gbk("<c=255>[系统]：<c=0>系统托管终止!\r\n"));
    // The slots have to go when automatic play ends. If they stayed, the next click anywhere would
    // switch it on again.
    EXPECT_EQ(global->GetEventSlot(kEventLeftUp), nullptr);
    EXPECT_EQ(global->GetEventSlot(kEventRightDown), nullptr);
}

// One release can reach two toggles, the global left-up slot and the button's own command. If both
// acted, automatic play would go off and straight on again.
TEST_F(CardTableActionsTest, AutoPlay_AClickOnItsOwnButtonEndsIt)
{
    Start();
    CSpriteButton* button = table->GetSpriteButton(table->m_AutoPlayButton);
    CEntity* entity = table->GetControlEntity(table->m_AutoPlayButton);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(entity, nullptr);
    // Shown explicitly so that the mouse can hit it.
    button->Show();
    table->ToggleAutoPlay();
    ASSERT_TRUE(table->IsAutoPlayOn());
    Run(50);

    // The release ends automatic play; the same click on the button must not start it again.
    const int32_t x = entity->GetX();
    const int32_t y = entity->GetY();
    host->MouseMove(x, y);
    Run(20);
    host->LButtonDown(x, y);
    Run(20);
    host->LButtonUp(x, y);
    Run(50);
    EXPECT_FALSE(table->IsAutoPlayOn());

    // A later click on the button starts it again.
    Run(1000);
    host->LButtonDown(x, y);
    Run(20);
    host->LButtonUp(x, y);
    Run(50);
    EXPECT_TRUE(table->IsAutoPlayOn());
}

TEST_F(CardTableActionsTest, AutoPlay_NeverActsInTheFirstFourSecondsOfATurn)
{
    Start();
    Give(2, Card(13), kCardOnTable);
    // The time used is the turn length less the clock's value. With 20 seconds, values 20 to 17
    // mean 0 to 3 seconds used and nothing is sent; 16 means 4 and the pass goes out.
    SetTurnSeconds(20);
    table->SetRandom([] { return 95; });
    table->SetPhase(PHASE_CLAIM);
    table->ShowActionButtons(0x4);
    CNumberWidget* clock = table->GetNumber(table->GetObject(CCardTable::kTurnClockSlot));
    ASSERT_NE(clock, nullptr);
    for (int32_t value = 20; value >= 17; --value) {
        clock->SetValue(value);
        table->AutoPlayTick();
    }
    EXPECT_TRUE(requests.empty());
    clock->SetValue(16);
    table->AutoPlayTick();
    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PASS});
}

TEST_F(CardTableActionsTest, AutoPlay_StepTakesTheFirstOfferedAction)
{
    Start();
    Give(2, Card(9), kCardOnTable);
    Give(kMe, Card(9, 1));
    Give(kMe, Card(9, 2));
    table->SetRandom([] { return 10; });  // no random pass
    table->SetPhase(PHASE_CLAIM);
    table->ShowActionButtons(0x4 | 0x2);
    table->AutoPlayStep();
    // Pass is offered as well, but peng is taken before it.
    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_PENG});
}

// --- looking, sorting, screenshots ---

TEST_F(CardTableActionsTest, Sort_LookerOnNeedsPermission)
{
    Start(kMe, true);
    app.GetGameSettings().SortMode = 0;
    table->ToggleSortMode(0);
    // The mode is kept without an error until the permission is given, after which the same call
    // switches it.
    EXPECT_EQ(app.GetGameSettings().SortMode, 0);
    Store().SetLookCardPermission(1);
    table->ToggleSortMode(0);
    EXPECT_EQ(app.GetGameSettings().SortMode, 1);
}

TEST_F(CardTableActionsTest, Sort_TogglesAndKeeps)
{
    Start();
    Give(kMe, Card(0));
    Give(kMe, Card(20));
    app.GetGameSettings().SortMode = 1;
    table->ToggleSortMode(0);
    EXPECT_EQ(app.GetGameSettings().SortMode, 0);
    table->ToggleSortMode(1);
    // Only the argument 0 toggles here; 1 leaves the mode as it is.
    EXPECT_EQ(app.GetGameSettings().SortMode, 0);
    table->ToggleSortMode(0);
    EXPECT_EQ(app.GetGameSettings().SortMode, 1);
    // While sets are being chosen the hand must keep its order, so the toggle is ignored.
    table->GetSeat(kMe)->m_HandMode = kHandModeSteal;
    table->ToggleSortMode(0);
    EXPECT_EQ(app.GetGameSettings().SortMode, 1);
}

TEST_F(CardTableActionsTest, AskToLookCards_OnlyALookerOnWhileTheGameRuns)
{
    Start(kMe, true);
    // Sound is switched on so that the request's sound is recorded and can be checked below.
    app.GetGameSettings().SoundEffect = 1;
    CEntity* button = table->GetControlEntity(table->m_LookCardButton);
    ASSERT_NE(button, nullptr);
    table->ShowEntity(button, true);
    table->AskToLookCards();
    EXPECT_TRUE(requests.empty());
    Store().SetStatus(StatusWord::kRunning);
    Run(40);  // the engine's clock reads this table's host

    table->AskToLookCards();

    EXPECT_EQ(RequestIds(), std::vector<int32_t>{REQ_LOOK_CARD});
    ASSERT_FALSE(Chat().empty());
    // rfind with position 0 tests whether the line starts with this text. Only the start and the
    // line end are compared; the part between them is left open.
    EXPECT_EQ(Chat().back().rfind(Gbk("<c=255>[系统]：<c=0>请求<c=16711680>"), 0), 0u);
    EXPECT_EQ(Chat().back().substr(Chat().back().size() - 2), "\r\n");
    ASSERT_FALSE(app.sounds.empty());
    EXPECT_EQ(app.sounds.back().first, 29010);
    EXPECT_FALSE(button->IsVisible());
    // The button stays hidden for a while after asking. It is still hidden after 14000 and back
    // after 15500 in total, so the pause ends between the two.
    Run(14000);
    EXPECT_FALSE(button->IsVisible());
    Run(1500);
    EXPECT_TRUE(button->IsVisible());
}

TEST_F(CardTableActionsTest, PlayCard_NeverForALookerOn)
{
    Start(kMe, true);
    // The permission lets a looker-on see and sort the cards but not play them, and the automatic
    // flag does not get round this either.
    Store().SetLookCardPermission(1);
    CCardControl* card = Give(kMe, Card(2));
    MyTurnToPlay();
    table->PlayCard(card, false);
    table->PlayCard(card, true);
    EXPECT_TRUE(requests.empty());
}

TEST_F(CardTableActionsTest, Screenshot_NamedByUserAndLocalTime)
{
    Start();
    platform::LocalTime when;
    when.year = 2026;
    when.month = 3;
    when.day = 7;
    when.hour = 9;
    when.minute = 5;
    when.second = 2;
    host->Clock().SetLocalTime(when);
    CFakeCapture capture;
    SetScreenCaptureSource(&capture);

    table->SaveScreenshot();
    // The source is a pointer to a local object, so it is cleared as soon as the picture is saved
    // and before an assertion can leave the test.
    SetScreenCaptureSource(nullptr);

    // Month and hour are written without a leading zero, while day, minute and second take two
    // digits: 2026, 3, 07 gives 2026307 and 9, 05, 02 gives 90502.
    const std::string name = app.GetShortName() + "_55_2026307_90502.jpg";
    EXPECT_TRUE(std::filesystem::exists(folder / "temp" / name));
    const std::string path = platform::ProgramDirGbk() + "temp/" + name;
    ASSERT_FALSE(Chat().empty());
    // The path is already in GBK and is joined as it is; only the text around it is converted.
    EXPECT_EQ(Chat().back(), Gbk("<c=255>[系统]：<c=0>游戏截图已保存到 ") + path + Gbk("。\r\n"));
}

TEST_F(CardTableActionsTest, Screenshot_NotClaimedWhenNothingWasWritten)
{
    Start();
    // The launch may already have written chat lines, so the size is compared with the one before
    // the call. No capture source is set here, so no picture is saved and no message may claim
    // one.
    const size_t before = Chat().size();
    table->SaveScreenshot();
    EXPECT_EQ(Chat().size(), before);
}

}  // namespace
