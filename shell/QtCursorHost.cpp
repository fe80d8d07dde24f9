// Engine cursors to Qt cursors.
#include "shell/QtCursorHost.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace {

Qt::CursorShape ShapeForSystemId(int id)
{
    switch (id) {
    case kSystemCursorIBeam:
        return Qt::IBeamCursor;
    case kSystemCursorWait:
        return Qt::WaitCursor;
    case kSystemCursorCross:
        return Qt::CrossCursor;
    case kSystemCursorHand:
        return Qt::PointingHandCursor;
    case 32646:  // size-all
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

}  // namespace

QCursor ToQtCursor(const CursorHandle& cursor)
{
    if (!cursor)
        return QCursor(Qt::BlankCursor);
    // Id 0 with no frames falls through to the arrow.
    if (cursor->systemId != 0 || cursor->frames.empty())
        return QCursor(ShapeForSystemId(cursor->systemId));
    // One still picture is shown: the frame named by the first step, or frame 0 when there are no
    // steps or that index is out of range.
    size_t index = 0;
    if (!cursor->steps.empty() && cursor->steps.front().frame >= 0 &&
        size_t(cursor->steps.front().frame) < cursor->frames.size())
        index = size_t(cursor->steps.front().frame);
    const CursorFrame& frame = cursor->frames[index];
    // A frame whose pixels do not cover its size is not shown.
    if (frame.width <= 0 || frame.height <= 0 || frame.width > 256 || frame.height > 256 ||
        frame.pixels.size() < size_t(frame.width) * size_t(frame.height) * 4)
        return QCursor(Qt::ArrowCursor);
    QImage image(frame.pixels.data(), frame.width, frame.height, frame.width * 4, QImage::Format_ARGB32);
    // The QImage only borrows the frame's pixels, so the pixmap is made from a deep copy that does
    // not depend on them.
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    // The hot spot must lie within the picture: at width 32, a hotX of 40 becomes 31 and -1
    // becomes 0.
    return QCursor(pixmap, std::clamp(frame.hotX, 0, frame.width - 1), std::clamp(frame.hotY, 0, frame.height - 1));
}

void CQtCursorHost::ShowCursor(const CursorHandle& cursor)
{
    // Setting the same cursor again is skipped, which saves rebuilding the pixmap. A null handle
    // always goes on, so the blank cursor is set even when the kept handle is null too.
    if (cursor == m_current && cursor)
        return;
    m_current = cursor;
    if (m_widget)
        m_widget->setCursor(ToQtCursor(cursor));
}

