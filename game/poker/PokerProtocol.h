// What the poker deck's protocol does differently: four steal sets in a 140-byte steal request,
// no piao, bao, continue or drawn-card requests and notifications, and the records of the drawn
// card, peng, gang and steal result with the cards taken and their counts.
#pragma once

#include "game/CardConnection.h"
#include "game/poker/PokerCardModel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

const CardProtocol& PokerCardProtocol();

constexpr size_t kPokerStealSetSlots = 4;
constexpr size_t kPokerStealRecordSize = 140;
constexpr size_t kPokerStealCountOffset = 120;

// NTF_CARD_DRAWN: the kings drawn and their number.
constexpr size_t kDrawnKingsOffset = 28;
constexpr size_t kDrawnKingsCountOffset = 44;
constexpr size_t kDrawnKingSlots = 4;
constexpr size_t kDrawnStatusOffset = 48;
constexpr size_t kDrawnCurrentSeatOffset = 52;
constexpr size_t kPokerCardDrawnSize = 56;

// NTF_PENG and NTF_GANG: the counts of cards taken and the cards (six slots from +36), then the
// status word, the seat's action flags and the current seat.
constexpr size_t kClaimTakenCountsOffset = 24;
constexpr int kPengTakenCounts = 3;
constexpr int kGangTakenCounts = 2;
constexpr size_t kClaimTakenOffset = 36;
constexpr size_t kClaimTakenSlots = 6;
constexpr size_t kClaimStatusOffset = 60;
constexpr size_t kClaimActionFlagsOffset = 64;
constexpr size_t kClaimCurrentSeatOffset = 68;
constexpr size_t kPokerClaimSize = 72;

// NTF_STEAL_RESULT (228 bytes; the last field read is the count at +212).
constexpr size_t kStealResultActionFlagsOffset = 8;
constexpr size_t kStealResultTakenCountsOffset = 20;
constexpr int kStealResultTakenCounts = 3;
constexpr size_t kStealResultTakenOffset = 32;
constexpr size_t kStealResultTakenSlots = 20;
constexpr size_t kStealResultSetsOffset = 112;
constexpr size_t kStealResultSetCountOffset = 208;
constexpr size_t kStealResultWaitCountOffset = 212;
constexpr size_t kPokerStealResultSize = 216;
// A taken card of this value or more stands for the card id value - 1000.
constexpr int32_t kTakenCardMark = 1000;

// The card a taken-card slot of the steal result stands for; anything that is no card of the
// deck (after the mark is taken off) is -1, with a log line.
PokerCardId DecodeTakenCard(int32_t raw);

// Cuts the counts of cards taken, which sum to the cards the record lists, so that together they
// never pass the slots: each count is kept to 0 and what the earlier ones left. Returns true when
// a count changed (the copy then differs from the record).
bool CutTakenCounts(std::span<uint8_t> record, size_t firstCount, int counts, size_t slots);

// REQ_STEAL of the poker deck: +20 1 when sets follow, four set slots from +24, the number of sets
// at +120; the sets' types go out as chosen.
std::vector<uint8_t> EncodePokerStealRecord(const RequestHeader& header, std::span<const StealSet> sets);
