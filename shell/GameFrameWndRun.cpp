// The program's start, loop and end on the desktop.
#include "shell/GameFrameWndRun.h"

#include "comm/ZrlLog.h"
#include "engine/core/EngineMessages.h"
#include "engine/resource/ResourceManager.h"
#include "platform/Gbk.h"
#include "platform/LobbyLink.h"
#include "platform/qt/QtMessagePump.h"
#include "shell/AppStartup.h"
#include "shell/GameApp.h"
#include "shell/GameAppLobbyChannel.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameMessageBox.h"
#include "shell/HandOver.h"
#include "shell/MessageBoxProvider.h"
#include "shell/StatusDialog.h"
#include "shell/controls/SlidePopupDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

QPointer<CGameFrameWnd> g_frame;
// How long the engine's error boxes wait before they answer by themselves.
constexpr int kEngineErrorCountdownSeconds = 15;

// The application's own boxes (the table-over messages, a failed start) are the program's box
// as well: without one they were only logged and the window closed at once.
class CProgramMessageBoxes : public IMessageBoxProvider
{
public:
    GameMessageAnswer Show(const GameMessageRequest& request) override { return ShowGameMessageRequest(request); }
};

}  // namespace

bool AskYesNoOnDesktop(const std::string& gbkText)
{
    QMessageBox box(QMessageBox::Question, QString(), QString::fromStdString(platform::GbkToUtf8(gbkText)),
                    QMessageBox::Yes | QMessageBox::No, g_frame.data());
    return box.exec() == QMessageBox::Yes;
}

void SetWaitCursorOnDesktop(bool waiting)
{
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void InstallEngineDesktopProviders(CGameFrameWnd* frame)
{
    g_frame = frame;
    // The engine's error boxes are the program's own box with the stop icon and OK only; it
    // carries the program's title, the engine's title goes to the log with the text.
    SetSystemErrorBoxProvider([](const std::string& text, const std::string& title) {
        ZrlLogPrintf("%s: %s", title.c_str(), text.c_str());
        int seconds = kEngineErrorCountdownSeconds;
        ShowGameMessage(text, GBK_TEXT("确定"), std::string(), &seconds, kStyleStop, 0, 0, true, true);
    });
    SetMainWindowVisibleQuery([] { return g_frame && g_frame->isVisible() && !g_frame->isMinimized(); });
    CResourceManager::Instance().SetFailureHandlers(
        [](const std::string& text) {
            int seconds = kEngineErrorCountdownSeconds;
            ShowGameMessage(text, GBK_TEXT("确定"), std::string(), &seconds, kStyleStop, 0, 0, true, true);
        },
        [](int code) {
            ZrlLogPrintf("the program ends over a resource that could not be loaded (%d)", code);
            std::exit(code);
        });
}

namespace {

constexpr uint32_t kQuitWatchdogMs = 10000;

// Qt's switch for its window pictures in the X server's shared memory (read when the display
// connection opens). A shared picture makes Qt wait for the server, a round trip, before each
// paint into an area it has handed over since its last wait; the table paints the same few
// small areas several times a second (the ring round the undealt cards, the automatic-play
// mark), and sent over the connection an area of that size costs less than the wait. A larger
// paint costs more that way: a round's animations lose about what a table standing after its
// round saves in a minute.
constexpr char kNoSharedWindowPictures[] = "QT_XCB_NO_MITSHM";

}  // namespace

int RunGameProgram(CGameApp& app, int argc, char** argv, const FrameFactory& makeFrame)
{
    // The user's own setting stands. Ours goes once the display is open, so that a program
    // started from this one (the browser for a link) keeps the desktop's default.
    const bool picturesOverTheConnection = !qEnvironmentVariableIsSet(kNoSharedWindowPictures);
    if (picturesOverTheConnection)
        qputenv(kNoSharedWindowPictures, "1");
    QApplication qtApp(argc, argv);
    if (picturesOverTheConnection)
        qunsetenv(kNoSharedWindowPictures);
    // The frame ends the loop itself when it goes (see CGameFrameWnd::closeEvent).
    QApplication::setQuitOnLastWindowClosed(false);
    platform::QtMessagePump pump;
    // Once the program has decided to end, it ends: no blocked wait of the UI thread (a
    // request waiting for its reply, a pause with the status dialog) holds it up any longer.
    // The watchdog is the last guard only: whatever still runs after that (the clean-up of a
    // stuck device) may take kQuitWatchdogMs at the most, so the lobby is never left waiting
    // for a program that has already reported its exit.
    static std::atomic<bool> ending{false};
    CGameFrameWnd::SetQuitHook([](int exitCode) {
        ending = true;
        static std::atomic_flag armed = ATOMIC_FLAG_INIT;
        if (armed.test_and_set())
            return;
        std::thread([exitCode] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kQuitWatchdogMs));
            ZrlLogPrintf("the program did not end within %d ms of quitting; it ends now", int(kQuitWatchdogMs));
            std::fprintf(stderr, "the program did not end within %d ms of quitting; it ends now\n",
                         int(kQuitWatchdogMs));
            std::_Exit(exitCode);
        }).detach();
    });
    InstallEngineDesktopProviders(nullptr);
    CProgramMessageBoxes messageBoxes;
    app.SetGameMessageProvider(&messageBoxes);

    const std::string line = argc > 1 ? std::string(argv[1]) : std::string();
    // The dialog's skin comes once the skin is loaded (the communication thread's start).
    auto statusHost = std::make_unique<CStatusDialogHost>(std::string());
    app.SetStatusDisplay(statusHost->Queue());
    // While the UI thread is blocked, the lobby's going is still noticed, and a close of the
    // main window asked for meanwhile ends the wait, so that it is carried out at once.
    SetBlockedWaitEndCheck([host = statusHost.get()] {
        if (ending)
            return true;
        if (CGameFrameWnd* frame = g_frame.data()) {
            frame->CheckLobbyAlive();
            if (host->HoldsCloseOf(frame))
                return true;
        }
        return ending.load();
    });

    // The lobby link comes before the start-up, so that a failed start still reports to it.
    std::unique_ptr<platform::LobbyLink> link;
    HandOverArgs args;
    if (ParseHandOverLine(line, app.GetDefaultPort(), args))
        link = platform::LobbyLink::FromHandOverValue(args.lobbyWindow);
    std::unique_ptr<CLobbyLinkChannel> channel;
    if (link) {
        channel = std::make_unique<CLobbyLinkChannel>(*link);
        app.SetLobbyChannel(channel.get());
    }

    int exitCode = 0;
    if (app.InitInstance(line)) {
        std::unique_ptr<CGameFrameWnd> frame = makeFrame(app);
        if (!frame || !frame->Create()) {
            ZrlLogWrite("the main window could not be made; the program ends");
            SetBlockedWaitEndCheck(nullptr);
            app.NotifyLobby(0);
            app.ExitInstance();
            app.SetLobbyChannel(nullptr);
            app.SetGameMessageProvider(nullptr);
            return 1;
        }
        app.SetMainFrame(frame.get());
        frame->SetLobby(link.get(), channel.get());
        SetGameMessageParent(frame.get());
        InstallEngineDesktopProviders(frame.get());
        // Without a window manager nothing maximises the window: it takes the screen's size.
        if (QScreen* screen = frame->screen())
            frame->resize(screen->availableGeometry().size());
        frame->showMaximized();
        QCoreApplication::processEvents();
        frame->InitialUpdateFrame();
        app.NotifyLobbyGameWindow(frame->WindowHandle());
        exitCode = qtApp.exec();
        // The clean-up's own waits (the communication thread's stop) run their course.
        SetBlockedWaitEndCheck(nullptr);
        // Popups still rising or standing go with the program: they delete themselves only
        // once they have sunk.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* popup = qobject_cast<CSlidePopupDlg*>(widget))
                delete popup;
        SetGameMessageParent(nullptr);
        InstallEngineDesktopProviders(nullptr);
        app.SetMainFrame(nullptr);
        frame.reset();
    } else {
        ZrlLogWrite("start-up failed; the program ends");
    }
    SetBlockedWaitEndCheck(nullptr);
    app.ExitInstance();
    app.SetLobbyChannel(nullptr);
    app.SetGameMessageProvider(nullptr);
    statusHost.reset();
    return exitCode;
}
