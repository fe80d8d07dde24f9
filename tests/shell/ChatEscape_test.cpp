// Outside text in the chat markup: a name escaped with EscapeChatText opens no tag and starts no
// line of its own, so it cannot pass for a line of the system's.
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChatEscape, OutsideLineBreaks_BecomeBlanks)
{
    const std::string fake = "hi\r\n<c=255>" + GBK_TEXT("[系统]：") + "x\n";
    EXPECT_EQ(EscapeChatText(fake), "hi  " + GBK_TEXT("＜c=255>[系统]：") + "x ");
    // A GBK character is never split: neither byte can be a CR or LF.
    EXPECT_EQ(EscapeChatText(GBK_TEXT("张三") + "\r" + GBK_TEXT("李四")), GBK_TEXT("张三 李四"));
    for (const ChatSegment& segment : SplitChatMarkup(EscapeChatText(fake)))
        EXPECT_FALSE(segment.hasTag);
}

}  // namespace
