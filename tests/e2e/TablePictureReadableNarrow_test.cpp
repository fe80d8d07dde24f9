// What the player reads on a 1024 x 768 desktop, the narrowest the table is laid out 1:1 for:
// the player list's realistic rows whole in the side column.
#include "support/PlayerListPicture.h"

#include "game/CardGameAppQt.h"

#include <gtest/gtest.h>

namespace {

using namespace card_program_test;

using ReadablePlayerListNarrowTest = CPlayerListPictureFixture<CCardGameApp, 1024, 768>;

// About 230 pixels: the names (beside smaller portraits), levels and silver; the others give way.
TEST_F(ReadablePlayerListNarrowTest, PlayerListReadable_NamesLevelsAndSilverWholeAt1024)
{
    ExpectPlayerListReadable("1024", {"用户名", "级别", "银子"});
}

} // namespace
