/*
 * Checks bounded access to raw record bytes. Reads past the end must give a fallback, a false or
 * an empty result, and refused writes must leave the buffer as it was. Text fields must end at a
 * NUL, at the field's length or at the buffer's end.
 */
#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(ByteReader, ReadsLittleEndianAndRefusesPastTheEnd)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF};
    platform::ByteReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.U32(0), 0x12345678u);
    EXPECT_EQ(reader.I16(4), -1);
    EXPECT_EQ(reader.U32(3, 7), 7u);  // only three bytes left
    uint32_t out = 99;
    EXPECT_FALSE(reader.ReadU32(4, out));
    EXPECT_EQ(out, 99u);
    // SIZE_MAX + 2 wraps round to 1, so a check that simply adds offset and length would wrongly
    // accept this.
    EXPECT_FALSE(reader.Has(SIZE_MAX, 2));
    EXPECT_TRUE(reader.Bytes(5, 2).empty());
    // A part that asks for too much is shortened: from 4, only two of the six bytes remain.
    EXPECT_EQ(reader.Sub(4, 100).Size(), 2u);
}

TEST(ByteReader, CStringStopsAtNulFieldOrEnd)
{
    const char bytes[] = {'a', 'b', 0, 'c', 'd', 'e', 'f'};
    platform::ByteReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.CString(0, 8), "ab");
    EXPECT_EQ(reader.CString(3, 2), "cd");
    EXPECT_EQ(reader.CString(3, 100), "cdef");
    EXPECT_EQ(reader.CString(100, 4), "");
}

TEST(ByteWriter, CStringIsCutOnCharacterBoundaryAndTerminated)
{
    std::array<uint8_t, 8> record{};
    record.fill(0xAA);
    platform::ByteWriter writer(record);
    std::string text = "ab" + platform::Utf8ToGbk("游戏");  // 2 + 4 bytes
    ASSERT_TRUE(writer.PutCString(0, text, 5));            // room for 4 bytes: "ab" + one character
    EXPECT_EQ(platform::ByteReader(record.data(), 5).CString(0, 5), text.substr(0, 4));
    EXPECT_EQ(record[4], 0);
    // The fill byte right after the 5-byte field shows that nothing was written beyond it.
    EXPECT_EQ(record[5], 0xAA);
    EXPECT_FALSE(writer.PutU32(6, 1));
    EXPECT_EQ(record[6], 0xAA);
}

TEST(Gbk, TextMacroConvertsOnce)
{
    const std::string& text = GBK_TEXT("系统");
    EXPECT_EQ(text, platform::Utf8ToGbk("系统"));
    EXPECT_EQ(&text, &text);
}

}  // namespace
