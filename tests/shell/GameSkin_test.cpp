// Skins: the installed skins of a skins folder the test builds, choosing, loading and switching
// skins, the skin menu, and skin.ini values that are missing or hostile.
#include "shell/GameSkin.h"

#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/GameApp.h"
#include "shell/GameCommThread.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameSkinFrame.h"
#include "shell/IconMenu.h"
#include "shell/SkinLibrary.h"
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds real skin folders in a temporary program folder and runs CGameSkin over them, from
// listing and loading through the menu to switching. A replaced menu tracker records each popup as
// MenuLine entries and returns the test's choice, so no menu waits for a user. Switching has two
// steps: the menu command only minimises the frame, starts a timer and remembers the path, and the
// apply step then loads the skin and saves it. The program folder, the tracker and the loaded skin
// are process-wide, so SetUp and TearDown set and clear them around each test.
struct MenuLine
{
    uint64_t id;
    std::string text;
    bool checked;
    bool separator;
};

class GameSkinTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureQtTestApplication(); }
    void SetUp() override
    {
        // The process id and the test name together give each test a folder of its own, even when
        // several test programs run at once.
        root = fs::temp_directory_path() / ("game_skin_" + std::to_string(getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        platform::SetProgramDir(root.string() + "/");
        // The callback captures this, so TearDown has to remove it before the fixture is gone.
        SetIconMenuTracker([this](CIconMenu& popup, int x, int y, uint32_t flags, QWidget*) {
            // Cleared at each popup, so shown describes the latest menu only. The entries are
            // copied out while the popup still exists.
            shown.clear();
            trackedAt = {x, y};
            trackedFlags = flags;
            for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
                const IconMenuItem* item = popup.GetItem(i);
                shown.push_back({item->commandId, item->text, (item->menuFlags & MF_CHECKED) != 0,
                                 (item->menuFlags & MF_SEPARATOR) != 0});
            }
            // The value a real menu would return: the chosen command id, or 0 when the menu is
            // dismissed.
            return choice;
        });
    }
    void TearDown() override
    {
        // Several tests end with a skin still loaded; without this the next one would start with
        // it.
        SkinUnload();
        SetIconMenuTracker({});
        fs::remove_all(root);
    }

    // A skin folder under skins\ with a skin.ini of the given text.
    void MakeSkin(const std::string& folder, const std::string& ini)
    {
        fs::create_directories(root / "skins" / folder);
        std::ofstream(root / "skins" / folder / "skin.ini") << ini;
    }
    // Spells a path the way CGameSkin lists it. The folder has to be in GBK here, while MakeSkin
    // takes the same name in UTF-8.
    std::string SkinPath(const std::string& folder) const { return platform::ProgramDirGbk() + "skins/" + folder + "/skin.ini"; }
    // Reads the saved choice back from the game's ini; an empty result means that none was saved.
    std::string SavedPath() const { return platform::GetProfileString("SKIN", "Path", "", 260, app.GetGameIniPath()); }

    fs::path root;
    CGameApp app{"yorv", 22382, 1, 1};
    std::vector<MenuLine> shown;
    std::pair<int, int> trackedAt;
    uint32_t trackedFlags = 0;
    uint64_t choice = 0;
};

TEST_F(GameSkinTest, EnumSkins_OffersOnlyFoldersHoldingASkinIni)
{
    // Created before Alpha but expected after it, so the listing must not depend on the order of
    // creation.
    MakeSkin("beta", "[SKIN]\nName=B\n");
    MakeSkin("Alpha", "[SKIN]\nName=A\n");
    // A name whose GBK form holds a byte that looks like a backslash.
    MakeSkin("乗", "[SKIN]\nName=C\n");
    // A folder without a skin.ini and, below, a file lying directly in skins: neither is a skin.
    fs::create_directories(root / "skins" / "empty");
    std::ofstream(root / "skins" / "loose.ini") << "x";
    // Names that would read as other paths once joined with the program's separators.
    MakeSkin("a\\..\\..\\out", "[SKIN]\nName=Out\n");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "skin.ini") << "[SKIN]\nName=Linked\n";
    // The link's target does hold a skin.ini, but it lies outside skins, so the entry must be left
    // out.
    fs::create_directory_symlink(root / "outside", root / "skins" / "linked");
    CGameSkin skin(app);
    skin.EnumSkins();
    // Of the seven entries in skins only three qualify.
    ASSERT_EQ(skin.GetSkinIndex().size(), 3u);
    EXPECT_EQ(skin.GetSkinIndex().at(0), SkinPath("Alpha"));
    EXPECT_EQ(skin.GetSkinIndex().at(1), SkinPath("beta"));
    EXPECT_EQ(skin.GetSkinIndex().at(2), SkinPath(GBK_TEXT("乗")));
    EXPECT_EQ(skin.GetSkinName(skin.GetSkinIndex().at(2)), "C");
    // The index is not emptied by a second listing.
    skin.EnumSkins();
    // The second listing appends after the first, 3 + 3 = 6. Load lists the skins by itself, so
    // calling EnumSkins as well would show each skin twice in the menu.
    EXPECT_EQ(skin.GetSkinIndex().size(), 6u);
}

TEST_F(GameSkinTest, Load_SavedSkinIsUsedAndLoaded)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    MakeSkin("skin2", "[SKIN]\nName=Two\n");
    // Saved before Load runs, since Load takes the choice from the ini.
    platform::WriteProfileString("SKIN", "Path", SkinPath("skin2"), app.GetGameIniPath());
    CGameSkin skin(app);
    EXPECT_EQ(skin.Load(), 1);
    EXPECT_EQ(skin.GetSkinIniPath(), SkinPath("skin2"));
    // Indexes start at 0 in name order, so skin1 is 0 and skin2 is 1.
    EXPECT_EQ(skin.GetCurrentIndex(), 1);
    EXPECT_TRUE(SkinIsLoaded());
    EXPECT_EQ(SkinCurrentFile(), SkinPath("skin2"));
    EXPECT_EQ(skin.GetSkinDir(), platform::ProgramDirGbk() + "skins/skin2/");
    skin.Unload();
    EXPECT_FALSE(skin.IsLoaded());
    EXPECT_FALSE(SkinIsLoaded());
}

TEST_F(GameSkinTest, Load_MissingOrOutsideSavedSkinFallsBackToTheDefault)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "skin.ini") << "[SKIN]\nName=Elsewhere\n";
    // Three unusable choices: a skin that does not exist, a real skin.ini reached by stepping out
    // of skins, and a folder named in place of its skin.ini. Each must end at skin1.
    for (std::string saved : {SkinPath("gone"), platform::ProgramDirGbk() + "skins\\..\\elsewhere\\skin.ini",
                              platform::ProgramDirGbk() + "skins\\skin1"}) {
        platform::WriteProfileString("SKIN", "Path", saved, app.GetGameIniPath());
        // A fresh object for each round, because listing again would add to the old index.
        CGameSkin skin(app);
        EXPECT_EQ(skin.Load(), 1) << saved;
        EXPECT_EQ(skin.GetSkinIniPath(), SkinPath("skin1")) << saved;
        // The default is written back as the choice.
        EXPECT_EQ(SavedPath(), SkinPath("skin1"));
        skin.Unload();
    }
}

TEST_F(GameSkinTest, Load_WithoutTheDefaultLeavesTheProgramWithoutASkin)
{
    MakeSkin("other", "[SKIN]\nName=Other\n");
    CGameSkin skin(app);
    // With no saved choice and no skin1, another installed skin is not taken instead. It stays in
    // the index, so the menu can still offer it, while the value getters fall back to their
    // defaults.
    EXPECT_EQ(skin.Load(), 0);
    EXPECT_FALSE(skin.IsLoaded());
    EXPECT_EQ(skin.GetSkinIndex().size(), 1u);
    EXPECT_EQ(skin.GetCurrentIndex(), -1);
    EXPECT_FALSE(SkinIsLoaded());
    EXPECT_EQ(skin.GetBitmapResource("X"), "");
    EXPECT_EQ(skin.GetSplitterWidth(), 8);
}

TEST_F(GameSkinTest, TrackSkinMenu_ListsTheSkinsCurrentCheckedThenMoreSkins)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    // A skin.ini without a [SKIN] section still makes the folder a skin; only its menu text falls
    // back to a general word.
    MakeSkin("skin2", "[OTHER]\n");
    CGameSkin skin(app);
    skin.Load();
    choice = 20002;
    // Command ids are 20001 plus the index, so 20002 is the second skin.
    EXPECT_EQ(skin.TrackSkinMenu(500, 40, nullptr), 20002u);
    EXPECT_EQ(trackedAt, std::make_pair(500, 40));
    // TPM_RETURNCMD makes the menu return the choice instead of sending a command, and
    // TPM_RIGHTALIGN makes x the menu's right edge.
    EXPECT_EQ(trackedFlags, TPM_RETURNCMD | TPM_RIGHTALIGN);
    // Two skins, a separator and the line for more skins.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].id, 20001u);
    EXPECT_EQ(shown[0].text, "One");
    EXPECT_TRUE(shown[0].checked);
    EXPECT_EQ(shown[1].id, 20002u);
    // Without [SKIN] Name.
    EXPECT_EQ(shown[1].text, GBK_TEXT("方案"));
    EXPECT_FALSE(shown[1].checked);
    EXPECT_TRUE(shown[2].separator);
    EXPECT_EQ(shown[3].id, kSkinCommandMoreSkins);
    EXPECT_EQ(shown[3].text, GBK_TEXT("更多皮肤..."));
    // Shown and destroyed: it can be shown again the same way.
    EXPECT_EQ(skin.TrackSkinMenu(1, 1, nullptr), 20002u);
    EXPECT_EQ(shown.size(), 4u);
}

TEST_F(GameSkinTest, TrackSkinMenu_WithoutSkinsFolderShowsOnlyMoreSkins)
{
    CGameSkin skin(app);
    EXPECT_EQ(skin.Load(), 0);
    // choice is still 0, so the menu counts as dismissed. With no skins to divide off, the
    // separator is left out as well.
    EXPECT_EQ(skin.TrackSkinMenu(10, 10, nullptr), 0u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kSkinCommandMoreSkins);
}

TEST_F(GameSkinTest, TrackSkinMenu_ListsRunsOfSixteenLastRunFirst)
{
    for (int i = 0; i < 40; ++i) {
        char name[16];
        // Two digits keep the name order equal to the number order, so s07 has index 7.
        std::snprintf(name, sizeof name, "s%02d", i);
        MakeSkin(name, "[SKIN]\nName=" + std::string(name) + "\n");
    }
    CGameSkin skin(app);
    skin.EnumSkins();
    skin.TrackSkinMenu(0, 0, nullptr);
    // 40 skins, the separator and the line for more skins.
    ASSERT_EQ(shown.size(), 42u);
    std::vector<uint64_t> expected;
    // The menu is the walk order read backwards: the walk gives 15 to 0, 31 to 16 and 39 to 32, so
    // from the top the menu shows 32 to 39, 16 to 31 and 0 to 15.
    for (int i = 32; i < 40; ++i)
        expected.push_back(20001 + uint64_t(i));
    for (int i = 16; i < 32; ++i)
        expected.push_back(20001 + uint64_t(i));
    for (int i = 0; i < 16; ++i)
        expected.push_back(20001 + uint64_t(i));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown[i].id, expected[i]) << i;
}

// Writes the calls into one string, so a single comparison checks both which steps ran and in what
// order. PostSkinCommand only stores its command and leaves the log alone.
class RecordingFrame : public ISkinFrame
{
public:
    void SetWaitCursor(bool waiting) override { log += waiting ? "wait;" : "nowait;"; }
    void Minimise() override { log += "minimise;"; }
    void StartApplySkinTimer(const std::string& path) override { log += "timer;"; timerPath = path; }
    void NotifyStatusDialog(const std::string& path) override { log += "status;"; statusPath = path; }
    void OnSkinChanged() override { log += "changed;"; }
    void RestoreAndLayOut() override { log += "restore;"; }
    void PostSkinCommand(uint64_t command) override { posted = command; }

    std::string log;
    std::string timerPath;
    std::string statusPath;
    uint64_t posted = 0;
};

TEST_F(GameSkinTest, SkinCommand_SwitchesOnlyToAnotherExistingSkinWithinTheActedRange)
{
    // a01 to a65 take indexes 0 to 64 and skin1, later in name order, takes 65. That puts two
    // skins beyond the last index the command acts on, which is 63.
    for (int i = 0; i < 65; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%02d", i + 1);
        MakeSkin(name, "[SKIN]\nName=x\n");
    }
    MakeSkin("skin1", "[SKIN]\nName=x\n");
    platform::WriteProfileString("SKIN", "Path", SkinPath("a01"), app.GetGameIniPath());
    CGameSkin skin(app);
    ASSERT_EQ(skin.Load(), 1);
    ASSERT_EQ(skin.GetSkinIndex().size(), 66u);
    ASSERT_EQ(skin.GetSkinIndex().at(65), SkinPath("skin1"));
    ASSERT_EQ(skin.GetCurrentIndex(), 0);
    RecordingFrame frame;
    // The current skin again: nothing.
    SkinMenuCommand(skin, app, frame, 20001, {});
    // The wait cursor is set and taken back even when the command does nothing, so a bare pair in
    // the log means that no switch was started.
    EXPECT_EQ(frame.log, "wait;nowait;");
    // Index 64 and beyond are listed but do nothing.
    SkinMenuCommand(skin, app, frame, 20001 + 64, {});
    SkinMenuCommand(skin, app, frame, 20001 + 65, {});
    // Below the first skin id, so it names no skin.
    SkinMenuCommand(skin, app, frame, 19999, {});
    EXPECT_EQ(frame.log, "wait;nowait;wait;nowait;wait;nowait;wait;nowait;");
    // A skin whose file has vanished.
    fs::remove(root / "skins" / "a03" / "skin.ini");
    // The index still lists a03, so the command has to check the file itself before the frame is
    // minimised.
    SkinMenuCommand(skin, app, frame, 20001 + 2, {});
    EXPECT_TRUE(frame.timerPath.empty());
    frame.log.clear();
    // 20002 is index 1, a02. Only the timer is started and the path remembered; the skin itself is
    // not switched yet.
    SkinMenuCommand(skin, app, frame, 20002, {});
    EXPECT_EQ(frame.log, "wait;minimise;timer;nowait;");
    EXPECT_EQ(frame.timerPath, SkinPath("a02"));
    EXPECT_EQ(skin.GetPendingSkinPath(), SkinPath("a02"));

    frame.log.clear();
    // The step the timer would run, called directly. The frame is told of the new skin before it
    // is restored, so it comes back already in the new look.
    EXPECT_TRUE(ApplySkinChange(skin, frame, skin.GetPendingSkinPath()));
    EXPECT_EQ(frame.log, "status;changed;restore;");
    EXPECT_EQ(frame.statusPath, SkinPath("a02"));
    EXPECT_EQ(skin.GetSkinIniPath(), SkinPath("a02"));
    EXPECT_EQ(SavedPath(), SkinPath("a02"));
    EXPECT_EQ(SkinCurrentFile(), SkinPath("a02"));
    EXPECT_EQ(skin.GetCurrentIndex(), 1);
    // The choice survives a restart.
    CGameSkin again(app);
    again.Load();
    EXPECT_EQ(again.GetSkinIniPath(), SkinPath("a02"));
}

TEST_F(GameSkinTest, SkinCommand_MoreSkinsOpensThePageOfTheGame)
{
    CGameSkin skin(app);
    RecordingFrame frame;
    std::string opened;
    // The command gets its way of opening a page as an argument, so the test can catch the
    // address. The skin switches pass an empty one because they open no page.
    SkinMenuCommand(skin, app, frame, kSkinCommandMoreSkins, [&opened](std::string_view url) {
        opened = url;
        return true;
    });
    EXPECT_EQ(opened, std::string(kDefaultWebRoot) + "skin/yorv/");
    // A root in the ini replaces the built-in one. "skin/", the game's name and a slash are
    // appended directly, so the root has to end in a slash itself.
    platform::WriteProfileString("SKIN", "WebRoot", "https://skins.example.org/", app.GetGameIniPath());
    EXPECT_EQ(GetMoreSkinsUrl(app), "https://skins.example.org/skin/yorv/");
}

TEST_F(GameSkinTest, SkinMenuButton_PlacesTheMenuAndPostsTheChoice)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    CGameSkin skin(app);
    skin.Load();
    RecordingFrame frame;
    choice = 20000;
    EXPECT_EQ(SkinMenuButton(skin, frame, 1024, 1300, 20, 30, nullptr), 20000u);
    // y is the button's top plus its height, 20 + 30 = 50, so the menu opens just below it. x is
    // the smaller of the first two numbers: 1024 against 1300 here, 800 against 1024 in the second
    // call.
    EXPECT_EQ(trackedAt, std::make_pair(1024, 50));
    EXPECT_EQ(frame.posted, 20000u);
    choice = 0;
    // A marker value: finding it unchanged shows that a dismissed menu posts nothing, rather than
    // posting 0.
    frame.posted = 7;
    SkinMenuButton(skin, frame, 1024, 800, 0, 30, nullptr);
    EXPECT_EQ(trackedAt, std::make_pair(800, 30));
    EXPECT_EQ(frame.posted, 7u);
}

TEST_F(GameSkinTest, Values_ReadFromTheCurrentSkinWithTheirDefaults)
{
    MakeSkin("skin1",
             "[SKIN]\nName=One\n[JPGResource]\nAdvert = adv.jpg \n[BitmapResource]\nSplit=sub\\split.bmp\n"
             "DlgBarBKLeftWidth=12\n[DLGBAR]\nAdvertLeft=5\nBTNWidth=60\nBTNHeight=22\n"
             "[SPLITTER]\nVerWidth=10\n[FRAMECOLOR]\nLeftIn=1 2 3\nRightOut= 9 8 7 \n[Chat]\nBack=255 0 0\n");
    CGameSkin skin(app);
    ASSERT_EQ(skin.Load(), 1);
    const std::string folder = platform::ProgramDirGbk() + "skins/skin1/";
    // The spaces around the value in the ini are trimmed before the folder is put in front.
    EXPECT_EQ(skin.GetJpgResource("Advert"), folder + "adv.jpg");
    EXPECT_EQ(skin.GetBitmapResource("Split"), folder + "sub\\split.bmp");
    EXPECT_EQ(skin.GetDlgBarLeftWidth(), 12);
    EXPECT_EQ(skin.GetAdvertLeft(), 5);
    // AdvertTop is missing from the ini, so this is its default, as is the splitter height of 6
    // below.
    EXPECT_EQ(skin.GetAdvertTop(), 3);
    EXPECT_EQ(skin.GetDlgBarBtnWidth(), 60);
    EXPECT_EQ(skin.GetDlgBarBtnHeight(), 22);
    EXPECT_EQ(skin.GetSplitterWidth(), 10);
    EXPECT_EQ(skin.GetSplitterHeight(), 6);
    // Colours are written as red, green, blue and packed with red in the lowest byte, so "255 0 0"
    // gives 0x0000FF and "1 2 3" gives 0x030201.
    EXPECT_EQ(skin.GetColor("Chat", "Back", 5), 0x0000FFu);
    EXPECT_EQ(skin.GetColor("Chat", "Missing", 5), 5u);
    uint32_t leftIn = 0, leftOut = 0, rightIn = 0, rightOut = 0;
    skin.GetFrameColors(leftIn, leftOut, rightIn, rightOut);
    EXPECT_EQ(leftIn, 0x030201u);
    // The default 8421504 is 0x808080, a middle grey; 13160660 below is 0xC8D0D4, that is red 212,
    // green 208 and blue 200.
    EXPECT_EQ(leftOut, 8421504u);
    EXPECT_EQ(rightIn, 13160660u);
    EXPECT_EQ(rightOut, 0x070809u);
    EXPECT_EQ(skin.GetSkinName(SkinPath("skin1")), "One");
}

TEST_F(GameSkinTest, HostileSkinIni_NamesNeverLeaveTheSkinFolderAndSizesStayInRange)
{
    MakeSkin("skin1",
             "[BitmapResource]\nUp=..\\..\\secret.bmp\nAbs=/etc/passwd\nBack=\\windows\\x.bmp\nDrive=C:\\x.bmp\n"
             "Mid=sub\\..\\..\\x.bmp\nDots=..hidden.bmp\nDlgBarBKLeftWidth=-4\n"
             "[DLGBAR]\nAdvertLeft=99999999999\nAdvertTop=-1\nBTNWidth=abc\nBTNHeight=4097\n"
             "[SPLITTER]\nVerWidth=-2147483648\nHorHeight=4096\n[FRAMECOLOR]\nLeftIn=garbage\n");
    CGameSkin skin(app);
    ASSERT_EQ(skin.Load(), 1);
    // A refused name gives an empty string, the same answer as when no skin is loaded, so callers
    // have one case to handle.
    for (const char* key : {"Up", "Abs", "Back", "Drive", "Mid"})
        EXPECT_EQ(skin.GetBitmapResource(key), "") << key;
    EXPECT_EQ(skin.GetBitmapResource("Dots"), platform::ProgramDirGbk() + "skins/skin1/..hidden.bmp");
    // Numbers outside 0 to 4096 give the default, not the nearest limit: -4 gives 0 here, a button
    // height of 4097 gives 0 and an advert position of 99999999999 gives 3. The limit itself,
    // 4096, is accepted.
    EXPECT_EQ(skin.GetDlgBarLeftWidth(), 0);
    EXPECT_EQ(skin.GetAdvertLeft(), 3);
    EXPECT_EQ(skin.GetAdvertTop(), 3);
    EXPECT_EQ(skin.GetDlgBarBtnWidth(), 0);
    EXPECT_EQ(skin.GetDlgBarBtnHeight(), 0);
    EXPECT_EQ(skin.GetSplitterWidth(), 8);
    EXPECT_EQ(skin.GetSplitterHeight(), 4096);
    uint32_t leftIn = 1, leftOut = 0, rightIn = 0, rightOut = 0;
    skin.GetFrameColors(leftIn, leftOut, rightIn, rightOut);
    // Only the 24-bit range is fixed for text that is no colour, not a particular value.
    EXPECT_LE(leftIn, 0xFFFFFFu);
}

TEST_F(GameSkinTest, SkinIcon_LoadedFromBesideTheSkinIniOrNull)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    MakeSkin("skin2", "[SKIN]\nName=Two\n");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    // PNG data under an .ico name: the picture must load by its content and not by its extension.
    ASSERT_TRUE(icon.save(QString::fromStdString((root / "skins" / "skin1" / "skin.ico").string()), "PNG"));
    std::ofstream(root / "skins" / "skin2" / "skin.ico") << "not a picture";
    CGameSkin skin(app);
    // The caller owns the pixmap. Null covers both failures below, a file that is no picture and a
    // folder that does not exist.
    std::unique_ptr<QPixmap> loaded = skin.GetSkinIcon(SkinPath("skin1"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(16, 16));
    EXPECT_FALSE(skin.GetSkinIcon(SkinPath("skin2")));
    EXPECT_FALSE(skin.GetSkinIcon(SkinPath("none")));
}

// The program's application owns its skin and fills the start and exit hooks with it.
class SkinnedApp : public CGameApp
{
public:
    SkinnedApp() : CGameApp("zemb", 21382, 1, 1) {}
    CGameSkin* GetSkin() override { return &m_skin; }
    int LoadSkin() override { return m_skin.Load(); }
    void UnloadSkin() override { m_skin.Unload(); }

private:
    // The CGameApp part is complete before members are built, so the skin can take a reference to
    // the application here.
    CGameSkin m_skin{*this};
};

TEST_F(GameSkinTest, Application_LoadsTheSkinAtStartAndUnloadsItAtExit)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    SkinnedApp skinned;
    // The start and exit hooks are called by hand, so the application never has to run. With
    // nothing saved, Load picks skin1 and writes it to this application's own ini.
    EXPECT_EQ(skinned.LoadSkin(), 1);
    EXPECT_TRUE(skinned.GetSkin()->IsLoaded());
    EXPECT_EQ(platform::GetProfileString("SKIN", "Path", "", 260, skinned.GetGameIniPath()), SkinPath("skin1"));
    skinned.UnloadSkin();
    EXPECT_FALSE(skinned.GetSkin()->IsLoaded());
    EXPECT_FALSE(SkinIsLoaded());
}

// A real frame window whose skin hook only counts, so the test can tell that the change was
// announced exactly once.
class SkinTestFrame : public CGameFrameWnd
{
public:
    using CGameFrameWnd::CGameFrameWnd;
    void OnSkinChanged() override { ++skinChanges; }
    int skinChanges = 0;
};

TEST_F(GameSkinTest, Frame_MinimisesAppliesOnTheTimerAndComesBack)
{
    MakeSkin("skin1", "[SKIN]\nName=One\n");
    MakeSkin("skin2", "[SKIN]\nName=Two\n");
    CGameSkin skin(app);
    ASSERT_EQ(skin.Load(), 1);
    SkinTestFrame frame(app);
    // skin1 is already in use, so the window must neither minimise nor start the timer.
    FrameSkinCommand(frame, skin, 20001, {});
    EXPECT_FALSE(frame.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(frame.IsTimerRunning(TIMER_APPLY_SKIN));
    FrameSkinCommand(frame, skin, 20002, {});
    EXPECT_TRUE(frame.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(frame.IsTimerRunning(TIMER_APPLY_SKIN));
    // Applies the pending skin directly instead of waiting for the timer; the window comes back
    // from its minimised state in the same call.
    EXPECT_TRUE(FrameApplySkin(frame, skin, skin.GetPendingSkinPath()));
    EXPECT_FALSE(frame.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(frame.skinChanges, 1);
    EXPECT_EQ(SkinCurrentFile(), SkinPath("skin2"));
    EXPECT_EQ(SavedPath(), SkinPath("skin2"));

    // The menu button posts the choice back to the frame.
    choice = 20001;
    EXPECT_EQ(FrameSkinMenuButton(frame, skin, QRect(0, 0, 20, 24)), 20001u);
    bool posted = false;
    platform::Message message;
    // Drains the whole queue, as other messages may lie in it. Once the expected one is found,
    // posted stays true whatever follows.
    while (platform::MessageQueue::Current().Peek(message))
        posted = posted || (message.number == WM_SKIN_NOTIFY && message.wParam == 20001);
    EXPECT_TRUE(posted);
}

}  // namespace
