// A downloaded skin that names a picture through a symbolic link to a file outside its folder:
// the running program does not read it. The operation bar draws the skin's "Operate2BK"
// picture; the same red picture as a file of the skin shows, through a link to a file elsewhere
// it does not (the bar stays black), and the log names the refused picture.
#include "support/CardProgramFixture.h"

#include "game/OperateBar.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace card_program_test;

struct SkinPictureCase
{
    const char* name;
    bool linked;        // the skin's picture is a symbolic link to a file outside the skin
    bool expectShown;   // the bar shows the red picture
};

class SkinSymlinkTest : public CCardProgramFixture<CCardGameApp>, public ::testing::WithParamInterface<SkinPictureCase>
{
protected:
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Log()
    {
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("Game", 0) == 0 && entry.path().extension() == ".log")
                log += ReadFile(entry.path());
        return log;
    }
};

TEST_P(SkinSymlinkTest, SkinSymlinkRefused_APictureLinkedFromOutsideTheSkinIsNotRead)
{
    const SkinPictureCase& c = GetParam();
    UseTestSkin();
    // The red picture lies outside every skin; the skin holds it as a file or as a link to it.
    const std::filesystem::path outside = folder / "private";
    std::filesystem::create_directories(outside);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((outside / "photo.bmp").string())));
    const std::filesystem::path skin = folder / "skins" / "skin1";
    std::filesystem::create_directories(skin);
    std::ofstream(skin / "skin.ini") << "[SKIN]\nName=linked\n[BitmapResource]\nOperate2BK=bar.bmp\n";
    if (c.linked)
        std::filesystem::create_symlink(outside / "photo.bmp", skin / "bar.bmp");
    else
        std::filesystem::copy_file(outside / "photo.bmp", skin / "bar.bmp");

    ASSERT_NE(EnterTable(), nullptr);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    ASSERT_TRUE(app.GetSkin() && app.GetSkin()->IsLoaded());
    COperateView2* bar = mainFrame->GetOperateBar();
    ASSERT_NE(bar, nullptr);
    PumpEvents();
    const QImage shown = bar->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    if (c.expectShown) {
        EXPECT_GT(redPixels, 0);
    } else {
        EXPECT_EQ(redPixels, 0);
        EXPECT_NE(Log().find("skin picture Operate2BK (bar.bmp) lies outside the skin folder"), std::string::npos)
            << Log();
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, SkinSymlinkTest,
                         ::testing::Values(SkinPictureCase{"AFileOfTheSkinShows", false, true},
                                           SkinPictureCase{"ALinkToAFileOutsideDoesNot", true, false}),
                         [](const ::testing::TestParamInfo<SkinPictureCase>& info) { return std::string(info.param.name); });

}  // namespace
