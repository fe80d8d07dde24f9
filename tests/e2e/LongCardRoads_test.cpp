// The long-card program on the roads a real server takes a table down, each played to its end
// in one process against the test table server's scenarios (tools/tableserver/scenarios): claims
// on the cards the others play, the relays of the other clients, two winners on one card,
// the drawn-card decisions, the claim wait, refused requests, the keys, the result box, and
// leaving in the middle of a round. The player acts with the mouse and the keys on what the
// table shows; the server checks every request, the test what the table shows.
#include "support/ScenarioRoundFixture.h"

#include "engine/controls/NumberWidget.h"
#include "game/CardGameAppQt.h"
#include "game/ClaimOptions.h"
#include "game/ExitRequestDlg.h"
#include "game/OperateBar.h"
#include "game/SeatControl.h"
#include "shell/GameRecords.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class LongCardRoadsTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    // The entity is on the screen.
    bool EntityShown(int32_t entityId)
    {
        CEngineSystem* engine = Engine();
        CEntity* entity = engine && entityId ? engine->Scene().GetEntity(entityId) : nullptr;
        return entity && entity->IsVisible();
    }
    bool OfflineMarkShown(int seat) { return EntityShown(app.GetTableObject()->GetSeat(seat)->m_OfflineMarkId); }
    bool AutoPlayMarkShown(int seat) { return EntityShown(app.GetTableObject()->GetSeat(seat)->m_AutoPlayMarkId); }

    // The turn clock's figure, -1 while it does not show.
    int ClockValue()
    {
        CCardTable* table = app.GetTableObject();
        const int32_t clock = table->GetObject(CCardTable::kTurnClockSlot);
        CNumberWidget* number = table->GetNumber(clock);
        return number && table->IsShown(clock) ? number->GetValue() : -1;
    }

    bool ChatShows(const char* text)
    {
        return RunUntil([&] { return ChatText().contains(QString::fromUtf8(text)); });
    }

    // The exit dialog runs modal inside the close: the player's answer is given once it shows.
    void WhenExitDialogShows(std::function<void(CExitRequestDlg&)> answer)
    {
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [poll, answer] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = dynamic_cast<CExitRequestDlg*>(widget); dialog && dialog->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    answer(*dialog);
                    return;
                }
        });
        poll->start();
    }

    // Types the text into the widget key by key.
    static void TypeInto(QWidget* widget, const QString& text)
    {
        widget->setFocus();
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(widget, &press);
            QCoreApplication::sendEvent(widget, &release);
        }
    }

    // A key pressed and let go on the table.
    void PressKey(Qt::Key key)
    {
        QWidget* pane = Pane();
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(pane, &press);
        QCoreApplication::sendEvent(pane, &release);
        PumpEvents(1);
    }

    // The ids of my hand's cards from the left.
    std::vector<int32_t> HandOrder()
    {
        std::vector<std::pair<int32_t, int32_t>> cards;
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
            CCardControl* card = table->GetCard(slot);
            if (card && card->m_OwnerSeat == table->GetMyChair() && card->m_State == kCardInHand)
                if (CEntity* entity = table->GetEntityOf(card->m_SpriteId))
                    cards.emplace_back(entity->Transform().sceneX * 1000 + entity->Transform().sceneY, card->m_CardId);
        }
        std::sort(cards.begin(), cards.end());
        std::vector<int32_t> ids;
        for (const auto& card : cards)
            ids.push_back(card.second);
        return ids;
    }

    // The device point that the engine maps onto the logical one.
    QPoint DevicePoint(int32_t x, int32_t y)
    {
        const EngineGameSet& set = Engine()->GameSet();
        const int deviceX = set.deviceWidth && set.logicalWidth
                                ? int((int64_t(x) * set.deviceWidth + set.logicalWidth - 1) / set.logicalWidth)
                                : x;
        const int deviceY = set.deviceHeight && set.logicalHeight
                                ? int((int64_t(y) * set.deviceHeight + set.logicalHeight - 1) / set.logicalHeight)
                                : y;
        return QPoint(deviceX, deviceY);
    }

    // Drags the entity with the left button by (dx, dy) from a point where the screen shows it.
    bool DragEntity(int32_t entityId, int dx, int dy)
    {
        CEngineSystem* engine = Engine();
        CEntity* entity = engine ? engine->Scene().GetEntity(entityId) : nullptr;
        if (!entity)
            return false;
        const EntityTransform& at = entity->Transform();
        CScreen& screen = engine->Scene().GetScreen();
        for (int32_t offsetY = -at.height / 2 + 4; offsetY < at.height / 2; offsetY += 4)
            for (int32_t offsetX = -at.width / 2 + 4; offsetX < at.width / 2; offsetX += 4) {
                const int32_t x = at.sceneX + offsetX;
                const int32_t y = at.sceneY + offsetY;
                if (x < 0 || y < 0 || screen.HitTest(x, y) != entityId)
                    continue;
                const QPoint point = DevicePoint(x, y);
                const QPoint to = DevicePoint(x + dx, y + dy);
                SendMouse(QEvent::MouseMove, point, Qt::NoButton);
                SendMouse(QEvent::MouseButtonPress, point, Qt::LeftButton);
                PumpEvents(1);
                QMouseEvent move(QEvent::MouseMove, QPointF(to), Pane()->mapToGlobal(QPointF(to)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(Pane(), &move);
                PumpEvents(1);
                SendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
                PumpEvents(1);
                return true;
            }
        return false;
    }

    // The operation bar's exit button, as the player presses it.
    void PressExitButton()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        COperateView2* bar = mainFrame ? mainFrame->GetOperateBar() : nullptr;
        QPushButton* button = bar ? bar->Button(kOperateExitId) : nullptr;
        ASSERT_NE(button, nullptr);
        ClickWidget(button);
        PumpEvents(1);
    }
};

// Claims on cards the other seats play from their hands, the other clients' relays while a
// seat thinks (each with what it shows), and a win that two seats share.
TEST_F(LongCardRoadsTest, LongCardRoads_ClaimsOnPlayedCardsRelaysAndTwoWinners_StrictScenarios)
{
    CCardTable* table = StartRound("played-claims");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();

    // Seat 2 drops: its offline mark and the chat line; the clock runs on.
    ASSERT_TRUE(Reached("send relay seat=2 sub=dropped")) << Where();
    EXPECT_TRUE(RunUntil([&] { return OfflineMarkShown(2); })) << Where();
    EXPECT_TRUE(ChatShows("player2掉线了!")) << ChatText().toStdString();
    EXPECT_TRUE(RunUntil([&] { return ClockValue() >= 0 && ClockValue() < 14; })) << ClockValue();
    // It comes back: the mark goes and the clock starts again at the whole turn.
    ASSERT_TRUE(Reached("send relay seat=2 sub=back-in-game")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ClockValue() == 15; })) << ClockValue();
    EXPECT_TRUE(RunUntil([&] { return !OfflineMarkShown(2); })) << Where();
    EXPECT_TRUE(ChatShows("player2重新回到了游戏!")) << ChatText().toStdString();
    // Seat 3's auto-play mark, the online list, and the answer to seat 2's presence question.
    EXPECT_TRUE(RunUntil([&] { return AutoPlayMarkShown(3); })) << Where();
    EXPECT_TRUE(ChatShows("player3已进入托管状态!")) << ChatText().toStdString();
    EXPECT_TRUE(ChatShows("player1[在线]")) << ChatText().toStdString();
    EXPECT_TRUE(ChatShows("player2[离线]")) << ChatText().toStdString();
    EXPECT_TRUE(ChatShows("player3[在线]")) << ChatText().toStdString();
    ASSERT_TRUE(Reached("await relay-all")) << Where();
    ASSERT_TRUE(Reached("quiet 1500")) << Where();
    EXPECT_FALSE(AutoPlayMarkShown(0));
    EXPECT_FALSE(AutoPlayMarkShown(2));

    // The chi of seat 0's played card, with the partner chosen on the hand.
    ASSERT_TRUE(ClickButton(table->m_ChiButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(2); }, "await chi")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    // The peng of seat 2's and the gang of seat 3's.
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();
    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang ")) << Where();
    ASSERT_TRUE(Reached("send continue seat=1 card=31")) << Where();
    ASSERT_TRUE(PlayByClick(10, "await play card=10")) << Where();

    // Seat 3 ends its auto-play; the player and seat 3 win on seat 0's card.
    ASSERT_TRUE(Reached("send relay seat=3 sub=auto-play")) << Where();
    EXPECT_TRUE(RunUntil([&] { return !AutoPlayMarkShown(3); })) << Where();
    EXPECT_TRUE(ChatShows("player3结束托管!")) << ChatText().toStdString();
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();

    const std::vector<std::string> requests = {"ready", "piao",     "play", "relay-all", "chi",      "play", "peng",
                                               "continue", "play", "gang", "continue", "play", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // Both winners' names in the round's line, without a comma at its end.
    EXPECT_TRUE(ChatShows("【第3局】胡：player1,player3 ")) << ChatText().toStdString();
    // The chi (2), the peng (3) and the gang (4) lie exposed; the 9 and the two drawn cards and
    // the 8 are what the hand had left, shown at the end.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 9);
    EXPECT_EQ(CountInState(kMyChair, kCardDiscarded), 4);
}

// A server faster than the drawn card's way into the hand: seat 0's continue card has not yet
// joined its hand when seat 0's play of it and seat 3's draw come. From the draw on, until well
// after the card has joined (its step says so in the log), the table shows the turn where the
// draw put it: the claim phase, seat 3 current, the short clock at seat 3's place; the seat and
// phase of the continue are not laid over it.
TEST_F(LongCardRoadsTest, LongCardRoads_ThePlayAndDrawThatCameBeforeAContinueCardJoinedKeepTheTurn)
{
    CCardTable* table = StartRound("fast-after-continue");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=3 card=31")) << Where();
    // The card joins the hand 0.8 s after the continue; look until well after that.
    ExpectTurnKeptAt(3, PHASE_CLAIM, 2, std::chrono::milliseconds(2000),
                     "drawn card's last step: a later notification gave the turn to seat 3");
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

// The decisions on a card drawn after a claim: the player lets one pass (it joins his hand,
// as another seat's passed card joins that seat's), and lays the next, the fourth of his
// exposed triplet, onto it.
TEST_F(LongCardRoadsTest, LongCardRoads_DrawnCardsPassedAndOneGoesOntoMyExposedTriplet)
{
    CCardTable* table = StartRound("drawn-decisions");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();

    // The drawn card is held apart with the pass button; passed, it joins the hand.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PassButton) && CountInState(kMyChair, kCardDrawn) == 1; }))
        << Where();
    EXPECT_EQ(CardOf(kMyChair, 30)->m_State, kCardDrawn);
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await pass-drawn card=30")) << Where();
    EXPECT_TRUE(RunUntil([&] { return CardOf(kMyChair, 30) && CardOf(kMyChair, 30)->m_State == kCardInHand; }))
        << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();

    // Seat 2's drawn card, held apart face down, joins its hand when it passes it.
    ASSERT_TRUE(Reached("send continue seat=2")) << Where();
    EXPECT_TRUE(RunUntil([&] { return CountInState(2, kCardDrawn) == 1; })) << Where();
    const int seatTwoHand = CountInState(2, kCardInHand);
    ASSERT_TRUE(Reached("send drawn-passed seat=2")) << Where();
    EXPECT_TRUE(RunUntil([&] { return CountInState(2, kCardDrawn) == 0 && CountInState(2, kCardInHand) == seatTwoHand + 1; }))
        << Where();
    ASSERT_TRUE(Reached("send played seat=2")) << Where();

    // The gang of three hand cards, then my own drawn fourth 5 onto the exposed 5s.
    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang ")) << Where();
    ASSERT_TRUE(Reached("send continue seat=1 card=67")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_GangExposedButton); })) << Where();
    EXPECT_TRUE(table->IsShown(table->m_PassButton));
    ASSERT_TRUE(PressUntil(table->m_GangExposedButton, "await gang-exposed")) << Where();
    EXPECT_TRUE(RunUntil([&] { return CardOf(kMyChair, 67) && CardOf(kMyChair, 67)->m_State == kCardInMeld; }))
        << Where();
    // The pointer marks the card laid on the triplet: fourth row of the 5s.
    EXPECT_TRUE(RunUntil([&] { return EntityShown(table->m_PointerImage); })) << Where();
    EXPECT_EQ(table->GetHighlightCode() % 10, 3);
    EXPECT_EQ(CardOf(kMyChair, 67)->m_Column, CardOf(kMyChair, 4)->m_Column);
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();

    const std::vector<std::string> requests = {"ready", "piao", "play", "peng", "continue", "pass-drawn", "play",
                                               "gang", "continue", "gang-exposed", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // The 5s with the fourth on them and the gang of 6s.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 8);
    EXPECT_TRUE(ChatShows("【第2局】黄牌！")) << ChatText().toStdString();
}

// Requests the server does not take at once: a refused play leaves the card in the hand, a
// refused claim gives the buttons back, and a claim that waits for the others (210050) shows
// the waiting prompt and goes out again when the clock runs out without an answer, not before.
TEST_F(LongCardRoadsTest, LongCardRoads_RefusedPlayAndClaimsAndTheClaimWaitSentAgain_StrictScenarios)
{
    CCardTable* table = StartRound("claim-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    // Refused: the card is still in the hand, playable; the player plays it again.
    EXPECT_EQ(CardOf(kMyChair, 13)->m_State, kCardInHand);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    ASSERT_TRUE(ActUntil([&] { ClickHandCard(13); }, [&] { return Awaited("play") == 2; })) << Where();
    EXPECT_TRUE(RunUntil([&] { return CardOf(kMyChair, 13)->m_State != kCardInHand; })) << Where();

    // The peng refused: its buttons come back and the player pengs again; the server lets
    // it wait and the client sends it again when the clock has run out.
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_PengButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(ActUntil([&] { ClickButton(table->m_PengButton); }, [&] { return Awaited("peng") == 2; }))
        << Where();
    EXPECT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_PENG_SENT; })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_PengButton));
    EXPECT_FALSE(table->IsShown(table->m_PassButton));
    // No answer: the clock runs out and the peng goes again.
    ExpectClaimSentAgainWhenTheClockRunsOut("peng", 2);
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();

    // The chi that waits and goes again.
    ASSERT_TRUE(ClickButton(table->m_ChiButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(2); }, "await chi")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_CHI_SENT; })) << Where();
    ExpectClaimSentAgainWhenTheClockRunsOut("chi", 1);
    ASSERT_TRUE(Reached("send chi seat=1")) << Where();
    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();

    // The gang refused, its buttons back, then waiting and sent again.
    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang ")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_GangButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(ActUntil([&] { ClickButton(table->m_GangButton); }, [&] { return Awaited("gang") == 2; }))
        << Where();
    EXPECT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_GANG_SENT; })) << Where();
    ExpectClaimSentAgainWhenTheClockRunsOut("gang", 2);
    ASSERT_TRUE(Reached("send gang seat=1")) << Where();
    ASSERT_TRUE(PlayByClick(10, "await play card=10")) << Where();

    // The win refused: the hu and pass buttons come back; the player passes.
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_HuButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await pass")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();

    const std::vector<std::string> requests = {"ready", "piao", "play", "play", "peng", "peng", "peng",
                                               "continue", "play", "chi", "chi", "play", "gang", "gang",
                                               "gang", "continue", "play", "hu", "pass"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 9);
}

// Two rounds at one table with the keys and the result box: Space presses the start button,
// also while the result box shows (the box goes with the next round's start); the box is
// dragged aside with the mouse and, after the second round, closed by a click on its OK
// button; the sort button sorts the hand mid-round.
TEST_F(LongCardRoadsTest, LongCardRoads_SpaceStartsTwoRoundsAndTheResultBoxIsDraggedAndClosed_StrictScenarios)
{
    CCardTable* table = EnterScenario("yorv", "result-box");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StartButton); })) << Where();
    ASSERT_TRUE(ClickUntil([&] { PressKey(Qt::Key_Space); }, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();

    // The sort button sorts the hand the other way.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_SortButton) && CountInState(kMyChair, kCardInHand) == 12; }))
        << Where();
    const int sortMode = table->GetSettings()->SortMode;
    const std::vector<int32_t> before = HandOrder();
    ASSERT_TRUE(ClickButton(table->m_SortButton)) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->GetSettings()->SortMode != sortMode; }));
    EXPECT_TRUE(RunUntil([&] { return HandOrder() != before; })) << Where();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ASSERT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();

    // Dragged with the mouse: the box follows by as much (to the pixel the screen's scale
    // allows).
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    ASSERT_TRUE(RunUntil([&] { return !Engine()->Scene().IsEntityAnimating(table->m_ResultBox); }));
    const int32_t x = box->Transform().sceneX;
    const int32_t y = box->Transform().sceneY;
    ASSERT_TRUE(DragEntity(table->m_ResultBox, 40, 30)) << Where();
    EXPECT_NEAR(box->Transform().sceneX, x + 40, 1);
    EXPECT_NEAR(box->Transform().sceneY, y + 30, 1);
    EXPECT_TRUE(ResultBoxShown());

    // Space while the box shows: the start button takes it, and the box goes. The ready request
    // is the second round's step, not the first's of the same text.
    ASSERT_TRUE(table->IsShown(table->m_StartButton));
    ASSERT_TRUE(ClickUntil([&] { PressKey(Qt::Key_Space); }, "await ready")) << Where();
    EXPECT_EQ(Awaited("ready"), 2);
    EXPECT_TRUE(RunUntil([&] { return !ResultBoxShown(); })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_StartButton));

    // The second round ends with the box again: a click on its OK button closes it.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_NoPiaoButton); })) << Where();
    ASSERT_TRUE(ActUntil([&] { ClickButton(table->m_NoPiaoButton); }, [&] { return Awaited("piao") == 2; }))
        << Where();
    ASSERT_TRUE(Reached("send end winner=1 score=-40")) << Where();
    ASSERT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ASSERT_TRUE(RunUntil([&] { return !Engine()->Scene().IsEntityAnimating(table->m_ResultBox); }));
    ASSERT_TRUE(ClickButton(table->m_ResultOkButton)) << Where();
    EXPECT_TRUE(RunUntil([&] { return !ResultBoxShown(); })) << Where();
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play", "hu", "ready", "piao", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatShows("【第6局】胡：player1")) << ChatText().toStdString();
    EXPECT_TRUE(ChatShows("【第7局】胡：player1")) << ChatText().toStdString();

    // [StrictScenarios] The file has no third round: the next ready request ends it (the server
    // says so), and nothing of the file is played again.
    auto ended = [&] {
        const std::vector<std::string> lines = RoundLines();
        return std::find(lines.begin(), lines.end(), "ended: ready after the last step") != lines.end();
    };
    ASSERT_TRUE(ActUntil([&] { PressKey(Qt::Key_Space); }, ended)) << Where();
    EXPECT_FALSE(StepTaken("await ready"));
    EXPECT_EQ(AwaitedRequests(), requests);
}

// A looker-on has no start button: when the watched round ends with a win, the Space key
// presses the result box's OK button once the box stands still.
TEST_F(LongCardRoadsTest, LongCardRoads_SpaceClosesTheResultBoxForALookerOn)
{
    CCardTable* table = WatchScenario("yorv", "watch-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("send end")) << Where();
    ASSERT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
    // While it still moves in, Space leaves it; standing, Space closes it.
    ASSERT_TRUE(RunUntil([&] { return !Engine()->Scene().IsEntityAnimating(table->m_ResultBox); }));
    PressKey(Qt::Key_Space);
    EXPECT_TRUE(RunUntil([&] { return !ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"piao"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatShows("【第2局】胡：player2")) << ChatText().toStdString();
}

// The other seats decide first: seat 2's bao shows its mark, seat 3's steal takes nothing;
// then the player's steal offers his kings, chosen by themselves, and his triplet, which he
// chooses and gives back before he steals.
TEST_F(LongCardRoadsTest, LongCardRoads_AnotherSeatsBaoAnEmptyStealAndMyKingsStolenAlone)
{
    CCardTable* table = StartRound("others-bao-steal");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("send bao-result seat=2 bao=1")) << Where();
    EXPECT_TRUE(RunUntil([&] { return EntityShown(table->GetSeat(2)->m_BaoMarkId); })) << Where();
    EXPECT_NE(table->GetSeat(2)->m_SeatFlags & 0x2000, 0);
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_BaoButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await bao bao=0")) << Where();
    EXPECT_FALSE(EntityShown(table->GetSeat(kMyChair)->m_BaoMarkId));

    // Seat 3 steals: the player waits, and nothing of seat 3's is exposed.
    ASSERT_TRUE(Reached("send steal-result seat=3")) << Where();
    EXPECT_EQ(CountInState(3, kCardInMeld), 0);

    // My steal: the kings count as chosen, so the steal button shows alone, enabled.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_PassButton));
    ASSERT_TRUE(RunUntil([&] { return table->GetStealOptionCount() == 1; })) << Where();
    StealOption* triplet = nullptr;
    for (int index = 0; index < 5; ++index)
        if (table->GetStealOptions()[index].type == StealType::kTriplet)
            triplet = &table->GetStealOptions()[index];
    ASSERT_NE(triplet, nullptr);
    ASSERT_TRUE(ClickCardUntil(3, [&] { return table->GetStealOptionCount() == 2; })) << Where();
    EXPECT_TRUE(triplet->selected);
    ASSERT_TRUE(ClickCardUntil(24, [&] { return table->GetStealOptionCount() == 1; })) << Where();
    EXPECT_FALSE(triplet->selected);
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(16, "await play card=16")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();

    const std::vector<std::string> requests = {"ready", "piao", "bao", "steal", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // The two kings lie exposed; the three 4s stayed in the hand.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 2);
    EXPECT_EQ(CardOf(kMyChair, 1)->m_State, kCardInMeld);
    EXPECT_NE(CardOf(kMyChair, 3)->m_State, kCardInMeld);
    EXPECT_TRUE(ChatShows("【第4局】黄牌！")) << ChatText().toStdString();
}

// The banker's extra card is a king: after the banker's bao before it, the extra card is held
// apart, shows as the king the round start named and joins the banker's kings at once; the
// banker asks for its replacement, which bao plays by itself.
TEST_F(LongCardRoadsTest, LongCardRoads_TheBankersExtraCardIsAKingJoiningHisKingsAfterBao)
{
    CCardTable* table = StartRound("king-extra");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_BaoButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    EXPECT_EQ(table->GetPhase(), PHASE_BAO_BEFORE_EXTRA_CARD);
    ASSERT_TRUE(PressUntil(table->m_BaoButton, "await bao bao=1")) << Where();
    EXPECT_TRUE(RunUntil([&] { return EntityShown(table->GetSeat(kMyChair)->m_BaoMarkId); })) << Where();

    // The extra card: the king, face up among my kings, and the continue for its replacement.
    ASSERT_TRUE(Reached("await continue")) << Where();
    CCardControl* king = CardOf(kMyChair, 22);
    ASSERT_NE(king, nullptr);
    EXPECT_EQ(king->m_State, kCardInMeld);
    EXPECT_EQ(king->m_FaceUp, 1);
    // (The replacement may be held apart by now; it is no card of the hand.)
    EXPECT_EQ(CountInState(kMyChair, kCardInHand), 11);
    // The replacement is held apart under bao and played by itself.
    ASSERT_TRUE(Reached("await play card=30")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "bao", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 1);
    EXPECT_TRUE(ChatShows("【第8局】黄牌！")) << ChatText().toStdString();
}

// The server goes silent after the player's card: with the clock standing at 0 the client asks
// whether the others are there, and when nobody has answered by its chair's time it takes
// the game data again and rebuilds the table (the chat cleared), tells the others it is
// back, and the round goes on.
TEST_F(LongCardRoadsTest, LongCardRoads_UnansweredPresenceQuestionThenTheTableIsRebuilt)
{
    runBound = std::chrono::seconds(60);
    CCardTable* table = StartRound("presence-silence");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    EXPECT_TRUE(ChatShows("【第9局】庄：")) << ChatText().toStdString();
    ASSERT_TRUE(Reached("await relay-all")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->GetSilenceSeconds() >= 8; }));
    // The relay that says it is back carries my chair.
    ASSERT_TRUE(Reached("await relay payload=[1] seat=1 sub=19840328")) << Where();
    // Rebuilt: the chat began afresh, the hand and my card on the table are as the data say.
    EXPECT_FALSE(ChatText().contains(QString::fromUtf8("选择不漂"))) << ChatText().toStdString();
    EXPECT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardInHand) == 11; })) << Where();
    EXPECT_EQ(CountInState(kMyChair, kCardOnTable), 1);
    EXPECT_EQ(CardOf(kMyChair, 13)->m_State, kCardOnTable);

    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play", "relay-all", "relay-all", "relay",
                                               "peng",  "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 3);
    EXPECT_TRUE(ChatShows("【第9局】黄牌！")) << ChatText().toStdString();
}

// Another seat's client reports its network lost: this client tells the lobby, says so in a box
// and its window goes.
TEST_F(LongCardRoadsTest, LongCardRoads_ANetworkLostRelayEndsTheProgram)
{
    CCardTable* table = StartRound("network-lost");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(Reached("send relay seat=3 sub=network-lost")) << Where();
    const std::string text = GBK_TEXT("网络连接中断，请重新登录大厅");
    EXPECT_TRUE(RunUntil([&] {
        for (const GameMessageRequest& request : app.boxes.requests)
            if (request.text == text)
                return true;
        return false;
    })) << Where();
    EXPECT_TRUE(RunUntil([&] { return !frame->isVisible(); }));
    EXPECT_NE(std::find(lobby.copyDataKinds.begin(), lobby.copyDataKinds.end(), uint32_t(COPYDATA_GAME_EXIT)),
              lobby.copyDataKinds.end());
    EXPECT_TRUE(RunUntil([&] {
        const std::vector<std::string> lines = RoundLines();
        return std::find(lines.begin(), lines.end(), "over") != lines.end();
    }));
    for (const std::string& line : RoundLines())
        EXPECT_TRUE(line.rfind("mismatch", 0) != 0 && line.rfind("error", 0) != 0) << line;
}

// A client that comes into a running round rebuilds the table from the game data and takes up
// the phase the round is in: piao, bao, steal, continue and the drawn-card decision.
struct RebuildCase
{
    const char* scenario;
    int phase;
    int32_t CCardTable::*button;  // what the player presses, or null where the client acts alone
    const char* request;          // the request that takes the round on
    int handCards;                // my cards in the hand, the held drawn card and the melds
    int drawnCards;
    int meldCards;
    int32_t playedCard;           // the card the player plays after it
};

void PrintTo(const RebuildCase& road, std::ostream* out) { *out << road.scenario; }

class LongCardRebuildTest : public LongCardRoadsTest, public ::testing::WithParamInterface<RebuildCase>
{
};

TEST_P(LongCardRebuildTest, LongCardRoads_RebuildsTheTableInTheRoundsPhase)
{
    const RebuildCase& road = GetParam();
    CCardTable* table = EnterScenario("yorv", road.scenario);
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->GetPhase() == road.phase; })) << Where() << " phase " << table->GetPhase();
    EXPECT_EQ(CountInState(kMyChair, kCardInHand), road.handCards);
    EXPECT_EQ(CountInState(kMyChair, kCardDrawn), road.drawnCards);
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), road.meldCards);
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
    if (road.button) {
        ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->*road.button); })) << Where();
        ASSERT_TRUE(PressUntil(table->*road.button, road.request)) << Where();
    } else {
        ASSERT_TRUE(Reached(road.request)) << Where();
    }
    ASSERT_TRUE(PlayByClick(road.playedCard, "await play card=" + std::to_string(road.playedCard))) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    EXPECT_TRUE(ChatShows("黄牌！")) << ChatText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LongCardRebuildTest,
    ::testing::Values(
        // Nothing dealt yet: the piao buttons; the deal follows the choices.
        RebuildCase{"rebuild-piao", PHASE_PIAO, &CCardTable::m_NoPiaoButton, "await piao piao=0", 0, 0, 0, 13},
        RebuildCase{"rebuild-bao", PHASE_BAO_AFTER_EXTRA_CARD, &CCardTable::m_PassButton, "await bao bao=0", 12, 0, 0,
                    13},
        // The banker's extra card is not dealt before his bao decision: it comes with its id after it.
        RebuildCase{"rebuild-bao-before", PHASE_BAO_BEFORE_EXTRA_CARD, &CCardTable::m_PassButton, "await bao bao=0",
                    11, 0, 0, 13},
        RebuildCase{"rebuild-steal", PHASE_STEAL, &CCardTable::m_PassButton, "await steal", 12, 0, 0, 13},
        // The exposed 5s of the peng; the client asks for its card by itself.
        RebuildCase{"rebuild-continue", PHASE_WAIT_CONTINUE, nullptr, "await continue", 9, 0, 3, 12},
        RebuildCase{"rebuild-drawn", PHASE_DRAWN_DECISION, &CCardTable::m_PassButton, "await pass-drawn card=30", 9, 1,
                    3, 12}),
    [](const ::testing::TestParamInfo<RebuildCase>& info) {
        std::string name = info.param.scenario;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The banker's card held apart for his bao comes back in the game data: the rebuilt table holds
// one of his cards apart, as face down as the rest of his hand, and his play of it lays it open.
TEST_F(LongCardRoadsTest, LongCardRoads_RebuildKeepsTheBankersBaoCardApartAndFaceDown)
{
    CCardTable* table = EnterScenario("yorv", "rebuild-banker-bao");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PassButton); })) << Where();
    EXPECT_EQ(IdsInState(0, kCardDrawn), std::vector<int32_t>{kNoCard});
    EXPECT_EQ(FaceUpInState(0, kCardDrawn), 0);
    EXPECT_EQ(CountInState(0, kCardInHand), 11);
    EXPECT_EQ(FaceUpInState(0, kCardInHand), 0);
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await bao bao=0")) << Where();
    ASSERT_TRUE(Reached("send played seat=0 card=23")) << Where();
    EXPECT_TRUE(RunUntil([&] { return IdsInState(0, kCardOnTable) == std::vector<int32_t>{23}; })) << Where();
    EXPECT_EQ(CountInState(0, kCardDrawn) + CountInState(0, kCardInHand), 11);
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
}

// Leaving a running round: the window's close asks the server whether a game runs, and as it
// does the exit dialog asks the player. Keeping on plays on; asking the others sends the exit
// request with the reason typed and plays on; forcing the exit leaves the table and ends the
// program.
TEST_F(LongCardRoadsTest, LongCardRoads_ExitDialogMidRoundKeepsPlayingAsksAndForcesTheExit)
{
    CCardTable* table = StartRound("exit-mid-round");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();

    int shown = 0;
    WhenExitDialogShows([&](CExitRequestDlg& dialog) {
        ++shown;
        EXPECT_TRUE(dialog.ForceExitButton()->isVisible());
        ClickWidget(dialog.KeepPlayingButton());
    });
    PressExitButton();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(StepTaken("await exit"));

    WhenExitDialogShows([&](CExitRequestDlg& dialog) {
        ++shown;
        EXPECT_EQ(dialog.AskButton()->text(), QString::fromUtf8("请求退出(2)"));
        TypeInto(dialog.ReasonEdit(), "home");
        ClickWidget(dialog.AskButton());
    });
    PressExitButton();
    EXPECT_EQ(shown, 2);
    ASSERT_TRUE(Reached("await exit reason=home")) << Where();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(ChatShows("player1请求退出")) << ChatText().toStdString();
    EXPECT_TRUE(ChatShows("拒绝")) << ChatText().toStdString();

    // The round goes on.
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play", "exit", "peng", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 3);

    // One request is left: the dialog offers it once more; the player forces his way out.
    WhenExitDialogShows([&](CExitRequestDlg& dialog) {
        ++shown;
        EXPECT_EQ(dialog.AskButton()->text(), QString::fromUtf8("请求退出(1)"));
        ClickWidget(dialog.ForceExitButton());
    });
    PressExitButton();
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(RunUntil([&] { return !frame->isVisible(); }));
    // The table is left (the server checks the leave record) and the lobby hears of the exit.
    EXPECT_TRUE(RunUntil([&] {
        return session.Output(CSessionHarness::Source::Server).find("layout-ok 201120") != std::string::npos;
    })) << session.Transcript();
    EXPECT_NE(std::find(lobby.copyDataKinds.begin(), lobby.copyDataKinds.end(), uint32_t(COPYDATA_GAME_EXIT)),
              lobby.copyDataKinds.end());
    const std::string server = session.Output(CSessionHarness::Source::Server);
    EXPECT_EQ(server.find("layout-error"), std::string::npos) << server;
    EXPECT_EQ(server.find("round mismatch"), std::string::npos) << server;
}

}  // namespace
