// The long-card table's action buttons as a claim shows them: the offered ones only, in the order
// pass, steal, chi, peng, gang, gang onto a triplet, hu, bao, each one 50 pixels right of the
// one before, in a row above my seat's clock; the others hidden.
#include "support/CardTableFixture.h"

#include "engine/controls/SpriteButton.h"
#include "engine/screen/Entity.h"
#include "game/SeatControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace card_test {
namespace {

class CardTableActionButtonsTest : public CCardTableFixture
{
protected:
    // The buttons in the order they take their places.
    std::vector<int32_t> Buttons() const
    {
        return {table->m_PassButton, table->m_StealButton,       table->m_ChiButton, table->m_PengButton,
                table->m_GangButton, table->m_GangExposedButton, table->m_HuButton,  table->m_BaoButton};
    }
};

TEST_F(CardTableActionButtonsTest, CardTable_ShowActionButtonsPlacesTheOfferedOnesInOrderAboveMyClock)
{
    Launch(1);
    const EnginePoint clock = table->GetSeat(1)->GetClockPos();
    struct Case
    {
        uint32_t flags;
        std::vector<int> places;  // per button of Buttons(), 0 when hidden
    };
    const Case cases[] = {
        {0x4 | 0x10, {1, 0, 0, 0, 0, 0, 2, 0}},
        {0x2 | 0x1 | 0x4, {1, 0, 2, 3, 0, 0, 0, 0}},
        {0x2000 | 0x100 | 0x8, {0, 1, 0, 0, 0, 2, 0, 3}},
        {0xFFFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        EXPECT_EQ(table->ShowActionButtons(c.flags), 1);
        const std::vector<int32_t> buttons = Buttons();
        for (size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(i);
            const int place = c.places[i];
            EXPECT_EQ(table->IsShown(buttons[i]), place != 0);
            if (place == 0)
                continue;
            CSpriteButton* button = table->GetSpriteButton(buttons[i]);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->GetEntity()->GetX(), clock.x - 125 + 50 * place);
            EXPECT_EQ(button->GetEntity()->GetY(), clock.y - 126);
        }
    }
    // Nothing offered: the row stays as it was.
    EXPECT_EQ(table->ShowActionButtons(0), 0);
    for (int32_t id : Buttons())
        EXPECT_TRUE(table->IsShown(id));
}

TEST_F(CardTableActionButtonsTest, CardTable_PlaceActionButtonFollowsMyClock)
{
    // My seat's clock lies elsewhere on a larger screen and for another chair; the row follows it.
    Launch(3, false, false, 1280, 960);
    const EnginePoint clock = table->GetSeat(3)->GetClockPos();
    table->PlaceActionButton(4, table->m_HuButton);
    CSpriteButton* hu = table->GetSpriteButton(table->m_HuButton);
    ASSERT_NE(hu, nullptr);
    EXPECT_TRUE(table->IsShown(table->m_HuButton));
    EXPECT_EQ(hu->GetEntity()->GetX(), clock.x + 75);
    EXPECT_EQ(hu->GetEntity()->GetY(), clock.y - 126);
}

}  // namespace
}  // namespace card_test
