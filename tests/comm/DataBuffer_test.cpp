/*
 * Pins down how CDataBuffer grows, reads, prepends, moves and refuses input. Capacity goes up in
 * steps of 1024 and is checked apart from the size, because some limits depend on one and some on
 * the other. Several tests pass the buffer a pointer into its own storage, where growth could pull
 * the source away during the copy. Refused calls return 0 or false, and the tests then check that
 * the held bytes are unchanged where that matters.
 */
#include "comm/DataBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const CDataBuffer& buffer) { return std::string(buffer.View()); }

// Capacity is the needed size rounded up to a multiple of 1024: 1 byte takes 1024, and 1 + 1024 =
// 1025 bytes take 2048.
TEST(DataBuffer, GrowsInSteps_Of1024)
{
    CDataBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Capacity(), 0);
    uint8_t one = 7;
    EXPECT_EQ(buffer.Append(&one, 1), 1);
    EXPECT_EQ(buffer.Capacity(), 1024);
    std::vector<uint8_t> more(1024, 1);
    EXPECT_EQ(buffer.Append(more.data(), 1024), 1024);
    EXPECT_EQ(buffer.Capacity(), 2048);
    EXPECT_EQ(buffer.Size(), 1025);
    EXPECT_EQ(buffer.Data()[0], 7);
}

TEST(DataBuffer, ClearOnNewBuffer_AllocatesFirstStep)
{
    CDataBuffer buffer;
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Capacity(), 1024);
    // 5000 rounds up to five steps, 5120.
    buffer.Reserve(5000);
    buffer.Clear();
    EXPECT_EQ(buffer.Capacity(), 5120);  // never shrinks
}

TEST(DataBuffer, ReadMoreThanHeld_CopiesWhatIsThere)
{
    CDataBuffer buffer;
    buffer.Append("abcdef", 6);
    char out[16] = {};
    EXPECT_EQ(buffer.Read(out, 10), 6);
    EXPECT_EQ(std::string(out, 6), "abcdef");
    EXPECT_EQ(buffer.Size(), 0);
}

// The limit for a refusal is the capacity, not the size. With 6 bytes held in 1024, a request for
// 1025 does nothing, while 1024 is cut down to the 6 that are there.
TEST(DataBuffer, ReadMoreThanCapacity_ReturnsZeroAndKeepsData)
{
    CDataBuffer buffer;
    buffer.Append("abcdef", 6);
    char out[2048] = {};
    EXPECT_EQ(buffer.Read(out, 1025), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Text(buffer), "abcdef");
    EXPECT_EQ(buffer.Consume(1025), 0);
    EXPECT_EQ(buffer.Consume(1024), 6);
}

TEST(DataBuffer, ReadAndConsume_MoveTheRestDown)
{
    CDataBuffer buffer;
    buffer.Append("abcdef", 6);
    char out[2] = {};
    EXPECT_EQ(buffer.Read(out, 2), 2);
    EXPECT_EQ(Text(buffer), "cdef");
    EXPECT_EQ(buffer.Consume(1), 1);
    EXPECT_EQ(Text(buffer), "def");
    EXPECT_EQ(buffer.Consume(-1), 0);
}

// Each prepend goes in front of everything held, so headers are added innermost first.
TEST(DataBuffer, PrependTwice_PutsLatestFirst)
{
    CDataBuffer buffer;
    buffer.Append("data", 4);
    EXPECT_EQ(buffer.Prepend("1234", 4), 4);
    EXPECT_EQ(buffer.Prepend("ABCDEFGHIJKLMNOP", 16), 16);
    EXPECT_EQ(Text(buffer), "ABCDEFGHIJKLMNOP1234data");
}

TEST(DataBuffer, PrependOfOwnBytes_SurvivesGrowth)
{
    CDataBuffer buffer;
    // 1020 + 4 bytes fill the first step exactly, so prepending 4 more must grow the buffer while
    // the source still points at "tail" in the old storage.
    std::string big(1020, 'x');
    big += "tail";
    buffer.Append(big.data(), int(big.size()));
    EXPECT_EQ(buffer.Prepend(buffer.PtrAt(1020), 4), 4);
    EXPECT_EQ(buffer.Capacity(), 2048);
    EXPECT_EQ(Text(buffer).substr(0, 5), "tailx");
}

// Copies of a part of the buffer into itself: the growing ones move the storage under the
// source, which the sanitizer build would report as a read of freed memory.
TEST(DataBuffer, AppendOfOwnBytes_CopiesThemAlsoWhenTheBufferGrows)
{
    const struct
    {
        int size;    // bytes held first
        int offset;  // where the appended part starts
        int length;
        int capacity;  // afterwards
    } cases[] = {
        {40, 10, 20, 1024},     // room enough: no growth
        {1000, 0, 1000, 2048},  // the whole data, growing
        {1024, 1000, 24, 2048}, // the last bytes of a full buffer
        {3000, 5, 2000, 5120},  // growing by more than one step
    };
    for (const auto& c : cases) {
        std::string data;
        // The repeating alphabet makes a copy from a wrong offset show up in the comparison,
        // unless it is off by a multiple of 26.
        for (int i = 0; i < c.size; ++i)
            data += char('a' + i % 26);
        CDataBuffer buffer;
        ASSERT_EQ(buffer.Append(data.data(), c.size), c.size);
        EXPECT_EQ(buffer.Append(buffer.PtrAt(c.offset), c.length), c.length) << c.size;
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.size;
        EXPECT_EQ(Text(buffer), data + data.substr(size_t(c.offset), size_t(c.length))) << c.size;
    }
}

// The storage holds 1024 bytes but only 6 are data. A source inside the buffer must end at or
// before byte 6: offset 4 with length 3 reaches 7 and is refused, with length 2 it is accepted.
TEST(DataBuffer, OwnBytesPastTheData_AreRefused)
{
    CDataBuffer buffer;
    buffer.Append("abcdef", 6);
    EXPECT_EQ(buffer.Append(buffer.PtrAt(4), 3), 0);
    EXPECT_EQ(buffer.Append(buffer.PtrAt(6), 1), 0);
    EXPECT_EQ(buffer.Prepend(buffer.PtrAt(2), 5), 0);
    EXPECT_FALSE(buffer.Assign(buffer.PtrAt(1), 6));
    EXPECT_EQ(Text(buffer), "abcdef");
    EXPECT_EQ(buffer.Append(buffer.PtrAt(4), 2), 2);
    EXPECT_EQ(Text(buffer), "abcdefef");
}

TEST(DataBuffer, RefusesNegativeAndNullInput)
{
    CDataBuffer buffer;
    EXPECT_EQ(buffer.Append(nullptr, 5), 0);
    EXPECT_EQ(buffer.Append("x", -1), 0);
    EXPECT_EQ(buffer.Prepend("x", 0), 0);
    // Rounding this up to the next 1024 would pass the largest 32-bit int, so it has to be refused
    // before any allocation.
    EXPECT_FALSE(buffer.Reserve(0x7FFFFFFF));
    EXPECT_EQ(buffer.PtrAt(-1), nullptr);
    EXPECT_EQ(buffer.Size(), 0);
}

TEST(DataBuffer, ReserveKeepsData_AndMoveEmptiesSource)
{
    CDataBuffer buffer;
    buffer.Append("keep", 4);
    EXPECT_TRUE(buffer.Reserve(1025));
    EXPECT_EQ(buffer.Capacity(), 2048);
    EXPECT_EQ(Text(buffer), "keep");
    CDataBuffer moved(std::move(buffer));
    EXPECT_EQ(Text(moved), "keep");
    EXPECT_EQ(buffer.Size(), 0);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
