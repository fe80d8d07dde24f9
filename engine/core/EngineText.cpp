// Text helpers for the markup and resource names.
#include "engine/core/EngineText.h"

#include <climits>
#include <cstdint>

namespace {

// Independent scanners over byte strings that keep no shared state: the lower-casers edit in
// place, while the others only read their input and build a result. The blank set is fixed here,
// so it does not follow the locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void LowercaseAscii(char* text)
{
    if (!text)
        return;
    for (char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // A lead byte right before the terminator has no second byte; skipping one here would
            // carry p past the end of the string.
            if (p[1] == 0)
                break;
            ++p;
        } else if (c >= 'A' && c <= 'Z') {
            *p = char(c - 'A' + 'a');
        }
    }
}

void LowercaseAscii(std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            break;
        if (c >= 0x80) {
            if (i + 1 >= text.size() || text[i + 1] == 0)
                break;
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            text[i] = char(c - 'A' + 'a');
        }
    }
}

int ParseInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the 64-bit value from overflowing on long input. The cap
        // is one above INT_MAX so that "-2147483648" still negates to exactly INT_MIN, while
        // "2147483648" ends as INT_MAX below.
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

std::string StripQuotes(std::string_view text)
{
    size_t first = text.find('"');
    size_t last = text.rfind('"');
    // Covers no quote at all as well as a single one, where both searches return the same
    // position.
    if (first == std::string_view::npos || first == last)
        return std::string(text);
    return std::string(text.substr(first + 1, last - first - 1));
}

int SplitList(std::string_view text, std::vector<std::string>& list)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            list.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // For "a,,b," the loop adds "a", "" and "b", and start then equals the size, so nothing
    // follows.
    if (start < text.size())
        list.emplace_back(text.substr(start));
    return int(list.size());
}
