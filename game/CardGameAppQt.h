// The card games' application objects on the desktop: the game's application class with the
// skin, the yes/no question, the wait cursor, the screen it runs on, and the pause between two
// attempts to bring the session back spent in the UI thread's blocked wait, so the status
// dialog still paints. RunCardProgram runs such an application with the game's main window.
#pragma once

#include "game/CardGameApp.h"
#include "game/CardSkin.h"
#include "shell/GameFrameWndRun.h"
#include "shell/PortraitLists.h"

#include <memory>
#include <string>
#include <string_view>

class CGameFrameWnd;

// Tells the application the size of the screen it starts on and whether that counts as small.
void ApplyDesktopScreen(CCardGameApp& app);

template <class TCardApp>
class CDesktopCardApp : public TCardApp, public IPortraitSource
{
public:
    CDesktopCardApp() : m_skin(*this) {}

    bool AddPortraitFromFile(const std::string& gbkPath) override { return m_portraits.AddFromFile(gbkPath); }
    void AddDefaultPortrait() override { m_portraits.AddDefault(); }
    void ClearPortraits() override { m_portraits.Clear(); }
    const CPortraitLists& GetPortraits() const override { return m_portraits; }

    bool InitInstance(std::string_view commandLine) override
    {
        ApplyDesktopScreen(*this);
        return TCardApp::InitInstance(commandLine);
    }
    CGameSkin* GetSkin() override { return &m_skin; }
    int LoadSkin() override { return m_skin.Load(); }
    void UnloadSkin() override { m_skin.Unload(); }
    bool AskYesNo(const std::string& text) override { return AskYesNoOnDesktop(text); }
    void SetWaitCursor(bool waiting) override { SetWaitCursorOnDesktop(waiting); }

protected:
    void PauseBeforeRetry(uint32_t milliseconds) override { this->WaitWithStatus(milliseconds); }

private:
    CCardSkin m_skin;
    CPortraitLists m_portraits;
};

// The game's main window for the application (the frame of both card games).
std::unique_ptr<CGameFrameWnd> MakeCardMainFrame(CGameApp& app);
// Runs the program with the application and the game's main window; its exit code.
int RunCardProgram(CCardGameApp& app, int argc, char** argv);
