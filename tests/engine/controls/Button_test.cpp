// Text, box and sprite buttons in a real scene: looks, sounds, hot keys, clicks, and a box button
// that removes itself (or its box) from inside its own handler.
#include "engine/controls/BoxButton.h"
#include "engine/controls/InputManager.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Must not be 0, because DrainQueue takes a message with id 0 as the end of the queue.
constexpr int32_t kClickMessage = 300;

class CSoundRecordingTextButton : public CTextButton
{
public:
    std::vector<int32_t> played;

protected:
    void PlaySound(int32_t soundId) override
    {
        // Id 0 stands for no sound, so it is left out and played lists only real sounds, in the
        // order they were asked for.
        if (soundId != 0)
            played.push_back(soundId);
    }
};

// Both sound routes write to one list, so their order relative to each other is kept. Numbers get
// a leading "#", which tells id 12 ("#12") from an effect whose name is "12".
class CSoundRecordingSpriteButton : public CSpriteButton
{
public:
    std::vector<std::string> played;

protected:
    void PlayResourceSound(int32_t soundId) override { played.push_back("#" + std::to_string(soundId)); }
    void PlayNamedEffect(std::string_view name) override { played.emplace_back(name); }
};

// A box button that counts how often its handler ran and checks, under the sanitizers, that
// the object is still whole when the handler returns.
class CCountingBoxButton : public CBoxButton
{
public:
    // Points to a counter outside the button, because the count is read after the click has
    // removed the button. It must be set before the first event arrives: OnEvent writes through it
    // without a null test.
    int* handled = nullptr;
    int OnEvent(const SceneMessage& message) override
    {
        int result = CBoxButton::OnEvent(message);
        ++*handled;
        m_AfterHandler = GetState().lookFlags;  // touches the object after its entity went
        return result;
    }

private:
    uint32_t m_AfterHandler = 0;
};

// Gives each test its own scene with an 800 x 600 screen and a registered input manager. The Make
// helpers return plain pointers to controls registered with the scene, so such a pointer is good
// only until its control is removed. Tests reach buttons in two ways: through the input manager,
// which has to find them under the pointer, or by SendEvent on the control record, which needs no
// position.
class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        input = RegisterControlModule(scene, std::make_unique<CInputManager>());
        // Registering the manager does not by itself tell the scene which control handles input;
        // its id is passed on here.
        scene.SetInputManagerControl(input->GetControlId());
    }

    CSoundRecordingTextButton* MakeTextButton(int32_t x, int32_t y, bool visible = true)
    {
        auto* button = RegisterControlModule(scene, std::make_unique<CSoundRecordingTextButton>());
        button->Init(kClickMessage, x, y, 60, 24, visible);
        return button;
    }

    // A sprite button set up with a picture of four 30 x 20 frames (normal, hover, pressed,
    // disabled) registered under name; null when it could not be made.
    CSpriteButton* MakeSpriteButton(const char* name)
    {
        if (RegisterTestPicture(CResourceManager::Instance(), name, 30, 20, 4,
                                [](int32_t, int32_t) { return 0xFF204060u; }) == 0)
            return nullptr;
        auto* button = RegisterControlModule(scene, std::make_unique<CSoundRecordingSpriteButton>());
        return button->Setup(name, kClickMessage, nullptr, 0) ? button : nullptr;
    }

    // A missing plane gives -1.0, which equals none of the expected alphas, so the comparison
    // fails instead of a null pointer being used.
    double PlaneAlpha(const CTextButton& button)
    {
        CEntity* plane = scene.GetEntity(button.GetPlaneId());
        return plane ? plane->GetAlpha() : -1.0;
    }

    // Empties the queue in order of arrival. Tests also call it just to throw away what their
    // setup queued, so that later counts cover only the step under test.
    std::vector<SceneMessage> DrainQueue()
    {
        std::vector<SceneMessage> out;
        for (SceneMessage m = scene.PopMessage(); m.id != 0; m = scene.PopMessage())
            out.push_back(m);
        return out;
    }

    // The move comes first so that the button is already under the pointer when the press arrives.
    // Press and release share one point, which makes them a click.
    void Click(int32_t x, int32_t y)
    {
        input->OnMouseMove(x, y, 0);
        input->OnLButtonDown(x, y, 0);
        input->OnLButtonUp(x, y, 0);
    }

    // The log sink is set for the whole program and not per scene, so it is reset for the tests
    // that follow.
    void TearDown() override { SetEngineLogSink(nullptr); }

    CScene scene;
    CInputManager* input = nullptr;
};

// Each step starts from the look the one before left behind, so the order of the table matters.
// After the release alpha stays at 1.0 although the flags are back to normal; only the leave
// brings it down to 0.8. A disabled button shares alpha 0.3 and the pressed flag with a button
// held down.
TEST_F(ButtonTest, TextButtonLooksFollowThePointer)
{
    CSoundRecordingTextButton* button = MakeTextButton(100, 100);
    // The order is press, hover, leave: the enter step plays 8, the press 7 and the leave 9, which
    // gives the list checked at the end.
    button->SetSounds(7, 8, 9);
    EXPECT_DOUBLE_EQ(PlaneAlpha(*button), CTextButton::kAlphaNormal);

    struct Step
    {
        int32_t message;
        double alpha;
        uint32_t look;
    };
    const Step steps[] = {
        {kEventEnter, 1.0, kLookHovered},
        {kEventLeftDown, 0.3, kLookHovered | kLookPressed},
        {kEventLeftUp, 1.0, kLookNormal},
        {kEventLeave, 0.8, kLookNormal},
        {kMessageDisabled, 0.3, kLookNormal | kLookPressed},
        {kMessageEnabled, 0.8, kLookNormal},
    };
    for (const Step& step : steps) {
        button->GetControlRecord()->SendEvent(step.message, nullptr);
        EXPECT_DOUBLE_EQ(PlaneAlpha(*button), step.alpha) << "message " << step.message;
        EXPECT_EQ(button->GetState().lookFlags, step.look) << "message " << step.message;
    }
    // Hover, press, leave; no sound on release or on enable.
    EXPECT_EQ(button->played, (std::vector<int32_t>{8, 7, 9}));
}

TEST_F(ButtonTest, TextButtonZeroSoundPlaysNothing)
{
    CSoundRecordingTextButton* button = MakeTextButton(100, 100);
    button->GetControlRecord()->SendEvent(kEventEnter, nullptr);
    EXPECT_TRUE(button->played.empty());
}

TEST_F(ButtonTest, ClickRoutesTheClickMessage)
{
    MakeTextButton(100, 100);
    Click(100, 100);
    std::vector<SceneMessage> queued = DrainQueue();
    // Enter, press and release are handled by the button itself and queue nothing, so the click
    // message stands alone.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, kClickMessage);
    EXPECT_EQ(queued[0].target, 0);
}

TEST_F(ButtonTest, CaptionIsFittedIntoThePlane)
{
    CSoundRecordingTextButton* button = MakeTextButton(100, 100);
    button->SetFillColour(0xFFFFFF, false);
    // The plane is 60 x 24, so a fitted caption must start at x 0 to 59 and y 0 to 23. Only the
    // starting point is checked, as the text's size depends on the font.
    button->SetCaption("OK", 0, 0, 0, true);
    EXPECT_EQ(button->GetState().caption, "OK");
    EXPECT_GE(button->GetState().captionX, 0);
    EXPECT_LT(button->GetState().captionX, 60);
    EXPECT_GE(button->GetState().captionY, 0);
    EXPECT_LT(button->GetState().captionY, 24);
    // The caption comes by message too.
    button->GetControlRecord()->SendEvent(kButtonSetCaption, MakeTextData("Go"));
    EXPECT_EQ(button->GetState().caption, "Go");
}

TEST_F(ButtonTest, CaptionIsCutTo255Bytes)
{
    // Init is not called, so the caption is stored and cut even while the button has no plane: 300
    // bytes go in and 255 stay.
    auto* button = RegisterControlModule(scene, std::make_unique<CTextButton>());
    button->SetCaption(std::string(300, 'x'), 0, 0, 0, false);
    EXPECT_EQ(button->GetState().caption.size(), 255u);
}

// One key press and whether it should click. A hotKey of 0 means that none is set, so it must not
// match even a pressed value of 0.
struct HotKeyCase
{
    uint32_t hotKey;
    uint32_t pressed;
    bool enabled;
    bool visible;
    bool clicks;
};

class ButtonHotKeyTest : public ButtonTest, public ::testing::WithParamInterface<HotKeyCase>
{
};

TEST_P(ButtonHotKeyTest, HotKeyClicksOnlyAnEnabledShownButton)
{
    const HotKeyCase& c = GetParam();
    CSoundRecordingTextButton* button = MakeTextButton(100, 100, c.visible);
    button->SetHotKey(c.hotKey);
    // Only the press sound is set. A hot key that clicks plays it once, so the sound count must
    // equal the click count.
    button->SetSounds(5, 0, 0);
    if (!c.enabled)
        button->Enable(false);
    // Drops whatever making or disabling the button queued, leaving only the hot key's message to
    // be counted.
    DrainQueue();
    InputState state;
    state.keyDown = c.pressed;
    button->GetControlRecord()->SendEvent(kEventKeyDown, MakeMessageData(state));
    std::vector<SceneMessage> queued = DrainQueue();
    EXPECT_EQ(queued.size(), c.clicks ? 1u : 0u);
    EXPECT_EQ(button->played.size(), c.clicks ? 1u : 0u);
}

// The first row is the one that clicks. Each of the next three changes a single condition (another
// key, disabled, hidden), and the last presses 0 with no hot key set.
INSTANTIATE_TEST_SUITE_P(Keys, ButtonHotKeyTest,
                         ::testing::Values(HotKeyCase{'Q', 'Q', true, true, true},
                                           HotKeyCase{'Q', 'W', true, true, false},
                                           HotKeyCase{'Q', 'Q', false, true, false},
                                           HotKeyCase{'Q', 'Q', true, false, false},
                                           HotKeyCase{0, 0, true, true, false}));

struct HiddenRedrawCase
{
    bool enabled;
    double alpha;
};

class ButtonHiddenRedrawTest : public ButtonTest, public ::testing::WithParamInterface<HiddenRedrawCase>
{
};

TEST_P(ButtonHiddenRedrawTest, HiddenButtonRedrawsInItsRestingLook)
{
    CSoundRecordingTextButton* button = MakeTextButton(100, 100, false);
    // The enter event comes before the redraw so that a hover look wrongly kept by Redraw would
    // show up in the checks below.
    button->GetControlRecord()->SendEvent(kEventEnter, nullptr);
    if (!GetParam().enabled)
        button->GetControlRecord()->SetEnabled(false);
    button->Redraw();
    EXPECT_EQ(button->GetState().lookFlags & kLookHovered, 0u);
    EXPECT_NE(button->GetState().lookFlags & kLookNormal, 0u);
    EXPECT_DOUBLE_EQ(PlaneAlpha(*button), GetParam().alpha);
}

// The resting alpha still depends on the enabled state: 0.8 when enabled, 0.3 when disabled.
INSTANTIATE_TEST_SUITE_P(States, ButtonHiddenRedrawTest,
                         ::testing::Values(HiddenRedrawCase{true, 0.8}, HiddenRedrawCase{false, 0.3}));

TEST_F(ButtonTest, FillColourAndFrameAreDrawn)
{
    CSoundRecordingTextButton* button = MakeTextButton(100, 100);
    button->SetFillColour(0x0000FF, false);
    button->SetFrameColour(0x000000, true);
    CPlaneRecord* record = CPlaneEntity::Record(*scene.GetEntity(button->GetPlaneId()));
    ASSERT_NE(record, nullptr);
    // Pixel 0 is the top left corner and so belongs to the frame. PixelOf turns the colour into
    // the form the record stores, so the test need not know the pixel layout.
    EXPECT_EQ(record->Pixels()[0], record->PixelOf(0x000000));
    // Rows lie one after another, so the index is width * y + x: for a plane 60 wide, the point
    // (5, 5) is pixel 305, inside the frame and on the fill.
    EXPECT_EQ(record->Pixels()[size_t(record->Width()) * 5 + 5], record->PixelOf(0x0000FF));
}

TEST_F(ButtonTest, StateSavedAndRestoredThroughMessages)
{
    CSoundRecordingTextButton* button = MakeTextButton(100, 100);
    button->SetSounds(1, 2, 3);
    // The message data must already hold a TextButtonState. Saving fills this object in place, and
    // the same object is then handed back for loading.
    auto saved = MakeMessageData(TextButtonState{});
    EXPECT_EQ(button->GetControlRecord()->SendEvent(kButtonSaveState, saved), 0);
    button->SetSounds(0, 0, 0);
    EXPECT_EQ(button->GetControlRecord()->SendEvent(kButtonLoadState, saved), 0);
    // The sounds were cleared in between, so the 2 can only come from the saved state.
    EXPECT_EQ(button->GetState().hoverSound, 2);

    // The size given here is kept: a write of five bytes stores the first three. Reading works the
    // other way round and resizes the empty vector it is given to the buffer's three bytes.
    button->SetExtraBuffer({1, 2, 3});
    auto written = MakeMessageData(std::vector<uint8_t>{9, 9, 9, 9, 9});
    button->GetControlRecord()->SendEvent(kButtonWriteExtra, written);
    EXPECT_EQ(button->GetExtraBuffer(), (std::vector<uint8_t>{9, 9, 9}));
    auto read = MakeMessageData(std::vector<uint8_t>{});
    button->GetControlRecord()->SendEvent(kButtonReadExtra, read);
    EXPECT_EQ(*MessageDataAs<std::vector<uint8_t>>(read), (std::vector<uint8_t>{9, 9, 9}));
}

// --- box buttons ---

struct BoxCase
{
    // The first two fields are the setup and parentGoes is the expected result. The box goes only
    // when the close flag is set and the button is attached to it.
    bool closeFlag;
    bool withParent;
    bool parentGoes;
};

class BoxButtonTest : public ButtonTest, public ::testing::WithParamInterface<BoxCase>
{
};

TEST_P(BoxButtonTest, ClickRemovesTheButtonOrItsBoxAfterTheHandler)
{
    const BoxCase& c = GetParam();
    int handled = 0;
    auto* button = RegisterControlModule(scene, std::make_unique<CCountingBoxButton>());
    button->handled = &handled;
    button->Init(kClickMessage, 0, 200, 200, 60, 24, true);
    button->SetCloseOnClick(c.closeFlag);
    // The ids are copied before the click because button is a dangling pointer afterwards. All
    // later checks look things up by id.
    const int32_t buttonEntity = button->GetPlaneId();
    const int32_t buttonControl = button->GetControlId();

    // The box is centred on the same point as the button, so the click position lies on both.
    CEntity* box = scene.CreateEntity(CPlaneEntity::kTypeCode, "", 200, 200, 300, 200, 0.0, 0, true, 1.0);
    CPlaneEntity::Create(*box, 300, 200, 0, 0x808080);
    box->AttachToScreen(scene.GetScreen(), 4);
    const int32_t boxId = box->GetId();
    if (c.withParent)
        scene.AttachChildEntity(box, scene.GetEntity(buttonEntity), 0x1802F);

    // The box is a bare entity with no control module of its own. The count therefore drops by
    // exactly one, whether or not the box goes too.
    const int modulesBefore = scene.GetModuleCount();
    Click(200, 200);

    // The counter is raised after the base handler returns, so a value of at least 1 shows that
    // the object outlived its own handler. The exact number depends on how many events the click
    // sends.
    EXPECT_GE(handled, 1);
    EXPECT_EQ(scene.GetEntity(buttonEntity), nullptr);
    EXPECT_EQ(scene.GetControl(buttonControl), nullptr);
    EXPECT_EQ(scene.GetModuleCount(), modulesBefore - 1);
    // Both sides are booleans: the box must be gone when parentGoes is true and still be there
    // when it is false.
    EXPECT_EQ(scene.GetEntity(boxId) == nullptr, c.parentGoes);
    // The click was routed before the button went.
    std::vector<SceneMessage> queued = DrainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, kClickMessage);

    // The pointer still rests where the button was: nothing is left to reach.
    input->OnMouseMove(201, 200, 0);
    input->OnTick(1);
}

INSTANTIATE_TEST_SUITE_P(Flags, BoxButtonTest,
                         ::testing::Values(BoxCase{false, false, false}, BoxCase{true, false, false},
                                           BoxCase{false, true, false}, BoxCase{true, true, true}));

// --- sprite buttons ---

TEST_F(ButtonTest, SpriteSoundsPlayByValueType)
{
    auto* button = RegisterControlModule(scene, std::make_unique<CSoundRecordingSpriteButton>());
    // The type of the value picks the route: the integer 12 is played by id, the text "ding" by
    // name, and the empty value not at all. The order is press, hover, leave.
    button->SetSounds(CScriptValue(int32_t(12)), CScriptValue("ding"), CScriptValue());
    button->GetControlRecord()->SendEvent(kEventLeftDown, nullptr);
    button->GetControlRecord()->SendEvent(kEventEnter, nullptr);
    button->GetControlRecord()->SendEvent(kEventLeave, nullptr);
    EXPECT_EQ(button->played, (std::vector<std::string>{"#12", "ding"}));

    button->played.clear();
    // Text that reads as a number counts as an id: "15" is recorded as "#15", not as a name, and
    // "0" means silence just as the number 0 does.
    button->SetSounds(CScriptValue("0"), CScriptValue("15"), CScriptValue());
    button->GetControlRecord()->SendEvent(kEventLeftDown, nullptr);
    button->GetControlRecord()->SendEvent(kEventEnter, nullptr);
    EXPECT_EQ(button->played, (std::vector<std::string>{"#15"}));
}

TEST_F(ButtonTest, SpriteWithUnknownPictureStaysQuiet)
{
    auto* button = RegisterControlModule(scene, std::make_unique<CSoundRecordingSpriteButton>());
    button->Setup("no such picture", kClickMessage, nullptr, 0);
    // With no picture there is no frame to switch to, and the call must pass without harm.
    button->SetState(2);
    // The button has no image on the screen, so this click reaches nothing. The one message
    // counted below comes from the click event sent straight to the record.
    Click(10, 10);
    button->GetControlRecord()->SendEvent(kEventClick, nullptr);
    std::vector<SceneMessage> queued = DrainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, kClickMessage);
}

TEST_F(ButtonTest, SpriteFramesFollowThePointerThePressAndTheEnabledState)
{
    CSpriteButton* button = MakeSpriteButton("sprite_looks");
    ASSERT_NE(button, nullptr);
    // A new sprite button waits far off screen, so it has to be placed and shown before the
    // pointer can find it.
    button->MoveTo(200, 150);
    button->Show();
    CEntity* image = scene.GetEntity(button->GetImageId());
    ASSERT_NE(image, nullptr);
    DrainQueue();

    // The frame is noted once at rest and after each step. Frame 0 is normal, 1 hover, 2 pressed
    // and 3 disabled, so the run is 0, 1, 2, 1, 0, 3, 0. The release goes back to 1 and not 0
    // because the pointer is still on the button.
    std::vector<int32_t> frames;
    auto look = [&] { frames.push_back(CImageEntity::GetFrame(*image)); };
    look();
    input->OnMouseMove(200, 150, 0);  // 2 enter
    look();
    input->OnLButtonDown(200, 150, 0);  // 4 left down
    look();
    input->OnLButtonUp(200, 150, 0);  // 5 left up, then the click
    look();
    input->OnMouseMove(500, 400, 0);  // 3 leave
    look();
    button->Enable(false);  // 69
    look();
    button->Enable(true);  // 70
    look();
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 1, 0, 3, 0}));
    int clicks = 0;
    // Counts only the click message, so other messages left in the queue by these steps do not
    // matter.
    for (const SceneMessage& message : DrainQueue())
        clicks += message.id == kClickMessage ? 1 : 0;
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, SpriteOverlayPlaneIsTheImagesSizeAndFollowsIt)
{
    CSpriteButton* button = MakeSpriteButton("sprite_overlay");
    ASSERT_NE(button, nullptr);
    CEntity* image = scene.GetEntity(button->GetImageId());
    CEntity* overlay = scene.GetEntity(button->GetOverlayPlaneId());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->GetTypeCode(), CPlaneEntity::kTypeCode);
    // Being the image's child is what makes the overlay follow it and go when it is destroyed.
    EXPECT_EQ(overlay->GetParentId(), image->GetId());
    EXPECT_EQ(image->GetLayer(), 4);
    EXPECT_EQ(overlay->GetLayer(), 4);
    EXPECT_EQ(overlay->GetWidth(), 30);
    EXPECT_EQ(overlay->GetHeight(), 20);
    ASSERT_NE(CPlaneEntity::Record(*overlay), nullptr);
    EXPECT_EQ(CPlaneEntity::Record(*overlay)->Width(), 30);
    EXPECT_EQ(CPlaneEntity::Record(*overlay)->Height(), 20);
    // Off screen until placed, centred on the image.
    EXPECT_EQ(image->GetX(), -100000);
    EXPECT_EQ(overlay->GetX(), image->GetX());
    EXPECT_EQ(overlay->GetY(), image->GetY());

    // Placing, turning, showing and raising the button takes the overlay along, and it keeps its
    // place in z order; it takes no part in hit tests, so the pointer still finds the image.
    button->MoveTo(200, 150);
    button->SetAngle(30.0);
    button->Show();
    EXPECT_EQ(overlay->GetX(), 200);
    EXPECT_EQ(overlay->GetY(), 150);
    EXPECT_DOUBLE_EQ(overlay->GetAngle(), 30.0);
    EXPECT_TRUE(overlay->IsVisible());
    // The gap is measured before the button is raised by 50. Comparing gaps shows that the overlay
    // moved by the same amount, whatever the actual z values are.
    const int32_t above = overlay->GetZOrder() - image->GetZOrder();
    button->SetZOrder(image->GetZOrder() + 50);
    EXPECT_EQ(overlay->GetZOrder() - image->GetZOrder(), above);
    EXPECT_FALSE(overlay->IsActive());

    // Destroying the button's image takes the overlay and the control with it.
    const int32_t overlayId = overlay->GetId();
    // Both ids are taken while the objects still exist; after DestroyEntity, image, overlay and
    // button must not be used.
    const int32_t controlId = button->GetControlId();
    scene.DestroyEntity(image->GetId());
    EXPECT_EQ(scene.GetEntity(overlayId), nullptr);
    EXPECT_EQ(scene.GetControl(controlId), nullptr);
}

}  // namespace
