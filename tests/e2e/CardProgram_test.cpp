// The long-card program as a whole, in one process: its application object starts against the
// test table server, the game's main window hosts the application's own card table, the
// lobby's table data enters the table, and the table's scene is built (every seat and card,
// the start button) and drawn, on our small test skin and on the program's own folder of the
// build; closing the window cleans the engine up with it. The poker-deck program draws its own
// table from its own folder the same way.
#include "support/CardProgramFixture.h"
#include "support/ProgramBuilt.h"

#include "engine/resource/ResourceManager.h"
#include "engine/sound/AudioBackend.h"
#include "engine/sound/AudioBackendFake.h"
#include "game/CardGameAppQt.h"
#include "game/CardTable.h"
#include "game/MainFrame.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameRecords.h"
#include "tests/game/support/CardTableFixture.h"

#include <QCoreApplication>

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

// The picture the pane shows has the table in it: a point inside the table's border is not
// black, as the screen is before the first full frame.
bool ShowsTheTable(const IHostedEngine& engine)
{
    const ScreenTarget frame = engine.PresentedFrame();
    if (!frame.IsUsable() || frame.bytesPerPixel < 3)
        return false;
    const uint8_t* pixel =
        frame.pixels + int64_t(frame.height / 10) * frame.RowBytes() + int64_t(frame.width / 10) * frame.bytesPerPixel;
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
}

class CardProgramTest : public CCardProgramFixture<CCardGameApp>
{
};

class PokerProgramTest : public CCardProgramFixture<CPokerCardGameApp>
{
};

TEST_F(CardProgramTest, CardProgram_EntersTheTableAndBuildsTheCardTableScene)
{
    UseTestSkin();
    ASSERT_TRUE(session.StartServer("ok")) << session.Transcript();
    ASSERT_TRUE(app.InitInstance(HandOver(session.ServerPort()))) << session.Transcript();
    // The application made its table before the window and attached it.
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetApp(), &app);
    EXPECT_EQ(app.GetCardTable(), table);

    OpenWindow();
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    EXPECT_EQ(app.GetCardPanes(), mainFrame);
    CQZGameTableView* pane = mainFrame->GetTablePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetEngine(), nullptr);
    ASSERT_TRUE(pane->GetEngine()->IsInitialised());
    ASSERT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());

    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, FourPlayerTableData(kMyUser, kMyChair)));
    ASSERT_TRUE(RunUntil([pane] { return pane->IsStarted(); })) << session.Transcript();
    EXPECT_TRUE(app.HasEnteredTable());
    EXPECT_NE(session.WaitFor(CSessionHarness::Source::Server, "layout-ok 200110", 5000), std::string::npos)
        << session.Transcript();

    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table->GetSeat(seat), nullptr) << "seat " << seat;
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
        EXPECT_NE(table->GetCard(slot), nullptr) << "card " << slot;
    EXPECT_EQ(table->GetMyChair(), kMyChair);
    EXPECT_NE(table->m_StartButton, 0);
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    EXPECT_TRUE(fatalBoxes.empty());
    EXPECT_TRUE(fatalExits.empty());

    // The pane's frame timer draws the table.
    IHostedEngine* engine = pane->GetEngine();
    EXPECT_TRUE(RunUntil([engine] { return ShowsTheTable(*engine); }));
    EXPECT_FALSE(SaveScreenshot(*frame, "card_program_table").empty());

    // The window goes with the table pane, which cleans the engine up; the table stays the
    // application's.
    frame.reset();
    app.SetMainFrame(nullptr);
    EXPECT_EQ(app.GetTableObject(), table);
    EXPECT_EQ(app.GetCardPanes(), nullptr);
}

TEST_F(CardProgramTest, CardProgram_DrawsTheTableFromTheProgramsOwnFolder)
{
    if (!e2e_support::ProgramBuilt(UseProgramFolder("yorv"), "the yorv program folder"))
        return;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    IHostedEngine* engine = pane->GetEngine();
    EXPECT_TRUE(RunUntil([engine] { return ShowsTheTable(*engine); }));
    EXPECT_FALSE(SaveScreenshot(*frame, "card_program_own_folder").empty());
}

TEST_F(PokerProgramTest, PokerProgram_DrawsItsOwnTableFromItsOwnFolder)
{
    if (!e2e_support::ProgramBuilt(UseProgramFolder("zemb"), "the zemb program folder"))
        return;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<CPokerCardTable*>(table), nullptr);
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table->GetSeat(seat), nullptr) << "seat " << seat;
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    IHostedEngine* engine = pane->GetEngine();
    EXPECT_TRUE(RunUntil([engine] { return ShowsTheTable(*engine); }));
    EXPECT_FALSE(SaveScreenshot(*frame, "poker_program_own_folder").empty());
}

}  // namespace
