// The control base class in a real scene: entity operations, event binding and the hover re-test,
// and the input manager driving controls through the scene's event slots.
#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A control that records the messages it hears.
class CRecordingControl final : public CControl
{
public:
    std::vector<int32_t>* heard = nullptr;
    int OnEvent(const SceneMessage& message) override
    {
        if (heard)
            heard->push_back(message.id);
        return 1;
    }
};

// Closes itself when it hears the message it waits for.
class CSelfClosingControl final : public CControl
{
public:
    int32_t closeOn = 0;
    int OnEvent(const SceneMessage& message) override
    {
        if (message.id == closeOn)
            Close();
        return 1;
    }
};

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([this](std::string_view line) { logged.emplace_back(line); });
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        input = RegisterControlModule(scene, std::make_unique<CInputManager>());
        ASSERT_NE(input, nullptr);
        scene.SetInputManagerControl(input->GetControlId());
    }

    // A control bound to a visible plane centred at (x, y).
    CRecordingControl* MakeControl(int32_t x, int32_t y, int32_t width = 40, int32_t height = 20)
    {
        auto* control = RegisterControlModule(scene, std::make_unique<CRecordingControl>());
        control->heard = &heard;
        CEntity* plane = scene.CreateEntity(CPlaneEntity::kTypeCode, "", x, y, width, height, 0.0, 1, true, 1.0);
        CPlaneEntity::Create(*plane, width, height, 0, 0x808080);
        plane->AttachToScreen(scene.GetScreen(), 4);
        control->BindEntity(plane);
        return control;
    }

    void TearDown() override { SetEngineLogSink(nullptr); }

    std::vector<SceneMessage> DrainQueue()
    {
        std::vector<SceneMessage> out;
        for (SceneMessage m = scene.PopMessage(); m.id != 0; m = scene.PopMessage())
            out.push_back(m);
        return out;
    }

    CScene scene;
    CInputManager* input = nullptr;
    std::vector<int32_t> heard;
    std::vector<std::string> logged;
};

TEST_F(ControlTest, EntityOperationsWithoutEntityDoNothing)
{
    auto* control = RegisterControlModule(scene, std::make_unique<CRecordingControl>());
    control->MoveBy(5, 5);
    control->MoveTo(5, 5);
    control->SetZOrder(3);
    control->SetSize(5, 5);
    control->Scale(2.0, 2.0);
    control->SetAlpha(0.5);
    control->SetDrawFlags(0);
    control->SetClip(EngineRect{0, 0, 1, 1});
    control->RotateBy(10);
    control->SetAngle(10);
    control->RotateAround(0, 0, 10);
    control->Show();
    control->Hide();
    control->Activate();
    control->Deactivate();
    EXPECT_EQ(control->GetZOrder(), 0);
    EXPECT_FALSE(control->IsVisible());
    EXPECT_TRUE(DrainQueue().empty());
}

TEST_F(ControlTest, BindEventIgnoresHighNumbersAndDefaultsTheMessage)
{
    CRecordingControl* control = MakeControl(100, 100);
    control->BindEvent(30, 77, nullptr);
    control->BindEvent(8, 0, nullptr);
    control->BindEvent(3, 55, nullptr);
    const ControlRecord* record = control->GetControlRecord();
    ASSERT_NE(record->GetEventSlot(8), nullptr);
    EXPECT_EQ(record->GetEventSlot(8)->messageId, 8);
    EXPECT_EQ(record->GetEventSlot(8)->target, control->GetControlId());
    EXPECT_EQ(record->GetEventSlot(3)->messageId, 55);
    EXPECT_TRUE(control->IsEnabled());
}

TEST_F(ControlTest, MovingUnderTheRestingPointerAsksForHoverRecheck)
{
    CRecordingControl* control = MakeControl(100, 100);
    control->BindEvent(kEventEnter, 0, nullptr);
    input->OnMouseMove(300, 300, 0);
    DrainQueue();
    control->MoveTo(250, 300);  // still 50 px away
    EXPECT_TRUE(DrainQueue().empty());
    control->MoveTo(300, 300);
    std::vector<SceneMessage> queued = DrainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, kSystemRecheckHover);
    // The recheck the system does then finds the control under the pointer.
    input->RecheckHover();
    EXPECT_EQ(heard, (std::vector<int32_t>{kEventEnter}));
    // Moving it away again while hovered asks once more.
    control->MoveTo(100, 100);
    EXPECT_EQ(DrainQueue().size(), 1u);
}

struct InsideCase
{
    double angle;
    int32_t x, y;
    bool inside;
};

class ControlInsideTest : public ControlTest, public ::testing::WithParamInterface<InsideCase>
{
};

TEST_P(ControlInsideTest, PointTestTurnsBackByTheAngle)
{
    // 40 x 20 at (100, 100): x from 80 to 120, y from 90 to 110, both bounds strict.
    CEntity entity;
    entity.Init(0);
    entity.InitTransform("", 100, 100, 40, 20, GetParam().angle, 1, true, 1.0);
    EXPECT_EQ(CControl::IsPointInside(entity, GetParam().x, GetParam().y), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Points, ControlInsideTest,
                         ::testing::Values(InsideCase{0, 100, 100, true}, InsideCase{0, 119, 109, true},
                                           InsideCase{0, 120, 100, false}, InsideCase{0, 80, 100, false},
                                           InsideCase{0, 100, 115, false}, InsideCase{90, 100, 115, true},
                                           InsideCase{90, 115, 100, false}));

// At 30 degrees a 40 x 20 rectangle and its mirror image cover different points: the tests that
// find what the pointer is on must turn the same way as the drawing.
TEST_F(ControlTest, RotatedInsideTestsAgreeWithTheRotatedDrawing)
{
    CRecordingControl* control = MakeControl(100, 100);
    for (int32_t e : {kEventEnter, kEventLeave})
        control->BindEvent(uint32_t(e), 0, nullptr);
    control->SetAngle(30.0);
    const CEntity* entity = control->GetEntity();
    ASSERT_NE(entity, nullptr);
    scene.GetScreen().SetBackgroundColour(0, 0);
    std::vector<uint8_t> bytes(800 * 600 * 4);
    scene.Draw(ScreenTarget{bytes.data(), 800, 600, 4, 0});
    // The grey plane on black: any colour at all is the picture.
    auto drawn = [&](int32_t x, int32_t y) { return bytes[(size_t(y) * 800 + size_t(x)) * 4 + 2] != 0; };

    // Near the ends of the long axis on one side, and the same points mirrored top to bottom.
    const struct
    {
        int32_t x, y;
    } points[] = {{116, 91}, {84, 109}, {116, 109}, {84, 91}, {100, 100}};
    int covered = 0;
    for (const auto& p : points) {
        const bool onPicture = drawn(p.x, p.y);
        covered += onPicture ? 1 : 0;
        EXPECT_EQ(CControl::IsPointInside(*entity, p.x, p.y), onPicture) << p.x << "," << p.y;
        EXPECT_EQ(scene.GetScreen().HitTest(p.x, p.y) == entity->GetId(), onPicture) << p.x << "," << p.y;
        heard.clear();
        input->OnMouseMove(p.x, p.y, 0);
        input->OnMouseMove(700, 500, 0);
        const std::vector<int32_t> expected =
            onPicture ? std::vector<int32_t>{kEventEnter, kEventLeave} : std::vector<int32_t>{};
        EXPECT_EQ(heard, expected) << p.x << "," << p.y;
    }
    // Of each mirrored pair exactly one lies on the picture, and the centre always does.
    EXPECT_EQ(covered, 3);
    EXPECT_NE(drawn(116, 91), drawn(116, 109));
    EXPECT_NE(drawn(84, 109), drawn(84, 91));
}

TEST_F(ControlTest, InputReachesControlThroughItsSlots)
{
    CRecordingControl* control = MakeControl(100, 100);
    for (int32_t e : {kEventEnter, kEventLeave, kEventLeftDown, kEventLeftUp, kEventClick})
        control->BindEvent(uint32_t(e), 0, nullptr);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    input->OnLButtonUp(100, 100, 0);
    input->OnMouseMove(500, 500, 0);
    EXPECT_EQ(heard, (std::vector<int32_t>{kEventEnter, kEventLeftDown, kEventLeftUp, kEventClick, kEventLeave}));
}

TEST_F(ControlTest, DisabledControlHearsNoInput)
{
    CRecordingControl* control = MakeControl(100, 100);
    control->BindEvent(kEventEnter, 0, nullptr);
    control->Enable(false);
    heard.clear();
    input->OnMouseMove(100, 100, 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(control->IsEnabled());
}

TEST_F(ControlTest, ControlClosedByItsOwnHandlerGoesAfterTheCall)
{
    struct Case
    {
        int32_t closeOn;
        void (*call)(CControl&);
    } const cases[] = {
        {kMessageDisabled, [](CControl& c) { c.Enable(false); }},
        {kMessageFocusGained, [](CControl& c) { c.Activate(); }},
    };
    for (const Case& c : cases) {
        auto* control = RegisterControlModule(scene, std::make_unique<CSelfClosingControl>());
        control->closeOn = c.closeOn;
        CEntity* plane = scene.CreateEntity(CPlaneEntity::kTypeCode, "", 50, 50, 10, 10, 0.0, 1, true, 1.0);
        CPlaneEntity::Create(*plane, 10, 10, 0, 0x808080);
        plane->AttachToScreen(scene.GetScreen(), 4);
        control->BindEntity(plane);
        const int32_t id = control->GetControlId();
        const int modules = scene.GetModuleCount();
        c.call(*control);  // the sanitizers see any use of the control after it went
        EXPECT_EQ(scene.GetControl(id), nullptr) << c.closeOn;
        EXPECT_EQ(scene.GetModuleCount(), modules - 1) << c.closeOn;
    }
}

TEST_F(ControlTest, GlobalSlotWithoutDataCarriesCopyOfInputState)
{
    ControlRecord* global = input->GetControlRecord();
    global->SetEventSlot(kEventMove, 900, 0, nullptr);
    input->OnMouseMove(12, 34, 0);
    std::vector<SceneMessage> queued = DrainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, 900);
    const InputState* state = queued[0].DataAs<InputState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->x, 12);
    EXPECT_EQ(state->y, 34);
    // A copy: later moves do not change what was sent.
    input->OnMouseMove(50, 50, 0);
    EXPECT_EQ(state->x, 12);
}

TEST_F(ControlTest, SystemCursorForwardsToInputManager)
{
    CRecordingControl* control = MakeControl(100, 100);
    control->SetSystemCursor(kSystemCursorHand);
    ASSERT_NE(input->GetChosenCursor(), nullptr);
    EXPECT_EQ(input->GetChosenCursor()->systemId, kSystemCursorHand);
    // An unknown cached cursor keeps the cursor shown.
    control->SetCachedCursor("no such cursor");
    EXPECT_EQ(input->GetChosenCursor()->systemId, kSystemCursorHand);
    EXPECT_FALSE(logged.empty());
}

}  // namespace
