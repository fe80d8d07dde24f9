// The operation bar at the top of the main window's right column: four skinned buttons (the
// rules page, the settings, a spare command and leave) spread evenly over the bar, over the
// skin's "Operate2BK" background tiled, or black without one.
#pragma once

#include "shell/GameFormView.h"

#include <QPixmap>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <functional>

class CGameSkin;

// A button of the bar: the skin's picture of it, or its command's name on a plain face; lighter
// with a light frame under the mouse, darker and shifted while pressed.
class COperateButton : public QPushButton
{
public:
    COperateButton(const QString& caption, QWidget* parent);
    void SetPicture(const QPixmap& picture);
    bool HasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_picture;
    bool m_hover = false;
};

// The bar's commands, in the order of its buttons.
constexpr int kOperateRulesId = 1001;
constexpr int kOperateSettingsId = 1002;
constexpr int kOperateSpareId = 1003;
constexpr int kOperateExitId = 1004;
constexpr int kOperateButtonCount = 4;

class COperateView2 : public CGameFormView
{
    Q_OBJECT

public:
    explicit COperateView2(CGameApp& app, QWidget* parent = nullptr);
    ~COperateView2() override;

    // Takes the background and the button size from the skin (null: no skin, no size).
    void LoadSkin(CGameSkin* skin);
    // Who carries out a button's command (the main frame).
    void SetCommandSink(std::function<void(int)> sink) { m_sink = std::move(sink); }
    // The table-entered broadcast is ignored.
    void OnGameEntered() override {}

    QPushButton* Button(int commandId);
    int ButtonWidth() const { return m_nBtnWidth; }
    int ButtonHeight() const { return m_nBtnHeight; }
    bool HasBackground() const { return !m_background.isNull(); }

protected:
    void OnSize(int32_t width, int32_t height, bool changed) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LayoutButtons(int width, int height);
    void OnCommand(int commandId);

    QPixmap m_background;
    int32_t m_nBtnWidth = 0;
    int32_t m_nBtnHeight = 0;
    std::array<COperateButton*, kOperateButtonCount> m_buttons{};
    std::function<void(int)> m_sink;
};
