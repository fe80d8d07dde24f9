// The card table starts in a headless host with a complete skin.
#include "support/CardTableFixture.h"

#include "game/SeatControl.h"

using namespace card_test;

namespace {

using CardTableSmokeTest = CCardTableFixture;

TEST_F(CardTableSmokeTest, LaunchesWithEverySeatAndCard)
{
    Launch(2);
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table->GetSeat(seat), nullptr);
    EXPECT_EQ(table->CountFreeCards(), 84);
    Run(100);
    EXPECT_GT(host->FramesDrawn(), 0);
}

}  // namespace
