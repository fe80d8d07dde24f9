// The button group: bounded look-up, and buttons made again by the group's creator.
#include "engine/controls/ButtonFrame.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CMakingFrame final : public BUTTONFRAME
{
public:
    using BUTTONFRAME::BUTTONFRAME;
    int made = 0;

protected:
    // Hands back the new control's id, or 0 when the scene makes none. The entry is left
    // untouched, so the returned id is all the caller gets.
    int32_t CreateButton(uint32_t, ButtonFrameEntry&) override
    {
        ++made;
        ControlRecord* record = m_Scene->CreateControl();
        return record ? record->id : 0;
    }
};

TEST(ButtonFrame, IndexPastCountIsLoggedAndNull)
{
    CScene scene;
    BUTTONFRAME frame(&scene);
    frame.Entries().resize(2);
    std::vector<std::string> lines;
    SetEngineLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // Two entries make 0 and 1 valid, so 2 is the first index out of range.
    EXPECT_EQ(frame.GetButton(2), nullptr);
    // The sink refers to the local lines, so it is taken off before a failing ASSERT can leave the
    // test.
    SetEngineLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("BUTTONFRAME::GetButton"), std::string::npos);
}

TEST(ButtonFrame, GoneButtonIsMadeAgainByTheCreator)
{
    CScene scene;
    CMakingFrame frame(&scene);
    frame.Entries().resize(1);
    ControlRecord* first = frame.GetButton(0);
    ASSERT_NE(first, nullptr);
    // Copied now because first must not be read once DeleteControl has removed its control.
    const int32_t firstId = first->id;
    EXPECT_EQ(frame.GetButton(0)->id, firstId);
    EXPECT_EQ(frame.made, 1);
    scene.DeleteControl(firstId);
    ControlRecord* again = frame.GetButton(0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->id, firstId);
    EXPECT_EQ(frame.made, 2);
}

TEST(ButtonFrame, WithoutCreatorAGoneButtonIsNull)
{
    CScene scene;
    BUTTONFRAME frame(&scene);
    // No control was made for this entry, so its id finds nothing in the scene.
    frame.Entries().push_back(ButtonFrameEntry{12345});
    EXPECT_EQ(frame.GetButton(0), nullptr);
}

}  // namespace
