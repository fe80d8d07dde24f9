// Capturing the main window for a screenshot.
#include "shell/WindowCaptureQt.h"

#include "comm/ZrlLog.h"

#include <QImage>
#include <QPixmap>

#include <cstring>

bool CWindowCaptureSource::CaptureScreen(ScreenCapture& capture)
{
    if (!m_window || m_window->width() <= 0 || m_window->height() <= 0)
        return false;
    QImage picture = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
        ZrlLogWrite("the window could not be drawn for a screenshot");
        return false;
    }
    // RGB32 is 0xffRRGGBB per pixel, in memory B, G, R, x: the writer's 32-bit layout.
    capture.width = picture.width();
    capture.height = picture.height();
    capture.bitsPerPixel = 32;
    capture.stride = capture.width * 4;
    capture.bits.resize(size_t(capture.stride) * size_t(capture.height));
    for (int y = 0; y < capture.height; ++y)
        std::memcpy(capture.bits.data() + size_t(y) * size_t(capture.stride), picture.constScanLine(y),
                    size_t(capture.stride));
    return true;
}
