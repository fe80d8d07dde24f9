// The colours of the status dialog's wait bar: six bands around one bright band that fade
// towards the background colour and rotate one place per tick. Qt-free, so the arithmetic is
// tested on its own.
#pragma once

#include <array>
#include <cstdint>

// Colours are 0x00BBGGRR.
class CColorCycleColors
{
public:
    static constexpr int kBandCount = 6;
    static constexpr int kBrightBand = 3;

    // Bright colour B, background G. Per channel the step is (B - G) / 3 rounded to the nearest
    // integer; each band away from the bright one is one step nearer G, never past it.
    void SetColors(uint32_t bright, uint32_t background);
    // Moves every colour one place on: the last becomes the first.
    void Rotate();

    uint32_t Bright() const { return m_bright; }
    uint32_t Background() const { return m_background; }
    const std::array<uint32_t, kBandCount>& Bands() const { return m_bands; }
    // Red, green, blue steps.
    const std::array<int, 3>& Steps() const { return m_steps; }

private:
    uint32_t m_bright = 0;
    uint32_t m_background = 0xFFFFFF;  // white until set
    std::array<uint32_t, kBandCount> m_bands{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    std::array<int, 3> m_steps{};
};

// The horizontal start and width of band i of a bar `width` pixels wide: each a sixth, the
// last taking the remainder.
struct BandSpan
{
    int left = 0;
    int width = 0;
};
BandSpan ColorCycleBandSpan(int width, int band);
