// Readers of cursor files: the animated .ani cursor (a RIFF "ACON" file: header, optional rates
// and sequence, and a list of frames each stored as a cursor file) and the still .cur / .ico
// file it is built from. Everything comes from outside and is checked against the bytes held.
#pragma once

#include "engine/resource/Cursor.h"

#include <cstdint>
#include <span>
#include <vector>

// Largest cursor picture accepted, in pixels per side, and the most frames and steps.
constexpr int kMaxCursorSide = 256;
constexpr size_t kMaxCursorFrames = 256;
constexpr size_t kMaxCursorSteps = 1024;

class CAniCursor
{
public:
    // Reads a whole .ani file. False when it is not one or holds no readable frame; a step that
    // names a frame the file does not hold is left out.
    bool Read(std::span<const uint8_t> file);

    const std::vector<CursorFrame>& GetFrames() const { return m_Frames; }
    const std::vector<CursorStep>& GetSteps() const { return m_Steps; }
    // Moves the frames and steps into a cursor.
    CCursor TakeCursor();

private:
    std::vector<CursorFrame> m_Frames;
    std::vector<CursorStep> m_Steps;
};

// The best picture of a .cur or .ico file (largest, then deepest) as a frame; a cursor file's
// hot spot is kept, an icon's is its centre. False when the bytes are not such a file.
bool ReadIconImage(std::span<const uint8_t> file, CursorFrame& out);
