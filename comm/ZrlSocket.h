// The communication library's TCP client: one connected stream socket, a worker thread that
// waits on it with poll, the table of peers (in practice the game server alone), framing,
// reassembly and the blocking request/reply. Complete server messages go to the owner target
// and/or owner thread as WM_ZRL_MESSAGE with a ZrlReceived payload.
#pragma once

#include "comm/DataBuffer.h"
#include "comm/Frame.h"
#include "comm/FrameAssembly.h"
#include "comm/ZrlMessage.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// One far end of the connection.
struct ZrlPeer
{
    std::atomic<int32_t> closingCount{0};  // above 0: sends and requests are refused
    CReplyAssembler replies;               // expected reply, its parts, the stored reply, the event
    // Worker thread only.
    CFrameReader reader;
    CMessageAssembler messages;
    std::atomic<int32_t> messageCounter{0};  // last message id sent
    std::atomic<int32_t> frameCounter{0};    // last frame sequence sent

    explicit ZrlPeer(int maxChunk) : reader(maxChunk) {}
};

// The seconds a socket has been connected as far as the system can tell: 0 or more while it is
// connected, -1 when it is not (or on error).
int GetConnectTime(int socket);

// Owner messages travel through platform queues, so there is no window class to register;
// both calls remain for the start-up and shut-down sequences and do nothing.
bool RegisterZrlWindowClass();
void UnregisterZrlWindowClass();

// Joins a decoded chunk stream and undoes the codec stages; on success both records are new
// and belong to the caller.
bool ZrlDecodeMessage(std::span<const uint8_t> reassembled, ZrlSource& source, ZrlMessage& message,
                      std::span<const uint8_t> key, int keyBits, int cipherFlags, int compressFlags, int maxChunk);
// Serialises and encodes a message and cuts it into a chunk stream.
bool ZrlEncodeMessage(const ZrlMessage& message, CDataBuffer& chunkStream, std::span<const uint8_t> key, int keyBits,
                      int cipherFlags, int compressFlags, int maxChunk);

class CZrlSocket
{
public:
    CZrlSocket(const uint8_t* key, int keyBits, int cipherFlags, int compressFlags, int crcFlag, int maxChunk);
    virtual ~CZrlSocket();
    CZrlSocket(const CZrlSocket&) = delete;
    CZrlSocket& operator=(const CZrlSocket&) = delete;

    virtual bool Connect(const char* host, int port, int connectTimeoutSeconds, platform::TargetHandle ownerWindow,
                         platform::ThreadId ownerThread, int serverGreets, const void* greeting, int greetingLength,
                         int greetingTimeoutMs, int socketKind);
    // Wakes every waiting request, joins the worker, closes the socket and frees the peers.
    virtual void Close();
    // Takes over a socket that is already connected (after a proxy negotiation).
    virtual bool Attach(int socket, platform::TargetHandle ownerWindow, platform::ThreadId ownerThread,
                        int serverGreets, const void* greeting, int greetingLength, int greetingTimeoutMs,
                        const char* host, int port, int connectTimeoutSeconds);
    // Sends a message and, when the destination wants one, waits for its reply. The reply's
    // data belongs to the caller.
    virtual bool Request(const ZrlSource& destination, const ZrlMessage& request, ZrlMessage& reply, int& timedOut,
                         uint32_t timeoutMs, int cipherFlags, int compressFlags, int crc, const char* host, int port);
    virtual int GetSocket() const { return m_socket.load(); }
    virtual int32_t GetSerial() const { return m_serial.load(); }
    virtual int32_t SetSerial(int32_t serial) { return m_serial.exchange(serial); }
    virtual bool IsConnected() const;
    virtual bool SetCodec(const uint8_t* key, int keyBits, int cipherFlags, int compressFlags);

    // Frame layer; run on the owner's thread. messageId, when given, receives the id used.
    virtual bool SendMessage(CDataBuffer& chunkStream, int replyWanted, int crc, const char* host, int port,
                             int32_t* messageId = nullptr);
    virtual bool SendFrame(std::span<const uint8_t> chunk, const ZrlEnvelope& envelope, int crc, const char* host,
                           int port);
    virtual bool SendRaw(const void* bytes, int n, const char* host, int port);

    int MaxChunk() const { return m_maxChunk; }
    int64_t BytesReceived() const { return m_bytesReceived.load(); }
    int64_t ReadCount() const { return m_readCount.load(); }

protected:
    virtual bool Start(int socket, platform::TargetHandle ownerWindow, platform::ThreadId ownerThread, int serverGreets,
                       const void* greeting, int greetingLength, int greetingTimeoutMs, const char* host, int port,
                       int connectTimeoutSeconds, bool alreadyConnected);
    virtual int CreateSocket(int socketKind);
    virtual bool ConnectSocket(const char* host, int port, int timeoutSeconds, bool alreadyConnected);
    // A hook that may take received bytes before they reach the peer; nonzero = taken.
    virtual int FilterIncoming(ZrlPeer& peer, std::span<const uint8_t> bytes);
    virtual bool OnMessage(std::span<const uint8_t> reassembled, ZrlPeer& peer);
    virtual bool OnReply(std::span<const uint8_t> reassembled, ZrlPeer& peer);
    void PostError();
    void PostClosed();

    std::shared_ptr<ZrlPeer> FindPeer(const char* host, int port, std::string* key = nullptr) const;
    std::shared_ptr<ZrlPeer> FirstPeer(std::string* key = nullptr) const;
    bool AddPeer(const char* host, int port);
    void MarkPeersClosing();
    void RemoveAllPeers();
    static std::string PeerKey(const char* host, int port);

private:
    enum class ReadOutcome
    {
        Ok,
        Closed,     // the server closed the connection
        SocketError,
        Broken,     // the stream cannot be followed; stop reading it
    };

    struct CodecSettings
    {
        std::vector<uint8_t> key;
        int keyBits;
        int cipherFlags;
        int compressFlags;
    };

    void ThreadMain();
    // Receives what is there and runs every whole frame; frameFailed tells of a failed frame.
    ReadOutcome OnRead(bool& frameFailed);
    void CloseConnection();
    void BreakStream();
    CodecSettings Codec() const;
    // Checks and hands on one frame; false for a read error.
    bool ProcessFrame(const ZrlFrameView& frame, ZrlPeer& peer);
    bool WaitServerGreeting(int timeoutMs);
    int SendBuffer(std::span<const uint8_t> bytes);
    void Post(int32_t type, const ZrlSource* source, ZrlMessage* message);
    std::shared_ptr<ZrlPeer> PeerFor(const char* host, int port) const;

    std::atomic<int> m_socket{-1};
    std::atomic<int32_t> m_serial{0};
    // The codec settings may be changed by the owner while the worker decodes.
    mutable std::mutex m_codecLock;
    std::vector<uint8_t> m_key;
    int m_keyBits;
    int m_cipherFlags;
    int m_compressFlags;
    int m_crcFlag;
    int m_maxChunk;
    int m_serverGreets = 0;
    platform::TargetHandle m_ownerWindow = 0;
    platform::ThreadId m_ownerThread = 0;

    std::thread m_worker;
    // The events outlive every connection, so a request still waking from one never waits on
    // an event that was freed.
    platform::Event m_stopEvent{platform::Event::Mode::ManualReset};
    platform::Event m_threadReady{platform::Event::Mode::ManualReset};
    std::atomic<bool> m_awaitingGreeting{false};
    std::atomic<bool> m_sendBroken{false};
    std::atomic<int64_t> m_bytesReceived{0};
    std::atomic<int64_t> m_readCount{0};

    mutable std::mutex m_peerLock;
    std::map<std::string, std::shared_ptr<ZrlPeer>> m_peers;
    std::atomic<int> m_busyCount{0};
};
