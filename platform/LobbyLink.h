// The link between the game and the lobby that started it, in place of the lobby's window:
// one end of an AF_UNIX SOCK_SEQPACKET socket pair, whose descriptor number the lobby passes
// in the lobby-window field of the hand-over line. Each datagram carries one message: a
// message number with its two parameters, and for copy data its kind and bytes. A message
// sent with a time-out waits for the other side's acknowledgement; a posted one does not.
// "The lobby window still exists" becomes "the link is still open". The datagram layout is
// described in LobbyLink.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kLobbyDatagramMagic = 0x4B4C424C;  // "LBLK"
constexpr size_t kLobbyHeaderSize = 40;
constexpr size_t kMaxLobbyData = 65536;
constexpr uint32_t kCopyDataMessage = 0x004A;  // message number of copy data

enum class LobbyDatagramKind : uint32_t
{
    Post = 1,  // no acknowledgement
    Send = 2,  // the receiver acknowledges once it has handled it
    Ack = 3,   // answers the Send with the same serial; lParam carries the handler's result
};

struct LobbyDatagram
{
    LobbyDatagramKind kind = LobbyDatagramKind::Post;
    uint32_t serial = 0;
    uint32_t number = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;  // for copy data: the copy-data kind
    std::vector<uint8_t> data;
};

std::vector<uint8_t> EncodeLobbyDatagram(const LobbyDatagram& datagram);
// False, with the reason, for a datagram shorter than its header, with the wrong magic or
// kind, with data on a message that is not copy data, or whose stated length differs from
// the bytes that follow.
bool DecodeLobbyDatagram(std::span<const uint8_t> bytes, LobbyDatagram& out, std::string* reason = nullptr);

// A message that arrived from the other side.
struct LobbyMessage
{
    uint32_t number = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::vector<uint8_t> data;  // copy data only
    bool isCopyData() const { return number == kCopyDataMessage; }
    uint32_t copyDataKind() const { return static_cast<uint32_t>(lParam); }
};

// Handles one message; the result goes back to a sender that waits for it.
using LobbyHandler = std::function<int64_t(const LobbyMessage&)>;

class LobbyLink
{
public:
    // Takes over a descriptor, which must be an AF_UNIX SOCK_SEQPACKET socket; anything else
    // gives null (the descriptor is then left alone). The descriptor is made close-on-exec.
    static std::unique_ptr<LobbyLink> Adopt(int fd);
    // The hand-over's lobby-window value read as a descriptor number.
    static std::unique_ptr<LobbyLink> FromHandOverValue(int64_t value);
    // Both ends of a new link (a lobby keeps one and passes the other to the game).
    static bool CreatePair(std::unique_ptr<LobbyLink>& first, std::unique_ptr<LobbyLink>& second);

    ~LobbyLink();
    LobbyLink(const LobbyLink&) = delete;
    LobbyLink& operator=(const LobbyLink&) = delete;

    // Readable when datagrams wait or the other side has gone: watch it and call Pump.
    int Fd() const { return m_fd; }
    // False once the other side has closed its end (or this end was closed).
    bool IsOpen();
    void Close();

    bool PostMessage(uint32_t number, int64_t wParam, int64_t lParam);
    // Waits up to timeoutMs for the other side to handle the message. Messages that arrive
    // meanwhile are kept for the next Pump, never handled inside the wait.
    bool SendMessageTimeout(uint32_t number, int64_t wParam, int64_t lParam, uint32_t timeoutMs,
                            int64_t* result = nullptr);
    bool SendCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data, uint32_t timeoutMs,
                      int64_t* result = nullptr);
    bool PostCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data);

    // Hands every waiting message to the handler, in arrival order, acknowledging each sent
    // one with the handler's result. Does not wait. Returns the number handled. The handler
    // may itself send or post on this link.
    size_t Pump(const LobbyHandler& handler);
    // Waits up to timeoutMs until a message waits or the link closes; true when Pump has
    // something to do. Close the link only from the thread that waits on it.
    bool WaitForMessage(uint32_t timeoutMs);

    // Where the link reports dropped datagrams and failures; stderr by default.
    static void SetLogSink(std::function<void(const std::string&)> sink);

private:
    explicit LobbyLink(int fd);
    bool Transmit(const LobbyDatagram& datagram, uint32_t timeoutMs);
    // Reads one datagram if one waits; false when none does or the link closed.
    bool ReceiveOne(LobbyDatagram& out);
    bool SendAndWait(LobbyDatagram datagram, uint32_t timeoutMs, int64_t* result);

    int m_fd = -1;
    bool m_closed = false;
    uint32_t m_nextSerial = 1;
    std::deque<LobbyDatagram> m_pending;  // arrived during a wait
    std::recursive_mutex m_lock;
    std::vector<uint8_t> m_receiveBuffer;
};

// At most this many messages are kept while a send waits; more are dropped with a log line.
constexpr size_t kMaxPendingLobbyMessages = 256;

}  // namespace platform
