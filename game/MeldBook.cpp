// Meld count and sizes of a seat, kept inside the seat's slots.
#include "game/MeldBook.h"

#include "game/GameLog.h"

#include <algorithm>

// Keeps a meld count beside a fixed array of sizes. The count may run past the array; melds beyond
// it have no stored size and read as 0.
CMeldBook::CMeldBook(int slots) : m_sizes(size_t(std::max(slots, 0)), 0) {}

int CMeldBook::Size(int meld) const
{
    return meld >= 0 && size_t(meld) < m_sizes.size() ? m_sizes[size_t(meld)] : 0;
}

int CMeldBook::AddMeld(int cards)
{
    int meld = m_count++;
    if (!SetSize(meld, cards))
        GameLog("meld %d has no size slot (the seat keeps %zu)", meld, m_sizes.size());
    return meld;
}

bool CMeldBook::SetSize(int meld, int cards)
{
    if (meld < 0 || size_t(meld) >= m_sizes.size())
        return false;
    m_sizes[size_t(meld)] = std::clamp(cards, 0, 4);
    return true;
}

void CMeldBook::PlacedAtColumn(int column)
{
    if (column < 0) {
        GameLog("exposed card at column %d ignored for the meld count", column);
        return;
    }
    m_count = column + 1;
}

void CMeldBook::Clear()
{
    std::fill(m_sizes.begin(), m_sizes.end(), 0);
    m_count = 0;
}

int CMeldBook::RowSpacing(int meld) const
{
    int size = Size(meld);
    // Stored sizes stop at 4, so the narrow case is 48 / 3 = 16 pixels; size 0 falls to 24.
    return size > 3 ? 48 / (size - 1) : 24;
}
