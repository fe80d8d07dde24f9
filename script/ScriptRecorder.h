// A recording stand-in for the engine around a script host, for the script tools and tests: it
// keeps a message queue and one-shot timers on its own clock, a small table of fake entities,
// and writes every tip, log line, timer, message and service call as one transcript line.
#pragma once

#include "script/ScriptMessenger.h"
#include "script/ScriptServices.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CScriptHost;

class CScriptRecorder : public IScriptMessenger, public IScriptServices
{
public:
    CScriptRecorder();

    // The transcript so far, one line per event, each ending with "\n".
    const std::string& Transcript() const { return m_Transcript; }
    void Note(const std::string& line);
    // Delivers queued messages and due timers (advancing the clock to each) until none is left
    // or the limit is reached; returns the number delivered.
    int Drain(CScriptHost& host, int limit = 10000);
    uint32_t Now() const { return m_Now; }
    size_t PendingTimers() const { return m_Timers.size(); }
    // Creation fails while set (for the failure paths of the built-ins).
    void SetCreationFails(bool fails) { m_CreationFails = fails; }
    void SetScreenSize(int32_t width, int32_t height);
    // Adds a fake entity of the given type; returns its id.
    uint32_t AddEntity(uint32_t type);

    // IScriptMessenger
    void PostErrorTip(const std::string& text) override;
    void PostAfterPeriod(uint32_t periodMs, uint32_t messageId, uint32_t runId) override;
    void PostToHost(uint32_t messageId, uint32_t runId) override;
    void Log(const std::string& text) override;
    uint32_t EngineClock() override { return m_Now; }

    // IScriptServices
    int32_t GetScreenWidth() override;
    int32_t GetScreenHeight() override;
    void PlayEffect(const std::string& name) override;
    uint32_t CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t background,
                              const std::string& name) override;
    uint32_t CreateImageEntity(int32_t layer, int32_t x, int32_t y, const std::string& picture, int32_t frame,
                               const std::string& name, uint32_t colourKey) override;
    bool GetEntityState(uint32_t entity, ScriptEntityState& state) override;
    uint32_t GetChildEntity(uint32_t entity, int32_t index) override;
    void MoveEntityTo(uint32_t entity, int32_t x, int32_t y) override;
    void MoveEntityBy(uint32_t entity, int32_t dx, int32_t dy) override;
    void ShowEntity(uint32_t entity, bool show) override;
    void SetEntityAlpha(uint32_t entity, double alpha) override;
    void SetEntityZOrder(uint32_t entity, int32_t z) override;
    void ShiftEntityZOrder(uint32_t entity, int32_t dz) override;
    void SetEntityAngle(uint32_t entity, double degrees) override;
    void RotateEntity(uint32_t entity, double degrees) override;
    void RotateEntityAbout(uint32_t entity, int32_t x, int32_t y, double degrees) override;
    void SetEntitySize(uint32_t entity, int32_t width, int32_t height) override;
    void GrowEntitySize(uint32_t entity, int32_t dw, int32_t dh) override;
    void RefreshEntity(uint32_t entity) override;
    void DestroyEntity(uint32_t entity) override;
    void AttachChildEntity(uint32_t parent, uint32_t child, uint32_t followFlags) override;
    void DetachChildEntity(uint32_t parent, uint32_t child) override;
    int32_t GetImageFrame(uint32_t image) override;
    void SetImageFrame(uint32_t image, int32_t frame) override;
    void SetImagePicture(uint32_t image, const std::string& picture, int32_t frame, uint32_t colourKey) override;
    void SetImageColourKey(uint32_t image, uint32_t colourKey) override;
    void StartFrameAnimation(uint32_t image, int32_t mode, int32_t count) override;
    void ResizePlane(uint32_t plane, int32_t width, int32_t height) override;
    void FillPlane(uint32_t plane, uint32_t colour) override;
    void SetPlaneColourKey(uint32_t plane, uint32_t colour) override;
    void DrawPlaneBorder(uint32_t plane, uint32_t colour) override;
    void DrawPlaneText(uint32_t plane, int32_t x, int32_t y, const std::string& text) override;
    void DrawPlaneImage(uint32_t plane, const std::string& picture, int32_t frame, int32_t x, int32_t y, int32_t width,
                        int32_t height, double angle, double alpha, uint32_t colourKey) override;
    void SetResourceDir(const std::string& folder) override;
    void RegisterPicture(const std::string& file) override;

private:
    struct Entity
    {
        ScriptEntityState state;
        std::vector<uint32_t> children;
        int32_t frame = 0;
    };
    struct Timer
    {
        uint32_t due;
        uint32_t sequence;
        uint32_t messageId;
        uint32_t runId;
    };
    void Call(const std::string& name, std::initializer_list<std::string> args);
    // One line of the head and the rest.
    void NoteWith(std::string_view head, std::string_view rest);
    Entity* FindEntity(uint32_t id);

    std::string m_Transcript;
    uint32_t m_Now = 0;
    uint32_t m_Sequence = 0;
    std::deque<std::pair<uint32_t, uint32_t>> m_Queue;
    std::vector<Timer> m_Timers;
    std::map<uint32_t, Entity> m_Entities;
    uint32_t m_NextEntity = 1001;
    int32_t m_ScreenWidth = 800;
    int32_t m_ScreenHeight = 600;
    bool m_CreationFails = false;
};

// The whole report of the script tools: the number of scripts loaded, each stored script's
// compiled text byte for byte (in name order), then, when a script is named, its run on the
// recorder (every queued message and timer delivered), its status, the globals and the number
// of runs still kept. With an empty name the first line "#run NAME ARGUMENTS" of the source
// (outside any script) names the run, when there is one.
std::string ScriptRunReport(const std::string& source, std::string name, std::string arguments,
                            uint32_t stepBudget = 0);
