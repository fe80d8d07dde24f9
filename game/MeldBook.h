// A seat's bookkeeping of its exposed melds and king groups: how many there are and how many
// cards each holds. Seats keep sizes for a fixed number of melds (eight here, four for the poker
// deck); a meld past them is still counted and laid out, with the spacing of a small meld.
#pragma once

#include <vector>

constexpr int kLongMeldSlots = 8;

class CMeldBook
{
public:
    explicit CMeldBook(int slots = kLongMeldSlots);

    int Count() const { return m_count; }
    // The meld's size, 0 for a meld without a recorded size.
    int Size(int meld) const;
    // A new meld of the given number of cards (one to four): returns its number.
    int AddMeld(int cards);
    // Sets the size of an existing meld (kept to 0..4); false for a meld without a slot.
    bool SetSize(int meld, int cards);
    // A card placed at an exposed column on rebuilding a table: the count becomes column + 1.
    void PlacedAtColumn(int column);
    void Clear();
    // Pixels between the rows of a meld: 24, or 48 / (size - 1) for a meld of more than 3 cards.
    int RowSpacing(int meld) const;

private:
    std::vector<int> m_sizes;
    int m_count = 0;
};
