// System and file cursors, and the host that shows them.
#include "engine/resource/Cursor.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EnginePath.h"
#include "engine/resource/AniCursor.h"
#include "platform/Gbk.h"

#include <atomic>
#include <optional>
#include <string>

namespace {

// Builds shared cursors from a system number or from the bytes of a file, and passes them to the
// one installed host, whose address sits in an atomic pointer.
std::atomic<CCursorHost*> g_CursorHost{nullptr};

}  // namespace

CursorHandle LoadSystemCursor(int id)
{
    auto cursor = std::make_shared<CCursor>();
    cursor->systemId = id;
    return cursor;
}

CursorHandle LoadCursorFromFile(std::string_view gbkPath)
{
    std::optional<std::string> file = ReadWholeFile(gbkPath);
    if (!file)
        return nullptr;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
    auto cursor = std::make_shared<CCursor>();
    if (file->compare(0, 4, "RIFF") == 0) {
        CAniCursor animated;
        if (animated.Read(bytes)) {
            *cursor = animated.TakeCursor();
            return cursor;
        }
    } else {
        CursorFrame frame;
        if (ReadIconImage(bytes, frame)) {
            cursor->frames.push_back(std::move(frame));
            // A still picture gets a single step, so IsAnimated, which asks for more than one,
            // stays false.
            cursor->steps.push_back(CursorStep{0, 0});
            return cursor;
        }
    }
    WriteLogText(GBK_TEXT("光标文件") + std::string(gbkPath) + GBK_TEXT("格式错误!"));
    return nullptr;
}

void SetCursorHost(CCursorHost* host) { g_CursorHost = host; }

void ShowEngineCursor(const CursorHandle& cursor)
{
    // The pointer is loaded once, so the null test and the call use the same host even if
    // SetCursorHost runs in between.
    if (CCursorHost* host = g_CursorHost.load())
        host->ShowCursor(cursor);
}
