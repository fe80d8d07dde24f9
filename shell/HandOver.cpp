// Parsing and rebuilding the hand-over line.
#include "shell/HandOver.h"

#include "platform/Gbk.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Hands each field to take, at most maxFields of them.
template <class Take>
void ForEachHandOverField(std::string_view line, int maxFields, Take take)
{
    if (maxFields <= 0)
        return;
    int count = 0;
    size_t start = 0;
    while (true) {
        size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            // What follows the last bar is a field even when empty, so an empty line gives one
            // empty field and "a||b" gives three.
            take(line.substr(start));
            return;
        }
        take(line.substr(start, bar - start));
        // At the limit the rest of the line is dropped, not joined to the last field: "1|2|3" with
        // a limit of 2 gives "1" and "2".
        if (++count >= maxFields)
            return;
        start = bar + 1;
    }
}

}  // namespace

// The fields are views into the line, so its text must outlive them.
std::vector<std::string_view> SplitHandOverFields(std::string_view line, int maxFields)
{
    std::vector<std::string_view> fields;
    // Room for a whole hand-over line at once instead of growing field by field.
    fields.reserve(size_t(std::clamp(maxFields, 0, kHandOverMaxFields)));
    ForEachHandOverField(line, maxFields, [&fields](std::string_view field) { fields.push_back(field); });
    return fields;
}

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character; text without digits gives 0. The result is held within the 32-bit range.
int64_t ParseHandOverNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One above the largest int32_t, so that -2147483648 can still be reached; a positive value is
    // cut to 2147483647 at the end.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Cutting after each digit keeps the multiplication by 10 from overflowing, however long
        // the number is.
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return -value;
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : value;
}

namespace {

int32_t ToInt32(std::string_view text)
{
    int64_t value = ParseHandOverNumber(text);
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

}  // namespace

bool ParseHandOverLine(std::string_view line, int32_t defaultPort, HandOverArgs& args)
{
    // Takes off the quotes that BuildRestartLine puts round the line; a line of one quote becomes
    // empty.
    if (!line.empty() && line.front() == '"') {
        line.remove_prefix(1);
        if (!line.empty())
            line.remove_suffix(1);
    }
    // The fields in place: parsing a line needs no list on the heap.
    std::array<std::string_view, kHandOverMaxFields> fields;
    size_t fieldCount = 0;
    // The limit equals the size of the array, so fieldCount cannot run past its end.
    ForEachHandOverField(line, kHandOverMaxFields, [&](std::string_view field) { fields[fieldCount++] = field; });
    if (int(fieldCount) < kHandOverMinFields)
        return false;

    // Starts from the caller's values, so members not set below keep theirs. args is replaced only
    // at the end; a line with too few fields leaves it untouched.
    HandOverArgs parsed = args;
    parsed.gameId = ToInt32(fields[0]);
    parsed.serverHost = std::string(GbkPrefix(fields[1], 31));
    parsed.roomId = ToInt32(fields[2]);
    parsed.lobbyWindow = ParseHandOverNumber(fields[3]);
    parsed.restartValue = ToInt32(fields[4]);
    parsed.myUserId = ToInt32(fields[5]);
    parsed.tableNo = ToInt32(fields[6]);
    parsed.chair = ToInt32(fields[7]);
    parsed.lookerOn = ToInt32(fields[8]);
    parsed.rejoining = 0;
    parsed.windowTitle = fieldCount > 10 ? std::string(GbkPrefix(fields[10], 127)) : std::string();
    // A missing port, one without digits and a 0 all lead to defaultPort.
    int32_t port = fieldCount > 11 ? ToInt32(fields[11]) : 0;
    parsed.serverPort = port != 0 ? port : defaultPort;
    args = std::move(parsed);
    return true;
}

std::string SanitizeHandOverText(std::string_view text)
{
    // Written into room for the whole text and cut to what was kept.
    std::string out(text.size(), '\0');
    size_t kept = 0;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (platform::IsGbkLeadByte(c)) {
            if (i + 1 >= text.size())
                break;  // half a character at the end
            char trail = text[i + 1];
            // The second byte of a GBK character can have the code of a bar, and
            // ForEachHandOverField splits at bytes, so such a character is dropped whole: 0x81
            // 0x7C leaves nothing.
            if (trail != '|' && trail != '"' && trail != '\0') {
                out[kept++] = char(c);
                out[kept++] = trail;
            }
            i += 2;
            continue;
        }
        if (c != '|' && c != '"' && c != '\0')
            out[kept++] = char(c);
        ++i;
    }
    out.resize(kept);
    return out;
}

// Writes twelve fields in the order ParseHandOverLine reads them, with the title as field 10 and
// the port as field 11, counted from 0. Adding or moving a field here means changing the indexes
// there.
std::string BuildRestartLine(const HandOverArgs& args)
{
    std::string line = "\"";
    auto number = [&line](int64_t value) {
        line += std::to_string(value);
        line += '|';
    };
    number(args.gameId);
    // A bar left in the host would shift all the fields after it by one.
    line += SanitizeHandOverText(args.serverHost);
    line += '|';
    number(args.roomId);
    number(args.lobbyWindow);
    number(args.restartValue);
    number(args.myUserId);
    number(args.tableNo);
    number(args.chair);
    // Field 8, read back as lookerOn, is written as 0 whatever args holds. The 1 after it fills
    // field 9, which ParseHandOverLine skips.
    number(0);
    number(1);
    line += SanitizeHandOverText(args.windowTitle);
    line += '|';
    // No bar follows the port, as it would add an empty thirteenth field.
    line += std::to_string(args.serverPort);
    line += '"';
    return line;
}
