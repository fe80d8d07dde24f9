// The recording stand-in for the engine around a script host.
#include "script/ScriptRecorder.h"

#include "script/ScriptHost.h"
#include "script/ScriptValue.h"

#include <algorithm>

namespace {

// These one-letter helpers turn call arguments into text for Call, using the script side's own
// number conversions, so a number in the transcript reads as those conversions write it.
std::string I(int32_t v) { return ScriptIntToText(v); }
std::string U(uint32_t v) { return ScriptUnsignedToText(v); }
std::string D(double v) { return ScriptDoubleToText(v); }
// Writes all eight digits with leading zeros, so colours and flags have a fixed width: 255 becomes
// 0x000000FF.
std::string Hex(uint32_t v)
{
    // The loop takes the top four bits first (shift 28) and the lowest last (shift 0), one digit
    // for each step.
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(v >> shift) & 0xF];
    return out;
}

}  // namespace

CScriptRecorder::CScriptRecorder() = default;

void CScriptRecorder::Note(const std::string& line) { NoteWith(std::string_view(), line); }

// Both parts are appended in place, so a tip or log text gets its prefix without a joined
// temporary string. Note comes through here too, with an empty head.
void CScriptRecorder::NoteWith(std::string_view head, std::string_view rest)
{
    m_Transcript.append(head).append(rest) += '\n';
}

// Builds one line such as "call MoveEntityTo(1001, 5, 6)". The arguments must already be text. The
// service methods that change or draw something call this before they look up the entity, so a
// call with an unknown id still shows in the transcript.
void CScriptRecorder::Call(const std::string& name, std::initializer_list<std::string> args)
{
    std::string line = "call " + name + "(";
    bool first = true;
    for (const std::string& arg : args) {
        if (!first)
            line += ", ";
        line += arg;
        first = false;
    }
    line += ")";
    Note(line);
}

// The pointer goes straight into m_Entities and is good until that entity is erased; adding others
// to the map does not move it. Null means an unknown or destroyed id, which the callers treat as
// nothing to update.
CScriptRecorder::Entity* CScriptRecorder::FindEntity(uint32_t id)
{
    auto it = m_Entities.find(id);
    return it == m_Entities.end() ? nullptr : &it->second;
}

// Ids count up from 1001 and the id of a destroyed entity is not handed out again, so an old id
// finds nothing rather than a newer entity. Adding writes no transcript line of its own.
uint32_t CScriptRecorder::AddEntity(uint32_t type)
{
    uint32_t id = m_NextEntity++;
    Entity& entity = m_Entities[id];
    entity.state.type = type;
    return id;
}

void CScriptRecorder::SetScreenSize(int32_t width, int32_t height)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

// Queued messages go before timers, whatever the timers' due times, and do not move the clock.
// Both kinds count towards the limit, which also ends a script that keeps re-arming itself; what
// is left then stays pending for a later call.
int CScriptRecorder::Drain(CScriptHost& host, int limit)
{
    int delivered = 0;
    while (delivered < limit) {
        if (!m_Queue.empty()) {
            // The pair is copied and popped before OnMessage, because the host may post further
            // messages while it handles this one.
            auto [messageId, runId] = m_Queue.front();
            m_Queue.pop_front();
            Note("deliver " + U(messageId) + " run " + U(runId));
            host.OnMessage(messageId, runId);
            ++delivered;
            continue;
        }
        if (m_Timers.empty())
            break;
        // The earliest due time wins, and equal times go in the order they were set. Set at clock
        // 0 with periods 50, 20 and 20, the second timer comes first, then the third, then the
        // first, with the clock at 20, 20 and 50.
        auto next = std::min_element(m_Timers.begin(), m_Timers.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        // Copied and erased before delivery: the handler may set a new timer, and the push_back
        // could then invalidate the iterator.
        Timer timer = *next;
        m_Timers.erase(next);
        // The clock jumps to the due time without any real waiting, and is not set back. A timer
        // with period 0 leaves it where it is.
        if (timer.due > m_Now)
            m_Now = timer.due;
        Note("at " + U(m_Now) + " deliver " + U(timer.messageId) + " run " + U(timer.runId));
        host.OnMessage(timer.messageId, timer.runId);
        ++delivered;
    }
    return delivered;
}

// Tips and log lines are the most frequent: written straight into the transcript.
void CScriptRecorder::PostErrorTip(const std::string& text) { NoteWith("tip ", text); }

void CScriptRecorder::PostAfterPeriod(uint32_t periodMs, uint32_t messageId, uint32_t runId)
{
    Note("timer " + U(periodMs) + " ms message " + U(messageId) + " run " + U(runId));
    // The due time is absolute on the recorder's clock, and the sequence number settles ties in
    // Drain. Nothing is delivered here, so the host is not re-entered from its own call.
    m_Timers.push_back({m_Now + periodMs, m_Sequence++, messageId, runId});
}

void CScriptRecorder::PostToHost(uint32_t messageId, uint32_t runId)
{
    Note("post " + U(messageId) + " run " + U(runId));
    m_Queue.emplace_back(messageId, runId);
}

void CScriptRecorder::Log(const std::string& text) { NoteWith("log ", text); }

int32_t CScriptRecorder::GetScreenWidth() { return m_ScreenWidth; }
int32_t CScriptRecorder::GetScreenHeight() { return m_ScreenHeight; }

void CScriptRecorder::PlayEffect(const std::string& name) { Call("PlayEffect", {name}); }

// The call is noted before the failure switch is tested, so a failed creation also leaves a line.
// The return value 0 means failure. The given position is kept as the entity's centre; name and
// background go only to the transcript.
uint32_t CScriptRecorder::CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                                           uint32_t background, const std::string& name)
{
    Call("CreateNamedPlane", {I(layer), I(x), I(y), I(width), I(height), Hex(background), "\"" + name + "\""});
    if (m_CreationFails)
        return 0;
    uint32_t id = AddEntity(4096);
    Entity& e = m_Entities[id];
    e.state.centreX = x;
    e.state.centreY = y;
    e.state.width = width;
    e.state.height = height;
    return id;
}

uint32_t CScriptRecorder::CreateImageEntity(int32_t layer, int32_t x, int32_t y, const std::string& picture,
                                            int32_t frame, const std::string& name, uint32_t colourKey)
{
    Call("CreateImageEntity", {I(layer), I(x), I(y), picture, I(frame), "\"" + name + "\"", Hex(colourKey)});
    if (m_CreationFails)
        return 0;
    uint32_t id = AddEntity(1);
    Entity& e = m_Entities[id];
    e.state.centreX = x;
    e.state.centreY = y;
    // No picture is loaded here, so every image entity starts at a fixed 32 by 32, whatever
    // picture is named.
    e.state.width = 32;
    e.state.height = 32;
    e.frame = frame;
    return id;
}

// A query that writes no transcript line. When the id is unknown it returns false and leaves the
// caller's state untouched.
bool CScriptRecorder::GetEntityState(uint32_t entity, ScriptEntityState& state)
{
    Entity* e = FindEntity(entity);
    if (!e)
        return false;
    state = e->state;
    // The edges are worked out in the caller's copy from centre and size, so the methods that move
    // or resize need not keep them up to date. Right is taken from left, not from the centre, to
    // keep odd sizes exact: centre 100 and width 33 give left 84 and right 117.
    state.left = state.centreX - state.width / 2;
    state.right = state.left + state.width;
    state.top = state.centreY - state.height / 2;
    state.bottom = state.top + state.height;
    return true;
}

// The index counts from 0 in the order of attaching. An unknown entity, a negative index or one
// past the end gives 0.
uint32_t CScriptRecorder::GetChildEntity(uint32_t entity, int32_t index)
{
    Entity* e = FindEntity(entity);
    if (!e || index < 0 || size_t(index) >= e->children.size())
        return 0;
    return e->children[size_t(index)];
}

void CScriptRecorder::MoveEntityTo(uint32_t entity, int32_t x, int32_t y)
{
    Call("MoveEntityTo", {U(entity), I(x), I(y)});
    if (Entity* e = FindEntity(entity)) {
        e->state.centreX = x;
        e->state.centreY = y;
    }
}

void CScriptRecorder::MoveEntityBy(uint32_t entity, int32_t dx, int32_t dy)
{
    Call("MoveEntityBy", {U(entity), I(dx), I(dy)});
    if (Entity* e = FindEntity(entity)) {
        // The sum goes through ScriptWrapAdd instead of a plain +, whose signed overflow is
        // undefined in C++. The other relative changes of whole numbers do the same.
        e->state.centreX = ScriptWrapAdd(e->state.centreX, dx);
        e->state.centreY = ScriptWrapAdd(e->state.centreY, dy);
    }
}

void CScriptRecorder::ShowEntity(uint32_t entity, bool show)
{
    Call("ShowEntity", {U(entity), show ? "1" : "0"});
    if (Entity* e = FindEntity(entity))
        e->state.visible = show;
}

void CScriptRecorder::SetEntityAlpha(uint32_t entity, double alpha)
{
    Call("SetEntityAlpha", {U(entity), D(alpha)});
    if (Entity* e = FindEntity(entity))
        e->state.alpha = alpha;
}

void CScriptRecorder::SetEntityZOrder(uint32_t entity, int32_t z)
{
    Call("SetEntityZOrder", {U(entity), I(z)});
    if (Entity* e = FindEntity(entity))
        e->state.zOrder = z;
}

void CScriptRecorder::ShiftEntityZOrder(uint32_t entity, int32_t dz)
{
    Call("ShiftEntityZOrder", {U(entity), I(dz)});
    if (Entity* e = FindEntity(entity))
        e->state.zOrder = ScriptWrapAdd(e->state.zOrder, dz);
}

void CScriptRecorder::SetEntityAngle(uint32_t entity, double degrees)
{
    Call("SetEntityAngle", {U(entity), D(degrees)});
    if (Entity* e = FindEntity(entity))
        e->state.angle = degrees;
}

void CScriptRecorder::RotateEntity(uint32_t entity, double degrees)
{
    Call("RotateEntity", {U(entity), D(degrees)});
    // The angle is summed without reducing it to one turn: 350 plus 20 reads back as 370.
    if (Entity* e = FindEntity(entity))
        e->state.angle += degrees;
}

// Leaves only the transcript line; the fake entity's centre and angle stay as they were.
void CScriptRecorder::RotateEntityAbout(uint32_t entity, int32_t x, int32_t y, double degrees)
{
    Call("RotateEntityAbout", {U(entity), I(x), I(y), D(degrees)});
}

void CScriptRecorder::SetEntitySize(uint32_t entity, int32_t width, int32_t height)
{
    Call("SetEntitySize", {U(entity), I(width), I(height)});
    if (Entity* e = FindEntity(entity)) {
        e->state.width = width;
        e->state.height = height;
    }
}

void CScriptRecorder::GrowEntitySize(uint32_t entity, int32_t dw, int32_t dh)
{
    Call("GrowEntitySize", {U(entity), I(dw), I(dh)});
    if (Entity* e = FindEntity(entity)) {
        e->state.width = ScriptWrapAdd(e->state.width, dw);
        e->state.height = ScriptWrapAdd(e->state.height, dh);
    }
}

void CScriptRecorder::RefreshEntity(uint32_t entity) { Call("RefreshEntity", {U(entity)}); }

void CScriptRecorder::DestroyEntity(uint32_t entity)
{
    Call("DestroyEntity", {U(entity)});
    m_Entities.erase(entity);
}

void CScriptRecorder::AttachChildEntity(uint32_t parent, uint32_t child, uint32_t followFlags)
{
    Call("AttachChildEntity", {U(parent), U(child), Hex(followFlags)});
    Entity* p = FindEntity(parent);
    Entity* c = FindEntity(child);
    // The link is stored on both sides, and only when both entities exist; otherwise just the
    // transcript line remains.
    if (p && c) {
        p->children.push_back(child);
        c->state.parent = parent;
    }
}

void CScriptRecorder::DetachChildEntity(uint32_t parent, uint32_t child)
{
    Call("DetachChildEntity", {U(parent), U(child)});
    if (Entity* p = FindEntity(parent))
        p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
    // The parent is cleared only if it is still this one. A child attached to 1001 and then to
    // 1002 keeps 1002 as its parent when it is detached from 1001.
    if (Entity* c = FindEntity(child); c && c->state.parent == parent)
        c->state.parent = 0;
}

int32_t CScriptRecorder::GetImageFrame(uint32_t image)
{
    Entity* e = FindEntity(image);
    return e ? e->frame : 0;
}

void CScriptRecorder::SetImageFrame(uint32_t image, int32_t frame)
{
    Call("SetImageFrame", {U(image), I(frame)});
    if (Entity* e = FindEntity(image))
        e->frame = frame;
}

// Only the frame is kept for GetImageFrame; picture and colour key are found in the transcript
// alone.
void CScriptRecorder::SetImagePicture(uint32_t image, const std::string& picture, int32_t frame, uint32_t colourKey)
{
    Call("SetImagePicture", {U(image), picture, I(frame), Hex(colourKey)});
    if (Entity* e = FindEntity(image))
        e->frame = frame;
}

void CScriptRecorder::SetImageColourKey(uint32_t image, uint32_t colourKey)
{
    Call("SetImageColourKey", {U(image), Hex(colourKey)});
}

void CScriptRecorder::StartFrameAnimation(uint32_t image, int32_t mode, int32_t count)
{
    Call("StartFrameAnimation", {U(image), I(mode), I(count)});
}

// Planes have no pixels here, so this and the drawing calls below only leave their lines. The size
// that GetEntityState reports is not changed by it.
void CScriptRecorder::ResizePlane(uint32_t plane, int32_t width, int32_t height)
{
    Call("ResizePlane", {U(plane), I(width), I(height)});
}

void CScriptRecorder::FillPlane(uint32_t plane, uint32_t colour) { Call("FillPlane", {U(plane), Hex(colour)}); }

void CScriptRecorder::SetPlaneColourKey(uint32_t plane, uint32_t colour)
{
    Call("SetPlaneColourKey", {U(plane), Hex(colour)});
}

void CScriptRecorder::DrawPlaneBorder(uint32_t plane, uint32_t colour) { Call("DrawPlaneBorder", {U(plane), Hex(colour)}); }

void CScriptRecorder::DrawPlaneText(uint32_t plane, int32_t x, int32_t y, const std::string& text)
{
    Call("DrawPlaneText", {U(plane), I(x), I(y), text});
}

void CScriptRecorder::DrawPlaneImage(uint32_t plane, const std::string& picture, int32_t frame, int32_t x, int32_t y,
                                     int32_t width, int32_t height, double angle, double alpha, uint32_t colourKey)
{
    Call("DrawPlaneImage",
         {U(plane), picture, I(frame), I(x), I(y), I(width), I(height), D(angle), D(alpha), Hex(colourKey)});
}

void CScriptRecorder::SetResourceDir(const std::string& folder) { Call("SetResourceDir", {folder}); }

void CScriptRecorder::RegisterPicture(const std::string& file) { Call("RegisterPicture", {file}); }

std::string ScriptRunReport(const std::string& source, std::string name, std::string arguments, uint32_t stepBudget)
{
    // The "#run " line counts only at the very start of the source and only when no name was
    // passed; it then replaces the passed arguments as well. "#run Main 1, 2" gives the name
    // "Main" and the arguments "1, 2"; without a blank the arguments are empty.
    if (name.empty() && source.rfind("#run ", 0) == 0) {
        size_t eol = source.find_first_of("\r\n");
        std::string line = source.substr(5, eol == std::string::npos ? std::string::npos : eol - 5);
        size_t blank = line.find(' ');
        name = line.substr(0, blank);
        arguments = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    }
    CScriptRecorder recorder;
    // One recorder serves as both messenger and services. It is declared before the host and so
    // outlives it.
    CScriptHost host(recorder, recorder);
    host.EnableCreateFunctions();
    host.EnableEntityFunctions();
    host.EnableResourceFunctions();
    // A budget of 0 leaves the host's own setting in place.
    if (stepBudget)
        host.SetStepBudget(stepBudget);
    int loaded = host.LoadScripts(CScriptValue(source));
    recorder.Note("loaded " + ScriptIntToText(loaded));
    // Copied at this point so that whatever was noted during loading stands ahead of the compiled
    // texts.
    std::string report = recorder.Transcript();
    for (const std::string& script : host.ScriptNames()) {
        report += "== " + script + "\n";
        report += host.FindScript(script)->GetCompiledText();
    }
    if (name.empty())
        return report;
    CScriptRecorder& r = recorder;
    // Marks where the run's lines begin, so the loading lines already in the report are not
    // repeated. It is an offset because the transcript keeps growing.
    size_t mark = r.Transcript().size();
    r.Note("run " + name + "(" + arguments + ")");
    ScriptStatus status = host.StartScript(CScriptValue(name), arguments);
    // This is the status StartScript returned, noted before any pending message is delivered. The
    // globals and the running count are read after Drain, so they include what the delayed parts
    // of the run did.
    r.Note("status " + ScriptIntToText(status));
    r.Drain(host);
    for (const auto& [key, value] : host.Globals())
        r.Note("global " + key + " = " + value.Text() + " (" + ScriptIntToText(value.GetType()) + ")");
    r.Note("running " + ScriptUnsignedToText(uint32_t(host.GetRunningScriptCount())));
    report += "== transcript\n";
    report += r.Transcript().substr(mark);
    return report;
}
