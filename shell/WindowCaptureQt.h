// The source of the program's screenshots: the main window as it stands, drawn through Qt into
// the 32-bit picture the JPEG writer takes. The main frame installs it while it exists.
#pragma once

#include "engine/image/JpegWriter.h"

#include <QPointer>
#include <QWidget>

class CWindowCaptureSource : public IScreenCaptureSource
{
public:
    explicit CWindowCaptureSource(QWidget* window) : m_window(window) {}

    // The window with its panes at its own size; false while it has no size or is gone.
    bool CaptureScreen(ScreenCapture& capture) override;

private:
    QPointer<QWidget> m_window;
};
