// Claims of both programs down the roads a real server takes them, each a whole round from the
// test table server's scenarios: the fourth card of a kind ganged onto the player's exposed
// three, played and then rebuilt after a rejoin; claims the server refuses outright, whose
// buttons come back. The player acts with the mouse on what the
// table shows; the test checks what the table shows of the melds and the hand at the end.
#include "support/ScenarioRoundFixture.h"

#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "game/CardGameApp.h"
#include "game/poker/PokerCardGameApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

template <class TCardApp>
class CClaimRoadsFixture : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::app;

    std::vector<CCardControl*> CardsInState(int seat, int32_t state)
    {
        std::vector<CCardControl*> cards;
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
            if (CCardControl* card = table->GetCard(slot); card && card->m_OwnerSeat == seat && card->m_State == state)
                cards.push_back(card);
        return cards;
    }
    // The ids of the seat's cards in that state, ascending (a card shown twice counts twice).
    std::vector<int32_t> IdsInState(int seat, int32_t state)
    {
        std::vector<int32_t> ids;
        for (const CCardControl* card : CardsInState(seat, state))
            ids.push_back(card->m_CardId);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The seat's melds as the table lays them out: per meld column, the ids by row.
    std::map<int32_t, std::vector<int32_t>> MeldColumns(int seat)
    {
        std::map<int32_t, std::map<int32_t, int32_t>> byRow;
        for (const CCardControl* card : CardsInState(seat, kCardInMeld))
            byRow[card->m_Column][card->m_Row] = card->m_CardId;
        std::map<int32_t, std::vector<int32_t>> columns;
        for (const auto& [column, rows] : byRow)
            for (const auto& [row, id] : rows)
                columns[column].push_back(id);
        return columns;
    }
    // Every card of the seat in that state shows the picture of its own id, visible, and no two
    // of them lie on the same spot.
    void ExpectOwnFacesApart(int seat, int32_t state)
    {
        std::set<std::pair<int32_t, int32_t>> spots;
        const std::vector<CCardControl*> cards = CardsInState(seat, state);
        for (const CCardControl* card : cards) {
            const CEntity* sprite = card->GetEntity();
            const CImageRecord* image = sprite ? CImageEntity::Record(*sprite) : nullptr;
            ASSERT_NE(image, nullptr) << card->m_CardId;
            const CardFace face = card->LookFace();
            PictureFrame frame;
            CEngineModule::GetPictureFrameByName(frame, face.pictureSet, face.frame);
            EXPECT_TRUE(face.faceShown) << card->m_CardId;
            EXPECT_TRUE(sprite->IsVisible()) << card->m_CardId;
            EXPECT_EQ(image->pictureId, frame.pictureId) << card->m_CardId;
            EXPECT_EQ(image->sourceLeft, frame.sourceLeft) << card->m_CardId;
            EXPECT_EQ(image->sourceTop, frame.sourceTop) << card->m_CardId;
            spots.insert({sprite->GetX(), sprite->GetY()});
        }
        EXPECT_EQ(spots.size(), cards.size()) << "cards of seat " << seat << " lie on one another";
    }
};

using PokerClaimRoadsTest = CClaimRoadsFixture<CPokerCardGameApp>;
using LongCardClaimRoadsTest = CClaimRoadsFixture<CCardGameApp>;

// The player's exposed three 5s (4, 17, 30) and the fourth (43) drawn by seat 3: the client names
// the three, the card joins them as one meld of four in one column, the hand keeps its ace, 3,
// 9, 10 and jack, and the replacement cards go to the kings and the hand.
TEST_F(PokerClaimRoadsTest, GangOntoExposedThree_TheFourthJoinsTheThreeAndTheHandKeepsItsCards)
{
    CCardTable* table = StartScenario("zemb", "zemb-gang-exposed");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();
    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang")) << Where();
    // The replacement cards have come once the 9 can be played.
    ASSERT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardInHand).size() == 6; })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), (std::vector<int32_t>{0, 2, 8, 9, 10, 35}));
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), (std::vector<int32_t>{4, 17, 30, 43, 53}));
    const std::map<int32_t, std::vector<int32_t>> melds = MeldColumns(kMyChair);
    ASSERT_EQ(melds.size(), 2u);
    EXPECT_EQ(melds.begin()->second, (std::vector<int32_t>{4, 17, 30, 43}));
    EXPECT_EQ(std::next(melds.begin())->second, (std::vector<int32_t>{53}));
    ExpectOwnFacesApart(kMyChair, kCardInMeld);
    ExpectOwnFacesApart(kMyChair, kCardInHand);

    ASSERT_TRUE(PlayByClick(35, "await play card=35")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play", "peng", "play", "gang", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

// Rejoined after that gang, the table rebuilt from the game data shows the same: one meld of
// four 5s, the king apart, the hand with its own cards.
TEST_F(PokerClaimRoadsTest, GangOntoExposedThree_ARejoinRebuildsTheSameTable)
{
    CCardTable* table = EnterScenario("zemb", "zemb-gang-exposed-rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardInMeld).size() == 5; })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), (std::vector<int32_t>{0, 2, 8, 9, 10, 35}));
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), (std::vector<int32_t>{4, 17, 30, 43, 53}));
    const std::map<int32_t, std::vector<int32_t>> melds = MeldColumns(kMyChair);
    ASSERT_EQ(melds.size(), 2u);
    EXPECT_EQ(melds.begin()->second, (std::vector<int32_t>{4, 17, 30, 43}));
    ExpectOwnFacesApart(kMyChair, kCardInMeld);
    ExpectOwnFacesApart(kMyChair, kCardInHand);

    ASSERT_TRUE(PlayByClick(35, "await play card=35")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    // The requests before the client came stand for its own; the last play is the rejoined one's.
    EXPECT_EQ(AwaitedRequests(), (std::vector<std::string>{"play", "peng", "play", "gang", "play"}));
}

// The server refuses the player's peng, gang and win outright (1010): each time the buttons he
// was offered come back, so he claims again or lets the card pass instead of leaving it to the
// clock.
TEST_F(PokerClaimRoadsTest, RefusedClaimOfferedAgain_PengGangAndWinGiveTheirButtonsBack)
{
    CCardTable* table = StartScenario("zemb", "zemb-claim-refused");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();

    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_PengButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(ActUntil([&] { ClickButton(table->m_PengButton); }, [&] { return Awaited("peng") == 2; })) << Where();
    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();

    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_GangButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await pass card=39")) << Where();

    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_HuButton) && table->IsShown(table->m_PassButton); }))
        << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await pass card=14")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play", "peng", "peng", "play", "gang", "pass", "hu", "pass"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(IdsInState(kMyChair, kCardInMeld), (std::vector<int32_t>{2, 15, 28}));
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), (std::vector<int32_t>{0, 5, 13, 26}));
}

// The long-card deck down the same road: the fourth 5 (67) onto the exposed 4, 25, 46.
TEST_F(LongCardClaimRoadsTest, GangOntoExposedThree_TheFourthJoinsTheTripletAndTheHandKeepsItsCards)
{
    CCardTable* table = EnterScenario("yorv", "gang-exposed");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ASSERT_TRUE(PressUntil(table->m_GangExposedButton, "await gang-exposed")) << Where();
    ASSERT_TRUE(RunUntil([&] { return CardOf(kMyChair, 31) && CardOf(kMyChair, 31)->IsInHand(); })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), (std::vector<int32_t>{2, 6, 8, 9, 10, 11, 27, 30, 31, 48}));
    const std::map<int32_t, std::vector<int32_t>> melds = MeldColumns(kMyChair);
    ASSERT_EQ(melds.size(), 1u);
    EXPECT_EQ(melds.begin()->second, (std::vector<int32_t>{4, 25, 46, 67}));
    ExpectOwnFacesApart(kMyChair, kCardInMeld);
    ExpectOwnFacesApart(kMyChair, kCardInHand);

    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready",        "piao",     "play", "peng", "continue", "play",
                                               "gang-exposed", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

TEST_F(LongCardClaimRoadsTest, GangOntoExposedThree_ARejoinRebuildsTheSameTable)
{
    CCardTable* table = EnterScenario("yorv", "gang-exposed-rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return IdsInState(kMyChair, kCardInMeld).size() == 4; })) << Where();
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), (std::vector<int32_t>{2, 6, 8, 9, 10, 11, 27, 30, 31, 48}));
    const std::map<int32_t, std::vector<int32_t>> melds = MeldColumns(kMyChair);
    ASSERT_EQ(melds.size(), 1u);
    EXPECT_EQ(melds.begin()->second, (std::vector<int32_t>{4, 25, 46, 67}));
    ExpectOwnFacesApart(kMyChair, kCardInMeld);

    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"piao", "play", "peng", "continue", "play", "gang-exposed", "continue",
                                               "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

}  // namespace
