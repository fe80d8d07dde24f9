// The round log's lines and the result box's layout.
#include "game/RoundResultText.h"

#include "platform/Gbk.h"

#include <cstdarg>
#include <cstdio>

namespace round_result {

namespace {

// The grid WinningHandCards walks: up to eight columns of four cards. Its row numbers run 1 to 4,
// while ColumnCard takes 0 to 3, hence the "- 1" in each call.
constexpr int kBoxColumns = 8;
constexpr int kColumnRows = 4;

}  // namespace

// Runs vsnprintf twice: once without a buffer to learn the length, then into a string of that
// size. The format attribute on the declaration lets the compiler check arguments, so a
// std::string must be passed through c_str().
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up the list it is given, so it gets a copy and the writing call gets
    // the untouched original.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A length of 0 or a negative error result leaves the string empty. Otherwise one extra byte
    // makes room for the terminator vsnprintf writes, and the second resize drops it again.
    if (needed > 0) {
        out.resize(size_t(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(needed));
    }
    va_end(args);
    return out;
}

std::string ScoreLine(int32_t round, int32_t baseScore, int32_t baseSilver)
{
    return Format(GBK_TEXT("【第%d局】基础分：<c=255>%d  <c=0>基础银：<c=255>%d 两\r\n").c_str(), round, baseScore,
                  baseSilver);
}

std::string BankerFlipLine(int32_t round, const std::string& name, int points)
{
    return Format(GBK_TEXT("【第%d局】翻庄：<c=255>%s <c=0>叫庄：<c=255>%d\r\n").c_str(), round, name.c_str(), points);
}

std::string BankerLine(int32_t round, const std::string& name)
{
    return Format(GBK_TEXT("【第%d局】庄：<c=255>%s\r\n").c_str(), round, name.c_str());
}

std::string DrawGameLine(int32_t round) { return Format(GBK_TEXT("【第%d局】黄牌！\r\n\r\n").c_str(), round); }

// Puts a comma after each name and removes the last one: "A" and "B" become "A,B," and then "A,B".
// The byte removed is that comma, so a double-byte GBK character at the end of a name is not cut.
// With no names there is nothing to pop, and the result is empty.
std::string JoinNames(std::span<const std::string> names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += name + ",";
    if (!joined.empty())
        joined.pop_back();
    return joined;
}

std::string WinLine(int32_t round, bool selfDrawn, const std::string& winners)
{
    // Binding to a const reference keeps the chosen text alive until Format has used it, even if
    // it is a temporary.
    const std::string& format = selfDrawn ? GBK_TEXT("【第%d局】自摸：<c=255>%s \r\n\r\n")
                                          : GBK_TEXT("【第%d局】胡：<c=255>%s \r\n\r\n");
    return Format(format.c_str(), round, winners.c_str());
}

std::vector<BoxCard> WinningHandCards(const CSeatResultView& seat)
{
    std::vector<BoxCard> cards;
    for (int column = 0; column < kBoxColumns; ++column) {
        // Row 1 always sits at the same height; a full column packs its rows closer.
        const bool full = seat.ColumnCard(column, kColumnRows - 1) != kNoCard;
        // Both spacings put row 1 at y 133: 79 + 3 * 18 when the column is full, 61 + 3 * 24 when
        // it is not. Change top and step together or the bottom row will shift.
        const int32_t top = full ? 79 : 61;
        const int32_t step = full ? 18 : 24;
        const int completing = seat.CompletingRow(column);
        // Goes from the highest row down to row 1, so a lower card comes later in the list. At 126
        // pixels high the cards overlap, and list order decides which one covers the other when
        // they are drawn in turn.
        for (int row = kColumnRows; row >= 1; --row) {
            const LongCardId id = seat.ColumnCard(column, row - 1);
            if (!IsLongCardId(id))
                continue;
            cards.push_back({42 + 40 * column, top + step * (kColumnRows - row), id, row == completing});
        }
    }
    return cards;
}

std::vector<BoxText> FanItemTexts(const CSeatResultView& seat)
{
    const uint32_t flags = seat.Flags();
    std::vector<std::string> items;
    if (flags & SeatResultFlags::kHeavenWin)
        items.push_back(GBK_TEXT("天胡: 3番"));
    if (flags & SeatResultFlags::kEarthWin)
        items.push_back(GBK_TEXT("地胡: 2番"));
    if (const int32_t count = seat.FourInOneAllRedCount(); count > 0)
        items.push_back(Format(GBK_TEXT("四归一（全红）: %d番   ").c_str(), count));
    if (const int32_t count = seat.FourInOneCount(); count > 0)
        items.push_back(Format(GBK_TEXT("四归一: %d番").c_str(), count));
    if (const int32_t count = seat.PengAllRedCount(); count > 0)
        items.push_back(Format(GBK_TEXT("碰（全红）: %d番").c_str(), count));
    // Kept as UTF-8 literals and converted only when the flag is set. The order of this table is
    // the order on screen.
    static const struct
    {
        uint32_t flag;
        const char* text;
    } flagged[] = {
        {0x2000000, "栓人: 1番"}, {0x4000000, "赶鞭: 1番"},  {0x10000000, "望天: 1番"},
        {0x40000000, "回本人: 1番"}, {0x20000000, "闯鬼: 2番"}, {SeatResultFlags::kSelfDrawn, "自摸: 1番"},
    };
    for (const auto& item : flagged)
        if (flags & item.flag)
            items.push_back(platform::Utf8ToGbk(item.text));

    std::vector<BoxText> texts;
    // Places go by position among the items found, so an absent item leaves no gap: items 0 and 1
    // stand at y 287 in the left and right columns, item 2 at y 310 on the left.
    for (size_t b = 0; b < items.size(); ++b)
        texts.push_back({b % 2 == 0 ? 45 : 205, 287 + 23 * int32_t(b / 2), kWhite, items[b]});
    return texts;
}

BoxText FanTotalText(const CSeatResultView& seat, int winner)
{
    int64_t total = seat.FanTotal(winner);
    // Piao and bao are read from the winner's end flags, the cap from the seat result's own flags.
    // A total of 7 with both piao and bao shows as 5; the cap only adds a word and does not limit
    // the number.
    const uint32_t endFlags = seat.EndSeatFlags(winner);
    if (endFlags & SeatFlags::kPiao)
        --total;
    if (endFlags & SeatFlags::kBao)
        --total;
    const bool capped = (seat.Flags() & SeatResultFlags::kCapReached) != 0;
    const std::string& format = capped ? GBK_TEXT("合计：%lld番 (封顶)") : GBK_TEXT("合计：%lld番");
    return {160, 355, kRed, Format(format.c_str(), static_cast<long long>(total))};
}

std::vector<BoxText> SeatRowTexts(int seat, const std::string& name, int32_t scoreChange, int32_t silverChange)
{
    // Rows are 23 pixels apart, so seat 0 stands at 416 and seat 3 at 485. SeatRowMarks uses the
    // same formula and must change along with this one.
    const int32_t y = 416 + 23 * seat;
    std::vector<BoxText> texts;
    texts.push_back({80, y, kWhite, name});
    // A change is signed and coloured by its own sign; a 0 stands where the digits of a signed
    // number would start.
    auto change = [&](int32_t x, int32_t value) {
        if (value > 0)
            texts.push_back({x, y, kRed, Format("+%d", value)});
        else if (value < 0)
            texts.push_back({x, y, kWhite, Format("%d", value)});
        else
            texts.push_back({x + 8, y, kWhite, "0"});
    };
    change(194, scoreChange);
    change(289, silverChange);
    return texts;
}

std::vector<BoxMark> SeatRowMarks(int seat, uint32_t endFlags)
{
    // Ten pixels above the row's text, as the picture is taller than the line.
    const int32_t y = 416 + 23 * seat - 10;
    std::vector<BoxMark> marks;
    const bool bao = (endFlags & SeatFlags::kBao) != 0;
    if (bao)
        marks.push_back({50, y, GBK_TEXT("结算报")});
    // Piao takes the place at 50 when it is alone and moves left to 30 when bao already stands
    // there.
    if (endFlags & SeatFlags::kPiao)
        marks.push_back({bao ? 30 : 50, y, GBK_TEXT("结算漂")});
    return marks;
}

}  // namespace round_result
