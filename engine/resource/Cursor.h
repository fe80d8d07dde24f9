// Mouse cursors as the engine hands them to its host window: a system cursor by number, or a
// picture cursor read from a .cur, .ico or animated .ani file (frames of 32-bit pixels with a hot
// spot and a sequence of steps). The host shows them; a host that cannot animate shows the
// frame of the first step.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// System cursor numbers the engine uses (the arrow is the input manager's default).
constexpr int kSystemCursorArrow = 32512;
constexpr int kSystemCursorIBeam = 32513;
constexpr int kSystemCursorWait = 32514;
constexpr int kSystemCursorCross = 32515;
constexpr int kSystemCursorHand = 32649;

struct CursorFrame
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes B, G, R, A, rows top to bottom
};

struct CursorStep
{
    int frame = 0;    // index into the frames
    int delayMs = 0;  // how long the frame is shown
};

class CCursor
{
public:
    // 0 for a picture cursor, else the system cursor's number.
    int systemId = 0;
    std::vector<CursorFrame> frames;
    // The animation: one step per shown frame; empty for a still cursor.
    std::vector<CursorStep> steps;

    bool IsAnimated() const { return steps.size() > 1; }
};

// A cursor is shared between the cache that loaded it and whoever chose it, so neither outlives
// the pixels of the other.
using CursorHandle = std::shared_ptr<const CCursor>;

// A system cursor by number; any number is accepted, the host maps the ones it knows.
CursorHandle LoadSystemCursor(int id);
// Reads a .cur, .ico or .ani file (recognised by content, not by name). Null (logged) when the
// file cannot be read or is not a cursor.
CursorHandle LoadCursorFromFile(std::string_view gbkPath);

// The host window's side: shows the cursor over the engine's pane.
class CCursorHost
{
public:
    virtual ~CCursorHost() = default;
    virtual void ShowCursor(const CursorHandle& cursor) = 0;
};

// Installs the host (not owned); nullptr removes it. Without a host cursors are not shown.
void SetCursorHost(CCursorHost* host);
// Hands the cursor to the host; a null cursor hides the pointer over the pane.
void ShowEngineCursor(const CursorHandle& cursor);
