// The module services: identity, messages to parents, the input manager's cursors, picture
// frames and keying, picture registration and folders, and entity creation; and the frame
// animation action over a picture with several frames.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/scene/StockActions.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/Screen.h"
#include "platform/ByteView.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A one-frame raw 32-bit .pps picture whose pixels are all the given colour (0x00BBGGRR), except
// the first, which is white.
Bytes MakePps(uint16_t width, uint16_t height, uint32_t colour)
{
    // Width is widened before multiplying, since two 16-bit values would be multiplied as int and
    // could overflow. A 2 x 1 picture has 8 bytes of pixels and makes a file of 32 + 20 + 8 = 60
    // bytes.
    const uint32_t decoded = uint32_t(width) * height * 4;
    Bytes file(32 + 20 + decoded, 0);
    // The writer works on the vector's storage by offset, so the vector is given its full size
    // first and must not grow afterwards. Bytes that are not written stay 0.
    platform::ByteWriter out(file.data(), file.size());
    out.PutBytes(0, "pps", 3);
    out.PutU8(3, 1);
    out.PutU32(4, 0x01);
    out.PutU16(8, 1);
    out.PutU16(10, width);
    out.PutU16(12, height);
    out.PutU32(16, 0xFF00FF);
    out.PutU32(20, decoded);
    const size_t frame = 32;
    out.PutU16(frame, 0x00);
    out.PutU32(frame + 8, decoded);
    out.PutU32(frame + 16, decoded);
    for (uint32_t pixel = 0; pixel < uint32_t(width) * height; ++pixel) {
        // The white pixel gives the keying test one pixel that differs from the key: 2 x 1 in
        // green yields white, then green.
        const uint32_t c = pixel == 0 ? 0xFFFFFF : colour;
        const size_t at = frame + 20 + size_t(pixel) * 4;
        out.PutU8(at, uint8_t(c >> 16));     // B
        out.PutU8(at + 1, uint8_t(c >> 8));  // G
        out.PutU8(at + 2, uint8_t(c));       // R
        // The fourth byte starts at 0, so a 255 found there after loading must have been put there
        // by the keying.
        out.PutU8(at + 3, 0);
    }
    return file;
}

// Overrides both cursor calls to store what arrives instead of passing it on, so a test can see
// what another module's call delivered.
class CCursorRecorder : public CEngineModule
{
public:
    void SetSystemCursor(int32_t cursorId) override { m_Cursor = cursorId; }
    void SetCachedCursor(std::string_view name) override { m_Name = std::string(name); }
    int32_t m_Cursor = 0;
    std::string m_Name;
};

class CRecorder : public CEngineModule
{
public:
    int OnEvent(const SceneMessage& message) override
    {
        m_Messages.push_back(message.id);
        return 1;
    }
    std::vector<int32_t> m_Messages;
};

// Each test gets a scene, a plain module and a temporary program folder. The resource manager is a
// single shared instance, so its pictures and handlers have to be reset after each test or they
// would leak into the next.
class ServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        // The process id keeps test processes that run at the same time from writing into, or
        // deleting, each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("services_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder / "pics");
        platform::SetProgramDir(m_Folder.string());
        CResourceManager& resources = CResourceManager::Instance();
        // Load failures are counted rather than acted on, so a test can assert that none happened.
        // The handler captures this fixture and is therefore taken out again in TearDown.
        resources.SetFailureHandlers([this](const std::string&) { ++m_Failures; }, [](int) {});
        m_Scene = std::make_unique<CScene>();
        ASSERT_TRUE(m_Scene->GetScreen().InitBuffers(32, 320, 240));
        m_Scene->SetFrameInterval(10);
        m_Module = Register<CEngineModule>(nullptr);
        GetEngineTimeMs();
    }
    void TearDown() override
    {
        // The scene is destroyed before the pictures are released, so no entity is left that could
        // still use their pixels.
        m_Scene.reset();
        CResourceManager::Instance().ReleaseAll();
        CResourceManager::Instance().SetFailureHandlers(nullptr, nullptr);
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_Folder);
        SetEngineLogSink(nullptr);
    }

    template <class T>
    T* Register(CEntity* entity)
    {
        // T must have a default constructor. The cast back is valid because the module just handed
        // over was made as a T; the scene owns it from here on.
        auto* module = static_cast<T*>(m_Scene->AddModule(std::make_unique<T>()));
        module->SetScene(m_Scene.get());
        ControlRecord* record =
            entity ? m_Scene->CreateControlForEntity(entity->GetId(), kControlBindDefault) : m_Scene->CreateControl();
        module->SetControl(record);
        record->handler = module;
        module->Create();
        return module;
    }
    std::string Dir() const { return platform::Utf8ToGbk(m_Folder.string()) + "/"; }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        // The path is GBK, as the engine takes it, and is converted for the file system. The
        // stream is a temporary that closes at the end of the statement, so the file is complete
        // before its path reaches a loader.
        std::ofstream(platform::NativePath(Dir() + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return Dir() + name;
    }
    // A picture of three 4 x 40 frames stacked, with delays of 100, 200 and 300 ms.
    int32_t ThreeFramePicture()
    {
        // The file holds a single frame of 4 x 120. Afterwards the loaded record is edited in
        // place to read as three frames of 40 rows, which fits because 3 x 40 = 120 and the pixels
        // are not touched.
        const int32_t id = CEngineModule::LoadPicture(Write("three.pps", MakePps(4, 120, 0x123456)), true, "three",
                                                      kEngineColourKey, 0);
        PictureInfo* picture = CEngineModule::GetPictureInfo(id);
        picture->height = 40;
        picture->frameCount = 3;
        picture->delays = {100, 200, 300};
        picture->flags |= PictureDelays;
        return id;
    }

    platform::FakeClock m_Clock{5000};
    platform::ScopedClock m_ScopedClock{m_Clock};
    std::filesystem::path m_Folder;
    std::unique_ptr<CScene> m_Scene;
    CEngineModule* m_Module = nullptr;
    int m_Failures = 0;
};

TEST_F(ServicesTest, PictureFrame_WrapsTheFrameRoundThePicturesFrames)
{
    const int32_t id = ThreeFramePicture();
    PictureFrame frame;
    // Frame 5 of 3 wraps to 5 % 3 = 2, whose rows begin at 2 x 40 = 80.
    CEngineModule::GetPictureFrame(frame, id, 5);
    EXPECT_EQ(frame.pictureId, id);
    EXPECT_EQ(frame.sourceLeft, 0);
    EXPECT_EQ(frame.sourceTop, 80);
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(frame.height, 40);
    EXPECT_NE(frame.pixels, nullptr);

    CEngineModule::GetPictureFrameByName(frame, "three", 1);
    EXPECT_EQ(frame.sourceTop, 40);
    // The same frame object is used again on purpose: an unknown id must clear what the earlier
    // call left in it. A missing picture is no load failure either, so m_Failures stays 0.
    CEngineModule::GetPictureFrame(frame, 12345, 1);
    EXPECT_EQ(frame.pictureId, 0);
    EXPECT_EQ(frame.pixels, nullptr);
    CEngineModule::GetPictureFrameByName(frame, "nothing", 0);
    EXPECT_EQ(frame.pictureId, 0);
    EXPECT_EQ(m_Failures, 0);
}

TEST_F(ServicesTest, PictureFrameOfAPictureWithoutFrames_IsItsOnlyFrame)
{
    const int32_t id = CEngineModule::LoadPicture(Write("one.pps", MakePps(2, 2, 0)), true, "one", kEngineColourKey, 0);
    // A frame count of 0 cannot be used as a divisor for the wrap, so any frame asked for, here 7,
    // has to come out as the one at the top.
    CEngineModule::GetPictureInfo(id)->frameCount = 0;
    PictureFrame frame;
    CEngineModule::GetPictureFrame(frame, id, 7);
    EXPECT_EQ(frame.sourceTop, 0);
    EXPECT_EQ(frame.height, 2);
}

TEST_F(ServicesTest, LoadPicture_KeysOnlyForAKeyOtherThanTheEngineKey)
{
    const std::string path = Write("keyed.pps", MakePps(2, 1, 0x00FF00));
    // With the engine key the pixels stay as the file has them. Indices 3 and 7 are the fourth
    // bytes of the two pixels, both written as 0.
    const int32_t plain = CEngineModule::LoadPicture(path, true, "plain", kEngineColourKey, 0);
    const PictureInfo* untouched = CEngineModule::GetPictureInfo(plain);
    EXPECT_EQ(untouched->pixels[3], 0);
    EXPECT_EQ(untouched->pixels[7], 0);

    // The same file under another name and with a real key makes a picture of its own. Green reads
    // the same in either byte order, so the check does not depend on how red and blue are ordered
    // in the key.
    const int32_t keyed = CEngineModule::LoadPicture(path, true, "green", 0x00FF00, 0);
    const PictureInfo* picture = CEngineModule::GetPictureInfo(keyed);
    EXPECT_EQ(picture->flags & (PictureKeyed | PictureAlpha), uint32_t(PictureKeyed | PictureAlpha));
    EXPECT_EQ(picture->key, 0x00FF00u);
    EXPECT_EQ(picture->pixels[3], 255);  // white: made opaque
    EXPECT_EQ(picture->pixels[7], 0);    // the key: transparent
}

TEST_F(ServicesTest, RegisterPicture_LoadsAKeyOnlyOnce)
{
    const std::string path = Write("once.pps", MakePps(2, 2, 0));
    CEngineModule::RegisterPicture(path, "", 0, 0);
    // No name was given, so the picture is registered under the file's name without folder and
    // extension.
    const int32_t id = CResourceManager::Instance().IsPictureRegistered("once");
    ASSERT_NE(id, 0);
    // With the file gone, a second load could not succeed: it would show up as a failure or a
    // changed id. An unchanged id and no failure mean the file was not opened again.
    std::filesystem::remove(platform::NativePath(path));
    CEngineModule::RegisterPicture(path, "", 0, 0);
    EXPECT_EQ(CResourceManager::Instance().IsPictureRegistered("once"), id);
    EXPECT_EQ(m_Failures, 0);
}

TEST_F(ServicesTest, LoadPictureFolder_RegistersItsPpsFilesAndKeepsTheResourceFolder)
{
    Write("pics/a.pps", MakePps(1, 1, 0));
    // The extension matches in any case, while the registered name keeps its own: this one is
    // found as "B".
    Write("pics/B.PPS", MakePps(1, 1, 0));
    Write("pics/c.txt", Bytes{1, 2, 3});
    // A folder whose name ends in .pps must be passed over, since it cannot be read as a picture.
    std::filesystem::create_directories(m_Folder / "pics" / "sub.pps");
    CResourceManager& resources = CResourceManager::Instance();
    resources.SetResourceDir("before/");
    CEngineModule::LoadPictureFolder("pics", true);
    EXPECT_NE(resources.IsPictureRegistered("a"), 0);
    EXPECT_NE(resources.IsPictureRegistered("B"), 0);
    EXPECT_EQ(resources.IsPictureRegistered("c"), 0);
    EXPECT_EQ(resources.IsPictureRegistered("sub"), 0);
    EXPECT_EQ(resources.GetResourceDir(), "before/");
    EXPECT_EQ(m_Failures, 0);
}

TEST_F(ServicesTest, ResourceFolder_IsAFolderOfTheProgramFolderOnly)
{
    CResourceManager& resources = CResourceManager::Instance();
    CEngineModule::SetResourceDir("skins\\Common");
    EXPECT_EQ(resources.GetResourceDir(), Dir() + "skins\\Common\\");
    // A GBK character whose trail byte is a backslash is no separator.
    const std::string gbkName = "\x81\x5C.";
    // Taken byte by byte, the name would split at 0x5C into a lone lead byte and a dot. It has to
    // be accepted whole, with the closing separator added after it.
    CEngineModule::SetResourceDir(gbkName);
    EXPECT_EQ(resources.GetResourceDir(), Dir() + gbkName + "\\");
    // Covers a step up alone, one hidden behind a real folder, both kinds of slash, rooted paths
    // and a drive letter. Each refusal must leave the previous folder in force, not an empty one.
    for (const char* refused : {"..", "skins\\..\\..\\etc", "../x", "/etc", "\\x", "C:\\x"}) {
        CEngineModule::SetResourceDir(refused);
        EXPECT_EQ(resources.GetResourceDir(), Dir() + gbkName + "\\") << refused;
    }
    Write("a.pps", MakePps(1, 1, 0));
    // This path leads back to the program folder itself, where a.pps has just been written. That
    // the picture is not registered shows that the folder was refused and not merely empty.
    CEngineModule::LoadPictureFolder("pics/..", true);
    EXPECT_EQ(resources.IsPictureRegistered("a"), 0);
}

TEST_F(ServicesTest, ModuleIdentity_IsItsControlAndThatControlsEntity)
{
    EXPECT_NE(m_Module->GetControlId(), 0);
    EXPECT_EQ(m_Module->GetEntityId(), 0);
    CEntity* entity = m_Scene->CreateEntity(0, "", 0, 0, 1, 1, 0.0, 1, true, 1.0);
    auto* bound = Register<CEngineModule>(entity);
    EXPECT_EQ(bound->GetEntityId(), entity->GetId());
    // Never given a scene or a control, so its getters must answer 0 or null instead of following
    // a null pointer.
    CEngineModule loose;
    EXPECT_EQ(loose.GetControlId(), 0);
    EXPECT_EQ(loose.GetScreen(), nullptr);
    EXPECT_EQ(loose.GetScreenWidth(), 0);
}

TEST_F(ServicesTest, SendToParent_ReachesOnlyAParentControl)
{
    auto* parent = Register<CRecorder>(nullptr);
    auto* child = Register<CRecorder>(nullptr);
    // Without a parent the message is dropped: it is neither delivered to the other module nor
    // left in the scene's queue.
    child->SendToParent(301, nullptr);
    EXPECT_TRUE(parent->m_Messages.empty());
    EXPECT_EQ(m_Scene->GetMessageCount(), 0);
    m_Scene->SetParentControl(parent->GetControlId(), child->GetControlId());
    child->SendToParent(302, nullptr);
    EXPECT_EQ(parent->m_Messages, std::vector<int32_t>{302});
    EXPECT_EQ(child->RouteMessage(nullptr, 0), 0);
}

TEST_F(ServicesTest, Cursors_GoToTheInputManager)
{
    auto* input = Register<CCursorRecorder>(nullptr);
    // No input manager is set yet, so the call has no effect. Registering the recorder is not
    // enough; the scene must be told which control is the input manager.
    m_Module->SetSystemCursor(32649);
    EXPECT_EQ(input->m_Cursor, 0);
    m_Scene->SetInputManagerControl(input->GetControlId());
    EXPECT_EQ(m_Module->FindInputManager(), input);
    m_Module->SetSystemCursor(32649);
    m_Module->SetCachedCursor("hand");
    EXPECT_EQ(input->m_Cursor, 32649);
    EXPECT_EQ(input->m_Name, "hand");
}

TEST_F(ServicesTest, CreatedEntities_AreHiddenOnTheirLayerUntilShown)
{
    const int32_t id = ThreeFramePicture();
    PictureFrame frame;
    CEngineModule::GetPictureFrame(frame, id, 0);
    // A frame without a width still has to give an entity 4 wide, so the size must come from the
    // picture.
    frame.width = 0;
    CEntity* image = m_Module->CreateImageEntity(3, 10, 20, frame, "", kEngineColourKey);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTypeCode(), 1);
    EXPECT_EQ(image->GetLayer(), 3);
    EXPECT_FALSE(image->IsVisible());
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_EQ(image->GetHeight(), 40);
    EXPECT_EQ(image->GetZOrder(), 1);

    CEntity* plane = m_Module->CreatePlane(4, 0, 0, 30, 10, 0xFF);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetTypeCode(), 4096);
    EXPECT_EQ(plane->GetLayer(), 4);
    EXPECT_FALSE(plane->IsVisible());

    CEntity* emitter = m_Module->CreateParticleEntity(2, 0, 0, frame, nullptr, nullptr, "");
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->GetTypeCode(), 0x10000);
}

TEST_F(ServicesTest, FrameAnimation_ModesStepSetAndPlayTheFrames)
{
    const int32_t id = ThreeFramePicture();
    PictureFrame frame;
    CEngineModule::GetPictureFrame(frame, id, 0);
    CEntity* image = m_Module->CreateImageEntity(1, 0, 0, frame, "", kEngineColourKey);

    // Mode 3 shows one frame.
    EXPECT_NE(m_Module->StartFrameAnimation(image, 3, 2, 0, 0, 0, nullptr, 0), 0);
    m_Clock.Advance(100);
    m_Scene->UpdateApplies();
    EXPECT_EQ(CImageEntity::GetFrame(*image), 2);

    // Mode 1 steps two frames, each after the shown frame's delay.
    const int32_t steps = m_Module->StartFrameAnimation(image, 1, 2, 0, 0, 0, nullptr, 0);
    // The list gets an entry only when the shown frame changes. It begins with 0 although mode 3
    // left frame 2 showing, so the new animation starts over. The two steps take 100 + 200 = 300
    // ms, within the loop's 400.
    std::vector<int32_t> frames;
    for (int i = 0; i < 40 && m_Scene->IsBusy(); ++i) {
        m_Clock.Advance(10);
        m_Scene->UpdateApplies();
        if (frames.empty() || frames.back() != CImageEntity::GetFrame(*image))
            frames.push_back(CImageEntity::GetFrame(*image));
    }
    EXPECT_NE(steps, 0);
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2}));

    // Mode 2 plays by time: frame 1 from 100 ms, frame 2 from 300 ms; each call comes after the
    // shown frame's delay, and the first call past 350 ms (at 600 ms) ends it.
    m_Module->StartFrameAnimation(image, 2, 350, 0, 0, 88, nullptr, 0);
    frames.clear();
    uint32_t started = platform::TickCount();
    for (int i = 0; i < 100 && m_Scene->IsBusy(); ++i) {
        m_Clock.Advance(10);
        m_Scene->UpdateApplies();
        if (frames.empty() || frames.back() != CImageEntity::GetFrame(*image))
            frames.push_back(CImageEntity::GetFrame(*image));
    }
    // Counted from the start, frame 0 is played at 100 ms, frame 1 at 200 and frame 2 at 400; the
    // call at 700 ends the animation and queues message 88.
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(m_Scene->PopMessage().id, 88);
    EXPECT_FALSE(m_Scene->IsBusy());
    // First due call 100 ms after the start (frame 0's delay), then 600 ms of play.
    EXPECT_EQ(platform::TickCount() - started, 700u);
}


// A frame animation nobody can see (hidden, or wholly outside the view) is left out of the
// host's wake-ups; its calls are made up, one per period at the time each would have had, so
// the frame and the Apply's words come out as they would have on time.
struct UnseenFramesCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int32_t x;
    bool shown;
    bool leftOut;
};

class UnseenFramesTest : public ServicesTest, public ::testing::WithParamInterface<UnseenFramesCase>
{
};

TEST_P(UnseenFramesTest, FrameAnimation_UnseenCallsAreMadeUpAsOnTime)
{
    const UnseenFramesCase& c = GetParam();
    const int32_t id = ThreeFramePicture();
    PictureFrame frame;
    CEngineModule::GetPictureFrame(frame, id, 0);
    // What the animation does on time: updated at every millisecond.
    struct Seen
    {
        int32_t frame;
        std::array<int32_t, kApplyWordCount> words;
    };
    // Runs the same endless animation for 2345 ms, either updated each millisecond or only when a
    // host would wake, and returns the frame and words it ends with. Both runs use one scene and
    // clock, one after the other.
    const auto run = [&](CEntity* image, bool onTime) {
        const int32_t apply = m_Module->StartFrameAnimation(image, 0, -1, 0, 0, 0, nullptr, 0);
        m_Scene->UpdateApplies();
        const uint32_t start = GetEngineTimeMs();
        const ApplyRecord* record = m_Scene->FindActiveApply(apply);
        EXPECT_NE(record, nullptr);
        if (!onTime) {
            EXPECT_EQ(m_Scene->NextApplyDueIn(start) == CScene::kNothingDue, c.leftOut);
            EXPECT_EQ(record->leftOut, c.leftOut);
        }
        // Late, it is woken for as a host wakes: when the scheduler says a call is due, and at
        // its longest rest.
        for (int ms = 0; ms < 2345; ++ms) {
            m_Clock.Advance(1);
            const uint32_t now = platform::TickCount();
            // In the late run an animation that is left out is never reported as due, so it is
            // reached just at the four rests, after 500, 1000, 1500 and 2000 ms. Missed calls are
            // made up before the normal update.
            if (onTime || ms % 500 == 499 || m_Scene->NextApplyDueIn(now) == 0) {
                m_Scene->CatchUpUnseenApplies(now);
                m_Scene->UpdateApplies();
                m_Scene->NextApplyDueIn(now);
            }
        }
        // Makes up the last 345 ms, since 2345 is no multiple of 500 and a left-out animation was
        // last reached at 2000.
        m_Scene->CatchUpUnseenApplies(platform::TickCount());
        record = m_Scene->FindActiveApply(apply);
        Seen seen{CImageEntity::GetFrame(*image), record ? record->params.words : decltype(Seen::words){}};
        // Times as offsets from the start, so that the two runs compare.
        seen.words[kApplyLastTick] -= int32_t(start);
        seen.words[kApplyStartTime] -= int32_t(start);
        // The animation would otherwise go on into the next run, where its due calls would keep
        // the scheduler from reporting that nothing is due. The update after it lets the cancel
        // take effect.
        m_Scene->CancelApply(apply, kApplyDestroyLevel, kCancelDropMessage);
        m_Scene->UpdateApplies();
        return seen;
    };
    CEntity* reference = m_Module->CreateImageEntity(1, 40, 40, frame, "", kEngineColourKey);
    reference->Show();
    reference->Refresh();
    const Seen onTime = run(reference, true);

    CEntity* image = m_Module->CreateImageEntity(1, c.x, 40, frame, "", kEngineColourKey);
    if (c.shown)
        image->Show();
    image->Refresh();
    const Seen late = run(image, false);
    EXPECT_EQ(late.frame, onTime.frame);
    EXPECT_EQ(late.words, onTime.words);
}

// The first case is the control: a visible image must not be left out. An image 4 wide at -100
// lies wholly left of the view, so it is left out although it is shown.
INSTANTIATE_TEST_SUITE_P(Cases, UnseenFramesTest,
                         ::testing::Values(UnseenFramesCase{"OnTheView", 40, true, false},
                                           UnseenFramesCase{"Hidden", 40, false, true},
                                           UnseenFramesCase{"OutsideTheView", -100, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
