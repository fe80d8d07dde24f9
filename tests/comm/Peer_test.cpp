// The wire peer is written on its own from the protocol's description; these tests hold its
// framing and codec against ours, so a disagreement shows up here and not as a puzzling
// loopback failure.
#include "tests/comm/support/SocketFixture.h"

#include "comm/Frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Sixteen characters and the terminating zero. The encoded version check compares bytes made with
// this key against bytes made with stages.TEST_SESSION_KEY, so the two keys must stay equal.
const uint8_t kSessionKey[17] = "ZrlTestSessKey01";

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

// Runs a few lines of Python next to the peer's modules and returns what they print.
std::string Python(const std::string& code)
{
    // The shell gets the code between single quotes, so the Python text itself must hold none.
    // Changing into the peer's directory first lets it import wire and stages by plain name.
    std::string command = "cd '" PROJECT_SOURCE_DIR "/tools/peer' && /usr/bin/python3 -c '" + code + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::string();
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    // print ends its line with a newline, which would spoil the exact comparison with Hex.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(Peer, FrameWithCrcMatchesOurs)
{
    ZrlEnvelope envelope;
    envelope.kind = ZRL_FRAME_REPLY;
    envelope.sequence = 3;
    envelope.messageId = 9;
    envelope.partNumber = 2;
    envelope.lastPart = 1;
    envelope.replyWanted = 1;
    const uint8_t chunk[] = {1, 2, 3, 4, 5};
    CDataBuffer frame;
    // Sequence 3, message 9 and part 2 differ from one another, so two of them swapped in either
    // builder would show up in the hex.
    ASSERT_TRUE(ZrlBuildFrame(chunk, envelope, true, frame));
    EXPECT_EQ(Python("import wire; print(wire.build_frame(bytes([1,2,3,4,5]), 2, 3, 9, 2, True, 1).hex())"),
              Hex(frame.Bytes()));
}

TEST(Peer, EncodedVersionCheckMatchesOurs)
{
    ZrlMessage request;
    request.type = 201001;
    CDataBuffer chunks;
    ASSERT_TRUE(ZrlEncodeMessage(request, chunks, kSessionKey, 128, 0x100, 0, 4000));
    EXPECT_EQ(Python("import wire, stages; e = wire.encode_payload(wire.serialise_message(201001), False, True, "
                     "stages.TEST_SESSION_KEY); print(wire.chunk_stream(wire.split_chunks(e)).hex())"),
              Hex(chunks.Bytes()));
}

TEST(Peer, ScenarioFileRunsBeforeCommands)
{
    char path[] = "/tmp/peer_scenario_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char script[] = "# answer the version check\nrule 201001 10 0100000001000000\n";
    // The size less one keeps the literal's terminating zero out of the file.
    ASSERT_EQ(write(fd, script, sizeof script - 1), ssize_t(sizeof script - 1));
    close(fd);
    platform::MessageQueue::Current();
    PeerProcess peer({"--script", path});
    ASSERT_TRUE(peer.Running());
    // The script's rule line is answered with ok, as a typed command would be. Waiting for it
    // makes sure the rule is in place before the request below is sent.
    EXPECT_FALSE(peer.WaitFor("ok", 5000).empty());
    CZrlSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port(), 5, 0, platform::CurrentThreadId(), 0, kTestGreeting,
                               int(sizeof kTestGreeting), 5000, 0));
    ZrlSource destination;
    destination.replyWanted = 1;
    ZrlMessage request, reply;
    request.type = 201001;
    int timedOut = 0;
    ASSERT_TRUE(socket.Request(destination, request, reply, timedOut, 5000, 0, 0, 1, nullptr, 0));
    EXPECT_EQ(Hex(reply.Data()), "0100000001000000");
    socket.Close();
    unlink(path);
}

TEST(Peer, BadCommandsAreAnsweredWithAnError)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.Running());
    // rfind with position 0 matches just at the start of the text, so the answer must begin with
    // error, whatever follows it.
    EXPECT_EQ(peer.Command("frobnicate").rfind("error", 0), 0u);
    EXPECT_EQ(peer.Command("push notanumber").rfind("error", 0), 0u);
    EXPECT_EQ(peer.Command("push 5 01").rfind("error", 0), 0u);  // nobody connected yet
    EXPECT_EQ(peer.Command("rule 5 10 zz").rfind("error", 0), 0u);
    // A rule with @4 in place of the bad hex is accepted, so the error above comes from zz.
    EXPECT_EQ(peer.Command("rule 5 10 @4"), "ok");
}

}  // namespace
