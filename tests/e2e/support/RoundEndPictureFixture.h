// The round's end as the pane presents it, at the desktop size of the test program: the poker
// round that ends on a discard while a replacement card still comes in behind the gate, and
// what stands over the result box then.
#pragma once

#include "support/TablePictureFixture.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/PlaneEntity.h"
#include "game/CardControl.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardTable.h"
#include "game/poker/PokerGameStateStore.h"
#include "game/poker/PokerSeatLayout.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace card_program_test {

template <class TCardApp, int kScreenWidth, int kScreenHeight>
class CRoundEndPictureFixture : public CTablePictureFixture<TCardApp, kScreenWidth, kScreenHeight>
{
protected:
    using Base = CTablePictureFixture<TCardApp, kScreenWidth, kScreenHeight>;
    using Base::app;

    // A step of the road: false (and the test's failure, with where the round stands) when it
    // was not taken.
    bool RoadGoesOn(bool done)
    {
        EXPECT_TRUE(done) << Base::Where();
        return done;
    }

    // zemb-discard-win up to the result box: seat 3 pengs and plays at once while its
    // replacement card still comes in, and I win on that play.
    CCardTable* PlayDiscardWinToTheEnd()
    {
        CCardTable* table = Base::EnterScenario("zemb", "zemb-discard-win");
        if (!table)
            return nullptr;
        if (!RoadGoesOn(Base::PressUntil(table->m_StartButton, "await ready")) ||
            !RoadGoesOn(Base::RunUntil([&] { return table->IsShown(table->m_StealButton); })) ||
            !RoadGoesOn(Base::ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 2; })) ||
            !RoadGoesOn(Base::PressUntil(table->m_StealButton, "await steal")) ||
            !RoadGoesOn(Base::PlayByClick(9, "await play card=9")) || !RoadGoesOn(Base::PressUntil(table->m_PengButton, "await peng")) ||
            !RoadGoesOn(Base::PlayByClick(28, "await play card=28")) || !RoadGoesOn(Base::PressUntil(table->m_HuButton, "await hu")) ||
            !RoadGoesOn(Base::Reached("send end")) ||
            !RoadGoesOn(Base::RunUntil([&] { return table->GetPhase() == PHASE_ROUND_OVER; })))
            return nullptr;
        return table;
    }

    // yorv's banker-win: the banker's dealt hand wins at once; once the result box stands, the
    // player closes it with its OK button (the box lies over the table's middle row).
    CCardTable* PlayBankerWinAndCloseTheBox(const std::string& name)
    {
        CCardTable* table = PlayBankerWinToTheBox();
        if (!table)
            return nullptr;
        Base::ResultBoxPicture(name);
        if (!RoadGoesOn(Base::RunUntil([&] { return !Base::Engine()->Scene().IsEntityAnimating(table->m_ResultBox); })) ||
            !RoadGoesOn(Base::ClickButton(table->m_ResultOkButton)) ||
            !RoadGoesOn(Base::RunUntil([&] { return !Base::ResultBoxShown() && table->IsShown(table->m_StartButton); })))
            return nullptr;
        return table;
    }

    // The share of the area's pixels in which the pane does not show what the result box's
    // canvas holds there (its picture and what the table drew into it), the OK button and the
    // box's see-through pixels left out: what stands over the box there. A table shown shrunk
    // is read back through the same scaling, so neighbouring pixels blend: a few differ. With
    // plainOnly, only the pixels of the canvas's plain ground count (each like its four
    // neighbours), which that blending leaves as they are: for a box shown shrunk, whose fine
    // detail the pane's scaling blends throughout.
    double CoveredInTheBox(const QImage& shown, const QRect& area, bool plainOnly = false)
    {
        CCardTable* table = app.GetTableObject();
        CEntity* plane = table->GetEntityOf(table->m_ResultBox);
        const CPlaneRecord* canvas = plane ? CPlaneEntity::Record(*plane) : nullptr;
        if (!canvas)
            return 1.0;
        const EngineGameSet& set = Base::Engine()->GameSet();
        const EntityTransform& at = plane->Transform();
        const int boxLeft = at.screenX - (canvas->Width() + 1) / 2;
        const int boxTop = at.screenY - (canvas->Height() + 1) / 2;
        CEntity* okEntity = table->GetControlEntity(table->m_ResultOkButton);
        const QRect ok = okEntity ? Base::AreaOf(okEntity->GetId()).adjusted(-2, -2, 2, 2) : QRect();
        const QRect inside = area.intersected(Base::AreaOf(table->m_ResultBox).adjusted(2, 2, -2, -2)).intersected(shown.rect());
        int64_t counted = 0;
        int64_t covered = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (ok.contains(x, y))
                    continue;
                const int lx = set.deviceWidth ? int(int64_t(x) * set.logicalWidth / set.deviceWidth) - boxLeft : x;
                const int ly = set.deviceHeight ? int(int64_t(y) * set.logicalHeight / set.deviceHeight) - boxTop : y;
                if (lx < 0 || ly < 0 || lx >= canvas->Width() || ly >= canvas->Height())
                    continue;
                const auto at = [&](int cx, int cy) {
                    cx = std::clamp(cx, 0, canvas->Width() - 1);
                    cy = std::clamp(cy, 0, canvas->Height() - 1);
                    return std::as_const(*canvas).Pixels()[size_t(cy) * size_t(canvas->Width()) + size_t(cx)] & 0xFFFFFF;
                };
                const uint32_t colour = at(lx, ly);
                if (colour == 0xFF00FF)
                    continue;  // see-through: the table shows through the box there
                if (plainOnly && (at(lx - 1, ly) != colour || at(lx + 1, ly) != colour || at(lx, ly - 1) != colour ||
                                  at(lx, ly + 1) != colour))
                    continue;
                ++counted;
                covered += SameColour(colour, shown.pixel(x, y) & 0xFFFFFF) ? 0 : 1;
            }
        return counted ? double(covered) / double(counted) : 0.0;
    }

    // The cards the table shows now (the pile's own cards left out), by their areas on the pane.
    std::vector<std::pair<CCardControl*, QRect>> ShownCards()
    {
        CCardTable* table = app.GetTableObject();
        std::vector<std::pair<CCardControl*, QRect>> cards;
        for (int slot = 0; slot < 84; ++slot)
            if (CCardControl* card = table->GetCard(slot);
                card && card->m_State != kCardFree && Base::Visible(card->GetEntityId()))
                cards.emplace_back(card, Base::AreaOf(card->GetEntityId()));
        return cards;
    }

    // What the player needs beside the cards stands clear of every card: the base score and
    // silver with their captions, and the start button while it shows.
    void ExpectNoCardOverTheCornerOrTheStart(const std::string& name)
    {
        CCardTable* table = app.GetTableObject();
        const QImage shown = Base::Picture(400);
        Base::Save(shown, name);
        std::vector<std::pair<std::string, QRect>> needed = {{"base score", Base::AreaOf(table->m_BaseScorePlane)},
                                                             {"base silver", Base::AreaOf(table->m_BaseSilverPlane)}};
        if (table->IsShown(table->m_StartButton))
            if (CEntity* start = table->GetControlEntity(table->m_StartButton))
                needed.emplace_back("start button", Base::AreaOf(start->GetId()));
        const auto cards = ShownCards();
        ASSERT_FALSE(cards.empty());
        for (const auto& [what, area] : needed) {
            ASSERT_FALSE(area.isEmpty()) << what;
            for (const auto& [card, at] : cards)
                EXPECT_FALSE(area.intersects(at))
                    << "a card of seat " << card->m_OwnerSeat << " (state " << card->m_State << ") at (" << at.x() << ", "
                    << at.y() << ") covers the " << what << " at (" << area.x() << ", " << area.y() << ")";
        }
    }

    // yorv's banker-win up to the result box, left standing.
    CCardTable* PlayBankerWinToTheBox()
    {
        CCardTable* table = Base::EnterScenario("yorv", "banker-win");
        if (!table)
            return nullptr;
        if (!RoadGoesOn(Base::PressUntil(table->m_StartButton, "await ready")) ||
            !RoadGoesOn(Base::PressUntil(table->m_NoPiaoButton, "await piao")) || !RoadGoesOn(Base::Reached("send end")))
            return nullptr;
        return table;
    }

    // With the result box standing, every hand (the revealed ones and my own), the melds and the
    // base values lie clear of the box, and the picture shows each seat's cards there (their
    // light faces), not the box.
    void ExpectResultBoxClearOfTheHands(const std::string& name)
    {
        CCardTable* table = app.GetTableObject();
        Base::ResultBoxPicture(name);
        ASSERT_TRUE(Base::RunUntil([&] { return !Base::Engine()->Scene().IsEntityAnimating(table->m_ResultBox); }));
        const QImage shown = Base::Picture(600);
        Base::Save(shown, name + "_box_clear");
        const QRect box = Base::AreaOf(table->m_ResultBox).adjusted(2, 2, -2, -2);
        ASSERT_FALSE(box.isEmpty());
        for (const auto& [what, plane] : {std::pair{"base score", table->m_BaseScorePlane}, std::pair{"base silver", table->m_BaseSilverPlane}})
            EXPECT_FALSE(box.intersects(Base::AreaOf(plane))) << "the result box covers the " << what;
        std::array<QRect, 4> seatAreas{};
        for (const auto& [card, at] : ShownCards()) {
            if (card->m_OwnerSeat < 0 || card->m_State == kCardDiscarded || card->m_State == kCardOnTable)
                continue;
            EXPECT_FALSE(box.intersects(at)) << "the result box covers a card of seat " << card->m_OwnerSeat << " (state "
                                             << card->m_State << ") at (" << at.x() << ", " << at.y() << ")";
            seatAreas[size_t(card->m_OwnerSeat & 3)] |= at;
        }
        const auto light = [](QRgb pixel) { return qRed(pixel) >= 215 && qGreen(pixel) >= 205 && qBlue(pixel) >= 170; };
        for (int seat = 0; seat < 4; ++seat) {
            const QRect area = seatAreas[size_t(seat)].intersected(shown.rect());
            if (area.isEmpty())
                continue;
            int64_t whites = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    whites += light(shown.pixel(x, y)) ? 1 : 0;
            EXPECT_GT(double(whites) / double(area.width() * area.height()), 0.2)
                << "seat " << seat << "'s cards do not show in the picture";
        }
    }

    // A table too low for the whole result box between the top seat's revealed hand and mine
    // shows it shrunk there: every hand, the base values and the start button in view (as
    // above), the box evenly shrunk to no less than three fifths (its texts still read), nothing
    // over it, and its OK button at its foot.
    void ExpectShrunkResultBoxClearOfTheHands(const std::string& name)
    {
        CCardTable* table = app.GetTableObject();
        const PictureInfo* whole = CResourceManager::Instance().GetPicture(table->GetObject(table->Layout().resultBoxPicture));
        ASSERT_NE(whole, nullptr);
        ExpectResultBoxClearOfTheHands(name);
        const QImage shown = Base::Picture(300);
        CEntity* plane = table->GetEntityOf(table->m_ResultBox);
        const CPlaneRecord* canvas = plane ? CPlaneEntity::Record(*plane) : nullptr;
        ASSERT_NE(canvas, nullptr);
        EXPECT_LT(canvas->Width(), int32_t(whole->width)) << "the box stands at its whole size";
        EXPECT_GE(canvas->Width() * 5, int32_t(whole->width) * 3 - 5);
        EXPECT_GE(canvas->Height() * 5, int32_t(whole->height) * 3 - 5);
        EXPECT_NEAR(double(canvas->Width()) / whole->width, double(canvas->Height()) / whole->height, 0.01)
            << "the box is shrunk unevenly";
        const QRect box = Base::AreaOf(table->m_ResultBox);
        EXPECT_LT(CoveredInTheBox(shown, box, true), 0.05) << "something stands over the box";
        CEntity* okEntity = table->GetControlEntity(table->m_ResultOkButton);
        ASSERT_NE(okEntity, nullptr);
        const QRect ok = Base::AreaOf(okEntity->GetId());
        EXPECT_TRUE(box.contains(ok)) << "the OK button stands outside the box";
        EXPECT_GT(ok.top(), box.top() + box.height() * 3 / 4) << "the OK button left the box's foot";
    }

    // zemb's discard win: the cannon at the discarder (the top seat), upright after its turn,
    // stands clear of the box, which keeps at least that many hundredths of its size.
    void ExpectTheCannonInView(int smallestPercent)
    {
        CCardTable* table = app.GetTableObject();
        auto* store = dynamic_cast<CPokerGameStateStore*>(app.GetGameState());
        ASSERT_NE(store, nullptr);
        CSeatControl* discarder = table->GetSeat(store->GetDiscardSeat());
        ASSERT_NE(discarder, nullptr);
        EXPECT_EQ(discarder->m_Side, kSideTop);
        CResourceManager& resources = CResourceManager::Instance();
        const PictureInfo* cannon = resources.GetPicture(table->GetObject(CPokerCardTable::kSlotCannon));
        const PictureInfo* whole = resources.GetPicture(table->GetObject(CPokerCardTable::kSlotResultBox));
        ASSERT_TRUE(cannon && whole);
        const EnginePoint at = PokerEffectPos(discarder->Geometry(), 1);
        const int width = int(cannon->width);
        const int height = int(cannon->height);
        const QRect drawn = Base::LogicalToDevice(QRect(at.x - (width + 1) / 2, at.y - (height + 1) / 2, width, height));
        const QRect box = Base::AreaOf(table->m_ResultBox);
        EXPECT_FALSE(box.intersects(drawn)) << "the box at (" << box.x() << ", " << box.y() << ") covers the cannon at ("
                                            << drawn.x() << ", " << drawn.y() << ")";
        CEntity* plane = table->GetEntityOf(table->m_ResultBox);
        const CPlaneRecord* canvas = plane ? CPlaneEntity::Record(*plane) : nullptr;
        ASSERT_NE(canvas, nullptr);
        EXPECT_GE(canvas->Width() * 100, int(whole->width) * smallestPercent - 100);
        EXPECT_GE(canvas->Height() * 100, int(whole->height) * smallestPercent - 100);
    }

    // The OK button of the box as it stands closes it.
    void ExpectOkClosesTheResultBox()
    {
        CCardTable* table = app.GetTableObject();
        ASSERT_TRUE(Base::ClickButton(table->m_ResultOkButton)) << Base::Where();
        EXPECT_TRUE(Base::RunUntil([&] { return !Base::ResultBoxShown(); })) << "OK left the box standing";
    }

    // The round ended while seat 3's replacement card came in: once that card is in and the
    // box stands, no turn clock shows anywhere, and none over the box where a seat's clock
    // stands.
    void ExpectNoClockOverTheResult(const std::string& name)
    {
        CCardTable* table = PlayDiscardWinToTheEnd();
        ASSERT_NE(table, nullptr) << Base::session.Transcript();
        const QImage boxShown = Base::ResultBoxPicture(name);
        // The replacement card's last step comes after the box (it waits behind the card's
        // flight); the box stands still from here on.
        const QImage later = Base::Picture(3000);
        Base::Save(later, name + "_result_box_later");
        const int32_t clock = table->GetObject(CCardTable::kTurnClockSlot);
        EXPECT_FALSE(table->IsShown(clock)) << "the turn clock shows at the round's end";
        for (int seat = 0; seat < 4; ++seat) {
            CSeatControl* control = table->GetSeat(seat);
            ASSERT_NE(control, nullptr);
            const EnginePoint at = control->GetClockPos();
            const QRect area = Base::LogicalToDevice(QRect(at.x - 30, at.y - 20, 60, 40));
            EXPECT_LT(CoveredInTheBox(later, area), 0.05) << "something stands over the result box at seat " << seat
                                                         << "'s clock";
            EXPECT_LT(Base::ChangedShare(boxShown, later, area), 0.01) << "seat " << seat << "'s clock place changed";
        }
    }
};

}  // namespace card_program_test
