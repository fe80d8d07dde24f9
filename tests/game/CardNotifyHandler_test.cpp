// The game's notification dispatch: every game id reaches its table handler or pane, round
// records land in the store, short records are dropped with a log line, counts beyond what was
// received are cut before the table sees them, and every other id goes to the framework.
#include "game/CardNotifyHandler.h"

#include "GameAppFakes.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "support/GameTestSupport.h"
#include "support/NotifyBuilders.h"
#include "tests/shell/SessionFixtures.h"

#include <gtest/gtest.h>

using namespace card_test;

namespace {

class CardNotifyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The 55 in this text matches the player seated below as me, which is how later tests can
        // address records to the local user.
        ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|22382"));
        session_test::TableDataBuilder builder;
        // The name carries a chat colour tag, so the exit tests can see whether it is shown as
        // plain text.
        builder.seated.push_back(session_test::MakePlayer(44, 0, 0, "bob<c=1>"));
        builder.seated.push_back(session_test::MakePlayer(55, 1, 0, "me"));
        ASSERT_TRUE(app.SetTableData(builder.Build()));
        app.SetMainFrame(&frame);
        app.SetCardTable(&table);
        app.SetCardPanes(&panes);
    }

    bool Dispatch(int32_t id, const CRecordImage& image) { return app.GetNotifyHandler()->Dispatch(id, image.bytes); }

    CTestCardApp app;
    session_test::CRecordingFrame frame;
    CRecordingCardTable table;
    CRecordingCardPanes panes;
    CLogCapture log;
};

struct TableCase
{
    int32_t id;
    size_t size;  // the shortest record accepted
    const char* handler;
};

// Two different ids lead to OnGangDone. The sizes are used twice: a record of exactly this size
// must arrive, and one a single byte shorter must not.
const TableCase kTableCases[] = {
    {NTF_CARD_PLAYED, 88, "OnCardPlayed"},     {NTF_HAND_REFRESH, 12, "OnHandRefresh"},
    {NTF_CARD_DRAWN, 40, "OnCardDrawn"},       {NTF_PENG, 36, "OnPengDone"},
    {NTF_CHI, 28, "OnChiDone"},                {NTF_GANG, 40, "OnGangDone"},
    {NTF_GANG_EXPOSED, 40, "OnGangDone"},      {NTF_RELAY, 38, "OnRelayMessage"},
    {NTF_STEAL_RESULT, 148, "OnStealResult"},  {NTF_PIAO_CHOSEN, 36, "OnPiaoChosen"},
    {NTF_BAO_RESULT, 92, "OnBaoResult"},       {NTF_CONTINUE, 80, "OnContinue"},
    {NTF_DRAWN_PASSED, 76, "OnDrawnCardPassed"},
};

TEST_F(CardNotifyTest, EveryGameNotificationReachesItsTableHandlerWithItsRecord)
{
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.handler);
        table.calls.clear();
        CRecordImage image(c.size);
        // A recognisable value at the start, so a blank record handed to the table would not pass
        // as the one sent.
        image.Put(0, 0x1234);
        EXPECT_TRUE(Dispatch(c.id, image));
        ASSERT_EQ(table.Names(), std::vector<std::string>{c.handler});
        std::vector<uint8_t> expected = image.bytes;
        // A continue record may be as short as 80 bytes, but the table always receives at least
        // 92; the added bytes are zero.
        if (c.id == NTF_CONTINUE)
            expected.resize(92, 0);
        EXPECT_EQ(table.calls[0].record, expected);
    }
}

TEST_F(CardNotifyTest, ContinueRecordReachesTheTableWholeForKeeping)
{
    EXPECT_TRUE(Dispatch(NTF_CONTINUE, CContinueNotify().At(88, 5)));
    // The first record already has the value at offset 88, ending at byte 92, and passes
    // unchanged. This one is longer and must keep all of its 100 bytes.
    EXPECT_TRUE(Dispatch(NTF_CONTINUE, CContinueNotify(100).At(96, 6)));
    ASSERT_EQ(table.calls.size(), 2u);
    EXPECT_EQ(table.calls[0].record, CRecordImage(92).Put(88, 5).bytes);
    EXPECT_EQ(table.calls[1].record.size(), 100u);
}

TEST_F(CardNotifyTest, RecordsShorterThanTheirFieldsAreDroppedWithALogLine)
{
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.handler);
        log.lines.clear();
        // One byte below the minimum; the empty record further down covers the other extreme.
        CRecordImage image(c.size - 1);
        // The id belongs to the game even when the record is unusable, so it counts as handled and
        // is not passed on.
        EXPECT_TRUE(Dispatch(c.id, image));
        EXPECT_TRUE(table.calls.empty());
        EXPECT_TRUE(log.Contains("dropped"));
        EXPECT_TRUE(Dispatch(c.id, CRecordImage(0)));
        EXPECT_TRUE(table.calls.empty());
    }
}

TEST_F(CardNotifyTest, PassedNeedsNoBytes)
{
    EXPECT_TRUE(Dispatch(NTF_PASSED, CRecordImage(0)));
    EXPECT_EQ(table.Names(), std::vector<std::string>{"OnPassed"});
}

TEST_F(CardNotifyTest, PlayerReadyWritesTheStartedLineAndTellsTheTableItsSeat)
{
    EXPECT_TRUE(Dispatch(NTF_PLAYER_READY, CPlayerReadyNotify().UserId(44).Seat(2)));
    EXPECT_EQ(panes.started, std::vector<int32_t>{44});
    ASSERT_EQ(table.Names(), std::vector<std::string>{"OnPlayerReady"});
    EXPECT_EQ(table.calls[0].value, 2);

    table.calls.clear();
    // No such seat: the table is not told, but the started line is still written, as the total of
    // two below shows.
    EXPECT_TRUE(Dispatch(NTF_PLAYER_READY, CPlayerReadyNotify().UserId(44).Seat(9)));
    EXPECT_TRUE(table.calls.empty());
    // Too short to be read, so it adds neither a started line nor a table call.
    EXPECT_TRUE(Dispatch(NTF_PLAYER_READY, CRecordImage(15)));
    EXPECT_EQ(panes.started.size(), 2u);
}

TEST_F(CardNotifyTest, RoundStartFillsTheStoreBeforeTheTableHearsOfIt)
{
    const GameRecordLayout& layout = LongCardRecordLayout();
    CRecordImage image(layout.roundStartSize);
    image.Put(layout.roundNumber, 6);
    EXPECT_TRUE(Dispatch(NTF_ROUND_START, image));
    EXPECT_EQ(app.GetGameState()->GetRoundNumber(), 6);
    EXPECT_EQ(table.Names(), std::vector<std::string>{"OnRoundStart"});

    table.calls.clear();
    // One byte short and carrying round 9; the store must still say 6, so nothing is taken from a
    // record that is dropped.
    EXPECT_TRUE(Dispatch(NTF_ROUND_START, CRecordImage(layout.roundStartSize - 1).Put(layout.roundNumber, 9)));
    EXPECT_EQ(app.GetGameState()->GetRoundNumber(), 6);
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(CardNotifyTest, RoundEndKeepsTheSummaryAndCutsTheSeatResultCountToWhatCame)
{
    const GameRecordLayout& layout = LongCardRecordLayout();
    // Room for the fixed part and exactly one seat result, while the count below claims five.
    CRecordImage image(layout.roundResultSize + layout.seatResultSize);
    // The kept summary is the first 560 bytes, so the value at 556 is its last field and the one
    // at 560 already lies outside it.
    image.Put(0, 2).Put(556, 77).Put(560, 88).Put(layout.seatResultCount, 5);
    EXPECT_TRUE(Dispatch(NTF_ROUND_END, image));
    std::span<const uint8_t> summary = app.GetRoundSummary();
    ASSERT_EQ(summary.size(), 560u);
    EXPECT_EQ(platform::ByteReader(summary).I32(556), 77);
    EXPECT_EQ(platform::ByteReader(app.GetGameState()->GetRoundResult()).I32(0), 2);
    ASSERT_EQ(table.Names(), std::vector<std::string>{"OnRoundEnd"});
    CRecordImage seen(0);
    seen.bytes = table.calls[0].record;
    // The claimed 5 has become 1 in the record the table receives, so the table can loop over the
    // count without reading past the end.
    EXPECT_EQ(seen.Get(layout.seatResultCount), 1);

    // The kept summary is what the panes get when the player view is refreshed, after the
    // round-end record itself is gone.
    app.RefreshPlayerView();
    ASSERT_EQ(panes.summaries.size(), 1u);
    EXPECT_EQ(panes.summaries[0].size(), 560u);

    table.calls.clear();
    EXPECT_TRUE(Dispatch(NTF_ROUND_END, CRecordImage(layout.roundResultSize - 1)));
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(CardNotifyTest, HandRefreshCountIsCutToTheIdsReceived)
{
    struct Case
    {
        int32_t declared;
        size_t ids;
        int32_t seen;
    };
    // A claim of 100 with three ids received becomes 3, a negative one becomes 0, and 2 stays 2
    // because the count is never raised. INT32_MAX with no ids would overflow if the needed bytes
    // were worked out in 32 bits.
    for (Case c : {Case{100, 3, 3}, Case{-5, 3, 0}, Case{2, 3, 2}, Case{INT32_MAX, 0, 0}}) {
        SCOPED_TRACE(c.declared);
        table.calls.clear();
        // Twelve bytes of header and four for each id, so three ids make 24 bytes.
        CHandRefreshNotify image(12 + 4 * c.ids);
        image.Seat(1).Count(c.declared);
        EXPECT_TRUE(Dispatch(NTF_HAND_REFRESH, image));
        ASSERT_EQ(table.calls.size(), 1u);
        CRecordImage seen(0);
        seen.bytes = table.calls[0].record;
        EXPECT_EQ(seen.Get(8), c.seen);
        // Only the count field is rewritten; surplus bytes stay in the record.
        EXPECT_EQ(seen.bytes.size(), image.bytes.size());
    }
}

TEST_F(CardNotifyTest, HandRefreshThatNamesNoCardIsDropped)
{
    struct Case
    {
        std::vector<int32_t> ids;
        bool delivered;
    };
    // A record with nothing but -1 is dropped, a single real id is enough to deliver it, and an
    // empty hand is delivered because it holds no unnamed card.
    for (const Case& c : {Case{{-1, -1, -1}, false}, Case{{-1, 7, -1}, true}, Case{{}, true}}) {
        SCOPED_TRACE(c.ids.size());
        table.calls.clear();
        CHandRefreshNotify image(12 + 4 * c.ids.size());
        image.Seat(1).Count(int32_t(c.ids.size()));
        for (size_t i = 0; i < c.ids.size(); ++i)
            image.Card(int(i), c.ids[i]);
        EXPECT_TRUE(Dispatch(NTF_HAND_REFRESH, image));
        EXPECT_EQ(table.calls.size(), c.delivered ? 1u : 0u);
    }
}

TEST_F(CardNotifyTest, StealResultSetCountIsCutToTheFiveSlots)
{
    // 9 is cut to the five slots, -1 becomes 0 and 3 is left as it is.
    for (auto [declared, seen] : {std::pair{9, 5}, std::pair{-1, 0}, std::pair{3, 3}}) {
        table.calls.clear();
        EXPECT_TRUE(Dispatch(NTF_STEAL_RESULT, CStealResultNotify().SetCount(declared)));
        ASSERT_EQ(table.calls.size(), 1u);
        CRecordImage got(0);
        got.bytes = table.calls[0].record;
        EXPECT_EQ(got.Get(140), seen);
    }
}

TEST_F(CardNotifyTest, RelayPayloadLengthIsCutToTheBytesReceived)
{
    // Eight payload bytes follow the header while the length field claims 300, so the table must
    // see 8 in the field at offset 36.
    CRelayNotify image(kRelayHeaderSize + 8);
    image.PayloadLength(300).SubId(RELAY_AUTO_PLAY);
    EXPECT_TRUE(Dispatch(NTF_RELAY, image));
    ASSERT_EQ(table.calls.size(), 1u);
    EXPECT_EQ(platform::ByteReader(table.calls[0].record).U16(36), 8);
    EXPECT_TRUE(log.Contains("payload length 300 cut to 8"));
}

TEST_F(CardNotifyTest, LookCardQuestionIsShownUnlessRejectedBySetting)
{
    // Two looker-ons came through the lobby; a user the table does not hold asks in vain.
    ASSERT_GE(app.AddLookerOn(session_test::MakePlayer(90, 1, 1, "w90")), 0);
    ASSERT_GE(app.AddLookerOn(session_test::MakePlayer(91, 1, 1, "w91")), 0);
    // This id belongs to neither a player nor a looker-on at the table, so no question is shown,
    // though the notification still counts as handled.
    EXPECT_TRUE(Dispatch(NTF_LOOK_CARD_ASK, CLookCardAskNotify().AskerUserId(2299)));
    EXPECT_TRUE(panes.asks.empty());
    EXPECT_TRUE(Dispatch(NTF_LOOK_CARD_ASK, CLookCardAskNotify().AskerUserId(90)));
    EXPECT_EQ(panes.asks, std::vector<int32_t>{90});
    app.GetGameSettings().RejectKanPaiAsk = 1;
    // A second looker-on asks, so it is the setting and not a repeated question that keeps the
    // count at one.
    EXPECT_TRUE(Dispatch(NTF_LOOK_CARD_ASK, CLookCardAskNotify().AskerUserId(91)));
    EXPECT_EQ(panes.asks.size(), 1u);
}

TEST_F(CardNotifyTest, LookCardPermissionForAnotherLookerOnLeavesMyFlagAndADenialClearsIt)
{
    CGameStateStore* store = app.GetGameState();
    // 55 is the local user, so this grant sets the flag that the next two records are tested
    // against.
    EXPECT_TRUE(Dispatch(NTF_LOOK_CARD_PERMISSION,
                         CLookCardPermissionNotify().PlayerUserId(44).LookerOnUserId(55).Allowed(1)));
    EXPECT_TRUE(store->GetLookCardPermission());
    // A denial for somebody else: my flag has to survive it.
    EXPECT_TRUE(Dispatch(NTF_LOOK_CARD_PERMISSION,
                         CLookCardPermissionNotify().PlayerUserId(44).LookerOnUserId(66).Allowed(0)));
    EXPECT_TRUE(store->GetLookCardPermission());
    EXPECT_TRUE(Dispatch(NTF_LOOK_CARD_PERMISSION,
                         CLookCardPermissionNotify().PlayerUserId(44).LookerOnUserId(55).Allowed(0)));
    EXPECT_FALSE(store->GetLookCardPermission());
    // The panes hear of all three decisions, including the one that leaves my flag alone.
    ASSERT_EQ(panes.permissions.size(), 3u);
    EXPECT_EQ(panes.permissions[1].lookerOn, 66);
    EXPECT_FALSE(panes.permissions[1].allowed);
}

TEST_F(CardNotifyTest, ExitRequestShowsThePopupAndAChatLineWithTheNameAsPlainText)
{
    CExitRequestNotify image;
    image.AskerUserId(44);
    // The reason text starts at byte 16 of the record.
    std::memcpy(image.bytes.data() + 16, "home", 4);
    EXPECT_TRUE(Dispatch(NTF_EXIT_REQUEST, image));
    ASSERT_EQ(panes.exitRequests.size(), 1u);
    EXPECT_EQ(panes.exitRequests[0], (std::pair<int32_t, std::string>{44, "home"}));
    ASSERT_EQ(frame.chat.appended.size(), 1u);
    // Only the opening bracket is replaced by its full-width form; that is enough to stop the
    // name's tag from being read as a colour, so the closing bracket can stay.
    EXPECT_EQ(frame.chat.appended[0], " <c=2906200>bob" + GBK_TEXT("＜") + "c=1>" + GBK_TEXT("请求退出") + " \r\n");

    // A reason cut short by the end of the record is taken as far as it goes.
    CExitRequestNotify cut(18);
    cut.AskerUserId(44);
    // An 18-byte record has room for exactly two characters of the reason and none for a
    // terminator, so reading must stop at the end of the record.
    cut.bytes[16] = 'o';
    cut.bytes[17] = 'k';
    EXPECT_TRUE(Dispatch(NTF_EXIT_REQUEST, cut));
    EXPECT_EQ(panes.exitRequests.back().second, "ok");
}

TEST_F(CardNotifyTest, ExitAnswerOfZeroSaysRefused)
{
    // The answerer comes first in the line and the asker second; 0 gives the word for refused, 1
    // the word for agreed. The asker's name is made plain here too.
    EXPECT_TRUE(Dispatch(NTF_EXIT_ANSWER, CExitAnswerNotify().AnswererUserId(55).AskerUserId(44).Agreed(0)));
    EXPECT_TRUE(Dispatch(NTF_EXIT_ANSWER, CExitAnswerNotify().AnswererUserId(55).AskerUserId(44).Agreed(1)));
    ASSERT_EQ(frame.chat.appended.size(), 2u);
    std::string asker = "bob" + GBK_TEXT("＜") + "c=1>";
    EXPECT_EQ(frame.chat.appended[0],
              " <c=2906200>me" + GBK_TEXT("拒绝") + asker + GBK_TEXT("的退出请求") + " \r\n");
    EXPECT_EQ(frame.chat.appended[1],
              " <c=2906200>me" + GBK_TEXT("答应") + asker + GBK_TEXT("的退出请求") + " \r\n");
}

TEST_F(CardNotifyTest, OtherIdsReachTheFrameworkUnchanged)
{
    ChatRecord chat;
    chat.header.userId = 44;
    chat.text = "hi";
    auto record = chat.Encode();
    // Chat is not a game id: the framework decodes it and it appears in the frame's chat, with no
    // table call.
    EXPECT_TRUE(app.GetNotifyHandler()->Dispatch(NTF_CHAT, record));
    ASSERT_EQ(frame.chat.chats.size(), 1u);
    EXPECT_EQ(frame.chat.chats[0].text, "hi");
    // Neither the game nor the framework knows this id, so the answer is false.
    EXPECT_FALSE(Dispatch(123456, CRecordImage(8)));
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(CardNotifyTest, PlayerLeftByForceShowsTheDeductionsForTenSecondsAndCloses)
{
    // The changes arrive as negative numbers, but the text shows the amounts taken away: -200
    // silver and -30 score read as 200 and 30, silver first.
    EXPECT_TRUE(
        Dispatch(NTF_PLAYER_LEFT, CPlayerLeftNotify().Seat(0).Forced(1).ScoreChange(-30).SilverChange(-200)));
    ASSERT_EQ(app.messages.size(), 1u);
    // The message box gets the name as it is, tag included, unlike the chat lines of the exit
    // tests.
    EXPECT_EQ(app.messages[0].text,
              "bob<c=1>" + GBK_TEXT(" 已经强行退出，游戏结束。(扣除200两,30分)"));
    EXPECT_EQ(app.messages[0].seconds, 10);
    EXPECT_EQ(app.messages[0].style, 0x41);
    EXPECT_EQ(frame.closes, 1);
    EXPECT_EQ(frame.table.tableOvers, 1);

    // Without the forced mark, the text says only that the player has left and names no
    // deductions.
    EXPECT_TRUE(Dispatch(NTF_PLAYER_LEFT, CPlayerLeftNotify().Seat(1)));
    EXPECT_EQ(app.messages[1].text, "me" + GBK_TEXT(" 已经离开，游戏结束。"));
    // Too short to be read, so there is no third message, but the game is over all the same and
    // the frame is closed a third time.
    EXPECT_TRUE(Dispatch(NTF_PLAYER_LEFT, CPlayerLeftNotify(27).Seat(1)));
    EXPECT_EQ(app.messages.size(), 2u);
    EXPECT_EQ(frame.closes, 3);
}

TEST(CardNotifyProtocol, WithoutTheDrawPhaseItsIdsGoToTheFramework)
{
    CardProtocol poker;
    poker.hasDrawPhase = false;
    CTestCardApp app("zemb", 21382, 1, 1, poker, LongCardRecordLayout());
    CRecordingCardTable table;
    app.SetCardTable(&table);
    // At 200 bytes the record is long enough for each of these four ids, so the false answer comes
    // from the protocol setting and not from a short record.
    for (int32_t id : {NTF_PIAO_CHOSEN, NTF_BAO_RESULT, NTF_CONTINUE, NTF_DRAWN_PASSED})
        EXPECT_FALSE(app.GetNotifyHandler()->Dispatch(id, CRecordImage(200).bytes));
    EXPECT_TRUE(table.calls.empty());
}

TEST(CardNotifyProtocol, WithoutATableTheStoreStillTakesTheRound)
{
    CTestCardApp app;
    const GameRecordLayout& layout = LongCardRecordLayout();
    EXPECT_TRUE(app.GetNotifyHandler()->Dispatch(NTF_ROUND_START,
                                                 CRecordImage(layout.roundStartSize).Put(layout.roundNumber, 3).bytes));
    EXPECT_EQ(app.GetGameState()->GetRoundNumber(), 3);
    // With no table attached, the record has nobody to go to but still counts as handled.
    EXPECT_TRUE(app.GetNotifyHandler()->Dispatch(NTF_CARD_PLAYED, CRecordImage(88).bytes));
}

}  // namespace
