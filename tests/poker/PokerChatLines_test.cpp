// The poker program's started line: the system tag, the name in red, and a name that cannot
// change the markup.
#include "game/poker/PokerChatLines.h"

#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"

#include <gtest/gtest.h>

namespace {

TEST(PokerChatLines, StartedLineHasTheSystemTagAndTheNameInRed)
{
    EXPECT_EQ(PokerStartedLine("bob"),
              GBK_TEXT("<c=255>[系统]：<c=16711680>bob <c=0>已经开始") + "\r\n");
}

TEST(PokerChatLines, ANameHoldingMarkupIsShownAsItsCharacters)
{
    std::string line = PokerStartedLine("x<z=3>");
    EXPECT_EQ(line.find("<z=3>"), std::string::npos);
    EXPECT_NE(line.find(EscapeChatText("x<z=3>")), std::string::npos);
}

}  // namespace
