// What the poker deck's protocol does differently: four steal sets in a 140-byte steal request,
// no piao, bao, continue or drawn-card requests and notifications, and the checks of the cards
// taken after a claim (the records' layouts are in PokerNotifyRecords.h, beside their views).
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
