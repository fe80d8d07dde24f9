// The engine system's second half through the headless host: system codes and their standard
// reactions, the edge scroll, the message box and the fading tip, the chat commands and the
// overlay.
#include "tests/engine/support/HeadlessHost.h"

#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/system/ChatCommands.h"
#include "engine/system/EngineSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a real engine behind a headless 1024x768 host and checks what system codes, tips, message
// boxes and chat lines do to it. Most tests build a plane with a control, wrap an input state or
// an id as message data, hand it straight to OnSystemMessage and then read the result back from
// the scene, the host or the collected log. The engine, host and log are fresh for each test, but
// within one test the log only grows, so a check that a line is absent has to come before the step
// that writes it.
class SystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink goes in before the host launches, so lines logged during the launch are
        // collected as well.
        SetEngineLogSink([this](std::string_view line) { log.emplace_back(line); });
        host = std::make_unique<CHeadlessHost>(engine, 1024, 768, 100, 50);
        ASSERT_TRUE(host->Launch());
        // A constant random source makes values drawn from it predictable, such as the drawing
        // order of a tip.
        engine.SetRandomSource([] { return 12345; });
    }
    void TearDown() override
    {
        // The host goes first, while the sink and the engine it was built on still exist.
        host.reset();
        // The sink holds this fixture's address. Left in place, it would append to a destroyed log
        // as soon as anything logged later, even the engine's own destructor, since the log member
        // is destroyed before the engine.
        SetEngineLogSink(nullptr);
    }

    // A shown plane with a control bound to it, its input events raising base-35 codes.
    CEntity* MakeControlPlane(int32_t& controlId)
    {
        CEntity* plane = engine.CreateNamedPlane(2, 300, 200, 40, 30, 0x00FF00, "");
        if (!plane)
            return nullptr;
        plane->Show();
        plane->Refresh();
        ControlRecord* record = engine.CreateControlForEntity(plane->GetId(), kControlBindDefault);
        // An id of 0 means that the control could not be made; the plane is still returned, so a
        // null check on the plane alone does not cover that case.
        controlId = record ? record->id : 0;
        return plane;
    }

    static MessageDataPtr State(int32_t control, int32_t x = 0, int32_t y = 0, int32_t dx = 0, int32_t dy = 0)
    {
        InputState state;
        state.hoveredControl = control;
        state.x = x;
        state.y = y;
        state.dx = dx;
        state.dy = dy;
        return MakeMessageData(state);
    }

    // Looks for the text anywhere in a line, so whatever a line carries around it does not matter.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    CEngineSystem engine;
    std::unique_ptr<CHeadlessHost> host;
    std::vector<std::string> log;
};

TEST_F(SystemTest, StandardReactionsSetAlphaMoveAndClick)
{
    int32_t control = 0;
    CEntity* plane = MakeControlPlane(control);
    ASSERT_NE(plane, nullptr);
    const struct
    {
        uint32_t code;
        double alpha;
    } looks[] = {{37, 1.0}, {38, 0.8}, {39, 0.3}, {40, 1.0}};
    for (const auto& look : looks) {
        // Starts from a value that none of the looks sets, so a code that does nothing cannot pass
        // by chance.
        plane->SetAlpha(0.5);
        EXPECT_EQ(engine.OnSystemMessage(look.code, State(control), 0), 0) << look.code;
        EXPECT_DOUBLE_EQ(engine.GetEntity(plane->GetId())->GetAlpha(), look.alpha) << look.code;
    }

    // A move over the control and the other codes have no reaction but count as handled.
    plane->SetAlpha(0.5);
    const int32_t x = plane->GetX();
    for (uint32_t code : {36u, 41u, 44u, 65u})
        EXPECT_EQ(engine.OnSystemMessage(code, State(control), 0), 0) << code;
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.5);

    EXPECT_EQ(engine.OnSystemMessage(45, State(control, 0, 0, 7, -3), 0), 0);
    EXPECT_EQ(engine.GetEntity(plane->GetId())->GetX(), x + 7);

    // A click routes what slot 25 holds.
    ControlRecord* record = engine.Scene().GetControl(control);
    ASSERT_NE(record, nullptr);
    // The click code carries no message of its own: 4321 is put into the slot here and must come
    // out of the scene's queue after code 43.
    record->SetEventSlot(25, 4321, 0, nullptr);
    EXPECT_EQ(engine.OnSystemMessage(43, State(control), 0), 0);
    EXPECT_EQ(engine.Scene().PopMessage().id, 4321);
}

TEST_F(SystemTest, StandardReactionForAMissingControlFreesTheData)
{
    EXPECT_EQ(engine.OnSystemMessage(37, State(9999), 0), 1);
    EXPECT_EQ(engine.OnSystemMessage(37, nullptr, 0), 1);
    // Data of another type has to be told apart from an input state, and gives the same 1 as null
    // data or an unknown control.
    EXPECT_EQ(engine.OnSystemMessage(37, MakeTextData("not an input state"), 0), 1);
}

TEST_F(SystemTest, UnhandledCodesAreLoggedOnlyWhileLoggingIsOn)
{
    // Logging is still off here. This half must run before "/logon", because the log is not
    // cleared between the two calls.
    EXPECT_EQ(engine.OnSystemMessage(70, nullptr, 0), 1);
    EXPECT_FALSE(Logged(GBK_TEXT("警告：一个未响应的系统回调命令:70")));
    engine.OnChatCommand("/logon");
    EXPECT_EQ(engine.OnSystemMessage(70, nullptr, 0), 1);
    EXPECT_TRUE(Logged(GBK_TEXT("警告：一个未响应的系统回调命令:70")));
    for (uint32_t code : {66u, 68u, 81u, 87u})
        EXPECT_EQ(engine.OnSystemMessage(code, nullptr, 0), 0) << code;
}

TEST_F(SystemTest, DebugPrintWritesPointerAndControlIntoTheChat)
{
    // A result of 1 does not by itself mean that nothing happened: this code returns 1 and still
    // writes both lines. Codes 83, 86 and 88 behave likewise in the tests below.
    EXPECT_EQ(engine.OnSystemMessage(82, State(17, 40, 60), 0), 1);
    EXPECT_EQ(host->ChatLines(), (std::vector<std::string>{"MousePoint:(40,60)\r\n", "GetObject:17\r\n"}));
}

TEST_F(SystemTest, EntityAndControlCodesTakeIds)
{
    int32_t control = 0;
    CEntity* plane = MakeControlPlane(control);
    ASSERT_NE(plane, nullptr);
    // The id is kept because the plane pointer must not be used once code 94 has destroyed the
    // entity.
    const int32_t id = plane->GetId();
    // These codes expect a bare int32_t as data, not the InputState that the pointer codes take.
    EXPECT_EQ(engine.OnSystemMessage(95, MakeMessageData<int32_t>(control), 0), 0);
    EXPECT_EQ(engine.Scene().GetControl(control), nullptr);
    EXPECT_EQ(engine.OnSystemMessage(94, MakeMessageData<int32_t>(id), 0), 0);
    EXPECT_EQ(engine.GetEntity(id), nullptr);
    // Ids that name nothing are harmless.
    EXPECT_EQ(engine.OnSystemMessage(94, MakeMessageData<int32_t>(id), 0), 0);
    EXPECT_EQ(engine.OnSystemMessage(93, MakeMessageData<int32_t>(123456), 0), 0);
}

// One pointer position in the 1024x768 view and the scroll it must cause; a change of 0 on both
// axes means that the view stays and the pointer is left alone.
struct EdgeCase
{
    int32_t x;
    int32_t y;
    int32_t dx;  // expected change of the view centre
    int32_t dy;
};

class EdgeScrollTest : public SystemTest, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P(EdgeScrollTest, ScrollsByTheMouseSpeedInsideTheMargin)
{
    const EdgeCase& edge = GetParam();
    CScreen& screen = engine.Scene().GetScreen();
    screen.SetWorldSize(4000, 4000);
    // The centre of a 4000x4000 world leaves room to scroll in every direction, so the world's
    // border cannot cut the expected change short.
    screen.ScrollTo(2000, 2000, false);
    int32_t control = 0;
    ASSERT_NE(MakeControlPlane(control), nullptr);
    const ViewportInfo before = screen.GetViewport();
    EXPECT_EQ(engine.OnSystemMessage(86, State(control, edge.x, edge.y), 0), 1);
    const ViewportInfo after = screen.GetViewport();
    EXPECT_EQ(after.centreX - before.centreX, edge.dx);
    EXPECT_EQ(after.centreY - before.centreY, edge.dy);
    // The pointer is placed exactly when the view scrolled.
    EXPECT_EQ(host->PointerPlacements().empty(), edge.dx == 0 && edge.dy == 0);
}

// The margin is 10 pixels and its inner border does not count. At x = 1014 or x = 10 nothing
// moves, while x = 1024 scrolls by 5 and the corner at 5,5 scrolls by -5 on both axes.
INSTANTIATE_TEST_SUITE_P(Edges, EdgeScrollTest,
                         ::testing::Values(EdgeCase{1024 - 10, 300, 0, 0}, EdgeCase{1024, 300, 5, 0},
                                           EdgeCase{5, 5, -5, -5}, EdgeCase{500, 768, 0, 5},
                                           EdgeCase{500, 400, 0, 0}, EdgeCase{10, 10, 0, 0}));

TEST_F(SystemTest, EdgeScrollPlacesThePointerInsideTheMargin)
{
    CScreen& screen = engine.Scene().GetScreen();
    screen.SetWorldSize(4000, 4000);
    int32_t control = 0;
    ASSERT_NE(MakeControlPlane(control), nullptr);
    engine.OnSystemMessage(86, State(control, 1024, 300), 0);
    ASSERT_EQ(host->PointerPlacements().size(), 1u);
    // The window stands at 100,50 on the desktop, and host placements are in desktop coordinates.
    // View x 1024 is pulled back to 1014 and y stays 300, giving 1114,350. A pointer at 1014 no
    // longer scrolls, as the edge cases show.
    EXPECT_EQ(host->PointerPlacements()[0], (EngineHostPoint{100 + 1024 - 10, 50 + 300}));
}

// Between 1000 and 10000 ms the step is -100 / duration, so 5000 gives -0.02, or fifty steps from
// full alpha to nothing. Shorter durations, zero and negative ones use the step of 1000, longer
// ones that of 10000.
TEST(FadeOutStepTest, FollowsTheDuration)
{
    const struct
    {
        int32_t duration;
        double step;
    } cases[] = {{999, -0.1}, {1000, -0.1}, {5000, -0.02}, {10000, -0.01}, {10001, -0.01}, {0, -0.1}, {-5, -0.1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CEngineSystem::FadeOutStep(c.duration), c.step) << c.duration;
}

TEST_F(SystemTest, CentredTipStandsInTheMiddleOfTheLogicalScreen)
{
    const int32_t id = engine.ShowFadingTip("hello", true, 1000, CEngineSystem::kCentred, CEngineSystem::kCentred,
                                            100, 80, 0, 0, 0);
    CEntity* tip = engine.GetEntity(id);
    ASSERT_NE(tip, nullptr);
    // Half of 1024 by 768: the position given is the tip's centre on the screen, not a corner.
    EXPECT_EQ(tip->GetX(), 512);
    EXPECT_EQ(tip->GetY(), 384);
    EXPECT_TRUE(tip->IsVisible());
    // No frame has run yet, so this is the level at which the fade in begins.
    EXPECT_DOUBLE_EQ(tip->GetAlpha(), 0.1);
    // The fixed random value gives 2345 + 10000 = 12345, which puts tips at 10000 or above in the
    // drawing order.
    EXPECT_EQ(tip->GetZOrder(), 12345 % 10000 + 10000);
}

TEST_F(SystemTest, TipWithoutOkFadesInThenOutAndGoes)
{
    const int32_t id = engine.ShowFadingTip("bye", false, 1000, 300, 300, 100, 80, 0, 0, 0);
    ASSERT_NE(engine.GetEntity(id), nullptr);
    std::vector<double> alphas;
    // The limit of 60 frames ends the loop if the tip never goes; the check after the loop then
    // fails instead of the test hanging.
    for (int frame = 0; frame < 60 && engine.GetEntity(id); ++frame) {
        ASSERT_TRUE(host->RunUntilFrame());
        // Looked up again after the frame, which may have destroyed the tip.
        if (CEntity* tip = engine.GetEntity(id))
            alphas.push_back(tip->GetAlpha());
    }
    EXPECT_EQ(engine.GetEntity(id), nullptr);
    // Ten levels from 0.1 up to 1.0 and nine from 0.9 down to 0.1 make 19. This must be an ASSERT,
    // since the peak read below needs a sample to exist.
    ASSERT_GE(alphas.size(), 19u);
    // Up in steps of 0.1 to 1.0, then down in steps of 0.1 (1000 ms); a frame may fall between
    // two steps of the fade.
    const auto peak = std::max_element(alphas.begin(), alphas.end());
    EXPECT_DOUBLE_EQ(*peak, 1.0);
    // A difference of zero is a frame without a fade step; the tolerance takes up the rounding
    // that repeated additions of 0.1 leave behind.
    auto isStep = [](double delta) { return std::abs(delta) < 1e-9 || std::abs(delta - 0.1) < 1e-9; };
    for (auto it = alphas.begin(); it != peak; ++it)
        EXPECT_TRUE(isStep(*(it + 1) - *it)) << *it << " -> " << *(it + 1);
    for (auto it = peak; it + 1 != alphas.end(); ++it)
        EXPECT_TRUE(isStep(*it - *(it + 1))) << *it << " -> " << *(it + 1);
    // The tip has to fade nearly to nothing before it goes, not vanish halfway.
    EXPECT_LT(alphas.back(), 0.2);
}

TEST_F(SystemTest, TipWithOkStaysUntilItsButtonClosesIt)
{
    const int32_t id = engine.ShowFadingTip("stay", true, 1000, 300, 300, 100, 80, 0, 0, 0);
    // Three times the given duration passes, yet the tip must still exist at full alpha: with an
    // OK button the duration does not start the fade out.
    host->RunFor(3000);
    CEntity* tip = engine.GetEntity(id);
    ASSERT_NE(tip, nullptr);
    EXPECT_DOUBLE_EQ(tip->GetAlpha(), 1.0);
}

TEST_F(SystemTest, ScriptErrorCodeShowsATip)
{
    const int before = engine.Scene().GetEntityCount();
    EXPECT_EQ(engine.OnSystemMessage(88, MakeTextData("script error"), 0), 1);
    EXPECT_GT(engine.Scene().GetEntityCount(), before);
}

TEST_F(SystemTest, MessageBoxButtonsFollowTheFlags)
{
    const struct
    {
        uint32_t flags;
        // Flag 1 gives the first button. Flag 8 adds a second one only together with flag 1, so 8
        // alone gives none and 9 gives two.
        int buttons;
    } cases[] = {{0, 0}, {1, 1}, {8, 0}, {9, 2}};
    for (const auto& c : cases) {
        CEntity* plane = engine.CreateNamedPlane(4, 400, 300, 100, 80, kEngineColourKey, "");
        ASSERT_NE(plane, nullptr);
        const int controlsBefore = engine.Scene().GetControlCount();
        MessageBoxRecord record;
        record.flags = c.flags;
        record.text = "box";
        record.plane = plane->GetId();
        record.okMessage = 600;
        record.cancelMessage = 601;
        engine.ShowMessageBox(record);
        // One control for the box itself, one per button.
        EXPECT_EQ(engine.Scene().GetControlCount() - controlsBefore, 1 + c.buttons) << c.flags;
        // ShowMessageBox works on the caller's record, so the plane is looked up through the
        // record afterwards.
        EXPECT_EQ(engine.GetEntity(record.plane)->GetChildCount(), size_t(c.buttons)) << c.flags;
    }
}

TEST_F(SystemTest, ButtonFlagsMakeTheCanvasTallerEvenWithoutButtons)
{
    int32_t heights[2] = {};
    const uint32_t flags[2] = {0, 8};
    // Both boxes have the same size and an empty text; only the flags differ, so the difference in
    // height comes from flag 8 alone, which makes no button here.
    for (int i = 0; i < 2; ++i) {
        CEntity* plane = engine.CreateNamedPlane(4, 400, 300, 100, 80, kEngineColourKey, "");
        ASSERT_NE(plane, nullptr);
        MessageBoxRecord record;
        record.flags = flags[i];
        record.plane = plane->GetId();
        engine.ShowMessageBox(record);
        const CPlaneRecord* canvas = CPlaneEntity::Record(*engine.GetEntity(record.plane));
        ASSERT_NE(canvas, nullptr);
        heights[i] = canvas->Height();
    }
    // Two font sizes (20 after the default font) for the buttons.
    EXPECT_EQ(heights[1] - heights[0], 40);
}

TEST_F(SystemTest, MoveToPointerPlacesTheControlsEntity)
{
    int32_t control = 0;
    CEntity* plane = MakeControlPlane(control);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(engine.OnSystemMessage(83, State(control, 150, 120), 0), 1);
    // Entities stand in world coordinates, and the conversion from the view depends on the plane's
    // layer, so the raw 150,120 cannot be compared directly.
    const EnginePoint expected = engine.Scene().GetScreen().ViewToWorld(plane->GetLayer(), 150, 120);
    EXPECT_EQ(engine.GetEntity(plane->GetId())->GetX(), expected.x);
    EXPECT_EQ(engine.GetEntity(plane->GetId())->GetY(), expected.y);
}

TEST_F(SystemTest, MessageBoxTextIsCutToItsField)
{
    CEntity* plane = engine.CreateNamedPlane(4, 400, 300, 100, 80, kEngineColourKey, "");
    ASSERT_NE(plane, nullptr);
    MessageBoxRecord record;
    record.text.assign(3000, 'a');
    record.plane = plane->GetId();
    engine.ShowMessageBox(record);
    // The text is cut in the caller's own record, to one byte less than the field holds.
    EXPECT_EQ(record.text.size(), MessageBoxRecord::kTextBytes - 1);
}

TEST(ChatCommandMatchTest, MatchesWholeLinesExactly)
{
    const struct
    {
        const char* line;
        EngineChatCommand command;
    } cases[] = {
        {"/showsystem", EngineChatCommand::ShowSystem},
        {"/logon", EngineChatCommand::LogOn},
        {"/logoff", EngineChatCommand::LogOff},
        {"/showfps", EngineChatCommand::ShowFps},
        {"/hidefps", EngineChatCommand::HideFps},
        {"/invalidate need", EngineChatCommand::InvalidateNeed},
        {"/invalidate fullscreen", EngineChatCommand::InvalidateFullScreen},
        {"/show invalidatearea", EngineChatCommand::ShowInvalidateArea},
        {"/hide invalidatearea", EngineChatCommand::HideInvalidateArea},
        {"/endgame", EngineChatCommand::EndGame},
        {"/showgameset", EngineChatCommand::ShowGameSet},
        {"/glimtar", EngineChatCommand::HiddenEffect},
        {"/showfps ", EngineChatCommand::None},
        {"/ShowFPS", EngineChatCommand::None},
        {" /showfps", EngineChatCommand::None},
        {"/showfp", EngineChatCommand::None},
        {"/clear", EngineChatCommand::None},
        {"", EngineChatCommand::None},
    };
    // The near misses pin down that nothing is trimmed, case matters and a prefix is not enough.
    for (const auto& c : cases)
        EXPECT_EQ(MatchEngineChatCommand(c.line), c.command) << '"' << c.line << '"';
}

TEST_F(SystemTest, ChatCommandsSwitchTheEngine)
{
    EXPECT_TRUE(host->ChatLine("/showfps"));
    EXPECT_TRUE(engine.IsShowingFps());
    // True means that the line was taken as a command. With the trailing space it is not, and the
    // FPS display stays on.
    EXPECT_FALSE(host->ChatLine("/hidefps "));
    EXPECT_TRUE(engine.IsShowingFps());
    EXPECT_TRUE(host->ChatLine("/hidefps"));
    EXPECT_FALSE(engine.IsShowingFps());
    EXPECT_TRUE(host->ChatLine("/invalidate fullscreen"));
    EXPECT_TRUE(engine.Scene().GetScreen().IsFullScreenRedraw());
    EXPECT_TRUE(host->ChatLine("/invalidate need"));
    EXPECT_FALSE(engine.Scene().GetScreen().IsFullScreenRedraw());
    EXPECT_TRUE(host->ChatLine("/show invalidatearea"));
    EXPECT_TRUE(engine.IsShowingDirtyRects());
    EXPECT_TRUE(host->ChatLine("/logon"));
    EXPECT_TRUE(engine.IsLogging());
    // Checked just before "/endgame", so the quit seen afterwards can only come from that command.
    EXPECT_FALSE(host->QuitPosted());
    EXPECT_TRUE(host->ChatLine("/endgame"));
    EXPECT_TRUE(host->QuitPosted());
    // The count is compared after both commands, so it shows that entities were added but not by
    // which of the two.
    const int entities = engine.Scene().GetEntityCount();
    EXPECT_TRUE(host->ChatLine("/showsystem"));
    EXPECT_TRUE(host->ChatLine("/showgameset"));
    EXPECT_GT(engine.Scene().GetEntityCount(), entities);
    EXPECT_FALSE(host->ChatLine("hello /showfps"));
}

TEST_F(SystemTest, DirtyOutlinesAreDrawnOnTheOverlay)
{
    // A black background and a white plane both differ from the outline colour looked for at the
    // end.
    engine.Scene().GetScreen().SetBackgroundColour(0x000000, 0);
    engine.InvalidateScreen();
    ASSERT_TRUE(host->RunUntilFrame());
    // With the option still off the overlay has nothing to draw, although a full redraw has just
    // taken place.
    EXPECT_EQ(engine.DrawOverlay(), 0);

    host->ChatLine("/show invalidatearea");
    CEntity* plane = engine.CreateNamedPlane(4, 200, 200, 20, 20, 0xFFFFFF, "");
    ASSERT_NE(plane, nullptr);
    // The new plane gives the next frame something to redraw; without it the dirty list could be
    // empty and there would be no outline to look at.
    plane->Show();
    plane->Refresh();
    ASSERT_TRUE(host->RunUntilFrame());
    const std::vector<EngineRect>& dirty = engine.Scene().GetScreen().GetDirtyList();
    ASSERT_FALSE(dirty.empty());
    const EngineRect& first = dirty.front();
    // The top left corner of the first dirty rectangle lies on its outline. The mask leaves the
    // top byte out of the comparison.
    EXPECT_EQ(host->WindowPixel(first.left, first.top) & 0xFFFFFF, ColourToPixel(0x2DFE27) & 0xFFFFFF);
}

TEST_F(SystemTest, TransientEntitiesGoAtTheNextTicks)
{
    CEntity* first = engine.CreateNamedPlane(4, 10, 10, 5, 5, 0, "");
    CEntity* second = engine.CreateNamedPlane(4, 20, 20, 5, 5, 0, "");
    ASSERT_TRUE(first && second);
    // The ids are copied now because the pointers are no longer valid once the entities are gone.
    const int32_t ids[] = {first->GetId(), second->GetId()};
    EXPECT_EQ(engine.AddTransientEntity(ids[0]), 1);
    EXPECT_EQ(engine.AddTransientEntity(ids[1]), 2);
    // Returns the new length of the list and takes an id that names no entity; destroying it later
    // must do no harm.
    EXPECT_EQ(engine.AddTransientEntity(99999), 3);
    engine.DestroyTransientEntities();
    // The list is empty at once, whereas the entities are looked for only after 200 ms of ticks.
    EXPECT_EQ(engine.GetTransientCount(), 0u);
    host->RunFor(200);
    EXPECT_EQ(engine.GetEntity(ids[0]), nullptr);
    EXPECT_EQ(engine.GetEntity(ids[1]), nullptr);
}

TEST_F(SystemTest, NullEntityOperationsLogAndDoNothing)
{
    engine.ShowEntity(nullptr, true);
    // These lines arrive without "/logon", unlike the warning about an unhandled code, which stays
    // silent until logging is on.
    EXPECT_TRUE(Logged(GBK_TEXT("物体隐藏错误，一个不存在的物体")));
    EXPECT_FALSE(engine.MoveEntityTo(nullptr, 1, 1));
    EXPECT_FALSE(engine.MoveEntityBy(nullptr, 1, 1));
    EXPECT_TRUE(Logged(GBK_TEXT("物体移动错误，一个不存在的物体")));
}

}  // namespace
