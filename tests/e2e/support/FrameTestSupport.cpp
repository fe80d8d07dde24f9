// Shared pieces of the window tests.
#include "FrameTestSupport.h"

#include "comm/AesCipher.h"
#include "platform/ByteView.h"
#include "platform/MessageQueue.h"
#include "shell/GameRecords.h"
#include "shell/WebEngineQt.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <memory>

// Starts Qt for the window tests, drives its events, and supplies the recording doubles and lobby
// bytes they feed to the program. A test first makes the application, then acts on widgets and
// pumps events so that queued work reaches the doubles. The engine double logs calls by name and
// keeps one pixel buffer, which a resize refills and the presented frame points into.
void EnsureQtApplication()
{
    if (QApplication::instance())
        return;
    // The gallery (tools/gallery) runs the round tests on an X server of its own.
    if (qEnvironmentVariableIsEmpty("GALLERY_DIR"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareWebEngine();
    static int argc = 1;
    // QApplication keeps references to argc and argv, so they must outlive this call; hence the
    // statics.
    static char name[] = "e2e";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    (void)app;
}

void PumpEvents(int rounds)
{
    // Handling a platform message may queue new Qt events and the reverse, so one pass may not
    // settle everything.
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        platform::Message message;
        while (platform::MessageQueue::Current().Peek(message)) {
            platform::DispatchMessage(message);
            message = platform::Message();
        }
    }
}

std::string HexOfInt32(int32_t value)
{
    // Eight digits and the terminating zero. The lowest byte comes first: 22382 is 0x576E and
    // gives "6e570000".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", unsigned(value) & 0xFF, (unsigned(value) >> 8) & 0xFF,
                  (unsigned(value) >> 16) & 0xFF, (unsigned(value) >> 24) & 0xFF);
    return hex;
}

std::string SaveScreenshot(QWidget& widget, const std::string& name)
{
    const QString folder = QString(PROJECT_BINARY_DIR) + "/screenshots";
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + "/" + QString::fromStdString(name) + ".png";
    return widget.grab().save(path) ? path.toStdString() : std::string();
}

bool CRecordingEngine::Called(const std::string& name) const
{
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

size_t CRecordingEngine::Count(const std::string& name) const { return size_t(std::count(calls.begin(), calls.end(), name)); }

void CRecordingEngine::InitScreen(int32_t width, int32_t height)
{
    Record("InitScreen");
    initialised = true;
    OnDeviceResize(width, height);
    // Drops the entry OnDeviceResize has just added, so the log shows InitScreen alone and a count
    // of OnDeviceResize covers direct calls only.
    calls.pop_back();
}

void CRecordingEngine::OnDeviceResize(int32_t width, int32_t height)
{
    Record("OnDeviceResize");
    deviceWidth = width;
    deviceHeight = height;
    pixels.assign(size_t(width) * size_t(height), fillPixel);
}

ScreenTarget CRecordingEngine::PresentedFrame() const
{
    ScreenTarget target;
    if (pixels.empty())
        return target;
    // The target borrows the engine's buffer: a later OnDeviceResize may reallocate it and leave
    // this pointer dangling.
    target.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels.data()));
    target.width = deviceWidth;
    target.height = deviceHeight;
    target.bytesPerPixel = 4;
    return target;
}

bool CRecordingConnection::EnterGame(std::string& text)
{
    ++enters;
    // The text is written only on refusal; on acceptance the caller's string stays as it was.
    if (!enterAccepted)
        text = "refused";
    return enterAccepted;
}

CTestApp::CTestApp(bool lookerOn) : CGameApp("yorv", 22382, 1, 1)
{
    ParseHandOver(std::string("1|127.0.0.1|2|3|0|55|7|1|") + (lookerOn ? "1" : "0") + "|0|title|22382");
    SetLobbyChannel(&lobby);
}

std::vector<uint8_t> EncipherAsLobby(const CGameApp& app, std::vector<uint8_t> plain)
{
    // Rounds up to whole 16-byte blocks with zeros: 20 bytes become 32, while 16 stay 16.
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    CAesCipher cipher;
    cipher.SetKey(app.GetLobbyDataKey().data(), 128);
    std::vector<uint8_t> out(plain.size() + 16);
    size_t length = out.size();
    cipher.EncryptEcb(plain.data(), plain.size(), out.data(), length);
    out.resize(length);
    return out;
}

std::vector<uint8_t> FourPlayerTableData(int32_t myUser, int32_t myChair, const std::vector<std::string>& names)
{
    std::vector<uint8_t> bytes(kTableDataPlayersOffset + 4 * kPlayerInfoSize, 0);
    platform::ByteWriter writer(bytes);
    // The player count; the looker-on count four bytes further on stays zero.
    writer.PutI32(kRoomInfoSize + 8, 4);
    for (int chair = 0; chair < 4; ++chair) {
        PlayerInfo player;
        // A myUser equal to another chair's 100 + chair would put the same id in two rows.
        player.SetUserId(chair == myChair ? myUser : 100 + chair);
        player.SetChair(chair);
        // The list may be shorter than four; missing or empty entries get the default name.
        const bool named = size_t(chair) < names.size() && !names[size_t(chair)].empty();
        player.SetName(named ? names[size_t(chair)] : "player" + std::to_string(chair));
        player.SetNickName("p" + std::to_string(chair));
        std::copy(player.Bytes().begin(), player.Bytes().end(),
                  bytes.begin() + std::ptrdiff_t(kTableDataPlayersOffset + size_t(chair) * kPlayerInfoSize));
    }
    return bytes;
}
