// The seated players' portraits.
#include "shell/PortraitLists.h"

#include "comm/ZrlLog.h"
#include "shell/controls/ControlSupport.h"

#include <QBitmap>

namespace {

// Turns portrait pictures into two parallel lists, one per size, where the same index means the
// same portrait. Both ways of adding append to both lists, so an index matches a chair only if the
// caller adds one entry per chair, in order.
QPixmap Fitted(const QPixmap& picture, int side)
{
    if (picture.isNull() || (picture.width() == side && picture.height() == side))
        return picture;
    return picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

bool CPortraitLists::AddFromFile(const std::string& gbkPath)
{
    QPixmap picture = controls::LoadPictureFile(gbkPath);
    // Nothing has been added yet, so the caller must add a default to keep later chairs in place.
    if (picture.isNull())
        return false;
    // Masking precedes scaling, because smoothing would blend the mask colour into the edges and
    // those pixels would no longer match it.
    picture.setMask(picture.createMaskFromColor(controls::ToQColor(kPortraitMaskColor), Qt::MaskInColor));
    Add(picture);
    return true;
}

void CPortraitLists::AddDefault()
{
    const QPixmap icon = controls::LoadProgramPicture(kDefaultPortraitIconId, "icon");
    if (icon.isNull())
        ZrlLogPrintf("the default portrait icon %d is missing", kDefaultPortraitIconId);
    Add(icon);
}

void CPortraitLists::Clear()
{
    m_large.clear();
    m_small.clear();
}

void CPortraitLists::Add(const QPixmap& picture)
{
    // The small entry is made from the large one, as the lists' icons are.
    m_large.push_back(Fitted(picture, kLargePortraitSide));
    m_small.push_back(Fitted(m_large.back(), kSmallPortraitSide));
}
