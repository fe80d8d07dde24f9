// The input manager's state machine against a recording scene: which control gets which event.
#include "engine/controls/InputManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The id the fixture gives the input manager as its own control. No box names it, so a hit test
// can't lead to it, and it has no slots until a test binds some; until then its events are refused
// and not recorded.
constexpr int32_t kGlobal = 100;
constexpr int32_t kEntityA = 1;
constexpr int32_t kEntityB = 2;
constexpr int32_t kControlA = 11;
constexpr int32_t kControlB = 12;

// A rectangle with left and top inside and right and bottom outside: {0, 0, 100, 100} holds x from
// 0 to 99.
struct Box
{
    int32_t left, top, right, bottom;
    int32_t control;
};

// Answers the manager's questions from plain maps that a test may change at any moment, and keeps
// a list of the events that were taken. Id 0 means no entity or no control throughout.
class CRecordingRouter final : public CInputRouter
{
public:
    std::map<int32_t, Box> entities;
    // An event missing here is refused by RaiseEvent and leaves no trace in the list, so a test
    // must bind an event before it can expect to see it.
    std::map<int32_t, std::set<int32_t>> slots;  // control -> bound events
    std::vector<std::pair<int32_t, int32_t>> events;  // (control, event)
    // Set directly by a test: this one names the control for the wheel, the next one the control
    // for the keys. Both are apart from whatever lies under the pointer.
    int32_t active = 0;
    int32_t focus = 0;

    // The map is ordered by id, so where boxes overlap the lowest id wins.
    int32_t HitTest(int32_t x, int32_t y) override
    {
        for (auto& [id, box] : entities)
            if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                return id;
        return 0;
    }
    int32_t GetBoundControl(int32_t entityId) override
    {
        auto it = entities.find(entityId);
        return it == entities.end() ? 0 : it->second.control;
    }
    // Gives just the horizontal centre, with the other fields at their defaults; box A gives (0 +
    // 100) / 2 = 50. For an unknown entity it returns false and leaves the output as it was.
    bool GetEntityTransform(int32_t entityId, EntityTransform& out) override
    {
        auto it = entities.find(entityId);
        if (it == entities.end())
            return false;
        out = EntityTransform{};
        out.sceneX = (it->second.left + it->second.right) / 2;
        return true;
    }
    // Records after the slot check, so the list holds delivered events alone, and the false result
    // tells the manager that nobody took the event.
    bool RaiseEvent(int32_t controlId, int32_t event, const InputState&) override
    {
        if (!HasEventSlot(controlId, event))
            return false;
        events.emplace_back(controlId, event);
        return true;
    }
    bool HasEventSlot(int32_t controlId, int32_t event) override
    {
        auto it = slots.find(controlId);
        return it != slots.end() && it->second.count(event) != 0;
    }
    int32_t GetActiveControl() override { return active; }
    int32_t GetKeyFocusControl() override { return focus; }

    // Keeps the order in which one control got its events. The order between two controls is lost
    // here; comparing that needs the whole list.
    std::vector<int32_t> Of(int32_t control) const
    {
        std::vector<int32_t> out;
        for (auto& [c, e] : events)
            if (c == control)
                out.push_back(e);
        return out;
    }
};

// Ids 1 to 29, for a control that should hear whatever is raised in that range.
std::set<int32_t> AllEvents()
{
    std::set<int32_t> all;
    for (int32_t e = 1; e < 30; ++e)
        all.insert(e);
    return all;
}

// Buttons bind enter, leave, press, release and click only.
const std::set<int32_t> kButtonEvents{kEventEnter, kEventLeave, kEventLeftDown, kEventLeftUp, kEventClick};

class InputManagerTest : public ::testing::Test
{
protected:
    // A covers x from 0 to 99 and B x from 200 to 299, with a gap between them; a point such as
    // (500, 500) is over neither.
    void SetUp() override
    {
        router.entities[kEntityA] = Box{0, 0, 100, 100, kControlA};
        router.entities[kEntityB] = Box{200, 0, 300, 100, kControlB};
        router.slots[kControlA] = kButtonEvents;
        router.slots[kControlB] = kButtonEvents;
        input.SetRouter(&router);
        input.SetControlId(kGlobal);
    }
    // One tick counts as a tenth of a second, so Ticks(15) stands for 1.5 s.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            input.OnTick(1);
    }
    void Clear() { router.events.clear(); }

    // Declared before the manager, which holds a pointer to it: members are destroyed in reverse
    // order, so the router outlives its user.
    CRecordingRouter router;
    CInputManager input;
};

TEST_F(InputManagerTest, MoveOntoControlRaisesEnterThenMove)
{
    // The button set has no move slot, so it is replaced here; otherwise the enter alone would be
    // recorded.
    router.slots[kControlA] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventEnter, kEventMove}));
    EXPECT_EQ(input.GetInputState().hoveredEntity, kEntityA);
    EXPECT_EQ(input.GetInputState().hoveredControl, kControlA);
    // This is the centre of A's box, (0 + 100) / 2, and not the pointer's x, which happens to be
    // 50 as well.
    EXPECT_EQ(input.GetInputState().hoveredTransform.sceneX, 50);
    Clear();
    input.OnMouseMove(60, 50, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventMove}));
    EXPECT_EQ(input.GetInputState().dx, 10);
    // The flag is expected to be clear once the move is over, even though A took the event.
    EXPECT_EQ(input.GetInputState().flags & kInputMoveHandled, 0u);
}

// Press, release and click reach the hovered control and the global one alike. The two lists are
// compared apart, so the order between the two controls is left open.
TEST_F(InputManagerTest, ClickOnControlRaisesPressReleaseAndClick)
{
    router.slots[kGlobal] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    Clear();
    input.OnLButtonDown(50, 50, 0);
    input.OnLButtonUp(50, 50, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeftDown, kEventLeftUp, kEventClick}));
    EXPECT_EQ(router.Of(kGlobal), (std::vector<int32_t>{kEventLeftDown, kEventLeftUp, kEventClick}));
    EXPECT_EQ(input.GetInputState().capturedEntity, 0);
}

// A binds no drag event, so it is left as soon as the pointer moves off it, and it hears neither
// the release nor a click. The global control gets its click all the same.
TEST_F(InputManagerTest, PressOnOneReleaseOnAnotherGivesNoClick)
{
    router.slots[kGlobal] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    input.OnLButtonDown(50, 50, 0);
    EXPECT_EQ(input.GetInputState().capturedEntity, kEntityA);
    input.OnMouseMove(250, 50, 0);
    // B hears nothing while A holds the capture.
    EXPECT_TRUE(router.Of(kControlB).empty());
    input.OnLButtonUp(250, 50, 0);

    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventEnter, kEventLeftDown, kEventLeave}));
    // The global control binds everything and so hears the moves too; only its left button events
    // matter here.
    std::vector<int32_t> global;
    for (int32_t e : router.Of(kGlobal))
        if (e == kEventLeftDown || e == kEventLeftUp || e == kEventClick)
            global.push_back(e);
    EXPECT_EQ(global, (std::vector<int32_t>{kEventLeftDown, kEventLeftUp, kEventClick}));
    // The hover was tested again at the release: B is entered now.
    EXPECT_EQ(router.Of(kControlB), (std::vector<int32_t>{kEventEnter}));
    EXPECT_EQ(input.GetInputState().hoveredEntity, kEntityB);
    EXPECT_EQ(input.GetInputState().capturedEntity, 0);
}

// The counterpart of the case above: A now has a drag slot, so moving off it raises a drag instead
// of a leave. A stays hovered, and the release at x = 250, inside B, still gives A its release and
// click.
TEST_F(InputManagerTest, DraggedControlKeepsThePointer)
{
    router.slots[kControlA] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    input.OnLButtonDown(50, 50, 0);
    Clear();
    input.OnMouseMove(250, 50, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeftDrag}));
    EXPECT_EQ(input.GetInputState().hoveredEntity, kEntityA);
    input.OnLButtonUp(250, 50, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeftDrag, kEventLeftUp, kEventClick}));
}

// One pause between two presses at the same point: how many ticks pass, whether the pointer moves
// meanwhile, and what A hears in all.
struct DoubleClickCase
{
    int ticksBetween;
    bool moveBetween;
    std::vector<int32_t> expected;
};

class InputDoubleClickTest : public InputManagerTest, public ::testing::WithParamInterface<DoubleClickCase>
{
};

TEST_P(InputDoubleClickTest, SecondPressWithinIntervalIsDoubleClick)
{
    const DoubleClickCase& c = GetParam();
    // With just these two slots, the enter, release and click in between stay out of the recorded
    // list.
    router.slots[kControlA] = {kEventLeftDown, kEventDoubleClick};
    input.OnMouseMove(50, 50, 0);
    input.OnLButtonDown(50, 50, 0);
    input.OnLButtonUp(50, 50, 0);
    Ticks(c.ticksBetween);
    // One pixel aside, while the second press is back at x = 50. Both presses are at the same
    // point, so it is the move itself that rules out the double click.
    if (c.moveBetween)
        input.OnMouseMove(51, 50, 0);
    input.OnLButtonDown(50, 50, 0);
    EXPECT_EQ(router.Of(kControlA), c.expected);
}

// Three ticks are still in time, while five, half a second, are already too late. A move spoils it
// even after a single tick.
INSTANTIATE_TEST_SUITE_P(
    Intervals, InputDoubleClickTest,
    ::testing::Values(DoubleClickCase{3, false, {kEventLeftDown, kEventDoubleClick}},
                      DoubleClickCase{6, false, {kEventLeftDown, kEventLeftDown}},
                      DoubleClickCase{5, false, {kEventLeftDown, kEventLeftDown}},
                      DoubleClickCase{1, true, {kEventLeftDown, kEventLeftDown}}));

// With no earlier press there is nothing to pair with, so a press right at the start must come
// through as a plain one, for the control and for the global control.
TEST_F(InputManagerTest, FirstPressIsNeverADoubleClick)
{
    router.slots[kGlobal] = AllEvents();
    router.slots[kControlA] = AllEvents();
    router.entities[kEntityA] = Box{0, 0, 100, 100, kControlA};
    // No move before the press: the pointer starts at (0, 0), inside A.
    input.RecheckHover();
    Clear();
    input.OnLButtonDown(0, 0, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeftDown}));
    EXPECT_EQ(router.Of(kGlobal), (std::vector<int32_t>{kEventLeftDown}));
}

// Two ticks are well within the interval, as the three-tick case above shows, so the second press
// counts as a double click. With no slot to take it, a plain press is raised instead and the press
// isn't lost.
TEST_F(InputManagerTest, GlobalDoubleClickFallsBackToPressWithoutSlot)
{
    router.slots[kGlobal] = {kEventLeftDown};
    router.slots[kControlA] = {kEventLeftDown};
    input.OnMouseMove(50, 50, 0);
    input.OnLButtonDown(50, 50, 0);
    input.OnLButtonUp(50, 50, 0);
    Ticks(2);
    input.OnLButtonDown(50, 50, 0);
    // The control has no double-click slot, so it sees a second press too.
    EXPECT_EQ(router.Of(kGlobal), (std::vector<int32_t>{kEventLeftDown, kEventLeftDown}));
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeftDown, kEventLeftDown}));
}

TEST_F(InputManagerTest, HoverFiresOnceAfterDelayAndEndsOnLeave)
{
    router.slots[kControlA] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    Clear();
    Ticks(15);  // 1.5 s: not yet longer than the delay
    EXPECT_TRUE(router.Of(kControlA).empty());
    Ticks(1);  // 1.6 s
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventHover}));
    // The hover fires once for a stay, so waiting longer adds nothing.
    Ticks(10);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventHover}));
    Clear();
    // Over neither box. The leave is raised before the end of the hover, and the fired flag is
    // cleared with them.
    input.OnMouseMove(500, 500, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeave, kEventHoverEnded}));
    EXPECT_EQ(input.GetInputState().flags & kInputHoverFired, 0u);
}

// A has no hover slots here, yet the global control still hears the hover while the pointer rests
// on A. Each further move raises the end again, so two moves give two.
TEST_F(InputManagerTest, GlobalControlHearsHoverEndedOnEveryMoveDuringHover)
{
    router.slots[kGlobal] = {kEventHover, kEventHoverEnded};
    input.SetHoverDelay(200);
    input.OnMouseMove(50, 50, 0);
    // 300 ms, past the delay of 200 ms set above.
    Ticks(3);
    input.OnMouseMove(51, 50, 0);
    input.OnMouseMove(52, 50, 0);
    EXPECT_EQ(router.Of(kGlobal), (std::vector<int32_t>{kEventHover, kEventHoverEnded, kEventHoverEnded}));
}

// Ten ticks give five held events, one for two ticks. Keys follow the focus, so no pointer move is
// needed to reach A.
TEST_F(InputManagerTest, KeyHeldForOneSecond)
{
    router.slots[kControlA] = AllEvents();
    router.focus = kControlA;
    input.OnKeyDown('A', 1, 0);
    Ticks(10);
    input.OnKeyUp('A', 1, 0);
    std::vector<int32_t> expected{kEventKeyDown};
    for (int i = 0; i < 5; ++i)
        expected.push_back(kEventKeyHeld);
    expected.push_back(kEventKeyUp);
    EXPECT_EQ(router.Of(kControlA), expected);
    // After the release the held key is zero again, but the state still names the key that was let
    // go.
    EXPECT_EQ(input.GetInputState().keyDown, 0u);
    EXPECT_EQ(input.GetInputState().keyUp, uint32_t('A'));
    EXPECT_EQ(input.GetInputState().keyFlags & kKeyHeldFlag, 0u);
}

// The release comes before the leave, while A is still hovered, and so it still makes a click.
// Afterwards neither a hover nor a held button remains.
TEST_F(InputManagerTest, LeavingTheWindowWithLeftHeldReleasesAndLeaves)
{
    router.slots[kGlobal] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    input.OnLButtonDown(50, 50, 0);
    Clear();
    input.ReleaseAll();
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventLeftUp, kEventClick, kEventLeave}));
    EXPECT_EQ(input.GetInputState().hoveredEntity, 0);
    EXPECT_EQ(input.GetInputState().flags & kInputLeftHeld, 0u);
}

struct WheelCase
{
    int32_t delta;
    std::vector<int32_t> expected;
};

class InputWheelTest : public InputManagerTest, public ::testing::WithParamInterface<WheelCase>
{
};

// The position (0, 0) lies in A, but the wheel goes by the active control, so B hears it.
TEST_P(InputWheelTest, WheelGoesToGlobalThenActiveControl)
{
    router.slots[kGlobal] = AllEvents();
    router.slots[kControlB] = AllEvents();
    router.active = kControlB;
    input.OnWheel(0, 0, GetParam().delta, 0);
    EXPECT_EQ(router.Of(kGlobal), GetParam().expected);
    EXPECT_EQ(router.Of(kControlB), GetParam().expected);
}

// The sign of the delta picks the direction. 0x10000 has its low 16 bits all zero and must raise
// nothing, just like 0.
INSTANTIATE_TEST_SUITE_P(Deltas, InputWheelTest,
                         ::testing::Values(WheelCase{120, {kEventWheelForward}}, WheelCase{-120, {kEventWheelBack}},
                                           WheelCase{0, {}}, WheelCase{0x10000, {}}));

// If the capture outlived the release, A would keep the pointer and B would hear nothing on the
// move to x = 250. B binds no move event, so the enter is all it records.
TEST_F(InputManagerTest, MiddleClickCaptureEndsWithTheRelease)
{
    router.slots[kControlA] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    input.OnMButtonDown(50, 50, 0);
    input.OnMButtonUp(50, 50, 0);
    EXPECT_EQ(input.GetInputState().capturedEntity, 0);
    Clear();
    input.OnMouseMove(250, 50, 0);
    EXPECT_EQ(router.Of(kControlB), (std::vector<int32_t>{kEventEnter}));
}

// The right button gives a press and a release but no click, even with every event bound.
TEST_F(InputManagerTest, RightButtonGoesToHoveredControl)
{
    router.slots[kControlA] = AllEvents();
    input.OnMouseMove(50, 50, 0);
    Clear();
    input.OnRButtonDown(50, 50, 0);
    input.OnRButtonUp(50, 50, 0);
    EXPECT_EQ(router.Of(kControlA), (std::vector<int32_t>{kEventRightDown, kEventRightUp}));
}

// The step from the largest to the smallest value is -4294967295, which doesn't fit 32 bits; taken
// modulo 2^32 it is 1.
TEST_F(InputManagerTest, ExtremeCoordinatesAreTakenWithoutOverflow)
{
    input.OnMouseMove(INT32_MAX, INT32_MAX, 0);
    input.OnMouseMove(INT32_MIN, INT32_MIN, 0);
    EXPECT_EQ(input.GetInputState().x, INT32_MIN);
    EXPECT_EQ(input.GetInputState().dx, 1);
}

// The entity and its slots go while the pointer is still on it. The next hover test finds nothing
// at (50, 50), so the hover ends with no event raised for the vanished control.
TEST_F(InputManagerTest, EntityGoneUnderThePointerIsLeftQuietly)
{
    input.OnMouseMove(50, 50, 0);
    router.entities.erase(kEntityA);
    router.slots.erase(kControlA);
    Clear();
    input.RecheckHover();
    EXPECT_EQ(input.GetInputState().hoveredEntity, 0);
    EXPECT_TRUE(router.events.empty());
}


// Whether the next tick can only count time: so while nothing is hovered, once the hover has
// fired, and never while a key is held or a hover is still to fire.
TEST_F(InputManagerTest, TicksOnlyCountWhileNothingCanFire)
{
    router.slots[kControlA] = AllEvents();
    router.focus = kControlA;
    input.SetHoverDelay(200);
    EXPECT_TRUE(input.TicksOnlyCount());  // nothing hovered
    input.OnMouseMove(50, 50, 0);
    EXPECT_FALSE(input.TicksOnlyCount());  // the hover is still to fire
    Ticks(3);
    ASSERT_EQ(router.Of(kControlA).back(), kEventHover);
    EXPECT_TRUE(input.TicksOnlyCount());
    // A held key has repeats to raise, so the ticks matter again although the hover has already
    // fired.
    input.OnKeyDown('A', 1, 0);
    EXPECT_FALSE(input.TicksOnlyCount());
    input.OnKeyUp('A', 1, 0);
    EXPECT_TRUE(input.TicksOnlyCount());
    input.OnMouseMove(500, 500, 0);
    EXPECT_TRUE(input.TicksOnlyCount());
}

// Ticks that only count, run late in a row before the next input, leave the same state as on
// time: a press after them is or is not a double click as it would have been.
TEST_F(InputManagerTest, CountingTicksRunLateGiveTheSameDoubleClick)
{
    router.slots[kControlA] = AllEvents();
    // Five ticks are too late for a double click by the interval cases above; four is one tick
    // short of that.
    for (int ticks : {4, 5}) {
        // Fresh in each round, while the fixture's manager carries its state over from the round
        // before.
        CInputManager late;
        late.SetRouter(&router);
        late.SetControlId(kGlobal);
        late.OnMouseMove(500, 500, 0);
        late.OnLButtonDown(500, 500, 0);
        late.OnLButtonUp(500, 500, 0);
        input.OnMouseMove(500, 500, 0);
        input.OnLButtonDown(500, 500, 0);
        input.OnLButtonUp(500, 500, 0);
        for (int i = 0; i < ticks; ++i) {
            // Must hold at each tick that is put off; the other manager takes its tick at once,
            // and this one catches up in the loop below.
            EXPECT_TRUE(late.TicksOnlyCount());
            input.OnTick(1);
        }
        for (int i = 0; i < ticks; ++i)
            late.OnTick(1);
        Clear();
        input.OnLButtonDown(500, 500, 0);
        const auto onTime = router.events;
        Clear();
        late.OnLButtonDown(500, 500, 0);
        EXPECT_EQ(router.events, onTime);
        input.OnLButtonUp(500, 500, 0);
        late.OnLButtonUp(500, 500, 0);
    }
}

}  // namespace
