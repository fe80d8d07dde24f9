/*
 * Checks the wire format from the inside out: CRC, frame building, the accepted length words, the
 * stream reader, chunk splitting and joining, and message parsing. Most tests build a good frame
 * or message with the shipped code, then overwrite single fields at fixed offsets to see which
 * check rejects it. The reader tests separate two kinds of failure: a bad length word ends the
 * stream, while a bad frame is dropped and reading goes on. The last part redirects the log to a
 * temporary folder and looks for the lines that rejected chunks leave there.
 */
#include "comm/Frame.h"
#include "comm/FrameCrc.h"
#include "comm/ZrlLog.h"
#include "comm/ZrlMessage.h"

#include "platform/ByteView.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const CDataBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

// Uses EXPECT because the fatal ASSERT macros return without a value and do not compile in a
// function that returns one. On a failed build the caller gets whatever bytes are in the buffer.
std::vector<uint8_t> MakeFrame(std::vector<uint8_t> chunk, ZrlEnvelope envelope, bool withCrc = true)
{
    CDataBuffer out;
    EXPECT_TRUE(ZrlBuildFrame(chunk, envelope, withCrc, out));
    return Bytes(out);
}

// The sequence number is set to the part number as well; fields not named here keep the defaults
// of ZrlEnvelope.
ZrlEnvelope MessagePart(int32_t id, int32_t part, bool last)
{
    ZrlEnvelope e;
    e.kind = ZRL_FRAME_MESSAGE;
    e.sequence = part;
    e.messageId = id;
    e.partNumber = part;
    e.lastPart = last ? 1 : 0;
    return e;
}

// Overwrites a field in place and leaves any CRC as it was, so a frame changed this way no longer
// matches its CRC.
void PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    platform::ByteWriter(bytes.data(), bytes.size()).PutI32(offset, value);
}

TEST(FrameCrc, MatchesTheStandardCheckValue)
{
    // 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(Crc32Compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Compute(nullptr, 5), 0u);
    EXPECT_EQ(Crc32Compute("x", 0), 0u);
    // A finished CRC can be passed back in to continue, starting from 0, so data in pieces gives
    // the same result as in one go.
    EXPECT_EQ(Crc32Update(Crc32Update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(Frame, BuildFrame_LaysOutLengthEnvelopeChunkAndCrc)
{
    ZrlEnvelope e = MessagePart(7, 1, true);
    e.replyWanted = 1;
    std::vector<uint8_t> frame = MakeFrame({0xAA, 0xBB, 0xCC}, e);
    // 4 bytes of length, 52 of envelope, 4 of chunk length and 3 of chunk make 63. The length word
    // does not count itself, hence 59 below.
    ASSERT_EQ(frame.size(), 63u);
    platform::ByteReader r(frame.data(), frame.size());
    EXPECT_EQ(r.I32(0), 59);
    EXPECT_EQ(r.I32(4), 1);        // kind
    EXPECT_EQ(r.I32(4 + 8), 1);    // CRC flag
    EXPECT_EQ(r.I32(4 + 24), 7);   // message id
    EXPECT_EQ(r.I32(4 + 28), 1);   // part
    EXPECT_EQ(r.I32(4 + 32), 1);   // last part
    EXPECT_EQ(r.I32(4 + 40), 1);   // reply wanted
    EXPECT_EQ(r.I32(56), 3);
    EXPECT_EQ(frame[60], 0xAA);
    // The CRC covers the whole frame with flag and CRC taken as zero.
    std::vector<uint8_t> zeroed = frame;
    // Offsets 12 and 16 are the CRC flag and the CRC, at 8 and 12 within the envelope. A receiver
    // must clear both before it sums, or the result cannot match.
    PutI32(zeroed, 12, 0);
    PutI32(zeroed, 16, 0);
    EXPECT_EQ(r.U32(16), Crc32Compute(zeroed.data(), zeroed.size()));
}

TEST(Frame, BuildFrame_CrcIgnoresWhatTheCallersEnvelopeHeld)
{
    ZrlEnvelope e = MessagePart(3, 2, false);
    std::vector<uint8_t> first = MakeFrame({1, 2, 3, 4}, e);
    // Stale values in the caller's envelope must not enter the sum; the frame has to come out byte
    // for byte the same as before.
    e.crcFlag = 1;
    e.crc = 0xDEADBEEF;
    EXPECT_EQ(MakeFrame({1, 2, 3, 4}, e), first);
    // Without a CRC both fields go out as zero.
    std::vector<uint8_t> plain = MakeFrame({1, 2, 3, 4}, e, false);
    platform::ByteReader r(plain.data(), plain.size());
    EXPECT_EQ(r.I32(12), 0);
    EXPECT_EQ(r.U32(16), 0u);
}

// Apart from the single value 24, lengths are accepted from 57 to 4056: 52 of envelope and 4 of
// chunk length, plus a chunk of 1 to 4000 bytes. 56 would mean an empty chunk and is refused.
TEST(Frame, LengthWordTable)
{
    struct Case
    {
        int64_t length;
        bool accepted;
    } cases[] = {{INT_MIN, false}, {-1, false},  {0, false},    {23, false},   {24, true},
                 {25, false},      {56, false},  {57, true},    {4056, true},  {4057, false},
                 {0x7FFFFFFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ZrlFrameLengthAccepted(c.length, kZrlMaxChunk), c.accepted) << c.length;
}

TEST(FrameReader, AssemblesAFrameArrivingAByteAtATime)
{
    std::vector<uint8_t> frame = MakeFrame({9, 8, 7}, MessagePart(1, 1, true));
    CFrameReader reader;
    ZrlFrameView view;
    // Stops one byte short of the end. Every shorter prefix, even one that cuts the length word,
    // must give NeedMore and not an error.
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        reader.Append(std::span<const uint8_t>(&frame[i], 1));
        ASSERT_EQ(reader.Next(view), CFrameReader::Status::NeedMore) << i;
    }
    reader.Append(std::span<const uint8_t>(&frame.back(), 1));
    ASSERT_EQ(reader.Next(view), CFrameReader::Status::Frame);
    EXPECT_EQ(view.length, 59);
    EXPECT_EQ(view.envelope.messageId, 1);
    EXPECT_EQ(std::vector<uint8_t>(view.chunk.begin(), view.chunk.end()), (std::vector<uint8_t>{9, 8, 7}));
    // Asking again after the only frame shows that it was consumed and left nothing behind.
    EXPECT_EQ(reader.Next(view), CFrameReader::Status::NeedMore);
    EXPECT_EQ(reader.Buffered(), 0u);
}

// Four bytes are enough for the verdict, so the reader does not wait for a body of up to 2 GB.
// Without a usable length the start of the next frame is unknown, which is why the error stays
// even when a good frame follows.
TEST(FrameReader, RejectsBadLengthAsSoonAsItsWordArrives)
{
    for (int32_t length : {0, -1, 23, 25, 56, 4057, 0x7FFFFFFF}) {
        CFrameReader reader;
        std::vector<uint8_t> word(4);
        PutI32(word, 0, length);
        reader.Append(word);
        ZrlFrameView view;
        EXPECT_EQ(reader.Next(view), CFrameReader::Status::BadLength) << length;
        // The stream cannot be followed any more; what arrives later is not kept.
        std::vector<uint8_t> more = MakeFrame({1}, MessagePart(1, 1, true));
        reader.Append(more);
        EXPECT_EQ(reader.Next(view), CFrameReader::Status::BadLength);
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

TEST(FrameReader, AcceptsTheShortestAndLongestFrames)
{
    CFrameReader reader;
    // Both frames are appended before the first Next, so this also checks that two frames in one
    // buffer come out singly and in order.
    reader.Append(MakeFrame({5}, MessagePart(1, 1, true)));
    reader.Append(MakeFrame(std::vector<uint8_t>(4000, 6), MessagePart(2, 1, true)));
    ZrlFrameView view;
    ASSERT_EQ(reader.Next(view), CFrameReader::Status::Frame);
    EXPECT_EQ(view.length, 57);
    ASSERT_EQ(reader.Next(view), CFrameReader::Status::Frame);
    EXPECT_EQ(view.length, 4056);
    EXPECT_EQ(view.chunk.size(), 4000u);
}

// Here the length word is acceptable, so the reader knows where the frame ends, can skip it whole
// and carry on with message 2. Compare the bad length above, which cannot be recovered from.
TEST(FrameReader, BadFrameIsConsumedAndTheNextOneStillRead)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bad;
    };
    std::vector<uint8_t> wrongCrc = MakeFrame({1, 2, 3}, MessagePart(1, 1, true));
    // Byte 62 is the last of the 63, the third chunk byte; flipping one bit there leaves the
    // lengths right and only the CRC wrong.
    wrongCrc[62] ^= 0x01;
    // 28 is the length word plus the 24 bytes it announces. The length check lets 24 through, so
    // the rejection has to come from the frame check.
    std::vector<uint8_t> shortFrame(28, 0);  // L = 24: shorter than an envelope
    PutI32(shortFrame, 0, 24);
    // Built without a CRC, as are the next two, so that the chunk length alone causes the
    // rejection. The field at 56 claims 4 bytes where 3 follow.
    std::vector<uint8_t> chunkTooLong = MakeFrame({1, 2, 3}, MessagePart(1, 1, true), false);
    PutI32(chunkTooLong, 56, 4);
    std::vector<uint8_t> chunkTooShort = MakeFrame({1, 2, 3}, MessagePart(1, 1, true), false);
    PutI32(chunkTooShort, 56, 2);
    std::vector<uint8_t> chunkNegative = MakeFrame({1, 2, 3}, MessagePart(1, 1, true), false);
    PutI32(chunkNegative, 56, -1);
    const Case cases[] = {{"wrong CRC", wrongCrc},
                          {"L = 24", shortFrame},
                          {"chunk longer than frame", chunkTooLong},
                          {"chunk shorter than frame", chunkTooShort},
                          {"negative chunk", chunkNegative}};
    for (const Case& c : cases) {
        CFrameReader reader;
        reader.Append(c.bad);
        reader.Append(MakeFrame({4}, MessagePart(2, 1, true)));
        ZrlFrameView view;
        EXPECT_EQ(reader.Next(view), CFrameReader::Status::BadFrame) << c.name;
        ASSERT_EQ(reader.Next(view), CFrameReader::Status::Frame) << c.name;
        EXPECT_EQ(view.envelope.messageId, 2);
    }
}

TEST(FrameReader, FrameWithoutCrcIsNotChecked)
{
    std::vector<uint8_t> frame = MakeFrame({1, 2, 3}, MessagePart(1, 1, true), false);
    PutI32(frame, 16, 0x12345678);  // a CRC field that is not flagged means nothing
    CFrameReader reader;
    reader.Append(frame);
    ZrlFrameView view;
    EXPECT_EQ(reader.Next(view), CFrameReader::Status::Frame);
}

// Splitting writes each chunk behind its own 4-byte length and empties the input; joining must
// give back the same bytes. 8001 bytes become chunks of 4000, 4000 and 1, which take 8013 bytes
// with their lengths. Empty input gives no chunks at all.
TEST(Chunks, SplitCutsAtMaxChunk)
{
    struct Case
    {
        int size;
        std::vector<int> chunks;
    } cases[] = {{0, {}}, {1, {1}}, {4000, {4000}}, {4001, {4000, 1}}, {8001, {4000, 4000, 1}}};
    for (const Case& c : cases) {
        CDataBuffer in, out;
        std::vector<uint8_t> data(size_t(c.size));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7);
        in.Append(data);
        EXPECT_EQ(SplitChunks(in, out, 4000), int(c.chunks.size())) << c.size;
        EXPECT_EQ(in.Size(), 0);
        platform::ByteReader r(out.Data(), size_t(out.Size()));
        size_t offset = 0;
        for (int n : c.chunks) {
            EXPECT_EQ(r.I32(offset), n);
            offset += 4 + size_t(n);
        }
        // The walk must end exactly at the end of the output: no bytes may follow the last chunk.
        EXPECT_EQ(offset, size_t(out.Size()));
        CDataBuffer joined;
        EXPECT_EQ(JoinChunks(out, joined, 4000), int(c.chunks.size()));
        EXPECT_EQ(Bytes(joined), data);
    }
}

TEST(FrameMessage, DataLengthMustFitTheDecodedBytes)
{
    ZrlMessage message;
    message.type = 211030;
    const uint8_t data[] = {1, 2, 3};
    message.SetData(data);
    CDataBuffer serialised;
    ASSERT_TRUE(ZrlSerialiseMessage(message, serialised));
    std::vector<uint8_t> bytes = Bytes(serialised);
    // A header of 28 bytes plus 3 of data; the data length is the header's last field, at offset
    // 24.
    ASSERT_EQ(bytes.size(), 31u);
    ZrlMessage parsed;
    ASSERT_TRUE(ZrlParseMessage(bytes, parsed));
    EXPECT_EQ(parsed.type, 211030);
    EXPECT_EQ(std::vector<uint8_t>(parsed.Data().begin(), parsed.Data().end()), (std::vector<uint8_t>{1, 2, 3}));
    // One byte more than there is, a negative value, and the largest int, which would overflow a
    // 32-bit sum with the header size.
    for (int32_t claimed : {4, -1, 0x7FFFFFFF}) {
        std::vector<uint8_t> lying = bytes;
        PutI32(lying, 24, claimed);
        EXPECT_FALSE(ZrlParseMessage(lying, parsed)) << claimed;
    }
    // 27 bytes are one short of the header, so the length field itself is cut off.
    EXPECT_FALSE(ZrlParseMessage(std::span<const uint8_t>(bytes.data(), 27), parsed));
    // Trailing bytes beyond the claimed data are not part of the message.
    std::vector<uint8_t> shorter = bytes;
    PutI32(shorter, 24, 1);
    ASSERT_TRUE(ZrlParseMessage(shorter, parsed));
    EXPECT_EQ(parsed.length, 1);
}

// Points the program folder at a fresh temporary folder for each test, so that ReadLog finds only
// the lines of that test.
class ChunkLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/chunklog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Set before the log is started, and set back in TearDown before the folder is removed, so
        // later tests do not use a folder that is gone.
        platform::SetProgramDir(m_dir);
        ZrlLogInit("Game", ZRL_LOG_DEFAULT_FLAGS);
    }
    void TearDown() override
    {
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_dir);
    }
    std::string ReadLog()
    {
        // The file is opened anew on each call, so the text includes what was logged since the
        // last one.
        std::ifstream in(m_dir + "/" + ZrlLogFileName(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_dir;
};

// A length outside the limit and a length that overruns the input give different log lines. 4001
// is over the maximum of 4000; 100 is within it, but only 10 bytes follow the length word.
TEST_F(ChunkLogTest, JoinRejectsBadChunkLengthsWithALogLine)
{
    struct Case
    {
        int32_t length;
        const char* line;
    } cases[] = {{-1, "packet length error! len = -1"},
                 {4001, "packet length error! len = 4001"},
                 {100, "packet decompose error! len = 100"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> stream(4 + 10, 0);
        PutI32(stream, 0, c.length);
        CDataBuffer out;
        EXPECT_EQ(JoinChunks(std::span<const uint8_t>(stream), out, 4000), 0);
        // The log keeps the lines of earlier cases, so each case searches for its own number and
        // not for a single line.
        EXPECT_NE(ReadLog().find(c.line), std::string::npos) << c.line;
    }
}

}  // namespace
