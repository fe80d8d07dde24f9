// The frame tick.
#include "engine/system/FrameStep.h"

// Runs one tick through the parts interface and keeps a running sum over a ring of frame costs, so
// that an average needs no pass over the entries.
FrameStepResult RunFrameStep(IFrameStepParts& parts)
{
    FrameStepResult result;
    parts.ProcessMessages();
    if (!parts.IsFrameDue())
        return result;
    const uint32_t start = parts.EngineTimeMs();
    result.startMs = start;
    parts.OnBeforeRender();
    if (parts.IsSceneBusy())
        parts.UpdateApplies();
    parts.RenderFrame();
    (void)parts.TakeRedrawFlag();
    result.drawn = true;
    result.changedParts = parts.TakeChangedParts();
    result.changed = parts.TakeChangedArea();
    result.costMs = parts.EngineTimeMs() - start;
    return result;
}

int32_t CFrameCostRing::Add(uint32_t costMs)
{
    // The slot's old cost leaves the sum before it is overwritten, which keeps the sum equal to
    // the ring's total.
    m_Sum -= m_Costs[size_t(m_Next)];
    m_Costs[size_t(m_Next)] = costMs;
    m_Sum += costMs;
    m_Next = (m_Next + 1) % kSize;
    return Average();
}
