// The base of every pane of the main window: it remembers its last client size, paints its
// whole area itself (no background erase), can be redrawn at once, knows the application and
// hears when the table has been entered.
#pragma once

#include <QWidget>

#include <cstdint>

class CGameApp;

class CGameFormView : public QWidget
{
    Q_OBJECT

public:
    explicit CGameFormView(CGameApp& app, QWidget* parent = nullptr);
    ~CGameFormView() override;

    // Hiding goes through here so that whoever draws the pane's frame can let it go first.
    virtual void ShowWindow(bool show);
    // Invalidates the whole pane and repaints it now.
    virtual void Redraw();
    virtual CGameApp& GetApp() { return m_app; }
    // The frame's table-entered broadcast; the base does nothing.
    virtual void OnGameEntered() {}
    // The initial update once the pane is in its frame and has its size; the base does nothing.
    virtual void OnInitialUpdate() {}

    int32_t StoredWidth() const { return m_width; }
    int32_t StoredHeight() const { return m_height; }

protected:
    // The size step of every pane: false (nothing stored) for a zero side or the same size
    // again, else the size is stored and true.
    bool StoreSize(int32_t width, int32_t height);
    void resizeEvent(QResizeEvent* event) override;
    // Called by resizeEvent with the size step's answer.
    virtual void OnSize(int32_t width, int32_t height, bool changed);

private:
    CGameApp& m_app;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
