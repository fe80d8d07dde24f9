// Loopback fixture: the peer process, the client socket, and the owner thread's queue.
#include "SocketFixture.h"

#include "platform/MessageQueue.h"

void LoopbackTest::SetUp()
{
    platform::MessageQueue::Current();
    m_peer = std::make_unique<PeerProcess>();
    // A failure here leaves m_socket null, and TearDown still runs, hence its null check.
    ASSERT_TRUE(m_peer->Running()) << "the wire peer did not start";
    m_socket = std::make_unique<CZrlSocket>(nullptr, 0, 0, 0, 1, 4000);
}

// The socket goes before the peer it talks to, and the queue is emptied last, so messages posted
// during closing are dropped too.
void LoopbackTest::TearDown()
{
    if (m_socket)
        m_socket->Close();
    m_socket.reset();
    m_peer.reset();
    // Drop what is left for the next test.
    platform::Message message;
    while (platform::MessageQueue::Current().Peek(message)) {
    }
}

bool LoopbackTest::ConnectToPeer()
{
    // sizeof counts the terminating zero, so 21 bytes are sent.
    if (!m_socket->Connect("127.0.0.1", m_peer->Port(), 5, 0, platform::CurrentThreadId(), 0, kTestGreeting,
                           int(sizeof kTestGreeting), 10000, 0))
        return false;
    return !m_peer->WaitFor("greeting ").empty();
}

std::optional<ZrlReceived> LoopbackTest::NextOwnerMessage(int timeoutMs)
{
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    platform::Deadline deadline{uint32_t(timeoutMs)};
    for (;;) {
        platform::Message message;
        // Messages of another number, or without a payload to take, are discarded. The queue is
        // emptied before the deadline is checked, so a waiting message is found even with a
        // timeout of 0.
        while (queue.Peek(message)) {
            ZrlReceived received;
            if (message.number == WM_ZRL_MESSAGE && message.TakePayload(received))
                return received;
        }
        if (deadline.Expired())
            return std::nullopt;
        // Waits only for the time left, so unrelated messages can't prolong the call.
        queue.WaitWithQueue({}, deadline.RemainingMs());
    }
}

bool LoopbackTest::NoOwnerMessage(int timeoutMs)
{
    // A message that does arrive is consumed, and success takes the whole timeout.
    return !NextOwnerMessage(timeoutMs).has_value();
}

bool LoopbackTest::Request(int32_t type, const std::string& data, bool wait, ZrlMessage& reply, int& timedOut,
                           uint32_t timeoutMs)
{
    ZrlSource destination;
    destination.socket = m_socket->GetSocket();
    destination.replyWanted = wait ? 1 : 0;
    ZrlMessage request;
    request.type = type;
    // The length comes from size(), so zero bytes inside data are sent as well.
    request.SetData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    return m_socket->Request(destination, request, reply, timedOut, timeoutMs, 0, 0, 1, nullptr, 0);
}
