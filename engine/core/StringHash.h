// The three string hashes from which resource ids are made. Each runs over the bytes up to the
// first 0 byte (or the end of the view). RS and JS add every byte as a signed 8-bit value, so a
// GBK byte >= 0x80 adds a negative number; BKDR adds it unsigned. Ids stored in files and sent
// between parts depend on these exact casts.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t HashRS(std::string_view text)
{
    uint32_t a = 63689;
    const uint32_t b = 378551;
    uint32_t hash = 0;
    for (char ch : text) {
        if (ch == 0)
            break;
        hash = hash * a + uint32_t(int32_t(static_cast<signed char>(ch)));
        a *= b;
    }
    return hash & 0x7FFFFFFFu;
}

constexpr uint32_t HashJS(std::string_view text)
{
    uint32_t hash = 1315423911u;
    for (char ch : text) {
        if (ch == 0)
            break;
        hash ^= (hash << 5) + (hash >> 2) + uint32_t(int32_t(static_cast<signed char>(ch)));
    }
    return hash & 0x7FFFFFFFu;
}

// Multiplier 31, and the full 32 bits are kept.
constexpr uint32_t HashBKDR(std::string_view text)
{
    uint32_t hash = 0;
    for (char ch : text) {
        if (ch == 0)
            break;
        hash = hash * 31u + uint32_t(static_cast<unsigned char>(ch));
    }
    return hash;
}
