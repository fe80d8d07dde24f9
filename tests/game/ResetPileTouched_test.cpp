// A reset leaves alone the pile cards that lie as the last reset laid them; a card whose sprite
// was changed behind the card's back (by an animation, a script or the engine) is laid again.
#include "support/CardTableFixture.h"
#include "engine/scene/ControlRecord.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"
#include "game/CardControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using card_test::CCardTableFixture;

// Everything of a pile card the eye or the mouse can tell: its fields, its sprite, its picture,
// its event slots and what the card layer took of it at its last refresh.
std::vector<double> CardLook(CCardTable& table, const CCardControl& card)
{
    const CEntity* entity = card.GetEntity();
    const CImageRecord* image = CImageEntity::Record(*entity);
    const EntityTransform& at = entity->Transform();
    std::vector<double> look = {double(card.m_State),  double(card.m_CardId),  double(card.m_FaceUp),
                                double(card.m_Raised), double(at.sceneX),      double(at.sceneY),
                                double(at.zOrder),     double(at.width),       double(at.height),
                                at.angle,              entity->GetAlpha(),     double(entity->IsVisible()),
                                double(entity->IsActive()), double(image->pictureId), double(image->sourceLeft),
                                double(image->sourceTop), double(image->width), double(image->height),
                                double(image->colourKey), double(image->frame)};
    const ControlRecord* record = card.GetControlRecord();
    look.push_back(record && record->HasEventSlots() ? 1.0 : 0.0);
    const LayerItem* item = table.Scene().GetScreen().FindItem(entity->GetLayer(), entity->GetItemHandle());
    if (item)
        look.insert(look.end(), {double(item->transform.sceneX), double(item->transform.sceneY),
                                 double(item->transform.zOrder), double(item->transform.width),
                                 double(item->transform.height), item->transform.angle, double(item->visible),
                                 item->alpha});
    return look;
}

struct SpriteChange
{
    std::string name;
    std::function<void(CEntity&, CCardControl&)> change;
};

class ResetPileTouchedTest : public CCardTableFixture
{
};

TEST_F(ResetPileTouchedTest, ResetTable_LaysAgainACardChangedOnlyOnItsSprite)
{
    Launch(1);
    table->ResetTable();
    Run(100);
    constexpr int kSlot = 5;
    CCardControl* card = table->GetCard(kSlot);
    ASSERT_NE(card, nullptr);
    const std::vector<double> laid = CardLook(*table, *card);
    const int32_t picture = CImageEntity::Record(*card->GetEntity())->pictureId;

    const std::vector<SpriteChange> changes = {
        {"moved", [](CEntity& sprite, CCardControl&) { sprite.MoveBy(7, -3); }},
        {"hidden", [](CEntity& sprite, CCardControl&) { sprite.Hide(); }},
        {"faded", [](CEntity& sprite, CCardControl&) { sprite.SetAlpha(0.25); }},
        {"turned", [](CEntity& sprite, CCardControl&) { sprite.SetAngle(30.0); }},
        {"raised", [](CEntity& sprite, CCardControl&) { sprite.SetZOrder(sprite.GetZOrder() + 50); }},
        {"resized", [](CEntity& sprite, CCardControl&) { sprite.SetSize(3, 4); }},
        {"another part of its picture",
         [picture](CEntity& sprite, CCardControl&) { CImageEntity::SetImage(sprite, picture, 1, 1, 5, 5, 0); }},
        {"keyed otherwise", [](CEntity& sprite, CCardControl&) { CImageEntity::SetColourKey(sprite, 0x123456); }},
        {"out of the hit tests", [](CEntity& sprite, CCardControl&) { sprite.SetActive(false); }},
        {"given a click",
         [](CEntity&, CCardControl& control) { control.BindEvent(kCardEventClick, 0, nullptr); }},
    };
    for (const SpriteChange& change : changes) {
        // A reset between the lay and the change, so that the card is found lying as laid once
        // before its sprite changes.
        table->ResetTable();
        Run(100);
        ASSERT_EQ(CardLook(*table, *card), laid) << change.name;
        CEntity* sprite = card->GetEntity();
        ASSERT_NE(sprite, nullptr);
        change.change(*sprite, *card);
        sprite->Refresh();
        Run(100);
        table->ResetTable();
        Run(100);
        EXPECT_EQ(CardLook(*table, *card), laid) << change.name;
    }

    // And the screen shows the pile as a whole redraw does.
    const ScreenTarget shown = host->BackBuffer();
    const std::vector<uint8_t> drawn(shown.pixels, shown.pixels + shown.RowBytes() * shown.height);
    table->Scene().GetScreen().InvalidateAll();
    Run(200);
    const ScreenTarget redrawn = host->BackBuffer();
    EXPECT_TRUE(std::vector<uint8_t>(redrawn.pixels, redrawn.pixels + redrawn.RowBytes() * redrawn.height) == drawn);
}

}  // namespace
