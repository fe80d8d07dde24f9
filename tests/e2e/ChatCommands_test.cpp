// The chat pane of the running long-card program, typed into as a player does: a line that
// begins with "/" goes to the engine's commands and the table's own ("/showfps", "/check online"
// asks the others through the server), another slash word stays in my own chat box, plain
// text goes to the server; a web address in a received chat line opens through the program's
// link opener, which says so in the status dialog. The status dialog has its skin's look from
// the start. Being called cuts a sound that still plays short; the look-card question's sound
// waits its turn.
#include "support/CardProgramFixture.h"
#include "support/ProgramBuilt.h"

#include "game/CardChatPane.h"
#include "game/CardConnection.h"
#include "game/CardTable.h"
#include "game/MainFrame.h"
#include "game/poker/PokerCardGameApp.h"
#include "platform/Gbk.h"
#include "shell/StatusDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace card_program_test;

constexpr int kChatRequest = 201210;

// Types the text into the chat's input line, key by key, and presses Enter.
void TypeLine(CChatView& chat, const QString& text)
{
    QLineEdit* edit = chat.GetInputBox().lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(edit, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    PumpEvents();
}

class ChatCommandsTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    void SetUp() override
    {
        CCardProgramFixture<CCardGameApp>::SetUp();
        // The status dialog, as the program installs it before it starts.
        statusHost = std::make_unique<CStatusDialogHost>(std::string());
        app.SetStatusDisplay(statusHost->Queue());
    }

    CChatView* Chat() { return dynamic_cast<CMainFrame&>(*frame).GetCardChatPane(); }

    std::unique_ptr<CStatusDialogHost> statusHost;
};

TEST_F(ChatCommandsTest, SlashLinesReachTheEngineAndTheTableAndPlainTextIsSent)
{
    if (!e2e_support::ProgramBuilt(UseProgramFolder("yorv"), "the yorv program folder"))
        return;
    ASSERT_NE(EnterTable(), nullptr);
    CChatView* chat = Chat();
    ASSERT_NE(chat, nullptr);
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);

    // An engine command: the frame counter comes on, nothing is sent or shown.
    ASSERT_FALSE(table->IsShowingFps());
    TypeLine(*chat, "/showfps");
    EXPECT_TRUE(table->IsShowingFps());
    EXPECT_FALSE(chat->GetChatView().toPlainText().contains("showfps"));
    EXPECT_TRUE(chat->GetInputBox().currentText().isEmpty());
    TypeLine(*chat, "/hidefps");
    EXPECT_FALSE(table->IsShowingFps());

    // The presence check asks every other seat through the server.
    size_t from = session.Output(CSessionHarness::Source::Server).size();
    TypeLine(*chat, "/check online");
    EXPECT_NE(session.WaitFor(CSessionHarness::Source::Server, HexOfInt32(RELAY_PRESENCE_QUERY), 5000, from),
              std::string::npos)
        << session.Transcript();

    // Another slash word is only shown here, without its slash.
    TypeLine(*chat, "/hello");
    EXPECT_TRUE(chat->GetChatView().toPlainText().contains("hello"));
    EXPECT_FALSE(chat->GetChatView().toPlainText().contains("/hello"));

    // Plain text is chat for the server.
    from = session.Output(CSessionHarness::Source::Server).size();
    TypeLine(*chat, "hi all");
    EXPECT_NE(session.WaitFor(CSessionHarness::Source::Server, "layout-ok " + std::to_string(kChatRequest), 5000, from),
              std::string::npos)
        << session.Transcript();
    // None of the slash lines went out as chat before it.
    EXPECT_EQ(session.Output(CSessionHarness::Source::Server).find("layout-ok " + std::to_string(kChatRequest)),
              session.Output(CSessionHarness::Source::Server).find("layout-ok " + std::to_string(kChatRequest), from));
}

TEST_F(ChatCommandsTest, StatusDialogTakesTheLoadedSkinsLook)
{
    if (!e2e_support::ProgramBuilt(UseProgramFolder("yorv"), "the yorv program folder"))
        return;
    ASSERT_NE(EnterTable(), nullptr);
    // The skin was loaded before the dialog took its look: the skin's background picture.
    EXPECT_TRUE(RunUntil([this] { return statusHost->Dialog()->HasBackground(); }));
}

TEST_F(ChatCommandsTest, BeingCalledCutsAPlayingSoundShortWhereTheQuestionSoundWaits)
{
    if (!e2e_support::ProgramBuilt(UseProgramFolder("yorv"), "the yorv program folder"))
        return;
    // The player has the sound effects on.
    std::ofstream(folder / "yorv.ini") << "[GAMESET]\nSoundEffect=1\n";
    ASSERT_NE(EnterTable(), nullptr);
    auto& audio = dynamic_cast<CRecordingAudioBackend&>(AudioBackend());
    auto called = [&audio](const std::string& call) {
        return std::find(audio.calls.begin(), audio.calls.end(), call) != audio.calls.end();
    };

    audio.systemSoundBusy = true;
    audio.calls.clear();
    audio.systemSounds.clear();
    ASSERT_TRUE(session.ServerCommand("notify call 100 0 " + std::to_string(kMyUser))) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return !audio.systemSounds.empty(); })) << session.Transcript();
    EXPECT_TRUE(called("StopSystemSound"));

    // A looker-on's question while a sound plays: its sound is not played over it.
    LookerOnComes(300, "asker");
    audio.systemSoundBusy = true;
    audio.calls.clear();
    audio.systemSounds.clear();
    ASSERT_TRUE(session.ServerCommand("push 221050 " + HexOfInt32(300))) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return !audio.calls.empty(); })) << session.Transcript();
    EXPECT_FALSE(called("StopSystemSound"));
    EXPECT_TRUE(audio.systemSounds.empty());
}

class PokerChatCommandsTest : public CCardProgramFixture<CPokerCardGameApp>
{
};

TEST_F(PokerChatCommandsTest, SlashLinesReachThePokerTable)
{
    if (!e2e_support::ProgramBuilt(UseProgramFolder("zemb"), "the zemb program folder"))
        return;
    ASSERT_NE(EnterTable(), nullptr);
    CChatView* chat = dynamic_cast<CMainFrame&>(*frame).GetCardChatPane();
    ASSERT_NE(chat, nullptr);
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    TypeLine(*chat, "/showfps");
    EXPECT_TRUE(table->IsShowingFps());
    const size_t from = session.Output(CSessionHarness::Source::Server).size();
    TypeLine(*chat, "/check online");
    EXPECT_NE(session.WaitFor(CSessionHarness::Source::Server, HexOfInt32(RELAY_PRESENCE_QUERY), 5000, from),
              std::string::npos)
        << session.Transcript();
}

}  // namespace
