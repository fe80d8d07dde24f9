// The zemb program: its application object and its start on the desktop.
#include "engine/EngineSystem.h"
#include "engine/Screen.h"
#include "shell/EngineHostQtSystem.h"
#include "shell/GameApp.h"
#include "shell/GameConnection.h"
#include "shell/GameFrameWndBasic.h"
#include "shell/GameFrameWndRun.h"
#include "shell/GameNotifyHandler.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

// The table until the game brings its own: an empty scene on the table's green.
class CEmptyTable : public CEngineSystem
{
public:
    void InitObjects() override
    {
        Scene().GetScreen().SetBackgroundColour(kTableGreen, 0);
        InvalidateScreen();
    }

private:
    static constexpr uint32_t kTableGreen = 0x2E6B1F;  // 0x00BBGGRR
};

// The program's application object until its game brings its own: the code name, the
// default server port and the version, the server connection and the framework's dispatcher.
class CZembApp : public CGameApp
{
public:
    CZembApp() : CGameApp("zemb", 21382, 1, 1), m_connection(*this), m_notifyHandler(*this) {}

    IHostedEngine* TableHost() { return &m_tableHost; }

    bool InitInstance(std::string_view commandLine) override
    {
        LoadKeySettings();
        return CGameApp::InitInstance(commandLine);
    }
    bool AskYesNo(const std::string& text) override { return AskYesNoOnDesktop(text); }
    void SetWaitCursor(bool waiting) override { SetWaitCursorOnDesktop(waiting); }
    CGameConnection* GetConnection() override { return &m_connection; }
    CGameNotifyHandler* GetNotifyHandler() override { return &m_notifyHandler; }

private:
    CGameConnection m_connection;
    CGameNotifyHandler m_notifyHandler;
    CEmptyTable m_table;
    CEngineSystemHost m_tableHost{m_table};
};

}  // namespace

int main(int argc, char** argv)
{
    auto app = std::make_unique<CZembApp>();
    CZembApp& program = *app;
    return RunGameProgram(program, argc, argv, [&program](CGameApp& owner) -> std::unique_ptr<CGameFrameWnd> {
        return std::make_unique<CGameBasicFrame>(owner, program.TableHost());
    });
}
