// The window takes a new size while the table offers me its buttons (a desktop gives a window
// its size some time after showing it, and a rebuilt round offers its buttons at once; a player
// may drag the window's edge): the offered buttons and the turn clock stand by my seat as the
// table lays it out at the new size, and the button still takes the click.
#include "support/TablePictureFixture.h"

#include "engine/controls/NumberWidget.h"
#include "game/CardGameAppQt.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"

#include <QImage>

namespace {

using namespace card_program_test;

class TableResizeOfferTest : public CTablePictureFixture<CCardGameApp, 1280, 800>
{
protected:
    // Where the entity stands on the table, from my seat's clock position.
    QPoint FromMyClock(int32_t entityId)
    {
        CCardTable* table = app.GetTableObject();
        CEntity* entity = Engine()->Scene().GetEntity(entityId);
        CSeatControl* mine = table->GetSeat(table->GetMyChair());
        if (!entity || !mine)
            return {};
        const EnginePoint clock = mine->GetClockPos();
        return {entity->GetX() - clock.x, entity->GetY() - clock.y};
    }
};

TEST_F(TableResizeOfferTest, ResizedWhileOffered_TheButtonsAndTheClockFollowMySeat)
{
    CCardTable* table = EnterScenario("yorv", "rebuild-bao");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_BAO_AFTER_EXTRA_CARD; })) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PassButton); })) << Where();
    const int32_t clock = table->GetObject(CCardTable::kTurnClockSlot);
    Picture(300);
    CEntity* pass = table->GetControlEntity(table->m_PassButton);
    ASSERT_NE(pass, nullptr);
    const QPoint passOffered = FromMyClock(pass->GetId());
    CSeatControl* mine = table->GetSeat(table->GetMyChair());
    ASSERT_NE(mine, nullptr);
    const EnginePoint clockBefore = mine->GetClockPos();
    const bool clockShown = table->IsShown(clock);
    CEntity* clockEntity = table->GetControlEntity(clock);

    // The player makes the window smaller: the table is laid out at the new size.
    frame->showNormal();
    frame->setGeometry(40, 40, 1100, 660);
    const QImage shown = Picture(400);
    Save(shown, "resized_offer");
    const EnginePoint clockAfter = mine->GetClockPos();
    ASSERT_NE(clockAfter.y, clockBefore.y) << "my seat did not move with the new size";

    // The pass button stands where the offer put it from my seat's clock, inside the pane.
    const QPoint passNow = FromMyClock(pass->GetId());
    EXPECT_EQ(passNow.x(), passOffered.x());
    EXPECT_EQ(passNow.y(), passOffered.y());
    const QRect area = AreaOf(pass->GetId());
    EXPECT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(area)) << "the pass button lies outside the pane";
    if (clockShown && clockEntity) {
        CSeatControl* current = table->GetSeat(table->GetGameState()->GetCurrentSeat());
        ASSERT_NE(current, nullptr);
        const EnginePoint at = current->GetClockPos();
        EXPECT_EQ(clockEntity->GetX(), at.x);
        EXPECT_EQ(clockEntity->GetY(), at.y);
    }
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await bao bao=0")) << Where();
}

}  // namespace
