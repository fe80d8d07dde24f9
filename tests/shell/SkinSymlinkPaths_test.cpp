// A skin's file names resolved on the disk: a symbolic link inside a skin folder that points at
// a file elsewhere is refused for the skin's pictures and its icon; a link that stays inside the
// skin's folder, and a plain file, are taken.
#include "shell/GameSkin.h"

#include "platform/FileSystem.h"
#include "shell/GameApp.h"
#include "shell/SkinLibrary.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(SkinSymlinkPaths, SkinSymlinkRefused_PicturesAndIconLinkedFromOutsideAreNotTaken)
{
    EnsureQtTestApplication();
    const fs::path root = fs::temp_directory_path() / ("skin_links_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path skin = root / "skins" / "skin1";
    fs::create_directories(skin);
    fs::create_directories(root / "private");
    platform::SetProgramDir(root.string() + "/");
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((root / "private" / "photo.png").string()), "PNG"));
    ASSERT_TRUE(picture.save(QString::fromStdString((skin / "own.png").string()), "PNG"));
    fs::create_symlink(root / "private" / "photo.png", skin / "outside.png");
    fs::create_symlink(skin / "own.png", skin / "inside.png");
    fs::create_symlink(root / "private" / "photo.png", skin / "skin.ico");
    std::ofstream(skin / "skin.ini") << "[SKIN]\nName=links\n[BitmapResource]\nOutside=outside.png\nInside=inside.png\n"
                                        "Own=own.png\n[JPGResource]\nOutside=outside.png\n";

    CGameApp app{"yorv", 22382, 1, 1};
    CGameSkin gameSkin(app);
    ASSERT_EQ(gameSkin.Load(), 1);
    const std::string folder = platform::ProgramDirGbk() + "skins/skin1/";
    EXPECT_EQ(gameSkin.GetBitmapResource("Outside"), "");
    EXPECT_EQ(gameSkin.GetJpgResource("Outside"), "");
    EXPECT_EQ(gameSkin.GetBitmapResource("Inside"), folder + "inside.png");
    EXPECT_EQ(gameSkin.GetBitmapResource("Own"), folder + "own.png");
    EXPECT_FALSE(gameSkin.GetSkinIcon(gameSkin.GetSkinIniPath()));
    // The skinning library's own pictures follow the same rule.
    EXPECT_TRUE(skinppGetBitmapRes("Outside").isNull());
    EXPECT_FALSE(skinppGetBitmapRes("Inside").isNull());

    gameSkin.Unload();
    platform::SetProgramDir(std::string());
    fs::remove_all(root);
}

}  // namespace
