// Paints a rectangle with a multi-colour gradient: colour pegs with a share of the length for
// each neighbouring pair, cut into bands of one colour each (one band per step of the largest
// channel difference), laid from one edge of the rectangle to the other.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

class QPainter;

// One band of the gradient: its colour (0x00BBGGRR) and its length in pixels.
struct GradientBand
{
    uint32_t color = 0;
    int length = 0;
};

class CGradientFill
{
public:
    // From the top down, from the bottom up, from the left, from the right.
    enum Direction
    {
        kLeftToRight = 0,
        kRightToLeft = 1,
        kTopToBottom = 2,
        kBottomToTop = 3,
    };
    // As a step limit: as many steps as the colours and the length allow.
    static constexpr int kUnlimitedSteps = 0;
    // The most pegs a gradient keeps; the rest are dropped.
    static constexpr size_t kMaxPegs = 256;

    CGradientFill() = default;
    virtual ~CGradientFill();

    // The pegs, with an equal share of the length for each pair of neighbours.
    void SetColors(std::span<const uint32_t> colors);
    void SetColors(std::initializer_list<uint32_t> colors) { SetColors(std::span(colors.begin(), colors.size())); }
    const std::vector<uint32_t>& Colors() const { return m_colors; }
    const std::vector<double>& Weights() const { return m_weights; }
    void SetDirection(int direction) { m_direction = direction; }
    int GetDirection() const { return m_direction; }
    // Stretches the pattern along its length; kept within 1/16 .. 16.
    void SetScale(float scale);
    void SetPaletteWanted(bool wanted) { m_paletteWanted = wanted; }

    // Paints (left, top) - (right, bottom). A nonzero offset rotates the pattern by that many
    // pixels; a band limit of -1 paints the whole length, else only that many pixels of it.
    virtual void Draw(QPainter& painter, int left, int top, int right, int bottom, int offset = 0,
                      int bandLimit = -1);
    // The bands that cover [from, to) of a pattern of that length, rotated by offset.
    virtual std::vector<GradientBand> BuildBands(int offset, int length, int from, int to, int stepLimit) const;
    // The bands of [from, to) of the unrotated pattern, pair after pair.
    virtual void BuildSegments(std::vector<GradientBand>& bands, int length, int from, int to, int stepLimit) const;
    // The bands of [from, to) of one pair's run of the given length from colour a to colour b.
    virtual void BuildSteps(std::vector<GradientBand>& bands, uint32_t colorA, uint32_t colorB, int length, int from,
                            int to, int stepLimit) const;

private:
    std::vector<uint32_t> m_colors;
    bool m_paletteWanted = false;
    std::vector<double> m_weights;
    int m_direction = kLeftToRight;
    float m_scale = 1.0f;
};
