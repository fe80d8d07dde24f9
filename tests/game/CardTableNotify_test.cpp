// The card table's notification handlers: what each does to the cards, the store, the phase
// and the chat, the commands it leaves for later, and that a record naming a seat or card the
// table does not have changes nothing.
#include "support/CardTableFixture.h"

#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "game/CardConnection.h"
#include "game/CardControl.h"
#include "game/CardTableCommands.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "tests/game/support/GameRecordBuilders.h"
#include "tests/game/support/NotifyBuilders.h"
#include "tests/shell/SessionFixtures.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace card_test;

namespace {

// One command as OnCommand received it. It keeps hold of the data pointer, so a test can read the
// payload long after the handler that left it has returned.
struct PostedCommand
{
    int32_t id = 0;
    MessageDataPtr data;
};

// A table that records the follow-up commands the handlers leave and the steps of the other
// parts they call, so the handlers are seen on their own.
class CRecordingTable : public CCardTable
{
public:
    // Answers each message with 1 and does not call the base class, so a follow-up step is noted
    // but never carried out. Commands outside the list are swallowed without a trace, so an empty
    // record says nothing about them.
    int OnCommand(SceneMessage message) override
    {
        // A new follow-up command has to be added here before a test can see it.
        static const int32_t followUps[] = {CMD_KING_EXPOSED,   CMD_AFTER_DRAW, CMD_BANKER_CHOSEN,
                                            CMD_AUTO_PLAY_CARD, CMD_CONTINUE,   CMD_BANKER_CARD_STEP};
        if (std::find(std::begin(followUps), std::end(followUps), message.id) != std::end(followUps))
            commands.push_back({message.id, message.data});
        return 1;
    }
    // These overrides replace the real steps, so nothing those steps would do to cards, phase or
    // chat shows up in a test. Their names land in one list, in the order they were called.
    void ShowStealOptions() override { calls.push_back("ShowStealOptions"); }
    void DoDefaultAction() override { calls.push_back("DoDefaultAction"); }
    // The argument becomes part of the name, so comparing with "LogRoundStart0" checks the call
    // and its value together.
    void LogRoundStart(int announce) override { calls.push_back("LogRoundStart" + std::to_string(announce)); }
    void ResetIfIdle() override { calls.push_back("ResetIfIdle"); }
    void DealHand() override { calls.push_back("DealHand"); }

    // Keeps arrival order and repeats, so comparing the whole vector also catches a command that
    // was left twice.
    std::vector<int32_t> CommandIds() const
    {
        std::vector<int32_t> ids;
        for (const PostedCommand& command : commands)
            ids.push_back(command.id);
        return ids;
    }

    std::vector<PostedCommand> commands;
    // Start empties commands but not this list. Tests that compare it as a whole rely on Start
    // itself making none of the recorded calls.
    std::vector<std::string> calls;
};

// The player's own chair. Many handlers act differently for this seat than for the others, which
// is why most tests pair it with seat 2.
constexpr int kMe = 1;

class CardTableNotifyTest : public CCardTableFixture
{
protected:
    // The fixture gets its table from here. Recorder's static_cast is valid only as long as this
    // returns a CRecordingTable.
    std::unique_ptr<CCardTable> MakeTable() override { return std::make_unique<CRecordingTable>(); }

    // Brings the table to a laid-out state with four seated players and no recorded commands. User
    // 55 sits at kMe in the normal case; with lookerOn, user 66 takes that chair and 55 becomes
    // the watcher behind it. Call it before touching table, Store or Seat.
    void Start(bool lookerOn = false)
    {
        Launch(kMe, lookerOn);
        session_test::TableDataBuilder builder;
        // The third name carries text that looks like a colour tag, so the chat tests can see that
        // a player's name is not taken as markup.
        const char* names[] = {"east", "me", "west<c=1>", "north"};
        const int32_t users[] = {11, 55, 33, 44};
        for (int seat = 0; seat < 4; ++seat)
            builder.seated.push_back(
                session_test::MakePlayer(lookerOn && seat == kMe ? 66 : users[seat], seat, 0, names[seat]));
        if (lookerOn)
            builder.lookerOns.push_back(session_test::MakePlayer(55, kMe, 1, "watcher"));
        // An ASSERT needs a function that returns void, and a failure here leaves Start only, not
        // the test that called it.
        ASSERT_TRUE(app.SetTableData(builder.Build()));
        app.SetMainFrame(&frame);
        table->LayoutTable();
        // The set-up builds these; the handlers must work with them and without them.
        for (int32_t* image : {&table->m_GlowImage, &table->m_PointerImage, &table->m_GrabSprite}) {
            // The members hold entity ids and 0 means there is no entity, so an image the set-up
            // has already made is kept.
            if (*image)
                continue;
            PictureFrame picture{};
            CEngineModule::GetPictureFrame(picture, table->GetObject(129), 0);
            // An image made here starts at -100, -100. When a test later finds the glow at a
            // card's place, the handler must have moved it there.
            if (CEntity* entity = table->CreateImageEntity(4, -100, -100, picture, "", 0xFF00FF))
                *image = entity->GetId();
        }
        // Lets work started by the set-up run first. Clearing before this would leave late set-up
        // commands in the record, and they would be mistaken for the handler's own.
        Run(50);
        Recorder().commands.clear();
    }

    CRecordingTable& Recorder() { return static_cast<CRecordingTable&>(*table); }
    CGameStateStore& Store() { return *app.GetGameState(); }
    CSeatControl& Seat(int seat) { return *table->GetSeat(seat); }

    // A card from the pile given to the seat in that state.
    CCardControl* Give(int seat, int32_t state, int32_t cardId, bool faceUp = true, int32_t column = 0,
                       int32_t row = 0)
    {
        // Null when no free card is left. Callers that use the result directly count on the pile
        // being large enough for their few cards.
        CCardControl* card = table->TakeFreeCard();
        if (!card)
            return nullptr;
        // Id and face are set before the seat takes the card, so the seat never handles it with
        // the values it had in the pile.
        card->m_CardId = cardId;
        card->m_FaceUp = faceUp ? 1 : 0;
        // Without a column and row the card goes to column 0, row 0. Tests where the place
        // matters, such as a triplet in column 1, pass both.
        Seat(seat).TakeCardAt(*card, state, column, row);
        return card;
    }

    // Returns the cards in the seat's child order, which is no order of ids. Tests therefore sort
    // the ids, or assert the size before they index.
    std::vector<CCardControl*> CardsOf(int seat, int32_t state)
    {
        std::vector<CCardControl*> cards;
        for (CCardControl* card : Seat(seat).GetChildCards())
            if (card->m_State == state)
                cards.push_back(card);
        return cards;
    }

    // Walks all card slots instead of one seat's children, so it also counts cards that belong to
    // no seat, such as the one flipped at the round start.
    int CardsInState(int32_t state)
    {
        int count = 0;
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
            if (CCardControl* card = table->GetCard(slot); card && card->m_State == state)
                ++count;
        return count;
    }

    // The chat lines since the given count of lines, as one text.
    std::string ChatSince(size_t before) const
    {
        std::string added;
        // With no new line the result is an empty string, which is what the tests for ignored
        // relays compare with.
        for (size_t i = before; i < host->ChatLines().size(); ++i)
            added += host->ChatLines()[i];
        return added;
    }

    // Leaves the sender's user id unset. That suits the chat relays, while a network-lost relay is
    // judged by its user id too and has its own builder below.
    static CRecordImage Relay(int32_t senderChair, int32_t subId, std::vector<int32_t> payload)
    {
        return CRelayNotify().SenderChair(senderChair).Target(kRelayTargetAll).SubId(subId).Payload(payload);
    }
    // Chair and user id are separate arguments so that a test can make them disagree.
    static CRecordImage NetworkLost(int32_t senderChair, int32_t senderUserId)
    {
        return CRelayNotify().SenderUserId(senderUserId).SenderChair(senderChair).Target(kRelayTargetAll).SubId(
            RELAY_NETWORK_LOST);
    }

    // Start gives the app a pointer to this, so it has to be a member and not a local of Start.
    session_test::CRecordingFrame frame;
    // Collects lines across a whole test. A test with several cases must clear it before each one,
    // or a line from an earlier case would satisfy a later check.
    CLogCapture log;
};

// ---- drawn and played cards ----

TEST_F(CardTableNotifyTest, CardDrawn_LaysTheCardOnTheTableAndOpensTheClaims)
{
    Start();
    CCardControl* old = Give(0, kCardOnTable, 40);
    CCardDrawnNotify record;
    // The record names seat 3 as current although seat 2 drew. The store must end up at 2, so a
    // handler that simply copied the field would fail below.
    record.Seat(2).Card(5).ActionFlags(kMe, 0x4 | 0x2).Status(0x400).CurrentSeat(3);
    table->OnCardDrawn(record.bytes);

    // The earlier table card has to be discarded first, since claims are made against the one card
    // that lies on the table.
    EXPECT_EQ(old->m_State, kCardDiscarded);
    std::vector<CCardControl*> onTable = CardsOf(2, kCardOnTable);
    ASSERT_EQ(onTable.size(), 1u);
    EXPECT_EQ(onTable[0]->m_CardId, 5);
    EXPECT_EQ(onTable[0]->m_OwnerSeat, 2);
    EXPECT_EQ(onTable[0]->m_FaceUp, 1);
    EXPECT_EQ(Store().GetStatus(), 0x400u);
    EXPECT_EQ(Store().GetCurrentSeat(), 2);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
    Run(1500);
    // An ordinary card leaves no follow-up command, even after the time a slide takes. The king in
    // the next test does.
    EXPECT_TRUE(Recorder().CommandIds().empty());
    // The card slid to the seat's table place and the glow shows there.
    CEntity* glow = table->GetEntityOf(table->m_GlowImage);
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->IsVisible());
    EXPECT_EQ(onTable[0]->GetEntity()->GetX(), glow->GetX());
    EXPECT_EQ(onTable[0]->GetEntity()->GetY(), glow->GetY());
}

// Card 1 with drawn kind 2 does not open the claims. The phase stays as it was and
// CMD_KING_EXPOSED follows after a pause.
TEST_F(CardTableNotifyTest, CardDrawn_KingWaitsAndThenExposesIt)
{
    Start();
    table->SetPhase(PHASE_PLAY);
    CCardDrawnNotify record;
    record.Seat(2).Card(1).Status(0x400000).CurrentSeat(2).DrawnKind(2);
    table->OnCardDrawn(record.bytes);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    Run(400);
    EXPECT_TRUE(Recorder().CommandIds().empty());
    // The runs add up: nothing has come at 400, and the command is there by 2400. A command posted
    // at once would fail the first check.
    Run(2000);
    EXPECT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_KING_EXPOSED});
}

// The handler takes no record, so the seat comes from the store and the king from the table. Any
// seat's king becomes a meld, but only the player's own client asks to go on; for seat 2 that is
// left to the other player.
TEST_F(CardTableNotifyTest, KingExposed_JoinsTheDrawersKingsAndContinuesOnlyAtMyTurn)
{
    for (int current : {kMe, 2}) {
        SCOPED_TRACE(current);
        Start();
        CCardControl* king = Give(current, kCardOnTable, 1);
        Store().SetCurrentSeat(current);
        table->OnKingExposed();
        EXPECT_EQ(king->m_State, kCardInMeld);
        EXPECT_EQ(Seat(current).m_MeldCount, 1);
        EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
        Run(1500);
        EXPECT_EQ(Recorder().CommandIds(),
                  current == kMe ? std::vector<int32_t>{CMD_CONTINUE} : std::vector<int32_t>{});
        // Each case needs an untouched table, so the fixture is taken down and built again. SetUp
        // also follows the last case, because the test framework calls TearDown once more at the
        // end.
        TearDown();
        SetUp();
    }
}

// The hand cards are face down with id -1, so there is no id to search for. One of them is used,
// and it gets its id and face from the record.
TEST_F(CardTableNotifyTest, CardPlayed_TakesTheSeatsLastHandCardOntoTheTable)
{
    Start();
    for (int column = 0; column < 3; ++column)
        Give(2, kCardInHand, -1, false);
    CCardPlayedNotify record;
    record.Seat(2).Card(17);
    table->OnCardPlayed(record.bytes);
    std::vector<CCardControl*> onTable = CardsOf(2, kCardOnTable);
    ASSERT_EQ(onTable.size(), 1u);
    EXPECT_EQ(onTable[0]->m_CardId, 17);
    EXPECT_EQ(onTable[0]->m_FaceUp, 1);
    EXPECT_EQ(Seat(2).CountHandCards(), 2);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
}

// With the bao flag set, the separately held drawn card is the one played. The hand card must
// stay, so the count remains 1 where an ordinary play would bring it to 0.
TEST_F(CardTableNotifyTest, CardPlayed_BaoSeatPlaysItsDrawnCard)
{
    Start();
    Give(2, kCardInHand, -1, false);
    CCardControl* drawn = Give(2, kCardDrawn, -1, false);
    Seat(2).m_SeatFlags = SeatFlags::kBao;
    CCardPlayedNotify record;
    record.Seat(2).Card(30);
    table->OnCardPlayed(record.bytes);
    EXPECT_EQ(drawn->m_State, kCardOnTable);
    EXPECT_EQ(drawn->m_CardId, 30);
    EXPECT_EQ(Seat(2).CountHandCards(), 1);
}

TEST_F(CardTableNotifyTest, CardPlayed_AHandWithKnownCardsLosesThePlayedCardItself)
{
    Start();
    // The played card is put in first and the kept one second. Taking the last hand card, as for
    // an unknown hand, would put the wrong one on the table.
    CCardControl* played = Give(2, kCardInHand, 8);
    CCardControl* kept = Give(2, kCardInHand, 9);
    CCardPlayedNotify record;
    record.Seat(2).Card(8);
    table->OnCardPlayed(record.bytes);
    EXPECT_EQ(played->m_State, kCardOnTable);
    EXPECT_EQ(kept->m_State, kCardInHand);
    EXPECT_EQ(kept->m_CardId, 9);
}

// ---- claims ----

TEST_F(CardTableNotifyTest, ClaimsWithoutATableCard_ChangeNothing)
{
    Start();
    // A claim that was wrongly accepted would move the phase on, so the table is put in the claim
    // phase and checked for it afterwards.
    table->SetPhase(PHASE_CLAIM);
    CCardControl* a = Give(2, kCardInHand, 3);
    CCardControl* b = Give(2, kCardInHand, 24);
    CChiNotify chi;
    chi.Seat(2).HandCard(3);
    table->OnChiDone(chi.bytes);
    CClaimNotify peng(36);
    // Status 0x400000 is not in the store beforehand, so finding it there later would show that a
    // dropped record was still partly applied.
    peng.Seat(2).HandCard(0, 3).HandCard(1, 24).Status(0x400000).CurrentSeat(2);
    table->OnPengDone(peng.bytes);
    EXPECT_EQ(a->m_State, kCardInHand);
    EXPECT_EQ(b->m_State, kCardInHand);
    EXPECT_EQ(Seat(2).m_MeldCount, 0);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
    EXPECT_NE(Store().GetStatus(), 0x400000u);
    // Follow-ups come with a delay. Without this run, a command wrongly left by a dropped claim
    // would go unnoticed.
    Run(1500);
    EXPECT_TRUE(Recorder().CommandIds().empty());
}

TEST_F(CardTableNotifyTest, Chi_MeldsTheTableCardWithTheHandCardAndItIsTheClaimersTurn)
{
    Start();
    CCardControl* tableCard = Give(0, kCardOnTable, 10);
    // Card 2 is also in the hand and has to stay there, so the partner must be found by the id in
    // the record, not by position.
    Give(kMe, kCardInHand, 2);
    CCardControl* partner = Give(kMe, kCardInHand, 3);
    CChiNotify record;
    record.Seat(kMe).HandCard(3);
    table->OnChiDone(record.bytes);
    EXPECT_EQ(tableCard->m_State, kCardInMeld);
    EXPECT_EQ(partner->m_State, kCardInMeld);
    EXPECT_EQ(tableCard->m_OwnerSeat, kMe);
    EXPECT_EQ(Seat(kMe).m_MeldCount, 1);
    // A chi here joins one hand card to the table card, so the meld has 2 cards, against 3 for a
    // peng and 4 for a gang.
    EXPECT_EQ(Seat(kMe).m_MeldSizes[0], 2);
    // The chi record carries no status here. The handler itself sets the play phase and makes the
    // claimer the current seat.
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(Store().GetCurrentSeat(), kMe);
}

TEST_F(CardTableNotifyTest, Peng_MeldsThreeAndTheClaimerContinues)
{
    Start();
    CCardControl* tableCard = Give(0, kCardOnTable, 5);
    // Copies of a card lie 21 ids apart: 5, 26, 47 and 68 are the four copies of card 5.
    Give(kMe, kCardInHand, 5 + 21);
    Give(kMe, kCardInHand, 5 + 42);
    Give(kMe, kCardInHand, 7);
    CClaimNotify record(36);
    record.Seat(kMe).HandCard(0, 5 + 21).HandCard(1, 5 + 42).Status(0x400000).CurrentSeat(kMe);
    table->OnPengDone(record.bytes);
    EXPECT_EQ(tableCard->m_State, kCardInMeld);
    EXPECT_EQ(CardsOf(kMe, kCardInMeld).size(), 3u);
    // Three cards were in the hand and two went into the meld, so only card 7 is left.
    EXPECT_EQ(Seat(kMe).CountHandCards(), 1);
    EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
    EXPECT_EQ(Store().GetStatus(), 0x400000u);
    Run(1500);
    EXPECT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_CONTINUE});
}

// The three hand cards 26, 47 and 68 are copies of 5, which does lie on the table, but the record
// claims card 6. The mismatch alone must stop the whole claim, status included.
TEST_F(CardTableNotifyTest, Gang_OfAnotherCardThanTheTableCardDoesNothing)
{
    Start();
    table->SetPhase(PHASE_CLAIM);
    CCardControl* tableCard = Give(0, kCardOnTable, 5);
    CCardControl* held = Give(2, kCardInHand, 26);
    Seat(2).ShowOfflineMark(true);
    CClaimNotify record;
    record.Seat(2)
        .ClaimedCard(6)
        .HandCard(0, 26)
        .HandCard(1, 47)
        .HandCard(2, 68)
        .Status(0x400000)
        .CurrentSeat(2)
        .GangType(0x80);
    table->OnGangDone(record.bytes);
    EXPECT_EQ(tableCard->m_State, kCardOnTable);
    EXPECT_EQ(held->m_State, kCardInHand);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
    EXPECT_NE(Store().GetStatus(), 0x400000u);
}

// Another seat's hand is unknown to this table, so the three cards start with id -1. They take 26,
// 47 and 68 from the record and, with table card 5, give the four ids expected below.
TEST_F(CardTableNotifyTest, Gang_FromTheHandMeldsFour)
{
    Start();
    CCardControl* tableCard = Give(0, kCardOnTable, 5);
    for (int copy = 1; copy < 4; ++copy)
        Give(2, kCardInHand, -1, false);
    CClaimNotify record;
    record.Seat(2)
        .ClaimedCard(5)
        .HandCard(0, 26)
        .HandCard(1, 47)
        .HandCard(2, 68)
        .Status(0x400000)
        .CurrentSeat(2)
        .GangType(0x80);
    table->OnGangDone(record.bytes);
    EXPECT_EQ(tableCard->m_State, kCardInMeld);
    std::vector<CCardControl*> meld = CardsOf(2, kCardInMeld);
    ASSERT_EQ(meld.size(), 4u);
    std::vector<int32_t> ids;
    for (CCardControl* card : meld)
        ids.push_back(card->m_CardId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 26, 47, 68}));
    EXPECT_EQ(Seat(2).m_MeldSizes[0], 4);
    EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
}

// A drawn fourth copy has to join the triplet in its own column. The seat has a single card in
// column 0 and 5, 26, 47 in column 1, rows 0 to 2, so card 68 belongs at column 1, row 3.
TEST_F(CardTableNotifyTest, Gang_OntoAnExposedTripletTakesItsColumnAndIsHighlighted)
{
    Start();
    Give(2, kCardInMeld, 40, true, 0, 0);
    for (int row = 0; row < 3; ++row)
        Give(2, kCardInMeld, 5 + 21 * row, true, 1, row);
    // The sizes are set by hand to match the cards just given: 1 in column 0 and 3 in column 1.
    // The gang then raises the second one to 4.
    Seat(2).m_MeldSizes[0] = 1;
    Seat(2).m_MeldSizes[1] = 3;
    CCardControl* drawn = Give(2, kCardDrawn, -1, false);
    table->SetPhase(PHASE_DRAWN_DECISION);
    CClaimNotify record;
    // The record names the claimed card 68 and one card of the triplet, 26. That second id is
    // enough to tell which meld the claimed card joins.
    record.Seat(2).ClaimedCard(68).HandCard(0, 26).Status(0x400000).CurrentSeat(2).GangType(0x100);
    table->OnGangDone(record.bytes);
    EXPECT_EQ(drawn->m_State, kCardInMeld);
    EXPECT_EQ(drawn->m_CardId, 68);
    EXPECT_EQ(drawn->m_Column, 1);
    EXPECT_EQ(drawn->m_Row, 3);
    EXPECT_EQ(Seat(2).m_MeldSizes[1], 4);
    EXPECT_EQ(table->GetHighlightCode(), 213);
    CEntity* pointer = table->GetEntityOf(table->m_PointerImage);
    ASSERT_NE(pointer, nullptr);
    EXPECT_TRUE(pointer->IsVisible());
}

// Same gang type as above, but the seat shows no meld at all. The claim is not dropped: the table
// card becomes the seat's first meld and play goes on.
TEST_F(CardTableNotifyTest, Gang_OntoATripletTheTableDoesNotShowIsPlacedByKind)
{
    Start();
    CCardControl* tableCard = Give(0, kCardOnTable, 5);
    CClaimNotify record;
    record.Seat(2).ClaimedCard(5).HandCard(0, 26).Status(0x400000).CurrentSeat(2).GangType(0x100);
    table->OnGangDone(record.bytes);
    EXPECT_EQ(tableCard->m_State, kCardInMeld);
    EXPECT_EQ(tableCard->m_OwnerSeat, 2);
    EXPECT_EQ(Seat(2).m_MeldCount, 1);
    EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
}

// ---- hand refresh ----

TEST_F(CardTableNotifyTest, HandRefresh_GivesMyCardsTheirIdsOnlyForMyChairAndMyCount)
{
    struct Case
    {
        int32_t seat;
        int32_t count;
        bool loads;
    };
    // Only the first case matches both the chair and the three cards in hand. The others each get
    // one thing wrong: another chair, one card too few, or one too many.
    for (const Case& c : {Case{kMe, 3, true}, Case{2, 3, false}, Case{kMe, 2, false}, Case{kMe, 4, false}}) {
        SCOPED_TRACE(testing::Message() << c.seat << " " << c.count);
        Start();
        for (int i = 0; i < 3; ++i)
            Give(kMe, kCardInHand, -1, false);
        // A header of 12 bytes, then 4 bytes for each card, with room for the largest count used,
        // 4.
        CHandRefreshNotify record(12 + 4 * 4);
        record.Seat(c.seat).Count(c.count).Card(0, 60).Card(1, 61).Card(2, 62).Card(3, 63);
        // The record is cut to fit its count: 24 bytes for 3 cards, 20 for 2 and 28 for 4. Length
        // and count therefore always agree, and a refusal can only be due to the chair or the
        // count.
        table->OnHandRefresh(std::span<const uint8_t>(record.bytes).first(12 + 4 * size_t(c.count)));
        std::vector<int32_t> ids;
        for (CCardControl* card : CardsOf(kMe, kCardInHand))
            ids.push_back(card->m_CardId);
        std::sort(ids.begin(), ids.end());
        // A refused refresh must leave all three cards unknown. Filling in some of them would be
        // an error too.
        const std::vector<int32_t> expected = c.loads ? std::vector<int32_t>{60, 61, 62} : std::vector<int32_t>{-1, -1, -1};
        EXPECT_EQ(ids, expected);
        TearDown();
        SetUp();
    }
}

TEST_F(CardTableNotifyTest, HandRefresh_ALookerOnWhoMaySeeGetsTheSortButton)
{
    Start(true);
    Give(kMe, kCardInHand, -1, false);
    // One card makes 12 + 4 = 16 bytes.
    CHandRefreshNotify record(16);
    record.Seat(kMe).Count(1).Card(0, 44);
    table->OnHandRefresh(record.bytes);
    EXPECT_EQ(CardsOf(kMe, kCardInHand)[0]->m_CardId, 44);
    EXPECT_FALSE(table->IsShown(table->m_LookCardButton));
    // The sort button may not exist, in which case its id is 0 and there is nothing to look for.
    // The run gives the button time to appear before it is checked.
    if (table->m_SortButton) {
        Run(1000);
        EXPECT_TRUE(table->IsShown(table->m_SortButton));
    }
}

// ---- relays ----

TEST_F(CardTableNotifyTest, Relay_ChatLinesAreTheSystemsOwn)
{
    Start();
    const std::string start = GBK_TEXT("<c=255>[系统]：<c=16711680>");
    struct Case
    {
        int32_t sender;
        int32_t subId;
        std::vector<int32_t> payload;
        std::string chat;
    };
    // Who is named differs by relay. Back-in-game and dropped name the seat in the payload, so
    // sender 2 does not appear. Auto-play names the sender, and the payload says on or off. The
    // online list has one value for each seat, where any non-zero value means online: {1, 0, 0, 7}
    // shows seats 0 and 3. In names, "<" must come out as the full-width "＜".
    const Case cases[] = {
        {2, RELAY_BACK_IN_GAME, {3}, start + "north" + GBK_TEXT("<c=0>重新回到了游戏!\r\n")},
        {2, RELAY_DROPPED, {0}, start + "east" + GBK_TEXT("<c=0>掉线了!\r\n")},
        {2, RELAY_AUTO_PLAY, {1}, start + GBK_TEXT("west＜c=1>") + GBK_TEXT("<c=0>已进入托管状态!\r\n")},
        {3, RELAY_AUTO_PLAY, {0}, start + "north" + GBK_TEXT("<c=0>结束托管!\r\n")},
        {0, RELAY_ONLINE_LIST, {1, 0, 0, 7},
         GBK_TEXT("<c=255>[系统]：\r\n") + GBK_TEXT("       <c=16711680>east<c=255>[在线]\r\n") +
             GBK_TEXT("       <c=4953725>me<c=65280>[离线]\r\n") +
             GBK_TEXT("       <c=4953725>west＜c=1><c=65280>[离线]\r\n") +
             GBK_TEXT("       <c=16711680>north<c=255>[在线]\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subId);
        const size_t before = host->ChatLines().size();
        // The record is a temporary that lives to the end of this statement, so the handler may
        // read its bytes during the call but must not keep the span.
        table->OnRelayMessage(Relay(c.sender, c.subId, c.payload).bytes);
        EXPECT_EQ(ChatSince(before), c.chat);
    }
}

TEST_F(CardTableNotifyTest, Relay_OtherSubIdsAreIgnored)
{
    Start();
    // Throws away the requests Start caused, so the check for none below covers the relays alone.
    TakeRequests();
    const size_t before = host->ChatLines().size();
    // The named ids are relays this handler leaves alone, and the plain numbers are no relay it
    // handles. All of them must pass without chat, request, message box or closing the window.
    for (int32_t subId : {RELAY_I_AM_BACK, RELAY_PRESENCE_CHECK, RELAY_PRESENCE_ANSWER, 19840326, 0, -1})
        table->OnRelayMessage(Relay(2, subId, {1}).bytes);
    EXPECT_EQ(ChatSince(before), "");
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(panes.destroyCalls, 0);
}

TEST_F(CardTableNotifyTest, Relay_NetworkLostTellsThePlayerAndDestroysTheWindow)
{
    Start();
    // A round runs and this table's clock stands too.
    Store().SetStatus(StatusWord::kRunning);
    table->ShowClock(0);
    // User 33 really sits at chair 2, so the sender is accepted. Together with the running round
    // and the clock at 0, this meets each condition the relay is checked for.
    table->OnRelayMessage(NetworkLost(2, 33).bytes);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].text, GBK_TEXT("网络连接中断，请重新登录大厅"));
    // Long enough to read, and it ends as OK by itself.
    EXPECT_EQ(app.messages[0].seconds, 15);
    EXPECT_EQ(app.messages[0].style, kStyleInformation);
    EXPECT_EQ(panes.destroyCalls, 1);
    // A second one while the window goes shows nothing more.
    table->OnRelayMessage(NetworkLost(0, 11).bytes);
    // User 11 at chair 0 is a genuine sender too. The second relay is held back because the window
    // is already going, not because its sender is refused.
    EXPECT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(panes.destroyCalls, 1);
}

// [NetworkLostRelayChecked] Where the relay cannot be true it is logged and changes nothing.
TEST_F(CardTableNotifyTest, NetworkLostRelayChecked_OnlyASeatedSenderInARunningRoundWithTheClockStanding)
{
    struct Case
    {
        const char* what;
        uint32_t status;
        int clock;  // -1: hidden
        int32_t chair, user;
        const char* logged;
    };
    // Each row breaks one condition and keeps the others, so the logged reason shows which check
    // refused it. A sender counts only if the user sits at exactly that chair: 33 at 2 passes, 11
    // at 2 does not.
    const Case cases[] = {
        {"idle table", 0, 0, 2, 33, "no round is running"},
        {"clock runs", StatusWord::kRunning, 7, 2, 33, "this table's clock does not stand"},
        {"clock hidden", StatusWord::kRunning, -1, 2, 33, "this table's clock does not stand"},
        {"another seat's user", StatusWord::kRunning, 0, 2, 11, "its sender is no seated player"},
        {"looker-on's user", StatusWord::kRunning, 0, 1, 66, "its sender is no seated player"},
        {"no seat", StatusWord::kRunning, 0, 7, 33, "its sender is no seated player"},
        {"negative seat", StatusWord::kRunning, 0, -1, 33, "its sender is no seated player"},
    };
    // One table serves all the cases, since a refused relay may change nothing. Only status, clock
    // and log are set again for each.
    Start();
    for (const Case& c : cases) {
        Store().SetStatus(c.status);
        if (c.clock >= 0)
            table->ShowClock(c.clock);
        else
            table->StopTurnClock();
        // Several cases expect the same text, so an older line would hide a missing one.
        log.lines.clear();
        table->OnRelayMessage(NetworkLost(c.chair, c.user).bytes);
        EXPECT_TRUE(app.messages.empty()) << c.what;
        EXPECT_EQ(panes.destroyCalls, 0) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
    }
}

TEST_F(CardTableNotifyTest, Relay_NamingNoSeatIsDropped)
{
    Start();
    const size_t before = host->ChatLines().size();
    // Seats run from 0 to 3, so 4 is the first one past the end.
    table->OnRelayMessage(Relay(2, RELAY_DROPPED, {4}).bytes);
    table->OnRelayMessage(Relay(2, RELAY_BACK_IN_GAME, {-1}).bytes);
    // Here the sender's chair is the bad value, because auto-play takes its seat from there.
    table->OnRelayMessage(Relay(7, RELAY_AUTO_PLAY, {1}).bytes);
    // The list needs a value for each of the four seats. With two, no part of it may be shown.
    table->OnRelayMessage(Relay(2, RELAY_ONLINE_LIST, {1, 1}).bytes);
    // An empty payload has no seat to read and must be dropped before anything is read from it.
    table->OnRelayMessage(Relay(2, RELAY_DROPPED, {}).bytes);
    EXPECT_EQ(ChatSince(before), "");
}

// ---- the next phase ----

TEST_F(CardTableNotifyTest, NextPhase_FirstCaseThatAppliesWins)
{
    struct Case
    {
        uint32_t status;
        int32_t next;
        int phase;
        std::vector<int32_t> commands;
        std::vector<std::string> calls;
    };
    // The first two rows set two status bits each. Play comes before steal, and so does bao after
    // the extra card. The pairs of rows after them differ only in the next seat: the phase changes
    // for anyone, but steal options and CMD_CONTINUE come only when it is the player's own turn.
    const Case cases[] = {
        {0x100 | 0x10000000, kMe, PHASE_PLAY, {}, {}},
        {0x80000000u | 0x10000000, 2, PHASE_BAO_AFTER_EXTRA_CARD, {}, {}},
        {0x10000000, kMe, PHASE_STEAL, {}, {"ShowStealOptions"}},
        {0x10000000, 2, PHASE_STEAL, {}, {}},
        {0x400000, kMe, PHASE_WAIT_CONTINUE, {CMD_CONTINUE}, {}},
        {0x400000, 3, PHASE_WAIT_CONTINUE, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << c.next);
        Start();
        table->SetPhase(PHASE_CLAIM);
        // The order of the list is the order of priority. Moving kSteal to the front would make
        // the first two rows end in PHASE_STEAL.
        EXPECT_TRUE(table->EnterNextPhase({StatusWord::kPlay, StatusWord::kBaoAfterExtraCard, StatusWord::kWaitContinue, StatusWord::kSteal}, c.status, c.next, {}, 0));
        EXPECT_EQ(table->GetPhase(), c.phase);
        // The wait for a continue is left out here, as this test makes no claim about the current
        // seat in that phase.
        if (c.phase != PHASE_WAIT_CONTINUE) {
            EXPECT_EQ(Store().GetCurrentSeat(), c.next);
        }
        Run(1500);
        EXPECT_EQ(Recorder().CommandIds(), c.commands);
        EXPECT_EQ(Recorder().calls, c.calls);
        TearDown();
        SetUp();
    }
}

TEST_F(CardTableNotifyTest, NextPhase_NoCaseOrNoSeatLeavesThePhase)
{
    Start();
    table->SetPhase(PHASE_CLAIM);
    // The status has neither of the two listed bits, so there is no case to enter, even though the
    // seat is good.
    EXPECT_FALSE(table->EnterNextPhase({StatusWord::kPlay, StatusWord::kSteal}, 0x400000, kMe, {}, 0));
    // The status fits the play case, so the refusal here and on the next line can only come from
    // the seat.
    EXPECT_FALSE(table->EnterNextPhase({StatusWord::kPlay}, 0x100, 4, {}, 0));
    EXPECT_FALSE(table->EnterNextPhase({StatusWord::kPlay}, 0x100, -1, {}, 0));
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
}

// A seat that has called bao has no choice of card, so its drawn card is played for it after a
// pause: nothing by 1500, the command by 2500.
TEST_F(CardTableNotifyTest, NextPhase_PlayWithMyBaoPlaysMyDrawnCardByItself)
{
    Start();
    Seat(kMe).m_SeatFlags = SeatFlags::kBao;
    CCardControl* drawn = Give(kMe, kCardDrawn, 12);
    EXPECT_TRUE(table->EnterNextPhase({StatusWord::kPlay}, 0x100, kMe, {}, 0));
    Run(1500);
    EXPECT_TRUE(Recorder().commands.empty());
    Run(1000);
    ASSERT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_AUTO_PLAY_CARD});
    const int32_t* card = MessageDataAs<int32_t>(Recorder().commands[0].data);
    ASSERT_NE(card, nullptr);
    // The command carries the control's id, not the card id 12. Its receiver has to look the
    // control up.
    EXPECT_EQ(*card, drawn->GetControlId());
}

TEST_F(CardTableNotifyTest, NextPhase_BaoAtTheBankerKeepsTheBankerData)
{
    Start();
    CRoundStartImage head;
    // The banker is known to the table only once a round start has been read, so the snapshot has
    // to be stored and handled before the phase change.
    head.BankerSeat(2);
    ASSERT_TRUE(Store().SetSnapshot(head.bytes));
    table->OnRoundStart();  // takes the banker
    ASSERT_EQ(table->GetBankerSeat(), 2);
    // 52 bytes are 13 values of 4 bytes, all set to 9.
    CRecordImage block(52);
    block.Fill(0, 13, 9);
    EXPECT_TRUE(table->EnterNextPhase({StatusWord::kBaoAfterExtraCard}, 0x80000000u, 2, block.bytes, 0));
    // The block goes into the snapshot at 1884. Reading at offset 48, the last of the 13 values,
    // shows that it was stored to its end.
    EXPECT_EQ(platform::ByteReader(Store().GetSnapshot()).I32(1884 + 48), 9);
}

// ---- the round start ----

TEST_F(CardTableNotifyTest, RoundStart_FlipsACardAndHandsItToTheBankerChoice)
{
    Start();
    CRoundStartImage snapshot;
    snapshot.BankerSeat(3).BankerFlipSeat(0).BankerFlipCard(22);
    ASSERT_TRUE(Store().SetSnapshot(snapshot.bytes));
    table->OnRoundStart();
    EXPECT_EQ(table->GetBankerSeat(), 3);
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"LogRoundStart0"});
    // The flipped card is given to no seat, so it is found by its state among all the slots.
    ASSERT_EQ(CardsInState(kCardLeftover), 1);
    CCardControl* flipped = nullptr;
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
        if (table->GetCard(slot)->m_State == kCardLeftover)
            flipped = table->GetCard(slot);
    CEntity* sprite = flipped->GetEntity();
    const int32_t fullWidth = sprite->GetWidth();
    bool narrowed = false;
    // Small steps catch the sprite while it is narrow; one long run would only see it back at full
    // width. The loop stops at the first command and gives up after 300 steps of 30.
    for (int step = 0; step < 300 && Recorder().commands.empty(); ++step) {
        Run(30);
        narrowed = narrowed || sprite->GetWidth() < fullWidth;
    }
    EXPECT_TRUE(narrowed);
    EXPECT_EQ(sprite->GetWidth(), fullWidth);
    ASSERT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_BANKER_CHOSEN});
    const int32_t* card = MessageDataAs<int32_t>(Recorder().commands[0].data);
    ASSERT_NE(card, nullptr);
    // As with the automatic play, the data is the control's id, so the next step can go on with
    // the very card that was flipped.
    EXPECT_EQ(*card, flipped->GetControlId());
}

TEST_F(CardTableNotifyTest, BankerFlip_ShrinksToOnePixelShowsTheFaceAndWidensBack)
{
    Start();
    CCardControl* card = table->TakeFreeCard();
    CEntity* sprite = card->GetEntity();
    const int32_t fullWidth = sprite->GetWidth();
    // The card must be wide enough to shrink visibly, or the smallest width below would prove
    // nothing.
    ASSERT_GT(fullWidth, 3);
    PictureFrame face = CCardControl::GetFrameForCard(30);
    table->StartBankerFlip(card, face, 3);
    std::vector<int32_t> widths;
    for (int frame = 0; frame < 60; ++frame) {
        Run(30);
        // Notes a width only when it changes, which leaves the path of the flip without the still
        // frames at its end.
        if (widths.empty() || widths.back() != sprite->GetWidth())
            widths.push_back(sprite->GetWidth());
    }
    ASSERT_FALSE(widths.empty());
    // The width stops at 1 and never reaches 0. The picture is changed at the narrowest point,
    // where the swap is not seen.
    EXPECT_EQ(*std::min_element(widths.begin(), widths.end()), 1);
    EXPECT_EQ(widths.back(), fullWidth);
    EXPECT_EQ(CImageEntity::Record(*sprite)->pictureId, face.pictureId);
    EXPECT_EQ(CImageEntity::Record(*sprite)->sourceTop, face.sourceTop);
}

// With the card at 300, 200 the offsets are 80, 150 for the bottom and 100, -60 for the right. Top
// and left are the same offsets with both signs turned. Without a card the result is 0, 0.
TEST_F(CardTableNotifyTest, BankerMarkTarget_LiesTowardTheSeatSide)
{
    Start();
    CCardControl* card = table->GetCard(0);
    card->MoveTo(300, 200);
    EXPECT_EQ(table->GetBankerMarkTarget(kSideBottom, card), (EnginePoint{380, 350}));
    EXPECT_EQ(table->GetBankerMarkTarget(kSideRight, card), (EnginePoint{400, 140}));
    EXPECT_EQ(table->GetBankerMarkTarget(kSideTop, card), (EnginePoint{220, 50}));
    EXPECT_EQ(table->GetBankerMarkTarget(kSideLeft, card), (EnginePoint{200, 260}));
    EXPECT_EQ(table->GetBankerMarkTarget(kSideLeft, nullptr), (EnginePoint{0, 0}));
}

// ---- effects ----

TEST_F(CardTableNotifyTest, ActionEffect_OnlyTheSevenTypesShowAPicture)
{
    Start();
    const size_t before = table->GetTransientCount();
    // Types are compared as whole values, not as bits: 3 is 1 and 2 together and still shows
    // nothing.
    for (int32_t type : {0, 3, 4, 0x10, 0x100, 0x4000, -1})
        table->ShowActionEffect(2, type);
    // Type 1 does have a picture, so only the missing seat can keep it from showing.
    table->ShowActionEffect(9, 1);
    EXPECT_EQ(table->GetTransientCount(), before);
    for (int32_t type : {1, 2, 0x80, 8, 0x2000, 0x1000, 0x8000})
        table->ShowActionEffect(2, type);
    EXPECT_EQ(table->GetTransientCount(), before + 7);
}

TEST_F(CardTableNotifyTest, ActionEffect_GrowsBy36WhileItFadesOut)
{
    Start();
    table->ShowActionEffect(kMe, 2);
    ASSERT_GT(table->GetTransientCount(), 0u);
    // The newest entity is the effect.
    CEntity* effect = nullptr;
    // Goes through the ids upwards and keeps the last hit, so the entity with the highest id
    // remains.
    for (int32_t id = 1; id < 100000; ++id)
        if (CEntity* entity = table->GetEntity(id))
            effect = entity;
    ASSERT_NE(effect, nullptr);
    const int32_t width = effect->GetWidth();
    const int32_t height = effect->GetHeight();
    // Long enough for the effect to finish. The entity is read afterwards, so it has to outlive
    // its own fading.
    Run(3000);
    EXPECT_EQ(effect->GetWidth(), width + 36);
    EXPECT_EQ(effect->GetHeight(), height + 36);
    EXPECT_DOUBLE_EQ(effect->GetAlpha(), 0.0);
}

// ---- piao, bao, steal, continue ----

TEST_F(CardTableNotifyTest, PiaoChosen_MarksTheSeatAndDealsWhenAllHaveChosen)
{
    // The first record only marks its seat. The second completes the choices, and DealHand must be
    // called exactly once, after it. Declining leaves the flag off but still gives a chat line.
    Start();
    const size_t before = host->ChatLines().size();
    CPiaoChosenNotify piao;
    piao.Seat(2).Piao(1);
    table->OnPiaoChosen(piao.bytes);
    EXPECT_EQ(Seat(2).m_SeatFlags & SeatFlags::kPiao, SeatFlags::kPiao);
    CPiaoChosenNotify none;
    none.Seat(3).Piao(0).AllChosen(1).Status(0x100).CurrentSeat(0);
    table->OnPiaoChosen(none.bytes);
    EXPECT_EQ(Seat(3).m_SeatFlags & SeatFlags::kPiao, 0);
    EXPECT_EQ(ChatSince(before), GBK_TEXT("<c=255>[系统]：<c=0>玩家<c=16711680>west＜c=1><c=0>选择漂。\r\n") +
                          GBK_TEXT("<c=255>[系统]：<c=0>玩家<c=16711680>north<c=0>选择不漂。\r\n"));
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"DealHand"});
    EXPECT_EQ(Store().GetStatus(), 0x100u);
}

// After the extra card, a bao goes straight into play. The named card, 50, leaves the hand and is
// held as the drawn card, where the next play of this seat will take it from.
TEST_F(CardTableNotifyTest, BaoResult_HoldsTheBaoCardApartAndPlays)
{
    Start();
    Give(2, kCardInHand, 4);
    CCardControl* baoCard = Give(2, kCardInHand, 50);
    table->SetPhase(PHASE_BAO_AFTER_EXTRA_CARD);
    CBaoResultNotify record;
    record.Seat(2).Bao(1).BaoCard(50).Status(0x100).CurrentSeat(2).WaitCount(1);
    table->OnBaoResult(record.bytes);
    EXPECT_EQ(baoCard->m_State, kCardDrawn);
    EXPECT_EQ(Seat(2).m_SeatFlags & SeatFlags::kBao, SeatFlags::kBao);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(Store().GetCurrentSeat(), 2);
}

// The same record type before the extra card must not enter the next phase yet. The status is
// stored and the phase stays, and the banker's card step follows as a command.
TEST_F(CardTableNotifyTest, BaoResult_BeforeTheExtraCardDealsIt)
{
    Start();
    table->SetPhase(PHASE_BAO_BEFORE_EXTRA_CARD);
    CBaoResultNotify record;
    record.Seat(2).Bao(0).BaoCard(-1).Status(0x100).CurrentSeat(0);
    table->OnBaoResult(record.bytes);
    EXPECT_EQ(Store().GetStatus(), 0x100u);
    EXPECT_EQ(table->GetPhase(), PHASE_BAO_BEFORE_EXTRA_CARD);
    Run(500);
    EXPECT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_BANKER_CARD_STEP});
}

TEST_F(CardTableNotifyTest, StealResult_SetsBecomeMeldsAndTheStealerContinues)
{
    Start();
    for (int i = 0; i < 4; ++i)
        Give(kMe, kCardInHand, 3 + 21 * i);
    // Together with four copies of card 3 this makes five hand cards.
    Give(kMe, kCardInHand, 7);
    CStealResultNotify record;
    record.Seat(kMe).HasSets(1).Status(0x400000).CurrentSeat(kMe);
    // A set has four places. This one fills three with 3, 24 and 45, and -1 marks the last as
    // empty. Copy 66 therefore stays in the hand with card 7, which gives the count of 2 below.
    record.SetCard(0, 0, 3).SetCard(0, 1, 24).SetCard(0, 2, 45).SetCard(0, 3, -1).SetType(0, 2).SetCardCount(
        0, 3);
    record.SetCount(1);
    table->OnStealResult(record.bytes);
    std::vector<CCardControl*> meld = CardsOf(kMe, kCardInMeld);
    ASSERT_EQ(meld.size(), 3u);
    EXPECT_EQ(Seat(kMe).CountHandCards(), 2);
    EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
    // The pause is bounded from both sides: no command at 400, and CMD_CONTINUE by 800.
    Run(400);
    EXPECT_TRUE(Recorder().commands.empty());
    Run(400);
    EXPECT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_CONTINUE});
}

// Without sets the record only passes the turn on. The status says steal and the next seat is the
// player's own, so the options are offered again.
TEST_F(CardTableNotifyTest, StealResult_NothingTakenGoesToTheNextPhase)
{
    Start();
    CStealResultNotify record;
    record.Seat(2).HasSets(0).Status(0x10000000).CurrentSeat(kMe);
    table->OnStealResult(record.bytes);
    EXPECT_EQ(table->GetPhase(), PHASE_STEAL);
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"ShowStealOptions"});
}

TEST_F(CardTableNotifyTest, Continue_DrawsACardAndHandsTheRecordOn)
{
    Start();
    CContinueNotify record;
    record.Seat(kMe).Status(0x100).CurrentSeat(kMe).Card(33).WaitCount(0);
    table->OnContinue(record.bytes);
    std::vector<CCardControl*> drawn = CardsOf(kMe, kCardDrawn);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->m_CardId, 33);
    EXPECT_EQ(drawn[0]->m_FaceUp, 1);
    Run(3000);
    // The rest of the record is handled only after the card has been drawn, in a command of its
    // own.
    ASSERT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_AFTER_DRAW});
    const CCardTable::AfterDrawStep* step = MessageDataAs<CCardTable::AfterDrawStep>(Recorder().commands[0].data);
    ASSERT_NE(step, nullptr);
    // The command carries the whole record by content, because the later step still needs the
    // status and next seat from it.
    EXPECT_EQ(step->record, record.bytes);
    // No turn was given in between, so the number noted at the draw still equals the table's.
    EXPECT_EQ(step->turnsGiven, table->TurnsGiven());
}

TEST_F(CardTableNotifyTest, Continue_AnotherSeatsCardStaysHidden)
{
    Start();
    CContinueNotify record;
    record.Seat(2).Status(0x100).CurrentSeat(2).Card(33);
    table->OnContinue(record.bytes);
    std::vector<CCardControl*> drawn = CardsOf(2, kCardDrawn);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->m_FaceUp, 0);
    // The record does contain 33, but a card of another seat must not show its id on this table,
    // not even in its control.
    EXPECT_EQ(drawn[0]->m_CardId, -1);
}

TEST_F(CardTableNotifyTest, DrawnCardPassed_TheCardJoinsTheHandAndTheTurnGoesOn)
{
    Start();
    Give(2, kCardInHand, -1, false);
    CCardControl* drawn = Give(2, kCardDrawn, -1, false);
    CDrawnPassedNotify record;
    record.Seat(2).Status(0x400000).CurrentSeat(kMe);
    table->OnDrawnCardPassed(record.bytes);
    EXPECT_EQ(drawn->m_State, kCardInHand);
    // One card in the hand and the drawn one joining it make 2.
    EXPECT_EQ(Seat(2).CountHandCards(), 2);
    EXPECT_EQ(table->GetPhase(), PHASE_WAIT_CONTINUE);
    Run(1500);
    EXPECT_EQ(Recorder().CommandIds(), std::vector<int32_t>{CMD_CONTINUE});
}

TEST_F(CardTableNotifyTest, PlayerReady_MarksTheSeat)
{
    Start();
    table->OnPlayerReady(2);
    EXPECT_EQ(Seat(2).m_TextColour, 0xFFFF00u);
    // Neither seat exists. The calls only have to return without touching a seat.
    table->OnPlayerReady(4);
    table->OnPlayerReady(-1);
}

// A looker-on makes no moves, so a pass must not trigger one on behalf of the watched player.
TEST_F(CardTableNotifyTest, Passed_RunsTheDefaultActionExceptForALookerOn)
{
    Start();
    table->OnPassed();
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"DoDefaultAction"});
    TearDown();
    SetUp();
    Start(true);
    table->OnPassed();
    EXPECT_TRUE(Recorder().calls.empty());
}

TEST_F(CardTableNotifyTest, AutomaticWins_GoOutOnlyForMySeat)
{
    struct Case
    {
        void (CCardTable::*handler)(std::span<const uint8_t>);
        size_t size;
        // Pairs of byte offset and value, so one loop can fill records of different layouts.
        std::vector<std::pair<size_t, int32_t>> fields;
        int32_t huFlags;  // 0: no win claimed
    };
    // Status 0x200000 leads to a win request with 0x8000000, and 0x20000000 to one with 64. This
    // holds whichever handler reads it, and also when the steal bit is set beside it, as in the
    // bao row. The same status naming seat 2 sends nothing.
    const Case cases[] = {
        {&CCardTable::OnStealResult, 148, {{0, kMe}, {12, 0x200000}, {16, kMe}}, 0x8000000},
        {&CCardTable::OnStealResult, 148, {{0, 2}, {12, 0x200000}, {16, 2}}, 0},
        {&CCardTable::OnStealResult, 148, {{0, kMe}, {12, 0x20000000}, {16, kMe}}, 64},
        {&CCardTable::OnBaoResult, 92, {{12, kMe}, {24, -1}, {28, 0x200000 | 0x10000000}, {32, kMe}}, 0x8000000},
        {&CCardTable::OnContinue, 92, {{0, kMe}, {8, 0x20000000}, {12, kMe}, {16, 3}}, 64},
        // Naming the seat for the win draws no card: the card field may hold none.
        {&CCardTable::OnContinue, 92, {{0, kMe}, {8, 0x20000000}, {12, kMe}, {16, -1}}, 64},
        {&CCardTable::OnContinue, 92, {{0, 2}, {8, 0x20000000}, {12, 2}, {16, 3}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fields[0].second << " " << c.huFlags);
        Start();
        TakeRequests();
        // A win ends the turn before a card is drawn, so the pile must hold as many free cards as
        // before.
        const int freeBefore = table->CountFreeCards();
        CRecordImage record(c.size);
        for (const auto& [offset, value] : c.fields)
            record.Put(offset, value);
        (table.get()->*c.handler)(record.bytes);
        // Only win requests are collected, and any other kind is passed over. An expected flag of
        // 0 means no win request at all, not one with the value 0.
        std::vector<int32_t> flags;
        for (const SentRequest& request : TakeRequests())
            if (request.id == REQ_HU)
                flags.push_back(request.Int(24));
        EXPECT_EQ(flags, c.huFlags ? std::vector<int32_t>{c.huFlags} : std::vector<int32_t>{});
        EXPECT_EQ(table->CountFreeCards(), freeBefore);
        TearDown();
        SetUp();
    }
}

TEST_F(CardTableNotifyTest, RoundStart_ALookerOnClearsTheTableFirst)
{
    Start(true);
    table->OnRoundStart();
    ASSERT_FALSE(Recorder().calls.empty());
    // The reset has to come first, or it would clear away what the new round has just put on the
    // table.
    EXPECT_EQ(Recorder().calls[0], "ResetIfIdle");
}

// ---- hostile records ----

TEST_F(CardTableNotifyTest, HostileSeatsAndCardIds_ChangeNothing)
{
    Start();
    // Gives the claims a card to aim at, so that they fail on their bad value and not for want of
    // a table card.
    Give(0, kCardOnTable, 5);
    table->SetPhase(PHASE_CLAIM);
    // The records carry other status values, so a record that was partly applied would show in the
    // store.
    Store().SetStatus(0x400);
    const int freeBefore = table->CountFreeCards();
    struct Case
    {
        void (CCardTable::*handler)(std::span<const uint8_t>);
        size_t size;
        std::vector<std::pair<size_t, int32_t>> fields;
    };
    // Each row lists one seat or card id out of range. Card ids end at 83, so 84 is the nearest
    // bad one. In the gang row only the second of three hand cards is bad, and that must be enough
    // to stop the whole claim before any card moves.
    const Case cases[] = {
        {&CCardTable::OnCardDrawn, 40, {{0, 4}, {4, 5}, {28, 0x100}}},
        {&CCardTable::OnCardDrawn, 40, {{0, 2}, {4, 84}, {28, 0x100}}},
        {&CCardTable::OnCardDrawn, 40, {{0, 2}, {4, -7}, {28, 0x100}}},
        {&CCardTable::OnCardPlayed, 88, {{4, -1}, {84, 5}}},
        {&CCardTable::OnCardPlayed, 88, {{4, 2}, {84, 1000}}},
        {&CCardTable::OnChiDone, 28, {{12, 5}, {24, 3}}},
        {&CCardTable::OnChiDone, 28, {{12, 2}, {24, 99}}},
        {&CCardTable::OnPengDone, 36, {{0, 8}, {12, 26}, {16, 47}, {24, 0x100}}},
        {&CCardTable::OnGangDone, 40, {{0, 2}, {8, 5}, {12, 26}, {16, 470}, {20, 68}, {24, 0x100}, {36, 0x80}}},
        {&CCardTable::OnStealResult, 148, {{0, 4}, {12, 0x100}, {16, 1}}},
        {&CCardTable::OnPiaoChosen, 36, {{12, -3}, {24, 1}, {28, 0x100}}},
        {&CCardTable::OnBaoResult, 92, {{12, 4}, {28, 0x100}, {32, 1}}},
        {&CCardTable::OnContinue, 92, {{0, 9}, {8, 0x100}, {12, 1}}},
        {&CCardTable::OnContinue, 92, {{0, kMe}, {8, 0x100}, {12, 1}, {16, 84}}},
        {&CCardTable::OnDrawnCardPassed, 76, {{0, 4}, {4, 0x100}, {8, 1}}},
    };
    for (const Case& c : cases) {
        CRecordImage record(c.size);
        for (const auto& [offset, value] : c.fields)
            record.Put(offset, value);
        (table.get()->*c.handler)(record.bytes);
    }
    EXPECT_EQ(table->CountFreeCards(), freeBefore);
    EXPECT_EQ(CardsInState(kCardOnTable), 1);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
    EXPECT_EQ(Store().GetStatus(), 0x400u);
    EXPECT_TRUE(Recorder().calls.empty());
    // Catches changes that would come late, since the handlers leave their follow-ups after a
    // pause.
    Run(3000);
    EXPECT_TRUE(Recorder().commands.empty());
}

// Records with arbitrary contents may move cards about, so nothing is said about the outcome
// except that every card and meld count stays within its limits. The follow-ups are only recorded,
// so the handlers are what gets exercised.
TEST_F(CardTableNotifyTest, RandomRecords_LeaveEveryCardAndSeatInReach)
{
    Start();
    struct Handler
    {
        void (CCardTable::*handler)(std::span<const uint8_t>);
        size_t size;
    };
    const Handler handlers[] = {
        {&CCardTable::OnCardPlayed, 88},  {&CCardTable::OnHandRefresh, 12},  {&CCardTable::OnCardDrawn, 40},
        {&CCardTable::OnPengDone, 36},    {&CCardTable::OnChiDone, 28},      {&CCardTable::OnGangDone, 40},
        {&CCardTable::OnRelayMessage, 38}, {&CCardTable::OnStealResult, 148}, {&CCardTable::OnPiaoChosen, 36},
        {&CCardTable::OnBaoResult, 92},   {&CCardTable::OnContinue, 92},     {&CCardTable::OnDrawnCardPassed, 76},
    };
    // Purely random numbers would almost never name a real seat, card or status. These values get
    // past the first checks, and 83 and 84 stand on either side of the card limit.
    const int32_t values[] = {-1, 0, 1, 2, 3, 4, 5, 26, 47, 83, 84, 0x80, 0x100, 0x400, 0x400000, 0x200000,
                              0x10000000, 0x20000000, 0x800000, int32_t(0x80000000u), RELAY_DROPPED,
                              RELAY_ONLINE_LIST, RELAY_AUTO_PLAY, RELAY_BACK_IN_GAME, 0x7FFFFFFF};
    // A fixed seed makes each run produce the same records, so a failure can be repeated.
    std::mt19937 random(19840324);
    for (int round = 0; round < 400; ++round) {
        const Handler& chosen = handlers[random() % std::size(handlers)];
        // From 0 to 23 bytes more than the handler's size, never fewer.
        CRecordImage record(chosen.size + random() % 24);
        // Writes whole values only. One to three bytes left at the end keep what the record was
        // built with.
        for (size_t offset = 0; offset + 4 <= record.bytes.size(); offset += 4)
            record.Put(offset, random() % 3 == 0 ? int32_t(random()) : values[random() % std::size(values)]);
        (table.get()->*chosen.handler)(record.bytes);
        if (round % 7 == 0)
            table->OnKingExposed();
        // Uneven pauses let new records arrive while slides and delayed commands of earlier ones
        // are still under way.
        if (round % 5 == 0)
            Run(random() % 200);
    }
    // Whatever is still pending has to finish first, as it may change cards too.
    Run(3000);
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
        CCardControl* card = table->GetCard(slot);
        ASSERT_NE(card, nullptr);
        // -1 stands for an unknown card. Any other id must be a real one, or looking up its
        // picture would go wrong.
        EXPECT_TRUE(card->m_CardId == -1 || IsLongCardId(card->m_CardId)) << card->m_CardId;
    }
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_GE(Seat(seat).m_MeldCount, 0);
        // The count must never pass the number of melds a seat has room for, however many claims
        // were accepted.
        EXPECT_LE(Seat(seat).m_MeldCount, kMaxSeatMelds);
    }
}

}  // namespace
