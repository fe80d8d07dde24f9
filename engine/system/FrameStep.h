// One tick of the frame timer, written once: the engine system runs it for hosts that drive it
// directly, and the table pane runs it on the engine it hosts (through the same parts), so the
// order of the host contract lives in one place.
#pragma once

#include "engine/system/EngineHost.h"

#include <array>
#include <cstdint>
#include <vector>

// The average cost of the last 100 drawn frames: a ring of 100 entries that starts at zero, the
// sum divided by 100 in integers.
class CFrameCostRing
{
public:
    static constexpr int kSize = 100;
    // Adds one frame's cost and returns the new average.
    int32_t Add(uint32_t costMs);
    int32_t Average() const { return int32_t(m_Sum / kSize); }

private:
    std::array<uint32_t, kSize> m_Costs{};
    uint64_t m_Sum = 0;
    int m_Next = 0;
};

// The engine operations a frame tick is made of.
class IFrameStepParts
{
public:
    virtual ~IFrameStepParts() = default;
    virtual void ProcessMessages() = 0;
    virtual bool IsFrameDue() = 0;
    virtual uint32_t EngineTimeMs() = 0;
    virtual void OnBeforeRender() = 0;
    virtual bool IsSceneBusy() = 0;
    virtual void UpdateApplies() = 0;
    virtual void RenderFrame() = 0;
    virtual bool TakeRedrawFlag() = 0;
    // What changed in the presented picture since the last call (empty: nothing).
    virtual EngineHostRect TakeChangedArea() = 0;
    // The same change as the few separate rectangles it is made of, asked for before the area
    // (empty: the area is all there is to tell).
    virtual std::vector<EngineHostRect> TakeChangedParts() { return {}; }
};

struct FrameStepResult
{
    bool drawn = false;      // a frame was due and went through the render
    uint32_t startMs = 0;    // engine clock before the hook
    uint32_t costMs = 0;     // engine clock from before the hook to after the changed area
    EngineHostRect changed;  // the area to show again (empty while the table rests)
    // The area's separate rectangles (empty: the area whole): two small changes far apart
    // need not bring the space between them along.
    std::vector<EngineHostRect> changedParts;
};

// Drains the messages; when a frame is due: the hook before rendering, the Applies while the
// scene is busy, the render, the redrawn flag (its value is not used) and the changed area
// with its parts.
FrameStepResult RunFrameStep(IFrameStepParts& parts);
