// The poker table's set-up and round flow: object table, buttons, pile, deal, commands, rebuild.
#include "support/PokerCardTableFixture.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "game/CardConnection.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/Gbk.h"

#include <utility>
#include <vector>

using namespace poker_test;

namespace {

using PokerCardTableSetupTest = CPokerCardTableFixture;

// Drives a launched poker table through its set-up and round flow, from the widgets made at launch
// to the deal, the rebuild and player input. A typical test launches the table, loads a snapshot
// or shows buttons, acts through a command, handler, key or mouse event, lets time pass with Run,
// and then checks entities, phase or sent requests. Requests gather until TakeRequests empties
// them, so tests call it just before the action they measure. ButtonShown counts an id without an
// entity as not shown, which lets it take ids of buttons that were not made.
bool ButtonShown(CCardTable& table, int32_t id)
{
    CEntity* entity = table.GetControlEntity(id);
    return entity && entity->IsVisible();
}

TEST_F(PokerCardTableSetupTest, LaunchBuildsFiftySixCardsAndThePokerObjectTable)
{
    LaunchPoker(2);
    EXPECT_EQ(table->CountFreeCards(), 56);
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table->GetSeat(seat), nullptr);
    // Card slots run from 0 to 55, so 56 is the first one past the end and yields null.
    EXPECT_EQ(table->GetCard(56), nullptr);
    EXPECT_NE(table->GetNumber(table->GetObject(CPokerCardTable::kPokerTurnClockSlot)), nullptr);
    for (int slot = CPokerCardTable::kPokerFirstPromptSlot; slot < CPokerCardTable::kPokerFirstPromptSlot + 5; ++slot)
        EXPECT_NE(table->GetEntityOf(table->GetObject(slot)), nullptr) << slot;
    // An object id of 0 means that nothing was made for the slot: 78 stays empty although the
    // higher slot 100 is filled.
    EXPECT_EQ(table->GetObject(78), 0);
    EXPECT_NE(table->GetObject(100), 0);
    EXPECT_NE(table->GetNumber(Poker().m_ResultNumber), nullptr);
    // Buttons the long-card table has and this one does not.
    EXPECT_EQ(table->m_GangExposedButton, 0);
    EXPECT_EQ(table->m_PiaoButton, 0);
    EXPECT_EQ(table->m_BaoButton, 0);
    EXPECT_EQ(table->m_PileCounter, 0);
    EXPECT_EQ(table->m_GrabSprite, 0);
    Run(100);
    EXPECT_GT(host->FramesDrawn(), 0);
}

// The shared set-up makes this table's widgets from its layout: the five prompts in the order of
// their slots, the steal-phase wait between the banker's and the steal choice's, and the buttons
// posting this program's command ids.
TEST_F(PokerCardTableSetupTest, WidgetsFromTheLayout_FivePromptsInSlotOrderAndThisProgramsCommands)
{
    LaunchPoker(2);
    const char* const prompts[] = {"请等待其他玩家操作", "请等待庄家出牌", "请等待其他玩家偷牌", "请选择要偷的牌",
                                   "请出牌"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(prompts[i]);
        CEntity* prompt = table->GetEntityOf(table->GetObject(CPokerCardTable::kPokerFirstPromptSlot + i));
        ASSERT_NE(prompt, nullptr);
        const CImageRecord* image = CImageEntity::Record(*prompt);
        ASSERT_NE(image, nullptr);
        PictureFrame expected{};
        // Picture names are looked up in GBK, while the names in this source are UTF-8, hence the
        // conversion.
        CEngineModule::GetPictureFrameByName(expected, platform::Utf8ToGbk(prompts[i]), 0);
        // The expected frame starts zeroed. Without this check, a name that was not found could
        // compare equal to a prompt that has no picture either.
        EXPECT_NE(expected.pictureId, 0);
        EXPECT_EQ(image->pictureId, expected.pictureId);
    }
    const struct
    {
        int32_t button;
        int32_t command;
    } buttons[] = {
        {table->m_StartButton, PCMD_START}, {table->m_PassButton, PCMD_PASS},   {table->m_ChiButton, PCMD_CHI},
        {table->m_PengButton, PCMD_PENG},   {table->m_GangButton, PCMD_GANG},   {table->m_HuButton, PCMD_HU},
        {table->m_StealButton, PCMD_CONFIRM_STEAL}, {table->m_SortButton, PCMD_SORT},
        {table->m_AutoPlayButton, PCMD_AUTO_PLAY},  {table->m_ScreenshotButton, PCMD_SCREENSHOT},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.command);
        CSpriteButton* button = table->GetSpriteButton(b.button);
        ASSERT_NE(button, nullptr);
        // The command is read off the button without clicking it, so buttons that are hidden after
        // launch can be checked as well.
        EXPECT_EQ(button->GetClickMessage().id, b.command);
    }
}

TEST_F(PokerCardTableSetupTest, ShowActionButtonsWithPassAndBaoFlagsShowsOnlyPassAtFirstPlace)
{
    LaunchPoker(1);
    // 0x2004 is 0x4 for pass plus 0x2000, for which this table has no button. Pass therefore
    // stands alone at place 1, which is clock.x - 75.
    EXPECT_EQ(table->ShowActionButtons(0x2004), 1);
    CSpriteButton* pass = table->GetSpriteButton(table->m_PassButton);
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(ButtonShown(*table, table->m_PassButton));
    // Place n of the row stands 96 above my seat's clock, at 50 n - 125 from it.
    const EnginePoint clock = table->GetSeat(1)->GetClockPos();
    EXPECT_EQ(pass->GetEntity()->GetX(), clock.x - 125 + 50 * 1);
    EXPECT_EQ(pass->GetEntity()->GetY(), clock.y - 96);
    for (int32_t id : {table->m_StealButton, table->m_ChiButton, table->m_PengButton, table->m_GangButton,
                       table->m_HuButton})
        EXPECT_FALSE(ButtonShown(*table, id));
}

TEST_F(PokerCardTableSetupTest, ShowActionButtonsOrdersPassStealChiPengGangHu)
{
    LaunchPoker(1);
    // The flags are steal (0x8), hu (0x10) and gang (0x80). Places follow the row's fixed order
    // and not the bit values, and buttons that are left out leave no gap: steal stands at clock.x
    // - 75, gang at clock.x - 25 and hu at clock.x + 25.
    table->ShowActionButtons(0x10 | 0x80 | 0x8);
    const EnginePoint clock = table->GetSeat(1)->GetClockPos();
    const struct
    {
        int32_t id;
        int place;
    } expected[] = {{table->m_StealButton, 1}, {table->m_GangButton, 2}, {table->m_HuButton, 3}};
    for (const auto& button : expected) {
        ASSERT_TRUE(ButtonShown(*table, button.id));
        EXPECT_EQ(table->GetControlEntity(button.id)->GetX(), clock.x - 125 + 50 * button.place);
        EXPECT_EQ(table->GetControlEntity(button.id)->GetY(), clock.y - 96);
    }
    // A call without flags returns 0 and leaves the earlier row standing, so it cannot be used to
    // clear the buttons.
    EXPECT_EQ(table->ShowActionButtons(0), 0);
    EXPECT_TRUE(ButtonShown(*table, table->m_HuButton));
}

TEST_F(PokerCardTableSetupTest, ResetTableLaysThePileFromCentrePlus66LeftwardsByTwo)
{
    LaunchPoker(1);
    const int32_t w = table->GetScreenWidth();
    const int32_t h = table->GetScreenHeight();
    table->ResetTable();
    // The first two slots show the step, and the last one shows that it holds to the end: slot 55
    // lies at w / 2 + 66 - 110 = w / 2 - 44.
    for (int slot : {0, 1, 27, 55}) {
        CEntity* entity = table->GetCard(slot)->GetEntity();
        EXPECT_EQ(entity->GetX(), w / 2 + 66 - 2 * slot) << slot;
        EXPECT_EQ(entity->GetY(), h / 3 + 96);
    }
    // The layout of the full pile leaves every card where the reset laid it.
    std::vector<std::pair<int32_t, int32_t>> laid;
    // Positions are saved before LayoutTable runs, so the reset and the layout are compared with
    // each other and not only with the formula.
    for (int slot = 0; slot < 56; ++slot)
        laid.emplace_back(table->GetCard(slot)->GetEntity()->GetX(), table->GetCard(slot)->GetEntity()->GetY());
    table->LayoutTable();
    for (int slot = 0; slot < 56; ++slot)
        EXPECT_EQ(std::make_pair(table->GetCard(slot)->GetEntity()->GetX(), table->GetCard(slot)->GetEntity()->GetY()),
                  laid[size_t(slot)])
            << slot;
    EXPECT_EQ(table->GetCard(10)->GetEntity()->GetX(), w / 2 + 66 - 20);
}

TEST_F(PokerCardTableSetupTest, DealGivesTheBankerEightCardsAndTheOthersSeven)
{
    LaunchPoker(0);
    std::vector<uint8_t> image = Snapshot(0x100, 2, 2);
    LoadPokerSnapshot(image);
    table->OnRoundStart();
    // The hands are counted only after two seconds, which gives the whole deal time to finish.
    Run(2000);
    EXPECT_EQ(HandCount(2), 8);
    for (int seat : {0, 1, 3})
        EXPECT_EQ(HandCount(seat), 7) << seat;
    // The banker's 8 and three times 7 make 29 cards, which leaves 27 in the pile.
    EXPECT_EQ(table->CountFreeCards(), 56 - 29);
    // After the deal the banker plays.
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(pokerApp.GetGameState()->GetCurrentSeat(), 2);
}

TEST_F(PokerCardTableSetupTest, DealDoneWithBankerWinFlagSendsTheOwnHandWin)
{
    LaunchPoker(2);
    CIntRecord image(kPokerSnapshotSize);
    image.bytes = Snapshot(0x100, 2, 2);
    // The patch must follow the assignment above, which replaces all the bytes. It writes to the
    // four-byte entry of seat 2, the banker and also the own seat, and 0x10 is the same hu flag
    // that ShowActionButtons takes.
    image.Put(1484 + 4 * 2, 0x10);
    LoadPokerSnapshot(image.bytes);
    table->OnRoundStart();
    Run(2000);
    // RequestIds only looks, so the requests are still there for TakeRequests. The check must be
    // fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(RequestIds().empty());
    const std::vector<card_test::SentRequest> sent = TakeRequests();
    EXPECT_EQ(sent.back().id, REQ_HU);
}

TEST_F(PokerCardTableSetupTest, RightButtonReleaseWithPassHiddenDoesNothing)
{
    LaunchPoker(1);
    PutTableCard(0, 12);
    TakeRequests();
    // The command returns 1 although it sends nothing, so the return value does not tell whether a
    // pass went out.
    EXPECT_EQ(Command(PCMD_PASS), 1);
    EXPECT_TRUE(TakeRequests().empty());
    // Nothing but the visible pass button differs from the first try, and the same command now
    // sends exactly one request.
    table->ShowActionButtons(0x4);
    Command(PCMD_PASS);
    const std::vector<card_test::SentRequest> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, REQ_PASS);
}

TEST_F(PokerCardTableSetupTest, RebuildWithNamedSeatWinOnlyTheCurrentSeatSendsHu)
{
    for (int chair : {1, 2}) {
        // The fixture is rebuilt by hand so that the second chair starts on a new table. The calls
        // stay paired: the first TearDown closes the SetUp that gtest ran before the body, and
        // gtest's own TearDown closes the last SetUp.
        TearDown();
        SetUp();
        LaunchPoker(chair);
        LoadPokerSnapshot(Snapshot(0x20000000, 0, 1));
        TakeRequests();
        table->RestoreTable(0);
        const std::vector<int32_t> ids = RequestIds();
        const bool sentHu = std::find(ids.begin(), ids.end(), REQ_HU) != ids.end();
        // Both chairs rebuild from the same snapshot, so the sending of hu depends on the chair
        // alone.
        EXPECT_EQ(sentHu, chair == 1) << chair;
    }
}

TEST_F(PokerCardTableSetupTest, CommandsOutsideTheProgramsRangesAreIgnored)
{
    LaunchPoker(1);
    // Ids that are not handled also return 1; what shows that they were ignored is the empty
    // request list below.
    for (int32_t id : {210000, 210049, 210055, 300000})
        EXPECT_EQ(Command(id), 1);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(PokerCardTableSetupTest, SortButtonCyclesThroughThreeModes)
{
    LaunchPoker(1);
    // The starting mode is set here so that the sequence is known. The fourth press shows that the
    // cycle goes on after wrapping from 2 to 0.
    pokerApp.GetGameSettings().SortMode = 0;
    for (int expected : {1, 2, 0, 1}) {
        Command(PCMD_SORT);
        EXPECT_EQ(pokerApp.GetGameSettings().SortMode, expected);
    }
}

TEST_F(PokerCardTableSetupTest, ResultOkHidesTheResultBox)
{
    LaunchPoker(1);
    CEntity* box = table->GetEntityOf(table->m_ResultBox);
    ASSERT_NE(box, nullptr);
    // The box is shown directly, without a round result. If it were still hidden, the last check
    // would hold even if the command did nothing.
    table->ShowEntity(box, true);
    Command(PCMD_HIDE_RESULT);
    EXPECT_FALSE(box->IsVisible());
}

}  // namespace

namespace {

TEST(PokerCardGameAppTest, MakesAndOwnsAPokerTable)
{
    CTestPokerApp app;
    CCardTable* made = app.CreateCardTable();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CPokerCardTable*>(made), nullptr);
    // The returned pointer is the one the app keeps, so the test does not delete it.
    EXPECT_EQ(app.GetCardTable(), made);
    EXPECT_EQ(made->GetApp(), &app);
}

TEST_F(PokerCardTableSetupTest, ClickWhileAutoPlayIsOnEndsIt)
{
    LaunchPoker(1);
    table->ToggleAutoPlay();
    // Auto play has to be on before the click, or the final check would prove nothing.
    ASSERT_TRUE(table->IsAutoPlayOn());
    host->LButtonDown(500, 300);
    host->LButtonUp(500, 300);
    Run(100);
    EXPECT_FALSE(table->IsAutoPlayOn());
}

TEST_F(PokerCardTableSetupTest, ClockAtZeroInTheStealPhaseSwitchesAutoPlayOnAndSendsTheSteal)
{
    LaunchPoker(1);
    LoadPokerSnapshot(Snapshot(0x10000000, 1, 1));
    table->SetPhase(PHASE_STEAL);
    table->SetCurrentSeat(1);
    // 0xC is pass (0x4) and steal (0x8), the choices open to the own seat in this phase.
    table->ShowActionButtons(0xC);
    table->ShowClock(1);
    // The turn timer is started by hand with a period of 1000 ms. Running 1100 ms covers one tick
    // and stops well before a second, so this single tick has to switch auto play on and send the
    // steal.
    host->StartTimer(table->GetTurnTimerId(), 1000);
    TakeRequests();
    Run(1100);
    EXPECT_TRUE(table->IsAutoPlayOn());
    const std::vector<int32_t> ids = RequestIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), REQ_STEAL), ids.end());
}

}  // namespace

namespace {

TEST_F(PokerCardTableSetupTest, SpaceKeyPressesTheStartButton)
{
    LaunchPoker(1);
    ASSERT_TRUE(ButtonShown(*table, table->m_StartButton));
    TakeRequests();
    // Key code 32 is the space bar. Press and release are both sent, and the outcome is looked at
    // after a further 100 ms.
    host->KeyDown(32);
    host->KeyUp(32);
    Run(100);
    EXPECT_FALSE(TakeRequests().empty());
    EXPECT_FALSE(ButtonShown(*table, table->m_StartButton));
}

}  // namespace

namespace {

TEST_F(PokerCardTableSetupTest, RightButtonReleaseOnTheTablePassesOnlyWhilePassShows)
{
    LaunchPoker(1);
    PutTableCard(0, 12);
    TakeRequests();
    host->RButtonDown(300, 300);
    host->RButtonUp(300, 300);
    Run(100);
    EXPECT_TRUE(TakeRequests().empty());
    // The same click at the same spot is repeated with pass (0x4) and peng (0x2) on show, so the
    // buttons are what turns it into a request.
    table->ShowActionButtons(0x4 | 0x2);
    host->RButtonDown(300, 300);
    host->RButtonUp(300, 300);
    Run(100);
    const std::vector<int32_t> ids = RequestIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), REQ_PASS), ids.end());
}

}  // namespace
