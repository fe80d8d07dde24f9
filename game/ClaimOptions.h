// What a seat offers the player around a claim: the sets that may be stolen, the chi partners of
// the table card, the cards that may be reported for bao, and where an exposed king or a fourth
// card of an exposed triplet goes. Only selection and placement: the server decides.
#pragma once

#include "game/CardModel.h"
#include "game/HandSort.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Set types of a steal option and of the sets a steal request carries.
namespace StealType {
constexpr int32_t kTriplet = 2;
constexpr int32_t kFour = 0x80;
constexpr int32_t kKings = 0x400;
// A four of a kind the player takes as a triplet; it goes out as a triplet of its first three.
constexpr int32_t kFourAsTriplet = 0x10000;
}  // namespace StealType

// The long-card table keeps five options.
constexpr int kLongStealOptionSlots = 5;

// One set the player may steal.
struct StealOption
{
    std::array<HandCard, kCardsPerColumn> cards{};  // handle 0 where unused
    int32_t type = 0;
    int32_t count = 0;
    int32_t selected = 0;  // kings start selected
    uint32_t sprite = 0;   // the option's marker entity on the table, 0 none
};

// Whether a card counts as a king for the steal options and the king groups; the poker deck
// passes its own.
using KingTest = bool (*)(LongCardId id);
// The group an exposed card belongs to (the kind here, the rank for the poker deck).
using GroupOf = int (*)(LongCardId id);
// The value two cards sum to 14 with (the points here, the rank for the poker deck).
using PointsOf = int (*)(LongCardId id);

// Appends an option for each grid column, in order, from options[count] on: a column whose first
// card is a king becomes a kings option (selected); another column of 3 cards a triplet, of 4 a
// four of a kind; other columns are skipped. Stops when options is full. Returns the new count.
// The grid is the one sorting by kind gives.
int FindStealOptions(const HandGrid& grid, std::span<StealOption> options, int& count,
                     KingTest isKing = &IsKingCard);

// Kings options mark their cards as steal kings, the others as steal option cards.
inline bool IsKingsOption(const StealOption& option) { return option.type == StealType::kKings; }

// A set as the steal request carries it: four card ids (-1 unused), its type and its count.
struct StealSet
{
    std::array<LongCardId, kCardsPerColumn> ids{kNoCard, kNoCard, kNoCard, kNoCard};
    int32_t type = 0;
    int32_t count = 0;
};
// The selected options as sets, at most maxSets of them; a four taken as a triplet goes out as a
// triplet of its first count - 1 cards.
std::vector<StealSet> SelectedStealSets(std::span<const StealOption> options, size_t maxSets);

// The first hand card (child order) whose points complete 14 with the table card; -1 when there
// is none. Kings are never taken by chi, on either side.
int FindChiPartner(std::span<const HandCard> hand, LongCardId tableCard, PointsOf pointsOf = &CardPoints,
                   KingTest isKing = &IsKingCard);
// For each hand card, whether it may be chosen as chi partner of the table card.
std::vector<bool> ChiPartnerMarks(std::span<const HandCard> hand, LongCardId tableCard,
                                  PointsOf pointsOf = &CardPoints, KingTest isKing = &IsKingCard);

// The card's kind is among the bao kinds (the snapshot's list, already cut at its end).
bool IsBaoKind(LongCardId id, std::span<const int> baoKinds);
// For each hand card, whether it may be reported as the bao card.
std::vector<bool> BaoMarks(std::span<const HandCard> hand, std::span<const int> baoKinds);

// A card of the seat's melds and king groups (state exposed): its id and its meld.
struct ExposedCard
{
    LongCardId id = kNoCard;
    int meld = -1;
};

// Where a drawn king, or a fourth card joining an exposed triplet, goes.
struct ExposedPlacement
{
    bool startsNewMeld = false;  // a first king of its kind: a meld of its own (AddMeld)
    int meld = -1;               // otherwise the meld it joins...
    int row = 0;                 // ...its row there...
    int meldSize = 0;            // ...and the meld's size afterwards
    bool overflow = false;       // more than three kings already exposed
};
// The kings group the kind's exposed kings form (the last one's meld), the row after them; a
// fourth card joins the meld of the first exposed card of its kind at row 3. More than three
// exposed kings are logged and the card is placed as the fourth. A fourth card whose triplet is
// not there starts a meld of its own, with a log line.
ExposedPlacement PlaceExposedCard(std::span<const ExposedCard> exposed, LongCardId card,
                                  KingTest isKing = &IsKingCard, GroupOf groupOf = &CardKind);

// The code of the highlight mark over a card of a seat.
constexpr int HighlightCode(int chair, int meld, int row) { return 100 * chair + 10 * meld + row; }
