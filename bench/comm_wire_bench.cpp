// Speed of the wire layer: the whole send path (serialise, codec, chunks, frames with CRC) and
// receive path (frame reader, reassembly, decoding) by message size; loopback pushes in
// bursts of growing size (time per message must stay flat); request round trips.
#include "comm/Frame.h"
#include "comm/FrameAssembly.h"
#include "comm/ZrlSocket.h"
#include "platform/MessageQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// EncodeFrames, ZrlDecodeMessage and the client's SetCodec must all get this key and the same
// cipher value, or the receiving side could not decode what was sent.
const uint8_t kKey[16] = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'S', 'e', 's', 's', 'K', 'e', 'y', '0', '1'};
constexpr int kCipher = 0x100;
// Sent with its terminating zero: sizeof gives 21, and the server's read counts on the same
// length.
const char kGreeting[] = "Hello! Nimbrel Oska.";

ZrlMessage MakeMessage(int32_t type, size_t dataLength)
{
    ZrlMessage message;
    message.type = type;
    std::vector<uint8_t> data(dataLength);
    for (size_t i = 0; i < dataLength; ++i)
        data[i] = uint8_t(i * 31);
    message.SetData(data);
    return message;
}

// Every frame of one message or reply, back to back.
std::vector<uint8_t> EncodeFrames(const ZrlMessage& message, int32_t kind, int32_t messageId)
{
    CDataBuffer chunks;
    // The chunks come out as one stream, each a 4-byte length followed by that many bytes; the
    // loop below walks it and wraps each chunk in a frame.
    ZrlEncodeMessage(message, chunks, kKey, 128, kCipher, 0, kZrlMaxChunk);
    CDataBuffer frames;
    platform::ByteReader stream(chunks.Data(), size_t(chunks.Size()));
    ZrlEnvelope envelope;
    envelope.kind = kind;
    envelope.messageId = messageId;
    // Nothing is advanced in the loop header, since the step depends on the length just read.
    // Chunks of 100 and 20 bytes make a stream of 128: the first starts at offset 0, the second at
    // 104, and the loop ends at 128.
    for (size_t offset = 0; stream.Size() - offset > 4;) {
        int32_t n = stream.I32(offset);
        ++envelope.partNumber;
        ++envelope.sequence;
        // A chunk is the last when no more than 4 bytes follow it, the same limit as the loop's
        // condition. In the 128-byte example 24 bytes follow the first chunk and none the second,
        // so only the second frame is marked.
        envelope.lastPart = stream.Size() - (offset + 4 + size_t(n)) <= 4;
        ZrlBuildFrame(std::span<const uint8_t>(stream.Data() + offset + 4, size_t(n)), envelope, true, frames);
        offset += 4 + size_t(n);
    }
    return std::vector<uint8_t>(frames.Data(), frames.Data() + frames.Size());
}

// Data sizes whose serialised, encoded forms are about 28, 208, 4000, 4001, 64 KiB and 1 MiB.
const int64_t kSizes[] = {0, 180, 3920, 3921, 65536, 1 << 20};

void BM_SendPath(benchmark::State& state)
{
    ZrlMessage message = MakeMessage(201001, size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<uint8_t> frames = EncodeFrames(message, ZRL_FRAME_MESSAGE, 1);
        benchmark::DoNotOptimize(frames.data());
    }
    // The 28 stands for the message's bytes beyond its data, so a message with no data still
    // counts as 28 bytes and one with 180 as 208.
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) + 28));
}
BENCHMARK(BM_SendPath)->ArgsProduct({std::vector<int64_t>(std::begin(kSizes), std::end(kSizes))});

void BM_ReceivePath(benchmark::State& state)
{
    // Encoded once before the loop, so only the receiving side is timed.
    std::vector<uint8_t> frames = EncodeFrames(MakeMessage(211030, size_t(state.range(0))), ZRL_FRAME_MESSAGE, 1);
    ZrlSource first;
    for (auto _ : state) {
        // A new reader and assembler for each pass, so that no partial frame or message carries
        // over from the one before.
        CFrameReader reader;
        CMessageAssembler messages;
        // As the worker receives: 4096-byte pieces.
        for (size_t offset = 0; offset < frames.size(); offset += 4096) {
            reader.Append(std::span<const uint8_t>(frames.data() + offset, std::min<size_t>(4096, frames.size() - offset)));
            ZrlFrameView frame;
            // Runs until the reader has no whole frame left, since one piece may complete several
            // frames or none. A frame cut at a piece's end waits in the reader for the next
            // Append.
            while (reader.Next(frame) == CFrameReader::Status::Frame) {
                if (messages.Add(frame, first) == CMessageAssembler::Result::Complete) {
                    ZrlSource source;
                    ZrlMessage message;
                    ZrlDecodeMessage(messages.Assembled(), source, message, kKey, 128, kCipher, 0, kZrlMaxChunk);
                    benchmark::DoNotOptimize(message.data.get());
                    // Clears the finished message's parts before frames of another are added.
                    messages.Reset();
                }
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) + 28));
}
BENCHMARK(BM_ReceivePath)->ArgsProduct({std::vector<int64_t>(std::begin(kSizes), std::end(kSizes))});

// A listening socket on 127.0.0.1 and the one connection the client makes to it.
class LoopbackServer
{
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back.
    // Listening starts here, before any client is given the port.
    LoopbackServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 1);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackServer()
    {
        if (m_connection >= 0)
            close(m_connection);
        close(m_listen);
    }
    int Port() const { return m_port; }
    // Takes the connection and its greeting.
    bool Accept()
    {
        m_connection = accept(m_listen, nullptr, nullptr);
        // Turns off the delay that gathers small writes, which would otherwise show up in the
        // round-trip times.
        int one = 1;
        setsockopt(m_connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The greeting arrives behind 4 more bytes, 25 in all. They must be consumed here, or the
        // responder's frame reader would meet them ahead of the first frame.
        uint8_t greeting[4 + sizeof kGreeting];
        return m_connection >= 0 && ReadExact(greeting, sizeof greeting);
    }
    // recv may return fewer bytes than asked, so it repeats until n have arrived. A closed
    // connection or an error gives false, with the buffer perhaps partly filled.
    bool ReadExact(uint8_t* bytes, size_t n)
    {
        for (size_t got = 0; got < n;) {
            ssize_t r = recv(m_connection, bytes + got, n - got, 0);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return true;
    }
    bool Write(std::span<const uint8_t> bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would by default end the program.
            ssize_t r = send(m_connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (r <= 0)
                return false;
            sent += size_t(r);
        }
        return true;
    }
    int Connection() const { return m_connection; }

private:
    int m_listen = -1;
    int m_connection = -1;
    int m_port = 0;
};

// Sets the codec, then connects while a second thread accepts, because Accept blocks until the
// greeting has been read. The calling thread's id goes to Connect, and the push benchmark then
// looks for messages in that same thread's queue.
bool ConnectClient(CZrlSocket& client, LoopbackServer& server)
{
    client.SetCodec(kKey, 128, kCipher, 0);
    std::thread acceptor([&] { server.Accept(); });
    bool connected = client.Connect("127.0.0.1", server.Port(), 5, 0, platform::CurrentThreadId(), 0, kGreeting,
                                    int(sizeof kGreeting), 5000, 0);
    // Joining before the return ensures that the server's connection is set before writer or
    // responder threads use it.
    acceptor.join();
    return connected;
}

void BM_LoopbackPushBurst(benchmark::State& state)
{
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    LoopbackServer server;
    CZrlSocket client(nullptr, 0, 0, 0, 1, kZrlMaxChunk);
    if (!ConnectClient(client, server)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const int burst = int(state.range(0));
    std::vector<uint8_t> frames;
    // All frames of the burst are encoded ahead, with message ids from 1 to burst, so encoding
    // stays out of the timing.
    for (int i = 0; i < burst; ++i) {
        std::vector<uint8_t> one = EncodeFrames(MakeMessage(211030, 64), ZRL_FRAME_MESSAGE, i + 1);
        frames.insert(frames.end(), one.begin(), one.end());
    }
    for (auto _ : state) {
        // Written from another thread, because a large burst may fill the socket buffers and block
        // send while this thread still has to empty its queue. Starting and joining the thread is
        // part of each timed pass, and weighs most at a burst of 1.
        std::thread writer([&] { server.Write(frames); });
        int received = 0;
        while (received < burst) {
            queue.WaitWithQueue({}, 5000);
            platform::Message message;
            // One wake-up may stand for many messages, so the queue is emptied before waiting
            // again. Messages with other numbers are taken out but add nothing to the count.
            while (queue.Peek(message))
                received += message.number == WM_ZRL_MESSAGE;
        }
        writer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * burst);
    client.Close();
}
// Timed by the wall clock, as much of the work happens on other threads, which this thread's CPU
// time would leave out.
BENCHMARK(BM_LoopbackPushBurst)->Arg(1)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_RequestRoundTrip(benchmark::State& state)
{
    LoopbackServer server;
    CZrlSocket client(nullptr, 0, 0, 0, 1, kZrlMaxChunk);
    if (!ConnectClient(client, server)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    // The server answers every request with reply code 10 and 64 bytes.
    std::atomic<bool> stop{false};
    // Reads requests until the connection ends. The stop flag is looked at only between reads, so
    // the flag alone cannot wake a thread waiting in recv.
    std::thread responder([&] {
        CFrameReader reader;
        uint8_t piece[4096];
        ZrlMessage reply = MakeMessage(10, 64);
        while (!stop) {
            ssize_t got = recv(server.Connection(), piece, sizeof piece, 0);
            if (got <= 0)
                return;
            reader.Append(std::span<const uint8_t>(piece, size_t(got)));
            ZrlFrameView frame;
            while (reader.Next(frame) == CFrameReader::Status::Frame) {
                // Answers once per request, at its last frame, however many frames it took. The
                // reply carries the request's message id.
                if (frame.envelope.lastPart)
                    server.Write(EncodeFrames(reply, ZRL_FRAME_REPLY, frame.envelope.messageId));
            }
        }
    });
    ZrlSource destination;
    destination.replyWanted = 1;
    ZrlMessage request = MakeMessage(201130, 32);
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ZrlMessage reply;
        int timedOut = 0;
        if (!client.Request(destination, request, reply, timedOut, 5000, 0, 0, 1, nullptr, 0)) {
            state.SkipWithError("request failed");
            // Leaves the loop instead of returning, so that the responder is still stopped and
            // joined below; destroying a joinable std::thread would terminate the program.
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    stop = true;
    // Shutdown wakes the responder from recv, so it must come before the join, which could
    // otherwise wait forever.
    shutdown(server.Connection(), SHUT_RDWR);
    responder.join();
    client.Close();
    // With no samples there is no element to index, so the counters are left out.
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["p50_us"] = micros[micros.size() / 2];
        // Indexes the sorted times: 200 samples give element 100 for the median and 198 for p99,
        // while a single sample serves as both.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
