// The application object a program runs with until its game brings its own: the code name, the
// default server port and the version, the server connection, the framework's dispatcher, the
// skin, and an empty table scene on the table's green.
#pragma once

#include "engine/EngineSystem.h"
#include "shell/EngineHostQtSystem.h"
#include "shell/GameApp.h"
#include "shell/GameConnection.h"
#include "shell/GameNotifyHandler.h"
#include "shell/GameSkin.h"

#include <string>
#include <string_view>

class CEmptyTableScene : public CEngineSystem
{
public:
    void InitObjects() override;

private:
    static constexpr uint32_t kTableGreen = 0x2E6B1F;  // 0x00BBGGRR
};

class CPlaceholderGameApp : public CGameApp
{
public:
    CPlaceholderGameApp(std::string codeName, int defaultPort, int versionMajor, int versionMinor);

    IHostedEngine* TableHost() { return &m_tableHost; }

    bool InitInstance(std::string_view commandLine) override;
    bool AskYesNo(const std::string& text) override;
    void SetWaitCursor(bool waiting) override;
    CGameConnection* GetConnection() override { return &m_connection; }
    CGameNotifyHandler* GetNotifyHandler() override { return &m_notifyHandler; }
    CGameSkin* GetSkin() override { return &m_skin; }
    int LoadSkin() override { return m_skin.Load(); }
    void UnloadSkin() override { m_skin.Unload(); }

private:
    CGameConnection m_connection;
    CGameNotifyHandler m_notifyHandler;
    CGameSkin m_skin{*this};
    CEmptyTableScene m_table;
    CEngineSystemHost m_tableHost{m_table};
};

// Runs the program with the placeholder application and the basic frame.
int RunPlaceholderProgram(std::string codeName, int defaultPort, int argc, char** argv);
