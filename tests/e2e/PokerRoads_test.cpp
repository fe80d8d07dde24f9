// The poker-deck program down the roads a real server takes it, each a whole round from the test
// table server's scenarios (tools/tableserver/scenarios/zemb-*.txt): the look-card permission
// from both sides of the table, a chi and a hand sent again, a four of a kind stolen and a steal
// turn passed, kings and a fourth card among the replacement cards, the waits for the banker and
// for the other claims, and a capped score. The player acts with the mouse and keys on what the
// table shows; the server checks every request, the test what the player sees at the end.
#include "support/ScenarioRoundFixture.h"

#include "engine/controls/NumberWidget.h"
#include "engine/screen/PlaneEntity.h"
#include "game/CardPlayerPane.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "game/poker/PokerCardTableResultLayout.h"
#include "game/poker/PokerGameStateStore.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class PokerRoadsTest : public CScenarioRoundFixture<CPokerCardGameApp>
{
protected:
    CPokerSeatResultView SeatResult()
    {
        auto* store = dynamic_cast<CPokerGameStateStore*>(app.GetGameState());
        return store ? store->PokerSeatResult() : CPokerSeatResultView({});
    }
    bool ChatHas(const char* utf8)
    {
        return RunUntil([&] { return ChatText().contains(QString::fromUtf8(utf8)); });
    }
    static std::vector<int32_t> Sorted(std::vector<int32_t> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // -- the player list -------------------------------------------------------------------------
    CPlayerView* Players()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        return mainFrame ? mainFrame->GetCardPlayerPane() : nullptr;
    }
    // The lobby tells the program that the looker-on came to the table and watches my chair.
    void LookerOnJoins()
    {
        PlayerInfo lookerOn;
        lookerOn.SetUserId(kLookerOnUser);
        lookerOn.SetChair(kMyChair);
        lookerOn.SetLookerOnFlag(1);
        lookerOn.SetName("watcher");
        lookerOn.SetNickName("w");
        const std::vector<uint8_t> bytes(lookerOn.Bytes().begin(), lookerOn.Bytes().end());
        frame->OnCopyData(COPYDATA_LOOKER_JOINED, EncipherAsLobby(app, bytes));
        PumpEvents();
    }
    // The text the look-card item of the looker-on's row menu carries.
    std::string LookCardItemText(int row)
    {
        PlayerMenu menu;
        menu.items.push_back({ID_PLAYER_LOOKCARD, "x", false, false, {}});
        Players()->CustomizeMenu(menu, row);
        const PlayerMenuItem* item = menu.Find(ID_PLAYER_LOOKCARD);
        return item && !item->grayed ? platform::GbkToUtf8(item->text) : std::string();
    }
    // The look-card answers the server has taken so far.
    size_t LookAnswers()
    {
        const std::vector<std::string> requests = AwaitedRequests();
        return size_t(std::count(requests.begin(), requests.end(), "look-answer"));
    }
    // A right click on the looker-on's row and the look-card item chosen with the keys: from the
    // top of the menu, up past the greyed call item to the look-card item, then Enter; until the
    // server has taken that many answers.
    bool ChooseLookCardItem(size_t answers)
    {
        CColumnListCtrl& list = Players()->GetList();
        const int row = list.FindItemByData(kLookerOnUser);
        if (row < 0)
            return false;
        const QPoint onName(list.GetItemRect(row).left() + 24, list.GetItemRect(row).center().y());
        for (int attempt = 0; attempt < 20 && LookAnswers() < answers; ++attempt) {
            QTimer::singleShot(50, [] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup)
                    return;
                for (int key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return}) {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                    QApplication::sendEvent(popup, &press);
                }
            });
            QContextMenuEvent click(QContextMenuEvent::Mouse, onName, list.viewport()->mapToGlobal(onName));
            QApplication::sendEvent(list.viewport(), &click);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            RunUntil([&] { return LookAnswers() >= answers || std::chrono::steady_clock::now() >= until; });
        }
        return LookAnswers() == answers;
    }
};

// [LookCardMenuRoads] A looker-on watches my chair: its question is refused in the popup, then
// the player allows it from the looker-on's row menu and forbids it again there; the server sees
// the three answers, the chat tells each, and the round goes on to its end.
TEST_F(PokerRoadsTest, PokerRoads_LookCardMenuRoads_AllowAndForbidFromThePlayerList)
{
    CCardTable* table = StartScenario("zemb", "zemb-look-menu");
    ASSERT_NE(table, nullptr) << session.Transcript();
    LookerOnJoins();
    CPlayerView* players = Players();
    ASSERT_NE(players, nullptr);
    const int row = players->GetList().FindItemByData(kLookerOnUser);
    ASSERT_GE(row, 0);

    // The looker-on's question rises; the player refuses it.
    CLookCardAskDlg* popup = FindPopup<CLookCardAskDlg>();
    ASSERT_NE(popup, nullptr) << Where();
    EXPECT_EQ(popup->AskerUserId(), kLookerOnUser);
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(popup->RefuseLabel()); }, "await look-answer allow=0 user=900")) << Where();
    EXPECT_FALSE(players->IsListed(kLookerOnUser));
    EXPECT_TRUE(ChatHas("player1禁止watcher看牌")) << ChatText().toStdString();

    // The row's menu offers to allow it; chosen, the server hears it and the looker-on is listed.
    EXPECT_EQ(LookCardItemText(row), "允许watcher看牌");
    ASSERT_TRUE(ChooseLookCardItem(2)) << Where();
    EXPECT_TRUE(RunUntil([&] { return players->IsListed(kLookerOnUser); }));
    EXPECT_TRUE(ChatHas("player1允许watcher看牌")) << ChatText().toStdString();

    // Now the menu offers to forbid it; chosen, the looker-on leaves the list again.
    EXPECT_EQ(LookCardItemText(row), "禁止watcher看牌");
    ASSERT_TRUE(ChooseLookCardItem(3)) << Where();
    EXPECT_TRUE(RunUntil([&] { return !players->IsListed(kLookerOnUser); }));
    EXPECT_EQ(LookCardItemText(row), "允许watcher看牌");

    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "look-answer", "look-answer", "look-answer", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // Refused, allowed, forbidden: two forbidding lines and one allowing line.
    EXPECT_EQ(ChatText().count(QString::fromUtf8("player1禁止watcher看牌")), 2) << ChatText().toStdString();
    EXPECT_EQ(ChatText().count(QString::fromUtf8("player1允许watcher看牌")), 1) << ChatText().toStdString();
    EXPECT_TRUE(ChatHas("【第1局】黄牌！")) << ChatText().toStdString();
    // My seven cards stay in my hand.
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), Sorted({0, 14, 28, 42, 3, 17, 31}));
}

// A looker-on without the look-card permission is sent the watched hand blanked and sees it
// face down; it asks, is allowed and sees the real cards; forbidden later, the watched seat's
// replacement card comes blanked and stays face down. At the end every hand shows.
TEST_F(PokerRoadsTest, PokerRoads_ALookerOnSeesTheHandOnlyWhileAllowed)
{
    CCardTable* table = WatchScenario("zemb", "zemb-watch");
    ASSERT_NE(table, nullptr) << session.Transcript();
    EXPECT_TRUE(table->IsLookerOn());
    ASSERT_TRUE(Reached("join")) << Where();
    // The rebuilt table: seven cards of the watched hand, none known, none face up.
    ASSERT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardInHand) == 7; })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), std::vector<int32_t>(7, -1));
    EXPECT_EQ(FaceUpInState(kMyChair, kCardInHand), 0);
    // The game data the program holds came without the watched hand's ids.
    std::array<int32_t, 20> own{};
    EXPECT_EQ(app.GetGameState()->GetOwnCards(own), 0);
    EXPECT_EQ(IdsInState(kMyChair, kCardDiscarded), std::vector<int32_t>{11});
    EXPECT_EQ(IdsInState(0, kCardOnTable), std::vector<int32_t>{32});
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_LookCardButton); })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_SortButton));

    // Asked and allowed: the hand comes again with its ids and shows its faces.
    ASSERT_TRUE(PressUntil(table->m_LookCardButton, "await look-card")) << Where();
    EXPECT_TRUE(ChatHas("允许watcher看牌")) << ChatText().toStdString();
    ASSERT_TRUE(RunUntil([&] { return FaceUpInState(kMyChair, kCardInHand) == 7; })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), Sorted({1, 15, 5, 20, 33, 9, 24}));
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_SortButton); }));
    EXPECT_FALSE(table->IsShown(table->m_LookCardButton));

    // Forbidden again: the peng's replacement card comes unknown and shows its back.
    ASSERT_TRUE(ChatHas("禁止watcher看牌")) << ChatText().toStdString();
    ASSERT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardDrawn) == 1; })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardDrawn), std::vector<int32_t>{-1});
    EXPECT_EQ(FaceUpInState(kMyChair, kCardDrawn), 0);
    ASSERT_TRUE(Reached("send played seat=1")) << Where();
    EXPECT_EQ(Sorted(IdsInState(kMyChair, kCardInMeld)), Sorted({20, 33, 46}));

    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"play", "look-card"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatHas("【第1局】黄牌！")) << ChatText().toStdString();
    // The draw shows the watched hand as the round result gives it.
    EXPECT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardLeftover) == Sorted({1, 15, 5, 9, 24}); }))
        << ::testing::PrintToString(IdsInState(kMyChair, kCardLeftover));
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
}

// A chi on seat 2's drawn 3 with my jack (the partner chosen on the hand), then the hand sent
// again with one card changed: the program shows the new card, and the player plays it.
TEST_F(PokerRoadsTest, PokerRoads_AChiAndTheHandSentAgain)
{
    CCardTable* table = StartScenario("zemb", "zemb-chi");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(51, "await play card=51")) << Where();
    // The chi button marks the partners; a click on the jack chis with it.
    ASSERT_TRUE(ClickButton(table->m_ChiButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(10); }, "await chi")) << Where();
    ASSERT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardInMeld) == Sorted({10, 15}); })) << Where();

    // The refreshed hand holds 50 where it held 11.
    ASSERT_TRUE(Reached("send hand-refresh")) << Where();
    ASSERT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardInHand) == Sorted({24, 4, 18, 6, 20, 50}); }))
        << ::testing::PrintToString(IdsInState(kMyChair, kCardInHand));
    EXPECT_EQ(FaceUpInState(kMyChair, kCardInHand), 6);
    ASSERT_TRUE(PlayByClick(50, "await play card=50")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play", "chi", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatHas("【第2局】黄牌！")) << ChatText().toStdString();
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({10, 15}));
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), Sorted({24, 4, 18, 6, 20}));
}

// Four 5s stolen as one set of type 0x80 (one click takes all four), the turn back with three 9s
// offered and passed; the round ends with another seat's win whose nine fans are capped.
TEST_F(PokerRoadsTest, PokerRoads_AFourStolenAStealTurnPassedAndACappedScore_StrictScenarios)
{
    CCardTable* table = StartScenario("zemb", "zemb-steal-four");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    EXPECT_EQ(table->GetStealOptionCount(), 0);
    ASSERT_TRUE(ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 1; })) << Where();
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal count=1 present=1")) << Where();

    // The replacement cards bring the third 9: the turn comes back with it offered; pass.
    ASSERT_TRUE(Reached("send steal-result seat=1 set0=asked")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await steal count=0 present=0")) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({4, 17, 30, 43}));

    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "steal", "steal", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({4, 17, 30, 43}));
    EXPECT_TRUE(ChatHas("【第1局】胡：")) << ChatText().toStdString();

    // The result box: 48 points, the nine fans shown as six with the ground flag and the cap.
    const CPokerSeatResultView result = SeatResult();
    EXPECT_EQ(result.WinnerPoints(), 48);
    EXPECT_EQ(result.FanCount(), 9);
    const std::vector<PokerBoxMark> marks = PokerResultFlagPictures(result.FanCount(), result.ResultFlags());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].picture, "封顶");
    // The cap's picture is drawn into the box where the marks go, unlike the free place after it.
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    ASSERT_NE(box, nullptr);
    const CPlaneRecord* canvas = CPlaneEntity::Record(*box);
    ASSERT_NE(canvas, nullptr);
    // [StrictScenarios] What the box shows of the numbers: where the points and the fan count
    // stand, its pixels are the result number's figures of 48 and of 6, not those of the 9 fans
    // the record holds (each figure drawn alone on a blank plane of the box's size).
    auto* poker = dynamic_cast<CPokerCardTable*>(table);
    CNumberWidget* number = poker ? table->GetNumber(poker->m_ResultNumber) : nullptr;
    ASSERT_NE(number, nullptr);
    auto boxShows = [&](int32_t x, int32_t y, int32_t value) {
        CEntity figure;
        figure.Init(CPlaneEntity::kTypeCode);
        if (!CPlaneEntity::Create(figure, canvas->Width(), canvas->Height(), 0, 0x010203))
            return false;
        const CPlaneRecord* drawn = CPlaneEntity::Record(figure);
        const uint32_t blank = drawn->Pixels()[0];
        number->DrawNumber(&figure, x, y, value, CNumberWidget::kNumberDrawCentred);
        size_t compared = 0;
        for (size_t i = 0; i < drawn->Pixels().size(); ++i)
            if (drawn->Pixels()[i] != blank) {
                if (canvas->Pixels()[i] != drawn->Pixels()[i])
                    return false;
                ++compared;
            }
        return compared > 0;
    };
    EXPECT_TRUE(boxShows(277, 155, 48));
    EXPECT_FALSE(boxShows(277, 208, 9));
    EXPECT_TRUE(boxShows(277, 208, 6));
    auto block = [&](int32_t left, int32_t top) {
        std::vector<uint32_t> pixels;
        for (int32_t y = top; y < top + 80 && y < canvas->Height(); ++y)
            for (int32_t x = left; x < left + 80 && x < canvas->Width(); ++x)
                pixels.push_back(canvas->Pixels()[size_t(canvas->Width()) * size_t(y) + size_t(x)]);
        return pixels;
    };
    EXPECT_NE(block(marks[1].x, marks[1].y), block(marks[1].x + 85, marks[1].y));
}

// The replacement cards of a steal: a king into the king group, the value 1043 (the fourth 5)
// into the stolen three, a plain card into the hand; later two kings drawn at once and their
// replacement card. The king group ends with all four kings and the 5s are four.
TEST_F(PokerRoadsTest, PokerRoads_KingsAndAFourthCardAmongTheReplacementCards)
{
    CCardTable* table = StartScenario("zemb", "zemb-kings");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(StealByClick(4, 2)) << Where();
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({4, 17, 30, 43, 52, 53}));
    ASSERT_TRUE(Reached("send drawn seat=1 kings=54,55")) << Where();
    ASSERT_TRUE(PlayByClick(7, "await play card=7")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "steal", "play", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({4, 17, 30, 43, 52, 53, 54, 55}));
    EXPECT_EQ(FaceUpInState(kMyChair, kCardInMeld), 8);
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), Sorted({11, 22, 35, 40}));
    EXPECT_TRUE(ChatHas("【第1局】黄牌！")) << ChatText().toStdString();
}

// A server faster than the kings reveal: seat 0's king and replacement card are still being
// shown when seat 0's play of that card and seat 3's draw come. From the draw on, until well
// after the reveal has ended (its last step says so in the log), the table shows the turn where
// the draw put it: the claim phase, seat 3 current, the short clock at seat 3's place; the seat
// and phase the kings' record named are not laid over it when the reveal ends.
TEST_F(PokerRoadsTest, PokerRoads_ThePlayAndDrawThatCameDuringAKingsRevealKeepTheTurn)
{
    CCardTable* table = StartScenario("zemb", "zemb-fast-after-kings");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=3 card=9")) << Where();
    // The reveal ends some 3 s after the kings came; look until a second after that.
    ExpectTurnKeptAt(3, PHASE_CLAIM, 2, std::chrono::milliseconds(4000),
                     "replacement cards' last step: a later notification gave the turn to seat 3");
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

// The same server faster than the kings reveal, by the cards: once seat 3's draw is handled, and
// from then on until well after the reveal's steps have run, every card lies where the server
// has it. Seat 0's king shows face up in its king group (not among its discards), its
// replacement card is one of its seven hidden hand cards, and its played card lies face up as
// its only discard; my first card is my discard, seat 3's card the table card, and no card is
// held apart or lies anywhere else. The king's picture stands at its place in the group.
TEST_F(PokerRoadsTest, PokerRoads_AKingsRevealsCardsSettleBeforeTheFasterPlayAndDrawAreHandled)
{
    struct SeatCards
    {
        int seat;
        int32_t state;
        std::vector<int32_t> ids;  // -1 for a card this client does not see
        int faceUp;
    };
    const std::vector<int32_t> hidden(7, kNoCard);
    const std::vector<SeatCards> expected = {
        {0, kCardInHand, hidden, 0},           {0, kCardInMeld, {53}, 1}, {0, kCardDiscarded, {8}, 1},
        {1, kCardInHand, {1, 2, 3, 4, 5, 6, 7}, 7}, {1, kCardDiscarded, {0}, 1}, {2, kCardInHand, hidden, 0},
        {3, kCardInHand, hidden, 0},           {3, kCardOnTable, {9}, 1},
    };
    CCardTable* table = StartScenario("zemb", "zemb-fast-after-kings");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto placedCards = [&] { return table->Layout().cardSlots - table->CountFreeCards(); };
    // Where the cards lie, seat by seat and state by state, as far as the table differs from
    // the server's; empty when they agree.
    auto misplaced = [&] {
        std::string wrong;
        size_t listed = 0;
        for (const SeatCards& cards : expected) {
            listed += cards.ids.size();
            if (IdsInState(cards.seat, cards.state) != cards.ids || FaceUpInState(cards.seat, cards.state) != cards.faceUp)
                wrong += " seat " + std::to_string(cards.seat) + " state " + std::to_string(cards.state) + ": " +
                         std::to_string(IdsInState(cards.seat, cards.state).size()) + " cards, " +
                         std::to_string(FaceUpInState(cards.seat, cards.state)) + " face up;";
        }
        if (placedCards() != int(listed))
            wrong += " " + std::to_string(placedCards()) + " cards out of the pile;";
        return wrong;
    };
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=3 card=9")) << Where();
    CCardControl* seatThreesCard = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (seatThreesCard = table->FindTableCard()) && seatThreesCard->m_CardId == 9; }));
    EXPECT_EQ(misplaced(), "");
    // The reveal's last step comes some 2.5 s after the draw; look until well after it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    int samples = 0;
    std::string firstWrong;
    RunUntil([&] {
        ++samples;
        if (firstWrong.empty())
            firstWrong = misplaced();
        return std::chrono::steady_clock::now() >= until;
    });
    EXPECT_GT(samples, 10);
    EXPECT_EQ(firstWrong, "");
    CCardControl* king = CardOf(0, 53);
    ASSERT_NE(king, nullptr);
    CEntity* picture = table->GetEntityOf(king->m_SpriteId);
    ASSERT_NE(picture, nullptr);
    const EnginePoint place = table->GetSeat(0)->GetCardPos(*king);
    EXPECT_TRUE(picture->IsVisible());
    EXPECT_EQ(picture->GetX(), place.x);
    EXPECT_EQ(picture->GetY(), place.y);
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    EXPECT_EQ(IdsInState(0, kCardInMeld), std::vector<int32_t>{53});
    EXPECT_EQ(IdsInState(0, kCardDiscarded), std::vector<int32_t>{8});
    // The server's seven cards of seat 0 at the end, and no card of seat 0 besides.
    EXPECT_EQ(IdsInState(0, kCardLeftover), Sorted({13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(IdsInState(0, kCardInHand), std::vector<int32_t>{});
}

// Not the banker: the last steal result's wait count shows the prompt to wait for the banker;
// the peng on the banker's card is answered 210050, the program waits with the waiting prompt,
// sends it again when the clock runs out (not before), and plays once it is taken.
TEST_F(PokerRoadsTest, PokerRoads_TheWaitForTheBankerAndTheClaimWait_StrictScenarios)
{
    CCardTable* table = StartScenario("zemb", "zemb-claim-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("send steal-result seat=2")) << Where();
    EXPECT_TRUE(RunUntil([&] { return PromptShown(CCardTable::PROMPT_WAIT_BANKER); })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_StealButton));

    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    // The claim waits: the buttons go, the waiting prompt shows, nothing is clicked; the clock
    // runs out and the program asks again.
    EXPECT_FALSE(table->IsShown(table->m_PengButton));
    ExpectClaimSentAgainWhenTheClockRunsOut("peng", 1);
    ASSERT_TRUE(PlayByClick(10, "await play card=10")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "peng", "peng", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({2, 15, 28}));
    EXPECT_EQ(IdsInState(2, kCardInMeld), Sorted({8, 21, 34}));
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), Sorted({4, 18, 6, 20}));
}

// The automatic win question down each road of a round: an empty steal result that offers me
// the win (refused by the server), a peng's replacement cards with the same offer (refused),
// then a king drawn under the named-seat status, asked with seat 0, card 0 and flag 64 and won.
// Nothing is clicked for any of the three questions.
TEST_F(PokerRoadsTest, PokerRoads_TheAutomaticWinQuestionOnEveryRoad)
{
    CCardTable* table = StartScenario("zemb", "zemb-auto-hu");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PassButton); })) << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await steal count=0 present=0")) << Where();
    ASSERT_TRUE(Reached("await hu card=-1 flag=134217728 seat=1")) << Where();
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=1 kings=54")) << Where();
    ASSERT_TRUE(Reached("await hu card=0 flag=64 seat=0")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "steal", "hu", "play", "peng", "hu", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({2, 15, 28, 54}));
    EXPECT_TRUE(ChatHas("【第1局】胡：")) << ChatText().toStdString();
    EXPECT_EQ(SeatResult().WinnerPoints(), 30);
}

// Rebuilt from game data that names my seat to win at once, the table asks for the win by itself.
TEST_F(PokerRoadsTest, PokerRoads_ARebuiltTableNamingMySeatAsksForTheWin)
{
    CCardTable* table = EnterScenario("zemb", "zemb-named-win-rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(Reached("await hu card=0 flag=64 seat=0")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(SeatResult().WinnerPoints(), 42);
    EXPECT_TRUE(ChatHas("【第5局】胡：")) << ChatText().toStdString();
}

// The steal markers in the stacked sort modes: sort mode 1 (the program's saved setting) offers
// the three 5s and the four 9s, each marked by a stacked marker of its height; the three is
// taken. While the replacement cards come the player switches to sort mode 2, and the four
// comes back offered, first in the hand, marked again; the player passes.
TEST_F(PokerRoadsTest, PokerRoads_StealMarkersInSortModesOneAndTwo)
{
    {
        std::ofstream ini(folder / "zemb.ini");
        ini << "[GAMESET]\nSortMode=1\n";
    }
    CCardTable* table = StartScenario("zemb", "zemb-sort-markers");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto* cardApp = dynamic_cast<CCardGameApp*>(&app);
    ASSERT_NE(cardApp, nullptr);
    EXPECT_EQ(cardApp->GetGameSettings().SortMode, 1);
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();

    // The marker of each offered set shows, a column of three or of four cards high.
    auto markerSize = [&](int option) {
        const StealOption& offered = table->GetStealOptions()[option];
        CEntity* marker = offered.sprite ? table->GetEntityOf(int32_t(offered.sprite)) : nullptr;
        return marker && marker->IsVisible() ? std::make_pair(marker->Transform().width, marker->Transform().height)
                                             : std::make_pair(0, 0);
    };
    auto optionWith = [&](int32_t cardId) {
        for (int option = 0; option < 4; ++option)
            for (const HandCard& held : table->GetStealOptions()[option].cards)
                if (held.handle != 0 && held.id == cardId)
                    return option;
        return -1;
    };
    const int three = optionWith(4);
    const int four = optionWith(8);
    ASSERT_GE(three, 0);
    ASSERT_GE(four, 0);
    EXPECT_EQ(markerSize(three), std::make_pair(71, 144));
    EXPECT_EQ(markerSize(four), std::make_pair(71, 168));
    // Sorted by kind: the ace, the 5s, the 9s.
    EXPECT_EQ(CardOf(kMyChair, 8)->m_Column, 2);

    ASSERT_TRUE(ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 1; })) << Where();
    EXPECT_EQ(markerSize(three), std::make_pair(0, 0));
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal count=1 present=1")) << Where();

    // The sort button while the replacement cards come: mode 2 puts the four 9s first.
    // (The table takes no sort while the sets are being chosen: first the three is exposed.)
    ASSERT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardInMeld) == Sorted({4, 17, 30}); })) << Where();
    for (int attempt = 0; attempt < 10 && cardApp->GetGameSettings().SortMode != 2; ++attempt) {
        ClickButton(table->m_SortButton);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        RunUntil([&] { return cardApp->GetGameSettings().SortMode == 2 || std::chrono::steady_clock::now() >= until; });
    }
    ASSERT_EQ(cardApp->GetGameSettings().SortMode, 2) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PassButton); })) << Where();
    EXPECT_EQ(CardOf(kMyChair, 8)->m_Column, 0);
    const int again = optionWith(8);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(RunUntil([&] { return markerSize(again) == std::make_pair(71, 168); }));
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await steal count=0 present=0")) << Where();

    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "steal", "steal", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), Sorted({4, 17, 30}));
    // Groups first, then the single cards by rank: the 9s, the 2, the 3.
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), Sorted({8, 21, 34, 47, 40, 41}));
    EXPECT_EQ(CardOf(kMyChair, 8)->m_Column, 0);
    EXPECT_EQ(CardOf(kMyChair, 40)->m_Column, 1);
    EXPECT_EQ(CardOf(kMyChair, 41)->m_Column, 2);
}

// The other seats' relays as the server passes them on, each with what the player sees: a seat
// drops and comes back (chat, its offline mark, the clock back at its full time), another
// switches auto-play on and off (its mark, chat), the online list (chat), the presence question
// (answered to all); the relays the table has no use for change nothing and make it send
// nothing. Last, a client reports the network lost: the lobby is told, a box says so, the
// program ends.
TEST_F(PokerRoadsTest, PokerRoads_TheRelaysOfTheOtherSeats_StrictScenarios)
{
    CCardTable* table = StartScenario("zemb", "zemb-relays");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto markShown = [&](int seat, int32_t CSeatControl::*mark) {
        CSeatControl* control = table->GetSeat(seat);
        CEntity* entity = control ? table->GetEntityOf(control->*mark) : nullptr;
        return entity && entity->IsVisible();
    };
    CNumberWidget* clock = table->GetNumber(table->GetObject(CPokerCardTable::kPokerTurnClockSlot));
    ASSERT_NE(clock, nullptr);

    ASSERT_TRUE(Reached("send relay seat=2 sub=dropped")) << Where();
    EXPECT_TRUE(ChatHas("player2掉线了!")) << ChatText().toStdString();
    EXPECT_TRUE(RunUntil([&] { return markShown(2, &CSeatControl::m_OfflineMarkId); }));
    // The clock has run down meanwhile; the seat's return starts it again at its full time.
    EXPECT_TRUE(RunUntil([&] { return clock->GetValue() <= 38; })) << clock->GetValue();
    ASSERT_TRUE(Reached("send relay seat=2 sub=back-in-game")) << Where();
    EXPECT_TRUE(ChatHas("player2重新回到了游戏!")) << ChatText().toStdString();
    EXPECT_TRUE(RunUntil([&] { return !markShown(2, &CSeatControl::m_OfflineMarkId); }));
    EXPECT_GE(clock->GetValue(), 39);

    ASSERT_TRUE(Reached("send relay seat=3 sub=auto-play payload=1")) << Where();
    EXPECT_TRUE(ChatHas("player3已进入托管状态!")) << ChatText().toStdString();
    EXPECT_TRUE(RunUntil([&] { return markShown(3, &CSeatControl::m_AutoPlayMarkId); }));
    ASSERT_TRUE(Reached("send relay seat=3 sub=auto-play payload=0")) << Where();
    EXPECT_TRUE(ChatHas("player3结束托管!")) << ChatText().toStdString();
    EXPECT_TRUE(RunUntil([&] { return !markShown(3, &CSeatControl::m_AutoPlayMarkId); }));

    ASSERT_TRUE(Reached("send relay seat=0 sub=online-list")) << Where();
    EXPECT_TRUE(ChatHas("player2[离线]")) << ChatText().toStdString();
    for (const char* online : {"player0[在线]", "player1[在线]", "player3[在线]"})
        EXPECT_TRUE(ChatHas(online)) << online << "\n" << ChatText().toStdString();

    // The presence question is answered to all; the unused relays add no line.
    ASSERT_TRUE(Reached("await relay-all")) << Where();
    const QString before = ChatText();
    ASSERT_TRUE(Reached("quiet 1500")) << Where();
    EXPECT_EQ(ChatText(), before);

    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();
    const size_t boxesBefore = app.boxes.requests.size();
    const size_t reportsBefore = lobby.copyDataKinds.size();
    ASSERT_TRUE(Reached("send relay seat=0 sub=network-lost")) << Where();
    ASSERT_TRUE(RunUntil([&] { return app.boxes.requests.size() > boxesBefore; })) << Where();
    EXPECT_EQ(platform::GbkToUtf8(app.boxes.requests.back().text), "网络连接中断，请重新登录大厅");
    EXPECT_EQ(lobby.copyDataKinds.size(), reportsBefore + 1);
    EXPECT_TRUE(RunUntil([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(frame->IsQuitRequested());
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "relay-all", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

// The gate's longest wait: seat 0's six replacement cards hold the gate, then seat 2's thirteen;
// seat 3's steal result came behind both. Thirty seconds after it came it is shown although seat
// 2's cards are still coming, and seat 2's sequence goes on to its end with seat 2's own cards.
TEST_F(PokerRoadsTest, PokerRoads_ANotificationWaitsForTheGateThirtySecondsAtMost)
{
    runBound = std::chrono::seconds(70);
    CCardTable* table = StartScenario("zemb", "zemb-gate-timeout");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("send steal-result seat=3")) << Where();
    const auto arrived = std::chrono::steady_clock::now();
    const auto until = arrived + std::chrono::seconds(3);
    RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(CountInState(0, kCardInMeld), 3);
    EXPECT_EQ(CountInState(2, kCardInMeld), 0);
    EXPECT_EQ(CountInState(3, kCardInMeld), 0);
    // Seat 2's sequence starts when seat 0's ends; seat 3's three shows while seat 2's cards are
    // still coming: some have joined the four it kept, not yet all thirteen.
    int seatTwoHeld = 0;
    ASSERT_TRUE(RunUntil([&] {
        seatTwoHeld = CountInState(2, kCardInHand);
        return CountInState(3, kCardInMeld) == 3;
    })) << Where();
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(CountInState(0, kCardInHand), 11);
    EXPECT_EQ(CountInState(2, kCardInMeld), 3);
    EXPECT_GT(seatTwoHeld, 4);
    EXPECT_LT(seatTwoHeld, 17);
    EXPECT_GE(shown - arrived, std::chrono::seconds(29));
    // Seat 3's result took the step record over while seat 2's sequence ran; the rest of seat 2's
    // cards still come to seat 2, not to seat 3, and join its hand although this client may not
    // see that hand.
    ASSERT_TRUE(RunUntil([&] { return CountInState(2, kCardInHand) == 17 && CountInState(3, kCardInHand) == 5; }))
        << CountInState(2, kCardInHand) << " " << CountInState(3, kCardInHand);
    for (int seat : {0, 2, 3})
        EXPECT_EQ(CountInState(seat, kCardDrawn), 0) << seat;
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(0, kCardInMeld), Sorted({4, 17, 30}));
    EXPECT_EQ(IdsInState(2, kCardInMeld), Sorted({9, 22, 35}));
    EXPECT_EQ(IdsInState(3, kCardInMeld), Sorted({8, 21, 34}));
    EXPECT_TRUE(ChatHas("【第1局】黄牌！")) << ChatText().toStdString();
    // The draw turns every seat's whole hand face up.
    EXPECT_TRUE(RunUntil([&] {
        return CountInState(0, kCardLeftover) == 11 && CountInState(2, kCardLeftover) == 17 &&
               CountInState(3, kCardLeftover) == 5;
    })) << CountInState(0, kCardLeftover) << " " << CountInState(2, kCardLeftover) << " "
        << CountInState(3, kCardLeftover);
    for (int seat : {0, 2, 3})
        EXPECT_EQ(CountInState(seat, kCardInHand), 0) << seat;
}

}  // namespace
