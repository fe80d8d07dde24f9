// The hand-over line: fields, defaults, quotes, and the restart line that cannot shift fields.
#include "shell/HandOver.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

// Sends '|'-separated text through ParseHandOverLine and checks which field ends up in which
// member of HandOverArgs. The caller supplies the default port, and it has to come back when the
// line names no usable one. The opposite direction is covered by BuildRestartLine, whose output is
// compared as text and also parsed again, so both sides have to agree on order and quoting. The
// tests share only this constant and can run in any order.
constexpr int32_t kDefaultPort = 22382;

// The fifth field, 0 here, is not checked; the restart line further down shows restartValue in
// that place.
TEST(HandOver, NineFieldLineIsAcceptedWithDefaults)
{
    HandOverArgs args;
    ASSERT_TRUE(ParseHandOverLine("1|host|2|3|0|55|7|1|0", kDefaultPort, args));
    EXPECT_EQ(args.gameId, 1);
    EXPECT_EQ(args.serverHost, "host");
    EXPECT_EQ(args.roomId, 2);
    EXPECT_EQ(args.lobbyWindow, 3);
    EXPECT_EQ(args.myUserId, 55);
    EXPECT_EQ(args.tableNo, 7);
    EXPECT_EQ(args.chair, 1);
    EXPECT_EQ(args.lookerOn, 0);
    EXPECT_EQ(args.serverPort, kDefaultPort);
    EXPECT_EQ(args.windowTitle, "");
    EXPECT_EQ(args.rejoining, 0);
}

TEST(HandOver, QuotedLineReadsTheSame)
{
    HandOverArgs plain, quoted;
    ASSERT_TRUE(ParseHandOverLine("1|host|2|3|0|55|7|1|0", kDefaultPort, plain));
    // BuildRestartLine wraps its line in the same quotes, so the parser has to accept both forms.
    ASSERT_TRUE(ParseHandOverLine("\"1|host|2|3|0|55|7|1|0\"", kDefaultPort, quoted));
    EXPECT_EQ(quoted.serverHost, plain.serverHost);
    EXPECT_EQ(quoted.lookerOn, plain.lookerOn);
    EXPECT_EQ(quoted.tableNo, 7);
}

TEST(HandOver, EightFieldsAreRefusedAndLeaveTheArgumentsAlone)
{
    HandOverArgs args;
    // The marker differs from the 7 in the line, so a parser that stored fields before counting
    // them would be caught.
    args.tableNo = -1;
    EXPECT_FALSE(ParseHandOverLine("1|host|2|3|0|55|7|1", kDefaultPort, args));
    EXPECT_EQ(args.tableNo, -1);
}

struct PortCase
{
    const char* line;
    int32_t port;
    const char* title;
};

class HandOverPort : public testing::TestWithParam<PortCase>
{
};

TEST_P(HandOverPort, PortAndTitleFields)
{
    HandOverArgs args;
    ASSERT_TRUE(ParseHandOverLine(GetParam().line, kDefaultPort, args));
    EXPECT_EQ(args.serverPort, GetParam().port);
    EXPECT_EQ(args.windowTitle, GetParam().title);
}

// The eleventh field is the title and the twelfth the port. A port of 0, a missing one and "abc",
// which reads as 0, all give the default. In the last case the empty title keeps its place, so
// 4000 is still the twelfth field, and the extra x and y change nothing.
INSTANTIATE_TEST_SUITE_P(Cases, HandOverPort,
                         testing::Values(PortCase{"1|h|2|3|0|55|7|1|0|1|Title|0", kDefaultPort, "Title"},
                                         PortCase{"1|h|2|3|0|55|7|1|0|1|Title|5000", 5000, "Title"},
                                         PortCase{"1|h|2|3|0|55|7|1|0|1|Title", kDefaultPort, "Title"},
                                         PortCase{"1|h|2|3|0|55|7|1|0|1|T|abc", kDefaultPort, "T"},
                                         PortCase{"1|h|2|3|0|55|7|1|0|1||4000|x|y", 4000, ""}));

// Leading blanks are skipped and reading stops at the first character that is no digit; without
// digits the result is 0. Values beyond 32 bits stop at the nearest limit instead of wrapping
// round.
TEST(HandOver, NumbersReadLikeTheLobbyWritesThem)
{
    EXPECT_EQ(ParseHandOverNumber("  42abc"), 42);
    EXPECT_EQ(ParseHandOverNumber("-7"), -7);
    EXPECT_EQ(ParseHandOverNumber("abc"), 0);
    EXPECT_EQ(ParseHandOverNumber(""), 0);
    EXPECT_EQ(ParseHandOverNumber("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseHandOverNumber("-99999999999999999999"), -2147483648LL);
}

TEST(HandOver, LongHostAndTitleAreCutOnCharacterBoundaries)
{
    std::string host(40, 'h');
    std::string title = std::string(126, 't') + platform::Utf8ToGbk("中");  // 128 bytes, last char straddles 127
    HandOverArgs args;
    // The title keeps at most 127 bytes. A cut exactly there would leave the first half of the
    // last character behind, so the whole character goes and 126 bytes remain. The host of 40
    // bytes is cut to 31.
    ASSERT_TRUE(ParseHandOverLine("1|" + host + "|2|3|0|55|7|1|0|1|" + title + "|0", kDefaultPort, args));
    EXPECT_EQ(args.serverHost.size(), 31u);
    EXPECT_EQ(args.windowTitle, std::string(126, 't'));
}

TEST(HandOver, SplitKeepsAtMostThirtyFields)
{
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += std::to_string(i) + "|";
    auto fields = SplitHandOverFields(line);
    ASSERT_EQ(fields.size(), 30u);
    // Field 30 holds just "29": the rest of the line is dropped, not collected in the last field.
    EXPECT_EQ(fields[29], "29");
}

TEST(HandOver, RestartLineCarriesTheFieldsInOrder)
{
    HandOverArgs args;
    args.gameId = 9;
    args.serverHost = "game.example";
    args.roomId = 12;
    args.lobbyWindow = 5;
    args.restartValue = 3;
    args.myUserId = 55;
    args.tableNo = 7;
    args.chair = 2;
    args.windowTitle = "Title";
    args.serverPort = 4000;
    // Neither lookerOn nor rejoining is set above, yet the ninth field is 0 and the tenth is 1.
    EXPECT_EQ(BuildRestartLine(args), "\"9|game.example|12|5|3|55|7|2|0|1|Title|4000\"");
}

TEST(HandOver, RestartLineFieldsWithSeparatorsOrQuotesCannotShiftFields)
{
    HandOverArgs args;
    args.gameId = 9;
    args.serverHost = "evil|host\"";
    args.myUserId = 55;
    args.tableNo = 7;
    args.chair = 2;
    // A double-byte character whose second byte is the separator, then plain separators and quotes.
    args.windowTitle = std::string("A\x81|B|\"C\"|D");
    args.serverPort = 4000;
    HandOverArgs back;
    // The round trip shows what a receiver would see. The double-byte character must go as a
    // whole: if only its '|' byte were removed, the 0x81 left over would pair up with the B behind
    // it.
    ASSERT_TRUE(ParseHandOverLine(BuildRestartLine(args), 22382, back));
    EXPECT_EQ(back.serverHost, "evilhost");
    EXPECT_EQ(back.windowTitle, "ABCD");
    EXPECT_EQ(back.myUserId, 55);
    EXPECT_EQ(back.tableNo, 7);
    EXPECT_EQ(back.chair, 2);
    EXPECT_EQ(back.serverPort, 4000);
    // One separator surviving in the host or the title would raise the count above twelve.
    EXPECT_EQ(SplitHandOverFields(BuildRestartLine(args)).size(), 12u);
}

}  // namespace
