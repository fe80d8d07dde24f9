// The skin button in the main frame's caption corner, as a player uses it: a click opens the
// skin menu under the button at the frame's right edge, the arrow keys and Enter choose the
// other installed skin, and the frame is drawn again in it and the choice is written to the
// program's ini file.
#include "support/CardProgramFixture.h"

#include "game/CardGameAppQt.h"
#include "platform/Profile.h"
#include "shell/GameSkin.h"
#include "shell/SkinLibrary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace card_program_test;

using SkinButtonTest = CCardProgramFixture<CCardGameApp>;

QWidget* OpenPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::Popup)
            return widget;
    return nullptr;
}

void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The colour the frame's caption corner is drawn in, where the button shows no arrow.
QColor ButtonBackground(QToolButton& button) { return button.grab().toImage().pixelColor(1, 1); }

TEST_F(SkinButtonTest, SkinButtonOnCaption_ClickChooseTheOtherSkinAndTheFrameTakesIt)
{
    ASSERT_TRUE(UseProgramFolder("yorv")) << "the yorv program folder is not built";
    ASSERT_NE(EnterTable(), nullptr);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    CGameSkin* skin = app.GetSkin();
    ASSERT_NE(skin, nullptr);
    ASSERT_TRUE(skin->IsLoaded());
    const std::string first = skin->GetSkinIniPath();
    ASSERT_NE(first.find("skin1"), std::string::npos) << first;
    QToolButton* button = mainFrame->GetSkinButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    // In the frame's top right corner, above everything else there.
    EXPECT_EQ(button->geometry().right(), mainFrame->width() - 1);
    EXPECT_EQ(button->geometry().top(), 0);
    EXPECT_EQ(mainFrame->childAt(button->geometry().center()), button);
    // Drawn in the first skin's frame colour ([Frame] Background 42 58 96).
    EXPECT_EQ(ButtonBackground(*button), QColor(42, 58, 96));

    // The player opens the menu, steps down past the current skin to the other one and takes it.
    QRect menuAt;
    int menuRows = 0;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* popup = OpenPopup();
        if (!popup)
            return;
        answer.stop();
        menuAt = popup->geometry();
        ++menuRows;
        PressKey(popup, Qt::Key_Down);
        PressKey(popup, Qt::Key_Down);
        PressKey(popup, Qt::Key_Return);
    });
    answer.start();
    const QPointF centre(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);

    ASSERT_TRUE(RunUntil([&] {
        return skin->GetSkinIniPath() != first && !(mainFrame->windowState() & Qt::WindowMinimized);
    })) << "the skin did not change";
    EXPECT_EQ(menuRows, 1);
    // The menu's right edge at the frame's right edge (within the screen), its top at the frame's
    // top plus the button's bottom.
    const QRect outer = mainFrame->frameGeometry();
    QScreen* screen = mainFrame->screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(menuAt.x() + menuAt.width(), std::min(screen->geometry().width(), outer.x() + outer.width()));
    EXPECT_EQ(menuAt.y(), outer.y() + button->geometry().bottom() + 1);

    const std::string second = skin->GetSkinIniPath();
    EXPECT_NE(second.find("skin2"), std::string::npos) << second;
    EXPECT_EQ(SkinCurrentFile(), second);
    EXPECT_EQ(platform::GetProfileString("SKIN", "Path", "", 260, app.GetGameIniPath()), second);
    // The frame is drawn again in the second skin's frame colour (96 48 32).
    PumpEvents();
    EXPECT_EQ(ButtonBackground(*button), QColor(96, 48, 32));
    EXPECT_EQ(mainFrame->grab().toImage().pixelColor(button->geometry().topLeft() + QPoint(1, 1)), QColor(96, 48, 32));
    EXPECT_FALSE(SaveScreenshot(*mainFrame, "skin_button_second_skin").empty());
}

}  // namespace
