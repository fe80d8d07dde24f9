// Field access for the lobby's records and the table-data block.
#include "shell/GameRecords.h"

#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <cstring>

// Reads and writes the lobby's records as byte images at fixed offsets, and converts the whole
// table-data block and the small leave and exit messages. Assign copies an image in and, where the
// record has text fields, seals them through SealText, which like GetText relies on GbkPrefix to
// cut on a whole character. LobbyTableData::Parse checks counts and length before it touches any
// member, then fills its records through Assign. Input that is too short is refused with false and
// changes no record.
std::string_view GbkPrefix(std::string_view text, size_t maxBytes)
{
    size_t limit = std::min(text.size(), maxBytes);
    size_t i = 0;
    while (i < limit) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t width = platform::IsGbkLeadByte(c) ? 2 : 1;
        // With two ASCII bytes, one double-byte character and a limit of 3, i is 2 here and 2 + 2
        // exceeds 3, so two bytes are kept.
        if (i + width > limit)
            break;
        i += width;
    }
    return text.substr(0, i);
}

template <size_t N>
int32_t CFixedRecord<N>::GetInt(size_t offset) const
{
    return platform::ByteReader(m_bytes.data(), N).I32(offset);
}

template <size_t N>
void CFixedRecord<N>::SetInt(size_t offset, int32_t value)
{
    platform::ByteWriter(m_bytes.data(), N).PutI32(offset, value);
}

template <size_t N>
std::string CFixedRecord<N>::GetText(size_t offset, size_t fieldSize) const
{
    std::string raw = platform::ByteReader(m_bytes.data(), N).CString(offset, fieldSize);
    // A field filled to its last byte has no room for its terminator: one byte less is kept.
    size_t room = fieldSize ? fieldSize - 1 : 0;
    // A 16-byte field filled with eight double-byte characters has room for 15 bytes, and the cut
    // on a whole character leaves seven of them, 14 bytes.
    return std::string(GbkPrefix(raw, room));
}

template <size_t N>
void CFixedRecord<N>::SetText(size_t offset, std::string_view text, size_t fieldSize)
{
    platform::ByteWriter(m_bytes.data(), N).PutCString(offset, text, fieldSize);
}

template <size_t N>
void CFixedRecord<N>::SealText(size_t offset, size_t fieldSize)
{
    // Compares with N - offset instead of adding offset and fieldSize, so the sum cannot overflow;
    // offset > N is tested first to keep the subtraction from wrapping. The memset below relies on
    // this check.
    if (fieldSize == 0 || offset > N || fieldSize > N - offset)
        return;
    std::string raw = platform::ByteReader(m_bytes.data(), N).CString(offset, fieldSize);
    std::string_view kept = GbkPrefix(raw, fieldSize - 1);
    if (kept.size() == raw.size())
        return;
    // Cut: clear the rest of the field so the terminator is inside it.
    std::memset(m_bytes.data() + offset + kept.size(), 0, fieldSize - kept.size());
}

// The member templates are defined in this file, so each record size needs its instantiation here;
// a record of a new size would otherwise fail to link.
template class CFixedRecord<kPlayerInfoSize>;
template class CFixedRecord<kRoomInfoSize>;
template class CFixedRecord<kTableInfoSize>;

bool PlayerInfo::Assign(std::span<const uint8_t> bytes)
{
    // Longer input is accepted and its tail ignored.
    if (bytes.size() < kSize)
        return false;
    std::copy_n(bytes.begin(), kSize, m_bytes.begin());
    // These offsets and sizes repeat those of Name, NickName, LevelName and WatchedName; they must
    // change together, and a new text field needs its own call here.
    SealText(20, 32);
    SealText(52, 16);
    SealText(88, 16);
    SealText(192, 32);
    return true;
}

std::string PlayerInfo::DisplayName() const
{
    std::string name = Name();
    std::string nick = NickName();
    if (nick.empty())
        return name;
    return name + "[" + nick + "]";
}

bool RoomInfo::Assign(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kSize)
        return false;
    std::copy_n(bytes.begin(), kSize, m_bytes.begin());
    SealText(20, 64);
    SealText(84, 64);
    SealText(148, 64);
    SealText(212, 64);
    return true;
}

// No sealing here, as TableInfo reads no text. Its counts are copied as they came; Parse is what
// checks their range.
bool TableInfo::Assign(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kSize)
        return false;
    std::copy_n(bytes.begin(), kSize, m_bytes.begin());
    return true;
}

bool LobbyTableData::Parse(std::span<const uint8_t> payload, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // The first 620 bytes must be there before the counts can be read.
    if (payload.size() < kTableDataPlayersOffset)
        return fail("table data shorter than its room and table records");
    platform::ByteReader reader(payload);
    // The same words as TableInfo's SeatedCount and LookerOnCount, read straight from the payload
    // so that a refused block leaves the previous contents in place.
    int32_t seatedCountRead = reader.I32(kRoomInfoSize + 8);
    int32_t lookerCountRead = reader.I32(kRoomInfoSize + 12);
    if (seatedCountRead < 0 || seatedCountRead > kMaxSeated)
        return fail("seated count out of range");
    if (lookerCountRead < 0 || lookerCountRead > kMaxLookerOns)
        return fail("looker-on count out of range");
    // Two seated players and one looker-on need 620 + 3 * 320 = 1580 bytes. The range checks above
    // keep the sum between 0 and 72, so the product stays small.
    size_t needed = kTableDataPlayersOffset + kPlayerInfoSize * size_t(seatedCountRead + lookerCountRead);
    if (payload.size() < needed)
        return fail("table data shorter than its records");

    // The results of Assign are not tested, since each subspan has exactly the record's size and
    // the length is already checked.
    room.Assign(payload.subspan(0, kRoomInfoSize));
    table.Assign(payload.subspan(kRoomInfoSize, kTableInfoSize));
    // Empties the slots beyond the new counts too, which could still hold players of an earlier
    // block.
    for (auto& record : seated)
        record.Clear();
    for (auto& record : lookerOns)
        record.Clear();
    size_t offset = kTableDataPlayersOffset;
    for (int i = 0; i < seatedCountRead; ++i, offset += kPlayerInfoSize)
        seated[size_t(i)].Assign(payload.subspan(offset, kPlayerInfoSize));
    // Goes on from the offset the seated loop reached: after two seated players the looker-ons
    // start at 620 + 640 = 1260.
    for (int i = 0; i < lookerCountRead; ++i, offset += kPlayerInfoSize)
        lookerOns[size_t(i)].Assign(payload.subspan(offset, kPlayerInfoSize));
    seatedCount = seatedCountRead;
    lookerOnCount = lookerCountRead;
    return true;
}

bool PlayerLeftInfo::Decode(std::span<const uint8_t> bytes, PlayerLeftInfo& out)
{
    if (bytes.size() < kSize)
        return false;
    platform::ByteReader reader(bytes);
    // Read as unsigned, so a handle with its top bit set is not sign-extended to a negative
    // number.
    out.lobbyWindow = int64_t(reader.U32(0));
    out.userId = reader.I32(4);
    out.tableNo = reader.I32(8);
    out.chair = reader.I32(12);
    return true;
}

std::array<uint8_t, kGameExitReportSize> GameExitReport::Encode() const
{
    // Zero-filled because only the first nine words, 36 bytes, are written; the other 152 bytes go
    // out as zeros.
    std::array<uint8_t, kGameExitReportSize> bytes{};
    platform::ByteWriter writer(bytes.data(), bytes.size());
    // The window travels in one 32-bit word, as the lobby reads it.
    writer.PutU32(0, uint32_t(uint64_t(gameWindow)));
    writer.PutI32(4, myUserId);
    writer.PutI32(8, tableNo);
    writer.PutI32(12, chair);
    writer.PutI32(16, requiredMajor);
    writer.PutI32(20, lookerOn);
    writer.PutI32(24, droppedWhilePlaying);
    writer.PutI32(28, gameId);
    writer.PutI32(32, requiredMinor);
    return bytes;
}
