// The engine's own message box and fading tip, drawn with a plane, the default text renderer and
// box buttons inside the table pane, and the two diagnostic tips built on them.
#include "engine/system/EngineSystem.h"

#include "engine/controls/BoxButton.h"
#include "engine/controls/InputManager.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "engine/system/ScriptHostAdapter.h"
#include "engine/text/TextRenderer.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Follow flags of a box's buttons: destroyed, shown, faded, made hit-testable, refreshed, moved
// and stacked with the box.
constexpr uint32_t kBoxButtonFollow = 0x1802F;
// Builds message boxes and fading tips out of a plane entity, the shared text renderer and
// optional box buttons. ShowFadingTip creates the plane, has ShowMessageBox size, draw and equip
// it, then lifts it above its layer and starts the fades. The two diagnostic tips gather numbers,
// put them into a marked-up text with Format and show it as a tip with an OK button. Entities are
// looked up again by id after steps that create others, so a plane that has gone ends the work
// early.
constexpr uint32_t kBoxColour = 0x3FC069;
constexpr uint32_t kBoxTextColour = 0xFFFFFF;
constexpr uint32_t kValueColour = 255;
constexpr uint32_t kPlainColour = 0xFFFFFF;
constexpr int32_t kTextTop = 4;

std::string Format(const std::string& format, const std::vector<int>& values)
{
    // Every value is written as colour, value, colour.
    int v[33] = {};
    // Eleven values fill all 33 arguments and further ones are dropped. A second value of 7 puts
    // 255, 7 and 0xFFFFFF into v[3], v[4] and v[5].
    for (size_t i = 0; i < values.size() && i < 11; ++i) {
        v[i * 3] = int(kValueColour);
        v[i * 3 + 1] = values[i];
        v[i * 3 + 2] = int(kPlainColour);
    }
    // Each %d writes at most 11 characters for a 32-bit int, so 12 bytes for each of the 33
    // arguments and one for the terminator are enough.
    std::vector<char> out(format.size() + 33 * 12 + 1);
    // The format may hold only %d conversions, at most 33 of them; a shorter one leaves the
    // remaining arguments unused.
    std::snprintf(out.data(), out.size(), format.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                  v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23],
                  v[24], v[25], v[26], v[27], v[28], v[29], v[30], v[31], v[32]);
    return std::string(out.data());
}

}  // namespace

// The result is a negative alpha step, smaller for a longer duration. A duration of 5000 gives
// -0.02; the limits 1000 and 10000 give -0.1 and -0.01, so the formula meets the fixed values
// without a jump. Zero and negative durations take the first branch and never reach the division.
double CEngineSystem::FadeOutStep(int32_t duration)
{
    if (duration < 1000)
        return -0.1;
    if (duration > 10000)
        return -0.01;
    return -100.0 / duration;
}

void CEngineSystem::ShowMessageBox(MessageBoxRecord& record)
{
    CEntity* box = m_SceneObject.GetEntity(record.plane);
    if (!box || box->GetTypeCode() != CPlaneEntity::kTypeCode) {
        WriteLog("engine: message box without a plane (entity %d)", int(record.plane));
        return;
    }
    // The cut is made in the caller's record, not in a copy.
    if (record.text.size() >= MessageBoxRecord::kTextBytes)
        record.text.resize(MessageBoxRecord::kTextBytes - 1);
    CTextRenderer& renderer = CResourceManager::Instance().GetTextRenderer();
    // The text size sets the whole layout. With a size of 12, a fitted canvas 50 high grows to 54
    // for the text offset and to 78 for a button row, and the entity becomes 90 high; the buttons
    // are 36 by 24.
    const int32_t size = renderer.GetState().size;

    box->SetZOrder(m_Random() % 10000 + 10000);
    CPlaneEntity::SetBackgroundColour(*box, 255);
    CPlaneEntity::AttachTextRenderer(*box, &renderer, true);
    CPlaneEntity::FitCanvasToText(*box, record.text);
    const CPlaneRecord* plane = CPlaneEntity::Record(*box);
    if (!plane)
        return;
    // The first line's glyphs reach the canvas's top row, where the border would cut them: the
    // text stands a few rows lower, the canvas that much taller.
    CPlaneEntity::ResizeCanvas(*box, plane->Width(), plane->Height() + kTextTop);
    if (record.flags & (MessageBoxRecord::kWithOk | MessageBoxRecord::kWithCancel))
        CPlaneEntity::ResizeCanvas(*box, plane->Width(), plane->Height() + 2 * size);
    box->SetSize(plane->Width(), plane->Height() + size);
    CPlaneEntity::SetBackgroundColour(*box, kBoxColour);
    CPlaneEntity::SetTextColour(*box, kBoxTextColour);
    // The text starts as many rows down as the canvas was enlarged above, so both places must use
    // the same offset.
    CPlaneEntity::DrawText(*box, 0, kTextTop, record.text);
    CPlaneEntity::DrawBorder(*box, 0);
    box->Refresh();

    // Dragging the box moves it (the standard reaction to a left drag).
    if (ControlRecord* control = m_SceneObject.CreateControlForEntity(box->GetId(), kControlBindDefault))
        control->SetEventSlotFrom(kEventLeftDrag, kStandardEventBase, 0, nullptr);

    // Cancel appears only beside OK, so a box without OK is finished here.
    if (!(record.flags & MessageBoxRecord::kWithOk))
        return;
    // What the loop needs is copied out first, and the box is fetched again by id for each button,
    // so nothing relies on the box pointer once a button has been created.
    const int32_t boxId = box->GetId();
    const int32_t left = box->GetLeft();
    const int32_t width = box->GetWidth();
    const int32_t y = box->GetBottom() - size;
    const int32_t zOrder = box->GetZOrder();
    struct ButtonPlace
    {
        int32_t x;
        int32_t message;
        const std::string* caption;
    };
    std::vector<ButtonPlace> buttons;
    // Two buttons stand at the thirds of the width, a single one at its middle: a box at 100 that
    // is 300 wide gets them at 200 and 300, or one at 250.
    if (record.flags & MessageBoxRecord::kWithCancel) {
        buttons.push_back({left + width / 3, record.okMessage, &GBK_TEXT("确定")});
        buttons.push_back({left + 2 * width / 3, record.cancelMessage, &GBK_TEXT("取消")});
    } else {
        buttons.push_back({left + width / 2, record.okMessage, &GBK_TEXT("确定")});
    }
    for (const ButtonPlace& place : buttons) {
        CBoxButton* button = CreateBoxButton(place.message, record.buttonTarget, place.x, y, 3 * size, 2 * size, true);
        // A button that cannot be made is skipped and the rest are still tried.
        if (!button)
            continue;
        button->SetFillColour(0xFFFFFF, false);
        button->SetFrameColour(0, false);
        button->SetCaption(*place.caption, 0, 0, 0, true);
        CEntity* face = button->GetEntity();
        CEntity* owner = m_SceneObject.GetEntity(boxId);
        if (!face || !owner)
            continue;
        // One place above the box keeps the button from being covered by it.
        face->SetZOrder(zOrder + 1);
        face->Refresh();
        button->SetCloseOnClick(true);
        m_SceneObject.AttachChildEntity(owner, face, kBoxButtonFollow);
    }
}

// Returns the id of the tip's plane, or 0 when the plane could not be created or no longer exists
// after the box was drawn.
int32_t CEngineSystem::ShowFadingTip(std::string_view text, bool withOk, int32_t duration, int32_t x, int32_t y,
                                     int32_t width, int32_t height, int32_t okMessage, int32_t cancelMessage,
                                     int32_t target)
{
    MessageBoxRecord record;
    record.flags = withOk ? uint32_t(MessageBoxRecord::kWithOk) : 0u;
    // Cut to the same limit that ShowMessageBox enforces, so the text is not shortened a second
    // time there.
    record.text.assign(text.substr(0, MessageBoxRecord::kTextBytes - 1));
    record.okMessage = okMessage;
    record.cancelMessage = cancelMessage;
    record.buttonTarget = target;
    record.width = width;
    record.height = height;
    record.duration = duration;
    if (x == kCentred)
        x = m_GameSet.logicalWidth / 2;
    if (y == kCentred)
        y = m_GameSet.logicalHeight / 2;

    CEntity* plane = CreateNamedPlane(4, x, y, width, height, kEngineColourKey, "");
    if (!plane) {
        WriteLog("engine: no plane for a tip of %d x %d", int(width), int(height));
        return 0;
    }
    const int32_t planeId = plane->GetId();
    record.plane = planeId;
    // The highest place on the tip's layer before the tip takes its own.
    const CRenderLayer* layer = m_SceneObject.GetScreen().GetLayer(4);
    // Held in 64 bits so that adding 10 cannot overflow; a missing layer counts as 0. With a top
    // of 15000, a tip placed at 12000 moves to 15010, while one at 17000 stays.
    const int64_t top = layer ? int64_t(layer->MaxZOrder(true)) : 0;
    ShowMessageBox(record);
    plane = m_SceneObject.GetEntity(planeId);
    if (!plane)
        return 0;
    // A tip tells the player something: no picture of the scene, shown now or later, lies over
    // it (its buttons follow it up).
    if (int64_t(plane->GetZOrder()) <= top && top + 10 <= INT32_MAX)
        plane->SetZOrder(int32_t(top + 10));
    // Set before the plane is shown, so the tip appears faint and the first fade raises it to full
    // alpha.
    plane->SetAlpha(0.1);
    ShowEntity(plane, true);

    const double fadeOut = FadeOutStep(duration);
    if (withOk) {
        StartFade(plane, 0.1, 1.0, 0, 0, 0, nullptr, false, 0);
        // Held at once: the tip stays until its button closes it.
        const int32_t fade = StartFade(plane, fadeOut, 0.0, 0, 0, 0, nullptr, false, 0);
        // An id of 0 means that no fade was started, so there is nothing to hold.
        if (fade)
            PauseApply(fade, 0);
    } else {
        // Both fades of a tip without a button share this one key, and the fade-out is not held,
        // since there is no button to close the tip.
        const uint32_t key = uint32_t(NextEventId());
        StartFade(plane, 0.1, 1.0, key, 0, 0, nullptr, false, 0);
        StartFade(plane, fadeOut, 0.0, key, 0, 0, nullptr, true, 0);
    }
    return planeId;
}

void CEngineSystem::ShowSystemStats()
{
    CResourceManager& resources = CResourceManager::Instance();
    CScriptHostAdapter* scripts = GetScriptHostAdapter();
    // The order must match the labels in the text below, and eleven is the most Format can take. A
    // byte total of 3000000000 is shown as 2147483647, and without a script adapter both script
    // counts are 0.
    const std::vector<int> values{
        m_SceneObject.GetEntityCount(),
        m_SceneObject.GetControlCount(),
        m_SceneObject.GetActiveApplyCount() + m_SceneObject.GetPendingApplyCount(),
        resources.EntryCount(),
        resources.PaletteCount(),
        m_SceneObject.GetModuleCount(),
        int(std::min<uint64_t>(resources.TotalResourceBytes(), uint64_t(INT32_MAX))),
        m_SceneObject.GetMessageCount(),
        resources.SampleCount(),
        scripts ? scripts->GetLoadedScriptCount() : 0,
        scripts ? scripts->GetRunningScriptCount() : 0,
    };
    const std::string text = Format(
        GBK_TEXT("<rightmargin=20;leftmargin=20> 实体：<color=%d>%d<color=%d;break> 控件：<color=%d>%d<color=%d;break> "
                 "动画申请：<color=%d>%d<color=%d;break> 资源：<color=%d>%d<color=%d;break> "
                 "调色板：<color=%d>%d<color=%d;break> 核心类：<color=%d>%d<color=%d;break> "
                 "系统内存：<color=%d>%d<color=%d;break> 消息：<color=%d>%d<color=%d;break> "
                 "音效：<color=%d>%d<color=%d;break> 加载脚本：<color=%d>%d<color=%d;break> "
                 "运行脚本：<color=%d>%d<color=%d;break>"),
        values);
    // The 100 by 80 is only the plane's starting size; ShowMessageBox sizes it again from the
    // fitted text.
    ShowFadingTip(text, true, 1000, kCentred, kCentred, 100, 80, 0, 0, 0);
}

void CEngineSystem::ShowScreenInfo()
{
    // Five values fill the first 15 arguments, matching the five labelled triples in the text. Its
    // markup differs from that of the statistics tip, which Format does not notice because it only
    // replaces the %d conversions.
    const std::vector<int> values{m_GameSet.logicalWidth, m_GameSet.logicalHeight, m_GameSet.deviceWidth,
                                  m_GameSet.deviceHeight, m_GameSet.mouseSpeed};
    const std::string text =
        Format(GBK_TEXT("屏幕逻辑宽度:/c(%d)%d/c(%d)/n 屏幕逻辑高度:/c(%d)%d/c(%d)/n\t屏幕设备宽度:/c(%d)%d/c(%d)/n "
                        "屏幕设备高度:/c(%d)%d/c(%d)/n 鼠标移动速度:/c(%d)%d/c(%d)/n"),
               values);
    ShowFadingTip(text, true, 1000, kCentred, kCentred, 100, 80, 0, 0, 0);
}
