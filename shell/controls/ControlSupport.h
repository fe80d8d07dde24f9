// What the owner-drawn controls share: colour values of the original platform (0x00BBGGRR) to
// Qt and back, GBK texts at the drawing edge, pictures from files and program resources read
// with their size checked first, and the sound the controls ask for through a hook.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace controls {

// Larger pictures than this on either side are refused before they are decoded.
constexpr int kMaxPictureSide = 4096;

inline QColor ToQColor(uint32_t colorRef)
{
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}
inline uint32_t ToColorRef(const QColor& color)
{
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}
// 0x00BBGGRR from the three channels.
constexpr uint32_t MakeColorRef(int red, int green, int blue)
{
    return uint32_t(red & 0xFF) | (uint32_t(green & 0xFF) << 8) | (uint32_t(blue & 0xFF) << 16);
}

QString FromGbk(std::string_view gbk);
// A text from outside for a one-line place (a name in a list row or a label): CR and LF become
// blanks, as in the chat, so that a name cannot break its line.
QString FromGbkLine(std::string_view gbk);
std::string ToGbk(const QString& text);
// A tooltip text shown as the characters it holds: Qt would take a text that looks like markup
// for rich text (pictures, links), and names come from other players.
QString PlainTip(std::string_view gbk);

// A picture file named by a GBK path (absolute or under the program folder); null when it is
// missing, not a picture, or larger than kMaxPictureSide (the cause goes to the log).
QPixmap LoadPictureFile(std::string_view gbkPath);
// A picture from the program's own resources ("icon", "bitmap", ...); null when there is none.
QPixmap LoadProgramPicture(int number, std::string_view type);
// The same checks for picture bytes already in memory.
QPixmap PictureFromBytes(std::string_view bytes, std::string_view what);

// A dialog of a fixed size: a title and a close button, never a maximise or minimise button
// (the window system would otherwise offer them for a plain dialog). Call before it shows.
void SetFixedDialogFrame(QWidget& dialog);

// The program's sound resources, played for the controls by whoever installs the player (the
// application hands them to the sound service); nothing plays while none is installed.
using ControlSoundPlayer = std::function<void(int resourceId)>;
void SetControlSoundPlayer(ControlSoundPlayer player);
void PlayControlSound(int resourceId);

}  // namespace controls
