// The card table's one door for notifications: what the dispatcher (and the table itself, for
// the ready signs) hands over goes through DeliverNotification to its handler, so that a deck
// which must keep a notification back does so in one place for all of them.
#include "game/CardTable.h"

#include "platform/ByteView.h"

#include <array>

// Turns each table notification into a kind plus a byte record and runs it at once on the caller's
// stack. The On... methods add no checks of their own: they pass the record on unread to
// DeliverNotification, which calls RunNotification, and that counts the notifications that move
// the turn on before it calls the matching handler. The count is shared with the after-draw
// command, which compares it with the count stored in its step to see whether the turn has moved
// on since. A record is only borrowed for the length of the call, so code that holds one back must
// copy its bytes.
void CCardTable::OnPlayerReady(int32_t seat)
{
    std::array<uint8_t, 4> record{};
    platform::ByteWriter(record).PutI32(0, seat);
    DeliverNotification(TableNotification::PlayerReady, record);
}

// The empty record is never read, because RunNotification calls HandleRoundStart without it.
void CCardTable::OnRoundStart() { DeliverNotification(TableNotification::RoundStart, {}); }

void CCardTable::OnRoundEnd(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::RoundEnd, record);
}

void CCardTable::OnCardPlayed(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::CardPlayed, record);
}

void CCardTable::OnHandRefresh(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::HandRefresh, record);
}

void CCardTable::OnCardDrawn(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::CardDrawn, record);
}

void CCardTable::OnPassed() { DeliverNotification(TableNotification::Passed, {}); }

void CCardTable::OnPengDone(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::PengDone, record);
}

void CCardTable::OnChiDone(std::span<const uint8_t> record) { DeliverNotification(TableNotification::ChiDone, record); }

void CCardTable::OnGangDone(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::GangDone, record);
}

void CCardTable::OnRelayMessage(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::Relay, record);
}

void CCardTable::OnStealResult(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::StealResult, record);
}

void CCardTable::OnPiaoChosen(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::PiaoChosen, record);
}

void CCardTable::OnBaoResult(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::BaoResult, record);
}

void CCardTable::OnContinue(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::Continue, record);
}

void CCardTable::OnDrawnCardPassed(std::span<const uint8_t> record)
{
    DeliverNotification(TableNotification::DrawnCardPassed, record);
}

// Runs the notification before returning, which OnPlayerReady relies on: its record is a local
// array that is gone once the call ends.
void CCardTable::DeliverNotification(TableNotification notification, std::span<const uint8_t> record)
{
    RunNotification(notification, record);
}

// A notification that gives a turn needs an entry in both switches: the first moves the count, the
// second picks the handler.
void CCardTable::RunNotification(TableNotification notification, std::span<const uint8_t> record)
{
    // Counting comes before the handler, so a handler that reads the count already sees its own
    // notification in it. If an after-draw step holds 7 and a CardPlayed then raises the count to
    // 8, the step still puts the drawn card in its place but no longer enters the phase or
    // prompts.
    switch (notification) {
    case TableNotification::CardPlayed:
    case TableNotification::CardDrawn:
    case TableNotification::PengDone:
    case TableNotification::ChiDone:
    case TableNotification::GangDone:
    case TableNotification::StealResult:
    case TableNotification::PiaoChosen:
    case TableNotification::BaoResult:
    case TableNotification::Continue:
    case TableNotification::DrawnCardPassed: ++m_turnsGiven; break;
    // Ready signs, round start and end, hand refreshes, passes and relays leave the count alone,
    // so a waiting after-draw step stays current across them. The round's end needs no count
    // because that step tests m_roundEnded first.
    default: break;
    }
    switch (notification) {
    case TableNotification::PlayerReady:
        // A record without the seat names none; the handler refuses it.
        HandlePlayerReady(platform::ByteReader(record).I32(0, -1));
        return;
    case TableNotification::RoundStart: HandleRoundStart(); return;
    case TableNotification::RoundEnd: HandleRoundEnd(record); return;
    case TableNotification::CardPlayed: HandleCardPlayed(record); return;
    case TableNotification::HandRefresh: HandleHandRefresh(record); return;
    case TableNotification::CardDrawn: HandleCardDrawn(record); return;
    case TableNotification::Passed: HandlePassed(); return;
    case TableNotification::PengDone: HandlePengDone(record); return;
    case TableNotification::ChiDone: HandleChiDone(record); return;
    case TableNotification::GangDone: HandleGangDone(record); return;
    case TableNotification::Relay: HandleRelayMessage(record); return;
    case TableNotification::StealResult: HandleStealResult(record); return;
    case TableNotification::PiaoChosen: HandlePiaoChosen(record); return;
    case TableNotification::BaoResult: HandleBaoResult(record); return;
    case TableNotification::Continue: HandleContinue(record); return;
    case TableNotification::DrawnCardPassed: HandleDrawnCardPassed(record); return;
    }
}
