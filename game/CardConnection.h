// The game's side of the server session: one method per game request, each building its
// zero-filled record behind the request header and sending it through the framework's blocking
// request; the relay records clients send one another through the server; and the bring-back of
// the session when a waited game request gets no answer.
#pragma once

#include "game/CardModel.h"
#include "game/ClaimOptions.h"
#include "game/NotifyRecords.h"
#include "shell/GameConnection.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Game request ids (everything above 220000 is a game request).
constexpr int32_t kFirstGameRequestId = 220001;
constexpr int32_t REQ_PLAY_CARD = 221080;
constexpr int32_t REQ_CLAIM_TIMEOUT = 229000;
constexpr int32_t REQ_PASS = 229005;
constexpr int32_t REQ_PENG = 229025;
constexpr int32_t REQ_CHI = 229030;
constexpr int32_t REQ_GANG = 229045;
constexpr int32_t REQ_GANG_EXPOSED = 229049;
constexpr int32_t REQ_HU = 229080;
constexpr int32_t REQ_LOOK_CARD = 221050;
constexpr int32_t REQ_LOOK_CARD_ANSWER = 221052;
constexpr int32_t REQ_RELAY = 229500;
constexpr int32_t REQ_RELAY_ALL = 229510;
constexpr int32_t REQ_EXIT = 400006;
constexpr int32_t REQ_EXIT_ANSWER = 400007;
constexpr int32_t REQ_STEAL = 400010;
constexpr int32_t REQ_PIAO = 400011;
constexpr int32_t REQ_BAO = 400012;
constexpr int32_t REQ_CONTINUE = 400013;
constexpr int32_t REQ_PASS_DRAWN = 400014;

// Reply codes of the game's requests.
constexpr int32_t RC_CLAIM_WAIT = 210050;
// Local: the request could not be sent or no reply came.
constexpr int32_t RC_SEND_FAILED = 10100;

// Flag words of REQ_HU: from the win button, and the two automatic forms.
constexpr int32_t kHuFromButton = 0;
constexpr int32_t kHuOwnHand = 0x8000000;
constexpr int32_t kHuNamedSeat = 64;
// +36 of REQ_GANG and REQ_GANG_EXPOSED.
constexpr int32_t kGangOnTriplet = 256;

// Relay targets and sub-ids.
constexpr int32_t kRelayTargetAll = -1;
constexpr int32_t kRelayTargetOthers = -2;
constexpr int32_t RELAY_BACK_IN_GAME = 19840324;
constexpr int32_t RELAY_DROPPED = 19840325;
constexpr int32_t RELAY_AUTO_PLAY = 19840327;
constexpr int32_t RELAY_I_AM_BACK = 19840328;
constexpr int32_t RELAY_NETWORK_LOST = 19840333;
constexpr int32_t RELAY_PRESENCE_QUERY = 19840335;
constexpr int32_t RELAY_PRESENCE_CHECK = 19840336;
constexpr int32_t RELAY_ONLINE_LIST = 19840337;
constexpr int32_t RELAY_PRESENCE_ANSWER = 19840338;

constexpr size_t kRelayHeaderSize = 38;
constexpr size_t kMaxRelayPayload = 256;
// The relay request is built in a buffer of this size: header, payload, two zero bytes.
constexpr size_t kRelayBufferSize = 296;
constexpr size_t kPlayCardSlots = 64;
constexpr size_t kExitReasonSize = 64;
// At most this much of the typed reason goes out, so the field always ends in NULs.
constexpr size_t kExitReasonMaxBytes = 60;

// What the two card games' protocols differ in, so that the poker deck passes its own values
// instead of copying the senders and the dispatcher.
struct CardProtocol
{
    // REQ_STEAL: set slots, record length and where the number of sets goes.
    size_t stealSetSlots = 5;
    size_t stealRecordSize = 164;
    size_t stealCountOffset = 144;
    // A four of a kind taken as a triplet goes out as a triplet of its first cards.
    bool convertFourAsTriplet = true;
    // The piao, bao, continue and drawn-card requests and notifications (400011-400014).
    bool hasDrawPhase = true;

    // Shortest accepted notification records: the bytes up to and including the last field read,
    // as the deck's record layouts (NotifyRecords.h, the poker deck's PokerNotifyRecords.h) give.
    size_t cardDrawnMinSize = CardDrawnRecord::kSize;
    size_t pengMinSize = ClaimRecord::kPengSize;
    size_t gangMinSize = ClaimRecord::kSize;
    size_t stealResultMinSize = StealResultRecord::kSize;
    // NTF_STEAL_RESULT: first set slot and where its number of sets is.
    size_t stealResultSetsOffset = StealResultRecord::kSets;
    size_t stealResultCountOffset = StealResultRecord::kSetCount;
    size_t stealResultSetSlots = StealResultRecord::kSetSlots;
};

// The long-card game's protocol.
const CardProtocol& LongCardProtocol();

// The relay record's head and payload.
struct RelayHeader
{
    int32_t senderUserId = 0;
    int32_t roomId = 0;
    int32_t tableNo = 0;
    int32_t senderChair = 0;
    int32_t target = 0;
    int32_t gameId = 0;
    int32_t subId = 0;
    int32_t waitFlag = 0;
    uint16_t payloadLength = 0;

    // Reads a relay record; false when it is shorter than the head. The payload length is cut
    // to the bytes received and to 256.
    static bool Decode(std::span<const uint8_t> record, RelayHeader& out, std::span<const uint8_t>& payload);
};

// Record builders of the game's requests (zero-filled, little-endian at fixed offsets).
std::vector<uint8_t> EncodePlayCardRecord(const RequestHeader& header, const std::string& machineId,
                                          std::span<const LongCardId> cards);
std::vector<uint8_t> EncodeClaimTimeoutRecord(const RequestHeader& header);
std::vector<uint8_t> EncodePassRecord(const RequestHeader& header, int32_t seat, LongCardId tableCard);
std::vector<uint8_t> EncodePengRecord(const RequestHeader& header, int32_t seat, LongCardId tableCard,
                                      LongCardId first, LongCardId second);
std::vector<uint8_t> EncodeChiRecord(const RequestHeader& header, int32_t seat, LongCardId tableCard,
                                     LongCardId handCard);
// Both gang requests: request id REQ_GANG (three hand cards, +36 0) or REQ_GANG_EXPOSED (the
// exposed triplet, +36 256).
std::vector<uint8_t> EncodeGangRecord(const RequestHeader& header, int32_t requestId, int32_t seat, LongCardId card,
                                      const std::array<LongCardId, 3>& others);
std::vector<uint8_t> EncodeHuRecord(const RequestHeader& header, int32_t seat, LongCardId card, int32_t flags);
std::vector<uint8_t> EncodeLookCardRecord(const RequestHeader& header);
std::vector<uint8_t> EncodeLookCardAnswerRecord(const RequestHeader& header, int32_t lookerOnUserId, bool allow);
// The relay's 296-byte buffer cut to its declared length 40 + n; a payload over 256 bytes is
// cut to 256 (truncated is set).
std::vector<uint8_t> EncodeRelayRecord(const RequestHeader& header, int32_t target, int32_t gameId, int32_t subId,
                                       std::span<const uint8_t> payload, int32_t waitFlag, bool* truncated = nullptr);
std::vector<uint8_t> EncodeExitRecord(const RequestHeader& header, const std::string& reason);
std::vector<uint8_t> EncodeExitAnswerRecord(const RequestHeader& header, int32_t askerUserId, bool agree);
// Sets beyond the protocol's slots are left out.
std::vector<uint8_t> EncodeStealRecord(const RequestHeader& header, std::span<const StealSet> sets,
                                       const CardProtocol& protocol = LongCardProtocol());
std::vector<uint8_t> EncodePiaoRecord(const RequestHeader& header, bool piao);
std::vector<uint8_t> EncodeBaoRecord(const RequestHeader& header, LongCardId card, bool bao);
std::vector<uint8_t> EncodeContinueRecord(const RequestHeader& header);
std::vector<uint8_t> EncodePassDrawnRecord(const RequestHeader& header, LongCardId card);

class CCardConnection : public CGameConnection
{
public:
    explicit CCardConnection(CGameApp& app, const CardProtocol& protocol = LongCardProtocol());
    ~CCardConnection() override;

    using CGameConnection::Request;

    // Called with 0 when a waited game request failed; the application brings the session back.
    void SetResyncHandler(std::function<void(int announce)> handler) { m_resync = std::move(handler); }
    const CardProtocol& Protocol() const { return m_protocol; }
    // Where requests go instead of the server, when set: it fills the reply and says whether
    // the request went through (a stand-in server for tests and tools).
    using Exchange = std::function<bool(int32_t requestId, std::span<const uint8_t> record, GameReply& reply,
                                        bool wait)>;
    void SetExchange(Exchange exchange) { m_exchange = std::move(exchange); }

    // Game requests wait their reply for 5 seconds; a waited one that fails brings the session
    // back and reports failure; one that is not waited for always reports success.
    bool Request(std::string& text, int32_t requestId, std::span<const uint8_t> data, GameReply& reply,
                 bool wait) override;
    int GetTimeout(int32_t requestId) const override;

    // The reply code; RC_SEND_FAILED when the request failed.
    virtual int32_t PlayCard(std::string& text, std::span<const LongCardId> cards);
    // True when the reply code is RC_OK.
    virtual bool SendClaimTimeout(std::string& text);
    // True for RC_OK or RC_CLAIM_WAIT; code is the reply code or RC_SEND_FAILED.
    virtual bool Peng(std::string& text, int32_t& code, int32_t seat, LongCardId tableCard, LongCardId first,
                      LongCardId second);
    // Not waited for: always true.
    virtual bool Pass(std::string& text, int32_t seat, LongCardId tableCard);
    virtual bool Chi(std::string& text, int32_t seat, LongCardId tableCard, LongCardId handCard, int32_t& code);
    // True only for RC_OK; code as Peng (the caller tests it for RC_CLAIM_WAIT).
    virtual bool Gang(std::string& text, int32_t requestId, int32_t seat, LongCardId card,
                      const std::array<LongCardId, 3>& others, int32_t& code);
    // The reply code; RC_SEND_FAILED when it failed.
    virtual int32_t DeclareHu(std::string& text, int32_t seat, LongCardId card, int32_t flags);
    virtual bool AskLookCard();
    virtual bool AnswerLookCard(int32_t lookerOnUserId, bool allow);

    // RC_SEND_FAILED when it could not be sent, else 0.
    int32_t SendRelay(int32_t target, int32_t subId, std::span<const uint8_t> payload, bool wait = false);
    int32_t SendRelayAll(int32_t subId, std::span<const uint8_t> payload, bool wait = false);
    bool RequestExit(const std::string& reason);
    bool AnswerExit(int32_t askerUserId, bool agree);
    bool Steal(std::string& text, std::span<const StealSet> sets);
    bool ChoosePiao(bool piao);
    bool DeclareBao(LongCardId card, bool bao);
    bool Continue();
    // The chair is not sent; only the card is.
    bool PassDrawnCard(int32_t chair, LongCardId card);

private:
    // Sends a waited request and reports the code (RC_SEND_FAILED on failure).
    bool SendWaited(std::string& text, int32_t requestId, std::span<const uint8_t> record, int32_t& code);
    bool SendUnwaited(int32_t requestId, std::span<const uint8_t> record);
    bool DrawPhaseRequestAllowed(int32_t requestId) const;

    const CardProtocol m_protocol;
    std::function<void(int announce)> m_resync;
    Exchange m_exchange;
};
