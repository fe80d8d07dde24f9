/*
 * Exercises the life of a client socket against a loopback peer: connecting or attaching, greeting
 * in either direction, receiving pushed messages, losing the connection and closing. A connection
 * has a positive serial that is copied into each message it posts, so an owner can recognise
 * messages left over from an earlier one. Events reach the owner through the thread's message
 * queue, a message target or both, depending on what Connect was given. Tests that push right
 * after connecting may first wait for the peer to report the greeting.
 */
#include "tests/comm/support/SocketFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::string Hex(std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

using SocketTest = LoopbackTest;

TEST_F(SocketTest, ConnectSendsTheGreetingWithItsLengthWord)
{
    ASSERT_TRUE(m_socket->Connect("127.0.0.1", m_peer->Port(), 5, 0, platform::CurrentThreadId(), 0, kTestGreeting,
                                  int(sizeof kTestGreeting), 10000, 0));
    std::string greeting = m_peer->WaitFor("greeting ");
    // The peer takes the length word off, so its line holds the greeting's own bytes, all sizeof
    // kTestGreeting of them.
    EXPECT_EQ(greeting, "greeting " + Hex(std::span<const uint8_t>(
                                          reinterpret_cast<const uint8_t*>(kTestGreeting), sizeof kTestGreeting)));
    EXPECT_TRUE(m_socket->IsConnected());
    EXPECT_GT(m_socket->GetSerial(), 0);
}

TEST_F(SocketTest, SuccessiveConnectionsGetFreshSerialsAndCloseClearsIt)
{
    ASSERT_TRUE(ConnectToPeer());
    int32_t first = m_socket->GetSerial();
    m_socket->Close();
    // 0 stands for no connection, so the serial of a live one is checked to be above it.
    EXPECT_EQ(m_socket->GetSerial(), 0);
    EXPECT_FALSE(m_socket->IsConnected());
    ASSERT_TRUE(ConnectToPeer());
    EXPECT_NE(m_socket->GetSerial(), first);
    EXPECT_GT(m_socket->GetSerial(), 0);
}

TEST_F(SocketTest, CloseOnANeverStartedSocketAndTwiceIsHarmless)
{
    m_socket->Close();
    m_socket->Close();
    EXPECT_EQ(m_socket->GetSocket(), -1);
    ZrlMessage reply;
    // 7 is neither of the values the flag normally takes, so any write to it would show.
    int timedOut = 7;
    EXPECT_FALSE(Request(201001, "", true, reply, timedOut));
    EXPECT_EQ(timedOut, 7);  // no peer: the flag is left as it was
}

TEST_F(SocketTest, RefusedConnectFailsAndLeavesTheSocketIdle)
{
    // The port has to be read before the peer is destroyed on the next line.
    int port = m_peer->Port();
    m_peer.reset();  // nothing listens there any more
    EXPECT_FALSE(m_socket->Connect("127.0.0.1", port, 2, 0, platform::CurrentThreadId(), 0, kTestGreeting,
                                   int(sizeof kTestGreeting), 1000, 0));
    EXPECT_EQ(m_socket->GetSocket(), -1);
    EXPECT_EQ(m_socket->GetSerial(), 0);
}

TEST_F(SocketTest, UnresolvableOrOverlongHostFailsToConnect)
{
    // The string is declared outside the loop because the list holds only a pointer to its
    // characters. 200 letters are too many for one DNS label, which may have 63, and the .invalid
    // domain is reserved never to resolve.
    const std::string overlong(200, 'a');
    for (const char* host : {"no-such-host.invalid", overlong.c_str()}) {
        EXPECT_FALSE(m_socket->Connect(host, m_peer->Port(), 2, 0, platform::CurrentThreadId(), 0, kTestGreeting,
                                       int(sizeof kTestGreeting), 1000, 0));
        EXPECT_EQ(m_socket->GetSocket(), -1);
    }
}

TEST_F(SocketTest, PushedMessageReachesTheOwnerWithTheSerial)
{
    ASSERT_TRUE(ConnectToPeer());
    ASSERT_EQ(m_peer->Command("push 211030 0a0b0c"), "ok");
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message.type, 211030);
    EXPECT_EQ(Hex(received->message.Data()), "0a0b0c");
    EXPECT_EQ(received->source.serial, m_socket->GetSerial());
    // Message ids start at 1 on a new connection, so the first push carries 1.
    EXPECT_EQ(received->source.messageId, 1);
}

TEST_F(SocketTest, MessageFromAnEarlierConnectionCarriesItsOldSerial)
{
    ASSERT_TRUE(ConnectToPeer());
    int32_t first = m_socket->GetSerial();
    ASSERT_EQ(m_peer->Command("push 201210 01"), "ok");
    // Wait until it is queued, then reconnect before handling it.
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    // This waits for the queue to have something but does not take it out. The message thus stays
    // queued through the Close and the second connect.
    queue.WaitWithQueue({}, 5000);
    m_socket->Close();
    ASSERT_TRUE(ConnectToPeer());
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    // Closing does not remove or relabel messages already posted. Comparing the serials is how an
    // owner tells that this one is out of date.
    EXPECT_EQ(received->source.serial, first);
    EXPECT_NE(received->source.serial, m_socket->GetSerial());
}

TEST_F(SocketTest, BothOwnerTargetsGetTheirOwnPair)
{
    int targetCalls = 0;
    int32_t targetType = 0;
    // The handler refers to the two counters by reference; they are declared before the target and
    // therefore outlive it.
    platform::MessageTarget target([&](platform::Message& message) -> int64_t {
        ZrlReceived received;
        // TakePayload moves this message's payload out. The thread's message has a payload of its
        // own, so taking one leaves the other intact.
        if (message.TakePayload(received)) {
            ++targetCalls;
            targetType = received.message.type;
        }
        return 0;
    });
    ASSERT_TRUE(m_socket->Connect("127.0.0.1", m_peer->Port(), 5, target.Handle(), platform::CurrentThreadId(), 0,
                                  kTestGreeting, int(sizeof kTestGreeting), 10000, 0));
    // The peer accepts on its own thread: push only once it has taken the greeting.
    ASSERT_FALSE(m_peer->WaitFor("greeting ").empty());
    ASSERT_EQ(m_peer->Command("push 5 -"), "ok");
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    int threadMessages = 0;
    platform::Deadline deadline(5000);
    // The two messages may come in either order, so the loop runs until both have been seen. The
    // deadline ends it when one never arrives, and the counts below then fail.
    while ((targetCalls == 0 || threadMessages == 0) && !deadline.Expired()) {
        queue.WaitWithQueue({}, deadline.RemainingMs());
        platform::Message message;
        while (queue.Peek(message)) {
            // Messages with a target go to its handler through dispatch. Those without one were
            // posted to the thread and are counted here.
            if (message.target)
                platform::DispatchMessage(message);
            else if (message.number == WM_ZRL_MESSAGE && message.PayloadAs<ZrlReceived>())
                ++threadMessages;
        }
    }
    EXPECT_EQ(targetCalls, 1);
    EXPECT_EQ(targetType, 5);
    EXPECT_EQ(threadMessages, 1);
}

TEST_F(SocketTest, FinPostsConnectionClosed)
{
    ASSERT_TRUE(ConnectToPeer());
    ASSERT_EQ(m_peer->Command("fin"), "ok");
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message.type, ZRL_MSG_CLOSED);
    EXPECT_EQ(received->message.length, 0);
    // A notice made by the socket itself belongs to no received message, so its id is 0.
    EXPECT_EQ(received->source.messageId, 0);
    // One lost connection has to give one notice, not a second from another path.
    EXPECT_TRUE(NoOwnerMessage(50));
}

TEST_F(SocketTest, ResetPostsSocketErrorAndTheSocketCountsAsGone)
{
    ASSERT_TRUE(ConnectToPeer());
    ASSERT_EQ(m_peer->Command("rst"), "ok");
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message.type, ZRL_MSG_SOCKET_ERROR);
    // The state changes by itself, without a call to Close. A request made now fails at once
    // instead of waiting, which is why the flag below stays 0.
    EXPECT_FALSE(m_socket->IsConnected());
    ZrlMessage reply;
    int timedOut = 0;
    EXPECT_FALSE(Request(201001, "", true, reply, timedOut));
    EXPECT_EQ(timedOut, 0);
}

TEST_F(SocketTest, WithoutOwnerNothingIsPosted)
{
    // The two zeros after the port's timeout and in the thread id's place leave no target and no
    // thread, so neither the push nor the close has anywhere to go.
    ASSERT_TRUE(m_socket->Connect("127.0.0.1", m_peer->Port(), 5, 0, 0, 0, kTestGreeting, int(sizeof kTestGreeting),
                                  10000, 0));
    ASSERT_FALSE(m_peer->WaitFor("greeting ").empty());
    ASSERT_EQ(m_peer->Command("push 5 -"), "ok");
    ASSERT_EQ(m_peer->Command("fin"), "ok");
    EXPECT_TRUE(NoOwnerMessage(100));
}

TEST_F(SocketTest, AttachTakesOverAConnectedSocket)
{
    // As after a proxy negotiation: the socket is connected elsewhere and handed over.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_peer->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(m_socket->Attach(fd, 0, platform::CurrentThreadId(), 0, kTestGreeting, int(sizeof kTestGreeting),
                                 10000, nullptr, 0, 5));
    // From here the attached socket behaves like a connected one: the greeting has gone out, and a
    // request gets its reply.
    EXPECT_FALSE(m_peer->WaitFor("greeting ").empty());
    ASSERT_EQ(m_peer->Command("rule 9 10 0a"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(9, "", true, reply, timedOut));
    EXPECT_EQ(Hex(reply.Data()), "0a");
    // Close owns the handed-over socket from now on.
    m_socket->Close();
    EXPECT_EQ(m_socket->GetSocket(), -1);
    // The test never closes fd itself. The peer's report shows that Close released it.
    EXPECT_FALSE(m_peer->WaitFor("disconnected").empty());
}

TEST_F(SocketTest, ServerGreetingIsAwaitedAndDropped)
{
    // The peer only speaks when told; let it speak first on its own connection.
    std::thread speaker([this] {
        m_peer->WaitFor("connected");
        m_peer->Command("raw 0400000061626364");
    });
    // The wait is long so that a slow peer on a loaded machine still greets within it.
    bool started = m_socket->Connect("127.0.0.1", m_peer->Port(), 5, 0, platform::CurrentThreadId(), 1, nullptr, 0,
                                     20000, 0);
    // The join comes before the assertion, because a failed assertion returns at once and
    // destroying a thread that is still joinable ends the program.
    speaker.join();
    ASSERT_TRUE(started);
    ASSERT_EQ(m_peer->Command("push 77 01"), "ok");
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    // The first message is the push, so the greeting was not handed on as one.
    EXPECT_EQ(received->message.type, 77);
}

}  // namespace
