// .quad palette files.
#include "engine/image/QuadPalette.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EnginePath.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

bool CQuadPalette::LoadFile(std::string_view path)
{
    // The original compared the extension case-sensitively; files named ".QUAD" are not palettes.
    if (GetFileExt(path) != ".quad") {
        WriteLog("quad: %.*s is not a .quad file", int(path.size()), path.data());
        return false;
    }
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return false;
    return LoadMemory({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
}

bool CQuadPalette::LoadMemory(std::span<const uint8_t> bytes)
{
    platform::ByteReader file(bytes);
    if (!file.Has(0, kNameBytes + 2)) {
        WriteLog("quad: file of %zu bytes is too short for its header", bytes.size());
        return false;
    }
    int count = file.U16(kNameBytes);
    if (count > kMaxColours) {
        WriteLog("quad: %d entries clamped to %d", count, kMaxColours);
        count = kMaxColours;
    }
    std::string_view colours = file.Bytes(kNameBytes + 2, size_t(count) * 3);
    // A count of zero also gives an empty view but is a valid, empty palette, so only a positive
    // count makes this an error.
    if (count > 0 && colours.empty()) {
        WriteLog("quad: %d entries need %d bytes, the file holds %zu", count, count * 3,
                 bytes.size() - (kNameBytes + 2));
        return false;
    }
    // A name that fills all 32 bytes has no terminator in the file; it ends with the field.
    SetColours(reinterpret_cast<const uint8_t*>(colours.data()), count, file.CString(0, kNameBytes));
    return true;
}

void CQuadPalette::SetColours(const uint8_t* colours, int count, std::string_view name)
{
    count = std::clamp(count, 0, kMaxColours);
    // Clearing first removes entries of a longer earlier palette. It also means colours must not
    // point into this palette's own array, as they would be zeroed before the copy. Null colours
    // give an empty palette that still takes the name.
    m_Colours.fill(0);
    if (colours && count > 0)
        std::memcpy(m_Colours.data(), colours, size_t(count) * 3);
    m_Count = colours ? count : 0;
    m_Name = std::string(name.substr(0, std::min(name.size(), kNameBytes)));
    size_t nul = m_Name.find('\0');
    if (nul != std::string::npos)
        m_Name.resize(nul);
}

int CQuadPalette::NearestIndex(uint32_t colour) const
{
    const int a = int(colour & 0xFF);
    const int b = int((colour >> 8) & 0xFF);
    const int c = int((colour >> 16) & 0xFF);
    int best = 0;
    // This start value is also a cut-off: a difference of 99 in one channel gives 970,299 and can
    // win, while 100 gives exactly 1,000,000 and cannot.
    int bestDistance = 1000000;
    for (int i = 0; i < m_Count; ++i) {
        int da = a - m_Colours[size_t(i) * 3];
        int db = b - m_Colours[size_t(i) * 3 + 1];
        int dc = c - m_Colours[size_t(i) * 3 + 2];
        // Each cube is made positive by itself, or differences of 10 and -10 would cancel out and
        // pass for an exact match. The largest sum, 3 x 255 cubed or 49,744,125, fits in an int.
        int distance = std::abs(da * da * da) + std::abs(db * db * db) + std::abs(dc * dc * dc);
        if (distance == 0)
            return i;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
