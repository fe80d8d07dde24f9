// Reading a card's corner index off the table's picture, as a player does: the card's block of
// the presented picture is stood on end (each of its two ways), and the ink in its top-left
// corner is matched against the corner of every card picture of the deck. A card reads right
// when, both ways up, the nearest match is a card with its own index.
#pragma once

#include "engine/image/PictureInfo.h"
#include "engine/scene/EngineModule.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace card_program_test {

// Dark or red strokes of a card: the pixels whose weakest channel is low. The card's white or
// ivory ground stays above the threshold also where a discard lets 30 % of what lies below show
// through, and the strokes of a card below it do not come through strongly enough to count.
constexpr int kCardInkThreshold = 135;

struct InkMask
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;

    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * size_t(width) + size_t(x)];
    }
    // Turned a quarter clockwise n times.
    InkMask Turned(int quarters) const
    {
        InkMask out = *this;
        for (int turn = 0; turn < ((quarters % 4) + 4) % 4; ++turn) {
            InkMask next{out.height, out.width, std::vector<uint8_t>(out.ink.size())};
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    next.ink[size_t(x) * size_t(next.width) + size_t(out.height - 1 - y)] =
                        out.At(x, y) ? 1 : 0;
            out = std::move(next);
        }
        return out;
    }
};

inline bool IsCardInk(int red, int green, int blue)
{
    return std::min({red, green, blue}) < kCardInkThreshold;
}

// The ink of one frame of a card picture (32-bit), see-through pixels left out.
inline InkMask FrameInk(const PictureFrame& frame)
{
    InkMask mask{frame.width, frame.height,
                 std::vector<uint8_t>(size_t(std::max(0, frame.width * frame.height)))};
    const PictureInfo* picture = CEngineModule::GetPictureInfo(frame.pictureId);
    if (!picture || picture->BytesPerPixel() != 4 || !picture->pixels)
        return {};
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const size_t at =
                (size_t(frame.sourceTop + y) * picture->width + size_t(frame.sourceLeft + x)) * 4;
            if (at + 4 > picture->size)
                return {};
            const uint8_t* pixel = picture->pixels.get() + at;
            const bool clear = pixel[3] == 0 || (pixel[2] == 0xFF && pixel[1] == 0 && pixel[0] == 0xFF);
            mask.ink[size_t(y) * size_t(frame.width) + size_t(x)] =
                !clear && IsCardInk(pixel[2], pixel[1], pixel[0]) ? 1 : 0;
        }
    return mask;
}

// The ink of an area of the presented picture.
inline InkMask ShownInk(const QImage& shown, const QRect& area)
{
    InkMask mask{area.width(), area.height(),
                 std::vector<uint8_t>(size_t(std::max(0, area.width() * area.height())))};
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPoint at = area.topLeft() + QPoint(x, y);
            if (!shown.rect().contains(at))
                continue;
            const QRgb pixel = shown.pixel(at);
            mask.ink[size_t(y) * size_t(area.width()) + size_t(x)] =
                IsCardInk(qRed(pixel), qGreen(pixel), qBlue(pixel)) ? 1 : 0;
        }
    return mask;
}

// Pixels of the corner (the top-left width x height) in which the two masks differ, the best
// of the placements up to two pixels apart (the screen may place a turned card a pixel off).
inline int CornerDistance(const InkMask& shown, const InkMask& reference, int width, int height)
{
    int best = INT_MAX;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int distance = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    distance += shown.At(x + dx, y + dy) != reference.At(x, y) ? 1 : 0;
            best = std::min(best, distance);
        }
    return best;
}

// A deck's pictures as the reader compares them: the upright frames, the corner that holds the
// index, and what counts as the same index (the long cards' points, the poker cards' rank and
// suit).
struct DeckReading
{
    std::vector<InkMask> frames;
    int cornerWidth = 0;
    int cornerHeight = 0;
    std::function<int(int frame)> indexOf;
};

struct CardRead
{
    bool ok = false;
    std::string what; // the frames read each way, for the failure message
};

// Reads the card shown in the area both ways up; ok when both ways the nearest frame carries the
// card's own index.
inline CardRead ReadShownCard(const QImage& shown, const QRect& area, const DeckReading& deck, int frame)
{
    CardRead read{true, {}};
    const InkMask ink = ShownInk(shown, area);
    const bool lying = ink.width > ink.height;
    for (int quarters : lying ? std::vector<int>{1, 3} : std::vector<int>{0, 2}) {
        const InkMask upright = ink.Turned(quarters);
        int best = INT_MAX;
        int bestFrame = -1;
        for (size_t candidate = 0; candidate < deck.frames.size(); ++candidate) {
            const int distance =
                CornerDistance(upright, deck.frames[candidate], deck.cornerWidth, deck.cornerHeight);
            // A tie goes to another index: a corner that reads as two cards reads as neither.
            if (distance < best ||
                (distance == best && deck.indexOf(int(candidate)) != deck.indexOf(frame))) {
                best = distance;
                bestFrame = int(candidate);
            }
        }
        const bool right = bestFrame >= 0 && deck.indexOf(bestFrame) == deck.indexOf(frame);
        read.ok = read.ok && right;
        read.what += " turned " + std::to_string(quarters * 90) + ": reads as frame " +
                     std::to_string(bestFrame) + (right ? "" : " (wrong)") + ";";
    }
    return read;
}

} // namespace card_program_test
