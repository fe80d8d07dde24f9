/*
 * Feeds hand-built frame parts to the message and reply assemblers and checks how they handle
 * order, repeats, gaps and size. Tests pass a part's view to Add and compare the result it
 * returns. The message assembler takes a first part at any time, while the reply assembler has to
 * be armed with the id it waits for. A completed reply still goes through Deliver and Take before
 * its request has it.
 */
#include "comm/FrameAssembly.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Part
{
    ZrlEnvelope envelope;
    std::vector<uint8_t> chunk;
    ZrlFrameView View() const
    {
        ZrlFrameView view;
        // 56 is what a frame's length word counts besides the chunk, so a one-byte chunk gives 57.
        view.length = int32_t(56 + chunk.size());
        view.envelope = envelope;
        view.chunk = chunk;
        return view;
    }
};

Part MakePart(int32_t kind, int32_t id, int32_t part, bool last, std::vector<uint8_t> chunk = {1})
{
    Part p;
    p.envelope.kind = kind;
    p.envelope.messageId = id;
    p.envelope.partNumber = part;
    p.envelope.lastPart = last ? 1 : 0;
    p.envelope.replyWanted = 1;
    p.chunk = std::move(chunk);
    return p;
}

ZrlSource First()
{
    // Only the socket and serial are set here. The message id and reply flag found in an assembled
    // source come from the part's envelope.
    ZrlSource s;
    s.socket = 5;
    s.serial = 9;
    return s;
}

using M = CMessageAssembler::Result;
using R = CReplyAssembler::Result;

TEST(Reassembly, HeaderChecksKindIdAndPart)
{
    // Kinds 1 and 2 pass. Ids and part numbers count from 1, so 0 and -4 are refused; each failing
    // case spoils just one field.
    EXPECT_TRUE(ZrlFrameHeaderValid(MakePart(1, 1, 1, true).envelope));
    EXPECT_TRUE(ZrlFrameHeaderValid(MakePart(2, 1, 1, true).envelope));
    EXPECT_FALSE(ZrlFrameHeaderValid(MakePart(3, 1, 1, true).envelope));
    EXPECT_FALSE(ZrlFrameHeaderValid(MakePart(1, 0, 1, true).envelope));
    EXPECT_FALSE(ZrlFrameHeaderValid(MakePart(1, 1, 0, true).envelope));
    EXPECT_FALSE(ZrlFrameHeaderValid(MakePart(1, -4, 1, true).envelope));
}

TEST(Reassembly, MessageOfTwoPartsHoldsSourceThenChunkStream)
{
    CMessageAssembler a;
    EXPECT_EQ(a.Add(MakePart(1, 4, 1, false, {0xA1, 0xA2}).View(), First()), M::Appended);
    EXPECT_EQ(a.Add(MakePart(1, 4, 2, true, {0xB1}).View(), First()), M::Complete);
    std::span<const uint8_t> bytes = a.Assembled();
    // The 24-byte source comes first, then each chunk behind its own 4-byte little-endian length:
    // 24 + (4 + 2) + (4 + 1) = 35.
    ASSERT_EQ(bytes.size(), 24u + 6 + 5);
    ZrlSource source = ZrlReadSource(bytes);
    EXPECT_EQ(source.socket, 5);
    EXPECT_EQ(source.messageId, 4);
    EXPECT_EQ(source.replyWanted, 1);
    EXPECT_EQ(source.serial, 9);
    const std::vector<uint8_t> stream(bytes.begin() + 24, bytes.end());
    EXPECT_EQ(stream, (std::vector<uint8_t>{2, 0, 0, 0, 0xA1, 0xA2, 1, 0, 0, 0, 0xB1}));
    a.Reset();
    EXPECT_EQ(a.CurrentId(), 0);
}

TEST(Reassembly, PartTwoBeforePartOneIgnoresTheWholeMessage)
{
    CMessageAssembler a;
    EXPECT_EQ(a.Add(MakePart(1, 4, 2, true).View(), First()), M::Ignored);
    // The ignored part left no state behind, so the same id can still begin with its part 1.
    EXPECT_EQ(a.Add(MakePart(1, 4, 1, false).View(), First()), M::Appended);
    EXPECT_EQ(a.CurrentId(), 4);
}

TEST(Reassembly, InterruptingMessageIsLostWithTheUnfinishedOne)
{
    CMessageAssembler a;
    EXPECT_EQ(a.Add(MakePart(1, 4, 1, false).View(), First()), M::Appended);
    // Message 5 arrives while 4 is open. Both are given up and the id returns to 0, so the later
    // part 2 of message 4 finds nothing to continue.
    EXPECT_EQ(a.Add(MakePart(1, 5, 1, true).View(), First()), M::Dropped);
    EXPECT_EQ(a.CurrentId(), 0);
    EXPECT_EQ(a.Add(MakePart(1, 4, 2, true).View(), First()), M::Ignored);
    // A repeated part also breaks the sequence.
    EXPECT_EQ(a.Add(MakePart(1, 6, 1, false).View(), First()), M::Appended);
    EXPECT_EQ(a.Add(MakePart(1, 6, 1, false).View(), First()), M::Dropped);
}

TEST(Reassembly, MessageThatNeverEndsIsDroppedAtTheLimit)
{
    CMessageAssembler a;
    std::vector<uint8_t> chunk(4000, 1);
    M last = M::Appended;
    int part = 1;
    // The bound of 20000 parts ends the loop even if the limit never takes effect; the result
    // would then still be Appended and the check below would fail.
    for (; part < 20000 && last == M::Appended; ++part)
        last = a.Add(MakePart(1, 1, part, false, chunk).View(), First());
    EXPECT_EQ(last, M::Dropped);
    // Each part takes 4 + 4000 bytes, and part ends one above the number of Add calls. The
    // allowance of two parts therefore covers that extra count and the part that crosses the
    // limit.
    EXPECT_LE(size_t(part) * 4004, kZrlMaxAssembledBytes + 2 * 4004);
}

TEST(Reassembly, ReplyWithoutArmedRequestFails)
{
    CReplyAssembler r;
    std::vector<uint8_t> done;
    EXPECT_EQ(r.Add(MakePart(2, 1, 1, true).View(), First(), done), R::Fail);
}

TEST(Reassembly, ReplyStaleIgnoredLaterIdFails)
{
    CReplyAssembler r;
    std::vector<uint8_t> done;
    r.Arm(5);
    // Id 4 is below the armed 5 and is merely skipped. Id 6 was never asked for, so it fails and
    // clears the awaited id to 0.
    EXPECT_EQ(r.Add(MakePart(2, 4, 1, true).View(), First(), done), R::Ignored);
    EXPECT_EQ(r.Add(MakePart(2, 6, 1, true).View(), First(), done), R::Fail);
    int32_t id = -1, parts = -1;
    r.Get(id, parts);
    EXPECT_EQ(id, 0);
}

TEST(Reassembly, ReplyRepeatedPartIgnoredGapFails)
{
    CReplyAssembler r;
    std::vector<uint8_t> done;
    r.Arm(5);
    EXPECT_EQ(r.Add(MakePart(2, 5, 1, false).View(), First(), done), R::Appended);
    EXPECT_EQ(r.Add(MakePart(2, 5, 1, false).View(), First(), done), R::Ignored);
    EXPECT_EQ(r.Add(MakePart(2, 5, 2, false).View(), First(), done), R::Appended);
    int32_t id = 0, parts = 0;
    r.Get(id, parts);
    EXPECT_EQ(parts, 2);
    // Part 4 after part 2 leaves a hole that cannot be filled, unlike the repeated part 1 above,
    // which costs nothing.
    EXPECT_EQ(r.Add(MakePart(2, 5, 4, true).View(), First(), done), R::Fail);
}

TEST(Reassembly, ReplyCompletesAndIsDeliveredOnlyToItsRequest)
{
    CReplyAssembler r;
    std::vector<uint8_t> done;
    r.Arm(5);
    EXPECT_EQ(r.Add(MakePart(2, 5, 1, true, {7, 7}).View(), First(), done), R::Complete);
    EXPECT_EQ(done.size(), 24u + 6);
    // Complete only hands the bytes to the caller for decoding. The event stays unset until
    // Deliver, so a waiter cannot wake before the decoded reply is there.
    EXPECT_FALSE(r.ReplyEvent().Wait(0));
    ZrlMessage reply;
    reply.type = 10;
    EXPECT_FALSE(r.Deliver(4, ZrlMessage()));  // not the awaited id
    EXPECT_TRUE(r.Deliver(5, std::move(reply)));
    EXPECT_TRUE(r.ReplyEvent().Wait(0));
    ZrlMessage out;
    EXPECT_FALSE(r.Take(6, out));
    EXPECT_TRUE(r.Take(5, out));
    EXPECT_EQ(out.type, 10);
    // Take empties the slot, so a reply can be fetched once.
    EXPECT_FALSE(r.Take(5, out));
}

TEST(Reassembly, LateReplyDoesNotWakeTheNextRequest)
{
    CReplyAssembler r;
    std::vector<uint8_t> done;
    r.Arm(5);
    // Request 5 timed out; request 6 is armed before 5's reply is decoded and delivered.
    EXPECT_EQ(r.Add(MakePart(2, 5, 1, true).View(), First(), done), R::Complete);
    r.Arm(6);
    EXPECT_FALSE(r.Deliver(5, ZrlMessage()));
    EXPECT_FALSE(r.ReplyEvent().Wait(0));
    ZrlMessage out;
    EXPECT_FALSE(r.Take(6, out));
}

}  // namespace
