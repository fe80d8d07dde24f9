#include "comm/DataBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const CDataBuffer& buffer) { return std::string(buffer.View()); }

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
    std::string big(1020, 'x');
    big += "tail";
    buffer.Append(big.data(), int(big.size()));
    EXPECT_EQ(buffer.Prepend(buffer.PtrAt(1020), 4), 4);
    EXPECT_EQ(buffer.Capacity(), 2048);
    EXPECT_EQ(Text(buffer).substr(0, 5), "tailx");
}

TEST(DataBuffer, RefusesNegativeAndNullInput)
{
    CDataBuffer buffer;
    EXPECT_EQ(buffer.Append(nullptr, 5), 0);
    EXPECT_EQ(buffer.Append("x", -1), 0);
    EXPECT_EQ(buffer.Prepend("x", 0), 0);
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
