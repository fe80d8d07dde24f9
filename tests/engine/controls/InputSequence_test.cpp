// Long input sequences over controls whose handlers close themselves, move and hide: the input
// manager and the scene stay consistent (run under the sanitizers, nothing is used after it went).
#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Reacts to its events by closing itself, moving or hiding, as the seed says.
class CRestlessControl final : public CControl
{
public:
    // Borrowed from the fixture and shared by all the controls. It must be set before the first
    // event arrives, since the handler draws from it at once.
    std::mt19937* random = nullptr;
    int OnEvent(const SceneMessage& message) override
    {
        // Five of the eight outcomes do something; 5, 6 and 7 leave the control as it is, so that
        // many events pass quietly.
        switch ((*random)() % 8) {
        case 0:
            // Returns at once, because the object may be gone after closing and no member may be
            // touched from here on.
            Close();
            return 1;
        case 1:
            // From -20 to 20 on each axis: 41 values, shifted down by 20.
            MoveBy(int32_t((*random)() % 41) - 20, int32_t((*random)() % 41) - 20);
            break;
        case 2:
            Hide();
            break;
        case 3:
            Show();
            break;
        case 4:
            Enable(((*random)() & 1) != 0);
            break;
        default:
            break;
        }
        // Reads the message's data and writes a member after the action, so a sanitizer would
        // report it if either had been freed by then.
        if (const InputState* state = message.DataAs<InputState>())
            lastX = state->x;
        return 1;
    }
    int32_t lastX = 0;
};

class InputSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 400, 300));
        // The scene takes the manager over; the fixture keeps a plain pointer to it.
        input = RegisterControlModule(scene, std::make_unique<CInputManager>());
        scene.SetInputManagerControl(input->GetControlId());
        // Slots for events 1 to 23 on the manager's own control, so that events go there as well
        // as to the restless controls.
        for (int32_t e = 1; e < 24; ++e)
            input->GetControlRecord()->SetEventSlot(uint32_t(e), 200 + e, 0, nullptr);
    }
    void TearDown() override { SetEngineLogSink(nullptr); }

    // Registers the control first and hands it the generator before it has an entity or slots, so
    // no event can reach it too early. Planes of 60 x 40 at random places on a 400 x 300 canvas
    // may overlap or hang over the edge.
    void AddControl()
    {
        ++added;
        auto* control = RegisterControlModule(scene, std::make_unique<CRestlessControl>());
        control->random = &random;
        const int32_t x = int32_t(random() % 400);
        const int32_t y = int32_t(random() % 300);
        CEntity* plane = scene.CreateEntity(CPlaneEntity::kTypeCode, "", x, y, 60, 40, 0.0, 1, true, 1.0);
        CPlaneEntity::Create(*plane, 60, 40, 0, 0x808080);
        plane->AttachToScreen(scene.GetScreen(), 4);
        control->BindEntity(plane);
        for (int32_t e = 1; e < 24; ++e)
            control->BindEvent(uint32_t(e), 0, nullptr);
        // Ids are never taken out, so the list also names controls that closed long ago; Revive
        // looks each one up before using it.
        ids.push_back(control->GetControlId());
    }

    // Brings hidden and disabled controls back, as the game would.
    void Revive()
    {
        for (int32_t id : ids)
            if (ControlRecord* record = scene.GetControl(id); record && record->handler) {
                auto* control = static_cast<CRestlessControl*>(record->handler);
                control->Show();
                control->Enable(true);
            }
    }

    CScene scene;
    CInputManager* input = nullptr;
    // A fixed seed, so that a failing run can be repeated.
    std::mt19937 random{20261218};
    int added = 0;
    std::vector<int32_t> ids;
};

TEST_F(InputSequenceTest, HandlersThatCloseMoveAndHideLeaveNothingDangling)
{
    for (int i = 0; i < 12; ++i)
        AddControl();
    for (int step = 0; step < 4000; ++step) {
        // From -10 to 409, so some events fall just outside the canvas; y likewise goes from -10
        // to 309.
        const int32_t x = int32_t(random() % 420) - 10;
        const int32_t y = int32_t(random() % 320) - 10;
        // Each action is as likely as the next, and presses aren't paired with releases: a release
        // may come without a press, or a second press before any release.
        switch (random() % 12) {
        case 0: input->OnLButtonDown(x, y, 0); break;
        case 1: input->OnLButtonUp(x, y, 0); break;
        case 2: input->OnRButtonDown(x, y, 0); break;
        case 3: input->OnRButtonUp(x, y, 0); break;
        case 4: input->OnMButtonDown(x, y, 0); break;
        case 5: input->OnMButtonUp(x, y, 0); break;
        case 6: input->OnWheel(x, y, int32_t(random() % 241) - 120, 0); break;
        case 7: input->OnKeyDown(random() % 4 + 'A', 1, 0); break;
        case 8: input->OnKeyUp(random() % 4 + 'A', 1, 0); break;
        case 9: input->OnTick(1); break;
        case 10: input->ReleaseAll(); break;
        default: input->OnMouseMove(x, y, 0); break;
        }
        // The system's share: re-test the hover when asked, drop the rest.
        for (SceneMessage m = scene.PopMessage(); m.id != 0; m = scene.PopMessage())
            if (m.id == kSystemRecheckHover)
                input->RecheckHover();
        // The count includes the manager itself. At most one control is added in a step, which
        // keeps targets coming while handlers close them.
        if (scene.GetControlCount() < 6)
            AddControl();
        if (step % 20 == 0)
            Revive();

        const InputState& state = input->GetInputState();
        // The hovered control may have closed itself in this very step, so its record is compared
        // only if it still exists.
        if (state.hoveredControl != 0 && scene.GetControl(state.hoveredControl)) {
            EXPECT_EQ(scene.GetControl(state.hoveredControl)->entityId, state.hoveredEntity);
        }
    }
    // Controls closed themselves from their handlers many times over.
    EXPECT_GT(added, 100);
    // Every control left is whole: its entity exists and names it.
    for (int32_t id = 1; id < 100000 && scene.GetControlCount() > 1; ++id) {
        // Going by id rather than through a container lets the loop close controls as it goes. The
        // manager's own control is passed over, and so it is the one left in the final count.
        ControlRecord* record = scene.GetControl(id);
        if (!record || record->id == input->GetControlId())
            continue;
        CEntity* entity = record->GetEntity();
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetControlId(), id);
        if (record->handler)
            static_cast<CRestlessControl*>(record->handler)->Close();
    }
    EXPECT_EQ(scene.GetControlCount(), 1);
}

}  // namespace
