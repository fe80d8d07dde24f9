// Lobby link datagrams on a SOCK_SEQPACKET socket: every datagram arrives whole or not at all,
// so one receive is one message; each is checked against its header before it is used.
#include "platform/LobbyLink.h"

#include "platform/ByteView.h"
#include "platform/Event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Carries numbered messages between two ends of a local socket, either posted without waiting or
// sent with a wait for the other end's result. Outgoing messages pass through EncodeLobbyDatagram
// and Transmit; incoming ones come through ReceiveOne and DecodeLobbyDatagram and reach a handler
// in Pump, which answers a Send with an Ack. While SendAndWait waits for its Ack it queues other
// arrivals in m_pending, and Pump takes those before it reads the socket. m_lock guards the
// descriptor, the closed flag, that queue and the receive buffer; Transmit and ReceiveOne rely on
// their callers to hold it.
std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& LogSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

// The sink is copied under the lock and called after the lock is released, so a sink that itself
// logs or replaces the sink does not deadlock. With no sink set the text goes to stderr.
void Log(const std::string& text)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard guard(LogLock());
        sink = LogSink();
    }
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "lobby link: %s\n", text.c_str());
}

// Most messages handled by one Pump, so a peer that never stops writing cannot hold it.
constexpr size_t kMaxPumpBatch = 1024;
// How long a post may wait for room in the socket.
constexpr uint32_t kPostTimeoutMs = 1000;

// Returns what poll returns: above 0 when the descriptor has something to report, 0 on timeout,
// negative on error. In the last two cases revents is set to 0, so callers can test its bits
// without stale values. A signal restarts the wait with only the time still left on the deadline.
int PollFor(int fd, short events, uint32_t timeoutMs, short* revents)
{
    pollfd item{fd, events, 0};
    Deadline deadline(timeoutMs);
    for (;;) {
        const uint32_t remaining = deadline.RemainingMs();
        // A plain cast of a value above INT_MAX would turn negative, which poll takes as waiting
        // without limit; only kInfinite is meant to do that.
        const int wait = remaining == kInfinite ? -1 : static_cast<int>(remaining > INT_MAX ? INT_MAX : remaining);
        const int ready = ::poll(&item, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (revents)
            *revents = ready > 0 ? item.revents : 0;
        return ready;
    }
}

}  // namespace

// The fixed header comes first and the data follows it directly. The data length is not checked
// against kMaxLobbyData here; the copy-data methods do that before they build a datagram.
std::vector<uint8_t> EncodeLobbyDatagram(const LobbyDatagram& datagram)
{
    std::vector<uint8_t> bytes(kLobbyHeaderSize + datagram.data.size());
    ByteWriter writer{std::span<uint8_t>(bytes)};
    writer.PutU32(0, kLobbyDatagramMagic);
    writer.PutU32(4, static_cast<uint32_t>(datagram.kind));
    writer.PutU32(8, datagram.serial);
    writer.PutU32(12, datagram.number);
    const auto wParam = static_cast<uint64_t>(datagram.wParam);
    const auto lParam = static_cast<uint64_t>(datagram.lParam);
    // Each 64-bit parameter is written as two words, low half first: 0x100000002 puts 2 at offset
    // 16 and 1 at offset 20. Going through uint64_t keeps the bit pattern of negative values, so
    // -1 becomes two words of 0xFFFFFFFF.
    writer.PutU32(16, static_cast<uint32_t>(wParam));
    writer.PutU32(20, static_cast<uint32_t>(wParam >> 32));
    writer.PutU32(24, static_cast<uint32_t>(lParam));
    writer.PutU32(28, static_cast<uint32_t>(lParam >> 32));
    writer.PutU32(32, static_cast<uint32_t>(datagram.data.size()));
    writer.PutU32(36, 0);
    if (!datagram.data.empty())
        writer.PutBytes(kLobbyHeaderSize, datagram.data.data(), datagram.data.size());
    return bytes;
}

// Every check comes before the first write to out, so a rejected datagram leaves out as it was.
// The reason is optional and is set only on failure.
bool DecodeLobbyDatagram(std::span<const uint8_t> bytes, LobbyDatagram& out, std::string* reason)
{
    auto fail = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    const ByteReader reader(bytes);
    // This has to come first: the reads below need a full header, and the unsigned subtraction of
    // kLobbyHeaderSize would wrap around on a shorter datagram.
    if (!reader.Has(0, kLobbyHeaderSize))
        return fail("datagram shorter than its header");
    if (reader.U32(0) != kLobbyDatagramMagic)
        return fail("datagram with a wrong magic word");
    const uint32_t kind = reader.U32(4);
    if (kind < 1 || kind > 3)
        return fail("datagram of an unknown kind");
    const uint32_t length = reader.U32(32);
    if (length > kMaxLobbyData)
        return fail("datagram states more data than a lobby message may carry");
    // The stated length must match exactly, since one receive holds one message and surplus bytes
    // cannot belong to a next one.
    if (bytes.size() - kLobbyHeaderSize != length)
        return fail(bytes.size() - kLobbyHeaderSize < length ? "datagram shorter than its stated length"
                                                             : "datagram longer than its stated length");
    const uint32_t number = reader.U32(12);
    // Only a copy-data message may carry data, and an Ack may not even when it answers one,
    // because a result travels in lParam alone.
    if (length != 0 && (number != kCopyDataMessage || kind == static_cast<uint32_t>(LobbyDatagramKind::Ack)))
        return fail("datagram with data on a message that carries none");
    out.kind = static_cast<LobbyDatagramKind>(kind);
    out.serial = reader.U32(8);
    out.number = number;
    out.wParam = static_cast<int64_t>(reader.U64(16));
    out.lParam = static_cast<int64_t>(reader.U64(24));
    out.data.assign(bytes.begin() + kLobbyHeaderSize, bytes.end());
    return true;
}

// An empty function brings back the output to stderr. The sink is shared by all links in the
// process.
void LobbyLink::SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard guard(LogLock());
    LogSink() = std::move(sink);
}

// On success the link owns the descriptor and closes it; on nullptr the descriptor stays open and
// still belongs to the caller.
std::unique_ptr<LobbyLink> LobbyLink::Adopt(int fd)
{
    if (fd < 0)
        return nullptr;
    int type = 0;
    int domain = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET) {
        Log("descriptor " + std::to_string(fd) + " is not a lobby link");
        return nullptr;
    }
    // getsockopt overwrites size with the length it stored, so it is set again before the second
    // call. The family is checked as well because SOCK_SEQPACKET also exists outside local
    // sockets.
    size = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX) {
        Log("descriptor " + std::to_string(fd) + " is not a local socket");
        return nullptr;
    }
    // A descriptor handed over at program start had to survive exec; from here on it should not
    // leak into programs this process starts. If the flags cannot be read they are left alone.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    return std::unique_ptr<LobbyLink>(new LobbyLink(fd));
}

std::unique_ptr<LobbyLink> LobbyLink::FromHandOverValue(int64_t value)
{
    // The range is checked before narrowing, as a cast could turn a wrong value into a
    // valid-looking descriptor: 4294967299 would become 3.
    if (value < 0 || value > INT_MAX) {
        Log("lobby-window value " + std::to_string(value) + " names no descriptor");
        return nullptr;
    }
    return Adopt(static_cast<int>(value));
}

// On failure both pointers keep what they held. Both ends are close-on-exec, so an end meant for a
// child program needs that flag cleared or the descriptor duplicated first.
bool LobbyLink::CreatePair(std::unique_ptr<LobbyLink>& first, std::unique_ptr<LobbyLink>& second)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        Log(std::string("cannot create a lobby link: ") + std::strerror(errno));
        return false;
    }
    first.reset(new LobbyLink(fds[0]));
    second.reset(new LobbyLink(fds[1]));
    return true;
}

// The buffer has one byte more than the largest valid datagram, so one that is a single byte too
// long still arrives whole and is rejected by its length check.
LobbyLink::LobbyLink(int fd) : m_fd(fd), m_receiveBuffer(kLobbyHeaderSize + kMaxLobbyData + 1) {}

LobbyLink::~LobbyLink() { Close(); }

// May be called again, since m_fd is -1 after the first time. Messages still queued are discarded,
// and a SendAndWait under way on another thread holds the lock, so this waits until it ends.
void LobbyLink::Close()
{
    std::lock_guard guard(m_lock);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_closed = true;
    m_pending.clear();
}

bool LobbyLink::IsOpen()
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return false;
    short revents = 0;
    // No events are asked for because poll reports hang-up and errors regardless; the zero timeout
    // makes this a look without waiting. A lost peer only sets m_closed, and the descriptor stays
    // open until Close.
    if (PollFor(m_fd, 0, 0, &revents) > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        m_closed = true;
    return !m_closed;
}

// The caller holds m_lock. At least one attempt is made even with a timeout of 0; a full socket is
// then waited on for the time that is left. False means the datagram was not sent, but the link is
// marked closed only for errors that show the peer is gone.
bool LobbyLink::Transmit(const LobbyDatagram& datagram, uint32_t timeoutMs)
{
    if (m_closed)
        return false;
    const std::vector<uint8_t> bytes = EncodeLobbyDatagram(datagram);
    Deadline deadline(timeoutMs);
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT leaves all waiting to PollFor, which keeps to the deadline.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(bytes.size()))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short revents = 0;
            if (PollFor(m_fd, POLLOUT, deadline.RemainingMs(), &revents) > 0 && (revents & POLLOUT) != 0)
                continue;
            Log("lobby link full; message " + std::to_string(datagram.number) + " not sent");
            return false;
        }
        if (sent < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN))
            m_closed = true;
        Log("cannot send message " + std::to_string(datagram.number) + ": " +
            (sent < 0 ? std::strerror(errno) : "short send"));
        return false;
    }
}

// The caller holds m_lock. It never waits: false means nothing is there to read now or the link is
// closed, and m_closed tells which. Malformed datagrams are logged and skipped, so one of them
// does not hide the valid ones behind it.
bool LobbyLink::ReceiveOne(LobbyDatagram& out)
{
    while (!m_closed) {
        // With MSG_TRUNC recv returns the datagram's real length even when the buffer holds less,
        // which is how an oversized one is recognised below.
        const ssize_t got =
            ::recv(m_fd, m_receiveBuffer.data(), m_receiveBuffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            Log(std::string("lobby link lost: ") + std::strerror(errno));
            m_closed = true;
            return false;
        }
        if (got == 0) {
            // Every datagram of ours has a header, so an empty read is the other end closing.
            m_closed = true;
            return false;
        }
        if (static_cast<size_t>(got) > m_receiveBuffer.size()) {
            Log("dropped a lobby datagram of " + std::to_string(got) + " bytes, more than a message may carry");
            continue;
        }
        std::string reason;
        if (DecodeLobbyDatagram(std::span<const uint8_t>(m_receiveBuffer.data(), static_cast<size_t>(got)), out,
                                &reason))
            return true;
        Log("dropped a lobby datagram of " + std::to_string(got) + " bytes: " + reason);
    }
    return false;
}

// Holds m_lock for the whole exchange, so other threads' calls that need the lock wait until the
// answer or the timeout. Messages of the peer that arrive meanwhile are queued rather than
// handled, so no handler runs inside this call.
bool LobbyLink::SendAndWait(LobbyDatagram datagram, uint32_t timeoutMs, int64_t* result)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return false;
    datagram.kind = LobbyDatagramKind::Send;
    // The peer copies the serial into its Ack, which is how an answer finds its send. A counter
    // that wraps to 0 moves on to 1.
    datagram.serial = m_nextSerial++;
    if (m_nextSerial == 0)
        m_nextSerial = 1;
    // Started before Transmit, so time spent waiting for room in the socket also counts against
    // the wait for the answer.
    Deadline deadline(timeoutMs);
    if (!Transmit(datagram, timeoutMs))
        return false;
    for (;;) {
        LobbyDatagram incoming;
        while (ReceiveOne(incoming)) {
            if (incoming.kind == LobbyDatagramKind::Ack) {
                if (incoming.serial == datagram.serial) {
                    if (result)
                        *result = incoming.lParam;
                    return true;
                }
                continue;  // the late answer to a send that already gave up
            }
            if (m_pending.size() >= kMaxPendingLobbyMessages) {
                Log("dropped lobby message " + std::to_string(incoming.number) + ": too many waiting");
                continue;
            }
            m_pending.push_back(std::move(incoming));
        }
        // Tested after the socket is drained, so an Ack sent just before the peer closed is still
        // accepted.
        if (m_closed)
            return false;
        const uint32_t remaining = deadline.RemainingMs();
        if (remaining == 0) {
            Log("no answer to message " + std::to_string(datagram.number) + " within " + std::to_string(timeoutMs) +
                " ms");
            return false;
        }
        PollFor(m_fd, POLLIN, remaining, nullptr);
    }
}

bool LobbyLink::PostMessage(uint32_t number, int64_t wParam, int64_t lParam)
{
    std::lock_guard guard(m_lock);
    LobbyDatagram datagram;
    datagram.kind = LobbyDatagramKind::Post;
    datagram.number = number;
    datagram.wParam = wParam;
    datagram.lParam = lParam;
    return Transmit(datagram, kPostTimeoutMs);
}

// Takes no lock itself, because SendAndWait does. The result is written only when true is
// returned.
bool LobbyLink::SendMessageTimeout(uint32_t number, int64_t wParam, int64_t lParam, uint32_t timeoutMs,
                                   int64_t* result)
{
    LobbyDatagram datagram;
    datagram.number = number;
    datagram.wParam = wParam;
    datagram.lParam = lParam;
    return SendAndWait(std::move(datagram), timeoutMs, result);
}

bool LobbyLink::SendCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data, uint32_t timeoutMs,
                             int64_t* result)
{
    if (data.size() > kMaxLobbyData) {
        Log("copy data of " + std::to_string(data.size()) + " bytes is too long for the lobby link");
        return false;
    }
    LobbyDatagram datagram;
    datagram.number = kCopyDataMessage;
    datagram.wParam = wParam;
    // A copy-data message uses lParam for its kind; the bytes themselves travel in data, with no
    // pointer involved.
    datagram.lParam = kind;
    datagram.data.assign(data.begin(), data.end());
    return SendAndWait(std::move(datagram), timeoutMs, result);
}

bool LobbyLink::PostCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data)
{
    if (data.size() > kMaxLobbyData) {
        Log("copy data of " + std::to_string(data.size()) + " bytes is too long for the lobby link");
        return false;
    }
    std::lock_guard guard(m_lock);
    LobbyDatagram datagram;
    datagram.kind = LobbyDatagramKind::Post;
    datagram.number = kCopyDataMessage;
    datagram.wParam = wParam;
    datagram.lParam = kind;
    datagram.data.assign(data.begin(), data.end());
    return Transmit(datagram, kPostTimeoutMs);
}

// Handles what is already there and returns without waiting for more. The return value counts
// handled messages; stray Acks count neither there nor towards the batch limit.
size_t LobbyLink::Pump(const LobbyHandler& handler)
{
    size_t handled = 0;
    while (handled < kMaxPumpBatch) {
        LobbyDatagram datagram;
        {
            std::lock_guard guard(m_lock);
            // Queued messages were read from the socket earlier than anything still in it, so
            // taking them first keeps the order of arrival.
            if (!m_pending.empty()) {
                datagram = std::move(m_pending.front());
                m_pending.pop_front();
            } else if (!ReceiveOne(datagram)) {
                break;
            }
        }
        if (datagram.kind == LobbyDatagramKind::Ack)
            continue;  // nobody waits for it any more
        LobbyMessage message;
        message.number = datagram.number;
        message.wParam = datagram.wParam;
        message.lParam = datagram.lParam;
        message.data = std::move(datagram.data);
        // The handler runs without the lock, so it may use the link itself.
        const int64_t result = handler ? handler(message) : 0;
        ++handled;
        // Only a Send is answered, and without a handler it still gets result 0. For a Send with
        // serial 7 and a handler returning 42, the Ack carries serial 7 and lParam 42, which the
        // peer's SendAndWait hands to its caller.
        if (datagram.kind == LobbyDatagramKind::Send) {
            std::lock_guard guard(m_lock);
            LobbyDatagram ack;
            ack.kind = LobbyDatagramKind::Ack;
            ack.serial = datagram.serial;
            ack.number = datagram.number;
            ack.lParam = result;
            Transmit(ack, kPostTimeoutMs);
        }
    }
    return handled;
}

// True means there is something to read, not that Pump will handle a message: it may be a late Ack
// or a datagram that gets dropped. Queued messages count at once, even on a link whose peer is
// gone.
bool LobbyLink::WaitForMessage(uint32_t timeoutMs)
{
    int fd = -1;
    {
        std::lock_guard guard(m_lock);
        if (!m_pending.empty())
            return true;
        if (m_closed)
            return false;
        fd = m_fd;
    }
    // Polled without the lock, so a sender on another thread is not held up meanwhile.
    short revents = 0;
    return PollFor(fd, POLLIN, timeoutMs, &revents) > 0 && (revents & POLLIN) != 0;
}

}  // namespace platform
