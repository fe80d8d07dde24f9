// The card tables of both programs as they run: the real application, main window and table
// against the test table server, which answers the enter request with a running round's game
// data (the program rebuilds the table from it) and then pushes the round's notifications over
// the wire; the player clicks the table's buttons and cards through the table pane. What each
// step must show is read off the table the player sees: the pointer beside the meld a claim or
// a king put down, the marks of a new round, the chat lines, where my played card lies, the
// look of the steal sets I choose, and the hand a looker-on is dealt.
#include "support/CardProgramFixture.h"

#include "engine/controls/SpriteButton.h"
#include "engine/screen/Entity.h"
#include "engine/system/EngineSystem.h"
#include "game/CardChatPane.h"
#include "game/CardControl.h"
#include "game/CardGameAppQt.h"
#include "game/CardTable.h"
#include "game/GameSettings.h"
#include "game/MainFrame.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/GameRecords.h"
#include "shell/QZGameTableView.h"
#include "game/poker/PokerRecords.h"
#include "tests/game/support/GameRecordBuilders.h"
#include "tests/poker/support/PokerNotifyBuilders.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

constexpr int32_t NTF_PLAYER_READY = 201160;
constexpr int32_t NTF_ROUND_START = 211040;
constexpr int32_t NTF_ROUND_END = 211080;
constexpr int32_t NTF_CARD_PLAYED = 221170;
constexpr int32_t NTF_LOOK_CARD_PERMISSION = 221160;
constexpr int32_t NTF_CARD_DRAWN = 229160;
constexpr int32_t NTF_PENG = 229185;
constexpr int32_t NTF_CHI = 229190;
constexpr int32_t NTF_GANG = 229195;
constexpr int32_t NTF_STEAL_RESULT = 400010;

constexpr int32_t kRunning = 0x1;
constexpr int32_t kPlay = 0x100;
constexpr int32_t kContinue = 0x400000;
constexpr int32_t kSteal = 0x10000000;
constexpr int32_t kPiaoDecision = 0x40000000;
constexpr int32_t kPointerOffset = 85;

// A server record of little-endian ints at byte offsets, as the server lays it out (the
// notification builders' records become one as they are).
struct Record
{
    explicit Record(size_t size) : bytes(size, 0) {}
    Record(const CRecordImage& image) : bytes(image.bytes) {}
    Record& Put(size_t offset, int32_t value)
    {
        platform::ByteWriter(bytes).PutI32(offset, value);
        return *this;
    }
    Record& Ints(size_t offset, const std::vector<int32_t>& values, size_t count, int32_t fill = -1)
    {
        for (size_t i = 0; i < count; ++i)
            Put(offset + 4 * i, i < values.size() ? values[i] : fill);
        return *this;
    }
    std::string Hex() const
    {
        std::string hex;
        char pair[3];
        for (uint8_t byte : bytes) {
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        return hex.empty() ? "-" : hex;
    }
    std::vector<uint8_t> bytes;
};

template <class TCardApp>
class CTableWiringFixture : public CCardProgramFixture<TCardApp>
{
protected:
    using Base = CCardProgramFixture<TCardApp>;

    // Enters the table of a running round: the enter reply and any later game-data reply carry
    // the snapshot; every other waited game request is accepted.
    CCardTable* Rejoin(const Record& snapshot, const std::string& program)
    {
        if (!this->UseProgramFolder(program)) {
            ADD_FAILURE() << "the " << program << " program folder is not built";
            return nullptr;
        }
        if (!this->EnterTable({"rule * 10 -", "rule 200110 200500 " + snapshot.Hex(),
                               "rule 201140 10 " + snapshot.Hex()}))
            return nullptr;
        return this->app.GetTableObject();
    }
    CCardTable* EnterIdle(const std::string& program)
    {
        if (!this->UseProgramFolder(program)) {
            ADD_FAILURE() << "the " << program << " program folder is not built";
            return nullptr;
        }
        return this->EnterTable({"rule * 10 -"}) ? this->app.GetTableObject() : nullptr;
    }

    bool Push(int32_t id, const Record& record)
    {
        return this->session.ServerCommand("push " + std::to_string(id) + " " + record.Hex());
    }
    bool ServerSaid(const std::string& text)
    {
        return this->session.Output(CSessionHarness::Source::Server).find(text) != std::string::npos;
    }

    QString ChatText()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(this->frame.get());
        CChatView* chat = mainFrame ? mainFrame->GetCardChatPane() : nullptr;
        return chat ? chat->GetChatView().toPlainText() : QString();
    }

    // The loop runs, the table's timers among it, for a while.
    static void RunFor(std::chrono::milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A left click of the player at a point of the table's logical screen, through the pane.
    void ClickAt(CCardTable& table, int32_t x, int32_t y)
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(this->frame.get());
        CQZGameTableView* pane = mainFrame ? mainFrame->GetTablePane() : nullptr;
        ASSERT_NE(pane, nullptr);
        const auto& set = table.GameSet();
        ASSERT_GT(set.logicalWidth, 0);
        ASSERT_GT(set.logicalHeight, 0);
        const QPointF at((x + 0.5) * set.deviceWidth / set.logicalWidth, (y + 0.5) * set.deviceHeight / set.logicalHeight);
        QMouseEvent move(QEvent::MouseMove, at, pane->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent press(QEvent::MouseButtonPress, at, pane->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, pane->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &move);
        RunFor(std::chrono::milliseconds(150));
        QCoreApplication::sendEvent(pane, &press);
        RunFor(std::chrono::milliseconds(60));
        QCoreApplication::sendEvent(pane, &release);
        RunFor(std::chrono::milliseconds(150));
    }
    void ClickButton(CCardTable& table, int32_t buttonId)
    {
        CEntity* entity = table.GetControlEntity(buttonId);
        ASSERT_NE(entity, nullptr);
        ClickAt(table, entity->GetX(), entity->GetY());
    }
    // A hand card of my seat, clicked on its left edge, which the next column does not cover.
    void ClickCard(CCardTable& table, CCardControl& card)
    {
        CEntity* entity = card.GetEntity();
        ASSERT_NE(entity, nullptr);
        ClickAt(table, entity->GetX() - entity->GetWidth() / 2 + 6, entity->GetY());
    }

    // The seat's card lying in meld column at row, or null.
    static CCardControl* MeldCard(CCardTable& table, int seat, int column, int row)
    {
        CSeatControl* control = table.GetSeat(seat);
        if (!control)
            return nullptr;
        for (CCardControl* card : control->GetChildCards())
            if (card->m_State == kCardInMeld && card->m_Column == column && card->m_Row == row)
                return card;
        return nullptr;
    }
    // The pointer shows beside that meld card, moved toward the table's middle.
    static bool PointerAt(CCardTable& table, int seat, int column, int row)
    {
        CEntity* pointer = table.GetEntityOf(table.m_PointerImage);
        CCardControl* card = MeldCard(table, seat, column, row);
        CSeatControl* control = table.GetSeat(seat);
        CEntity* cardEntity = card ? card->GetEntity() : nullptr;
        if (!pointer || !cardEntity || !control || !pointer->IsVisible())
            return false;
        int32_t x = cardEntity->GetX();
        int32_t y = cardEntity->GetY();
        switch (control->m_Side) {
        case kSideBottom: y -= kPointerOffset; break;
        case kSideLeft: x += kPointerOffset; break;
        case kSideTop: y += kPointerOffset; break;
        case kSideRight: x -= kPointerOffset; break;
        default: return false;
        }
        return pointer->GetX() == x && pointer->GetY() == y;
    }
    static std::string PointerTrace(CCardTable& table)
    {
        CEntity* pointer = table.GetEntityOf(table.m_PointerImage);
        if (!pointer)
            return "no pointer";
        return "pointer at " + std::to_string(pointer->GetX()) + "," + std::to_string(pointer->GetY()) +
               (pointer->IsVisible() ? " shown" : " hidden") + ", highlight " + std::to_string(table.GetHighlightCode());
    }

    static bool MarkShown(CCardTable& table, int32_t entityId)
    {
        CEntity* mark = table.GetEntityOf(entityId);
        return mark && mark->IsVisible();
    }
};

// --- the long-card program ---

class LongCardTableWiringTest : public CTableWiringFixture<CCardGameApp>
{
protected:
    // A round in play at the seat given, banker seat 2; my (chair 1) ten cards; seat 3 chose
    // piao and declared bao.
    static Record Snapshot(int current)
    {
        CSnapshotImage snapshot;
        snapshot.RoundNumber(3).BaseSilver(100).BaseScore(10).BankerSeat(2).CurrentSeat(current);
        snapshot.Status(kRunning | kPlay).TurnSeconds(30).TableCardSeat(-1).TableCard(-1);
        snapshot.HandCounts({10, 10, 11, 10}).OwnHand(kMyHand).SeatFlagWord(3, 0x3000).BaoKinds({});
        snapshot.DrawnDecisionCard(-1).BankerFlipSeat(0).BankerFlipCard(5).BankerRevealedCard(-1).BankerHeldCard(-1);
        return snapshot;
    }
    static inline const std::vector<int32_t> kMyHand = {0, 2, 3, 4, 5, 7, 8, 12, 13, 14};

    static Record CardPlayed(int seat, int32_t card) { return CCardPlayedNotify().Seat(seat).Card(card); }
};

// Every claim and king that puts cards down moves the pointer beside the meld's last card:
// a peng, a chi, a gang from the hand, a steal and a drawn king.
TEST_F(LongCardTableWiringTest, TableWiring_PointerFollowsEveryMeldAndKing)
{
    CCardTable* table = Rejoin(Snapshot(0), "yorv");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_PLAY; })) << session.Transcript();
    EXPECT_FALSE(MarkShown(*table, table->m_PointerImage));

    struct Step
    {
        const char* what;
        std::vector<std::pair<int32_t, Record>> notices;
        int seat, column, row;
    };
    std::vector<Step> steps;
    {
        CClaimNotify peng(36);
        peng.Seat(2).HandCard(0, 42).HandCard(1, 63).Status(kRunning | kContinue).CurrentSeat(2);
        steps.push_back({"peng of seat 2", {{NTF_CARD_PLAYED, CardPlayed(0, 21)}, {NTF_PENG, peng}}, 2, 0, 2});
        CChiNotify chi;
        chi.Seat(3).HandCard(30);
        steps.push_back({"chi of seat 3", {{NTF_CARD_PLAYED, CardPlayed(2, 26)}, {NTF_CHI, chi}}, 3, 0, 1});
        CClaimNotify gang;
        gang.Seat(0).ClaimedCard(27).HandCard(0, 48).HandCard(1, 69).HandCard(2, 6);
        gang.Status(kRunning | kContinue).CurrentSeat(0).GangType(0x80);
        steps.push_back({"gang from the hand of seat 0", {{NTF_CARD_PLAYED, CardPlayed(3, 27)}, {NTF_GANG, gang}}, 0, 0, 3});
        CStealResultNotify steal;
        steal.Seat(2).HasSets(1).Status(kRunning | kContinue).CurrentSeat(2);
        steal.SetCard(0, 0, 11).SetCard(0, 1, 32).SetCard(0, 2, 53).SetCard(0, 3, -1);
        steal.SetType(0, 2).SetCardCount(0, 3);
        steal.SetCount(1);
        steps.push_back({"steal of seat 2", {{NTF_STEAL_RESULT, steal}}, 2, 1, 2});
        CCardDrawnNotify king;
        king.Seat(3).Card(1).Status(kRunning | kContinue).CurrentSeat(3).DrawnKind(2);
        steps.push_back({"king drawn by seat 3", {{NTF_CARD_DRAWN, king}}, 3, 1, 0});
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [id, record] : step.notices)
            ASSERT_TRUE(Push(id, record)) << session.Transcript();
        EXPECT_TRUE(RunUntil([&] { return PointerAt(*table, step.seat, step.column, step.row); }))
            << PointerTrace(*table) << "\n" << session.Transcript();
    }
    EXPECT_TRUE(fatalBoxes.empty());
    EXPECT_TRUE(app.boxes.requests.empty()) << "a message box was shown";
    EXPECT_FALSE(SaveScreenshot(*frame, "table_wiring_pointer").empty());
}

// The rebuilt round shows seat 3's piao and bao marks; the round after it, started from the
// start button, shows none: its seats have decided nothing yet, whatever the game data of the
// rejoin said.
TEST_F(LongCardTableWiringTest, TableWiring_NextRoundAfterARejoinShowsNoStaleMarks)
{
    CCardTable* table = Rejoin(Snapshot(2), "yorv");
    ASSERT_NE(table, nullptr) << session.Transcript();
    CSeatControl* seat3 = table->GetSeat(3);
    ASSERT_NE(seat3, nullptr);
    ASSERT_TRUE(RunUntil([&] { return MarkShown(*table, seat3->m_PiaoMarkId); })) << session.Transcript();
    EXPECT_TRUE(MarkShown(*table, seat3->m_BaoMarkId));

    CRoundResultImage end;
    end.ResultBits(0x2).ScoreBlockSeats(4).WinnerSeat(-1).SeatResultCount(0);
    ASSERT_TRUE(Push(NTF_ROUND_END, end)) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); })) << session.Transcript();
    ClickButton(*table, table->m_StartButton);
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("layout-ok 201160"); })) << session.Transcript();

    CRoundStartImage start;
    start.RoundNumber(4).BaseSilver(100).BaseScore(10).BankerSeat(1).CurrentSeat(1);
    start.Status(kRunning | kPiaoDecision).TurnSeconds(30).HandCounts({11, 12, 11, 11});
    start.OwnHand({0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).BaoKinds({});
    start.BankerFlipSeat(0).BankerFlipCard(5).BankerRevealedCard(-1);
    ASSERT_TRUE(Push(NTF_ROUND_START, start)) << session.Transcript();
    ASSERT_TRUE(RunUntil([this] { return ChatText().contains(QString::fromUtf8("【第4局】基础分")); }))
        << ChatText().toStdString() << "\n" << session.Transcript();
    PumpEvents(1);
    EXPECT_FALSE(MarkShown(*table, seat3->m_PiaoMarkId));
    EXPECT_FALSE(MarkShown(*table, seat3->m_BaoMarkId));
    EXPECT_TRUE(fatalBoxes.empty());
}

// --- the poker-deck program ---

class PokerTableWiringTest : public CTableWiringFixture<CPokerCardGameApp>
{
protected:
    // A running round at the current seat with the status given, banker seat 1 (me); my eight
    // cards, seven for the others.
    static Record Snapshot(int32_t status, int current, const std::vector<int32_t>& myHand)
    {
        CSnapshotImage snapshot(PokerRecordLayout());
        snapshot.RoundNumber(2).BaseSilver(100).BaseScore(10).BankerSeat(1).CurrentSeat(current);
        snapshot.Status(kRunning | status).TurnSeconds(30).TableCardSeat(-1).TableCard(-1);
        snapshot.HandCounts({7, int32_t(myHand.size()), 7, 7}).OwnHand(myHand);
        return snapshot;
    }

    // My hand cards, by column.
    static std::vector<CCardControl*> MyHand(CCardTable& table)
    {
        std::vector<CCardControl*> hand;
        if (CSeatControl* mine = table.GetSeat(kMyChair))
            for (CCardControl* card : mine->GetChildCards())
                if (card->m_State == kCardInHand)
                    hand.push_back(card);
        std::sort(hand.begin(), hand.end(), [](CCardControl* a, CCardControl* b) {
            return a->m_Column != b->m_Column ? a->m_Column < b->m_Column : a->m_Row > b->m_Row;
        });
        return hand;
    }
    static bool LooksChosen(CCardControl& card)
    {
        CEntity* entity = card.GetEntity();
        return entity && card.m_ColourKey == 0xFFFF && entity->GetAlpha() == 0.5;
    }
    static bool LooksOffered(CCardControl& card)
    {
        CEntity* entity = card.GetEntity();
        return entity && card.m_ColourKey == kEngineColourKey && entity->GetAlpha() == 1.0;
    }
};

// A looker-on watching chair 1 sees the watched hand as it was dealt, one card per column,
// even when the player lets it see the cards during the deal and its settings sort by kind.
TEST_F(PokerTableWiringTest, TableWiring_LookerOnSeesTheDealtHandUnsorted)
{
    ASSERT_TRUE(UseProgramFolder("zemb"));
    {
        std::ofstream ini(folder / "zemb.ini");
        ini << "[GAMESET]\r\nSortMode=1\r\n";
    }
    ASSERT_TRUE(session.StartServer("ok")) << session.Transcript();
    ASSERT_TRUE(session.ServerCommand("rule * 10 -")) << session.Transcript();
    ASSERT_TRUE(app.InitInstance("1|127.0.0.1|2|3|0|" + std::to_string(kMyUser) + "|" + std::to_string(kTable) + "|" +
                                 std::to_string(kMyChair) + "|1|0|demo|" + std::to_string(session.ServerPort())))
        << session.Transcript();
    ASSERT_EQ(app.GetGameSettings().SortMode, 1);
    OpenWindow();
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    CQZGameTableView* pane = mainFrame ? mainFrame->GetTablePane() : nullptr;
    ASSERT_NE(pane, nullptr);
    // The four players, then me among the looker-ons, watching chair 1.
    std::vector<uint8_t> tableData = FourPlayerTableData(100 + kMyChair, kMyChair);
    PlayerInfo me;
    me.SetUserId(kMyUser);
    me.SetChair(kMyChair);
    me.SetLookerOnFlag(1);
    me.SetName("watcher");
    me.SetNickName("w");
    tableData.insert(tableData.end(), me.Bytes().begin(), me.Bytes().end());
    platform::ByteWriter(tableData).PutI32(kRoomInfoSize + 12, 1);
    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, tableData));
    ASSERT_TRUE(RunUntil([pane] { return pane->IsStarted(); })) << session.Transcript();
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->IsLookerOn());

    CRoundStartImage start(PokerRecordLayout());
    start.RoundNumber(1).BaseSilver(100).BaseScore(10).BankerSeat(kMyChair).CurrentSeat(kMyChair);
    start.Status(kRunning | kPlay).TurnSeconds(30).HandCounts({7, 8, 7, 7}).OwnHand({});
    ASSERT_TRUE(Push(NTF_ROUND_START, start)) << session.Transcript();
    CLookCardPermissionNotify permission;
    permission.PlayerUserId(100 + kMyChair).LookerOnUserId(kMyUser).Allowed(1);
    ASSERT_TRUE(Push(NTF_LOOK_CARD_PERMISSION, permission)) << session.Transcript();
    CSeatControl* watched = table->GetSeat(kMyChair);
    ASSERT_NE(watched, nullptr);
    // The deal is done once the banker's turn is shown.
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_PLAY && table->IsShown(table->m_LookCardButton); }))
        << session.Transcript();
    EXPECT_EQ(watched->m_Grid.columnCount, 8);
    int column = 0;
    for (CCardControl* card : watched->GetChildCards())
        if (card->m_State == kCardInHand) {
            EXPECT_EQ(card->m_Column, column);
            EXPECT_EQ(card->m_Row, 0);
            ++column;
        }
    EXPECT_EQ(column, 8);
    EXPECT_FALSE(SaveScreenshot(*frame, "table_wiring_looker_on_deal").empty());
}

// A player's start reaches the chat as the poker program words it.
TEST_F(PokerTableWiringTest, TableWiring_PokerStartedLineHasTheSystemTag)
{
    CCardTable* table = EnterIdle("zemb");
    ASSERT_NE(table, nullptr) << session.Transcript();
    CPlayerReadyNotify ready(32);
    ready.UserId(100).At(4, 2).At(8, kTable).Seat(0);
    ASSERT_TRUE(Push(NTF_PLAYER_READY, ready)) << session.Transcript();
    const QString line = QString::fromUtf8("[系统]：") + QString::fromStdString(platform::GbkToUtf8(
                                                             app.GetUserDisplayName(100))) +
                         QString::fromUtf8(" 已经开始");
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(line); })) << ChatText().toStdString();
}

// My played card lies 128 pixels above my seat over an unsorted hand and 171 over a sorted
// one: the sort button sorts, the card I click is played and lands above the sorted hand.
TEST_F(PokerTableWiringTest, TableWiring_MyTableCardSitsAboveTheSortedHand)
{
    CCardTable* table = Rejoin(Snapshot(kPlay, kMyChair, {0, 14, 28, 3, 16, 29, 7, 20}), "zemb");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_PLAY && table->IsShown(table->m_SortButton); }))
        << session.Transcript();
    GameSettings* settings = table->GetSettings();
    ASSERT_NE(settings, nullptr);
    const int32_t before = settings->SortMode;
    ClickButton(*table, table->m_SortButton);
    ASSERT_TRUE(RunUntil([&] { return settings->SortMode == (before + 1) % 3; })) << "the sort button did nothing";
    if (settings->SortMode == 0) {
        ClickButton(*table, table->m_SortButton);
        ASSERT_TRUE(RunUntil([&] { return settings->SortMode == 1; }));
    }

    std::vector<CCardControl*> hand = MyHand(*table);
    ASSERT_EQ(hand.size(), 8u);
    // The last column's bottom card: nothing lies over its left edge.
    CCardControl* played = hand.back();
    for (CCardControl* card : hand)
        if (card->m_Column == played->m_Column && card->m_Row < played->m_Row)
            played = card;
    // A card of row 0 lies on my seat's origin line.
    CCardControl* rowZero = nullptr;
    for (CCardControl* card : hand)
        if (card != played && card->m_Row == 0)
            rowZero = card;
    ASSERT_NE(rowZero, nullptr);
    const int32_t originY = rowZero->GetEntity()->GetY();
    ClickCard(*table, *played);
    ASSERT_TRUE(RunUntil([&] { return played->m_State == kCardOnTable; })) << session.Transcript();
    EXPECT_TRUE(ServerSaid("layout-ok 221080"));
    EXPECT_EQ(played->GetEntity()->GetY(), originY - 171);
    EXPECT_FALSE(SaveScreenshot(*frame, "table_wiring_sorted_play").empty());
}

// In the steal phase a set I click shows the chosen look (dimmed, the chosen key), a second
// click gives it the offered look again.
TEST_F(PokerTableWiringTest, TableWiring_ChosenStealSetLooksChosen)
{
    const std::vector<int32_t> triplet = {4, 17, 30};  // three fives
    CCardTable* table = Rejoin(Snapshot(kSteal, kMyChair, {4, 17, 30, 0, 9, 22, 36, 45}), "zemb");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_STEAL && table->IsShown(table->m_PassButton); }))
        << session.Transcript();
    std::vector<CCardControl*> set;
    for (CCardControl* card : MyHand(*table))
        if (std::find(triplet.begin(), triplet.end(), card->m_CardId) != triplet.end())
            set.push_back(card);
    ASSERT_EQ(set.size(), 3u);
    for (CCardControl* card : set)
        EXPECT_TRUE(LooksOffered(*card)) << card->m_CardId;

    ClickCard(*table, *set.back());
    EXPECT_TRUE(RunUntil([table] { return table->GetStealOptionCount() == 1; })) << session.Transcript();
    for (CCardControl* card : set)
        EXPECT_TRUE(LooksChosen(*card)) << card->m_CardId << " key " << card->m_ColourKey;
    EXPECT_FALSE(SaveScreenshot(*frame, "table_wiring_steal_chosen").empty());

    ClickCard(*table, *set.front());
    EXPECT_TRUE(RunUntil([table] { return table->GetStealOptionCount() == 0; })) << session.Transcript();
    for (CCardControl* card : set)
        EXPECT_TRUE(LooksOffered(*card)) << card->m_CardId << " key " << card->m_ColourKey;
}

// The pointer goes beside a peng's last card and beside a drawn king, in this program too.
TEST_F(PokerTableWiringTest, TableWiring_PokerPointerFollowsPengAndKing)
{
    CCardTable* table = Rejoin(Snapshot(kPlay, 0, {0, 14, 28, 3, 16, 29, 7, 20}), "zemb");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_PLAY; })) << session.Transcript();

    CCardPlayedNotify played;
    played.Seat(0).Card(44);  // rank 6
    ASSERT_TRUE(Push(NTF_CARD_PLAYED, played)) << session.Transcript();
    CPokerClaimNotify peng;
    peng.Seat(2).HandCard(0, 18).HandCard(1, 31).Status(kRunning | kPlay).CurrentSeat(2);
    ASSERT_TRUE(Push(NTF_PENG, peng)) << session.Transcript();
    EXPECT_TRUE(RunUntil([&] { return PointerAt(*table, 2, 0, 2); })) << PointerTrace(*table) << "\n"
                                                                        << session.Transcript();

    CPokerCardDrawnNotify drawn;
    drawn.Seat(3).Card(-1).King(0, 52).KingCount(1).Status(kRunning | kPlay).CurrentSeat(3);
    ASSERT_TRUE(Push(NTF_CARD_DRAWN, drawn)) << session.Transcript();
    EXPECT_TRUE(RunUntil([&] { return PointerAt(*table, 3, 0, 0); })) << PointerTrace(*table) << "\n"
                                                                        << session.Transcript();
    EXPECT_TRUE(fatalBoxes.empty());
}

}  // namespace
