// The card control in a bare scene: the picture of each state and side, the mouse bindings of my
// hand, the commands a card queues and the events it refuses.
#include "game/CardControl.h"

#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "game/SeatLayout.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Two tests call ChooseCardFace directly with no scene; the others use a fixture that puts one
// card under a recording parent in a real scene. They set the card's public fields, call
// UpdateLook or hand it an event, and read the effect back from the card's fields, the ids the
// parent heard and the commands waiting in the scene's queue. Tests that look at mouse bindings or
// height call UpdateLook after their last change, since that is the step that applies the fields.
// Draining the queue empties it, so a second drain sees only what came in between.
TEST(CardFace, PictureFollowsStateAndSide)
{
    struct Case
    {
        int32_t state, side;
        const char* picture;
    };
    const Case cases[] = {
        {kCardOnTable, kSideBottom, "大牌面左"}, {kCardOnTable, kSideTop, "大牌面左"},
        {kCardOnTable, kSideLeft, "长牌大"},     {kCardOnTable, kSideRight, "长牌大"},
        {kCardDiscarded, kSideBottom, "长牌右"}, {kCardDiscarded, kSideTop, "长牌左"},
        {kCardDiscarded, kSideLeft, "长牌"},     {kCardInMeld, kSideLeft, "长牌左"},
        {kCardInMeld, kSideRight, "长牌右"},     {kCardInMeld, kSideBottom, "长牌"},
        {kCardInHand, kSideLeft, "长牌"},        {kCardLeftover, kSideTop, "长牌"},
    };
    for (const auto& c : cases) {
        // The id stays 1 and the card stays face up in every row, so only state and side can
        // account for a different picture, and the frame must be 1 throughout.
        const CardFace face = ChooseCardFace(1, c.state, c.side, true);
        EXPECT_EQ(face.pictureSet, platform::Utf8ToGbk(c.picture)) << c.state << ' ' << c.side;
        EXPECT_EQ(face.frame, 1);
        EXPECT_TRUE(face.faceShown);
        EXPECT_EQ(face.onTable, c.state == kCardOnTable);
    }
}

TEST(CardFace, HiddenUnknownAndForeignIdsShowTheBack)
{
    // One reason for the back per row: turned down, the no-card id -1, 84 as the first id past the
    // deck's 0 to 83, another negative id, and a good id on a card in the free state.
    const struct
    {
        int32_t id, state;
        bool faceUp;
    } cases[] = {{5, kCardInHand, false}, {-1, kCardInHand, true}, {84, kCardInMeld, true},
                 {-7, kCardOnTable, true}, {5, kCardFree, true}};
    for (const auto& c : cases) {
        const CardFace face = ChooseCardFace(c.id, c.state, kSideBottom, c.faceUp);
        EXPECT_EQ(face.pictureSet, GBK_TEXT("牌背面")) << c.id;
        EXPECT_EQ(face.frame, 0);
        EXPECT_FALSE(face.faceShown);
    }
}

// Stands in for the seat: records what its cards tell it.
class CListeningParent final : public CControl
{
public:
    std::vector<int32_t> heard;
    // Keeps only the id, in order of arrival, so a test can compare the whole sequence; the data
    // of a message is not recorded.
    int OnEvent(const SceneMessage& message) override
    {
        heard.push_back(message.id);
        return 1;
    }
};

// The scene is given both controls as unique_ptr; the fixture keeps plain pointers to them and
// never deletes them.
class CardControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        scene.GetSoundPlayer().SetMute(1);
        parent = RegisterControlModule(scene, std::make_unique<CListeningParent>());
        card = RegisterControlModule(scene, std::make_unique<CCardControl>());
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use the
        // card and its sprite without checking them again.
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->GetEntity(), nullptr);
        // Relayout requests from the card arrive in the parent's list through this link.
        scene.AddChildControl(parent->GetControlRecord(), card->GetControlRecord());
    }

    // Meets every condition for a playable card at once, so a test can break a single one and see
    // what that condition does. The closing UpdateLook puts the mouse bindings in place.
    void MakeMyHandCard(int32_t id)
    {
        card->m_CardId = id;
        card->m_State = kCardInHand;
        card->m_Side = kSideBottom;
        card->m_FaceUp = 1;
        card->m_Selectable = 1;
        card->UpdateLook();
    }

    // PopMessage answers id 0 when nothing is left, so the loop ends there; the messages come back
    // in queue order.
    std::vector<SceneMessage> Drain()
    {
        std::vector<SceneMessage> out;
        for (SceneMessage m = scene.PopMessage(); m.id != 0; m = scene.PopMessage())
            out.push_back(m);
        return out;
    }

    // Calls OnEvent directly and so bypasses the event slots: the card gets the event even when no
    // mouse binding exists for it.
    int Send(int32_t id, MessageDataPtr data = nullptr)
    {
        return card->OnEvent(SceneMessage{id, std::move(data), card->GetControlId()});
    }

    bool HasSlot(uint32_t slot) const { return card->GetControlRecord()->GetEventSlot(slot) != nullptr; }

    CScene scene;
    CListeningParent* parent = nullptr;
    CCardControl* card = nullptr;
};

TEST_F(CardControlTest, CreatedHiddenOffScreenInThePool)
{
    const CEntity* sprite = card->GetEntity();
    // The point (-100, -100) lies outside the 800 by 600 screen set up above.
    EXPECT_EQ(sprite->GetX(), -100);
    EXPECT_EQ(sprite->GetY(), -100);
    EXPECT_EQ(sprite->GetId(), card->m_SpriteId);
    EXPECT_EQ(card->m_State, kCardFree);
    EXPECT_EQ(card->m_CardId, -1);
    EXPECT_NE(card->m_EventId, 0);
}

TEST_F(CardControlTest, OnlyMyHandCardsListenToTheMouse)
{
    MakeMyHandCard(10);
    EXPECT_TRUE(HasSlot(kCardEventEnter));
    EXPECT_TRUE(HasSlot(kCardEventLeave));
    EXPECT_TRUE(HasSlot(kCardEventClick));
    card->m_Side = kSideLeft;
    card->UpdateLook();
    EXPECT_FALSE(HasSlot(kCardEventEnter));
    EXPECT_FALSE(HasSlot(kCardEventClick));
    // Back on my side, so that the state alone explains why the click binding is gone.
    card->m_Side = kSideBottom;
    card->m_State = kCardDiscarded;
    card->UpdateLook();
    EXPECT_FALSE(HasSlot(kCardEventClick));
}

TEST_F(CardControlTest, EmptiedEventsLeaveTheCardTakingPartInHitTests)
{
    CEntity* sprite = card->GetEntity();
    sprite->SetActive(false);
    card->UpdateLook();
    EXPECT_TRUE(sprite->IsActive());
    MakeMyHandCard(10);
    card->m_State = kCardFree;
    card->UpdateLook();
    EXPECT_FALSE(HasSlot(kCardEventEnter));
    EXPECT_FALSE(HasSlot(kCardEventClick));
    EXPECT_TRUE(sprite->IsActive());
    // Nothing bound, and the sprite left out of hit tests: emptying the slots takes it in again.
    sprite->SetActive(false);
    card->UpdateLook();
    EXPECT_TRUE(sprite->IsActive());
}

TEST_F(CardControlTest, TableCardRisesAboveEverything)
{
    card->m_CardId = 3;
    card->m_State = kCardOnTable;
    card->m_FaceUp = 1;
    card->UpdateLook();
    EXPECT_EQ(card->GetZOrder(), 10000);
}

TEST_F(CardControlTest, HoverRaisesMyCardAndAsksTheSeatToRelayout)
{
    MakeMyHandCard(10);
    EXPECT_EQ(Send(kCardEventEnter), 1);
    EXPECT_EQ(card->m_Raised, 1);
    EXPECT_EQ(Send(kCardEventLeave), 1);
    EXPECT_EQ(card->m_Raised, 0);
    EXPECT_EQ(parent->heard, (std::vector<int32_t>{kSeatEventRelayout, kSeatEventRelayout}));
}

TEST_F(CardControlTest, CardsThatMayNotBePlayedIgnoreHoverAndClick)
{
    struct Case
    {
        int32_t id, side, faceUp, selectable;
        // Number of commands that one enter followed by one click leaves in the queue.
        size_t queued;
    };
    // A click counts on any side (only my cards are bound to it); hover only on mine.
    const Case cases[] = {{10, kSideLeft, 1, 1, 1}, {10, kSideBottom, 0, 1, 0}, {-1, kSideBottom, 1, 1, 0},
                          {10, kSideBottom, 1, 0, 0}};
    for (const auto& c : cases) {
        MakeMyHandCard(c.id);
        // The changed fields are not followed by UpdateLook; Send does not depend on the bindings,
        // so OnEvent itself has to refuse.
        card->m_Side = c.side;
        card->m_FaceUp = c.faceUp;
        card->m_Selectable = c.selectable;
        Send(kCardEventEnter);
        Send(kCardEventClick);
        EXPECT_EQ(card->m_Raised, 0) << c.id << ' ' << c.side;
        // Only the card on the left queues a command, from its click; its hover is refused like
        // the others, which the empty parent list confirms after the loop.
        EXPECT_EQ(Drain().size(), c.queued);
    }
    EXPECT_TRUE(parent->heard.empty());
}

TEST_F(CardControlTest, ClickQueuesThePlayWithThisCard)
{
    MakeMyHandCard(10);
    EXPECT_EQ(Send(kCardEventClick), 1);
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, 210040);
    ASSERT_NE(MessageDataAs<int32_t>(queued[0].data), nullptr);
    // The command names the control, not the card: the payload is the control id and not the 10
    // set above.
    EXPECT_EQ(*MessageDataAs<int32_t>(queued[0].data), card->GetControlId());
}

TEST_F(CardControlTest, ChiAndBaoChoicesPassTheirDataOnlyFromTheHand)
{
    MakeMyHandCard(10);
    auto data = MakeMessageData<int32_t>(77);
    // These two events answer 0, whether or not a command is queued, while a click on a playable
    // card answers 1.
    EXPECT_EQ(Send(kCardEventChiPartner, data), 0);
    EXPECT_EQ(Send(kCardEventBaoCard, data), 0);
    auto queued = Drain();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].id, 210044);
    EXPECT_EQ(queued[1].id, 210045);
    EXPECT_EQ(queued[0].data, data);

    card->m_State = kCardInMeld;
    EXPECT_EQ(Send(kCardEventChiPartner, data), 0);
    EXPECT_EQ(Send(kCardEventBaoCard, data), 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CardControlTest, ProgramWithoutBaoQueuesNoBaoCommand)
{
    // The first id is the one a click queues and the third belongs to the bao event, where 0 means
    // no command. The bao event is sent first, so the single entry found must come from the click.
    card->SetCommandIds({210032, 210036, 0});
    MakeMyHandCard(10);
    Send(kCardEventBaoCard, nullptr);
    Send(kCardEventClick);
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, 210032);
}

TEST_F(CardControlTest, FaceEventsTurnTheCardAndRelayoutTheSeat)
{
    MakeMyHandCard(10);
    // Turned down first, so the face-up event has something to change.
    card->m_FaceUp = 0;
    EXPECT_EQ(Send(kCardEventFaceUp), 1);
    EXPECT_EQ(card->m_FaceUp, 1);
    EXPECT_EQ(Send(kCardEventFaceDown), 1);
    EXPECT_EQ(card->m_FaceUp, 0);
    EXPECT_EQ(Send(kCardEventRefresh), 1);
    // One relayout each for face up, face down and refresh.
    EXPECT_EQ(parent->heard.size(), 3u);
    EXPECT_EQ(Send(99), 1);
}

}  // namespace
