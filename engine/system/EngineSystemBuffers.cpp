// The engine system's frame buffers: the logical picture the screen renders into, the overlay
// copy the diagnostics draw on, the device-sized picture the logical one is stretched to, and
// the copy of the finished picture onto the host's surface.
#include "engine/system/EngineSystem.h"

#include "engine/core/EngineLog.h"
#include "engine/screen/Screen.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The largest buffer side accepted from a host.
constexpr int32_t kMaxBufferSide = 16384;

}  // namespace

bool EngineFrameBuffer::Allocate(int32_t newWidth, int32_t newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kMaxBufferSide || newHeight > kMaxBufferSide) {
        Release();
        return false;
    }
    width = newWidth;
    height = newHeight;
    pixels.assign(size_t(newWidth) * size_t(newHeight), 0);
    return true;
}

void EngineFrameBuffer::Release()
{
    pixels.clear();
    pixels.shrink_to_fit();
    width = 0;
    height = 0;
}

ScreenTarget EngineFrameBuffer::Target()
{
    if (pixels.empty())
        return ScreenTarget{};
    return ScreenTarget{reinterpret_cast<uint8_t*>(pixels.data()), width, height, 4, width * 4};
}

int CEngineSystem::CreateLogicalBuffers(int32_t width, int32_t height)
{
    if (m_CleanedUp)
        return -1;
    const bool logicalMade = m_Logical.Allocate(width, height);
    const bool overlayMade = m_Overlay.Allocate(width, height);
    m_Presented = Presented::None;
    if (!logicalMade || !overlayMade) {
        WriteLog("engine: no logical buffer of %d x %d", int(width), int(height));
        m_Logical.Release();
        m_Overlay.Release();
        return -1;
    }
    // The new buffer holds nothing yet: all of it is drawn.
    m_SceneObject.GetScreen().InvalidateAll();
    const int result = m_SceneObject.Draw(m_Logical.Target());
    if (result >= 0)
        RefreshPresented();
    return result;
}

void CEngineSystem::CreateDeviceBuffer(int32_t width, int32_t height)
{
    m_GameSet.deviceWidth = width;
    m_GameSet.deviceHeight = height;
    if (m_CleanedUp)
        return;
    if (m_Presented == Presented::Device)
        m_Presented = Presented::None;
    m_DeviceHoldsFrame = false;
    if (!m_Device.Allocate(width, height))
        WriteLog("engine: no device buffer of %d x %d", int(width), int(height));
}

void CEngineSystem::RefreshPresented()
{
    // Whatever is presented now is shown whole at the next frame.
    AddChangedArea(GetViewRect());
    if (m_Logical.Empty()) {
        m_Presented = Presented::None;
        return;
    }
    const bool overlay = m_Presented == Presented::Overlay && !m_Overlay.Empty();
    if (m_GameSet.deviceWidth == m_Logical.width && m_GameSet.deviceHeight == m_Logical.height) {
        m_Presented = overlay ? Presented::Overlay : Presented::Logical;
        return;
    }
    if (m_Device.Empty()) {
        m_Presented = overlay ? Presented::Overlay : Presented::Logical;
        return;
    }
    StretchToDevice(overlay ? m_Overlay : m_Logical, true);
}

void CEngineSystem::AddChangedArea(const EngineHostRect& area)
{
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    if (m_ChangedArea.Width() <= 0 || m_ChangedArea.Height() <= 0)
        m_ChangedArea = area;
    else
        m_ChangedArea = EngineHostRect{std::min(m_ChangedArea.left, area.left), std::min(m_ChangedArea.top, area.top),
                                       std::max(m_ChangedArea.right, area.right),
                                       std::max(m_ChangedArea.bottom, area.bottom)};
    AddChangedPart(area);
}

namespace {

// Past this many parts a new one is joined to the part it adds least to: each part costs the
// host a compare and a rectangle to paint, so past some number one larger part is cheaper.
constexpr size_t kMaxChangedParts = 128;
// Parts this close (on both axes) are joined when their bounds hold few pixels that neither
// does: the edges of neighbouring cards, a row cut in two by another change.
constexpr int32_t kNearParts = 8;
constexpr int64_t kJoinedSlackPixels = 256;

int64_t AreaOf(const EngineHostRect& r) { return int64_t(r.Width()) * r.Height(); }

EngineHostRect Bounds(const EngineHostRect& a, const EngineHostRect& b)
{
    return EngineHostRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                          std::max(a.bottom, b.bottom)};
}

// The pixels the bounds of two parts hold that neither part does.
int64_t JoinWaste(const EngineHostRect& a, const EngineHostRect& b)
{
    const int64_t overlapWidth = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
    const int64_t overlapHeight = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    return AreaOf(Bounds(a, b)) - (AreaOf(a) + AreaOf(b) - overlapWidth * overlapHeight);
}

// Overlapping, touching or no more than a few pixels apart.
bool Near(const EngineHostRect& a, const EngineHostRect& b)
{
    const int32_t gapX = std::max(a.left, b.left) - std::min(a.right, b.right);
    const int32_t gapY = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
    return gapX <= kNearParts && gapY <= kNearParts;
}

}  // namespace

void CEngineSystem::AddChangedPart(const EngineHostRect& area)
{
    // Joined with the parts it overlaps or lies beside where their bounds waste little (one
    // inside another among them). Parts may still overlap a little, where the edges of two cards
    // meet at a corner: their bounds would be the whole card, and the host compares what it is
    // told with what it shows, so a pixel told twice is found unchanged the second time.
    EngineHostRect part = area;
    for (size_t i = 0; i < m_ChangedParts.size();) {
        const EngineHostRect& other = m_ChangedParts[i];
        if (Near(part, other) && JoinWaste(part, other) <= kJoinedSlackPixels) {
            part = Bounds(part, other);
            m_ChangedParts[i] = m_ChangedParts.back();
            m_ChangedParts.pop_back();
            i = 0;
            continue;
        }
        ++i;
    }
    if (m_ChangedParts.size() < kMaxChangedParts) {
        m_ChangedParts.push_back(part);
        return;
    }
    // Too many: the part goes with the one whose bounds with it add the fewest pixels.
    size_t best = 0;
    int64_t fewest = JoinWaste(part, m_ChangedParts[0]);
    for (size_t i = 1; i < m_ChangedParts.size(); ++i)
        if (const int64_t waste = JoinWaste(part, m_ChangedParts[i]); waste < fewest) {
            fewest = waste;
            best = i;
        }
    m_ChangedParts[best] = Bounds(part, m_ChangedParts[best]);
}

void CEngineSystem::StretchToDevice(const EngineFrameBuffer& source, bool whole)
{
    if (m_Device.Empty() || source.Empty()) {
        m_Presented = source.Empty() ? Presented::None : m_Presented;
        return;
    }
    const EngineHostRect all{0, 0, m_Device.width, m_Device.height};
    // A device buffer that does not hold the whole logical picture is stretched whole;
    // otherwise only the device pixels that read a source pixel the frame changed. Moving cards
    // mostly redraw the colours that were there, so that is a small part of what was redrawn.
    if (!whole && &source == &m_Logical && m_DeviceHoldsFrame) {
        m_StretchAreas.clear();
        for (const EngineRect& r : m_SceneObject.GetScreen().GetChangedList()) {
            const EngineHostRect area = StretchedArea(EngineHostRect{r.left, r.top, r.right, r.bottom}, source.width,
                                                      source.height, m_Device.width, m_Device.height);
            if (area.Width() <= 0 || area.Height() <= 0)
                continue;
            m_StretchAreas.push_back(area);
            AddChangedArea(area);
        }
        StretchChangedAreas(source.pixels.data(), source.width, source.height, m_Device.pixels.data(),
                            m_Device.width, m_Device.height, m_StretchAreas);
    } else {
        StretchFrame(source.pixels.data(), source.width, source.height, m_Device.pixels.data(), m_Device.width,
                     m_Device.height, all);
        AddChangedArea(all);
        // After the overlay's picture the next frame is stretched whole again, so that nothing
        // the overlay drew stays beside the changed areas.
        m_DeviceHoldsFrame = &source == &m_Logical;
    }
    m_Presented = Presented::Device;
}

EngineFrameBuffer* CEngineSystem::PresentedBuffer()
{
    switch (m_Presented) {
    case Presented::Logical:
        return m_Logical.Empty() ? nullptr : &m_Logical;
    case Presented::Overlay:
        return m_Overlay.Empty() ? nullptr : &m_Overlay;
    case Presented::Device:
        return m_Device.Empty() ? nullptr : &m_Device;
    case Presented::None:
        break;
    }
    return nullptr;
}

ScreenTarget CEngineSystem::PresentedFrame()
{
    if (!m_Initialised || m_CleanedUp)
        return ScreenTarget{};
    EngineFrameBuffer* buffer = PresentedBuffer();
    return buffer ? buffer->Target() : ScreenTarget{};
}

int CEngineSystem::Present(const ScreenTarget& target)
{
    if (!m_Initialised || m_CleanedUp || !target.IsUsable())
        return 0;
    const EngineFrameBuffer* buffer = PresentedBuffer();
    if (!buffer)
        return 0;
    const int32_t width = std::min({m_GameSet.deviceWidth, buffer->width, target.width});
    const int32_t height = std::min({m_GameSet.deviceHeight, buffer->height, target.height});
    if (width <= 0 || height <= 0)
        return 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = buffer->pixels.data() + size_t(y) * size_t(buffer->width);
        uint8_t* out = target.pixels + int64_t(y) * target.RowBytes();
        if (target.bytesPerPixel == 4)
            std::memcpy(out, row, size_t(width) * 4);
        else
            ConvertRowToDevice(row, out, width, target.bytesPerPixel);
    }
    return 0;
}
