// The engine system's lifecycle, its message drain, the frame step and the input entry points.
#include "engine/system/EngineSystem.h"

#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "engine/system/ScriptHostAdapter.h"
#include "engine/text/TextRenderer.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <cstdlib>

// Message box z order draws from std::rand() until SetRandomSource replaces this callable. Virtual
// hooks are left to Init, because calls made from a constructor would not reach a derived game's
// overrides.
CEngineSystem::CEngineSystem() : m_Random([] { return std::rand(); }) {}

CEngineSystem::~CEngineSystem()
{
    m_TransientEntities.clear();
    m_KeyMap.clear();
    // The cursor host is global and outlives this object, so it must not go on naming the host
    // once the system is gone.
    if (m_Host)
        SetCursorHost(nullptr);
}

void CEngineSystem::SetHost(IEngineHost* host)
{
    m_Host = host;
    // The input manager shows its cursors through the global cursor host.
    SetCursorHost(host);
}

int CEngineSystem::OnEvent(const SceneMessage& message)
{
    (void)message;
    return 1;
}

// Replaces the whole block, so the logical and device sizes drop to 0 as well. A fixed logical
// size chosen earlier is lost and must be set again before InitScreen.
int CEngineSystem::ResetSettings()
{
    m_GameSet = EngineGameSet{};
    m_GameSet.mouseSpeed = 5;
    m_GameSet.fixedLogicalSize = 0;
    return 0;
}

// ProcessMessages brings untargeted messages here when their id lies outside 31..96. It ignores
// the returned value.
int CEngineSystem::OnCommand(SceneMessage message)
{
    (void)message;
    return 1;
}

// Only progress lines pass through this switch; failures and warnings call WriteLogText directly
// and so do not depend on m_Logging.
void CEngineSystem::Log(std::string_view text)
{
    if (m_Logging)
        WriteLogText(text);
}

// Builds everything that needs no window size. m_Initialised stays false until InitScreen, so
// rendering, mouse and key input remain shut after this returns.
void CEngineSystem::Init()
{
    Log(GBK_TEXT("Vornix系统初始化开始..."));
    SetScene(&m_SceneObject);

    // The scene takes ownership of the module, and this class keeps only its control id. If
    // registration fails the id stays as it was, 0 on a new system, and the input entry points
    // then do nothing.
    CInputManager* input = RegisterControlModule(m_SceneObject, std::make_unique<CInputManager>());
    if (input) {
        m_InputManagerControl = input->GetControlId();
        m_SceneObject.SetInputManagerControl(m_InputManagerControl);
    } else {
        WriteLogText("engine: the input manager could not be registered");
    }

    CreateScriptHost();
    SetFrameInterval(kDefaultFrameInterval);
    m_SceneObject.GetScreen().SetBackgroundMode(4);
    m_TransientEntities.clear();
    InitDefaultFont();
    CResourceManager::Instance().AddUser();
    m_ShowFps = false;
    // Opens the gates that Cleanup closed, so a cleaned system can be set up again by Init
    // followed by InitScreen.
    m_CleanedUp = false;
}

// Returns 1 on success and 0 when the module could not be registered; Init carries on either way,
// so callers of GetScriptHostAdapter must accept null.
int CEngineSystem::CreateScriptHost()
{
    CScriptHostAdapter* host = RegisterControlModule(m_SceneObject, std::make_unique<CScriptHostAdapter>(*this));
    if (!host) {
        WriteLogText("engine: the script host could not be registered");
        return 0;
    }
    // An id is kept instead of the pointer, so a later lookup goes through the scene and does not
    // rely on the adapter still existing.
    m_ScriptHostControl = host->GetControlId();
    CResourceManager::Instance().SetScriptHost(host);
    host->Host().EnableCreateFunctions();
    host->Host().EnableEntityFunctions();
    host->Host().EnableResourceFunctions();
    return 1;
}

CScriptHostAdapter* CEngineSystem::GetScriptHostAdapter()
{
    ControlRecord* record = m_SceneObject.GetControl(m_ScriptHostControl);
    return record ? dynamic_cast<CScriptHostAdapter*>(record->handler) : nullptr;
}

int CEngineSystem::InitDefaultFont()
{
    CTextRenderer& renderer = CResourceManager::Instance().GetTextRenderer();
    renderer.SelectFont(20, 400, GBK_TEXT("宋体"), 0, 0);
    // The state is read back, changed and written again, so that turning on wrap keeps the other
    // values the renderer holds after SelectFont.
    FontState state;
    renderer.GetState(state);
    state.wrap = 1;
    renderer.SetState(state);
    return 1;
}

void CEngineSystem::InitScreen(int32_t deviceWidth, int32_t deviceHeight)
{
    Log(GBK_TEXT("Vornix初始化屏幕..."));
    m_GameSet.deviceWidth = deviceWidth;
    m_GameSet.deviceHeight = deviceHeight;
    // With a free size the logical screen copies the device: 1280x720 gives 1280x720. With a fixed
    // size the values from SetLogicalSize stay, so that call has to come first; a zero there is
    // logged but does not stop the set-up.
    if (m_GameSet.fixedLogicalSize) {
        if (m_GameSet.logicalWidth == 0 || m_GameSet.logicalHeight == 0)
            WriteLogText(GBK_TEXT("警告，0值初始化逻辑屏幕!"));
    } else {
        m_GameSet.logicalWidth = deviceWidth;
        m_GameSet.logicalHeight = deviceHeight;
    }
    m_SceneObject.GetScreen().InitBuffers(32, m_GameSet.logicalWidth, m_GameSet.logicalHeight);
    CreateLogicalBuffers(m_GameSet.logicalWidth, m_GameSet.logicalHeight);
    CreateDeviceBuffer(deviceWidth, deviceHeight);
    // Set only after the buffers are made, since RenderFrame, the mouse and key handlers and
    // SetLogicalSize take this flag as proof that the screen exists.
    m_Initialised = true;
    Log(GBK_TEXT("Vornix图形引擎初始化完毕...!"));
}

void CEngineSystem::SetLogicalSize(int32_t width, int32_t height, int32_t fixed)
{
    m_GameSet.fixedLogicalSize = fixed;
    if (fixed) {
        m_GameSet.logicalWidth = width;
        m_GameSet.logicalHeight = height;
    } else {
        m_GameSet.logicalWidth = m_GameSet.deviceWidth;
        m_GameSet.logicalHeight = m_GameSet.deviceHeight;
    }
    // Before InitScreen the size is only stored, and InitScreen builds the buffers from it.
    if (m_Initialised)
        CreateLogicalBuffers(m_GameSet.logicalWidth, m_GameSet.logicalHeight);
}

int CEngineSystem::OnDeviceResize(int32_t width, int32_t height)
{
    if (m_CleanedUp)
        return 0;
    CreateDeviceBuffer(width, height);
    if (m_GameSet.fixedLogicalSize) {
        // The stretched picture must be made again for the new device buffer, or the first
        // present after the resize shows an empty one.
        InvalidateScreen();
        RefreshPresented();
        return 0;
    }
    m_GameSet.logicalWidth = width;
    m_GameSet.logicalHeight = height;
    return CreateLogicalBuffers(width, height);
}

int CEngineSystem::TakeRedrawFlag() { return m_SceneObject.GetScreen().TakeRedrawFlag() ? 1 : 0; }

// --- frame ---

void CEngineSystem::ProcessMessages()
{
    if (m_CleanedUp)
        return;
    int handled = 0;
    // Id 0 is how PopMessage reports an empty queue, so no real message may use it. Handlers may
    // queue more while this runs, and those are drained in the same tick up to the limit.
    for (SceneMessage message = m_SceneObject.PopMessage(); message.id != 0; message = m_SceneObject.PopMessage()) {
        if (message.target != 0) {
            m_SceneObject.RouteMessage(message, 0);
        } else {
            // As an unsigned value a negative id becomes very large, so -1 turns into 4294967295,
            // falls outside 31..96 and goes to OnCommand.
            const uint32_t code = uint32_t(message.id);
            int result;
            if (code >= kFirstSystemMessage && code <= kLastSystemMessage)
                result = OnSystemMessage(code, message.data, message.target);
            else
                result = OnCommand(message);
            // The data is shared: dropping this message's reference frees it unless the
            // handler kept one.
            (void)result;
        }
        // The cap stops handlers that keep queueing from holding the tick forever. Exactly 4096
        // messages with none left over is no overrun, so it brings no warning.
        if (++handled >= kMaxMessagesPerTick && m_SceneObject.GetMessageCount() > 0) {
            // Warned once per system object, so a steady overload does not fill the log.
            if (!m_DrainWarned) {
                WriteLog("engine: more than %d messages in one tick; the rest wait for the next", kMaxMessagesPerTick);
                m_DrainWarned = true;
            }
            break;
        }
    }
    // Runs even when the queue was empty or the cap was hit, because looping music depends on this
    // poll.
    m_SceneObject.GetSoundPlayer().PollMusic();
}

int CEngineSystem::IsFrameDue()
{
    if (m_CleanedUp)
        return 0;
    return m_SceneObject.IsFrameDue() ? 1 : 0;
}

// Draws the scene into the logical buffer, adds the overlay if there is one, then records the
// changed device areas. It shows nothing itself: the host repaints later from those areas.
void CEngineSystem::RenderFrame()
{
    if (!m_Initialised || m_CleanedUp)
        return;
    // Leaving before Draw means a hidden window costs no drawing and its frames are not counted.
    if (!m_Host || !m_Host->IsMainWindowVisible())
        return;
    if (m_Logical.Empty())
        return;
    CScreen& screen = m_SceneObject.GetScreen();
    // A stretched picture is redone only where the logical one really changed.
    screen.SetTrackChanges(m_GameSet.deviceWidth != m_GameSet.logicalWidth ||
                           m_GameSet.deviceHeight != m_GameSet.logicalHeight);
    // A negative result means no frame was made, so the count, the presented buffer and the
    // changed area stay as they were.
    if (m_SceneObject.Draw(m_Logical.Target()) < 0)
        return;
    ++m_DrawnFrames;
    m_Presented = Presented::Logical;
    bool whole = false;
    // The overlay can draw outside the areas the screen redrew, so the dirty list no longer covers
    // the change and the full view is reported.
    if (DrawOverlay()) {
        m_Presented = Presented::Overlay;
        whole = true;
    }
    // At equal sizes logical and device coordinates are the same, so dirty rectangles can be
    // reported unscaled and no stretch is needed.
    if (m_GameSet.deviceWidth == m_GameSet.logicalWidth && m_GameSet.deviceHeight == m_GameSet.logicalHeight) {
        if (whole) {
            AddChangedArea(GetViewRect());
            return;
        }
        // The logical picture is presented as it is: what the screen redrew is what changed.
        for (const EngineRect& r : screen.GetDirtyList())
            AddChangedArea(EngineHostRect{r.left, r.top, r.right, r.bottom});
        return;
    }
    StretchToDevice(m_Presented == Presented::Overlay ? m_Overlay : m_Logical, whole);
}

bool CEngineSystem::RunFrameTimerTick()
{
    // The step calls back into this object through m_FrameParts. A tick without a drawn frame
    // invalidates nothing and leaves the frame cost alone.
    const FrameStepResult step = RunFrameStep(m_FrameParts);
    if (!step.drawn)
        return false;
    // Only what changed is shown again; an idle table costs the host no paint at all.
    if (m_Host && step.changed.Width() > 0 && step.changed.Height() > 0)
        m_Host->Invalidate(step.changed);
    m_FrameCost = m_FrameCosts.Add(step.costMs);
    return true;
}

// These forwarders are how the shared frame step reaches the system. OnBeforeRender and
// TakeRedrawFlag are virtual there, so a game's overrides take part in the step.
void CEngineSystem::CFrameParts::ProcessMessages() { m_System.ProcessMessages(); }
bool CEngineSystem::CFrameParts::IsFrameDue() { return m_System.IsFrameDue() != 0; }
uint32_t CEngineSystem::CFrameParts::EngineTimeMs() { return GetEngineTimeMs(); }
void CEngineSystem::CFrameParts::OnBeforeRender() { m_System.OnBeforeRender(); }
bool CEngineSystem::CFrameParts::IsSceneBusy() { return m_System.m_SceneObject.IsBusy(); }
void CEngineSystem::CFrameParts::UpdateApplies() { m_System.m_SceneObject.UpdateApplies(); }
void CEngineSystem::CFrameParts::RenderFrame() { m_System.RenderFrame(); }
bool CEngineSystem::CFrameParts::TakeRedrawFlag() { return m_System.TakeRedrawFlag() != 0; }
EngineHostRect CEngineSystem::CFrameParts::TakeChangedArea() { return m_System.TakeChangedArea(); }
std::vector<EngineHostRect> CEngineSystem::CFrameParts::TakeChangedParts() { return m_System.TakeChangedParts(); }

uint32_t CEngineSystem::TimeUntilWork()
{
    // Must come before the m_Initialised test: Cleanup clears that flag too, and the test below
    // would answer 0 and keep the timer running.
    if (m_CleanedUp)
        return kNoWork;
    if (!m_Initialised || m_SceneObject.GetMessageCount() > 0 || m_ChangedArea.Width() > 0 ||
        m_SceneObject.GetSoundPlayer().IsMusicPlaying())
        return 0;
    const CScreen& screen = m_SceneObject.GetScreen();
    for (int32_t layer = 0; layer < CScreen::kLayerCount; ++layer)
        if (const CRenderLayer* found = screen.GetLayer(layer); found && found->HasDirty())
            return 0;
    // The clock is read without being remembered: asking must not change what the next Apply
    // takes as its start.
    const uint32_t due = m_SceneObject.NextApplyDueIn(platform::TickCount());
    // Translates the scene's own marker for nothing due into the one the host knows; other values
    // are milliseconds to wait.
    return due == CScene::kNothingDue ? kNoWork : due;
}

void CEngineSystem::CatchUpUnseenSteps()
{
    if (m_Initialised && !m_CleanedUp)
        m_SceneObject.CatchUpUnseenApplies(platform::TickCount());
}

// Also discards the parts, so a caller that wants both must call TakeChangedParts first.
EngineHostRect CEngineSystem::TakeChangedArea()
{
    const EngineHostRect changed = m_ChangedArea;
    m_ChangedArea = EngineHostRect{};
    m_ChangedParts.clear();
    return changed;
}

std::vector<EngineHostRect> CEngineSystem::TakeChangedParts()
{
    std::vector<EngineHostRect> parts;
    parts.swap(m_ChangedParts);
    return parts;
}

void CEngineSystem::InvalidateScreen()
{
    CScreen& screen = m_SceneObject.GetScreen();
    const ViewportInfo& view = screen.GetViewport();
    screen.SetDirtyRect(0, 0, view.width, view.height);
}

void CEngineSystem::SetFrameInterval(uint32_t ms)
{
    // The interval is held here for GetFrameInterval and in the scene for pacing; changing only
    // one would make them disagree.
    m_FrameInterval = ms;
    m_SceneObject.SetFrameInterval(ms);
}

void CEngineSystem::SetFullScreenRedraw(bool on) { m_SceneObject.GetScreen().SetFullScreenRedraw(on); }

// --- clean-up ---

void CEngineSystem::Cleanup()
{
    // A second call does nothing, so the hook and the releases run once for each Init.
    if (m_CleanedUp)
        return;
    // The game's hook runs first, while the scene, resources and buffers still exist.
    OnCleanup();
    // Timers stop before the teardown, so the host is not left ticking a system that is being
    // emptied.
    if (m_Host)
        m_Host->StopEngineTimers();
    m_SceneObject.Clear();
    // Queued messages may name controls and data that are gone now; none is delivered later.
    while (m_SceneObject.PopMessage().id != 0) {
    }
    CResourceManager::Instance().ReleaseAll();
    m_Logical.Release();
    m_Overlay.Release();
    // Nothing is presented from buffers that are gone, and the modules bound to controls went
    // with the scene.
    m_Presented = Presented::None;
    m_InputManagerControl = 0;
    m_ScriptHostControl = 0;
    m_CleanedUp = true;
    m_Initialised = false;
    SetCursorHost(nullptr);
    Log(GBK_TEXT("Vornix系统清理完毕...!"));
}

// --- input ---

CInputManager* CEngineSystem::GetInputManager()
{
    if (m_InputManagerControl == 0)
        return nullptr;
    // The lookup gives null once the control is gone, and the cast gives null if its handler is of
    // another type.
    ControlRecord* record = m_SceneObject.GetControl(m_InputManagerControl);
    return record ? dynamic_cast<CInputManager*>(record->handler) : nullptr;
}

void CEngineSystem::SetGlobalEventMessage(uint32_t eventIndex, int32_t messageId, int32_t target)
{
    // The index is unsigned, so a negative value passed in becomes huge and is refused here as
    // well.
    if (eventIndex >= uint32_t(ControlRecord::kSlotCount)) {
        WriteLogText(GBK_TEXT("鼠标控件设置错误，不合理的状态值"));
        return;
    }
    ControlRecord* record = m_SceneObject.GetControl(m_InputManagerControl);
    if (record)
        record->SetEventSlot(eventIndex, messageId, target, nullptr);
}

void CEngineSystem::SetHoverDelay(int32_t ms)
{
    // The delay is not stored here, so a call made before Init has registered the input manager is
    // lost.
    if (CInputManager* input = GetInputManager())
        input->SetHoverDelay(ms);
}

void CEngineSystem::ApplyCursor()
{
    if (CInputManager* input = GetInputManager())
        input->ApplyCursor();
}

void CEngineSystem::SetKeyMapping(uint32_t from, uint32_t to) { m_KeyMap[from] = to; }

uint32_t CEngineSystem::MapKey(uint32_t key)
{
    // Follows one step only: with 1 to 2 and 2 to 3 mapped, key 1 gives 2. Using find keeps
    // lookups from adding entries to the map.
    auto found = m_KeyMap.find(key);
    return found == m_KeyMap.end() ? key : found->second;
}

int CEngineSystem::OnMouseLeaveWindow()
{
    if (CInputManager* input = GetInputManager())
        input->ReleaseAll();
    return 0;
}

int CEngineSystem::OnMouseMove(uint32_t flags, int32_t x, int32_t y)
{
    CInputManager* input = m_Initialised ? GetInputManager() : nullptr;
    if (!input)
        return 0;
    // Each axis scales by itself: x = 1200 on a device 1600 wide with a logical width of 800 gives
    // 1200 * 800 / 1600 = 600. The 64-bit product cannot overflow, and the zero test prevents a
    // division by zero.
    if (m_GameSet.logicalWidth != m_GameSet.deviceWidth && m_GameSet.deviceWidth != 0)
        x = int32_t(int64_t(x) * m_GameSet.logicalWidth / m_GameSet.deviceWidth);
    if (m_GameSet.logicalHeight != m_GameSet.deviceHeight && m_GameSet.deviceHeight != 0)
        y = int32_t(int64_t(y) * m_GameSet.logicalHeight / m_GameSet.deviceHeight);
    input->OnMouseMove(x, y, flags);
    return 0;
}

// The host passes flags first while the input manager takes them last, so the call reorders them.
// Without a manager, or before InitScreen, the event is dropped.
#define ENGINE_FORWARD_BUTTON(name, call)                                   \
    int CEngineSystem::name(uint32_t flags, int32_t x, int32_t y)           \
    {                                                                       \
        CInputManager* input = m_Initialised ? GetInputManager() : nullptr; \
        if (input)                                                          \
            input->call(x, y, flags);                                       \
        return 0;                                                           \
    }

ENGINE_FORWARD_BUTTON(OnMButtonUp, OnMButtonUp)
ENGINE_FORWARD_BUTTON(OnMButtonDown, OnMButtonDown)
ENGINE_FORWARD_BUTTON(OnLButtonUp, OnLButtonUp)
ENGINE_FORWARD_BUTTON(OnLButtonDown, OnLButtonDown)
ENGINE_FORWARD_BUTTON(OnRButtonUp, OnRButtonUp)
ENGINE_FORWARD_BUTTON(OnRButtonDown, OnRButtonDown)
#undef ENGINE_FORWARD_BUTTON

int CEngineSystem::OnMouseWheel(uint32_t flags, int32_t delta, int32_t x, int32_t y)
{
    CInputManager* input = m_Initialised ? GetInputManager() : nullptr;
    if (input)
        input->OnWheel(x, y, delta, flags);
    return 0;
}

int CEngineSystem::OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags)
{
    CInputManager* input = m_Initialised ? GetInputManager() : nullptr;
    // OnKeyUp maps through the same table, so a press and its release name the same key as long as
    // the mapping is not changed in between.
    if (input)
        input->OnKeyDown(MapKey(key), repeatCount, flags);
    return 0;
}

int CEngineSystem::OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags)
{
    CInputManager* input = m_Initialised ? GetInputManager() : nullptr;
    if (input)
        input->OnKeyUp(MapKey(key), repeatCount, flags);
    return 0;
}

int CEngineSystem::OnHoverTick(int64_t timerId)
{
    if (CInputManager* input = GetInputManager())
        input->OnTick(int32_t(timerId));
    return 0;
}

bool CEngineSystem::HoverTicksOnlyCount()
{
    const CInputManager* input = GetInputManager();
    // With no input manager a tick has nothing to do, so the answer is true.
    return !input || input->TicksOnlyCount();
}
