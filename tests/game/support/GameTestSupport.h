// Helpers of the game tests: catching log lines, building record images, naming cards by kind.
#pragma once

#include "engine/core/EngineLog.h"
#include "game/CardModel.h"
#include "game/HandSort.h"
#include "platform/ByteView.h"

#include <cstdint>
#include <string>
#include <vector>

// Collects the log lines written while it lives.
class CLogCapture
{
public:
    CLogCapture()
    {
        SetEngineLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~CLogCapture() { SetEngineLogSink(nullptr); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    bool Contains(std::string_view text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> lines;
};

// A zero-filled record image with little-endian writes.
class CRecordImage
{
public:
    explicit CRecordImage(size_t size) : bytes(size, 0) {}
    CRecordImage& Put(size_t offset, int32_t value)
    {
        platform::ByteWriter(bytes.data(), bytes.size()).PutI32(offset, value);
        return *this;
    }
    CRecordImage& Fill(size_t offset, size_t ints, int32_t value)
    {
        for (size_t i = 0; i < ints; ++i)
            Put(offset + 4 * i, value);
        return *this;
    }
    int32_t Get(size_t offset) const { return platform::ByteReader(bytes.data(), bytes.size()).I32(offset); }
    std::vector<uint8_t> bytes;
};

// Copy c (0..3) of kind k.
constexpr LongCardId Card(int kind, int copy = 0) { return kind + kLongCardKinds * copy; }

// A hand of the given ids with handles 1, 2, 3... in order.
inline std::vector<HandCard> MakeHand(const std::vector<LongCardId>& ids)
{
    std::vector<HandCard> hand;
    for (size_t i = 0; i < ids.size(); ++i)
        hand.push_back({uint32_t(i + 1), ids[i]});
    return hand;
}

// The kinds of each grid column, bottom first.
inline std::vector<std::vector<int>> ColumnKinds(const HandGrid& grid)
{
    std::vector<std::vector<int>> columns;
    for (int c = 0; c < grid.columnCount; ++c) {
        std::vector<int> kinds;
        for (int r = 0; r < grid.columns[size_t(c)].count; ++r)
            kinds.push_back(CardKind(grid.columns[size_t(c)].cards[size_t(r)].id));
        columns.push_back(kinds);
    }
    return columns;
}
