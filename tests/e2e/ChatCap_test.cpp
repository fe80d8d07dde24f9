// The chat of a long session: the program at its table receives far more chat lines from the
// server than its chat view keeps; the view holds at most its cap, the oldest lines went and
// the newest are shown.
#include "support/CardProgramFixture.h"

#include "game/CardChatPane.h"
#include "game/CardGameApp.h"
#include "game/MainFrame.h"
#include "shell/ChatRichEdit.h"

#include <QScrollBar>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace card_program_test;

class ChatCapTest : public CCardProgramFixture<CCardGameApp>
{
};

TEST_F(ChatCapTest, ChatCap_LongSessionKeepsTheNewestLinesUpToTheCap)
{
    UseTestSkin();
    ASSERT_NE(EnterTable(), nullptr);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    CChatView* chat = mainFrame->GetCardChatPane();
    ASSERT_NE(chat, nullptr);
    CChatRichEdit& view = chat->GetChatView();

    // Player 102 on chair 2 talks and talks.
    const int lines = kChatMaxLines + 300;
    for (int i = 0; i < lines; ++i)
        ASSERT_TRUE(session.ServerCommand("notify chat 102 2 line" + std::to_string(i) + "end"))
            << session.Transcript();
    const std::string last = "line" + std::to_string(lines - 1) + "end";
    ASSERT_TRUE(RunUntil([&] { return view.document()->toPlainText().contains(QString::fromStdString(last)); }))
        << session.Transcript();

    EXPECT_LE(view.LineCount(), kChatMaxLines);
    EXPECT_GE(view.LineCount(), kChatMaxLines - 1);
    const QString text = view.document()->toPlainText();
    EXPECT_FALSE(text.contains("line0end"));
    EXPECT_FALSE(text.contains("line299end"));
    EXPECT_TRUE(text.contains("line" + QString::number(lines - kChatMaxLines + 10) + "end"));
    // The view still follows the newest line.
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

}  // namespace
