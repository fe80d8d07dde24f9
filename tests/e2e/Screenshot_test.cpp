// The screenshot button of the running program: a player's click on "截图" in the table pane
// writes the main window as a JPEG into the program's temp folder, under the user's name and
// the time, and says where in the chat. The file is read back with our own JPEG reader.
#include "support/CardProgramFixture.h"

#include "engine/image/ImageLib.h"
#include "engine/image/PictureInfo.h"
#include "game/CardChatPane.h"
#include "game/CardTable.h"
#include "platform/Gbk.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class ScreenshotTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    // A left click at a point of the table's logical picture, as the mouse gives it to the pane.
    void ClickAtLogical(CQZGameTableView& pane, const CCardTable& table, int x, int y)
    {
        const EngineGameSet& set = table.GameSet();
        const QPointF at((x + 0.5) * pane.width() / set.logicalWidth, (y + 0.5) * pane.height() / set.logicalHeight);
        const QPointF global = pane.mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&pane, &move);
        RunFor(std::chrono::milliseconds(100));
        QCoreApplication::sendEvent(&pane, &press);
        RunFor(std::chrono::milliseconds(50));
        QCoreApplication::sendEvent(&pane, &release);
    }
    // Runs the loop (the pane's timers draw and take the input) for a while.
    void RunFor(std::chrono::milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::vector<std::filesystem::path> Screenshots() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "temp", error))
            if (entry.path().extension() == ".jpg")
                found.push_back(entry.path());
        return found;
    }
};

TEST_F(ScreenshotTest, Screenshot_TheButtonWritesTheWindowAsAJpegAndSaysWhere)
{
    UseTestSkin();
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->IsShown(table->m_ScreenshotButton));
    CEntity* button = table->GetControlEntity(table->m_ScreenshotButton);
    ASSERT_NE(button, nullptr);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    std::filesystem::remove_all(folder / "temp");
    // The table is drawn before the shot, so the picture has the table in it.
    RunFor(std::chrono::milliseconds(200));

    ClickAtLogical(*pane, *table, button->GetX(), button->GetY());
    ASSERT_TRUE(RunUntil([this] { return !Screenshots().empty(); }));

    const std::vector<std::filesystem::path> shots = Screenshots();
    ASSERT_EQ(shots.size(), 1u);
    const std::string name = shots.front().filename().string();
    EXPECT_EQ(name.rfind(app.GetShortName() + "_" + std::to_string(kMyUser) + "_", 0), 0u) << name;
    const std::string path = platform::ProgramDirGbk() + "temp/" + name;
    const std::string line = platform::GbkToUtf8(GBK_TEXT("游戏截图已保存到 ") + path + GBK_TEXT("。"));
    EXPECT_TRUE(mainFrame->GetCardChatPane()->GetChatView().toPlainText().contains(QString::fromStdString(line)))
        << mainFrame->GetCardChatPane()->GetChatView().toPlainText().toStdString();

    PictureInfo picture;
    ASSERT_TRUE(DecodePictureFile(shots.front().string(), ".jpg", picture));
    EXPECT_EQ(picture.width, frame->width());
    EXPECT_EQ(picture.height, frame->height());
    ASSERT_TRUE(picture.pixels);
    // Not one flat colour: the panes and the table are in it.
    const uint8_t* pixels = picture.pixels.get();
    size_t differing = 0;
    for (size_t i = 4; i + 4 <= picture.size; i += 4)
        if (std::abs(int(pixels[i]) - int(pixels[0])) > 16 || std::abs(int(pixels[i + 1]) - int(pixels[1])) > 16 ||
            std::abs(int(pixels[i + 2]) - int(pixels[2])) > 16)
            ++differing;
    EXPECT_GT(differing, picture.size / 4 / 20);
}

TEST_F(ScreenshotTest, Screenshot_ScreenshotReadBackMatchesTheWindowsOwnPixels)
{
    UseTestSkin();
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    CEntity* button = table->GetControlEntity(table->m_ScreenshotButton);
    ASSERT_NE(button, nullptr);
    std::filesystem::remove_all(folder / "temp");
    RunFor(std::chrono::milliseconds(200));

    ClickAtLogical(*pane, *table, button->GetX(), button->GetY());
    ASSERT_TRUE(RunUntil([this] { return !Screenshots().empty(); }));
    // What the window shows right after the shot (the chat has one line more by now).
    const QImage screen = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    PictureInfo picture;
    ASSERT_TRUE(DecodePictureFile(Screenshots().front().string(), ".jpg", picture));
    ASSERT_EQ(picture.width, screen.width());
    ASSERT_EQ(picture.height, screen.height());
    ASSERT_TRUE(picture.pixels);

    // Block by block (16 x 16), the shot's average colour is the window's: a picture upside
    // down, with red and blue swapped or with channels cut short would differ in most blocks.
    constexpr int kBlock = 16;
    int blocks = 0, differing = 0;
    for (int top = 0; top + kBlock <= screen.height(); top += kBlock)
        for (int left = 0; left + kBlock <= screen.width(); left += kBlock) {
            long shot[3] = {0, 0, 0}, shown[3] = {0, 0, 0};
            for (int y = top; y < top + kBlock; ++y) {
                const uint8_t* row = picture.pixels.get() + size_t(y) * picture.width * 4;  // B, G, R, A
                const QRgb* seen = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
                for (int x = left; x < left + kBlock; ++x) {
                    shot[0] += row[x * 4 + 2];
                    shot[1] += row[x * 4 + 1];
                    shot[2] += row[x * 4];
                    shown[0] += qRed(seen[x]);
                    shown[1] += qGreen(seen[x]);
                    shown[2] += qBlue(seen[x]);
                }
            }
            ++blocks;
            for (int c = 0; c < 3; ++c)
                if (std::abs(shot[c] - shown[c]) > 8L * kBlock * kBlock) {
                    ++differing;
                    break;
                }
        }
    ASSERT_GT(blocks, 100);
    EXPECT_LT(differing, blocks / 20) << differing << " of " << blocks << " blocks differ";
}

}  // namespace
