// Cursor files from outside: the .ani reader and the .cur/.ico picture reader must never read
// past the bytes or allocate without bound, whatever the file claims.
#include "engine/resource/AniCursor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    CAniCursor ani;
    if (ani.Read(bytes)) {
        CCursor cursor = ani.TakeCursor();
        for (const CursorStep& step : cursor.steps)
            if (step.frame < 0 || size_t(step.frame) >= cursor.frames.size())
                __builtin_trap();
        for (const CursorFrame& frame : cursor.frames)
            if (frame.pixels.size() != size_t(frame.width) * size_t(frame.height) * 4)
                __builtin_trap();
    }
    CursorFrame frame;
    if (ReadIconImage(bytes, frame)) {
        if (frame.pixels.size() != size_t(frame.width) * size_t(frame.height) * 4 || frame.hotX < 0 ||
            frame.hotX >= frame.width || frame.hotY < 0 || frame.hotY >= frame.height)
            __builtin_trap();
    }
    return 0;
}
