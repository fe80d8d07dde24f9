// CZrlSocket: connection, peers, the poll-based worker thread, owner messages, framing,
// reassembly and the blocking request/reply.
#include "comm/ZrlSocket.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlSocketCodec.h"
#include "platform/ByteView.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs one TCP connection with a worker thread that reads it while callers send from their own
// threads. Received bytes pass through the peer's frame reader and an assembler, then are decoded;
// messages are posted to the owner, and replies are handed to the Request waiting for their id.
// Start sets up the socket, the peer and the greeting before the worker runs, and CloseConnection
// undoes this in a fixed order. The stop event ends the waits on both sides. This counter numbers
// connections across the process, so a record can be matched to the connection it came from.
std::atomic<int32_t> g_serialCounter{0};

// Longer hosts are refused when connecting, while a peer key silently cuts its host part at the
// limit below.
constexpr size_t kHostTextLimit = 127;    // a host to connect to
constexpr size_t kPeerHostLimit = 31;     // the host part of a peer key
constexpr int kReceivePiece = 4096;
// Pieces read per read event before the loop looks at the stop event again: a server that
// sends without pause must not keep the worker from its other duties.
constexpr int kPiecesPerRead = 64;
// Applies to each wait for room in the send buffer, not to the whole send, so a long transfer that
// keeps moving is not cut off.
constexpr uint32_t kWriteReadyWaitMs = 1000;
// Together with the step below this gives the worker 51 x 100 ms, about 5.1 seconds, to report
// that it runs.
constexpr int kThreadReadyTries = 51;
constexpr uint32_t kThreadReadyStepMs = 100;

// Adds the flag to those already set, so other file status flags of an attached socket survive.
bool SetNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Counts a caller in for as long as it is in scope, on every return path. CloseConnection watches
// the count before it drops the peers.
class BusyGuard
{
public:
    explicit BusyGuard(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~BusyGuard() { --m_count; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::atomic<int>& m_count;
};

}  // namespace

// Returns 0 for a socket with a connected remote end and -1 for anything else, which is the test
// IsConnected relies on.
int GetConnectTime(int socket)
{
    if (socket < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    // The system keeps no connect time per socket; callers only tell connected from not.
    return 0;
}

bool RegisterZrlWindowClass()
{
    return true;
}

void UnregisterZrlWindowClass() {}

// Serialises, then compresses and enciphers the whole message, and only then cuts it into chunks.
// A chunk therefore cannot be decoded alone; the receiver has to join them all first.
bool ZrlEncodeMessage(const ZrlMessage& message, CDataBuffer& chunkStream, std::span<const uint8_t> key, int keyBits,
                      int cipherFlags, int compressFlags, int maxChunk)
{
    CDataBuffer serialised;
    // For 100 data bytes this asks for 24 + 4 + 100 + 64 = 192 bytes, of which the serialised form
    // takes 128.
    serialised.Reserve(kZrlMessageHeaderSize + 4 + message.length + 64);
    if (!ZrlSerialiseMessage(message, serialised))
        return false;
    if (!ZrlCodecTransform(serialised, kZrlCodecSend, key, keyBits, cipherFlags, compressFlags))
        return false;
    SplitChunks(serialised, chunkStream, maxChunk);
    return true;
}

// Undoes ZrlEncodeMessage in reverse order, after taking off the 24-byte source record that stands
// in front of the chunks and is not enciphered. Both outputs are written only at the end, so a
// failure at any step leaves the caller's records unchanged.
bool ZrlDecodeMessage(std::span<const uint8_t> reassembled, ZrlSource& source, ZrlMessage& message,
                      std::span<const uint8_t> key, int keyBits, int cipherFlags, int compressFlags, int maxChunk)
{
    if (reassembled.size() < size_t(kZrlSourceSize))
        return false;
    ZrlSource readSource = ZrlReadSource(reassembled.first(kZrlSourceSize));
    CDataBuffer joined;
    if (JoinChunks(reassembled.subspan(kZrlSourceSize), joined, maxChunk) <= 0)
        return false;
    if (!ZrlCodecTransform(joined, kZrlCodecReceive, key, keyBits, cipherFlags, compressFlags))
        return false;
    ZrlMessage decoded;
    if (!ZrlParseMessage(joined.Bytes(), decoded))
        return false;
    source = readSource;
    message = std::move(decoded);
    return true;
}

// A chunk limit that is zero, negative or above kZrlMaxChunk falls back to kZrlMaxChunk. The limit
// is used both for cutting and for joining chunks.
CZrlSocket::CZrlSocket(const uint8_t* key, int keyBits, int cipherFlags, int compressFlags, int crcFlag, int maxChunk)
    : m_keyBits(0), m_cipherFlags(cipherFlags), m_compressFlags(compressFlags), m_crcFlag(crcFlag),
      m_maxChunk(maxChunk > 0 && maxChunk <= kZrlMaxChunk ? maxChunk : kZrlMaxChunk)
{
    SetCodec(key, keyBits, cipherFlags, compressFlags);
}

CZrlSocket::~CZrlSocket()
{
    // The worker must never outlive the object it works for.
    CloseConnection();
}

// Copies the key, so the caller's bytes need not outlive the call; 128 key bits take 16 bytes. A
// null key also sets the bit count to 0, whatever was passed. Messages already being encoded or
// decoded keep the settings they fetched.
bool CZrlSocket::SetCodec(const uint8_t* key, int keyBits, int cipherFlags, int compressFlags)
{
    std::lock_guard<std::mutex> lock(m_codecLock);
    m_key.clear();
    if (key && keyBits > 0)
        m_key.assign(key, key + (size_t(keyBits) + 7) / 8);
    m_keyBits = key ? keyBits : 0;
    m_cipherFlags = cipherFlags;
    m_compressFlags = compressFlags;
    return true;
}

// Hands out key, bit count and flags together under the lock, so a SetCodec on another thread
// cannot leave a caller with the new key and the old flags.
CZrlSocket::CodecSettings CZrlSocket::Codec() const
{
    std::lock_guard<std::mutex> lock(m_codecLock);
    return CodecSettings{m_key, m_keyBits, m_cipherFlags, m_compressFlags};
}

std::string CZrlSocket::PeerKey(const char* host, int port)
{
    std::string text = host ? std::string(host, strnlen(host, kPeerHostLimit)) : std::string();
    return text + ":" + std::to_string(port);
}

// A peer without a working reply event is refused, since requests could never be woken through it.
// Adding the same host and port again replaces the earlier peer with a fresh one, whose counters
// and buffers start over.
bool CZrlSocket::AddPeer(const char* host, int port)
{
    auto peer = std::make_shared<ZrlPeer>(m_maxChunk);
    if (!peer->replies.ReplyEvent().Valid())
        return false;
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_peers[PeerKey(host, port)] = std::move(peer);
    return true;
}

// The shared pointer is copied under the lock, so the peer stays valid for the caller even if the
// table is cleared right afterwards.
std::shared_ptr<ZrlPeer> CZrlSocket::FindPeer(const char* host, int port, std::string* key) const
{
    std::string wanted = PeerKey(host, port);
    std::lock_guard<std::mutex> lock(m_peerLock);
    auto it = m_peers.find(wanted);
    if (it == m_peers.end())
        return nullptr;
    if (key)
        *key = it->first;
    return it->second;
}

std::shared_ptr<ZrlPeer> CZrlSocket::FirstPeer(std::string* key) const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    if (m_peers.empty())
        return nullptr;
    if (key)
        *key = m_peers.begin()->first;
    return m_peers.begin()->second;
}

// An unknown host is not an error: the call falls back to the first peer, and null comes back only
// when there are no peers at all.
std::shared_ptr<ZrlPeer> CZrlSocket::PeerFor(const char* host, int port) const
{
    if (host && *host) {
        if (auto peer = FindPeer(host, port))
            return peer;
    }
    return FirstPeer();
}

// From here on SendMessage and Request turn new callers away, while those already inside keep
// their peer until they finish.
void CZrlSocket::MarkPeersClosing()
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    for (auto& [key, peer] : m_peers)
        ++peer->closingCount;
}

void CZrlSocket::RemoveAllPeers()
{
    // A thread still holding a peer keeps it alive until it lets go.
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_peers.clear();
}

// The kind argument is ignored; the socket is always IPv4 TCP. SOCK_CLOEXEC keeps it from being
// inherited by programs this process starts.
int CZrlSocket::CreateSocket(int)
{
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool CZrlSocket::Connect(const char* host, int port, int connectTimeoutSeconds, platform::TargetHandle ownerWindow,
                         platform::ThreadId ownerThread, int serverGreets, const void* greeting, int greetingLength,
                         int greetingTimeoutMs, int socketKind)
{
    int fd = CreateSocket(socketKind);
    if (fd < 0) {
        ZrlLogPrintf("socket create failed, errno %d", errno);
        return false;
    }
    return Start(fd, ownerWindow, ownerThread, serverGreets, greeting, greetingLength, greetingTimeoutMs, host, port,
                 connectTimeoutSeconds, false);
}

// The object takes the socket over: once Start has it, a failed setup closes it, and so does a
// later Close.
bool CZrlSocket::Attach(int socket, platform::TargetHandle ownerWindow, platform::ThreadId ownerThread,
                        int serverGreets, const void* greeting, int greetingLength, int greetingTimeoutMs,
                        const char* host, int port, int connectTimeoutSeconds)
{
    if (socket < 0)
        return false;
    return Start(socket, ownerWindow, ownerThread, serverGreets, greeting, greetingLength, greetingTimeoutMs, host,
                 port, connectTimeoutSeconds, true);
}

// Each step needs the one before it: the socket must be stored before connecting, the peer must
// exist before the worker reads, and the client's greeting goes out before the worker starts. A
// failure up to the worker's ready signal is undone through CloseConnection.
bool CZrlSocket::Start(int socket, platform::TargetHandle ownerWindow, platform::ThreadId ownerThread,
                       int serverGreets, const void* greeting, int greetingLength, int greetingTimeoutMs,
                       const char* host, int port, int connectTimeoutSeconds, bool alreadyConnected)
{
    if (m_worker.joinable() || m_socket.load() >= 0) {
        // A second start without Close would leak the first connection.
        CloseConnection();
    }
    m_ownerWindow = ownerWindow;
    m_ownerThread = ownerThread;
    m_serverGreets = serverGreets;
    // CloseConnection leaves the stop event set, so without this reset the new worker would stop
    // at once and the connect wait would end early.
    m_stopEvent.Reset();
    m_threadReady.Reset();
    m_sendBroken = false;
    m_socket = socket;
    m_serial = ++g_serialCounter;
    if (!m_stopEvent.Valid() || !m_threadReady.Valid()) {
        CloseConnection();
        return false;
    }
    // ConnectSocket returns early for an attached socket, so the second test is what makes that
    // one non-blocking too.
    if (!ConnectSocket(host, port, connectTimeoutSeconds, alreadyConnected) || !SetNonBlocking(socket)) {
        CloseConnection();
        return false;
    }
    if (!AddPeer(host, port)) {
        CloseConnection();
        return false;
    }
    // Set before the worker exists, so that its very first read already knows to treat the bytes
    // as the greeting.
    m_awaitingGreeting = serverGreets != 0;
    if (!serverGreets && !SendRaw(greeting, greetingLength, host, port)) {
        ZrlLogPrintf("greeting send failed");
        CloseConnection();
        return false;
    }
    try {
        m_worker = std::thread([this] { ThreadMain(); });
    } catch (const std::exception&) {
        ZrlLogPrintf("socket worker could not be started");
        CloseConnection();
        return false;
    }
    // The ready event is set by the worker as its first action, so a start does not report success
    // before the thread is really running.
    bool ready = false;
    for (int i = 0; i < kThreadReadyTries && !ready; ++i)
        ready = m_threadReady.Wait(kThreadReadyStepMs);
    if (!ready) {
        CloseConnection();
        return false;
    }
    if (serverGreets)
        return WaitServerGreeting(greetingTimeoutMs);
    return true;
}

bool CZrlSocket::ConnectSocket(const char* host, int port, int timeoutSeconds, bool alreadyConnected)
{
    if (alreadyConnected)
        return true;
    const int fd = m_socket.load();
    if (fd < 0 || port < 0 || port > 65535)
        return false;
    // Looking at one character more than the limit tells a host of exactly 127 characters, which
    // is accepted, from a longer one, without running through an endless string.
    const size_t hostLength = host ? strnlen(host, kHostTextLimit + 1) : 0;
    if (hostLength > kHostTextLimit) {
        ZrlLogPrintf("host name too long");
        return false;
    }
    const std::string hostText(host ? host : "", hostLength);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (hostText.empty()) {
        // An empty or null host skips the name lookup and uses the any-address.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, hostText.c_str(), &address.sin_addr) != 1) {
        // Only text that is not a dotted IPv4 address reaches the resolver. The lookup is limited
        // to IPv4 to match the socket, and the first address found is used. It blocks and does not
        // watch the stop event.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(hostText.c_str(), nullptr, &hints, &found) != 0 || !found) {
            ZrlLogPrintf("host %s cannot be resolved", hostText.c_str());
            errno = EINVAL;
            return false;
        }
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    // Must come before connect, so that the call returns with EINPROGRESS and the wait below can
    // be ended by the time-out or the stop event.
    if (!SetNonBlocking(fd))
        return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    platform::WaitItem items[2] = {platform::WaitItem::ForEvent(m_stopEvent),
                                   platform::WaitItem::ForFd(fd, POLLOUT)};
    // A time-out of 10 seconds becomes 10000 ms; zero or less becomes 0, so a connect that is not
    // finished at once fails.
    uint32_t timeoutMs = timeoutSeconds > 0 ? uint32_t(timeoutSeconds) * 1000u : 0u;
    if (platform::WaitAny(items, timeoutMs) != 1)
        return false;
    // A socket turns writable when its connect fails as well as when it succeeds, so the outcome
    // has to be read from SO_ERROR.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ZrlLogPrintf("connect failed, error %d", error);
        return false;
    }
    return true;
}

// Also false after a send broke off inside a frame, even though the system still regards the
// socket as connected.
bool CZrlSocket::IsConnected() const
{
    return m_socket.load() >= 0 && !m_sendBroken.load() && GetConnectTime(m_socket.load()) != -1;
}

void CZrlSocket::Close()
{
    CloseConnection();
}

// The order matters. The worker is joined before the descriptor is closed, as it might otherwise
// poll a number the system has already given to another file. Peers are marked closing before the
// wait for running requests, so that no new ones join, and are removed last. Calling it again is
// harmless: there is no worker to join and the socket is already -1.
void CZrlSocket::CloseConnection()
{
    m_stopEvent.Set();
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();  // never reached by this library's callers; joining itself would hang
        else
            m_worker.join();
    }
    // The exchange hands the descriptor to one caller only, so it cannot be closed twice.
    int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    m_serial = 0;
    m_bytesReceived = 0;
    m_readCount = 0;
    MarkPeersClosing();
    // Requests woken by the stop event leave quickly; give them up to three seconds.
    for (int i = 0; i < 300 && m_busyCount.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    RemoveAllPeers();
}

// Reads until the stop event is set. The end of the stream or an error stops the reading but not
// the thread, which stays until CloseConnection joins it.
void CZrlSocket::ThreadMain()
{
    m_threadReady.Set();
    bool watchSocket = true;
    for (;;) {
        // poll skips an entry whose descriptor is -1. Without this a closed connection would count
        // as readable for ever and the loop would spin.
        pollfd fds[2] = {{m_stopEvent.Fd(), POLLIN, 0}, {watchSocket ? m_socket.load() : -1, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            ZrlLogPrintf("socket worker wait failed, errno %d", errno);
            break;
        }
        // Looked at before the socket, so a stop wins even when data is waiting.
        if (fds[0].revents)
            break;
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        bool frameFailed = false;
        ReadOutcome outcome = OnRead(frameFailed);
        // A single failed frame is reported like a socket error, but the outcome is still Ok, so
        // the socket goes on being watched.
        if (frameFailed || outcome == ReadOutcome::SocketError || outcome == ReadOutcome::Broken)
            PostError();
        if (outcome == ReadOutcome::Closed)
            PostClosed();
        // After the end of the stream or an error there is nothing more to read.
        if (outcome != ReadOutcome::Ok)
            watchSocket = false;
    }
}

// A non-zero result keeps the piece from the frame reader. This implementation lets everything
// through.
int CZrlSocket::FilterIncoming(ZrlPeer&, std::span<const uint8_t>)
{
    return 0;
}

// Reads at most 64 pieces of 4096 bytes, 262144 in all, and returns Ok when the socket has no more
// for now. Bytes of an incomplete frame stay in the peer's reader, so a frame may be spread over
// any number of reads.
CZrlSocket::ReadOutcome CZrlSocket::OnRead(bool& frameFailed)
{
    ++m_readCount;
    const int fd = m_socket.load();
    std::shared_ptr<ZrlPeer> peer = FirstPeer();
    uint8_t piece[kReceivePiece];
    bool greetingRead = false;
    for (int i = 0; i < kPiecesPerRead; ++i) {
        ssize_t got = recv(fd, piece, sizeof piece, MSG_DONTWAIT);
        if (got == 0)
            return ReadOutcome::Closed;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReadOutcome::Ok;
            ZrlLogPrintf("socket receive failed, errno %d", errno);
            return ReadOutcome::SocketError;
        }
        m_bytesReceived += got;
        std::span<const uint8_t> bytes(piece, size_t(got));
        // The server's first read is its greeting: it wakes the start and is not kept.
        if (!greetingRead && m_awaitingGreeting.exchange(false)) {
            // Kept for the rest of this call, so later pieces of a greeting longer than 4096 bytes
            // are dropped as well when they arrive in the same read.
            greetingRead = true;
            if (peer)
                peer->replies.SignalGreeting();
        }
        if (greetingRead)
            continue;
        if (!peer)
            continue;
        if (FilterIncoming(*peer, bytes))
            continue;
        peer->reader.Append(bytes);
        ZrlFrameView frame;
        for (;;) {
            CFrameReader::Status status = peer->reader.Next(frame);
            if (status == CFrameReader::Status::NeedMore)
                break;
            if (status == CFrameReader::Status::BadLength) {
                // Once a length is wrong there is no telling where the next frame begins, so the
                // stream is given up, unlike a frame that merely fails its check.
                ZrlLogPrintf("frame length error, stream abandoned");
                return ReadOutcome::Broken;
            }
            // A failed frame fails the read: the owner hears of the error before anything that
            // came after it, and the frames behind it wait in the buffer for the next read.
            if (status == CFrameReader::Status::BadFrame) {
                ZrlLogPrintf("frame check failed");
                frameFailed = true;
                return ReadOutcome::Ok;
            }
            if (!ProcessFrame(frame, *peer)) {
                frameFailed = true;
                return ReadOutcome::Ok;
            }
        }
    }
    return ReadOutcome::Ok;
}

// False means a bad envelope or a reply the assembler refused, and the owner is then told of an
// error. A complete message or reply that cannot be decoded still counts as success here: it is
// logged and dropped, and reading goes on.
bool CZrlSocket::ProcessFrame(const ZrlFrameView& frame, ZrlPeer& peer)
{
    if (!ZrlFrameHeaderValid(frame.envelope))
        return false;
    ZrlSource first;
    first.socket = m_socket.load();
    first.serial = GetSerial();
    if (frame.envelope.kind == ZRL_FRAME_MESSAGE) {
        if (peer.messages.Add(frame, first) == CMessageAssembler::Result::Complete) {
            OnMessage(peer.messages.Assembled(), peer);
            // The assembler must be emptied before the next message, whose parts go into the same
            // one.
            peer.messages.Reset();
        }
        return true;
    }
    std::vector<uint8_t> completed;
    switch (peer.replies.Add(frame, first, completed)) {
    case CReplyAssembler::Result::Fail:
        return false;
    case CReplyAssembler::Result::Complete:
        OnReply(completed, peer);
        return true;
    default:
        return true;
    }
}

bool CZrlSocket::OnMessage(std::span<const uint8_t> reassembled, ZrlPeer&)
{
    CodecSettings codec = Codec();
    ZrlSource source;
    ZrlMessage message;
    if (!ZrlDecodeMessage(reassembled, source, message, codec.key, codec.keyBits, codec.cipherFlags,
                          codec.compressFlags, m_maxChunk)) {
        ZrlLogPrintf("message could not be decoded, dropped");
        return false;
    }
    Post(0, &source, &message);
    return true;
}

bool CZrlSocket::OnReply(std::span<const uint8_t> reassembled, ZrlPeer& peer)
{
    CodecSettings codec = Codec();
    ZrlSource source;
    ZrlMessage message;
    if (!ZrlDecodeMessage(reassembled, source, message, codec.key, codec.keyBits, codec.cipherFlags,
                          codec.compressFlags, m_maxChunk)) {
        // The request keeps waiting and runs into its time-out.
        ZrlLogPrintf("reply could not be decoded, dropped");
        return false;
    }
    // The message id taken from the source record leads the reply to the request that armed the
    // same id, so replies may arrive in any order.
    return peer.replies.Deliver(source.messageId, std::move(message));
}

// The type counts only when no record is given; then a message without data is made up that
// carries the current socket and serial. With both records the message is deep-copied, and the
// caller keeps its own.
void CZrlSocket::Post(int32_t type, const ZrlSource* source, ZrlMessage* message)
{
    if (!m_ownerWindow && !m_ownerThread)
        return;
    // Runs once per target because a payload has a single owner; window and thread could not share
    // one.
    auto make = [&]() {
        auto payload = std::make_unique<platform::ValuePayload<ZrlReceived>>();
        ZrlReceived& record = payload->value;
        if (source && message) {
            record.source = *source;
            record.message = ZrlMessageCopy(*message);
        } else {
            record.source.socket = m_socket.load();
            record.source.serial = GetSerial();
            record.message.type = type;
        }
        return payload;
    };
    // Each target gets a pair of its own; a failed post frees its pair.
    if (m_ownerWindow)
        platform::PostMessage(m_ownerWindow, WM_ZRL_MESSAGE, 0, 0, make());
    if (m_ownerThread)
        platform::PostThreadMessage(m_ownerThread, WM_ZRL_MESSAGE, 0, 0, make());
}

void CZrlSocket::PostError()
{
    Post(ZRL_MSG_SOCKET_ERROR, nullptr, nullptr);
}

void CZrlSocket::PostClosed()
{
    Post(ZRL_MSG_CLOSED, nullptr, nullptr);
}

// Waits on the same event that later announces replies, which OnRead signals for the greeting.
// Only index 1 counts as success: the stop event at index 0 and a time-out both give false. A
// time-out of zero or less only checks whether the greeting is already there.
bool CZrlSocket::WaitServerGreeting(int timeoutMs)
{
    std::shared_ptr<ZrlPeer> peer = FirstPeer();
    if (!peer)
        return false;
    platform::WaitItem items[2] = {platform::WaitItem::ForEvent(m_stopEvent),
                                   platform::WaitItem::ForEvent(peer->replies.ReplyEvent())};
    return platform::WaitAny(items, timeoutMs > 0 ? uint32_t(timeoutMs) : 0u) == 1;
}

// Returns how many bytes went out, which may be fewer than asked. Callers compare the count with
// the size, since stopping part way leaves the server with a broken frame.
int CZrlSocket::SendBuffer(std::span<const uint8_t> bytes)
{
    const int fd = m_socket.load();
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code; otherwise SIGPIPE
        // would by default end the process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            platform::WaitItem items[2] = {platform::WaitItem::ForEvent(m_stopEvent),
                                           platform::WaitItem::ForFd(fd, POLLOUT)};
            // Only a writable socket continues the loop. A second without room, or the stop event,
            // ends the send with what has gone out so far.
            if (platform::WaitAny(items, kWriteReadyWaitMs) == 1)
                continue;
        } else {
            ZrlLogPrintf("socket send failed, errno %d", errno);
        }
        break;
    }
    return int(sent);
}

// Puts an int32 length in front of the bytes, so a 5-byte greeting goes out as 9 bytes and an
// empty one as 4. Null bytes are accepted only with a length of 0.
bool CZrlSocket::SendRaw(const void* bytes, int n, const char*, int)
{
    if (m_socket.load() < 0 || !IsConnected() || n < 0 || (n > 0 && !bytes))
        return false;
    std::vector<uint8_t> buffer(4 + size_t(n));
    platform::ByteWriter(buffer.data(), buffer.size()).PutI32(0, n);
    if (n > 0)
        std::memcpy(buffer.data() + 4, bytes, size_t(n));
    int sent = SendBuffer(buffer);
    // If nothing was sent, the stream still stands at a frame boundary and stays usable; only a
    // partial send breaks it.
    if (sent > 0 && size_t(sent) < buffer.size())
        BreakStream();
    return size_t(sent) == buffer.size();
}

void CZrlSocket::BreakStream()
{
    // The server now holds part of a frame, so nothing we send can be understood any more.
    if (!m_sendBroken.exchange(true)) {
        ZrlLogPrintf("send stopped inside a frame, connection broken");
        PostError();
    }
}

// A checksum is added when either the caller passes 1 or the object was built with the flag, so a
// caller cannot switch it off for one frame.
bool CZrlSocket::SendFrame(std::span<const uint8_t> chunk, const ZrlEnvelope& envelope, int crc, const char*, int)
{
    if (m_socket.load() < 0 || !IsConnected() || chunk.size() > size_t(m_maxChunk))
        return false;
    CDataBuffer frame;
    if (!ZrlBuildFrame(chunk, envelope, crc == 1 || m_crcFlag != 0, frame))
        return false;
    int sent = SendBuffer(frame.Bytes());
    if (sent > 0 && sent < frame.Size())
        BreakStream();
    return sent == frame.Size();
}

// Walks a stream of int32 lengths, each followed by that many bytes, and sends every chunk as a
// frame of its own. A false return may come after some frames have already left.
bool CZrlSocket::SendMessage(CDataBuffer& chunkStream, int replyWanted, int crc, const char* host, int port,
                             int32_t* messageId)
{
    std::shared_ptr<ZrlPeer> peer = PeerFor(host, port);
    if (!peer || peer->closingCount.load() > 0)
        return false;
    if (m_socket.load() < 0 || !IsConnected())
        return false;
    ZrlEnvelope envelope;
    envelope.kind = ZRL_FRAME_MESSAGE;
    envelope.replyWanted = replyWanted;
    envelope.messageId = ++peer->messageCounter;
    if (messageId)
        *messageId = envelope.messageId;
    // Armed, and the event reset, before anything leaves: the reply cannot be missed and a late
    // reply of an earlier request cannot wake this one.
    if (replyWanted)
        peer->replies.Arm(envelope.messageId);
    platform::ByteReader stream(chunkStream.Data(), size_t(chunkStream.Size()));
    size_t offset = 0;
    const size_t size = stream.Size();
    // Four bytes or fewer cannot hold a length and data, so they end the stream. The check on n
    // keeps the offset within the size, so the unsigned subtraction cannot wrap.
    while (size - offset > 4) {
        int32_t n = stream.I32(offset);
        if (n < 0 || size_t(n) > size - offset - 4)
            return false;
        // The sequence runs on across all messages to this peer, while the part number starts anew
        // with each message's envelope.
        envelope.sequence = ++peer->frameCounter;
        ++envelope.partNumber;
        const size_t next = offset + 4 + size_t(n);
        // Decided by the same rule that ends the loop. In a 132-byte stream with chunks of 100 and
        // 20 bytes, the first ends at 104 with 28 left and is not last; the second ends at 128
        // with 4 left and is.
        envelope.lastPart = size - next <= 4 ? 1 : 0;
        if (!SendFrame(std::span<const uint8_t>(stream.Data() + offset + 4, size_t(n)), envelope, crc, host, port))
            return false;
        offset = next;
    }
    return true;
}

// Blocks the calling thread until the worker delivers the reply with this request's id. Without a
// wanted reply it returns true once everything is sent and leaves the reply record alone. Of the
// destination only replyWanted is used.
bool CZrlSocket::Request(const ZrlSource& destination, const ZrlMessage& request, ZrlMessage& reply, int& timedOut,
                         uint32_t timeoutMs, int cipherFlags, int compressFlags, int crc, const char* host, int port)
{
    // Counted before the peer is looked up, so CloseConnection sees this caller for the whole time
    // it may be using the peer.
    BusyGuard busy(m_busyCount);
    std::shared_ptr<ZrlPeer> peer = PeerFor(host, port);
    if (!peer || peer->closingCount.load() > 0)
        return false;
    timedOut = 0;
    CodecSettings codec = Codec();
    CDataBuffer chunks;
    // Zero flags mean the object's own settings, so a single request cannot ask for a flag word of
    // 0 when the object has another one.
    if (!ZrlEncodeMessage(request, chunks, codec.key, codec.keyBits, cipherFlags ? cipherFlags : codec.cipherFlags,
                          compressFlags ? compressFlags : codec.compressFlags, m_maxChunk)) {
        ZrlLogPrintf("request %ld could not be encoded", long(request.type));
        return false;
    }
    int32_t messageId = 0;
    if (!SendMessage(chunks, destination.replyWanted, crc, host, port, &messageId))
        return false;
    if (!destination.replyWanted)
        return true;
    // The time starts after the send, so a slow send does not eat into the wait. One deadline
    // covers all rounds, and being woken for nothing does not extend it.
    platform::Deadline deadline(timeoutMs);
    platform::Event& replyEvent = peer->replies.ReplyEvent();
    for (;;) {
        platform::WaitItem items[2] = {platform::WaitItem::ForEvent(m_stopEvent),
                                       platform::WaitItem::ForEvent(replyEvent)};
        if (platform::WaitAny(items, deadline.RemainingMs()) != 1)
            break;
        if (peer->replies.Take(messageId, reply))
            return true;
        // Woken for something that was not this request's reply: look once more, then wait on.
        replyEvent.Reset();
        // A reply that came between the first look and the reset had its signal wiped out, and
        // this second look finds it. One that comes later sets the event again and ends the next
        // wait.
        if (peer->replies.Take(messageId, reply))
            return true;
        if (deadline.Expired())
            break;
    }
    // Reached when time runs out and also when the stop event ends the wait, so the flag does not
    // tell a closing connection from a slow server.
    timedOut = 1;
    return false;
}
