// Chat lines of the poker-deck program.
#include "game/poker/PokerChatLines.h"

#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"

// Builds a chat line, writing the name's colour in decimal (16711680) and setting colour 0 before
// the closing words.
std::string PokerStartedLine(std::string_view displayName)
{
    return GBK_TEXT("<c=255>[系统]：<c=") + std::to_string(kPokerStartedLineColour) + ">" +
           EscapeChatText(displayName) + GBK_TEXT(" <c=0>已经开始") + "\r\n";
}
