// Wait-bar colour arithmetic.
#include "shell/StatusDialogBar.h"

#include <cmath>

namespace {

// Works out the six colours of a wait bar and where each band lies. SetColors derives one signed
// step per channel, fills the bright band and walks outwards from it, each band computed from its
// inner neighbour by StepTowards. Rotate only moves the finished colours round, so a later
// SetColors puts the bright colour back at its starting place. ColorCycleBandSpan depends on none
// of these colours.
int Channel(uint32_t color, int channel) { return int((color >> (8 * channel)) & 0xFF); }

uint32_t WithChannel(uint32_t color, int channel, int value)
{
    uint32_t mask = 0xFFu << (8 * channel);
    return (color & ~mask) | (uint32_t(value & 0xFF) << (8 * channel));
}

// One step from the neighbour towards the background, never past the background's value.
uint32_t StepTowards(uint32_t from, uint32_t background, const std::array<int, 3>& steps)
{
    uint32_t result = from;
    for (int channel = 0; channel < 3; ++channel) {
        int value = Channel(from, channel);
        int target = Channel(background, channel);
        int step = steps[size_t(channel)];
        int moved = value - step;
        // Rounding can make three steps overshoot: from 5 down to 0 the step is 2, giving 3, 1 and
        // then -1, which is held at 0. Unchecked, WithChannel would wrap -1 to 255.
        if (step > 0 && moved < target)
            moved = target;
        if (step < 0 && moved > target)
            moved = target;
        result = WithChannel(result, channel, moved);
    }
    return result;
}

}  // namespace

void CColorCycleColors::SetColors(uint32_t bright, uint32_t background)
{
    m_bright = bright & 0xFFFFFF;
    m_background = background & 0xFFFFFF;
    for (int channel = 0; channel < 3; ++channel) {
        int difference = Channel(m_bright, channel) - Channel(m_background, channel);
        // The sign gives the direction, since StepTowards subtracts the step. A difference of 1
        // rounds to a step of 0, so that channel keeps its bright value in every band.
        m_steps[size_t(channel)] = int(std::lround(double(difference) / 3.0));
    }
    m_bands[kBrightBand] = m_bright;
    for (int band = kBrightBand - 1; band >= 0; --band)
        m_bands[size_t(band)] = StepTowards(m_bands[size_t(band) + 1], m_background, m_steps);
    for (int band = kBrightBand + 1; band < kBandCount; ++band)
        m_bands[size_t(band)] = StepTowards(m_bands[size_t(band) - 1], m_background, m_steps);
}

void CColorCycleColors::Rotate()
{
    uint32_t last = m_bands[kBandCount - 1];
    for (int band = kBandCount - 1; band > 0; --band)
        m_bands[size_t(band)] = m_bands[size_t(band) - 1];
    m_bands[0] = last;
}

BandSpan ColorCycleBandSpan(int width, int band)
{
    if (width <= 0 || band < 0 || band >= CColorCycleColors::kBandCount)
        return {};
    int each = width / CColorCycleColors::kBandCount;
    BandSpan span{each * band, each};
    // At width 100 each band gets 16 pixels; the last starts at 80 and takes 20, so no strip stays
    // uncovered.
    if (band == CColorCycleColors::kBandCount - 1)
        span.width = width - span.left;
    return span;
}
