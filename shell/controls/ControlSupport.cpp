// Colour, text, picture and sound helpers of the owner-drawn controls.
#include "shell/controls/ControlSupport.h"

#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <utility>

namespace controls {

namespace {

// Converts texts between GBK and Qt strings, reads pictures under a size limit and passes sound
// requests to a hook. Program pictures go through PictureFromBytes, and both it and
// LoadPictureFile end in ReadChecked, which logs the cause when it returns a null pixmap. The only
// shared state is the sound player, set by SetControlSoundPlayer and called by PlayControlSound.
ControlSoundPlayer& SoundPlayer()
{
    static ControlSoundPlayer player;
    return player;
}

QPixmap ReadChecked(QImageReader& reader, std::string_view what)
{
    // The reader takes this size from the picture's header, so an oversized picture is refused
    // before memory is spent on its pixels.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)) {
        WriteLog("picture %.*s refused: %d x %d is too large", int(what.size()), what.data(), size.width(),
                 size.height());
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        WriteLog("picture %.*s could not be read", int(what.size()), what.data());
        return {};
    }
    // Some formats cannot report a size in advance, which skips the first check, so the decoded
    // image is measured too.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) {
        WriteLog("picture %.*s refused: too large", int(what.size()), what.data());
        return {};
    }
    return QPixmap::fromImage(image);
}

}  // namespace

void SetFixedDialogFrame(QWidget& dialog)
{
    // CustomizeWindowHint switches off the default decorations, leaving only those listed.
    // Changing the flags hides a visible window, which is why this comes before showing.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
}

QString FromGbk(std::string_view gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

QString FromGbkLine(std::string_view gbk)
{
    QString text = FromGbk(gbk);
    // Each character is replaced by itself, so a CR LF pair becomes two blanks.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

std::string ToGbk(const QString& text) { return platform::Utf8ToGbk(text.toStdString()); }

QString PlainTip(std::string_view gbk)
{
    if (gbk.empty())
        return {};
    // The wrapper makes Qt always treat the tip as rich text, so the escaped characters are turned
    // back into the ones meant.
    return QStringLiteral("<qt>") + FromGbk(gbk).toHtmlEscaped() + QStringLiteral("</qt>");
}

QPixmap LoadPictureFile(std::string_view gbkPath)
{
    if (gbkPath.empty() || !platform::FileExists(gbkPath))
        return {};
    QImageReader reader(QString::fromStdString(platform::NativePath(gbkPath)));
    // The content decides the format, so a picture with the wrong file extension still loads.
    reader.setDecideFormatFromContent(true);
    return ReadChecked(reader, gbkPath);
}

QPixmap PictureFromBytes(std::string_view bytes, std::string_view what)
{
    if (bytes.empty())
        return {};
    QByteArray data(bytes.data(), qsizetype(bytes.size()));
    // The buffer refers to data and the reader to the buffer, so both must live until ReadChecked
    // returns.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return ReadChecked(reader, what);
}

QPixmap LoadProgramPicture(int number, std::string_view type)
{
    const std::optional<std::string> bytes = CResourceManager::Instance().FindProgramResource(number, type);
    if (!bytes)
        return {};
    return PictureFromBytes(*bytes, type);
}

void SetControlSoundPlayer(ControlSoundPlayer player) { SoundPlayer() = std::move(player); }

void PlayControlSound(int resourceId)
{
    // An empty std::function tests false; calling it would throw.
    if (SoundPlayer())
        SoundPlayer()(resourceId);
}

}  // namespace controls
