// What the player sees on the table, read back from the picture the table pane presents (its
// painted frame), while both programs play the test server's scenario rounds and the player
// acts with the mouse and the chat box: the ready signs leave at the round start, the piao and
// bao marks come when chosen, the base score and silver stand in their corner, the draw-game
// picture and the engine's tips lie over the cards, the result box's parts keep their places.
// An area is compared with itself before and after a step, and with what a full redraw of the
// same scene shows: a change the screen did not take leaves the two apart.
#include "support/RoundEndPictureFixture.h"
#include "support/TablePictureFixture.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/RenderLayer.h"
#include "game/CardGameAppQt.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "game/poker/PokerCardTableResultLayout.h"
#include "game/poker/PokerGameStateStore.h"
#include "platform/Gbk.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class TablePictureLongCardTest : public CTablePictureFixture<CCardGameApp>
{
};

class TablePicturePokerTest : public CTablePictureFixture<CPokerCardGameApp>
{
};

TEST_F(TablePictureLongCardTest, ReadySignHidden_AtTheRoundStartTheSignsLeaveThePicture)
{
    CCardTable* table = EnterScenario("yorv", "ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ExpectReadySignsLeave([&] { return table->IsShown(table->m_NoPiaoButton); }, "yorv");
}

TEST_F(TablePicturePokerTest, ReadySignHidden_AtTheRoundStartTheSignsLeaveThePicture)
{
    CCardTable* table = EnterScenario("zemb", "zemb-ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    // Over my hand once it is dealt.
    ExpectReadySignsLeave([&] { return CountInState(kMyChair, kCardInHand) >= 8; }, "zemb");
}

TEST_F(TablePictureLongCardTest, BaseValuesShown_InTheCornerFromTheRoundStart)
{
    QImage before, started;
    ASSERT_TRUE(StartLongCardRound("bao", before, started)) << Where() << session.Transcript();
    Save(started, "yorv_base_values");
    ExpectBaseValuesShown(before, started);
}

TEST_F(TablePicturePokerTest, BaseValuesShown_InTheCornerFromTheRoundStart)
{
    CCardTable* table = EnterScenario("zemb", "zemb-draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    const QImage before = Picture();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardInHand) >= 8; })) << Where();
    const QImage started = Picture(800);
    Save(started, "zemb_base_values");
    ExpectBaseValuesShown(before, started);
}

// My piao mark and seat 0's (on the left) come when we take piao.
TEST_F(TablePictureLongCardTest, SeatMarksShown_PiaoMarksComeWhenChosen)
{
    CCardTable* table = EnterScenario("yorv", "claims");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PiaoButton); })) << Where();
    const QImage before = Picture();
    ASSERT_TRUE(PressUntil(table->m_PiaoButton, "await piao")) << Where();
    ASSERT_TRUE(RunUntil([&] { return Visible(Seat(kMyChair)->m_PiaoMarkId) && Visible(Seat(0)->m_PiaoMarkId); }))
        << Where();
    const QImage chosen = Picture(800);
    const QImage redrawn = FullRedrawPicture();
    Save(chosen, "yorv_piao_marks");
    for (int seat : {kMyChair, 0}) {
        const QRect mark = AreaOf(Seat(seat)->m_PiaoMarkId);
        EXPECT_GT(ChangedShare(before, chosen, mark), 0.2) << "seat " << seat;
        EXPECT_LT(ChangedShare(chosen, redrawn, mark), 0.01) << "seat " << seat;
    }
}

// My bao mark comes by my name when I report a card.
TEST_F(TablePictureLongCardTest, SeatMarksShown_BaoMarkComesWhenDeclared)
{
    CCardTable* table = EnterScenario("yorv", "bao");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_BaoButton); })) << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await bao bao=0")) << Where();
    ASSERT_TRUE(RunUntil([&] {
        return table->GetPhase() == PHASE_BAO_AFTER_EXTRA_CARD && table->IsShown(table->m_BaoButton);
    })) << Where();
    const QImage before = Picture();
    ASSERT_TRUE(ClickButton(table->m_BaoButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(13); }, "await bao bao=1")) << Where();
    ASSERT_TRUE(RunUntil([&] { return Visible(Seat(kMyChair)->m_BaoMarkId); })) << Where();
    const QImage chosen = Picture(800);
    const QImage redrawn = FullRedrawPicture();
    Save(chosen, "yorv_bao_mark");
    const QRect mark = AreaOf(Seat(kMyChair)->m_BaoMarkId);
    EXPECT_GT(ChangedShare(before, chosen, mark), 0.2);
    EXPECT_LT(ChangedShare(chosen, redrawn, mark), 0.01);
}

// The draw game's picture lies over the undealt cards the round's end turns up and the frame
// behind them: its letters' commonest colour (their outline) shows across the cards.
TEST_F(TablePicturePokerTest, DrawPictureOnTop_OverTheRevealedCards)
{
    CCardTable* table = EnterScenario("zemb", "zemb-draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ASSERT_TRUE(RunUntil([&] { return DrawEffectShown() && CountInState(-1, kCardLeftover) > 0; })) << Where();
    const QImage shown = Picture(1500);
    Save(shown, "zemb_draw");
    const QRect picture = AreaOf(table->m_DrawGameImage);
    const PictureInfo* drawGame = CResourceManager::Instance().GetPicture(table->GetObject(CPokerCardTable::kSlotDrawGame));
    ASSERT_NE(drawGame, nullptr);
    const QRgb letters = CommonestColour(*drawGame);
    int64_t over = 0;
    int64_t checked = 0;
    for (int slot = 0; slot < 56; ++slot) {
        CCardControl* card = table->GetCard(slot);
        if (!card || card->m_State != kCardLeftover || card->m_OwnerSeat != -1)
            continue;
        const QRect both = AreaOf(card->m_SpriteId).intersected(picture);
        checked += both.isEmpty() ? 0 : 1;
        for (int y = both.top(); y <= both.bottom(); ++y)
            for (int x = both.left(); x <= both.right(); ++x)
                over += SameColour(shown.pixel(x, y), letters) ? 1 : 0;
    }
    ASSERT_GT(checked, 0) << "no undealt card lies under the picture";
    // Under the cards the picture's letters would leave a few hundred such pixels at most.
    EXPECT_GT(over, 2000) << "the draw picture's letters do not show over the undealt cards";
}

// The /showsystem tip typed while the draw picture shows lies over it, and its 系统内存 line
// gives the bytes of the table's resources (a number as long as theirs, not a single 0).
TEST_F(TablePictureLongCardTest, SystemTipOnTop_OverTheDrawPictureWithTheResourceBytes)
{
    CCardTable* table = EnterScenario("yorv", "draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ASSERT_TRUE(RunUntil([&] { return DrawEffectShown(); })) << Where();
    const QImage before = Picture(1500);
    Save(before, "yorv_draw");
    const std::vector<int32_t> planesBefore = VisiblePlanes();
    TypeChatLine("/showsystem");
    // The tip: the largest plane that came with the line.
    int32_t tip = 0;
    ASSERT_TRUE(RunUntil([&] {
        int64_t largest = 0;
        for (int32_t id : VisiblePlanes()) {
            CEntity* plane = Engine()->Scene().GetEntity(id);
            const int64_t size = int64_t(plane->GetWidth()) * plane->GetHeight();
            if (std::find(planesBefore.begin(), planesBefore.end(), id) == planesBefore.end() && size > largest) {
                tip = id;
                largest = size;
            }
        }
        return tip != 0;
    }));
    // The tip fades in to full strength and stays until its OK.
    ASSERT_TRUE(RunUntil([&] {
        CEntity* plane = Engine()->Scene().GetEntity(tip);
        return plane && plane->GetAlpha() >= 1.0;
    }));
    const QImage shown = Picture(600);
    Save(shown, "yorv_system_tip");
    const QRect tipArea = AreaOf(tip);
    const QRect drawArea = AreaOf(table->m_DrawGameImage);
    ASSERT_TRUE(tipArea.intersects(drawArea)) << "the tip and the picture do not meet: " << tipArea.left() << ","
                                              << tipArea.top() << " " << tipArea.width() << "x" << tipArea.height()
                                              << " and " << drawArea.left() << "," << drawArea.top() << " "
                                              << drawArea.width() << "x" << drawArea.height();
    // The picture's letters showed there before the tip came and show nowhere on the tip now
    // (its ground, text and numbers hold no such yellow).
    int64_t lettersBefore = 0;
    int64_t lettersOnTip = 0;
    for (int y = drawArea.top(); y <= drawArea.bottom(); ++y)
        for (int x = drawArea.left(); x <= drawArea.right(); ++x)
            if (tipArea.contains(x, y)) {
                lettersBefore += IsLetterYellow(before.pixel(x, y)) ? 1 : 0;
                lettersOnTip += IsLetterYellow(shown.pixel(x, y)) ? 1 : 0;
            }
    ASSERT_GT(lettersBefore, 100) << "the draw picture's letters do not show";
    EXPECT_EQ(lettersOnTip, 0) << "the draw picture lies over the tip";

    // Its lines, each with its number in red: the 7th is the resource bytes.
    const QRect area = AreaOf(tip);
    std::vector<std::pair<int, int>> lines;  // each line's red extent (left, right)
    bool inLine = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int left = area.right() + 1;
        int right = area.left() - 1;
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsNumberRed(shown.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < left) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.push_back({left, right});
        inLine = true;
        lines.back() = {std::min(lines.back().first, left), std::max(lines.back().second, right)};
    }
    ASSERT_GE(lines.size(), 11u);
    // The widest number is the bytes: as many digits as theirs, where every other number has at
    // most three (a single 0 the narrowest).
    int narrowest = area.width();
    int widest = 0;
    for (const auto& [left, right] : lines) {
        narrowest = std::min(narrowest, right - left + 1);
        widest = std::max(widest, right - left + 1);
    }
    const uint64_t bytes = CResourceManager::Instance().TotalResourceBytes();
    const int digits = int(std::to_string(bytes).size());
    ASSERT_GE(digits, 5);
    EXPECT_GE(widest, narrowest * (digits - 1)) << "the widest number is " << widest << " pixels wide";
}

TEST_F(TablePictureLongCardTest, ResultBoxLayout_EveryPartOnTheBoxGroundAndTheButtonClear)
{
    CCardTable* table = EnterScenario("yorv", "banker-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    const QImage shown = ResultBoxPicture("yorv");
    ExpectResultBoxPartsInPlace(shown, 118);
}

// The flags' pictures of the poker box show only below the winning hand's cards.
void ExpectFlagsBelowTheHand(CPokerGameStateStore* store)
{
    ASSERT_NE(store, nullptr);
    const CPokerSeatResultView result = store->PokerSeatResult();
    const std::vector<PokerBoxCard> cards = PokerWinningHandCards(result);
    ASSERT_FALSE(cards.empty());
    const std::vector<PokerBoxMark> marks = PokerResultFlagPictures(std::max(0, result.FanCount()), result.ResultFlags());
    ASSERT_FALSE(marks.empty());
    for (const PokerBoxMark& mark : marks) {
        const PictureInfo* picture = CResourceManager::Instance().GetPictureByName(platform::Utf8ToGbk(mark.picture));
        ASSERT_NE(picture, nullptr) << mark.picture;
        ASSERT_EQ(picture->BytesPerPixel(), 4);
        for (const PokerBoxCard& card : cards)
            for (int y = std::max(card.y, mark.y); y < std::min(card.y + 96, mark.y + 80); ++y)
                for (int x = std::max(card.x, mark.x); x < std::min(card.x + 71, mark.x + 80); ++x) {
                    const uint8_t* pixel =
                        picture->pixels.get() + (size_t(y - mark.y) * picture->width + size_t(x - mark.x)) * 4;
                    const bool keyed = pixel[2] == 0xFF && pixel[1] == 0 && pixel[0] == 0xFF;
                    ASSERT_TRUE(keyed || pixel[3] == 0)
                        << mark.picture << " covers the card at (" << card.x << ", " << card.y << ")";
                }
    }
}

// The banker's dealt hand wins (天走, 60 points, 3 fans): nothing to click but start.
TEST_F(TablePicturePokerTest, ResultBoxLayout_EveryPartOnTheBoxGroundAndTheButtonClear)
{
    CCardTable* table = EnterScenario("zemb", "zemb-banker-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    const QImage shown = ResultBoxPicture("zemb_banker_win");
    ExpectResultBoxPartsInPlace(shown, CPokerCardTable::kSlotResultBox);
    ExpectFlagsBelowTheHand(dynamic_cast<CPokerGameStateStore*>(app.GetGameState()));
}

// A self-drawn win claimed with the button (全黑, 36 points, 1 fan).
TEST_F(TablePicturePokerTest, ResultBoxLayout_ASelfDrawnWinsBoxKeepsItsPlaces)
{
    CCardTable* table = EnterScenario("zemb", "zemb-self-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PlayByClick(4, "await play card=4")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=1")) << Where();
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    const QImage shown = ResultBoxPicture("zemb_self_win");
    ExpectResultBoxPartsInPlace(shown, CPokerCardTable::kSlotResultBox);
    ExpectFlagsBelowTheHand(dynamic_cast<CPokerGameStateStore*>(app.GetGameState()));
}

// The names in the result box's rows are set letter after letter, without a gap after the
// narrow ones ("pl ayer").
TEST_F(TablePictureLongCardTest, HalfWidthLatin_NamesInTheResultBoxWithoutGaps)
{
    CCardTable* table = EnterScenario("yorv", "banker-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    const QImage shown = ResultBoxPicture("yorv_names");
    const QRect box = AreaOf(table->m_ResultBox);
    for (int seat = 0; seat < 4; ++seat) {
        SCOPED_TRACE(seat);
        // The name's row: from x 80 to the score at 194, 14 rows from y 416 + 23 seat.
        const QRect row(box.left() + 80, box.top() + 416 + 23 * seat, 110, 16);
        std::vector<bool> ink;
        for (int x = row.left(); x <= row.right(); ++x) {
            bool any = false;
            for (int y = row.top(); y <= row.bottom(); ++y)
                any = any || qGray(shown.pixel(x, y)) > 150;
            ink.push_back(any);
        }
        // The gaps between the letters' columns of ink.
        std::vector<int> gaps;
        int last = -1;
        for (int x = 0; x < int(ink.size()); ++x)
            if (ink[size_t(x)]) {
                if (last >= 0 && x - last > 1)
                    gaps.push_back(x - last - 1);
                last = x;
            }
        ASSERT_GE(gaps.size(), 4u) << "no name in the row";
        EXPECT_LE(*std::max_element(gaps.begin(), gaps.end()), 3);
    }
}

// zemb: the round ends on a discard while the discarder's replacement card still comes in
// behind the gate; the card's last step brings no turn clock back over the result box.
class TablePictureRoundEndTest : public CRoundEndPictureFixture<CPokerCardGameApp, 1600, 1000>
{
};

TEST_F(TablePictureRoundEndTest, ClockHiddenAtEnd_NoTurnClockOverTheResultBox)
{
    ExpectNoClockOverTheResult("1600x1000_zemb_discard_win");
}

// The round's end with the result box at 1600x1000: the box stands where it leaves the revealed
// hands, my hand and the base values in view.
TEST_F(TablePictureRoundEndTest, NarrowTableFits_ResultBoxLeavesTheHandsInView)
{
    ASSERT_NE(PlayDiscardWinToTheEnd(), nullptr) << session.Transcript();
    ExpectResultBoxClearOfTheHands("1600x1000_zemb_box_fits");
}

// The discard win at 1600x1000: the cannon at the discarder (the top seat) stands clear of the
// box as well as the hands; the box keeps its whole size.
TEST_F(TablePictureRoundEndTest, NarrowTableFits_ResultBoxLeavesTheCannonInView)
{
    ASSERT_NE(PlayDiscardWinToTheEnd(), nullptr) << session.Transcript();
    ExpectResultBoxClearOfTheHands("1600x1000_zemb_box_cannon");
    ExpectTheCannonInView(100);
}

// The top seat's peng comes in behind the gate after the round's end: no meld pointer shows then,
// over the box or beside it.
TEST_F(TablePictureRoundEndTest, NarrowTableFits_NoMeldPointerOverTheResultBox)
{
    CCardTable* table = PlayDiscardWinToTheEnd();
    ASSERT_NE(table, nullptr) << session.Transcript();
    ResultBoxPicture("1600x1000_zemb_pointer");
    const QImage later = Picture(1500);
    Save(later, "1600x1000_zemb_pointer_later");
    EXPECT_FALSE(Visible(table->m_PointerImage)) << "the meld pointer shows at the round's end";
    const QRect pointer = AreaOf(table->m_PointerImage);
    ASSERT_FALSE(pointer.isEmpty());
    EXPECT_LT(CoveredInTheBox(later, pointer), 0.05) << "something stands over the box at the pointer's place";
}

class LongCardRoundEnd1600By1000Test : public CRoundEndPictureFixture<CCardGameApp, 1600, 1000>
{
};

TEST_F(LongCardRoundEnd1600By1000Test, NarrowTableFits_ResultBoxLeavesTheHandsInView)
{
    ASSERT_NE(PlayBankerWinToTheBox(), nullptr) << session.Transcript();
    ExpectResultBoxClearOfTheHands("1600x1000_yorv_box_fits");
}

}  // namespace
