// The record views' reads that are not one field.
#include "game/NotifyRecords.h"

#include "game/CardConnection.h"

// Copies a record out as consecutive four-byte ints, and reads steal-result cards at offsets taken
// from the deck's protocol.
void CRecordView::CopyInts(std::span<int32_t> out) const
{
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = Int(4 * i);
}

CStealResultView::CStealResultView(std::span<const uint8_t> bytes, const CardProtocol& protocol)
    : CNotifyView(bytes), m_setsOffset(protocol.stealResultSetsOffset), m_setCountOffset(protocol.stealResultCountOffset)
{
}

int32_t CStealResultView::SetCard(int set, int index) const
{
    // Card 2 of set 1 lies at m_setsOffset + 24 + 8.
    return IntAt(SetBase(set), index, StealResultRecord::kCardsPerSet);
}
