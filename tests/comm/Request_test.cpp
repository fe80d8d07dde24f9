/*
 * Runs whole requests from the client socket to a scripted peer over loopback, and checks the
 * encoded sizes on their own first. Tests set rules and faults with text commands, call Request
 * and then compare the reply, the timeout flag and the messages posted to the owner. Damaged or
 * unexpected frames are reported to the owner as a socket error, while a reply that arrives whole
 * but cannot be decoded is dropped without a message. The codec settings and key have to agree on
 * both ends, which the fixture arranges before it connects.
 */
#include "tests/comm/support/SocketFixture.h"

#include "comm/Frame.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The 17th byte is the string's terminator; the 128-bit key is the first 16. The hex text below
// spells the same 16 bytes for the peer, so the two have to change together.
const uint8_t kSessionKey[17] = "ZrlTestSessKey01";
const char kSessionKeyHex[] = "5a726c54657374536573734b65793031";
constexpr int32_t kCheckVersion = 201001;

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

std::string Pattern(size_t n)
{
    std::string text(n, '\0');
    // 251 does not divide the 4000-byte chunk size (4000 % 251 = 235), so a lost or swapped chunk
    // shows up as wrong bytes. The peer's "@n" data follows the same pattern, which is why replies
    // can be compared with this function.
    for (size_t i = 0; i < n; ++i)
        text[i] = char(i % 251);
    return text;
}

// The shell's session: AES-128 on, compression off, CRC on every frame.
class RequestTest : public LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        m_socket->SetCodec(kSessionKey, 128, 0x100, 0);
        ASSERT_EQ(m_peer->Command(std::string("codec 0 1 ") + kSessionKeyHex), "ok");
        ASSERT_TRUE(ConnectToPeer());
        // A rule gives the request type, the reply type and the reply data in hex. The two rules
        // differ in their data, so a test can tell which request a reply belongs to.
        ASSERT_EQ(m_peer->Command("rule 1 10 01"), "ok");
        ASSERT_EQ(m_peer->Command("rule 2 10 02"), "ok");
    }

    // A request of type 1 must come back with its own reply and leave the connection sound.
    void ExpectWorkingRequest()
    {
        ZrlMessage reply;
        int timedOut = 0;
        ASSERT_TRUE(Request(1, "", true, reply, timedOut, 5000));
        EXPECT_EQ(reply.type, 10);
        EXPECT_EQ(Hex(reply.Data()), "01");
    }

    void ExpectTimeOut(int32_t type, uint32_t timeoutMs = 300)
    {
        ZrlMessage reply;
        int timedOut = 0;
        EXPECT_FALSE(Request(type, "", true, reply, timedOut, timeoutMs));
        // The flag tells a wait that ended without a reply from a send that failed, where Request
        // also returns false but leaves the flag at 0.
        EXPECT_EQ(timedOut, 1);
    }

    void ExpectOwnerType(int32_t type)
    {
        auto received = NextOwnerMessage(5000);
        // A fatal assertion returns from this helper only, not from the calling test. It is needed
        // here because the next line dereferences the result.
        ASSERT_TRUE(received) << "expected message type " << type;
        EXPECT_EQ(received->message.type, type);
    }
};

TEST(RequestEncoding, VersionCheckIsOneFrameOf144Bytes)
{
    ZrlMessage request;
    request.type = kCheckVersion;
    CDataBuffer chunks;
    ASSERT_TRUE(ZrlEncodeMessage(request, chunks, kSessionKey, 128, 0x100, 0, 4000));
    // 28 serialised bytes, 48 after the stored compress stage, 84 after the cipher stage.
    ASSERT_EQ(chunks.Size(), 88);
    platform::ByteReader stream(chunks.Data(), size_t(chunks.Size()));
    EXPECT_EQ(stream.I32(0), 84);
    EXPECT_EQ(stream.I32(4), 0x100);  // cipher stage mode
    EXPECT_EQ(stream.I32(8), 48);     // its input length
    EXPECT_EQ(stream.I32(20), 64);    // its payload length
    ZrlEnvelope envelope;
    envelope.kind = ZRL_FRAME_MESSAGE;
    envelope.sequence = envelope.messageId = envelope.partNumber = envelope.lastPart = envelope.replyWanted = 1;
    CDataBuffer frame;
    // The chunk goes in without its stream length word, since the frame has one of its own. That
    // word holds 56 + 84 = 140 and does not count its own 4 bytes, hence 144 in total.
    ASSERT_TRUE(ZrlBuildFrame(chunks.Bytes().subspan(4), envelope, true, frame));
    EXPECT_EQ(frame.Size(), 144);
    EXPECT_EQ(platform::ByteReader(frame.Data(), 144).I32(0), 140);
}

TEST(RequestEncoding, EncodedLengthDecidesTheNumberOfFrames)
{
    // Stored stages add 40 bytes to the 28-byte serialised form.
    struct Case
    {
        // An empty message encodes to 68 bytes here, so 3932 data bytes fill one 4000-byte chunk
        // exactly and 3933 spill one byte into a second. The other pair does the same at 8000.
        size_t dataLength;
        int frames;
    } cases[] = {{4000 - 68, 1}, {4001 - 68, 2}, {8000 - 68, 2}, {8001 - 68, 3}};
    for (const Case& c : cases) {
        ZrlMessage request;
        request.type = 5;
        std::string data = Pattern(c.dataLength);
        request.SetData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        CDataBuffer chunks;
        ASSERT_TRUE(ZrlEncodeMessage(request, chunks, {}, 0, 0, 0, 4000));
        platform::ByteReader stream(chunks.Data(), size_t(chunks.Size()));
        int frames = 0;
        // Hops from one length word to the next. Each step adds the 4 bytes of the word to the
        // chunk length it holds.
        for (size_t offset = 0; offset + 4 < stream.Size(); offset += 4 + size_t(stream.I32(offset)))
            ++frames;
        EXPECT_EQ(frames, c.frames) << c.dataLength;
    }
}

TEST_F(RequestTest, VersionCheckGoesOutAsOne144ByteFrameWithCrc)
{
    ASSERT_EQ(m_peer->Command("rule 201001 10 0100000001000000"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(kCheckVersion, "", true, reply, timedOut));
    EXPECT_EQ(m_peer->WaitFor("frame "), "frame 140 1 1 1 1 1 1");
    // The peer prints the message id, the type, the reply flag and the data, with a dash for no
    // data.
    EXPECT_EQ(m_peer->WaitFor("request "), "request 1 201001 1 -");
    EXPECT_EQ(reply.type, 10);
    EXPECT_EQ(Hex(reply.Data()), "0100000001000000");
}

TEST_F(RequestTest, LongRequestGoesOutInPartsWithTheLastFlagOnTheSecond)
{
    // 6000 data bytes encode to a little over 6000: a full first chunk and a short second one.
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(3, Pattern(6000), false, reply, timedOut));
    EXPECT_EQ(m_peer->WaitFor("frame "), "frame 4056 1 1 1 0 1 0");
    std::string second = m_peer->WaitFor("frame ");
    // The search from position 6 skips "frame " and finds the space after the length, so the
    // length itself is not compared. It works out as 6000 + 28 + 20 = 6048, then 6064 enciphered,
    // 6084 with the header; 2084 remain after the first chunk, giving 2140.
    EXPECT_EQ(second.substr(second.find(' ', 6)), " 1 1 2 1 1 0");
    // The Pattern temporary lives until the end of the whole expression, so the span into it stays
    // valid while Hex reads it.
    EXPECT_EQ(m_peer->WaitFor("request "), "request 1 3 0 " + Hex(std::span<const uint8_t>(
                                                                 reinterpret_cast<const uint8_t*>(Pattern(6000).data()), 6000)));
}

TEST_F(RequestTest, RequestWithoutReplyReturnsAtOnceAndTheNextOneWorks)
{
    ZrlMessage reply;
    int timedOut = 0;
    EXPECT_TRUE(Request(201160, "", false, reply, timedOut));
    EXPECT_EQ(reply.length, 0);
    EXPECT_EQ(m_peer->WaitFor("request "), "request 1 201160 0 -");
    ExpectWorkingRequest();
}

TEST_F(RequestTest, SilentServerTimesOut)
{
    ASSERT_EQ(m_peer->Command("fault silent"), "ok");
    ExpectTimeOut(1);
    // The fault covers a single request: this one is answered without any command to clear it.
    ExpectWorkingRequest();
}

TEST_F(RequestTest, LateReplyNeverWakesTheNextRequest)
{
    ASSERT_EQ(m_peer->Command("fault late 300"), "ok");
    // Request 1 gives up after 100 ms, but its reply comes at about 300 ms, while request 2 is
    // already waiting.
    ExpectTimeOut(1, 100);
    // Request 2 is armed when request 1's reply arrives; its own comes later.
    ASSERT_EQ(m_peer->Command("fault late 700"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(2, "", true, reply, timedOut, 5000));
    // Data 01 here would mean that the late reply had been handed to the wrong request.
    EXPECT_EQ(Hex(reply.Data()), "02");
    EXPECT_TRUE(NoOwnerMessage(50));
}

TEST_F(RequestTest, ReplyInManyPartsAByteAtATimeIsAssembled)
{
    ASSERT_EQ(m_peer->Command("rule 7 10 @300"), "ok");
    ASSERT_EQ(m_peer->Command("fault split 10"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(7, "", true, reply, timedOut, 10000));
    EXPECT_EQ(reply.length, 300);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data.get()), 300), Pattern(300));
}

TEST_F(RequestTest, LargeReplyOfManyFramesIsAssembled)
{
    // A frame carries at most 4000 chunk bytes, so 70000 uncompressed data bytes need at least 18
    // frames.
    ASSERT_EQ(m_peer->Command("rule 7 10 @70000"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(7, "", true, reply, timedOut, 10000));
    ASSERT_EQ(reply.length, 70000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data.get()), 70000), Pattern(70000));
}

TEST_F(RequestTest, StaleReplyIsIgnored)
{
    ExpectWorkingRequest();  // so that the stale id (1) is a real earlier one
    ASSERT_EQ(m_peer->Command("fault stale"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    // The stale id is lower than the awaited one, so the assembler skips it and the real reply
    // still completes the request.
    ASSERT_TRUE(Request(2, "", true, reply, timedOut));
    EXPECT_EQ(Hex(reply.Data()), "02");
    EXPECT_TRUE(NoOwnerMessage(50));
}

TEST_F(RequestTest, RepeatedPartIsIgnored)
{
    ASSERT_EQ(m_peer->Command("rule 7 10 @9000"), "ok");
    ASSERT_EQ(m_peer->Command("fault repeat-part"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    ASSERT_TRUE(Request(7, "", true, reply, timedOut));
    EXPECT_EQ(reply.length, 9000);
    EXPECT_TRUE(NoOwnerMessage(50));
}

TEST_F(RequestTest, ReplyWhenNoRequestWaitsIsAReadError)
{
    // With no request armed, the reply assembler fails the part, and that reaches the owner as a
    // socket error.
    ASSERT_EQ(m_peer->Command("reply 5 10 01"), "ok");
    ExpectOwnerType(ZRL_MSG_SOCKET_ERROR);
}

TEST_F(RequestTest, DuplicatedReplyAfterCompletionIsAReadError)
{
    ASSERT_EQ(m_peer->Command("fault duplicate"), "ok");
    // The first copy satisfies the request. The second then meets no waiting request and is
    // treated like any uninvited reply.
    ExpectWorkingRequest();
    ExpectOwnerType(ZRL_MSG_SOCKET_ERROR);
}

// Faults that fail the read: the owner hears of a socket error and the request runs out of time.
TEST_F(RequestTest, BrokenReplyFramesPostSocketError)
{
    const char* faults[] = {"badcrc", "chunk-mismatch", "future"};
    // All three faults run on one connection, so after each failed read the next request must
    // still go out and its reply still be read. Taking the posted error in each round also keeps
    // it from satisfying the next round's check.
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(m_peer->Command(std::string("fault ") + fault), "ok");
        ExpectTimeOut(1);
        ExpectOwnerType(ZRL_MSG_SOCKET_ERROR);
    }
}

TEST_F(RequestTest, GapInReplyPartsPostsSocketError)
{
    ASSERT_EQ(m_peer->Command("rule 7 10 @9000"), "ok");
    ASSERT_EQ(m_peer->Command("fault gap"), "ok");
    ExpectTimeOut(7);
    ExpectOwnerType(ZRL_MSG_SOCKET_ERROR);
}

class RequestLengthTest : public RequestTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(RequestLengthTest, UnacceptableLengthWordPostsSocketError)
{
    // The words lie around the accepted range. 56 would mean a frame with an empty chunk, 4057 is
    // one above the full frame of 56 + 4000, and 0x80000000 is negative as a signed 32-bit number.
    ASSERT_EQ(m_peer->Command(std::string("fault len ") + GetParam()), "ok");
    ExpectTimeOut(1);
    ExpectOwnerType(ZRL_MSG_SOCKET_ERROR);
    // The stream is abandoned: nothing more is read from it, so nothing more is posted.
    ASSERT_EQ(m_peer->Command("push 5 01"), "ok");
    // The parameter is a char pointer, so it is turned into a string to compare the text and not
    // the addresses.
    if (std::string(GetParam()) != "24") {
        EXPECT_TRUE(NoOwnerMessage(100));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, RequestLengthTest,
                         ::testing::Values("0", "24", "25", "56", "4057", "0x7FFFFFFF", "0x80000000"));

TEST_F(RequestTest, UndecodableReplyIsDroppedAndTimesOut)
{
    const char* faults[] = {"badzlib", "bigzlib 1000000"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(m_peer->Command(std::string("fault ") + fault), "ok");
        ExpectTimeOut(1);
        // The frames themselves are intact and only their content fails to decode. The connection
        // is therefore not at fault: no error is posted, and the request simply runs out of time.
        EXPECT_TRUE(NoOwnerMessage(50));
    }
    ExpectWorkingRequest();
}

TEST_F(RequestTest, PushedPartsBetweenReplyPartsReachTheirOwnMachines)
{
    ASSERT_EQ(m_peer->Command("rule 7 10 @9000"), "ok");
    ASSERT_EQ(m_peer->Command("fault interleave"), "ok");
    ZrlMessage reply;
    int timedOut = 0;
    // Replies and pushed messages are assembled separately by frame kind, so a pushed part between
    // two reply parts breaks neither sequence.
    ASSERT_TRUE(Request(7, "", true, reply, timedOut));
    EXPECT_EQ(reply.length, 9000);
    auto pushed = NextOwnerMessage();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->message.type, 999);
    EXPECT_EQ(pushed->message.length, 6000);
}

TEST_F(RequestTest, InterleavedPushedMessagesAreBothLost)
{
    ASSERT_EQ(m_peer->Command("fault interleave"), "ok");
    ASSERT_EQ(m_peer->Command("push 5 @9000"), "ok");
    // The fault mixes a pushed message into the parts of message 5. Both are of the same kind and
    // share one assembler, so each ruins the other. Message 6 comes after them and is the first to
    // reach the owner, which shows that the assembler starts afresh.
    ASSERT_EQ(m_peer->Command("push 6 01"), "ok");
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message.type, 6);
}

TEST_F(RequestTest, ServerClosingMidReplyPostsClosedAndTimesOut)
{
    ASSERT_EQ(m_peer->Command("rule 7 10 @9000"), "ok");
    ASSERT_EQ(m_peer->Command("fault truncate 5000"), "ok");
    // The owner is told of a closed connection even though a reply was unfinished. The waiting
    // request is not woken by that and runs to its timeout.
    ExpectTimeOut(7);
    ExpectOwnerType(ZRL_MSG_CLOSED);
}

TEST_F(RequestTest, CompressedAndEncipheredPushIsDecoded)
{
    // Only the peer is switched to compression. The client needs no change, because each received
    // stage header says how its payload was treated.
    ASSERT_EQ(m_peer->Command(std::string("codec 1 1 ") + kSessionKeyHex), "ok");
    ASSERT_EQ(m_peer->Command("push 201210 @50000"), "ok");
    auto received = NextOwnerMessage();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message.type, 201210);
    ASSERT_EQ(received->message.length, 50000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received->message.data.get()), 50000), Pattern(50000));
}

TEST_F(RequestTest, CloseWakesAWaitingRequest)
{
    ASSERT_EQ(m_peer->Command("fault silent"), "ok");
    std::thread closer([this] {
        // The peer reports the request even when it stays silent. Waiting for that line ensures
        // the request has been sent before Close is called.
        m_peer->WaitFor("request ");
        m_socket->Close();
    });
    ZrlMessage reply;
    int timedOut = 0;
    EXPECT_FALSE(Request(1, "", true, reply, timedOut, 20000));
    // Close ends the wait with the same result as an expired timeout, although the 20 seconds need
    // not have passed.
    EXPECT_EQ(timedOut, 1);
    closer.join();
    EXPECT_EQ(m_socket->GetSocket(), -1);
}

TEST(RequestSend, SendThatStopsInsideAFrameBreaksTheConnection)
{
    // The queue is obtained before Attach is given this thread's id as the place to post to.
    platform::MessageQueue::Current();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Small buffers on both sides make sure that 1 MiB of data cannot be taken in without a
    // reader.
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    CZrlSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_TRUE(socket.Attach(pair[0], 0, platform::CurrentThreadId(), 0, "hi", 2, 1000, nullptr, 0, 5));
    // The far end never reads: the send fills the buffers and stops part-way into a frame.
    ZrlSource destination;
    destination.replyWanted = 0;
    ZrlMessage request;
    request.type = 1;
    std::string data = Pattern(1 << 20);
    request.SetData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    ZrlMessage reply;
    int timedOut = 0;
    EXPECT_FALSE(socket.Request(destination, request, reply, timedOut, 1000, 0, 0, 1, nullptr, 0));
    // The failure came from sending, not from waiting for a reply, so the flag stays 0. Since part
    // of a frame may already be out, nothing more could be sent in step, and the socket counts as
    // disconnected.
    EXPECT_EQ(timedOut, 0);
    EXPECT_FALSE(socket.IsConnected());
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    platform::Message message;
    queue.WaitWithQueue({}, 2000);
    ASSERT_TRUE(queue.Peek(message));
    ZrlReceived received;
    ASSERT_TRUE(message.TakePayload(received));
    EXPECT_EQ(received.message.type, ZRL_MSG_SOCKET_ERROR);
    // Attach handed pair[0] to the socket, so Close releases it and the test closes only the far
    // end.
    socket.Close();
    close(pair[1]);
}

}  // namespace
