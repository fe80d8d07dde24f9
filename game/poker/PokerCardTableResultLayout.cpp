// The poker result box's arithmetic.
#include "game/poker/PokerCardTableResultLayout.h"

#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <string>

namespace {

// Works out where the parts of the result box and the undealt row go, and returns them as plain
// lists in the order they are to be drawn. The caller fetches the pictures and does the drawing,
// so these functions need no table or screen. PutSeatResultFanCount is the exception: it changes
// the store by rebuilding the whole record.
constexpr size_t kFanCountOffset = 148;
constexpr uint32_t kPositiveColour = 0xFFFF;
constexpr uint32_t kOtherColour = 0;

// A gain gets a plus sign and its own colour, while a loss brings its minus from the conversion. A
// zero is moved 8 to the right, so in the column at 155 it starts at 163.
void AddChange(std::vector<PokerBoxText>& out, int32_t x, int32_t y, int32_t change)
{
    if (change > 0)
        out.push_back({x, y, kPositiveColour, "+" + std::to_string(change)});
    else if (change < 0)
        out.push_back({x, y, kOtherColour, std::to_string(change)});
    else
        out.push_back({x + 8, y, kOtherColour, "0"});
}

}  // namespace

std::vector<PokerBoxCard> PokerWinningHandCards(const CPokerSeatResultView& result)
{
    static constexpr int32_t kRowY[4] = {150, 126, 102, 78};  // rows 1..4
    std::vector<PokerBoxCard> cards;
    for (int column = 0; column < kPokerWinColumns; ++column) {
        const int completing = result.CompletingRow(column);
        // Goes from the top row down, so each lower card is drawn over the one above. Rows are 24
        // apart and cards 96 high, which leaves a 24 high strip of a covered card visible.
        for (int row = 4; row >= 1; --row) {
            const PokerCardId id = result.ColumnCard(column, row - 1);
            if (!IsPokerCardId(id))
                continue;
            // Rows count from 1 here and in CompletingRow, but from 0 in ColumnCard and kRowY.
            // Column 2, row 3 lands at x = 40 + 70 = 110, y = 102.
            cards.push_back({40 + 35 * column, kRowY[row - 1], id, row == completing});
        }
    }
    return cards;
}

std::vector<PokerBoxMark> PokerResultFlagPictures(int32_t fanCount, uint32_t flags)
{
    std::vector<PokerBoxMark> marks;
    if (fanCount <= 0)
        return marks;
    const struct
    {
        uint32_t flag;
        const char* picture;
    } pictures[] = {
        {PokerResultFlags::kHeavenWalk, "天走"},
        {PokerResultFlags::kEarthTake, "接地"},
        {PokerResultFlags::kAllRed, "全红"},
        {PokerResultFlags::kAllBlack, "全黑"},
    };
    // The place comes from the number of pictures already added, so unset flags leave no gap: the
    // first set flag stands at 35, the second at 120, the third at 205.
    auto add = [&marks](const char* picture) {
        marks.push_back({35 + 85 * int32_t(marks.size()), 195, picture});
    };
    for (const auto& picture : pictures)
        if (flags & picture.flag)
            add(picture.picture);
    // A count equal to the cap does not get the picture; it must be above it.
    if (fanCount > kPokerFanCap)
        add("封顶");
    return marks;
}

std::vector<PokerBoxText> PokerSeatRowTexts(int seat, const std::string& name, int32_t scoreChange,
                                            int32_t silverChange)
{
    // Rows are 23 apart, from 300 for seat 0 to 369 for seat 3.
    const int32_t y = 300 + 23 * seat;
    std::vector<PokerBoxText> texts;
    texts.push_back({30, y, kOtherColour, name});
    AddChange(texts, 155, y, scoreChange);
    AddChange(texts, 250, y, silverChange);
    return texts;
}

EnginePoint PokerUndealtCardPos(int32_t w, int32_t h, int j, int n)
{
    // The middle of the row is w / 2 + 16 for any n, the same x the frame is given. With w = 1024
    // and n = 5 the cards run from 480 to 576, around 528.
    return EnginePoint{w / 2 + 24 * j - 12 * n + 28, h / 3 + 96};
}

std::string PokerUndealtFrameName(int n)
{
    static const char* const frames[kPokerRevealedUndealt] = {"72 96", "96 96", "119 96", "143 96", "167 96"};
    return n >= 1 && n <= kPokerRevealedUndealt ? frames[n - 1] : "";
}

bool PutSeatResultFanCount(CGameStateStore& store, int32_t fanCount)
{
    const std::span<const uint8_t> head = store.GetRoundResult();
    const std::span<const uint8_t> seat = store.GetSeatResult();
    if (seat.size() < kFanCountOffset + 4)
        return false;
    std::vector<uint8_t> record(head.begin(), head.end());
    // The store takes the round result and the seat result as one record, so both are copied and
    // the offset is counted from where the seat part begins.
    const size_t seatStart = record.size();
    record.insert(record.end(), seat.begin(), seat.end());
    platform::ByteWriter(std::span<uint8_t>(record).subspan(seatStart)).PutI32(kFanCountOffset, fanCount);
    if (store.SetRoundResult(record) < 1) {
        GameLog("fan count could not be written back");
        return false;
    }
    return true;
}
