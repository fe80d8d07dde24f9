// The poker card in a bare scene: its pictures, the angle it keeps, the table card, and the
// events of a choice the deck does not have.
#include "game/poker/PokerCardControl.h"

#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "game/SeatLayout.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// The state decides the picture set, not the id: 7 and 53 both change to the table picture on the
// table. The frame is the card id in either set.
TEST(PokerCardFace, FaceUpCardsUseOneSetExceptTheTableCard)
{
    struct Case
    {
        int32_t id, state;
        const char* picture;
        bool onTable;
    };
    const Case cases[] = {
        {0, kCardInHand, "Tessit", false},     {55, kCardInHand, "Tessit", false},
        {12, kCardDiscarded, "Tessit", false}, {52, kCardInMeld, "Tessit", false},
        {30, kCardDrawn, "Tessit", false},     {41, kCardLeftover, "Tessit", false},
        {53, kCardOnTable, "大牌面", true},    {7, kCardOnTable, "大牌面", true},
    };
    for (const Case& c : cases) {
        const CardFace face = ChoosePokerCardFace(c.id, c.state, true);
        // The literals are UTF-8 in this source, while the control names its picture sets in GBK.
        EXPECT_EQ(face.pictureSet, platform::Utf8ToGbk(c.picture)) << c.id << ' ' << c.state;
        EXPECT_EQ(face.frame, c.id);
        EXPECT_TRUE(face.faceShown);
        EXPECT_EQ(face.onTable, c.onTable);
    }
}

// The back is always frame 0, so an id outside 0 to 55 never becomes a frame number. A free card
// shows the back even with a valid id and faceUp set.
TEST(PokerCardFace, HiddenFreeAndHostileIdsShowTheBack)
{
    const struct
    {
        int32_t id, state;
        bool faceUp;
    } cases[] = {{5, kCardInHand, false},  {-1, kCardInHand, true},       {56, kCardInHand, true},
                 {84, kCardOnTable, true}, {INT_MIN, kCardInMeld, true}, {INT_MAX, kCardDiscarded, true},
                 {5, kCardFree, true}};
    for (const auto& c : cases) {
        const CardFace face = ChoosePokerCardFace(c.id, c.state, c.faceUp);
        EXPECT_EQ(face.pictureSet, GBK_TEXT("牌背面")) << c.id;
        EXPECT_EQ(face.frame, 0);
        EXPECT_FALSE(face.faceShown);
        EXPECT_FALSE(face.onTable);
    }
}

class PokerCardControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        scene.GetSoundPlayer().SetMute(1);
        // Ownership of the control moves into the call; card is a plain pointer that the fixture
        // must not delete.
        card = RegisterControlModule(scene, std::make_unique<CPokerCardControl>());
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->GetEntity(), nullptr);
    }

    // Sets just the fields. The picture, angle and mouse events follow when UpdateLook is called.
    void Place(int32_t id, int32_t state, int32_t side)
    {
        card->m_CardId = id;
        card->m_State = state;
        card->m_Side = side;
        card->m_FaceUp = 1;
        card->m_Selectable = 1;
    }

    // Empties the scene's queue in order. A message with id 0 marks the end.
    std::vector<SceneMessage> Drain()
    {
        std::vector<SceneMessage> out;
        for (SceneMessage m = scene.PopMessage(); m.id != 0; m = scene.PopMessage())
            out.push_back(m);
        return out;
    }

    // Calls the handler directly with the card's own control id, so no mouse position or hit test
    // is involved.
    int Send(int32_t id, MessageDataPtr data = nullptr)
    {
        return card->OnEvent(SceneMessage{id, std::move(data), card->GetControlId()});
    }

    double Angle() const { return card->GetEntity()->GetAngle(); }

    CScene scene;
    CPokerCardControl* card = nullptr;
};

TEST_F(PokerCardControlTest, RedrawnCardKeepsTheAngleItsSeatGaveIt)
{
    for (int32_t side : {kSideLeft, kSideTop, kSideRight}) {
        Place(20, kCardInHand, side);
        // Gives each seat its own angle, for example 180 for a side of value 1, so an UpdateLook
        // that reset or recomputed it would show.
        card->SetAngle(90.0 * side + 90.0);
        card->UpdateLook();
        EXPECT_EQ(Angle(), 90.0 * side + 90.0) << side;
    }
}

TEST_F(PokerCardControlTest, TableCardLiesUprightAboveEverything)
{
    Place(3, kCardOnTable, kSideTop);
    // Starts turned by 180 degrees, so the 0 below proves that UpdateLook straightens a table card
    // whatever its seat had set.
    card->SetAngle(180.0);
    card->UpdateLook();
    EXPECT_EQ(Angle(), 0.0);
    EXPECT_EQ(card->GetZOrder(), 10000);
}

TEST_F(PokerCardControlTest, OnlyMyHandCardsListenToTheMouse)
{
    Place(10, kCardInHand, kSideBottom);
    card->UpdateLook();
    EXPECT_NE(card->GetControlRecord()->GetEventSlot(kCardEventClick), nullptr);
    // The same card moves to another seat, so UpdateLook must also take away a handler it attached
    // before.
    card->m_Side = kSideRight;
    card->UpdateLook();
    EXPECT_EQ(card->GetControlRecord()->GetEventSlot(kCardEventClick), nullptr);
}

TEST_F(PokerCardControlTest, ClickAndChiQueueTheirCommands)
{
    Place(10, kCardInHand, kSideBottom);
    card->UpdateLook();
    // The click returns 1 and the chi event returns 0, yet both queue a command. The chi command
    // carries the partner's id, 77, through unchanged.
    EXPECT_EQ(Send(kCardEventClick), 1);
    EXPECT_EQ(Send(kCardEventChiPartner, MakeMessageData<int32_t>(77)), 0);
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].id, 210040);
    EXPECT_EQ(queued[1].id, 210044);
    ASSERT_NE(MessageDataAs<int32_t>(queued[1].data), nullptr);
    EXPECT_EQ(*MessageDataAs<int32_t>(queued[1].data), 77);
}

TEST_F(PokerCardControlTest, BaoEventIsIgnoredLikeAnyUnknownEvent)
{
    Place(10, kCardInHand, kSideBottom);
    // The result 1 is the same as for a handled click, so the empty queue is what shows that
    // nothing happened.
    EXPECT_EQ(Send(kCardEventBaoCard, MakeMessageData<int32_t>(77)), 1);
    EXPECT_EQ(Send(999), 1);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(PokerCardControlTest, IdOutsideTheDeckIsNeitherRaisedNorPlayed)
{
    // 56 is the first id past the deck of 0 to 55. Both events still return 1, so the test looks
    // at m_Raised and the queue instead.
    for (int32_t id : {-1, 56, 1000, INT_MIN}) {
        Place(id, kCardInHand, kSideBottom);
        card->UpdateLook();
        EXPECT_EQ(Send(kCardEventEnter), 1);
        EXPECT_EQ(Send(kCardEventClick), 1);
        EXPECT_EQ(card->m_Raised, 0) << id;
    }
    EXPECT_TRUE(Drain().empty());
}

}  // namespace
