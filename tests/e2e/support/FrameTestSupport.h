// What the window tests share: the Qt application, a recording engine behind the host
// interface, a recording server connection, lobby channel and notification handler, a test
// application object, and the screenshot helper.
#pragma once

#include "shell/EngineHostQt.h"
#include "shell/GameApp.h"
#include "shell/GameConnection.h"
#include "shell/GameNotifyHandler.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

// The one QApplication of the test program (offscreen), made on first use.
void EnsureQtApplication();
// Runs the Qt loop's waiting events and the thread's platform messages, a few rounds.
void PumpEvents(int rounds = 3);
// Saves the widget's picture as <build folder>/screenshots/<name>.png; the path, empty on failure.
std::string SaveScreenshot(QWidget& widget, const std::string& name);
// A 32-bit value as the hexadecimal of its four little-endian bytes, as the test server takes
// and prints record data.
std::string HexOfInt32(int32_t value);
// The lobby's table data of four players: I am myUser on myChair, the others are users
// 100 + chair, named "player<chair>" with nick names "p<chair>"; a name given for a chair (GBK,
// not empty) takes the place of that chair's.
std::vector<uint8_t> FourPlayerTableData(int32_t myUser, int32_t myChair, const std::vector<std::string>& names = {});

class CRecordingEngine : public IHostedEngine, public IFrameStepParts
{
public:
    struct Input
    {
        std::string what;
        uint32_t flags = 0;
        int32_t x = 0;
        int32_t y = 0;
    };

    std::vector<std::string> calls;
    std::vector<Input> inputs;
    std::vector<int64_t> timers;
    bool canStart = true;
    bool initialised = false;
    bool frameDue = false;
    bool busy = false;
    uint32_t clock = 1000;
    uint32_t costPerFrame = 0;
    uint32_t untilWork = 0;  // what TimeUntilWork answers
    int32_t deviceWidth = 0;
    int32_t deviceHeight = 0;
    int32_t frameCost = -1;
    int32_t nextTimerId = 19840323;
    uint32_t fillPixel = 0xFF0000FF;  // blue (bytes B, G, R, A)
    std::vector<uint32_t> pixels;

    bool Called(const std::string& name) const;
    size_t Count(const std::string& name) const;

    bool CanStart() override { return Record("CanStart"), canStart; }
    void ResetSettings() override { Record("ResetSettings"); }
    void OnHostInit() override { Record("OnHostInit"); }
    void Init() override { Record("Init"); }
    void InitScreen(int32_t width, int32_t height) override;
    bool IsInitialised() const override { return initialised; }
    void SetWindowOrigin(int32_t, int32_t) override { Record("SetWindowOrigin"); }
    void LoadAnimations() override { Record("LoadAnimations"); }
    void LoadResources() override { Record("LoadResources"); }
    void InitObjects() override { Record("InitObjects"); }
    void StartGame() override { Record("StartGame"); }
    void OnResized() override { Record("OnResized"); }
    void OnDeviceResize(int32_t width, int32_t height) override;
    int32_t AllocTimerId() override { return Record("AllocTimerId"), nextTimerId++; }
    IFrameStepParts& FrameParts() override { return *this; }
    void ProcessMessages() override { Record("ProcessMessages"); }
    bool IsFrameDue() override { return Record("IsFrameDue"), frameDue; }
    uint32_t FrameInterval() const override { return 30; }
    uint32_t EngineTimeMs() override { return clock; }
    void OnBeforeRender() override { Record("OnBeforeRender"); }
    bool IsSceneBusy() override { return busy; }
    void UpdateApplies() override { Record("UpdateApplies"); }
    void RenderFrame() override { Record("RenderFrame"), clock += costPerFrame; }
    bool TakeRedrawFlag() override { return Record("TakeRedrawFlag"), true; }
    HostViewRect GetViewRect() const override { return {0, 0, deviceWidth, deviceHeight}; }
    // It cannot tell what changed: the whole view.
    EngineHostRect TakeChangedArea() override { return GetViewRect(); }
    void SetFrameCost(int32_t averageMs) override { frameCost = averageMs; }
    uint32_t TimeUntilWork() override { return untilWork; }
    ScreenTarget PresentedFrame() const override;
    void OnTimer(int64_t id) override { timers.push_back(id); }
    void OnHoverTick(int64_t) override { Record("OnHoverTick"); }
    void OnMouseEnterWindow() override { Record("OnMouseEnterWindow"); }
    void OnMouseLeaveWindow() override { Record("OnMouseLeaveWindow"); }
    void OnMouseMove(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"move", f, x, y}); }
    void OnMouseWheel(uint32_t f, int32_t d, int32_t, int32_t) override { inputs.push_back({"wheel", f, d, 0}); }
    void OnLButtonDown(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"ldown", f, x, y}); }
    void OnLButtonUp(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"lup", f, x, y}); }
    void OnMButtonDown(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"mdown", f, x, y}); }
    void OnMButtonUp(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"mup", f, x, y}); }
    void OnRButtonDown(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"rdown", f, x, y}); }
    void OnRButtonUp(uint32_t f, int32_t x, int32_t y) override { inputs.push_back({"rup", f, x, y}); }
    void OnKeyDown(uint32_t key, uint32_t, uint32_t) override { inputs.push_back({"keydown", key, 0, 0}); }
    void OnKeyUp(uint32_t key, uint32_t, uint32_t) override { inputs.push_back({"keyup", key, 0, 0}); }
    void ApplyCursor() override {}
    void Cleanup() override { Record("Cleanup"); }

private:
    void Record(const std::string& name) { calls.push_back(name); }
};

class CTestApp;

class CRecordingConnection : public CGameConnection
{
public:
    explicit CRecordingConnection(CGameApp& app) : CGameConnection(app) {}

    int32_t serial = 1;
    bool gameRunning = false;
    bool enterAccepted = true;
    int queries = 0;
    int enters = 0;
    int disconnects = 0;
    std::vector<std::pair<int32_t, int32_t>> leaves;

    int32_t GetSerial() const override { return serial; }
    bool QueryGameRunning() override { return ++queries, gameRunning; }
    bool SendLeave(int32_t userId, int32_t chair) override { return leaves.emplace_back(userId, chair), true; }
    bool EnterGame(std::string& text) override;
    void Disconnect() override { ++disconnects; }
};

class CRecordingNotifyHandler : public CGameNotifyHandler
{
public:
    using CGameNotifyHandler::CGameNotifyHandler;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> dispatched;
    bool Dispatch(int32_t id, std::span<const uint8_t> data) override
    {
        dispatched.emplace_back(id, std::vector<uint8_t>(data.begin(), data.end()));
        return true;
    }
};

class CRecordingLobbyChannel : public ILobbyChannel
{
public:
    bool alive = true;
    std::vector<uint32_t> copyDataKinds;
    std::vector<uint32_t> messages;
    bool IsAlive() override { return alive; }
    bool SendMessageTimeout(uint32_t number, int64_t, int64_t, uint32_t) override
    {
        return messages.push_back(number), true;
    }
    bool SendCopyData(uint32_t kind, int64_t, std::span<const uint8_t>, uint32_t) override
    {
        return copyDataKinds.push_back(kind), true;
    }
    bool PostMessage(uint32_t number, int64_t, int64_t) override { return messages.push_back(number), true; }
};

class CTestApp : public CGameApp
{
public:
    // lookerOn selects the hand-over's looker-on field.
    explicit CTestApp(bool lookerOn = false);

    CRecordingConnection connection{*this};
    CRecordingNotifyHandler handler{*this};
    CRecordingLobbyChannel lobby;
    std::vector<std::string> statusTexts;
    uint32_t waitedMs = 0;

    CGameConnection* GetConnection() override { return &connection; }
    CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
    void ShowStatusText(const std::string& text, bool show) override
    {
        if (show)
            statusTexts.push_back(text);
    }
    void ShowStatusTextFor(const std::string& text, int) override { statusTexts.push_back(text); }
    void WaitWithStatus(uint32_t ms) override { waitedMs += ms; }
};

// Enciphers bytes as the lobby does (AES-128-ECB, whole blocks, under the test lobby key).
std::vector<uint8_t> EncipherAsLobby(const CGameApp& app, std::vector<uint8_t> plain);
