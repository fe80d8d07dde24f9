// Named 256-colour palettes from .quad files: 32 bytes name, 16-bit entry count, count x R,G,B.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CQuadPalette
{
public:
    static constexpr size_t kNameBytes = 32;
    static constexpr int kMaxColours = 256;

    // Accepted only for a path whose extension is exactly ".quad". False (logged) when the file
    // cannot be read or is malformed; the palette is then left as it was.
    bool LoadFile(std::string_view path);
    // The same from bytes already read. A count above 256 is clamped to 256; colour bytes that the
    // file does not hold make it malformed.
    bool LoadMemory(std::span<const uint8_t> bytes);
    // Count clamped to 0..256; colours holds at least count x 3 bytes.
    void SetColours(const uint8_t* colours, int count, std::string_view name);

    // 256 entries R, G, B (zero past the count).
    const uint8_t* GetColours() const { return m_Colours.data(); }
    int GetCount() const { return m_Count; }
    const std::string& GetName() const { return m_Name; }

    // Index of the nearest entry to a 0x00BBGGRR colour by the sum of absolute cubed channel
    // differences: an exact match wins at once, else the first smallest distance below
    // 1,000,000, else 0.
    int NearestIndex(uint32_t colour) const;

private:
    std::string m_Name;  // at most 32 bytes, up to the first 0
    std::array<uint8_t, kMaxColours * 3> m_Colours{};
    int32_t m_Count = 0;
};
