// The gradient painter: bands from pegs and weights, rotation, and the fill by direction.
#include "shell/controls/GradientFill.h"

#include "shell/controls/ControlSupport.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// Turns colour pegs into solid bands and paints them one after another. Draw works out the length
// along the direction and calls BuildBands, which gets the unrotated pattern from BuildSegments,
// which in turn calls BuildSteps for each pair of neighbouring pegs. A band stores no position, so
// the order in the vector matters and every reader adds up lengths to find its place. Without pegs
// no bands come out and nothing is painted.
int Channel(uint32_t color, int shift) { return int((color >> shift) & 0xFF); }

// Larger rectangles are painted only up to this length; nothing on screen is this long.
constexpr int kMaxLength = 1 << 16;

}  // namespace

CGradientFill::~CGradientFill() = default;

void CGradientFill::SetColors(std::span<const uint32_t> colors)
{
    m_colors.assign(colors.begin(), colors.begin() + std::min(colors.size(), kMaxPegs));
    for (uint32_t& color : m_colors)
        color &= 0x00FFFFFF;
    // Weights are percentages, one per pair of neighbours: five pegs give four weights of 25.
    // Below two pegs there are none, and BuildSegments returns before it would read one.
    m_weights.clear();
    if (m_colors.size() >= 2)
        m_weights.assign(m_colors.size() - 1, 100.0 / double(m_colors.size() - 1));
}

void CGradientFill::SetScale(float scale)
{
    // The negated test also catches NaN, which fails the comparison and so ends up at 1/16.
    if (!(scale >= 1.0f / 16.0f))
        scale = 1.0f / 16.0f;
    m_scale = std::min(scale, 16.0f);
}

void CGradientFill::BuildSteps(std::vector<GradientBand>& bands, uint32_t colorA, uint32_t colorB, int length,
                               int from, int to, int stepLimit) const
{
    if (length <= 0)
        return;
    const int redA = Channel(colorA, 0), greenA = Channel(colorA, 8), blueA = Channel(colorA, 16);
    const int redB = Channel(colorB, 0), greenB = Channel(colorB, 8), blueB = Channel(colorB, 16);
    // One step per unit of the channel that changes most, capped by the limit and by the pixels,
    // so no band is empty before clipping. Red 0 to 10 over 4 pixels gives reds 0, 2, 5 and 7; the
    // end colour is left for the next pair to start with.
    int steps = std::max({std::abs(redB - redA), std::abs(greenB - greenA), std::abs(blueB - blueA)});
    if (stepLimit > 0)
        steps = std::min(steps, stepLimit);
    steps = std::max(std::min(steps, length), 1);
    for (int k = 0; k < steps; ++k) {
        // Each start equals the previous end, so rounding leaves no gaps: 10 pixels in 3 steps are
        // cut at 3 and 6. The 64-bit product keeps a long run from overflowing.
        const int start = int(int64_t(k) * length / steps);
        const int end = k == steps - 1 ? length : int(int64_t(k + 1) * length / steps);
        const int clippedStart = std::max(start, from);
        const int clippedEnd = std::min(end, to);
        if (clippedStart >= clippedEnd)
            continue;
        const uint32_t color = controls::MakeColorRef(redA + k * (redB - redA) / steps,
                                                      greenA + k * (greenB - greenA) / steps,
                                                      blueA + k * (blueB - blueA) / steps);
        bands.push_back({color, clippedEnd - clippedStart});
    }
}

void CGradientFill::BuildSegments(std::vector<GradientBand>& bands, int length, int from, int to, int stepLimit) const
{
    if (m_colors.empty() || length <= 0)
        return;
    if (m_colors.size() == 1) {
        const int start = std::max(from, 0);
        const int end = std::min(to, length);
        if (start < end)
            bands.push_back({m_colors.front(), end - start});
        return;
    }
    int segmentStart = 0;
    double share = 0.0;
    for (size_t i = 0; i + 1 < m_colors.size(); ++i) {
        share += m_weights[i] * 0.01 * double(length);
        // The last pair always ends at the full length, so rounding leaves no pixel uncovered.
        // Three pegs over 101 pixels reach 50.5 after the first pair, giving runs of 50 and 51.
        int segmentEnd = i + 2 == m_colors.size() ? length : std::clamp(int(share), segmentStart, length);
        const int localFrom = std::max(from - segmentStart, 0);
        const int localTo = std::min(to, segmentEnd) - segmentStart;
        if (localFrom < localTo)
            BuildSteps(bands, m_colors[i], m_colors[i + 1], segmentEnd - segmentStart, localFrom, localTo, stepLimit);
        segmentStart = segmentEnd;
    }
}

std::vector<GradientBand> CGradientFill::BuildBands(int offset, int length, int from, int to, int stepLimit) const
{
    std::vector<GradientBand> bands;
    if (length <= 0)
        return bands;
    from = std::max(from, 0);
    to = std::min(to, length);
    if (from >= to)
        return bands;
    // The remainder keeps the sign of the offset, hence the correction below: -30 in a length of
    // 100 becomes 70.
    offset %= length;
    if (offset < 0)
        offset += length;
    if (offset == 0) {
        BuildSegments(bands, length, from, to, stepLimit);
        return bands;
    }
    // The pattern cut at the offset with its front part moved behind the rest.
    std::vector<GradientBand> whole;
    // The caller's range counts in the rotated pattern, so the whole pattern is built here and
    // clipped only after the rotation.
    BuildSegments(whole, length, 0, length, stepLimit);
    std::vector<GradientBand> rotated;
    rotated.reserve(whole.size() + 1);
    std::vector<GradientBand> front;
    int position = 0;
    for (const GradientBand& band : whole) {
        const int end = position + band.length;
        if (end <= offset) {
            front.push_back(band);
        } else if (position >= offset) {
            rotated.push_back(band);
        } else {
            // The band lying across the cut is split in two: bands of 4, 4 and 4 with an offset of
            // 6 come out as 2, 4, 4 and 2.
            front.push_back({band.color, offset - position});
            rotated.push_back({band.color, end - offset});
        }
        position = end;
    }
    rotated.insert(rotated.end(), front.begin(), front.end());
    // Only the wanted range.
    position = 0;
    for (const GradientBand& band : rotated) {
        const int start = std::max(position, from);
        const int end = std::min(position + band.length, to);
        if (start < end)
            bands.push_back({band.color, end - start});
        position += band.length;
    }
    return bands;
}

void CGradientFill::Draw(QPainter& painter, int left, int top, int right, int bottom, int offset, int bandLimit)
{
    if (m_colors.empty() || right <= left || bottom <= top)
        return;
    const QPaintDevice* device = painter.device();
    const QRect whole(left, top, right - left, bottom - top);
    if (device && device->depth() < 8) {
        painter.fillRect(whole, controls::ToQColor(m_colors.front()));
        return;
    }
    const bool vertical = m_direction == kTopToBottom || m_direction == kBottomToTop;
    const int length = std::min(vertical ? bottom - top : right - left, kMaxLength);
    // The scale changes the pattern's length, not the rectangle's. At 0.5 a side of 200 gets 100
    // pixels of bands and the rest stays unpainted; at 2 the pattern is 400 long and is cut at the
    // edge.
    const int scaled = std::clamp(int(double(length) * double(m_scale)), 0, kMaxLength);
    const int to = bandLimit == -1 ? scaled : std::min(bandLimit, scaled);
    // Qt draws on true-colour surfaces only, so there is never a palette to share.
    const std::vector<GradientBand> bands = BuildBands(offset, scaled, 0, to, kUnlimitedSteps);
    int position = 0;
    for (const GradientBand& band : bands) {
        QRect area;
        switch (m_direction) {
        case kTopToBottom:
            area = QRect(left, top + position, right - left, band.length);
            break;
        case kBottomToTop:
            area = QRect(left, bottom - position - band.length, right - left, band.length);
            break;
        case kRightToLeft:
            area = QRect(right - position - band.length, top, band.length, bottom - top);
            break;
        default:
            area = QRect(left + position, top, band.length, bottom - top);
            break;
        }
        painter.fillRect(area.intersected(whole), controls::ToQColor(band.color));
        position += band.length;
        if (position >= length)
            break;
    }
}
