// The card table's set-up: the skin's pictures land in their object-table slots, a missing one
// takes the fatal path, and seats map to their screen places.
#include "game/CardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "engine/sound/AudioBackendFake.h"
#include "game/CardControl.h"
#include "game/SeatControl.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "support/CardTableFixture.h"
#include "tools/ppsenc/PpsEncoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using card_test::SmallPng;

namespace {

// Builds the smallest useful picture in memory: one frame of 4 x 3 pixels at four bytes each, 48
// bytes in all. The tests care about registration, so the same bytes can serve for many file
// names.
std::vector<uint8_t> SmallPps()
{
    ppsenc::PpsPicture picture;
    picture.width = 4;
    picture.height = 3;
    picture.flags = 0x01;
    picture.key = 0xFF00FF;
    picture.frames = {std::vector<uint8_t>(4 * 3 * 4, 0x40)};
    return ppsenc::EncodePps(picture, 1);
}

// Gives the table a complete skin in a temporary folder. The resource manager is one shared
// instance, so it is emptied and its ids are reset both before and after a test; otherwise
// pictures of one test would still be registered in the next.
class CardTableResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's files.
        m_Folder = std::filesystem::temp_directory_path() / ("cardtable_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder / "skins" / "Common");
        platform::SetProgramDir(m_Folder.string());
        CResourceManager& resources = CResourceManager::Instance();
        resources.ReleaseAll();
        resources.ResetIds();
        // The handlers stand in for the message box and the exit of the fatal path. They only
        // record, so the test goes on after a failure and can look at what was loaded.
        resources.SetFailureHandlers([this](const std::string& text) { m_Boxes.push_back(text); },
                                     [this](int code) { m_Exits.push_back(code); });
        const std::vector<uint8_t> pps = SmallPps();
        ASSERT_FALSE(pps.empty());
        // The file list comes from the table itself, so a picture added there is written here
        // without a change to this loop. The extension decides which kind of content the file
        // gets.
        for (const CCardTable::TablePicture& picture : CCardTable::Pictures()) {
            std::string file = picture.file;
            Write(file, file.ends_with(".png") ? SmallPng() : pps);
        }
        // Pictures the table finds by name only.
        Write("大光晕.pps", pps);
        Write("抓牌.pps", pps);
        std::vector<uint8_t> colours(256 * 3, 0x11);
        Write("pal.quad", ppsenc::EncodeQuad("pal", colours, 256));
    }
    void TearDown() override
    {
        CResourceManager& resources = CResourceManager::Instance();
        resources.ReleaseAll();
        resources.ResetIds();
        // The recording handlers captured this fixture. They are replaced before it goes away, so
        // that a later failure cannot write into a destroyed object.
        resources.SetFailureHandlers([](const std::string&) {}, [](int) {});
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_Folder);
    }
    // Writes into the common skin folder, which SetUp must have created before. The stream is a
    // temporary, so the file is closed when the statement ends and can be read straight away.
    void Write(const std::string& utf8Name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(m_Folder / "skins" / "Common" / utf8Name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::filesystem::path m_Folder;
    // The messages and exit codes of the fatal path are kept apart, as a test may expect both or
    // neither.
    std::vector<std::string> m_Boxes;
    std::vector<int> m_Exits;
};

TEST_F(CardTableResourcesTest, CardTable_RegistersEveryPictureInItsSlot)
{
    CCardTable table;
    table.LoadResources();
    EXPECT_TRUE(m_Exits.empty());
    EXPECT_TRUE(m_Boxes.empty());
    CResourceManager& resources = CResourceManager::Instance();
    std::set<int32_t> ids;
    for (const CCardTable::TablePicture& picture : CCardTable::Pictures()) {
        const int32_t id = table.GetObject(picture.slot);
        EXPECT_NE(id, 0) << picture.file;
        EXPECT_NE(resources.GetPicture(id), nullptr) << picture.file;
        ids.insert(id);
    }
    // The set drops duplicates, so equal sizes prove that no two slots share a picture id.
    EXPECT_EQ(ids.size(), CCardTable::Pictures().size());
    EXPECT_EQ(CCardTable::Pictures().size(), 35u);
    // Slot 105 is not used.
    EXPECT_EQ(table.GetObject(105), 0);
    // One past the last slot reads as zero, the same answer as an unused slot, and not as an
    // access outside the table.
    EXPECT_EQ(table.GetObject(CCardTable::kObjectSlots), 0);
    // The folder registers the rest by name.
    EXPECT_NE(resources.IsPictureRegistered(platform::Utf8ToGbk("大光晕")), 0);
    // Names are looked up in GBK and without the extension. Slot 95 must give the very id found by
    // name, which shows that the picture was not registered twice under different ids.
    EXPECT_EQ(resources.IsPictureRegistered(platform::Utf8ToGbk("桌面")), table.GetObject(95));
}

TEST_F(CardTableResourcesTest, CardTable_MissingPictureTakesTheFatalPath)
{
    // The file is removed after SetUp has built the full skin, so it is the only thing missing.
    // Its slot 120 stays zero, while slot 95 is filled because the recording handler returns and
    // loading can complete.
    std::filesystem::remove(m_Folder / "skins" / "Common" / "黄牌.pps");
    CCardTable table;
    table.LoadResources();
    EXPECT_FALSE(m_Boxes.empty());
    ASSERT_FALSE(m_Exits.empty());
    EXPECT_EQ(table.GetObject(120), 0);
    EXPECT_NE(table.GetObject(95), 0);
}

TEST(CardTableSeats, CardTable_SeatsMapToScreenPlacesAroundMyChair)
{
    CCardTable table;
    for (int chair = 0; chair < 4; ++chair) {
        table.SetMyChair(chair);
        // My own chair is always at place 3 and the seats after it follow from place 0, which
        // amounts to (seat - chair + 3) % 4. For chair 2, seat 3 is at place 0, seat 0 at 1 and
        // seat 1 at 2. The inner loop checks that the two directions undo each other.
        EXPECT_EQ(table.SeatToScreenPos(chair), 3);
        EXPECT_EQ(table.SeatToScreenPos((chair + 1) % 4), 0);
        EXPECT_EQ(table.SeatToScreenPos((chair + 2) % 4), 1);
        EXPECT_EQ(table.SeatToScreenPos((chair + 3) % 4), 2);
        for (int pos = 0; pos < 4; ++pos)
            EXPECT_EQ(table.SeatToScreenPos(table.ScreenPosToSeat(pos)), pos);
    }
    EXPECT_EQ(table.SeatToScreenPos(4), -1);
    EXPECT_EQ(table.SeatToScreenPos(-1), -1);
    EXPECT_EQ(table.ScreenPosToSeat(4), -1);
    EXPECT_EQ(table.ScreenPosToSeat(-1), -1);
    // The modulo stays in 0..3 for a negative seat.
    EXPECT_EQ(table.SeatPlus1(-2), 3);
    EXPECT_EQ(table.SeatPlus3(-1), 2);
    EXPECT_EQ(table.SeatPlus3InGame(2), 1);
    EXPECT_EQ(table.SeatPlus1InGame(0), 1);
}

TEST(CardTableMusic, CardTable_MusicNameCarriesItsNumber)
{
    CCardTable table;
    table.SetMusicName();
    // No music was chosen and there is no application to ask, so the number in the name is 0.
    EXPECT_EQ(table.GetMusicName(), "BkSound0.mid");
}

}  // namespace

namespace {

TEST(CardTableObjects, CardTable_BuildsSeatsAndCardsIntoTheObjectTable)
{
    CCardTable table;
    // The screen needs its size before anything is placed, since the layout below is computed from
    // 800 x 600. Seats and cards must exist before LayoutTable can move them.
    ASSERT_TRUE(table.Scene().GetScreen().InitBuffers(32, 800, 600));
    table.SetMyChair(2);
    table.CreateSeats();
    table.CreateCards();
    table.LayoutTable();
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table.GetSeat(seat), nullptr) << seat;
    EXPECT_EQ(table.GetSeat(4), nullptr);
    EXPECT_EQ(table.GetSeat(-1), nullptr);
    std::set<int32_t> ids;
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
        CCardControl* card = table.GetCard(slot);
        ASSERT_NE(card, nullptr) << slot;
        EXPECT_EQ(card->m_Index, slot);
        ids.insert(table.GetObject(slot));
    }
    EXPECT_EQ(ids.size(), size_t(CCardTable::kCardSlots));
    EXPECT_EQ(table.GetCard(CCardTable::kCardSlots), nullptr);
    EXPECT_EQ(table.CountFreeCards(), 84);
    // The pile runs leftwards from the centre on the table row.
    for (int slot : {0, 83}) {
        CEntity* entity = table.GetEntity(table.GetCard(slot)->GetEntityId());
        ASSERT_NE(entity, nullptr) << slot;
        // Each slot lies 2 px left of the one before. Slot 0 is at 400 - 84 + 178 = 494 and slot
        // 83 at 494 - 166 = 328; the row is at 200 + 126 = 326. Checking both ends covers the step
        // as well as the start.
        EXPECT_EQ(entity->GetX(), 800 / 2 - 84 - 2 * slot + 178) << slot;
        EXPECT_EQ(entity->GetY(), 600 / 3 + 126) << slot;
    }
}

}  // namespace

namespace {

TEST(CardTableResize, CardTable_SmallDeviceGetsFixedRowsWithScreenAspect)
{
    struct Case
    {
        int32_t width, height;
        int32_t logicalWidth, logicalHeight, fixed;
    };
    // Below a height of 600 the width follows the screen: 720 * 1920 / 1080 = 1280. From 600 on it
    // follows the pane: 800 * 720 / 600 = 960, and 1024 * 720 / 700 = 1053 with the fraction cut
    // off. At 1024 x 768 the pane is large enough and keeps its own size.
    const Case cases[] = {
        {800, 500, 1280, 720, 1},
        {800, 599, 1280, 720, 1},
        // A pane below the table's own 960x720 keeps those places and is shown shrunk.
        {800, 600, 960, 720, 1},
        {1024, 700, 1053, 720, 1},
        {1024, 768, 1024, 768, 0},
    };
    for (const Case& c : cases) {
        // A fresh table for each case keeps the fixed size of one case from carrying over into the
        // next.
        CCardTable table;
        table.SetScreenResolution(1920, 1080);
        table.OnDeviceResize(c.width, c.height);
        EXPECT_EQ(table.GameSet().logicalWidth, c.logicalWidth) << c.height;
        EXPECT_EQ(table.GameSet().logicalHeight, c.logicalHeight) << c.height;
        EXPECT_EQ(table.GameSet().fixedLogicalSize != 0, c.fixed != 0) << c.height;
    }
}

TEST(CardTableResize, CardTable_SmallScreenModeFixesTheLogicalSize)
{
    CCardTable table;
    // The mode has to be set before the host is initialised, because that is where the logical
    // size is chosen.
    table.SetSmallScreen(true);
    table.OnHostInit();
    EXPECT_EQ(table.GameSet().logicalWidth, 780);
    EXPECT_EQ(table.GameSet().logicalHeight, 720);
    EXPECT_NE(table.GameSet().fixedLogicalSize, 0);
}

}  // namespace

namespace {

TEST(CardTableObjects, CardTable_InitObjectsBuildsTheSceneAndTakesATimerId)
{
    // The backend is a global setting. A recording one is installed before the sound player is set
    // up and taken out again at the end, so that later tests do not inherit it.
    SetAudioBackend(std::make_unique<CRecordingAudioBackend>());
    CCardTable table;
    ASSERT_TRUE(table.Scene().GetScreen().InitBuffers(32, 800, 600));
    table.InitObjects();
    EXPECT_NE(table.GetSeat(0), nullptr);
    EXPECT_NE(table.GetCard(83), nullptr);
    EXPECT_NE(table.GetTurnTimerId(), 0);
    // Without an application the table keeps its own chair and builds every widget all the same.
    EXPECT_EQ(table.GetMyChair(), 0);
    EXPECT_NE(table.GetSpriteButton(table.m_StartButton), nullptr);
    EXPECT_NE(table.GetNumber(table.GetObject(CCardTable::kTurnClockSlot)), nullptr);
    SetAudioBackend(nullptr);
}

}  // namespace

#include "engine/screen/PlaneEntity.h"
#include "game/CardTableCommands.h"
#include "game/GameSettings.h"
#include "support/CardTableFixture.h"

namespace {

using CardTableStartTest = card_test::CCardTableFixture;

TEST_F(CardTableStartTest, CardTable_InitObjectsTakesChairAndWatchingFromTheApplication)
{
    // The setting is written before the launch, because the table takes it over while it builds
    // its objects.
    app.GetGameSettings().SoundEffect = 0;
    Launch(2, true);
    EXPECT_EQ(table->GetMyChair(), 2);
    EXPECT_TRUE(table->IsLookerOn());
    CSoundPlayer& sound = table->Scene().GetSoundPlayer();
    EXPECT_TRUE(sound.IsBassOn());
    EXPECT_EQ(sound.GetSoundDir(), platform::ProgramDirGbk() + "sound\\Common\\");
    // Sound effects off in the settings: the table's player is muted.
    EXPECT_TRUE(sound.IsMuted());
    // A key pressed anywhere reaches the table's commands.
    ControlRecord* input = table->Scene().GetControl(table->Scene().GetInputManagerControl());
    ASSERT_NE(input, nullptr);
    // Slot 22 of the input control is the key-down event. It must carry the table's command id and
    // the target 0 to arrive as a command of the table.
    const EventSlot* keyDown = input->GetEventSlot(22);
    ASSERT_NE(keyDown, nullptr);
    EXPECT_EQ(keyDown->messageId, CMD_KEY_DOWN);
    EXPECT_EQ(keyDown->target, 0);
}

TEST_F(CardTableStartTest, CardTable_SoundEffectsOnLeaveThePlayerUnmuted)
{
    app.GetGameSettings().SoundEffect = 1;
    Launch(0);
    EXPECT_FALSE(table->IsLookerOn());
    EXPECT_FALSE(table->Scene().GetSoundPlayer().IsMuted());
}

TEST_F(CardTableStartTest, CardTable_NoMusicToChooseFromPlaysNothing)
{
    Launch(1);
    app.GetGameSettings().MusicCount = 0;
    app.GetGameSettings().Music = 0;
    int draws = 0;
    // The counter shows that the random source is not even asked. With a count of zero there is no
    // number to draw from, and a remainder by zero must not be reached.
    table->SetRandom([&draws] { return ++draws; });
    table->PickRandomMusic();
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(app.GetGameSettings().Music, 0);
    EXPECT_FALSE(table->Scene().GetSoundPlayer().IsMusicOpen());
    EXPECT_TRUE(audio->musicPath.empty());
}

TEST_F(CardTableStartTest, CardTable_RandomMusicPlaysTheDrawnFileOfTheCommonFolder)
{
    Launch(1);
    app.GetGameSettings().MusicCount = 3;
    app.GetGameSettings().Music = 0;
    // The drawn number is reduced by the count: 7 % 3 = 1 selects BkSound1.mid, and the 1 is also
    // stored in the settings. The second pick draws 2, which stays 2.
    table->SetRandom([] { return 7; });
    table->PickRandomMusic();
    EXPECT_EQ(table->GetMusicName(), "BkSound1.mid");
    CSoundPlayer& sound = table->Scene().GetSoundPlayer();
    EXPECT_TRUE(sound.IsMusicOpen());
    EXPECT_TRUE(sound.IsMusicPlaying());
    EXPECT_EQ(sound.GetMusicPath(), platform::ProgramDirGbk() + "sound\\Common\\BkSound1.mid");
    EXPECT_EQ(audio->musicPlays, 1);
    EXPECT_EQ(app.GetGameSettings().Music, 1);
    // A second pick closes the first music before it opens the next.
    table->SetRandom([] { return 2; });
    table->PickRandomMusic();
    EXPECT_EQ(table->GetMusicName(), "BkSound2.mid");
    EXPECT_EQ(audio->musicPlays, 2);
}

TEST_F(CardTableStartTest, CardTable_BannerColourStepSkipsTheKeyAndWhite)
{
    Launch(1);
    CEntity* banner = table->GetEntityOf(table->m_AutoPlayBanner);
    ASSERT_NE(banner, nullptr);
    CPlaneRecord* canvas = CPlaneEntity::Record(*banner);
    ASSERT_NE(canvas, nullptr);
    // The banner shows (a hidden one is recoloured when it shows again).
    table->ToggleAutoPlay();
    ASSERT_TRUE(banner->IsVisible());
    // One pixel of the starting colour (black) shows what each step replaces.
    CPlaneEntity::SetPixel(*banner, 0, 0, 0x000000);
    // The starting pixel is kept in the canvas's own format, so the steps that change nothing can
    // be compared without converting a colour.
    const uint32_t start = canvas->Pixels()[0];
    std::vector<int> bytes;
    // Hands out the prepared values one by one. A step must take exactly three: a fourth would
    // read from an empty list, and one too few is caught by the check that the list is empty
    // afterwards.
    table->SetRandom([&bytes] {
        const int value = bytes.front();
        bytes.erase(bytes.begin());
        return value;
    });
    struct Step
    {
        std::vector<int> draws;  // r, g, b as drawn (taken mod 256)
        uint32_t pixelColour;    // what the marked pixel shows afterwards
    };
    // A drawn colour is refused when it equals the key or white. The draws 0x1FF, 0x2FF and 0x3FF
    // each become 0xFF, so the check has to come after the modulo. A refused colour must not be
    // remembered either, or the last step would look for white and leave the pixel at 0x010203.
    const Step steps[] = {
        {{0xFF, 0x00, 0xFF}, 0x000000},    // the colour key: nothing changes
        {{0x1FF, 0x2FF, 0x3FF}, 0x000000}, // white after the modulo
        {{1, 2, 3}, 0x010203},
        {{0xFF, 0xFF, 0xFF}, 0x010203},
        {{4, 5, 6}, 0x040506},             // the remembered colour is the one replaced
    };
    for (const Step& step : steps) {
        bytes = step.draws;
        EXPECT_EQ(table->OverlayColourStep(), 0);
        EXPECT_TRUE(bytes.empty());
        // A zero in the table means the pixel still has its starting value. The other colours are
        // converted to the canvas's format before they are compared.
        EXPECT_EQ(canvas->Pixels()[0], step.pixelColour == 0 ? start : canvas->PixelOf(step.pixelColour));
    }
}

TEST_F(CardTableStartTest, CardTable_BannerApplyRecoloursEveryHundredMilliseconds)
{
    Launch(1);
    ASSERT_NE(table->m_AutoPlayBannerApply, 0);
    int draws = 0;
    table->SetRandom([&draws] { return ++draws; });
    Run(1000);
    // Three draws a step, about ten steps a second; the Apply runs on.
    EXPECT_GE(draws, 3 * 8);
    // The limits of 24 and 33 draws allow for 8 to 11 steps, so the exact moment of the first and
    // the last step does not matter.
    EXPECT_LE(draws, 3 * 11);
    EXPECT_NE(table->Scene().FindActiveApply(table->m_AutoPlayBannerApply), nullptr);
}

}  // namespace
