// The chat markup: cutting texts into segments and reading the settings of a tag.
#include "shell/ChatMarkup.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChatMarkup, SplitsAtEveryOpeningBracket)
{
    // Text before the first bracket forms a segment without a tag. After that a tag, kept with its
    // brackets, is paired with the text that follows it.
    auto segments = SplitChatMarkup("ab<c=255>red<>plain");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_FALSE(segments[0].hasTag);
    EXPECT_EQ(segments[0].text, "ab");
    EXPECT_TRUE(segments[1].hasTag);
    EXPECT_EQ(segments[1].tag, "<c=255>");
    EXPECT_EQ(segments[1].text, "red");
    EXPECT_EQ(segments[2].tag, "<>");
    EXPECT_EQ(segments[2].text, "plain");
}

TEST(ChatMarkup, TextOpeningWithATagHasAnEmptyFirstSegment)
{
    // The untagged first segment is kept even when empty, so the first tag is found at index 1
    // here just as it is after leading text.
    auto segments = SplitChatMarkup("<><z=5>");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_TRUE(segments[0].text.empty());
    EXPECT_FALSE(segments[0].hasTag);
    EXPECT_EQ(segments[1].tag, "<>");
    EXPECT_TRUE(segments[1].text.empty());
    EXPECT_EQ(segments[2].tag, "<z=5>");
}

TEST(ChatMarkup, BracketWithoutCloseIsShownWhole)
{
    // Without a ">" the bracket still starts a new segment, but as plain text, so nothing typed is
    // lost from the display.
    auto segments = SplitChatMarkup("a<b");
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].text, "a");
    EXPECT_FALSE(segments[1].hasTag);
    EXPECT_EQ(segments[1].text, "<b");
}

TEST(ChatMarkup, EmptyTextGivesOneEmptySegment)
{
    auto segments = SplitChatMarkup("");
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_TRUE(segments[0].text.empty());
}

TEST(ChatMarkup, PlainTagGivesTheDefaults)
{
    // Links are permitted here, yet link stays off because the tag does not ask for it. A
    // faceNumber of -1 means no emoticon.
    ChatTagFormat format = ParseChatTag("<>", 300, true);
    EXPECT_EQ(format.size, 180);
    EXPECT_EQ(format.color, 0u);
    EXPECT_EQ(format.face, ChatDefaultFace());
    EXPECT_FALSE(format.bold || format.italic || format.underline || format.link);
    EXPECT_EQ(format.faceNumber, -1);
}

// The first three fields are the arguments of ParseChatTag, the others the format it must return.
struct TagCase
{
    const char* tag;
    int32_t maxSize;
    bool links;
    int32_t size;
    uint32_t color;
    const char* face;  // null: the default face
    bool bold, italic, underline, link;
    int32_t faceNumber;
};

// Empty on purpose: it only ties the cases to the test body.
class ChatTagTest : public testing::TestWithParam<TagCase>
{
};

TEST_P(ChatTagTest, ReadsTheSettings)
{
    const TagCase& c = GetParam();
    ChatTagFormat format = ParseChatTag(c.tag, c.maxSize, c.links);
    EXPECT_EQ(format.size, c.size);
    EXPECT_EQ(format.color, c.color);
    // A null face expects the default, while "" expects a face that is really empty; the two must
    // not be merged.
    EXPECT_EQ(format.face, c.face ? std::string(c.face) : ChatDefaultFace());
    EXPECT_EQ(format.bold, c.bold);
    EXPECT_EQ(format.italic, c.italic);
    EXPECT_EQ(format.underline, c.underline);
    EXPECT_EQ(format.link, c.link);
    EXPECT_EQ(format.faceNumber, c.faceNumber);
}

// Settings may come in any order. A size is capped at the case's maximum, even with more digits
// than an integer holds, and a negative one falls back to 180. Colours are capped at 0xFFFFFF. The
// two "<e=b,f=Arial,>" rows differ only in the links argument, which decides whether the l has any
// effect.
INSTANTIATE_TEST_SUITE_P(
    Tags, ChatTagTest,
    testing::Values(
        TagCase{"<c=255>", 300, false, 180, 255, nullptr, false, false, false, false, -1},
        TagCase{"<s=240,c=32768>", 300, false, 240, 32768, nullptr, false, false, false, false, -1},
        TagCase{"<c=32768,s=240>", 300, false, 240, 32768, nullptr, false, false, false, false, -1},
        // Asking for more than the maximum gives the maximum.
        TagCase{"<s=5000>", 300, false, 300, 0, nullptr, false, false, false, false, -1},
        TagCase{"<s=-40>", 300, false, 180, 0, nullptr, false, false, false, false, -1},
        TagCase{"<s=99999999999999999999>", 2000, false, 2000, 0, nullptr, false, false, false, false, -1},
        TagCase{"<c=4294967295>", 300, false, 180, 0xFFFFFF, nullptr, false, false, false, false, -1},
        TagCase{"<f=Arial,c=1>", 300, false, 180, 1, "Arial", false, false, false, false, -1},
        // A face setting with no comma after it names no face.
        TagCase{"<c=1,f=Arial>", 300, false, 180, 1, "", false, false, false, false, -1},
        // Every letter after "e=" counts: the i and l of Arial switch italic and link on.
        TagCase{"<e=b,f=Arial,>", 300, true, 180, 0, "Arial", true, true, false, true, -1},
        TagCase{"<e=b,f=Arial,>", 300, false, 180, 0, "Arial", true, true, false, false, -1},
        TagCase{"<e=u>", 300, true, 180, 0, nullptr, false, false, true, false, -1},
        TagCase{"<c=255,e=b,s=300>", 300, false, 300, 255, nullptr, true, false, false, false, -1},
        TagCase{"<z=12>", 300, false, 180, 0, nullptr, false, false, false, false, 12},
        // Five digits: the first three are the number.
        TagCase{"<z=12345>", 300, false, 180, 0, nullptr, false, false, false, false, 123},
        TagCase{"<z=x>", 300, false, 180, 0, nullptr, false, false, false, false, -1},
        TagCase{"<s=,c=,z=>", 300, false, 180, 0, nullptr, false, false, false, false, -1}));

TEST(ChatMarkup, LongFaceNameIsCutOnAWholeCharacter)
{
    // The name makes 32 bytes. Its ASCII part is even and the characters behind it take two bytes
    // each, so an even length after the cut means that none was halved.
    std::string name(20, 'a');
    name += GBK_TEXT("宋体宋体宋体");  // 20 + 12 bytes
    ChatTagFormat format = ParseChatTag("<f=" + name + ",>", 300, false);
    EXPECT_LE(format.face.size(), kChatMaxFaceNameBytes);
    EXPECT_EQ(format.face.size() % 2, 0u);
    EXPECT_EQ(format.face.substr(0, 20), std::string(20, 'a'));
}

TEST(ChatMarkup, HostileTextsStayBoundedAndSplitCompletely)
{
    // Many brackets, unterminated tags and huge numbers: every byte lands in exactly one
    // segment, in order.
    std::string text;
    // The three pieces run together as a closed tag with huge numbers, an "x", two brackets with
    // no close of their own, and "<>". The last round adds ">x<", so the text also ends on an open
    // bracket.
    for (int i = 0; i < 20000; ++i)
        text += (i % 3 == 0) ? "<s=999999999999,z=99999" : (i % 3 == 1 ? ">x<" : "<<>");
    auto segments = SplitChatMarkup(text);
    std::string joined;
    for (const ChatSegment& segment : segments) {
        // Tag before text is the order in the source, so joining them again must give back the
        // input byte for byte.
        joined.append(segment.tag);
        joined.append(segment.text);
        if (segment.hasTag) {
            ChatTagFormat format = ParseChatTag(segment.tag, 300, false);
            EXPECT_LE(format.size, 300);
            EXPECT_LE(format.faceNumber, 999);
        }
    }
    EXPECT_EQ(joined, text);
}

TEST(ChatMarkup, EscapeTurnsBracketsIntoFullWidthOnesAndKeepsDoubleBytes)
{
    // The second byte of a GBK character is never taken for a bracket on its own.
    const std::string name = GBK_TEXT("张三") + "<z=5>";
    // Only "<" is replaced. The ">" may stay, since without an opening bracket it closes nothing,
    // and the whole name remains one segment.
    EXPECT_EQ(EscapeChatText(name), GBK_TEXT("张三＜z=5>"));
    EXPECT_EQ(SplitChatMarkup(EscapeChatText(name)).size(), 1u);
}

TEST(ChatMarkup, EscapeNeverLetsALoneLeadByteCarryABracket)
{
    // A lead byte followed by "<" is no character: the bracket is still escaped.
    const std::string name = "a\xC3<e=l>x\x81<>";
    // The stray bytes 0xC3 and 0x81 become "?" and the brackets behind them are still replaced.
    // Were 0xC3 and "<" copied as a pair, "<e=l>" would survive as a tag.
    const std::string escaped = EscapeChatText(name);
    EXPECT_EQ(escaped, "a?" + GBK_TEXT("＜") + "e=l>x?" + GBK_TEXT("＜") + ">");
    for (const ChatSegment& segment : SplitChatMarkup(escaped))
        EXPECT_FALSE(segment.hasTag);
}

TEST(ChatMarkup, ReadNumberStopsAtTheFirstOtherCharacter)
{
    // Leading blanks and a sign are accepted, and a text without digits gives 0.
    EXPECT_EQ(ReadChatNumber("12abc"), 12);
    EXPECT_EQ(ReadChatNumber("abc"), 0);
    EXPECT_EQ(ReadChatNumber(" -7,"), -7);
}

}  // namespace
