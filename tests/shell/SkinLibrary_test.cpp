// The skinning service: loading, changing and unloading a skin, named pictures, the
// registered frame and dialogs.
#include "shell/SkinLibrary.h"

#include "platform/FileSystem.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>

namespace {

// Each test builds a temporary program folder with two skins, points the platform layer at it, and
// drives the free skin functions, whose state is shared by the whole process. Red has a picture, a
// frame colour and a dialog background, green just a window colour, so switching between them
// shows what is replaced and what goes away. Results are read back from Qt palettes, against the
// application palette saved before loading.
class SkinLibraryTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureQtTestApplication(); }
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("skin_library_" + std::to_string(getpid()));
        for (const char* skin : {"red", "green"})
            std::filesystem::create_directories(root / "skins" / skin);
        platform::SetProgramDir(root.string() + "/");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(QString::fromStdString((root / "skins" / "red" / "split.bmp").string()), "BMP");
        // Operate2BK names a file that is not written here, for the broken picture case. The other
        // two names share the 4x4 picture, one of them with spaces around its equals sign.
        std::ofstream(root / "skins" / "red" / "skin.ini")
            << "[Colors]\nWindow=200 0 0\n[Frame]\nBackground=10 20 30\n"
               "[BitmapResource]\nSplitterVerBK = split.bmp\nDialogBK=split.bmp\nOperate2BK=missing.bmp\n";
        std::ofstream(root / "skins" / "green" / "skin.ini") << "[Colors]\nWindow=0 200 0\n";
        before = QApplication::palette().color(QPalette::Window);
    }
    void TearDown() override
    {
        // A skin left loaded would carry over into the next test, whose SetUp takes the current
        // application palette as its baseline.
        SkinUnload();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string Skin(const char* name) const { return platform::ProgramDirGbk() + "skins\\" + name + "\\skin.ini"; }

    std::filesystem::path root;
    QColor before;
};

TEST_F(SkinLibraryTest, LoadAppliesThePaletteAndUnloadRestoresIt)
{
    EXPECT_EQ(SkinLoadFile(Skin("red"), 1), 1);
    EXPECT_TRUE(SkinIsLoaded());
    QWidget later;
    EXPECT_EQ(later.palette().color(QPalette::Window), QColor(200, 0, 0));
    SkinUnload();
    EXPECT_FALSE(SkinIsLoaded());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
    // A second unload does nothing.
    SkinUnload();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
}

TEST_F(SkinLibraryTest, MissingFileLoadsNothing)
{
    EXPECT_EQ(SkinLoadFile(Skin("none"), 1), 0);
    EXPECT_FALSE(SkinIsLoaded());
    EXPECT_TRUE(skinppGetBitmapRes("SplitterVerBK").isNull());
}

TEST_F(SkinLibraryTest, PicturesByNameAreNullWhenAbsentOrBroken)
{
    ASSERT_EQ(SkinLoadFile(Skin("red"), 1), 1);
    QPixmap splitter = skinppGetBitmapRes("SplitterVerBK");
    ASSERT_FALSE(splitter.isNull());
    EXPECT_EQ(splitter.width(), 4);
    // Three ways to get nothing: a name the ini lacks, a name whose file is missing, and a null
    // name.
    EXPECT_TRUE(skinppGetBitmapRes("SplitterHorBK").isNull());
    EXPECT_TRUE(skinppGetBitmapRes("Operate2BK").isNull());
    EXPECT_TRUE(skinppGetBitmapRes(nullptr).isNull());
}

TEST_F(SkinLibraryTest, PictureNamesThatLeaveTheSkinFolderLoadNothing)
{
    // The green skin names a picture of the red one: it exists, but lies outside green's folder.
    std::ofstream(root / "skins" / "green" / "skin.ini") << "[BitmapResource]\nSplitterVerBK=..\\red\\split.bmp\n";
    ASSERT_EQ(SkinLoadFile(Skin("green"), 1), 1);
    EXPECT_TRUE(skinppGetBitmapRes("SplitterVerBK").isNull());
}

TEST_F(SkinLibraryTest, ChangeRedrawsExistingWindowsAndKeepsTheFrameAndDialogsSkinned)
{
    // Both widgets exist before the load, so the skin has to reach windows already made, not just
    // later ones.
    QWidget frame, dialog;
    SkinRegisterFrame(&frame, 128);
    ASSERT_EQ(SkinLoadFile(Skin("red"), 1), 1);
    EXPECT_EQ(frame.palette().color(QPalette::Window), QColor(10, 20, 30));
    skinppSetDialogEraseBkgnd(&dialog, 1);
    EXPECT_TRUE(dialog.autoFillBackground());
    EXPECT_FALSE(dialog.palette().brush(QPalette::Window).texture().isNull());

    EXPECT_EQ(SkinChangeFile(Skin("green"), 1), 1);
    EXPECT_EQ(SkinCurrentFile(), Skin("green"));
    QWidget later;
    EXPECT_EQ(later.palette().color(QPalette::Window), QColor(0, 200, 0));
    // Green lists no pictures, so red's must not survive the change.
    EXPECT_TRUE(skinppGetBitmapRes("SplitterVerBK").isNull());
    // A change to a skin that is gone keeps the current one.
    EXPECT_EQ(SkinChangeFile(Skin("none"), 1), 0);
    EXPECT_EQ(SkinCurrentFile(), Skin("green"));

    SkinWindowHiding(&dialog);
    SkinUnload();
    EXPECT_FALSE(dialog.autoFillBackground());
}

TEST_F(SkinLibraryTest, RegisteredWidgetsThatAreDestroyedAreForgotten)
{
    {
        // The block destroys the frame while it is still registered. A registration that outlived
        // it would make the following load touch a dead widget.
        QWidget frame;
        SkinRegisterFrame(&frame, 128);
    }
    EXPECT_EQ(SkinLoadFile(Skin("red"), 1), 1);
    SkinUnload();
}

}  // namespace
