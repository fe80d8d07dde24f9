// The long-card program plays a whole round in one process against the test table server's
// scripted round: the start button is pressed on the table, the other seats get ready, the
// banker (this client) is chosen, piao is declined, the cards are dealt, the client plays,
// lets an offered card pass, exposes a drawn king, goes on and plays again by itself (its turn
// clock runs out and automatic play takes over), and the server ends the round without a
// winner. Every request the client sent has its byte layout, and the draw-game line reaches
// the chat.
#include "support/CardProgramFixture.h"

#include "engine/AudioBackend.h"
#include "engine/AudioBackendFake.h"
#include "engine/ResourceManager.h"
#include "game/CardChatPane.h"
#include "game/CardConnection.h"
#include "game/CardGameAppQt.h"
#include "game/CardTable.h"
#include "game/CardTableCommands.h"
#include "game/MainFrame.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameRecords.h"
#include "tests/game/support/CardTableFixture.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace card_program_test;

// The whole round's steps may take this long at most each on a loaded machine (a bound, not a
// measurement).
constexpr auto kRoundBound = std::chrono::seconds(60);

class ScriptedRoundTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    void SetUp() override
    {
        CCardProgramFixture::SetUp();
        runBound = kRoundBound;
    }

    bool ServerSaid(const std::string& text) { return session.Output(CSessionHarness::Source::Server).find(text) != std::string::npos; }

    QString ChatText()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CChatView* chat = mainFrame ? mainFrame->GetCardChatPane() : nullptr;
        return chat ? chat->GetChatView().toPlainText() : QString();
    }

    // The program as it starts from the lobby's hand-over, its window open and the table entered,
    // the server playing its scripted round.
    CCardTable* EnterRoundTable() { return EnterTable({"round draw"}) ? app.GetTableObject() : nullptr; }

    static SceneMessage Command(int id)
    {
        SceneMessage message;
        message.id = id;
        return message;
    }
};

TEST_F(ScriptedRoundTest, ScriptedRound_ClientPlaysARoundToADrawGame)
{
    card_test::WriteTableSkin(folder);
    CCardTable* table = EnterRoundTable();
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); })) << session.Transcript();

    // The player presses start; the server announces the others and starts the round.
    table->OnCommand(Command(CMD_START));
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round start banker 1"); })) << session.Transcript();

    // Once the banker is chosen the piao buttons show: the player declines.
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_PIAO; })) << session.Transcript();
    EXPECT_TRUE(ChatText().contains(QString::fromUtf8("【第1局】庄："))) << ChatText().toStdString();
    table->OnCommand(Command(CMD_NO_PIAO));
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round piao 0"); })) << session.Transcript();

    // The client plays by itself when its clock runs out. The card offered to it afterwards the
    // player lets pass while the button shows; the server's answer makes the client end the
    // claim time itself (as it does when the clock runs out first).
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("offer pass"); })) << session.Transcript();
    bool pressedPass = false;
    ASSERT_TRUE(RunUntil([&] {
        if (!pressedPass && table->IsShown(table->m_PassButton)) {
            table->OnCommand(Command(CMD_PASS));
            pressedPass = true;
        }
        return ServerSaid("round claim-timeout");
    })) << session.Transcript();
    if (pressedPass) {
        EXPECT_TRUE(ServerSaid("round pass")) << session.Transcript();
    }
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round continue"); })) << session.Transcript();
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round end draw"); })) << session.Transcript();
    const QString drawLine = QString::fromUtf8("【第1局】黄牌！");
    ASSERT_TRUE(RunUntil([&] { return ChatText().contains(drawLine); }))
        << ChatText().toStdString() << "\n" << session.Transcript();

    const std::string server = session.Output(CSessionHarness::Source::Server);
    std::vector<std::string> requests = {"layout-ok 201160", "layout-ok 400011", "layout-ok 221080",
                                         "layout-ok 229000", "layout-ok 400013"};
    if (pressedPass)
        requests.push_back("layout-ok 229005");
    for (const std::string& request : requests)
        EXPECT_NE(server.find(request), std::string::npos) << request << "\n" << server;
    EXPECT_EQ(server.find("layout-error"), std::string::npos) << server;
    EXPECT_EQ(server.find("round unexpected"), std::string::npos) << server;
    EXPECT_EQ(server.find("client-error"), std::string::npos) << server;
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    EXPECT_TRUE(fatalExits.empty());
    EXPECT_TRUE(app.boxes.requests.empty()) << "a message box was shown";
    // The draw game shows the start button again for the next round.
    EXPECT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); }));
}

// Every game request the client can send, as its connection builds it, has the layout that
// the test server reads; the server answers the waited ones it does not expect with a refusal,
// so nothing waits out its time or brings the session back.
TEST_F(ScriptedRoundTest, ScriptedRound_EveryGameRequestOfTheClientHasItsLayout)
{
    card_test::WriteTableSkin(folder);
    ASSERT_NE(EnterRoundTable(), nullptr) << session.Transcript();
    CCardConnection& connection = app.GetCardConnection();
    std::string text;
    int32_t code = 0;
    const LongCardId cards[] = {5};
    EXPECT_EQ(connection.PlayCard(text, cards), 1010);
    EXPECT_TRUE(connection.SendClaimTimeout(text));
    EXPECT_FALSE(connection.Peng(text, code, 0, 5, 26, 47));
    EXPECT_TRUE(connection.Pass(text, 0, 5));
    EXPECT_FALSE(connection.Chi(text, 0, 5, 30, code));
    EXPECT_FALSE(connection.Gang(text, REQ_GANG, 0, 5, {26, 47, 68}, code));
    EXPECT_FALSE(connection.Gang(text, REQ_GANG_EXPOSED, 0, 5, {26, 47, 68}, code));
    EXPECT_EQ(connection.DeclareHu(text, kMyChair, -1, 0x8000000), 1010);
    EXPECT_TRUE(connection.AskLookCard());
    EXPECT_TRUE(connection.AnswerLookCard(4242, true));
    const uint8_t on[] = {1, 0, 0, 0};
    EXPECT_EQ(connection.SendRelay(-2, 19840327, on), 0);
    EXPECT_EQ(connection.SendRelayAll(19840335, {}), 0);
    EXPECT_TRUE(connection.RequestExit("bye"));
    EXPECT_TRUE(connection.AnswerExit(101, false));
    StealSet triplet;
    triplet.ids = {5, 26, 47, kNoCard};
    triplet.type = 2;
    triplet.count = 3;
    connection.Steal(text, std::span<const StealSet>(&triplet, 1));
    connection.ChoosePiao(true);
    connection.DeclareBao(-1, false);
    connection.Continue();
    connection.PassDrawnCard(kMyChair, 5);

    const std::vector<int> ids = {221080, 229000, 229025, 229005, 229030, 229045, 229049, 229080, 221050, 221052,
                                  229500, 229510, 400006, 400007, 400010, 400011, 400012, 400013, 400014};
    for (int id : ids)
        EXPECT_TRUE(RunUntil([&] { return ServerSaid("layout-ok " + std::to_string(id)); }))
            << id << "\n" << session.Output(CSessionHarness::Source::Server);
    EXPECT_EQ(session.Output(CSessionHarness::Source::Server).find("layout-error"), std::string::npos)
        << session.Output(CSessionHarness::Source::Server);

    // A pass record four bytes short is reported, not answered.
    std::vector<uint8_t> shortPass = EncodePassRecord(RequestHeader{}, 0, 5);
    shortPass.resize(36);
    GameReply reply;
    EXPECT_TRUE(connection.Request(text, REQ_PASS, shortPass, reply, false));
    EXPECT_TRUE(RunUntil([this] { return ServerSaid("layout-error 229005 length 36, expected 40"); }))
        << session.Output(CSessionHarness::Source::Server);
}

}  // namespace
