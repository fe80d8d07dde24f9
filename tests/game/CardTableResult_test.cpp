// The round log, the end of a round and the result box: the chat lines byte for byte, the
// draw-game and win roads, the reveal of the undealt cards, and the result box's cells, rows and
// colours. Counts and card ids from the server are kept within their slots.
#include "game/RoundResultText.h"

#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "game/CardControl.h"
#include "game/CardTableCommands.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "support/CardTableFixture.h"
#include "support/GameRecordBuilders.h"
#include "tests/shell/SessionFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace card_test;
using namespace round_result;

namespace {

// The byte offsets in these tests count from the start of the record they are put into. A round
// end is one block: the round result of 1616 bytes, with the seat results of 296 bytes each placed
// directly behind it.
constexpr size_t kRoundResultSize = 1616;
constexpr size_t kSeatResultSize = 296;
constexpr size_t kSeat = kRoundResultSize;  // the first seat result follows the round result

// The expected texts are written in UTF-8 here, while the log and the box produce GBK. Converting
// the expectation keeps the comparison at the level of bytes.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// A seat result with every winning-hand slot empty.
CRecordImage EmptySeatResult()
{
    // A hand column takes 28 bytes from offset 4: four card ids, and at +24 the row of the
    // completing card. The ids must be set to -1, because 0 passes as a card id and a zeroed
    // record would therefore show cards in its hand.
    CRecordImage seat(kSeatResultSize);
    for (int column = 0; column < 8; ++column)
        seat.Fill(4 + 28 * size_t(column), 4, -1);
    return seat;
}

// ---- round log lines ----

TEST(RoundResultTextTest, RoundEndLines_AreTheSystemsOwnTexts)
{
    // The space before the line breaks and the doubled line break belong to the text. The win
    // lines carry that space after the last name, the draw line does not.
    EXPECT_EQ(DrawGameLine(7), Gbk("【第7局】黄牌！\r\n\r\n"));
    EXPECT_EQ(WinLine(2, false, "a,b"), Gbk("【第2局】胡：<c=255>a,b \r\n\r\n"));
    EXPECT_EQ(WinLine(2, true, "a"), Gbk("【第2局】自摸：<c=255>a \r\n\r\n"));
}

TEST(RoundResultTextTest, JoinNames_PutsACommaBetweenNamesOnly)
{
    const std::vector<std::string> two = {"east", "west"};
    const std::vector<std::string> one = {"east"};
    EXPECT_EQ(JoinNames(two), "east,west");
    EXPECT_EQ(JoinNames(one), "east");
    EXPECT_EQ(JoinNames({}), "");
}

// ---- result box cells ----

TEST(RoundResultTextTest, FanItems_OnlySelfDrawnTakesTheFirstCell)
{
    // The flag word of a seat result stands at offset 244. With the three counts at 232, 236 and
    // 240 left at zero, the flag alone must produce one item, and that item moves up into the
    // first cell.
    CRecordImage seat = EmptySeatResult();
    seat.Put(244, int32_t(SeatResultFlags::kSelfDrawn));
    const std::vector<BoxText> items = FanItemTexts(CSeatResultView(seat.bytes));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], (BoxText{45, 287, kWhite, Gbk("自摸: 1番")}));
}

TEST(RoundResultTextTest, FanItems_FillTwoColumnsInTheirOrder)
{
    CRecordImage seat = EmptySeatResult();
    seat.Put(232, 1).Put(236, 2).Put(240, 3);
    // The eight flags here and the three counts above give the eleven items below. The word is
    // stored as a signed 32-bit value, hence the cast.
    seat.Put(244, int32_t(0x800000u | 0x1000000u | 0x2000000u | 0x4000000u | 0x10000000u | 0x40000000u |
                          0x20000000u | 0x200000u));
    const std::vector<BoxText> items = FanItemTexts(CSeatResultView(seat.bytes));
    const std::vector<std::string> expected = {
        "天胡: 3番", "地胡: 2番", "四归一（全红）: 2番   ", "四归一: 3番", "碰（全红）: 1番", "栓人: 1番",
        "赶鞭: 1番", "望天: 1番", "回本人: 1番", "闯鬼: 2番", "自摸: 1番",
    };
    ASSERT_EQ(items.size(), expected.size());
    // Items fill the box row by row: the column is b % 2 and the row is b / 2, with 23 px between
    // rows. Item 3 stands at x 205, y 310, and the last one, item 10, at x 45, y 402. An item that
    // drops out therefore shifts those after it.
    for (size_t b = 0; b < items.size(); ++b) {
        EXPECT_EQ(items[b].text, Gbk(expected[b].c_str())) << b;
        EXPECT_EQ(items[b].x, b % 2 == 0 ? 45 : 205) << b;
        EXPECT_EQ(items[b].y, 287 + 23 * int32_t(b / 2)) << b;
    }
}

TEST(RoundResultTextTest, FanItems_ZeroAndNegativeCountsShowNothing)
{
    // The flag word stays zero, so an item could only come from the counts. A negative count from
    // the server has to be treated like zero and must not be printed as a negative value.
    CRecordImage seat = EmptySeatResult();
    seat.Put(232, 0).Put(236, -4).Put(240, -1);
    EXPECT_TRUE(FanItemTexts(CSeatResultView(seat.bytes)).empty());
}

TEST(RoundResultTextTest, FanTotal_TakesOneOffForPiaoAndForBaoAndNamesTheCap)
{
    // Totals are stored per seat from offset 264 and seat marks from 248, four bytes each. Seat 2
    // has a total of 7 and both marks 0x1000 and 0x2000, so 7 - 1 - 1 = 5 is printed.
    CRecordImage seat = EmptySeatResult();
    seat.Put(264 + 4 * 2, 7).Put(248 + 4 * 2, 0x1000 | 0x2000);
    EXPECT_EQ(FanTotalText(CSeatResultView(seat.bytes), 2), (BoxText{160, 355, kRed, Gbk("合计：5番")}));
    // The top bit of the flag word adds the cap text and leaves the number alone. With only 0x1000
    // still set the total is 7 - 1 = 6.
    seat.Put(244, int32_t(0x80000000u)).Put(248 + 4 * 2, 0x1000);
    EXPECT_EQ(FanTotalText(CSeatResultView(seat.bytes), 2).text, Gbk("合计：6番 (封顶)"));
}

// One pair of changes and the two cells it must print. Score and silver are checked together
// because a colour carried over from one cell to the next would only show in a mixed pair.
struct RowCase
{
    int32_t score, silver;
    BoxText scoreText, silverText;
};

TEST(RoundResultTextTest, SeatRows_SignAndColourFollowEachChangeAndAZeroStandsFurtherRight)
{
    const RowCase cases[] = {
        // A silver loss after a score gain is printed white.
        {5, -3, {194, 439, kRed, "+5"}, {289, 439, kWhite, "-3"}},
        {-2, 4, {194, 439, kWhite, "-2"}, {289, 439, kRed, "+4"}},
        // 0 is printed 8 px further right than a signed number.
        {0, 0, {202, 439, kWhite, "0"}, {297, 439, kWhite, "0"}},
    };
    // The row number 1 fixes y at 439 for the three cells. The name comes first and stays white
    // whatever the changes are.
    for (const RowCase& c : cases) {
        const std::vector<BoxText> row = SeatRowTexts(1, "me", c.score, c.silver);
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0], (BoxText{80, 439, kWhite, "me"}));
        EXPECT_EQ(row[1], c.scoreText) << c.score;
        EXPECT_EQ(row[2], c.silverText) << c.silver;
    }
}

TEST(RoundResultTextTest, SeatRowMarks_PiaoMovesLeftWhenBaoIsThere)
{
    // Mark 0x1000 stands at x 50 when it is alone. With 0x2000 also set, that one takes x 50, is
    // listed first, and pushes the other to x 30. Row 3 lies 69 px below row 0, which is 23 px a
    // row.
    EXPECT_TRUE(SeatRowMarks(0, 0).empty());
    EXPECT_EQ(SeatRowMarks(0, 0x1000), (std::vector<BoxMark>{{50, 406, Gbk("结算漂")}}));
    EXPECT_EQ(SeatRowMarks(3, 0x3000),
              (std::vector<BoxMark>{{50, 475, Gbk("结算报")}, {30, 475, Gbk("结算漂")}}));
}

TEST(RoundResultTextTest, WinningHand_RowOneKeepsItsPlaceAndOddIdsDrawNothing)
{
    CRecordImage seat = EmptySeatResult();
    // Column 0: three cards (row 4 empty); column 1: four cards, completed on row 2.
    seat.Put(4, 1).Put(8, 2).Put(12, 3);
    // The value at +24 counts rows from 1, so 2 marks the second card, id 5. Column 0 leaves it at
    // zero, and none of its cards is marked.
    seat.Put(32, 4).Put(36, 5).Put(40, 6).Put(44, 7).Put(32 + 24, 2);
    // Column 2 holds ids outside the deck, column 7 one real card.
    seat.Put(60, 84).Put(64, -7).Put(4 + 28 * 7, 8);
    const std::vector<BoxCard> cards = WinningHandCards(CSeatResultView(seat.bytes));
    // Columns are 40 px apart, so column 7 starts at 42 + 280 = 322. Within a column the list runs
    // from the last row back to the first, which stays at y 133. Three cards are stacked 24 px
    // apart and reach up to 85; four are only 18 px apart and reach 79.
    const std::vector<BoxCard> expected = {
        {42, 85, 3, false}, {42, 109, 2, false}, {42, 133, 1, false},
        {82, 79, 7, false}, {82, 97, 6, false},  {82, 115, 5, true},  {82, 133, 4, false},
        {322, 133, 8, false},
    };
    EXPECT_EQ(cards, expected);
}

// ---- the table ----

// The table with the two delayed commands of the round end routed straight to their steps, so
// these tests follow them whatever the rest of the command dispatch does.
class CResultTable : public CCardTable
{
public:
    int OnCommand(SceneMessage message) override
    {
        switch (message.id) {
        case CMD_SHOW_ALL_HANDS: ShowAllHands(); return 1;
        case CMD_SHOW_RESULT: ShowRoundResult(); return 1;
        default: return CCardTable::OnCommand(std::move(message));
        }
    }
};

// Runs a whole round end against a launched table. Start comes first, since it seats the players,
// hooks in the recording frame and sets the round number. EndRound then delivers a result, and Run
// lets the delayed steps and animations pass. A test can also fill the store itself and call a
// single step directly.
class CardTableResultTest : public CCardTableFixture
{
protected:
    std::unique_ptr<CCardTable> MakeTable() override { return std::make_unique<CResultTable>(); }

    // Writes into the application's own game data at a byte offset, where the table reads the
    // state of the round. The tests rely on offset 32 for the round number, which is why lines
    // logged after Start name round 4.
    void PutSnapshot(size_t offset, int32_t value)
    {
        platform::ByteWriter(app.GetGameDataBuffer()).PutI32(offset, value);
    }

    // Seats four players with me in the given chair. The frame must be hooked in before a round
    // end, because the chat lines are read back from it.
    void Start(int chair = 1)
    {
        Launch(chair);
        session_test::TableDataBuilder builder;
        const char* names[] = {"east", "me", "west", "north"};
        const int32_t users[] = {11, 55, 33, 44};
        // User 55 sits in the given chair, and the seat that would otherwise hold 55 gets 22, so
        // no user id appears twice. Chair 2 gives the ids 11, 22, 55, 44.
        for (int seat = 0; seat < 4; ++seat)
            builder.seated.push_back(session_test::MakePlayer(seat == chair ? 55 : users[seat] == 55 ? 22 : users[seat],
                                                              seat, 0, seat == chair ? "me" : names[seat]));
        ASSERT_TRUE(app.SetTableData(builder.Build()));
        app.SetMainFrame(&frame);
        // The set-up builds these; a table without them must still get through a round end.
        if (!table->m_ResultBox)
            if (CEntity* box = table->CreateNamedPlane(4, -1000, -1000, 400, 520, 0xFF00FF, ""))
                table->m_ResultBox = box->GetId();
        // Object 120 is the draw-game picture. The local frame in this block hides the recording
        // frame of the fixture, so the recording frame has to be handed to the application outside
        // it.
        if (!table->m_DrawGameImage) {
            PictureFrame frame{};
            CEngineModule::GetPictureFrame(frame, table->GetObject(120), 0);
            if (CEntity* image = table->CreateImageEntity(4, -100, -100, frame, "", 0xFF00FF))
                table->m_DrawGameImage = image->GetId();
        }
        PutSnapshot(32, 4);
    }

    void TearDown() override
    {
        // The application holds only a pointer to the frame. It is taken back while the frame is
        // still alive, since members of this class are destroyed before those of the base fixture.
        app.SetMainFrame(nullptr);
        CCardTableFixture::TearDown();
    }

    // Builds a round result followed by one seat result. The list must not be empty: its first
    // seat is written both as the winner of the round and as the owner of the seat result, while
    // each listed seat gets its won mark. The silver changes are 10, 20, 30 and 40 by seat, so a
    // mix-up of seats shows in the numbers.
    static CRecordImage WinResult(std::initializer_list<int> winners, uint32_t seatFlags = 0)
    {
        CRoundResultImage result;
        result.SeatResultCount(1).WinnerSeat(*winners.begin());
        for (int seat : winners)
            result.SeatWon(seat, 1);
        for (int seat = 0; seat < 4; ++seat)
            result.SilverChange(seat, 10 * (seat + 1));
        CRecordImage seat = EmptySeatResult();
        seat.Put(0, *winners.begin()).Put(244, int32_t(seatFlags));
        return result.Then(seat);
    }

    // The store must hold the record before the table hears of the round end. The delayed steps
    // take no argument and work from the stored result; a negative return means the store did not
    // take it.
    void EndRound(const CRecordImage& result)
    {
        ASSERT_GE(app.GetGameState()->SetRoundResult(result.bytes), 0);
        table->OnRoundEnd(result.bytes);
    }

    // A table whose box entity is gone counts as not showing the box, so the hidden case and the
    // missing case look alike here.
    bool BoxShown()
    {
        CEntity* box = table->GetEntityOf(table->m_ResultBox);
        return box && box->IsVisible();
    }

    // Collects the cards in slot order. The reveal test depends on that order when it matches card
    // j with undealt id 10 + j.
    std::vector<CCardControl*> CardsInState(int32_t state)
    {
        std::vector<CCardControl*> cards;
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
            if (CCardControl* card = table->GetCard(slot); card && card->m_State == state)
                cards.push_back(card);
        return cards;
    }

    const std::vector<std::string>& Chat() const { return frame.chat.appended; }

    session_test::CRecordingFrame frame;
};

TEST_F(CardTableResultTest, RoundStart_WritesTheRoundLogByteForByte)
{
    Start();
    // The lines below show what the offsets feed: 32 the round, 36 the base silver, 40 the base
    // score, 44 the dealer's seat and 1940 the seat named in the second line. The 20 at offset
    // 1944 comes out as 12, so it is converted before it is printed.
    for (auto [offset, value] : {std::pair{32, 3}, {36, 100}, {40, 5}, {44, 2}, {1940, 3}, {1944, 20}})
        PutSnapshot(size_t(offset), value);

    table->LogRoundStart(1);
    ASSERT_EQ(Chat().size(), 3u);
    EXPECT_EQ(Chat()[0], Gbk("【第3局】基础分：<c=255>5  <c=0>基础银：<c=255>100 两\r\n"));
    EXPECT_EQ(Chat()[1], Gbk("【第3局】翻庄：<c=255>north <c=0>叫庄：<c=255>12\r\n"));
    EXPECT_EQ(Chat()[2], Gbk("【第3局】庄：<c=255>west\r\n"));

    // With argument 0 the call adds two lines where argument 1 added three, which makes 3 + 2 = 5
    // in total.
    table->LogRoundStart(0);
    EXPECT_EQ(Chat().size(), 5u);
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_EQ(table->GetSeat(seat)->m_TextColour, kRoundPlateColour);
}

TEST_F(CardTableResultTest, RoundStart_NameCannotOpenAChatTag)
{
    Launch(1);
    session_test::TableDataBuilder builder;
    builder.seated.push_back(session_test::MakePlayer(11, 0, 0, "x<c=1>"));
    builder.seated.push_back(session_test::MakePlayer(55, 1, 0, "me"));
    ASSERT_TRUE(app.SetTableData(builder.Build()));
    app.SetMainFrame(&frame);
    PutSnapshot(32, 1);

    // The opening bracket of a name is replaced by its full-width form, so the chat cannot take
    // the rest for a colour tag. The closing bracket stays, as it opens nothing.
    table->LogRoundStart(1);
    ASSERT_EQ(Chat().size(), 3u);
    EXPECT_EQ(Chat()[2], Gbk("【第1局】庄：<c=255>x＜c=1>\r\n"));
}

TEST_F(CardTableResultTest, NoWinner_ShowsDrawPictureAndRevealButNoResultBox)
{
    Start();
    CRoundResultImage result;
    result.ResultBits(0x2).UndealtCard(0, 5).UndealtCard(1, 6).UndealtCount(2).Then(CRecordImage(kSeatResultSize));
    EndRound(result);

    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), Gbk("【第4局】黄牌！\r\n\r\n"));
    CEntity* image = table->GetEntityOf(table->m_DrawGameImage);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsVisible());
    // A draw reports no silver changes to the score pane, unlike a win, which reports one for each
    // of the four seats.
    EXPECT_TRUE(panes.seatScores.empty());

    // Two seconds cover both the growing of the picture and the delayed reveal. Only after that
    // are its size, its opacity and the two leftover cards final.
    Run(2000);
    EXPECT_EQ(image->GetWidth(), 160);
    EXPECT_EQ(image->GetHeight(), 100);
    EXPECT_DOUBLE_EQ(image->GetAlpha(), 1.0);
    EXPECT_EQ(CardsInState(kCardLeftover).size(), 2u);
    EXPECT_FALSE(BoxShown());
    EXPECT_EQ(table->GetPhase(), PHASE_IDLE);
}

TEST_F(CardTableResultTest, TwoWinners_AreJoinedByACommaAndTheBoardGetsEachSilverChange)
{
    Start();
    EndRound(WinResult({0, 2}));
    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), Gbk("【第4局】胡：<c=255>east,west \r\n\r\n"));
    const std::vector<std::pair<int, int32_t>> scores = {{0, 10}, {1, 20}, {2, 30}, {3, 40}};
    EXPECT_EQ(panes.seatScores, scores);
    // The phase is checked at once, before any time has passed. It falls back to idle only when
    // the delayed steps have run.
    EXPECT_EQ(table->GetPhase(), PHASE_ROUND_OVER);
}

TEST_F(CardTableResultTest, SelfDrawnWin_SaysSoInTheChat)
{
    Start();
    EndRound(WinResult({3}, SeatResultFlags::kSelfDrawn));
    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), Gbk("【第4局】自摸：<c=255>north \r\n\r\n"));
}

TEST_F(CardTableResultTest, Win_ShowsTheEffectThenTheResultBoxAfterASecond)
{
    Start();
    const size_t transientBefore = table->GetTransientCount();
    EndRound(WinResult({2}));
    // The win picture and five glow emitters.
    EXPECT_EQ(table->GetTransientCount(), transientBefore + 6);

    // Half a second in, the effect is playing and the box must still be hidden. The next run
    // brings the total to three seconds, enough for the delay and for the box to become fully
    // opaque.
    Run(500);
    EXPECT_FALSE(BoxShown());
    int emitting = 0;
    // The emitters are found by trying entity ids up to a fixed bound and checking the type code.
    // Only those with live particles count, so an emitter that was created but never started would
    // fail the test.
    for (int32_t id = 1; id < 20000; ++id)
        if (CEntity* entity = table->GetEntity(id); entity && entity->GetTypeCode() == CParticleEntity::kTypeCode)
            emitting += CParticleEntity::GetLiveCount(*entity) > 0 ? 1 : 0;
    EXPECT_EQ(emitting, 5);
    Run(2500);
    ASSERT_TRUE(BoxShown());
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    EXPECT_DOUBLE_EQ(box->GetAlpha(), 1.0);
    EXPECT_EQ(box->GetX(), table->GetScreenWidth() / 2);
    EXPECT_EQ(box->GetY(), box->GetHeight() / 2 + 63);
    // The box picture was drawn into the plane.
    const CPlaneRecord* canvas = CPlaneEntity::Record(*box);
    ASSERT_NE(canvas, nullptr);
    // This is the pixel in row 10, column 10 of the canvas. A value other than zero shows that
    // something was drawn there.
    EXPECT_NE(canvas->Pixels()[size_t(canvas->Width()) * 10 + 10], 0u);
    EXPECT_EQ(table->GetPhase(), PHASE_IDLE);
}

TEST_F(CardTableResultTest, Win_NamingNoSeatStillEndsWithTheResultBox)
{
    Start();
    CRecordImage result = WinResult({1});
    // Both places that name a winner are spoilt: the seat in the round result and the first value
    // of the seat result. No effect can be placed, so the transient count stays the same, yet the
    // box must still follow.
    result.Put(LongCardRecordLayout().winnerSeat, 77).Put(kSeat, -3);
    const size_t transientBefore = table->GetTransientCount();
    EndRound(result);
    EXPECT_EQ(table->GetTransientCount(), transientBefore);
    Run(2500);
    EXPECT_TRUE(BoxShown());
}

TEST_F(CardTableResultTest, Reveal_ShowsAtMostFiveUndealtCardsWithTheirFrameBehind)
{
    Start();
    CRoundResultImage result;
    // Seven cards with the ids 10 to 16 are offered, and the first five, 10 to 14, are to be
    // shown.
    for (int j = 0; j < 7; ++j)
        result.UndealtCard(j, 10 + j);
    result.UndealtCount(7).Then(CRecordImage(kSeatResultSize));
    ASSERT_GE(app.GetGameState()->SetRoundResult(result.bytes), 0);
    const size_t transientBefore = table->GetTransientCount();

    table->ShowAllHands();
    const std::vector<CCardControl*> shown = CardsInState(kCardLeftover);
    ASSERT_EQ(shown.size(), 5u);
    const int32_t w = table->GetScreenWidth();
    const int32_t h = table->GetScreenHeight();
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(shown[size_t(j)]->m_CardId, 10 + j);
        EXPECT_EQ(shown[size_t(j)]->m_FaceUp, 1);
        CEntity* entity = table->GetEntityOf(shown[size_t(j)]->GetEntityId());
        ASSERT_NE(entity, nullptr);
        // Five cards at 32 px make a row of 160 px, hence the 80 to the left of the centre. Card 0
        // stands at w / 2 - 55 and card 4 at w / 2 + 73. The rising z-order lays each card over
        // the one to its left.
        EXPECT_EQ(entity->GetX(), w / 2 + 32 * j - 80 + 25);
        EXPECT_EQ(entity->GetY(), h / 3 + 126);
        EXPECT_EQ(entity->GetZOrder(), 10000 + j);
        EXPECT_TRUE(entity->IsVisible());
    }
    EXPECT_EQ(table->GetTransientCount(), transientBefore + 1);
}

TEST_F(CardTableResultTest, Reveal_WithoutUndealtCardsHasNoFrameAnimation)
{
    Start();
    CRecordImage result(kRoundResultSize + kSeatResultSize);
    ASSERT_GE(app.GetGameState()->SetRoundResult(result.bytes), 0);
    const size_t transientBefore = table->GetTransientCount();
    table->ShowAllHands();
    EXPECT_TRUE(CardsInState(kCardLeftover).empty());
    EXPECT_EQ(table->GetTransientCount(), transientBefore);
}

TEST_F(CardTableResultTest, Reveal_HostileCountAndIdsTakeNoCardForNothing)
{
    Start();
    CRoundResultImage result;
    result.UndealtCard(0, 84).UndealtCard(1, -9).UndealtCard(2, 3).UndealtCount(100000);
    for (int seat = 0; seat < 4; ++seat)
        result.RowCount(seat, -5000);
    result.Then(CRecordImage(kSeatResultSize));
    ASSERT_GE(app.GetGameState()->SetRoundResult(result.bytes), 0);
    table->ShowAllHands();
    // The count is cut to the slots, then to five; the two ids outside the deck show nothing.
    const std::vector<CCardControl*> shown = CardsInState(kCardLeftover);
    // Of the five slots looked at, 84 and -9 are dropped. Id 3 and the two slots left at zero
    // remain, and zero is a card, so three are shown. The free count proves that the dropped ids
    // took no card from the pile.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->m_CardId, 3);
    EXPECT_EQ(table->CountFreeCards(), 84 - 3);
}

TEST_F(CardTableResultTest, ResultBox_WithoutItsPlaneDoesNothingHarmful)
{
    Start();
    ASSERT_GE(app.GetGameState()->SetRoundResult(WinResult({1}).bytes), 0);
    // An id of zero stands for a box that was never built. The step must still finish the round,
    // so the phase has to reach idle without anything to draw on.
    table->m_ResultBox = 0;
    table->ShowRoundResult();
    Run(100);
    EXPECT_EQ(table->GetPhase(), PHASE_IDLE);
}

// Each showing of the box leaves the canvas as the first showing, drawn from nothing, left it
// for the same picture, size and result: after a change of the picture's bytes in place, after
// a change back, and after the canvas had another size.
TEST_F(CardTableResultTest, ResultBox_ShownAgainEqualsTheBoxDrawnAnew)
{
    Start();
    ASSERT_GE(app.GetGameState()->SetRoundResult(WinResult({2}, 0x3).bytes), 0);
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    ASSERT_NE(box, nullptr);
    // The pixels are copied, because the next showing writes into the same canvas. The stamp is
    // kept for its own check and left out of the comparison, since it changes with each writing
    // even when the picture is equal.
    struct Shown
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
        CPlaneRecord::FillState state;
        uint64_t stamp = 0;
    };
    const auto show = [&] {
        table->ShowRoundResult();
        const CPlaneRecord* canvas = CPlaneEntity::Record(*box);
        const std::span<const uint32_t> pixels = canvas->Pixels();
        return Shown{canvas->Width(), canvas->Height(), {pixels.begin(), pixels.end()}, canvas->GetFillState(),
                     canvas->WriteStamp()};
    };
    const auto expectSame = [](const Shown& shown, const Shown& anew, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(shown.width, anew.width);
        EXPECT_EQ(shown.height, anew.height);
        EXPECT_TRUE(shown.pixels == anew.pixels);
        EXPECT_TRUE(shown.state == anew.state);
    };

    const Shown first = show();
    ASSERT_TRUE(first.state.keyed);
    const Shown again = show();
    expectSame(again, first, "shown twice");
    // Equal pixels alone would also pass if the second call had drawn nothing. The new stamp shows
    // that the canvas was written again.
    EXPECT_NE(again.stamp, first.stamp);

    PictureFrame boxPicture{};
    CEngineModule::GetPictureFrame(boxPicture, table->GetObject(118), 0);
    PictureInfo* picture = CResourceManager::Instance().GetPicture(boxPicture.pictureId);
    ASSERT_TRUE(picture && picture->pixels);
    // Flipping one bit in each byte is undone by doing it a second time. The picture keeps its id,
    // its buffer and its size meanwhile, so a redraw that went by those alone would miss the
    // change.
    const auto turnBytes = [&] {
        for (uint32_t at = 0; at < picture->size; ++at)
            picture->pixels[at] ^= 0x40;
    };
    turnBytes();
    const Shown turned = show();
    EXPECT_FALSE(turned.pixels == first.pixels);
    turnBytes();
    expectSame(show(), first, "the picture's bytes back as they were");

    CPlaneEntity::ResizeCanvas(*box, first.width + 8, first.height - 8);
    const Shown resized = show();
    // Showing the box keeps the size the canvas was given. The later comparison at this size
    // therefore uses this showing as its reference and not the first one.
    EXPECT_EQ(resized.width, first.width + 8);
    expectSame(show(), resized, "the other size shown twice");
    CPlaneEntity::ResizeCanvas(*box, first.width, first.height);
    expectSame(show(), first, "the first size again");
}

TEST_F(CardTableResultTest, HiddenEffect_FadesInAndOutAndLeavesNothingBehind)
{
    Start();
    // The scene settles for a moment before the count is taken, so that entities still coming or
    // going after the launch do not spoil the comparison. The effect adds two entities, and both
    // must be gone after nine seconds.
    Run(50);
    const int before = table->Scene().GetEntityCount();
    table->PlayHiddenEffect();
    EXPECT_EQ(table->Scene().GetEntityCount(), before + 2);
    Run(9000);
    EXPECT_EQ(table->Scene().GetEntityCount(), before);
}

}  // namespace
