// Game request records and their senders on top of the framework's session.
#include "game/CardConnection.h"

#include "game/GameLog.h"
#include "game/RequestRecords.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/GameApp.h"
#include "shell/ReplyCodes.h"

#include <algorithm>
#include <string_view>

namespace {

// Builds the card game's request records and sends them over the framework's connection, or
// through m_exchange when that is set. The Encode functions fill a zeroed buffer behind a request
// header; the CCardConnection methods make the header, call the matching encoder and hand the
// bytes to SendWaited or SendUnwaited. Both end in Request, where a failed waited game request
// also triggers m_resync. The CardProtocol given at construction sets the layout of the steal
// record and decides whether the draw phase requests may go out.
constexpr int kGameRequestTimeoutSeconds = 5;

// Zero filling matters: a field that an encoder does not write goes out as zero, and text shorter
// than its field is padded with zeros.
std::vector<uint8_t> HeaderRecord(const RequestHeader& header, size_t size)
{
    std::vector<uint8_t> record(size, 0);
    header.WriteTo(record);
    return record;
}

}  // namespace

// One default protocol shared by all callers. It is built on the first call and lives until the
// program ends, so the reference may be kept.
const CardProtocol& LongCardProtocol()
{
    static const CardProtocol protocol;
    return protocol;
}

// The payload is a view into the record, not a copy, so the record's bytes must outlive it. On
// false neither output has been touched.
bool RelayHeader::Decode(std::span<const uint8_t> record, RelayHeader& out, std::span<const uint8_t>& payload)
{
    // Besides refusing a short record, this keeps the subtraction of kRelayHeaderSize below from
    // wrapping round to a huge size.
    if (record.size() < kRelayHeaderSize)
        return false;
    platform::ByteReader in(record);
    out.senderUserId = in.I32(RelayRecord::kSenderUserId);
    out.roomId = in.I32(RelayRecord::kRoomId);
    out.tableNo = in.I32(RelayRecord::kTableNo);
    out.senderChair = in.I32(RelayRecord::kSenderChair);
    out.target = in.I32(RelayRecord::kTarget);
    out.gameId = in.I32(RelayRecord::kGameId);
    out.subId = in.I32(RelayRecord::kSubId);
    out.waitFlag = in.I32(RelayRecord::kWaitFlag);
    size_t declared = in.U16(RelayRecord::kPayloadLength);
    size_t available = std::min(record.size() - kRelayHeaderSize, kMaxRelayPayload);
    // The sender's length is believed only up to what arrived and to kMaxRelayPayload. With 50
    // declared and 10 bytes behind the header, both payloadLength and the view come out as 10.
    size_t length = std::min(declared, available);
    out.payloadLength = uint16_t(length);
    payload = record.subspan(kRelayHeaderSize, length);
    return true;
}

// Cards beyond kPlayCardSlots are dropped without notice, and the count written is the one after
// that cut.
std::vector<uint8_t> EncodePlayCardRecord(const RequestHeader& header, const std::string& machineId,
                                          std::span<const LongCardId> cards)
{
    size_t count = std::min(cards.size(), kPlayCardSlots);
    // Built with all 64 slots preset to no card; only the first count go out.
    std::vector<uint8_t> record = HeaderRecord(header, PlayCardRequest::kFixedSize + 4 * kPlayCardSlots);
    CPlayCardRequestWriter out(record);
    out.LongHeader(header.tableNo, header.chair, header.userId)
        .MachineId(machineId, kMachineIdFieldSize)
        .Constant(1)
        .Count(int32_t(count));
    for (size_t i = 0; i < kPlayCardSlots; ++i)
        out.Card(i, i < count ? cards[i] : kNoCard);
    // Cuts the unused slots off again: three cards leave kFixedSize + 12 bytes, which agrees with
    // the count field.
    record.resize(PlayCardRequest::kFixedSize + 4 * count);
    return record;
}

// Shares the long header of the play-card request but carries no machine id, count or cards.
std::vector<uint8_t> EncodeClaimTimeoutRecord(const RequestHeader& header)
{
    std::vector<uint8_t> record = HeaderRecord(header, PlayCardRequest::kClaimTimeoutSize);
    CPlayCardRequestWriter(record).LongHeader(header.tableNo, header.chair, header.userId);
    return record;
}

std::vector<uint8_t> EncodePassRecord(const RequestHeader& header, int32_t seat, LongCardId tableCard)
{
    std::vector<uint8_t> record = HeaderRecord(header, ClaimRequest::kPassSize);
    CClaimRequestWriter(record).Seat(seat).Card(tableCard);
    return record;
}

std::vector<uint8_t> EncodePengRecord(const RequestHeader& header, int32_t seat, LongCardId tableCard,
                                      LongCardId first, LongCardId second)
{
    std::vector<uint8_t> record = HeaderRecord(header, ClaimRequest::kPengSize);
    // Two hand cards make up the claim with the table card. The third slot is set to kNoCard
    // explicitly, since the zeroed buffer would otherwise send 0 there.
    CClaimRequestWriter(record).Seat(seat).Card(tableCard).HandCard(0, first).HandCard(1, second).HandCard(2, kNoCard);
    return record;
}

std::vector<uint8_t> EncodeChiRecord(const RequestHeader& header, int32_t seat, LongCardId tableCard,
                                     LongCardId handCard)
{
    std::vector<uint8_t> record = HeaderRecord(header, ClaimRequest::kChiSize);
    // The table card goes in twice, once as the claimed card and once in the chi field; a single
    // hand card goes with it.
    CClaimRequestWriter(record).Seat(seat).Card(tableCard).HandCard(0, handCard).ChiTableCard(tableCard);
    return record;
}

std::vector<uint8_t> EncodeGangRecord(const RequestHeader& header, int32_t requestId, int32_t seat, LongCardId card,
                                      const std::array<LongCardId, 3>& others)
{
    std::vector<uint8_t> record = HeaderRecord(header, ClaimRequest::kGangSize);
    // The gang type is set for REQ_GANG_EXPOSED alone; any other request id sends 0. The id must
    // therefore be the same one the record is sent under, as Gang() does.
    int32_t kind = requestId == REQ_GANG_EXPOSED ? kGangOnTriplet : 0;
    CClaimRequestWriter(record)
        .Seat(seat)
        .Card(card)
        .HandCard(0, others[0])
        .HandCard(1, others[1])
        .HandCard(2, others[2])
        .GangType(kind);
    return record;
}

std::vector<uint8_t> EncodeHuRecord(const RequestHeader& header, int32_t seat, LongCardId card, int32_t flags)
{
    std::vector<uint8_t> record = HeaderRecord(header, ClaimRequest::kHuSize);
    CClaimRequestWriter(record).Seat(seat).Card(card).HuFlags(flags);
    return record;
}

std::vector<uint8_t> EncodeLookCardRecord(const RequestHeader& header)
{
    return HeaderRecord(header, AnswerRequest::kLookCardSize);
}

std::vector<uint8_t> EncodeLookCardAnswerRecord(const RequestHeader& header, int32_t lookerOnUserId, bool allow)
{
    std::vector<uint8_t> record = HeaderRecord(header, AnswerRequest::kSize);
    CAnswerRequestWriter(record).UserId(lookerOnUserId).Yes(allow);
    return record;
}

// A payload over kMaxRelayPayload is cut, not refused. The caller learns of it through truncated,
// which may be null when that does not matter.
std::vector<uint8_t> EncodeRelayRecord(const RequestHeader& header, int32_t target, int32_t gameId, int32_t subId,
                                       std::span<const uint8_t> payload, int32_t waitFlag, bool* truncated)
{
    size_t length = std::min(payload.size(), kMaxRelayPayload);
    if (truncated)
        *truncated = length < payload.size();
    std::vector<uint8_t> record = HeaderRecord(header, kRelayBufferSize);
    platform::ByteWriter out(record);
    out.PutI32(RelayRecord::kTarget, target);
    out.PutI32(RelayRecord::kGameId, gameId);
    out.PutI32(RelayRecord::kSubId, subId);
    out.PutI32(RelayRecord::kZero, 0);
    out.PutI32(RelayRecord::kWaitFlag, waitFlag);
    out.PutU16(RelayRecord::kPayloadLength, uint16_t(length));
    // An empty span may have a null data pointer, so nothing is copied for it.
    if (length > 0)
        out.PutBytes(RelayRecord::kPayload, payload.data(), length);
    // The declared length counts two bytes beyond the payload, which stay zero.
    record.resize(kRelayHeaderSize + length + 2);
    return record;
}

std::vector<uint8_t> EncodeExitRecord(const RequestHeader& header, const std::string& reason)
{
    std::vector<uint8_t> record = HeaderRecord(header, ExitRequest::kSize);
    std::string_view text(reason);
    // The text ends at its first zero byte. Without one, find returns npos and the minimum picks
    // the whole size.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    // At most 60 bytes, never ending on half of a double-byte character.
    size_t length = 0;
    while (length < text.size()) {
        // In GBK a byte from 0x81 up leads a two-byte character. After 59 ASCII bytes such a
        // character would need 61, so the loop stops at 59. A lead byte left alone at the end of
        // the text is dropped by the same test.
        size_t step = uint8_t(text[length]) >= 0x81 ? 2 : 1;
        if (length + step > std::min(text.size(), kExitReasonMaxBytes))
            break;
        length += step;
    }
    // The text view starts where reason does, so length counts from reason.data() as well.
    platform::ByteWriter(record).PutBytes(ExitRequest::kReason, reason.data(), length);
    return record;
}

std::vector<uint8_t> EncodeExitAnswerRecord(const RequestHeader& header, int32_t askerUserId, bool agree)
{
    std::vector<uint8_t> record = HeaderRecord(header, AnswerRequest::kSize);
    CAnswerRequestWriter(record).UserId(askerUserId).Yes(agree);
    return record;
}

// The protocol gives the record's size, the number of set slots and the place of the count, so one
// encoder serves different layouts. Sets beyond the slots are dropped.
std::vector<uint8_t> EncodeStealRecord(const RequestHeader& header, std::span<const StealSet> sets,
                                       const CardProtocol& protocol)
{
    std::vector<uint8_t> record = HeaderRecord(header, protocol.stealRecordSize);
    CStealRequestWriter out(record);
    size_t count = std::min(sets.size(), protocol.stealSetSlots);
    out.HasSets(count > 0);
    for (size_t k = 0; k < count; ++k) {
        // A copy, because the conversion below changes the set and the caller's sets must stay as
        // they are.
        StealSet set = sets[k];
        if (protocol.convertFourAsTriplet && set.type == StealType::kFourAsTriplet) {
            set.type = StealType::kTriplet;
            // A count of 4 becomes 3, and the ids from index 3 on are cleared to kNoCard so that
            // the fourth card does not go out with a triplet. The clamp keeps the start index
            // within ids when the count is larger than the array.
            set.count = std::max(set.count - 1, 0);
            for (size_t i = size_t(std::clamp(set.count, 0, int32_t(set.ids.size()))); i < set.ids.size(); ++i)
                set.ids[i] = kNoCard;
        }
        for (size_t i = 0; i < set.ids.size(); ++i)
            out.SetCard(k, i, set.ids[i]);
        out.SetType(k, set.type).SetCardCount(k, set.count);
    }
    // Written even when there are no sets; the record then has HasSets false and a count of 0.
    out.SetCount(protocol.stealCountOffset, int32_t(count));
    return record;
}

std::vector<uint8_t> EncodePiaoRecord(const RequestHeader& header, bool piao)
{
    std::vector<uint8_t> record = HeaderRecord(header, DrawPhaseRequest::kPiaoSize);
    CDrawPhaseRequestWriter(record).Yes(piao);
    return record;
}

// The card is written whether the answer is yes or no.
std::vector<uint8_t> EncodeBaoRecord(const RequestHeader& header, LongCardId card, bool bao)
{
    std::vector<uint8_t> record = HeaderRecord(header, DrawPhaseRequest::kBaoSize);
    CDrawPhaseRequestWriter(record).Yes(bao).BaoCard(card);
    return record;
}

std::vector<uint8_t> EncodeContinueRecord(const RequestHeader& header)
{
    return HeaderRecord(header, DrawPhaseRequest::kContinueSize);
}

std::vector<uint8_t> EncodePassDrawnRecord(const RequestHeader& header, LongCardId card)
{
    std::vector<uint8_t> record = HeaderRecord(header, DrawPhaseRequest::kPassDrawnSize);
    CDrawPhaseRequestWriter(record).DrawnCard(card);
    return record;
}

CCardConnection::CCardConnection(CGameApp& app, const CardProtocol& protocol)
    : CGameConnection(app, nullptr, 0, 0, 0), m_protocol(protocol)
{
}

CCardConnection::~CCardConnection() = default;

// The result tells whether the exchange went through, not whether the server agreed: a refusal
// arrives in reply.code with a true result. For game requests that are not waited for, the result
// is true even when sending failed.
bool CCardConnection::Request(std::string& text, int32_t requestId, std::span<const uint8_t> data, GameReply& reply,
                              bool wait)
{
    // Both roads leave their outcome in reply and text. The exchange hook takes no text, so the
    // text is looked up from the reply code afterwards.
    auto send = [&] {
        if (!m_exchange)
            return CGameConnection::Request(text, requestId, data, reply, wait);
        const bool through = m_exchange(requestId, data, reply, wait);
        GetReplyText(text, reply.code);
        return through;
    };
    // Ids below kFirstGameRequestId belong to the framework: their result is passed back
    // unchanged, and a failure does not fetch the game data again.
    if (requestId < kFirstGameRequestId)
        return send();
    bool sent = send();
    if (!wait || sent)
        return true;
    GameLog("game request %d failed; fetching the game data again", int(requestId));
    // Runs before the caller sees the failure, so state the caller holds from before the call may
    // be out of date when it gets false.
    if (m_resync)
        m_resync(0);
    return false;
}

// Game requests get the same short limit whatever their id; the framework's own requests keep the
// base class's limits.
int CCardConnection::GetTimeout(int32_t requestId) const
{
    if (requestId >= kFirstGameRequestId)
        return kGameRequestTimeoutSeconds;
    return CGameConnection::GetTimeout(requestId);
}

// On true, code is the server's answer and the caller must still judge it. On false, code is
// RC_SEND_FAILED, so callers that return only the code still report the failure.
bool CCardConnection::SendWaited(std::string& text, int32_t requestId, std::span<const uint8_t> record,
                                 int32_t& code)
{
    GameReply reply;
    if (!Request(text, requestId, record, reply, true)) {
        code = RC_SEND_FAILED;
        return false;
    }
    code = reply.code;
    return true;
}

// Text and reply are thrown away. Because Request reports true for unwaited game ids, the senders
// built on this ignore its result.
bool CCardConnection::SendUnwaited(int32_t requestId, std::span<const uint8_t> record)
{
    std::string text;
    GameReply reply;
    return Request(text, requestId, record, reply, false);
}

// Called before a record is built, so a game without a draw phase sends nothing and leaves just a
// log line.
bool CCardConnection::DrawPhaseRequestAllowed(int32_t requestId) const
{
    if (m_protocol.hasDrawPhase)
        return true;
    GameLog("request %d is not part of this game; not sent", int(requestId));
    return false;
}

// The starting 0 never reaches the caller: SendWaited sets the code on both of its ways out.
int32_t CCardConnection::PlayCard(std::string& text, std::span<const LongCardId> cards)
{
    std::vector<uint8_t> record = EncodePlayCardRecord(MakeHeader(), GetApp().GetMachineId(), cards);
    int32_t code = 0;
    SendWaited(text, REQ_PLAY_CARD, record, code);
    return code;
}

bool CCardConnection::SendClaimTimeout(std::string& text)
{
    std::vector<uint8_t> record = EncodeClaimTimeoutRecord(MakeHeader());
    int32_t code = 0;
    return SendWaited(text, REQ_CLAIM_TIMEOUT, record, code) && code == RC_OK;
}

bool CCardConnection::Peng(std::string& text, int32_t& code, int32_t seat, LongCardId tableCard, LongCardId first,
                           LongCardId second)
{
    std::vector<uint8_t> record = EncodePengRecord(MakeHeader(), seat, tableCard, first, second);
    // RC_CLAIM_WAIT counts as success next to RC_OK. A caller that needs to tell the two apart
    // must look at code.
    return SendWaited(text, REQ_PENG, record, code) && (code == RC_OK || code == RC_CLAIM_WAIT);
}

// Not waited for, so true does not prove that the pass was sent.
bool CCardConnection::Pass(std::string& /*text*/, int32_t seat, LongCardId tableCard)
{
    std::vector<uint8_t> record = EncodePassRecord(MakeHeader(), seat, tableCard);
    SendUnwaited(REQ_PASS, record);
    return true;
}

bool CCardConnection::Chi(std::string& text, int32_t seat, LongCardId tableCard, LongCardId handCard, int32_t& code)
{
    std::vector<uint8_t> record = EncodeChiRecord(MakeHeader(), seat, tableCard, handCard);
    // Accepts RC_CLAIM_WAIT in the same way as Peng().
    return SendWaited(text, REQ_CHI, record, code) && (code == RC_OK || code == RC_CLAIM_WAIT);
}

// Unlike Peng() and Chi(), only RC_OK is success here; RC_CLAIM_WAIT gives false with that value
// left in code.
bool CCardConnection::Gang(std::string& text, int32_t requestId, int32_t seat, LongCardId card,
                           const std::array<LongCardId, 3>& others, int32_t& code)
{
    if (requestId != REQ_GANG && requestId != REQ_GANG_EXPOSED) {
        GameLog("gang with request id %d refused", int(requestId));
        // Set so that a refused id looks to the caller like a failed send. The text is left as it
        // was.
        code = RC_SEND_FAILED;
        return false;
    }
    std::vector<uint8_t> record = EncodeGangRecord(MakeHeader(), requestId, seat, card, others);
    return SendWaited(text, requestId, record, code) && code == RC_OK;
}

int32_t CCardConnection::DeclareHu(std::string& text, int32_t seat, LongCardId card, int32_t flags)
{
    std::vector<uint8_t> record = EncodeHuRecord(MakeHeader(), seat, card, flags);
    int32_t code = 0;
    SendWaited(text, REQ_HU, record, code);
    return code;
}

bool CCardConnection::AskLookCard()
{
    std::vector<uint8_t> record = EncodeLookCardRecord(MakeHeader());
    SendUnwaited(REQ_LOOK_CARD, record);
    return true;
}

bool CCardConnection::AnswerLookCard(int32_t lookerOnUserId, bool allow)
{
    std::vector<uint8_t> record = EncodeLookCardAnswerRecord(MakeHeader(), lookerOnUserId, allow);
    SendUnwaited(REQ_LOOK_CARD_ANSWER, record);
    return true;
}

// Returns 0 once the relay has been sent and RC_SEND_FAILED otherwise. The reply's own code is not
// passed on, even for a waited relay.
int32_t CCardConnection::SendRelay(int32_t target, int32_t subId, std::span<const uint8_t> payload, bool wait)
{
    bool truncated = false;
    std::vector<uint8_t> record =
        EncodeRelayRecord(MakeHeader(), target, GetApp().GetGameId(), subId, payload, wait ? 1 : 0, &truncated);
    // The shortened payload is still sent; the log line is the one sign of the cut, as the return
    // value does not show it.
    if (truncated)
        GameLogText(GBK_TEXT("警告，数据发送超长!"));
    // Relays to everyone have a request id of their own, although the target is in the record too.
    int32_t requestId = target == kRelayTargetAll ? REQ_RELAY_ALL : REQ_RELAY;
    std::string text;
    GameReply reply;
    // A game request that is not waited for reports success even when it was not sent; the
    // relay's caller wants to know, so that one goes to the framework's sender directly.
    bool sent = wait        ? Request(text, requestId, record, reply, true)
                : m_exchange ? m_exchange(requestId, record, reply, false)
                             : CGameConnection::Request(text, requestId, record, reply, false);
    return sent ? 0 : RC_SEND_FAILED;
}

int32_t CCardConnection::SendRelayAll(int32_t subId, std::span<const uint8_t> payload, bool wait)
{
    return SendRelay(kRelayTargetAll, subId, payload, wait);
}

// The server's answer is not waited for, and true is returned whether or not the request went out.
bool CCardConnection::RequestExit(const std::string& reason)
{
    std::vector<uint8_t> record = EncodeExitRecord(MakeHeader(), reason);
    SendUnwaited(REQ_EXIT, record);
    return true;
}

bool CCardConnection::AnswerExit(int32_t askerUserId, bool agree)
{
    std::vector<uint8_t> record = EncodeExitAnswerRecord(MakeHeader(), askerUserId, agree);
    SendUnwaited(REQ_EXIT_ANSWER, record);
    return true;
}

// True means that a reply came, whatever its code; the code itself is dropped here. An empty list
// of sets is still sent.
bool CCardConnection::Steal(std::string& text, std::span<const StealSet> sets)
{
    std::vector<uint8_t> record = EncodeStealRecord(MakeHeader(), sets, m_protocol);
    int32_t code = 0;
    return SendWaited(text, REQ_STEAL, record, code);
}

// False covers two cases, a game without a draw phase and a failed send. A refusal by the server
// still gives true. DeclareBao(), Continue() and PassDrawnCard() follow the same rule.
bool CCardConnection::ChoosePiao(bool piao)
{
    if (!DrawPhaseRequestAllowed(REQ_PIAO))
        return false;
    std::vector<uint8_t> record = EncodePiaoRecord(MakeHeader(), piao);
    std::string text;
    int32_t code = 0;
    return SendWaited(text, REQ_PIAO, record, code);
}

bool CCardConnection::DeclareBao(LongCardId card, bool bao)
{
    if (!DrawPhaseRequestAllowed(REQ_BAO))
        return false;
    std::vector<uint8_t> record = EncodeBaoRecord(MakeHeader(), card, bao);
    std::string text;
    int32_t code = 0;
    return SendWaited(text, REQ_BAO, record, code);
}

bool CCardConnection::Continue()
{
    if (!DrawPhaseRequestAllowed(REQ_CONTINUE))
        return false;
    std::vector<uint8_t> record = EncodeContinueRecord(MakeHeader());
    std::string text;
    int32_t code = 0;
    return SendWaited(text, REQ_CONTINUE, record, code);
}

// The chair argument is not used; the record is made from the connection's own header and the
// card.
bool CCardConnection::PassDrawnCard(int32_t /*chair*/, LongCardId card)
{
    if (!DrawPhaseRequestAllowed(REQ_PASS_DRAWN))
        return false;
    std::vector<uint8_t> record = EncodePassDrawnRecord(MakeHeader(), card);
    std::string text;
    int32_t code = 0;
    return SendWaited(text, REQ_PASS_DRAWN, record, code);
}
