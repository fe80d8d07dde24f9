// The status dialog: the wait bar's colours, showing and auto-hiding, the skin's look, and a
// blocked UI thread that runs the dialog's commands and nothing else.
#include "shell/StatusDialog.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Exercises the wait bar's colour arithmetic first, then the dialog on a fake clock, then the host
// whose queue takes commands from other threads. The colour tests need no fixture; the dialog
// tests share one that starts Qt and points the program directory at a scratch folder, where they
// write their skins. In the fake-clock tests time moves when a test advances the clock, and the
// dialog reacts when ServiceTimers is called, so exact millisecond edges can be checked. Colours
// are packed with red in the low byte and blue in bits 16 to 23.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

class StatusDialogTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureQtTestApplication(); }
    void SetUp() override
    {
        // The process id keeps two test runs on one machine out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("startup_status_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "skins" / "blue");
        // WriteSkin appends to the program directory without a separator, so the slash belongs
        // here.
        platform::SetProgramDir(root.string() + "/");
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload does not throw, so a leftover file cannot fail the teardown.
        std::filesystem::remove_all(root, ignored);
    }
    // Writes through the native path but returns the backslashed name the dialog is given. The
    // temporary stream closes at the end of its statement, so the text is on disk before the
    // dialog reads it; a second call replaces the first skin.
    std::string WriteSkin(const std::string& body)
    {
        std::ofstream(root / "skins" / "blue" / "skin.ini") << body;
        return platform::ProgramDirGbk() + "skins\\blue\\skin.ini";
    }

    std::filesystem::path root;
};

struct BandCase
{
    uint32_t bright, background;
    std::array<int, 3> steps;
    // Runs from the background side up to the bright colour at index 3 and back down, so 4 equals
    // 2 and 5 equals 1.
    std::array<uint32_t, 6> bands;
};

TEST(ColorCycleColorsTest, BandsFadeOneRoundedStepAtATimeAndNeverPassTheBackground)
{
    // Blue in the first case shows the rounding: 26 - 66 = -40, a third is -13, and three steps
    // from 26 give 39, 52, 65, one short of the background's 66.
    const BandCase cases[] = {
        // The defaults: red -69 gives -23.
        {Rgb(46, 70, 26), Rgb(115, 148, 66), {-23, -26, -13},
         {Rgb(115, 148, 65), Rgb(92, 122, 52), Rgb(69, 96, 39), Rgb(46, 70, 26), Rgb(69, 96, 39), Rgb(92, 122, 52)}},
        // A difference of 5 gives 2; the third step stops at the background.
        {Rgb(120, 10, 10), Rgb(115, 10, 10), {2, 0, 0},
         {Rgb(115, 10, 10), Rgb(116, 10, 10), Rgb(118, 10, 10), Rgb(120, 10, 10), Rgb(118, 10, 10), Rgb(116, 10, 10)}},
    };
    for (const BandCase& c : cases) {
        CColorCycleColors colors;
        colors.SetColors(c.bright, c.background);
        EXPECT_EQ(colors.Steps(), c.steps);
        EXPECT_EQ(colors.Bands(), c.bands);
    }
}

TEST(ColorCycleColorsTest, RotateMovesTheLastBandFirst)
{
    CColorCycleColors colors;
    colors.SetColors(Rgb(46, 70, 26), Rgb(115, 148, 66));
    // A copy, as auto drops any reference; Rotate must not change it.
    auto before = colors.Bands();
    colors.Rotate();
    EXPECT_EQ(colors.Bands()[0], before[5]);
    EXPECT_EQ(colors.Bands()[4], before[3]);
}

TEST(ColorCycleColorsTest, LastBandTakesTheRemainder)
{
    EXPECT_EQ(ColorCycleBandSpan(100, 0).width, 16);
    EXPECT_EQ(ColorCycleBandSpan(100, 4).left, 64);
    // 100 / 6 gives 16 for a band, so the last starts at 5 * 16 = 80 and takes the remaining 20.
    EXPECT_EQ(ColorCycleBandSpan(100, 5).left, 80);
    EXPECT_EQ(ColorCycleBandSpan(100, 5).width, 20);
    EXPECT_EQ(ColorCycleBandSpan(0, 5).width, 0);
}

TEST_F(StatusDialogTest, ShowTextForThreeSecondsHidesAfterThree)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    CGameCommDlg dialog;
    dialog.ShowText("connecting", 3);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Bar()->IsRunning());
    // One millisecond before the three seconds are up.
    clock.Advance(2999);
    dialog.ServiceTimers(clock.TickCount());
    EXPECT_TRUE(dialog.isVisible());
    // A later text without seconds leaves the auto-hide running.
    dialog.ShowText("still", 0);
    // Exactly 3000 ms after the first text; had the second one restarted the count, the dialog
    // would still be visible.
    clock.Advance(1);
    dialog.ServiceTimers(clock.TickCount());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Bar()->IsRunning());
    EXPECT_FALSE(dialog.IsAutoHideRunning());
}

TEST_F(StatusDialogTest, WaitBarRotatesEveryPeriodWhileShown)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    CGameCommDlg dialog;
    dialog.ShowText("x", 0);
    auto before = dialog.Bar()->Colors().Bands();
    EXPECT_EQ(dialog.MsUntilNextTimer(clock.TickCount()), 200u);
    clock.Advance(200);
    dialog.ServiceTimers(clock.TickCount());
    EXPECT_EQ(dialog.Bar()->Colors().Bands()[0], before[5]);
    dialog.HideDialog();
    // Hiding stops the bar, and with no auto-hide running nothing is left to wait for.
    EXPECT_EQ(dialog.MsUntilNextTimer(clock.TickCount()), platform::kInfinite);
}

TEST_F(StatusDialogTest, SkinWithoutBackgroundGivesButtonFaceAndItsWaitBarColours)
{
    CGameCommDlg dialog;
    dialog.OnSkinNotify(WriteSkin("[CommColors]\nWaitBarfg=255 0 0\n"));
    EXPECT_FALSE(dialog.HasBackground());
    EXPECT_EQ(dialog.Bar()->Colors().Bright(), Rgb(255, 0, 0));
    EXPECT_EQ(dialog.Bar()->Colors().Background(), kWaitBarDefaultBackground);
    // No skin at all: the defaults.
    dialog.OnSkinNotify("");
    EXPECT_EQ(dialog.Bar()->Colors().Bright(), kWaitBarDefaultBright);
}

TEST_F(StatusDialogTest, SkinBackgroundLoadsFromTheSkinFolderAndABrokenOneLeavesNone)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // Asserted, so that a picture that could not be written is not mistaken for one the dialog
    // failed to load.
    ASSERT_TRUE(picture.save(QString::fromStdString((root / "skins" / "blue" / "comm.bmp").string()), "BMP"));
    std::ofstream(root / "skins" / "blue" / "broken.bmp") << "not a picture";
    CGameCommDlg dialog;
    dialog.OnSkinNotify(WriteSkin("[BitmapResource]\nCommDlgBK = comm.bmp\n"));
    EXPECT_TRUE(dialog.HasBackground());
    // The same dialog still holds the good picture, so the failed load has to drop it.
    dialog.OnSkinNotify(WriteSkin("[BitmapResource]\nCommDlgBK=broken.bmp\n"));
    EXPECT_FALSE(dialog.HasBackground());
}

TEST_F(StatusDialogTest, BlockedWaitRunsTheDialogsCommandsButNoOtherTimer)
{
    CStatusDialogHost host("");
    int otherTicks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++otherTicks; });
    other.start(1);
    // Queued by another thread; nothing but a blocked wait runs it here.
    std::thread communication([queue = host.Queue()] { queue->ShowText("while blocked", 0); });
    // Joined before the wait, so the command is already queued when the block begins.
    communication.join();
    platform::Event never;
    EXPECT_FALSE(never.Wait(20));
    EXPECT_TRUE(host.Dialog()->isVisible());
    EXPECT_EQ(host.Dialog()->Text(), "while blocked");
    EXPECT_EQ(otherTicks, 0);
    // Unblocked, the other timer runs again.
    for (int i = 0; i < 50 && otherTicks == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(otherTicks, 0);
}

TEST_F(StatusDialogTest, QueueRunsInTheOrdinaryLoop)
{
    CStatusDialogHost host("");
    host.Queue()->ShowText("a", 0);
    host.Queue()->Hide();
    // The cap of 50 rounds keeps a queue that stays ready from hanging the test.
    for (int i = 0; i < 50 && host.Queue()->ReadyEvent().Wait(0); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(host.Dialog()->Text(), "a");
    EXPECT_FALSE(host.Dialog()->isVisible());
}

}  // namespace
