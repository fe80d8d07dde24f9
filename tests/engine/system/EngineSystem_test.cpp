// The engine system through the headless host: the lifecycle and its clean-up, the message
// drain's routing and bound, the logical and device buffers with the stretch and the mouse
// scaling, and what a resize presents.
#include "tests/engine/support/HeadlessHost.h"

#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineSystem.h"
#include "engine/system/ScriptHostAdapter.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the engine hands to its hooks. The tests steer it through the public fields: the
// fixed size has to be set before the launch, the others may change between drains.
class CRecordingEngine : public CEngineSystem
{
public:
    int OnCommand(SceneMessage message) override
    {
        commands.push_back(message.id);
        // Queues the same id again from inside the handler, while the drain that delivered it is
        // still running.
        if (message.id == requeueId)
            m_SceneObject.QueueMessage(requeueId, nullptr);
        // The copy in kept shares ownership of the data, so the data outlives the message. Without
        // it the last owner goes with the message.
        if (keepData)
            kept.push_back(message.data);
        return keepData ? 0 : 1;
    }
    void OnHostInit() override
    {
        // A width of 0 fixes nothing, and the logical size then follows the window.
        if (fixedWidth)
            SetLogicalSize(fixedWidth, fixedHeight, 1);
    }
    void OnCleanup() override { ++cleanups; }

    std::vector<int32_t> commands;
    std::vector<MessageDataPtr> kept;
    bool keepData = false;
    int32_t requeueId = 0;
    int32_t fixedWidth = 0;
    int32_t fixedHeight = 0;
    int cleanups = 0;
};

// A control that records what reaches it.
class CRecordingModule : public CEngineModule
{
public:
    // The list belongs to the test and is held by reference, so the test can read it although the
    // module itself is handed over to the scene.
    explicit CRecordingModule(std::vector<int32_t>& seen) : m_Seen(seen) {}
    int OnEvent(const SceneMessage& message) override
    {
        m_Seen.push_back(message.id);
        return 1;
    }

private:
    std::vector<int32_t>& m_Seen;
};

// Adds, in the hook before rendering, an Apply that is due at once and moves a plane.
class CBeforeRenderEngine : public CEngineSystem
{
public:
    void OnBeforeRender() override
    {
        ++beforeRenderCalls;
        // Calls are counted from 1, so the default moveOnCall of 0 matches none and the hook
        // merely counts.
        if (beforeRenderCalls != moveOnCall)
            return;
        ApplyParams params;
        // A period of 0 makes the Apply due at once instead of at a later frame.
        InitApplyParams(params, 0, 0, nullptr, 0);
        m_SceneObject.AddApply(planeId, params, MoveToTheRight, 0, 0, 0, kApplyDefaultLevel);
    }
    // Moves to a fixed place, so a second run would change nothing. Returning 1 ends the Apply,
    // which is why the scene is no longer busy after the frame.
    static int MoveToTheRight(CEntity* entity, ApplyParams&, CScene&, uint32_t)
    {
        entity->MoveTo(150, 50);
        entity->Refresh();
        return 1;
    }

    int beforeRenderCalls = 0;
    int moveOnCall = 0;
    int32_t planeId = 0;
};

class EngineSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown has to take it out before the log it writes
        // to is destroyed.
        SetEngineLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override { SetEngineLogSink(nullptr); }

    // Looks for the text anywhere in a line, so whatever the log puts around it does not matter.
    // The match is by bytes, so the text must be in the log's own encoding.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> log;
};

TEST_F(EngineSystemTest, DrainRoutesSystemCodesAndCommandsByIdAndTarget)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 320, 240);
    ASSERT_TRUE(host.Launch());
    engine.OnChatCommand("/logon");

    std::vector<int32_t> seen;
    CRecordingModule* control = RegisterControlModule(engine.Scene(), std::make_unique<CRecordingModule>(seen));
    ASSERT_NE(control, nullptr);

    // The ids lie on both sides of two borders: without a target, 30 and 97 reach OnCommand, while
    // 31 and 96 are logged as unanswered.
    for (int32_t id : {30, 31, 96, 97})
        engine.Scene().QueueMessage(id, nullptr);
    // The target decides before the id does: 31 reaches the control although the same id without a
    // target is only logged, and 500 does not show up among the commands.
    engine.Scene().RouteMessage(SceneMessage{31, nullptr, control->GetControlId()}, 1);
    engine.Scene().RouteMessage(SceneMessage{500, nullptr, control->GetControlId()}, 1);
    host.Tick();

    EXPECT_EQ(engine.commands, (std::vector<int32_t>{30, 97}));
    EXPECT_EQ(seen, (std::vector<int32_t>{31, 500}));
    EXPECT_TRUE(Logged(GBK_TEXT("警告：一个未响应的系统回调命令:31")));
    EXPECT_TRUE(Logged(GBK_TEXT("警告：一个未响应的系统回调命令:96")));
    EXPECT_EQ(engine.Scene().GetMessageCount(), 0);
}

TEST_F(EngineSystemTest, CommandDataLivesOnlyWhileTheHandlerKeepsIt)
{
    for (bool keep : {false, true}) {
        CRecordingEngine engine;
        CHeadlessHost host(engine, 64, 64);
        ASSERT_TRUE(host.Launch());
        engine.keepData = keep;
        MessageDataPtr data = MakeTextData("card");
        // A weak pointer watches the data without owning it. The test's own pointer is moved into
        // the queue, so after the tick the handler's copy is the one owner that can be left.
        std::weak_ptr<CMessageData> watch = data;
        engine.Scene().QueueMessage(1000, std::move(data));
        host.Tick();
        EXPECT_EQ(watch.expired(), !keep) << "keep " << keep;
    }
}

TEST_F(EngineSystemTest, DrainOfOneTickEndsOnAMessageThatQueuesItselfAgain)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 64, 64);
    ASSERT_TRUE(host.Launch());
    engine.requeueId = 1234;
    engine.Scene().QueueMessage(1234, nullptr);
    engine.Scene().QueueMessage(1235, nullptr);

    // Drains directly instead of through a tick, so that exactly one drain is measured.
    engine.ProcessMessages();
    EXPECT_EQ(engine.commands.size(), size_t(CEngineSystem::kMaxMessagesPerTick));
    // The order is kept: the second message came before the first one's copies.
    ASSERT_GE(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1], 1235);
    // The handled ids run 1234, 1235, 1234, 1234 and so on up to the bound. The last one handled
    // has queued one more copy, which waits for the next drain.
    EXPECT_EQ(engine.Scene().GetMessageCount(), 1);
    // With the requeue off, the next drain handles the waiting copy and nothing takes its place.
    engine.requeueId = 0;
    engine.ProcessMessages();
    EXPECT_EQ(engine.Scene().GetMessageCount(), 0);
}

TEST_F(EngineSystemTest, FixedLogicalSizeIsStretchedAndMouseScaled)
{
    CRecordingEngine engine;
    engine.fixedWidth = 780;
    engine.fixedHeight = 720;
    CHeadlessHost host(engine, 1000, 800);
    ASSERT_TRUE(host.Launch());
    EXPECT_EQ(engine.GameSet().logicalWidth, 780);
    EXPECT_EQ(engine.GameSet().logicalHeight, 720);
    EXPECT_EQ(engine.Scene().GetScreen().GetWidth(), 780);

    engine.Scene().GetScreen().SetBackgroundColour(0x0000FF, 0);
    engine.InvalidateScreen();
    ASSERT_TRUE(host.RunUntilFrame());
    const ScreenTarget frame = engine.PresentedFrame();
    EXPECT_EQ(frame.width, 1000);
    EXPECT_EQ(frame.height, 800);
    // Engine colours hold red in the lowest byte and window pixels hold it in the third, so
    // 0x0000FF is read back as 0xFF0000. The mask drops the top byte. The far corner shows that
    // the stretch reaches the last pixel.
    EXPECT_EQ(host.WindowPixel(999, 799) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(host.WindowPixel(0, 0) & 0xFFFFFF, 0xFF0000u);

    host.MouseMove(500, 400);
    const InputState& state = engine.GetInputManager()->GetInputState();
    // Device to logical: 500 * 780 / 1000 = 390 and 400 * 720 / 800 = 360.
    EXPECT_EQ(state.x, 390);
    EXPECT_EQ(state.y, 360);
}

TEST_F(EngineSystemTest, FrameStepRunsTheHookThenTheAppliesThenDrawsTheirResult)
{
    CBeforeRenderEngine engine;
    CHeadlessHost host(engine, 200, 100);
    ASSERT_TRUE(host.Launch());
    CScene& scene = engine.Scene();
    scene.GetScreen().SetBackgroundColour(0x000000, 0);
    CEntity* plane = scene.CreateEntity(CPlaneEntity::kTypeCode, "", 50, 50, 20, 20, 0.0, 1, true, 1.0);
    // The plane is 20 x 20 around (50, 50), so it covers about 40 to 60. Moved to x 150 it covers
    // 140 to 160; the two places do not overlap, and one pixel in each tells where it is.
    CPlaneEntity::Create(*plane, 20, 20, 0, 0x0000FF);
    plane->AttachToScreen(scene.GetScreen(), 1);
    engine.planeId = plane->GetId();
    engine.InvalidateScreen();
    // The red plane on black.
    auto onPlane = [&](int32_t x, int32_t y) { return (host.WindowPixel(x, y) & 0xFFFFFF) != 0; };
    ASSERT_TRUE(host.RunUntilFrame());
    EXPECT_TRUE(onPlane(50, 50));
    EXPECT_FALSE(onPlane(150, 50));

    // The Apply added by the hook is accepted and run by the same frame's update, and that
    // frame already shows the plane where it moved.
    const int frames = host.FramesDrawn();
    // Picks the very next call of the hook, whatever number of frames the launch has already
    // drawn.
    engine.moveOnCall = engine.beforeRenderCalls + 1;
    ASSERT_TRUE(host.RunUntilFrame());
    // Exactly one more frame was drawn, so the moved plane cannot come from a later one.
    EXPECT_EQ(host.FramesDrawn(), frames + 1);
    EXPECT_TRUE(onPlane(150, 50));
    EXPECT_FALSE(onPlane(50, 50));
    EXPECT_FALSE(scene.IsBusy());

    // The hook runs once for every frame drawn, never on the ticks between frames.
    host.RunFor(5);
    EXPECT_EQ(engine.beforeRenderCalls, host.FramesDrawn());
    host.RunFor(300);
    EXPECT_EQ(engine.beforeRenderCalls, host.FramesDrawn());
}

TEST_F(EngineSystemTest, EqualSizesPresentTheLogicalPictureUnscaled)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 200, 100);
    ASSERT_TRUE(host.Launch());
    engine.Scene().GetScreen().SetBackgroundColour(0x00FF00, 0);
    engine.InvalidateScreen();
    ASSERT_TRUE(host.RunUntilFrame());
    EXPECT_EQ(engine.PresentedFrame().width, 200);
    // Green is the middle byte and reads the same in both byte orders, so the value is not swapped
    // here.
    EXPECT_EQ(host.WindowPixel(199, 99) & 0xFFFFFF, 0x00FF00u);
    host.MouseMove(150, 70);
    EXPECT_EQ(engine.GetInputManager()->GetInputState().x, 150);
    EXPECT_EQ(engine.GetInputManager()->GetInputState().y, 70);
}

TEST_F(EngineSystemTest, ResizeWithFixedLogicalSizeNeverPresentsABlankBuffer)
{
    CRecordingEngine engine;
    engine.fixedWidth = 400;
    engine.fixedHeight = 300;
    CHeadlessHost host(engine, 800, 600);
    ASSERT_TRUE(host.Launch());
    engine.Scene().GetScreen().SetBackgroundColour(0x0000FF, 0);
    engine.InvalidateScreen();
    ASSERT_TRUE(host.RunUntilFrame());

    host.Resize(1000, 700);
    // Painted before any further frame: the new device buffer already holds the picture.
    host.Paint();
    // The pixel lies outside the old 800 x 600 buffer, so it is red only when the new one was
    // filled to its far corner.
    EXPECT_EQ(host.WindowPixel(999, 699) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(engine.PresentedFrame().width, 1000);
}

TEST_F(EngineSystemTest, ResizeFollowedByTheLogicalSizeRedrawsEverything)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 300, 200);
    ASSERT_TRUE(host.Launch());
    engine.Scene().GetScreen().SetBackgroundColour(0x00FF00, 0);
    engine.InvalidateScreen();
    ASSERT_TRUE(host.RunUntilFrame());
    host.Resize(500, 400);
    // No fixed size was set, so the logical size takes over the window's new one and the logical
    // picture has to be drawn anew as well.
    EXPECT_EQ(engine.GameSet().logicalWidth, 500);
    host.Paint();
    EXPECT_EQ(host.WindowPixel(499, 399) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(EngineSystemTest, InputBeforeTheScreenHasNoEffect)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 320, 240);
    // Attach in place of Launch gives the engine an input manager but no screen yet, so both
    // events must leave its state at zero.
    ASSERT_TRUE(host.Attach());
    engine.OnMouseMove(0, 100, 100);
    engine.OnKeyDown(65, 1, 0);
    ASSERT_NE(engine.GetInputManager(), nullptr);
    EXPECT_EQ(engine.GetInputManager()->GetInputState().x, 0);
    EXPECT_EQ(engine.GetInputManager()->GetInputState().keyDown, 0u);
}

TEST_F(EngineSystemTest, MappedKeyReachesTheInputManagerAsItsMapping)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 320, 240);
    ASSERT_TRUE(host.Launch());
    engine.SetKeyMapping(65, 66);
    host.KeyDown(65);
    // Key 65 arrives as 66; key 67 has no mapping and arrives unchanged.
    EXPECT_EQ(engine.GetInputManager()->GetInputState().keyDown, 66u);
    host.KeyDown(67);
    EXPECT_EQ(engine.GetInputManager()->GetInputState().keyDown, 67u);
}

TEST_F(EngineSystemTest, GlobalEventIndexOfThirtyIsRefused)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 64, 64);
    ASSERT_TRUE(host.Launch());
    engine.SetGlobalEventMessage(30, 700, 0);
    EXPECT_TRUE(Logged(GBK_TEXT("鼠标控件设置错误，不合理的状态值")));
    // The refusal does not stop later settings: index 1 is accepted and its message id lands in
    // slot 1 of the input manager's own control record.
    engine.SetGlobalEventMessage(1, 700, 0);
    ControlRecord* record = engine.Scene().GetControl(engine.GetInputManager()->GetControlId());
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->GetEventSlot(1), nullptr);
    EXPECT_EQ(record->GetEventSlot(1)->messageId, 700);
}

TEST_F(EngineSystemTest, HostTimersDriveFramesHoverAndOtherTimers)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 320, 240, 100, 50);
    ASSERT_TRUE(host.Launch());
    host.MouseMove(10, 10);
    host.RunFor(300);
    EXPECT_EQ(host.Enters(), 1);
    // Three hover ticks in a run of 300 means one for each 100 of the fake time.
    EXPECT_EQ(host.HoverTicks(), 3);
    // Nothing dirty after the first frame: frames are due but draw nothing new.
    EXPECT_GE(host.FramesDrawn(), 9);
    host.MovePointerTo(0, 0);
    host.RunFor(100);
    EXPECT_EQ(host.Leaves(), 1);
}

TEST_F(EngineSystemTest, CleanupLeavesNothingAPaintOrCursorMessageCanReach)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 320, 240);
    ASSERT_TRUE(host.Launch());
    // Queued but not yet drained: clean-up has to drop it, and the empty command list at the end
    // shows that it was not delivered late.
    engine.Scene().QueueMessage(1000, MakeTextData("late"));
    host.Destroy();
    EXPECT_EQ(engine.cleanups, 1);
    EXPECT_EQ(host.RunningTimers(), 0u);
    EXPECT_EQ(engine.GetInputManager(), nullptr);
    EXPECT_EQ(engine.Scene().GetMessageCount(), 0);

    // What a window may still receive while it is being torn down.
    host.Paint();
    host.SetCursorMessage();
    engine.OnMouseMove(0, 5, 5);
    engine.OnLButtonDown(0, 5, 5);
    engine.OnHoverTick(host.HoverTimerId());
    engine.OnMouseLeaveWindow();
    engine.OnDeviceResize(100, 100);
    engine.ProcessMessages();
    engine.RenderFrame();
    // The device buffer is gone, so the presented frame has no pixels to read.
    EXPECT_EQ(engine.PresentedFrame().pixels, nullptr);
    // A second clean-up must not run the hook again, so the count stays at 1.
    engine.Cleanup();
    EXPECT_EQ(engine.cleanups, 1);
    EXPECT_TRUE(engine.commands.empty());
}

TEST_F(EngineSystemTest, HiddenMainWindowDrainsButDrawsNothing)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 64, 64);
    ASSERT_TRUE(host.Launch());
    // Hidden before the colour is set, so green in the window could come only from a frame drawn
    // while it was hidden.
    host.SetVisible(false);
    engine.Scene().GetScreen().SetBackgroundColour(0x00FF00, 0);
    engine.InvalidateScreen();
    engine.Scene().QueueMessage(1000, nullptr);
    host.RunFor(40);
    EXPECT_EQ(engine.commands, (std::vector<int32_t>{1000}));
    EXPECT_NE(host.WindowPixel(10, 10) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(EngineSystemTest, ScriptHostIsBuiltAtStartAndLeavesWithTheScene)
{
    CRecordingEngine engine;
    CHeadlessHost host(engine, 64, 64);
    ASSERT_TRUE(host.Launch());
    CScriptHostAdapter* scripts = engine.GetScriptHostAdapter();
    ASSERT_NE(scripts, nullptr);
    // The resource manager is shared by the whole process and keeps the adapter as its base class,
    // hence the cast before comparing the pointers.
    EXPECT_EQ(CResourceManager::Instance().GetScriptHost(), static_cast<CScriptHostBase*>(scripts));
    EXPECT_EQ(scripts->GetLoadedScriptCount(), 0);

    // A resume for a run that does not exist, and one without a run id, are dropped.
    engine.Scene().RouteMessage(SceneMessage{131, MakeMessageData<uint32_t>(77), scripts->GetControlId()}, 1);
    engine.Scene().RouteMessage(SceneMessage{132, nullptr, scripts->GetControlId()}, 1);
    host.Tick();
    // Both messages were addressed to the adapter; dropped there, they must not fall through to
    // OnCommand.
    EXPECT_TRUE(engine.commands.empty());

    host.Destroy();
    EXPECT_EQ(engine.GetScriptHostAdapter(), nullptr);
    // The shared manager outlives this engine, so a pointer left here would refer to a destroyed
    // adapter.
    EXPECT_EQ(CResourceManager::Instance().GetScriptHost(), nullptr);
}

TEST(FrameCostRingTest, AveragesTheLastHundredFramesFromZero)
{
    CFrameCostRing ring;
    // The average divides by all hundred places from the start, with the unused ones counting as
    // 0, and the division cuts off the fraction.
    EXPECT_EQ(ring.Add(50), 0);  // 50 / 100
    for (int i = 0; i < 99; ++i)
        ring.Add(50);
    // Now the ring is full: 100 * 50 / 100 = 50. A hundred further frames of 10 then overwrite all
    // of these, giving 1000 / 100 = 10.
    EXPECT_EQ(ring.Average(), 50);
    for (int i = 0; i < 100; ++i)
        ring.Add(10);
    EXPECT_EQ(ring.Average(), 10);
}

TEST(StretchFrameTest, KeepsUniformColourAndWritesOnlyTheArea)
{
    std::vector<uint32_t> source(4 * 3, 0xFF336699u);
    std::vector<uint32_t> destination(10 * 8, 0);
    // Right and bottom are exclusive, so the area is 4 x 3 = 12 pixels, and the other 68 must keep
    // their 0.
    StretchFrame(source.data(), 4, 3, destination.data(), 10, 8, EngineHostRect{2, 2, 6, 5});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // A uniform colour blends to itself, so a rounding loss in any channel would show as a
            // different value.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(destination[size_t(y * 10 + x)], inside ? 0xFF336699u : 0u) << x << "," << y;
        }
}

TEST(StretchFrameTest, SameSizeCopiesAndDoubleSizeBlendsNeighbours)
{
    std::vector<uint32_t> source(16 * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint32_t(i * 2654435761u);
    std::vector<uint32_t> same(source.size(), 0);
    StretchFrame(source.data(), 16, 4, same.data(), 16, 4, EngineHostRect{0, 0, 16, 4});
    EXPECT_EQ(same, source);

    // Black and white columns: doubled, every pixel lies between its two neighbours' colours.
    std::vector<uint32_t> stripes(16 * 2);
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = (i % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    std::vector<uint32_t> doubled(32 * 4, 0);
    StretchFrame(stripes.data(), 16, 2, doubled.data(), 32, 4, EngineHostRect{0, 0, 32, 4});
    for (uint32_t pixel : doubled) {
        // Both colours are opaque and grey, so a blend of them must keep the full top byte and
        // equal colour channels.
        EXPECT_EQ(pixel >> 24, 0xFFu);
        EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF);
    }
    // The outermost pixels have no neighbour beyond the edge to blend with and keep their column's
    // pure colour: column 0 is black, column 15 is white.
    EXPECT_EQ(doubled[0], 0xFF000000u);
    EXPECT_EQ(doubled[31], 0xFFFFFFFFu);
    // Measured between pixel centres, pixel 2 falls at (2 + 0.5) / 2 - 0.5 = 0.75, between black
    // column 0 and white column 1, so it must be neither colour.
    EXPECT_NE(doubled[2] & 0xFF, 0u);
    EXPECT_NE(doubled[2] & 0xFF, 0xFFu);
}

}  // namespace
