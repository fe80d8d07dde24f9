// The long-card program plays whole rounds in one process against the test table server's
// scenarios (tools/tableserver/scenarios): the player presses the table's buttons and cards
// with the mouse, the turn clock acts where the scenario leaves it to; the server checks the
// order, fields and layout of every request and the test what the table shows at the end.
#include "support/ScenarioRoundFixture.h"


#include "engine/resource/ResourceManager.h"
#include "engine/sound/AudioBackend.h"
#include "engine/sound/AudioBackendFake.h"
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

class ScriptedRoundTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    bool ServerSaid(const std::string& text) { return session.Output(CSessionHarness::Source::Server).find(text) != std::string::npos; }

    // The program as it starts from the lobby's hand-over, its window open and the table entered,
    // the server playing the draw scenario.
    CCardTable* EnterRoundTable() { return EnterTable({"round draw"}) ? app.GetTableObject() : nullptr; }
};

TEST_F(ScriptedRoundTest, ScriptedRound_ClientPlaysARoundToADrawGame)
{
    CCardTable* table = EnterScenario("yorv", "draw");
    ASSERT_NE(table, nullptr) << session.Transcript();

    // The player presses start; the server announces the others and starts the round.
    ASSERT_TRUE(ClickButton(table->m_StartButton)) << Where();
    ASSERT_TRUE(Reached("send start")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】庄：")); })) << ChatText().toStdString();

    // The piao buttons show: the player refuses.
    ASSERT_TRUE(ClickButton(table->m_NoPiaoButton)) << Where();
    ASSERT_TRUE(Reached("await piao")) << Where();

    // The turn clock plays the banker's first card; the card offered afterwards the player
    // lets pass, and the server's answer makes the client end the claim time itself.
    ASSERT_TRUE(Reached("send drawn seat=2")) << Where();
    ASSERT_TRUE(ClickButton(table->m_PassButton)) << Where();
    ASSERT_TRUE(Reached("await claim-timeout")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();

    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play", "pass", "claim-timeout", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests) << Where();
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】黄牌！")); }))
        << ChatText().toStdString();
    // The king drawn stays exposed in my melds: the banker kept 12 cards after two plays,
    // a king and its replacement.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 1);
    EXPECT_TRUE(app.boxes.requests.empty()) << "a message box was shown";
    EXPECT_TRUE(DrawEffectShown());
    // The draw game shows the start button again for the next round.
    EXPECT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); }));
}

// Every game request the client can send, as its connection builds it, has the layout that
// the test server reads; the server answers the waited ones it does not expect with a refusal,
// so nothing waits out its time or brings the session back.
TEST_F(ScriptedRoundTest, ScriptedRound_EveryGameRequestOfTheClientHasItsLayout)
{
    UseTestSkin();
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
