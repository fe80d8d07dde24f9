/*
 * Exercises a message link between a lobby and a game, from the bytes of a single datagram up to a
 * full conversation with an external Python lobby process. Most tests make two connected ends with
 * CreatePair and, where one side blocks in a send, run the other on a second thread, whose Pump
 * handler's return value becomes the sender's result. The raw-socket tests keep one descriptor and
 * give the other to Adopt, which lets them write malformed bytes or pass their end to a child
 * process. Log lines go to a sink in the fixture, installed before each test and removed after it.
 */
#include "platform/LobbyLink.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

namespace {

using platform::LobbyDatagram;
using platform::LobbyDatagramKind;
using platform::LobbyLink;
using platform::LobbyMessage;

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list) { return std::vector<uint8_t>(list); }

class LobbyLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures the fixture and can be called from a test's second thread, hence the
        // lock around m_log.
        LobbyLink::SetLogSink([this](const std::string& line) {
            std::lock_guard guard(m_logLock);
            m_log.push_back(line);
        });
    }
    // The installed sink holds a pointer to this fixture, so it has to go before the fixture does;
    // a later log line would otherwise write into a destroyed m_log.
    void TearDown() override { LobbyLink::SetLogSink(nullptr); }
    size_t LogCount()
    {
        std::lock_guard guard(m_logLock);
        return m_log.size();
    }
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

// Encodes a datagram, compares it byte for byte, then decodes the same bytes, so a matching
// mistake in both directions cannot hide.
TEST_F(LobbyLinkTest, Datagram_EncodesTheDocumentedLayout)
{
    LobbyDatagram datagram;
    datagram.kind = LobbyDatagramKind::Send;
    datagram.serial = 7;
    datagram.number = platform::kCopyDataMessage;
    // A negative value shows that wParam travels as a signed 64-bit number: -2 becomes FE followed
    // by seven FF bytes and has to decode to -2 again.
    datagram.wParam = -2;
    datagram.lParam = 2;
    datagram.data = {0xAA, 0xBB};
    // The header is 40 bytes, little-endian: 32-bit words at offsets 0, 4, 8 and 12 (the last
    // three being kind, serial and number), then 64-bit wParam at 16, lParam at 24 and data length
    // at 32. The data starts at 40. The offsets patched in the rejection test below depend on this
    // layout.
    const std::vector<uint8_t> expected = {
        0x4C, 0x42, 0x4C, 0x4B, 2, 0, 0, 0, 7, 0, 0, 0, 0x4A, 0, 0, 0,  //
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                  // wParam -2
        2, 0, 0, 0, 0, 0, 0, 0,                                          // lParam (kind 2)
        2, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    EXPECT_EQ(platform::EncodeLobbyDatagram(datagram), expected);

    LobbyDatagram decoded;
    ASSERT_TRUE(platform::DecodeLobbyDatagram(expected, decoded));
    EXPECT_EQ(decoded.kind, LobbyDatagramKind::Send);
    EXPECT_EQ(decoded.serial, 7u);
    EXPECT_EQ(decoded.wParam, -2);
    EXPECT_EQ(decoded.lParam, 2);
    EXPECT_EQ(decoded.data, Bytes({0xAA, 0xBB}));
}

TEST_F(LobbyLinkTest, Datagram_RejectsWhatItsHeaderDoesNotCover)
{
    // The valid starting point carries 20 bytes of data, so it is 60 bytes long and its length
    // field at offset 32 holds 20.
    LobbyDatagram copy;
    copy.number = platform::kCopyDataMessage;
    copy.lParam = 1;
    copy.data.assign(20, 0x11);
    const std::vector<uint8_t> good = platform::EncodeLobbyDatagram(copy);

    // Returns a copy of the valid datagram with one 32-bit word overwritten, lowest byte first, so
    // that each case breaks a single field. For example, with(4, 4) writes 4, 0, 0, 0 over the
    // kind, one past the highest case that is rejected as too low plus the valid kinds between.
    auto with = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
        return bytes;
    };
    std::vector<uint8_t> shortData(good.begin(), good.end() - 1);
    std::vector<uint8_t> longData = good;
    longData.push_back(0);
    // One byte less than the 40-byte header, the longest input that still lacks a complete header.
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 39);
    LobbyDatagram posted;
    posted.number = 0x9107;
    std::vector<uint8_t> dataOnPlainMessage = platform::EncodeLobbyDatagram(posted);
    // Offset 32 is the low byte of the data length. Setting it to 1 and appending one byte keeps
    // the stated and real lengths equal, so the decoder has to refuse this case because message
    // 0x9107 is not copy data, not because of a length mismatch.
    dataOnPlainMessage[32] = 1;
    dataOnPlainMessage.push_back(0);

    // The huge length 0xFFFFFFF0 replaces just the low half of the 64-bit field. Added to the
    // 40-byte header in 32-bit arithmetic it would wrap round to 24, so this case covers lengths
    // near that limit.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than header", headerOnly},
        {"empty", {}},
        {"wrong magic", with(0, 0x12345678)},
        {"kind 0", with(4, 0)},
        {"kind 4", with(4, 4)},
        {"data shorter than stated", shortData},
        {"data longer than stated", longData},
        {"stated length huge", with(32, 0xFFFFFFF0)},
        {"data on a plain message", dataOnPlainMessage},
    };
    for (const auto& c : cases) {
        LobbyDatagram out;
        std::string reason;
        // Each refusal must also fill in the reason.
        EXPECT_FALSE(platform::DecodeLobbyDatagram(c.bytes, out, &reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

// Plain messages and copy data share one ordered stream: they are handed to the handler in the
// order they were posted, whichever call posted them.
TEST_F(LobbyLinkTest, PostedMessagesAndCopyDataArriveInOrder)
{
    std::unique_ptr<LobbyLink> lobby, game;
    ASSERT_TRUE(LobbyLink::CreatePair(lobby, game));
    ASSERT_TRUE(game->PostMessage(0x9107, 11, 22));
    ASSERT_TRUE(game->PostCopyData(6, 5, Bytes({1, 2, 3})));
    // WaitForMessage reports that something is there without taking it; Pump does the taking. Both
    // posts finished before this point, so a single Pump delivers both and returns 2.
    ASSERT_TRUE(lobby->WaitForMessage(1000));
    std::vector<LobbyMessage> got;
    EXPECT_EQ(lobby->Pump([&](const LobbyMessage& m) {
        got.push_back(m);
        return 0;
    }),
              2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].number, 0x9107u);
    EXPECT_EQ(got[0].wParam, 11);
    EXPECT_EQ(got[0].lParam, 22);
    EXPECT_TRUE(got[1].isCopyData());
    EXPECT_EQ(got[1].copyDataKind(), 6u);
    EXPECT_EQ(got[1].data, Bytes({1, 2, 3}));
    // The first Pump emptied the link, so this one has nothing to deliver and returns 0 even with
    // no handler.
    EXPECT_EQ(lobby->Pump(nullptr), 0u);
}

TEST_F(LobbyLinkTest, SendWaitsForTheOtherSidesResult)
{
    std::unique_ptr<LobbyLink> lobby, game;
    ASSERT_TRUE(LobbyLink::CreatePair(lobby, game));
    // Each wait and pump pair serves one send. The game cannot issue its second send before the
    // first is answered, so the second pair is needed. The answer is lParam + 1 for a plain
    // message, 41 giving 42, and the data size for copy data, 188 bytes giving 188.
    std::thread lobbySide([&] {
        lobby->WaitForMessage(5000);
        lobby->Pump([](const LobbyMessage& m) { return m.isCopyData() ? int64_t(m.data.size()) : m.lParam + 1; });
        lobby->WaitForMessage(5000);
        lobby->Pump([](const LobbyMessage& m) { return m.isCopyData() ? int64_t(m.data.size()) : m.lParam + 1; });
    });
    int64_t result = 0;
    EXPECT_TRUE(game->SendMessageTimeout(0x9105, 1, 41, 5000, &result));
    EXPECT_EQ(result, 42);
    const std::vector<uint8_t> report(188, 0);
    EXPECT_TRUE(game->SendCopyData(2, 0, report, 5000, &result));
    EXPECT_EQ(result, 188);
    // Joined before the links go out of scope, because the thread uses the lobby end by reference.
    lobbySide.join();
}

// A send has to read incoming datagrams to find its answer. Here an unrelated copy-data message
// lies ahead of that answer, and it must be set aside for the next Pump, not lost or mistaken for
// the result.
TEST_F(LobbyLinkTest, MessagesArrivingDuringAWaitAreKeptForTheNextPump)
{
    std::unique_ptr<LobbyLink> lobby, game;
    ASSERT_TRUE(LobbyLink::CreatePair(lobby, game));
    // The lobby posts first, then answers the game's send.
    ASSERT_TRUE(lobby->PostCopyData(4, 0, Bytes({9})));
    std::thread lobbySide([&] {
        lobby->WaitForMessage(5000);
        lobby->Pump([](const LobbyMessage&) { return 1; });
    });
    EXPECT_TRUE(game->SendMessageTimeout(0x9105, 0, 0, 5000));
    lobbySide.join();
    std::vector<uint32_t> kinds;
    // A timeout of 0 is enough, because the message arrived during the send. The wait therefore
    // has to count messages already set aside as well as what is still unread on the socket.
    EXPECT_TRUE(game->WaitForMessage(0));
    game->Pump([&](const LobbyMessage& m) {
        kinds.push_back(m.copyDataKind());
        return 0;
    });
    EXPECT_EQ(kinds, std::vector<uint32_t>{4});
}

TEST_F(LobbyLinkTest, SendWithoutAnAnswerTimesOutAndTheLateAnswerIsIgnored)
{
    std::unique_ptr<LobbyLink> lobby, game;
    ASSERT_TRUE(LobbyLink::CreatePair(lobby, game));
    // Nobody pumps the lobby end during these 5 ms, so the send gives up, but its request stays
    // queued on the lobby side.
    EXPECT_FALSE(game->SendMessageTimeout(0x9105, 0, 1, 5));
    // The lobby handles it late; its answer must not satisfy the next send.
    lobby->Pump([](const LobbyMessage&) { return 100; });
    std::thread lobbySide([&] {
        lobby->WaitForMessage(5000);
        lobby->Pump([](const LobbyMessage& m) { return m.lParam; });
    });
    // The stale answer of 100 is already waiting when the second send starts. The handler echoes
    // lParam, so a result of 2 proves that the answer belongs to the second request.
    int64_t result = 0;
    EXPECT_TRUE(game->SendMessageTimeout(0x9105, 0, 2, 5000, &result));
    EXPECT_EQ(result, 2);
    lobbySide.join();
    // Only a lower bound is fixed; the test does not say which step of the exchange writes the
    // line.
    EXPECT_GE(LogCount(), 1u);
}

// The handler runs inside Pump and starts a blocking send on the same link, so Pump must be
// re-entrant to that extent.
TEST_F(LobbyLinkTest, AHandlerMaySendOnTheSameLink)
{
    std::unique_ptr<LobbyLink> lobby, game;
    ASSERT_TRUE(LobbyLink::CreatePair(lobby, game));
    ASSERT_TRUE(lobby->PostCopyData(1, 0, Bytes({1})));
    std::atomic<bool> stop{false};
    // The lobby keeps answering until told to stop. Its short 10 ms waits let it notice the flag
    // soon after it is set.
    std::thread lobbySide([&] {
        while (!stop) {
            if (lobby->WaitForMessage(10))
                lobby->Pump([](const LobbyMessage&) { return 7; });
        }
    });
    int64_t inner = 0;
    game->WaitForMessage(1000);
    game->Pump([&](const LobbyMessage&) {
        game->SendMessageTimeout(0x9105, 0, 0, 5000, &inner);
        return 0;
    });
    // Set only after Pump has returned, since the nested send inside the handler needs the lobby
    // loop still running to get its 7.
    stop = true;
    lobbySide.join();
    EXPECT_EQ(inner, 7);
}

TEST_F(LobbyLinkTest, VanishedLobbyClosesTheLink)
{
    std::unique_ptr<LobbyLink> lobby, game;
    ASSERT_TRUE(LobbyLink::CreatePair(lobby, game));
    EXPECT_TRUE(game->IsOpen());
    // Destroying one end is enough for the other to see the closure: IsOpen turns false with no
    // read or send in between, and later posts and sends report failure.
    lobby.reset();
    EXPECT_FALSE(game->IsOpen());
    EXPECT_FALSE(game->PostMessage(0x9107, 0, 0));
    EXPECT_FALSE(game->SendMessageTimeout(0x9105, 0, 0, 1000));
}

// Writes straight to the socket to get bytes past the encoder. A seqpacket socket keeps datagram
// boundaries, so a bad datagram can be dropped whole without shifting the start of the next one.
TEST_F(LobbyLinkTest, MalformedDatagramsAreDroppedWithALogLine)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    // After a successful Adopt the link owns fds[1]; the test closes only fds[0] itself.
    auto game = LobbyLink::Adopt(fds[1]);
    ASSERT_TRUE(game);
    LobbyDatagram copy;
    copy.number = platform::kCopyDataMessage;
    copy.lParam = 1;
    copy.data.assign(16, 0x22);
    std::vector<uint8_t> cut = platform::EncodeLobbyDatagram(copy);
    // The full datagram is 56 bytes. Cut to 52, it still states 16 bytes of data while 12 follow.
    cut.resize(cut.size() - 4);  // the payload is shorter than the header says
    const uint8_t tiny[3] = {1, 2, 3};
    const std::vector<uint8_t> good = platform::EncodeLobbyDatagram(copy);
    // Goes 100 bytes past the largest datagram the protocol allows, which tests the receive path
    // for more than a full buffer.
    std::vector<uint8_t> oversized(platform::kLobbyHeaderSize + platform::kMaxLobbyData + 100, 0);
    ASSERT_EQ(::send(fds[0], cut.data(), cut.size(), 0), ssize_t(cut.size()));
    ASSERT_EQ(::send(fds[0], tiny, sizeof tiny, 0), ssize_t(sizeof tiny));
    ASSERT_EQ(::send(fds[0], oversized.data(), oversized.size(), 0), ssize_t(oversized.size()));
    ASSERT_EQ(::send(fds[0], good.data(), good.size(), 0), ssize_t(good.size()));
    std::vector<LobbyMessage> got;
    // One Pump has to step over the three bad datagrams and still reach the good one behind them.
    game->Pump([&](const LobbyMessage& m) {
        got.push_back(m);
        return 0;
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), 16u);
    // One line for each dropped datagram: cut, tiny and oversized. The link stays open afterwards.
    EXPECT_EQ(LogCount(), 3u);
    EXPECT_TRUE(game->IsOpen());
    ::close(fds[0]);
}

// Covers descriptors of the wrong type as well as numbers that are no usable descriptor. The loop
// below closes all four real ones, so a refusal must leave ownership with the caller.
TEST_F(LobbyLinkTest, AdoptTakesOnlyALocalSeqpacketSocket)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    int streamFds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, streamFds), 0);
    EXPECT_EQ(LobbyLink::Adopt(pipeFds[0]), nullptr);
    EXPECT_EQ(LobbyLink::Adopt(streamFds[0]), nullptr);
    EXPECT_EQ(LobbyLink::Adopt(-1), nullptr);
    EXPECT_EQ(LobbyLink::FromHandOverValue(-5), nullptr);
    // Cut down to 32 bits, this value would become 0, a valid descriptor number, so the range has
    // to be checked before narrowing.
    EXPECT_EQ(LobbyLink::FromHandOverValue(int64_t(1) << 40), nullptr);
    EXPECT_EQ(LobbyLink::FromHandOverValue(987654), nullptr);
    for (int fd : {pipeFds[0], pipeFds[1], streamFds[0], streamFds[1]})
        ::close(fd);

    int seqFds[2];
    // Made without SOCK_CLOEXEC on purpose: the flag found on seqFds[1] below can then only have
    // been set by FromHandOverValue, which keeps the adopted socket from leaking into programs
    // started later.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, seqFds), 0);
    auto link = LobbyLink::FromHandOverValue(seqFds[1]);
    ASSERT_TRUE(link);
    EXPECT_NE(::fcntl(seqFds[1], F_GETFD) & FD_CLOEXEC, 0);
    ::close(seqFds[0]);
}

// The test lobby of tools/lobby, attached to our end of a link: it sends the table data and the
// other copy-data kinds, and records and answers what we send it.
TEST_F(LobbyLinkTest, TestLobbyTalksToOurLink)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    auto game = LobbyLink::Adopt(fds[1]);
    ASSERT_TRUE(game);
    int outFds[2];
    ASSERT_EQ(::pipe2(outFds, O_CLOEXEC), 0);

    // This is our own end's number, given to the lobby only as text. The child does not inherit
    // that descriptor, just the two listed in keepDescriptors.
    const std::string fdNumber = std::to_string(fds[1]);
    // The order of the steps is the order of the checks below. The six sending steps, from enc to
    // raw, produce received[0] to received[5], while the wait steps match the sends and the post
    // that this test makes.
    const std::vector<std::string> arguments = {
        PROJECT_SOURCE_DIR "/tools/lobby/lobby.py",
        "--attach-fd", "3", "--client-fd-number", fdNumber,
        "--handover", "1|127.0.0.1|2|{fd}|0|55|7|1|0",
        "--key-hex", "000102030405060708090a0b0c0d0e0f",
        "--step", "wait 0x9105",
        "--step", "enc 1 00112233445566778899aabbccddeeff",
        "--step", "table",
        "--step", "looker 77",
        "--step", "left 1002 2",
        "--step", "detail 1001",
        "--step", "raw 4 0102",
        "--step", "wait copydata:2",
        "--step", "wait 0x9108",
        "--step", "vanish",
    };
    platform::StartOptions options;
    // Descriptor 3 is the number named by --attach-fd, and 1 puts the lobby's printed output on
    // our pipe.
    options.keepDescriptors = {{fds[0], 3}, {outFds[1], 1}};
    options.detached = false;
    // Our copies of both descriptors are closed right after the start. With fds[0] still open here
    // the link would not appear closed when the lobby vanishes, and with outFds[1] open the read
    // loop below would never reach end of file.
    const platform::ProcessId lobby = platform::StartProcess("/usr/bin/python3", arguments, options);
    ::close(fds[0]);
    ::close(outFds[1]);
    ASSERT_NE(lobby, 0);

    // This satisfies the lobby's first wait step. The 10 seconds also have to cover the start of
    // the Python interpreter.
    ASSERT_TRUE(game->SendMessageTimeout(0x9105, 1234, 7, 10000));
    std::vector<LobbyMessage> received;
    // Messages may come in several batches, so pumping goes on until six are there or a wait
    // fails. The handler's 1 travels back as the result that the lobby prints for its table
    // message.
    while (received.size() < 6 && game->WaitForMessage(10000))
        game->Pump([&](const LobbyMessage& m) {
            received.push_back(m);
            return 1;
        });
    // The report is 188 bytes: nine little-endian 32-bit words in the first 36, then 152 zeros.
    // The value 1234 is 0x04D2 and is stored as D2 04 00 00.
    std::vector<uint8_t> report(188, 0);
    const int32_t words[9] = {1234, 55, 7, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            report[size_t(i) * 4 + size_t(b)] = uint8_t(uint32_t(words[i]) >> (8 * b));
    EXPECT_TRUE(game->SendCopyData(2, 1234, report, 10000));
    // The lobby answers a show-user request with the player's details, then vanishes.
    EXPECT_TRUE(game->PostMessage(0x9108, 1234, 1001));
    std::vector<LobbyMessage> answers;
    // Ends when a wait fails or when a wake-up brings no message, as a hang-up may do; without the
    // count check the loop could spin on a closed link.
    while (game->WaitForMessage(10000) && game->Pump([&](const LobbyMessage& m) {
        answers.push_back(m);
        return 1;
    }) > 0) {
    }
    EXPECT_FALSE(game->IsOpen());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].copyDataKind(), 7u);
    EXPECT_EQ(answers[0].data.size(), 336u);

    std::string output;
    char chunk[4096];
    ssize_t got = 0;
    // The pipe is drained before waiting for the process, because a child blocked on a full pipe
    // could not exit. The loop ends when the last write end closes.
    while ((got = ::read(outFds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, size_t(got));
    ::close(outFds[0]);
    int exitCode = -1;
    EXPECT_TRUE(platform::WaitProcess(lobby, 10000, &exitCode));
    EXPECT_EQ(exitCode, 0) << output;

    ASSERT_EQ(received.size(), 6u) << output;
    for (const LobbyMessage& m : received)
        EXPECT_TRUE(m.isCopyData());
    // The standard AES-128 example block, then the empty block that whole-block data carries.
    EXPECT_EQ(received[0].copyDataKind(), 1u);
    const std::vector<uint8_t> expected = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7,
                                           0x80, 0x70, 0xb4, 0xc5, 0x5a, 0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(received[0].data, expected);
    // Room, table and four seated records: 1900 bytes, enciphered to 1904.
    EXPECT_EQ(received[1].copyDataKind(), 1u);
    // 1904 is 119 blocks of 16 bytes, so 1900 is rounded up by 4.
    EXPECT_EQ(received[1].data.size(), 1904u);
    EXPECT_EQ(received[2].copyDataKind(), 4u);
    EXPECT_EQ(received[2].data.size(), 336u);
    EXPECT_EQ(received[3].copyDataKind(), 6u);
    EXPECT_EQ(received[3].data.size(), 32u);
    EXPECT_EQ(received[4].copyDataKind(), 7u);
    EXPECT_EQ(received[5].copyDataKind(), 4u);
    // The raw step's hex digits 0102 arrive as these two bytes, with no padding or enciphering.
    EXPECT_EQ(received[5].data, Bytes({1, 2}));

    EXPECT_NE(output.find("recv send 0x9105 w=1234 l=7"), std::string::npos) << output;
    EXPECT_NE(output.find("sent copydata kind=1 bytes=1904 result=1"), std::string::npos) << output;
    // The lobby's reading of the nine report words, in the order they were packed above; rest-zero
    // confirms that the remaining bytes are zero.
    EXPECT_NE(output.find("report kind=2 window=1234 user=55 table=7 chair=1 major=1 looker=0 dropped=0 game=1 "
                          "minor=1 rest-zero=1"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("recv post 0x9108 w=1234 l=1001"), std::string::npos) << output;
    EXPECT_NE(output.find("vanished"), std::string::npos) << output;
}

}  // namespace
