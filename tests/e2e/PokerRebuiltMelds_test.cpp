// The poker-deck program rejoins a running round in which another seat has exposed a meld: the
// table rebuilt from the game data shows the meld's cards face up, each with its own picture,
// as the seat that watched the claim saw them, and the round goes on to its end.
#include "support/ScenarioRoundFixture.h"

#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardModel.h"
#include "game/poker/PokerCardTable.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class PokerRebuiltMeldsTest : public CScenarioRoundFixture<CPokerCardGameApp>
{
protected:
    // The frame the card's sprite shows: its picture and where in it.
    static bool ShowsFrame(const CCardControl& card, const PictureFrame& frame)
    {
        const CEntity* sprite = card.GetEntity();
        const CImageRecord* image = sprite ? CImageEntity::Record(*sprite) : nullptr;
        return image && sprite->IsVisible() && image->pictureId == frame.pictureId &&
               image->sourceLeft == frame.sourceLeft && image->sourceTop == frame.sourceTop;
    }
    std::vector<CCardControl*> MeldCards(int seat)
    {
        std::vector<CCardControl*> cards;
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
            if (CCardControl* card = table->GetCard(slot);
                card && card->m_OwnerSeat == seat && card->m_State == kCardInMeld)
                cards.push_back(card);
        return cards;
    }
};

TEST_F(PokerRebuiltMeldsTest, PokerRebuild_TheExposedMeldOfAnotherSeatShowsItsFaces)
{
    CCardTable* table = EnterScenario("zemb", "zemb-rejoin-meld");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return MeldCards(2).size() == 3; })) << Where();

    PictureFrame back;
    CEngineModule::GetPictureFrameByName(back, GBK_TEXT("牌背面"), 0);
    std::vector<int32_t> ids;
    for (const CCardControl* card : MeldCards(2)) {
        ids.push_back(card->m_CardId);
        PictureFrame face;
        CEngineModule::GetPictureFrameByName(face, GBK_TEXT("Tessit"), card->m_CardId % kPokerCardCount);
        ASSERT_NE(face.pictureId, 0);
        EXPECT_EQ(card->m_FaceUp, 1) << card->m_CardId;
        EXPECT_TRUE(ShowsFrame(*card, face)) << card->m_CardId;
        EXPECT_FALSE(ShowsFrame(*card, back)) << card->m_CardId;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{6, 19, 45}));

    ASSERT_TRUE(PressUntil(table->m_PassButton, "await pass")) << Where();
    ASSERT_TRUE(Reached("await claim-timeout")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"play", "pass", "claim-timeout"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

} // namespace
