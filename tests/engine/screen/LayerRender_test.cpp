// Render layers: view tests, drawing order, dirty areas and their merging, draw-list selection,
// hit tests and the focus stack.
#include "engine/screen/RenderLayer.h"

#include "engine/image/PictureInfo.h"
#include "engine/screen/ImageEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

ViewportInfo View(int32_t width, int32_t height, int32_t centreX, int32_t centreY)
{
    return ViewportInfo{width / 2, height / 2, width, height, centreX, centreY, width, height};
}

EntityTransform At(int32_t x, int32_t y, int32_t width, int32_t height, int32_t z = 1)
{
    EntityTransform transform;
    transform.sceneX = x;
    transform.sceneY = y;
    transform.width = width;
    transform.height = height;
    transform.zOrder = z;
    transform.radius = TransformRadius(width, height);
    return transform;
}

// A transform whose area is exactly the rectangle (unrotated, view centred on the world).
EntityTransform Covering(EngineRect r)
{
    int32_t width = r.right - r.left;
    int32_t height = r.bottom - r.top;
    EntityTransform transform = At(r.left + (width + 1) / 2, r.top + (height + 1) / 2, width, height);
    transform.screenX = transform.sceneX;
    transform.screenY = transform.sceneY;
    return transform;
}

class LayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer.SetView(View(200, 100, 100, 50));
        layer.SetBounds(EngineRect{0, 0, 200, 100});
        drawable.type = kDrawablePicture;
    }

    // Entities own their transforms; the layer points to them.
    EntityTransform& Entity(EntityTransform transform)
    {
        entities.push_back(std::make_unique<EntityTransform>(transform));
        return *entities.back();
    }

    std::vector<EngineRect> TakeDirty()
    {
        std::vector<EngineRect> rectangles;
        layer.MergeDirtyRects(rectangles);
        return rectangles;
    }

    std::vector<int32_t> DrawingOwners() const
    {
        std::vector<int32_t> owners;
        for (const LayerItem& entry : layer.GetDrawingOrder())
            owners.push_back(entry.owner);
        return owners;
    }

    CRenderLayer layer;
    DrawableBlock drawable;
    std::vector<std::unique_ptr<EntityTransform>> entities;
};

TEST_F(LayerTest, ItemOutOfViewIsKeptButNotDrawnAndLeavesNoDirtyArea)
{
    EntityTransform& entity = Entity(At(500, 50, 20, 10));
    entity.drawFlags = kDrawInViewBits;
    uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    EXPECT_EQ(handle, 1u);
    ASSERT_NE(layer.FindItem(handle), nullptr);
    EXPECT_EQ(layer.FindItem(handle)->inView, 0);
    EXPECT_TRUE(layer.GetDrawingOrder().empty());
    EXPECT_FALSE(layer.HasDirty());
    EXPECT_EQ(entity.drawFlags & kDrawInViewBits, 0u);
    EXPECT_EQ(entity.screenX, 500);
}

TEST_F(LayerTest, ItemInViewGetsScreenPositionInViewBitsAndADirtyArea)
{
    layer.SetView(View(200, 100, 150, 80));
    EntityTransform& entity = Entity(At(160, 70, 20, 10));
    layer.AddItem(7, &entity, 1.0, 1, &drawable);
    EXPECT_EQ(entity.screenX, 110);
    EXPECT_EQ(entity.screenY, 40);
    EXPECT_EQ(entity.drawFlags & kDrawInViewBits, kDrawInViewBits);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{100, 35, 120, 45}}));
}

TEST_F(LayerTest, MovingAVisibleItemDirtiesTheOldAndTheNewArea)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 10));
    uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    TakeDirty();
    entity.sceneX = 80;
    entity.sceneY = 60;
    layer.UpdateItem(handle, 1, 2, 1.0, &entity);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{40, 45, 60, 55}, {70, 55, 90, 65}}));
    EXPECT_EQ(layer.FindItem(handle)->transform.sceneX, 80);
}

TEST_F(LayerTest, EqualZOrdersDrawTheLowerOwnerFirst)
{
    layer.AddItem(9, &Entity(At(50, 50, 10, 10, 5)), 1.0, 1, &drawable);
    layer.AddItem(3, &Entity(At(60, 50, 10, 10, 5)), 1.0, 1, &drawable);
    layer.AddItem(4, &Entity(At(60, 50, 10, 10, -2)), 1.0, 1, &drawable);
    layer.AddItem(1, &Entity(At(60, 50, 10, 10, 8)), 1.0, 1, &drawable);
    EXPECT_EQ(DrawingOwners(), (std::vector<int32_t>{4, 3, 9, 1}));
}

TEST_F(LayerTest, ItemWithAlphaZeroOrNoDrawableIsNeverDrawnButCanBeHit)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 20, 3));
    uint32_t handle = layer.AddItem(7, &entity, 0.0, 1, &drawable);
    uint32_t bare = layer.AddItem(8, &Entity(At(150, 50, 20, 20, 3)), 1.0, 1, nullptr);
    EXPECT_TRUE(layer.GetDrawingOrder().empty());
    layer.SetHitTestable(handle, true);
    layer.SetHitTestable(bare, true);
    EXPECT_EQ(layer.HitTest(50, 50), 7);
    EXPECT_EQ(layer.HitTest(150, 50), 8);
}

TEST_F(LayerTest, HiddenItemLeavesTheDrawingOrderAndKeepsVisibilityOnOtherValues)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 20));
    uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    layer.UpdateItemState(handle, 1, 2, 0.5);
    ASSERT_EQ(layer.GetDrawingOrder().size(), 1u);
    EXPECT_EQ(layer.GetDrawingOrder()[0].alpha, 0.5);
    layer.UpdateItemState(handle, 1, 0, 0.5);
    EXPECT_TRUE(layer.GetDrawingOrder().empty());
    EXPECT_EQ(layer.FindItem(handle)->visible, 0);
    TakeDirty();
    layer.UpdateItemState(handle, 1, 0, 0.5);  // hidden and staying hidden: nothing changes on screen
    EXPECT_FALSE(layer.HasDirty());
}

TEST_F(LayerTest, RemovingADrawnItemDirtiesItsAreaAndForgetsIt)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 10));
    uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    layer.SetHitTestable(handle, true);
    TakeDirty();
    ASSERT_NE(layer.FindItem(handle), nullptr);  // found last, and then gone
    layer.RemoveItem(handle);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{40, 45, 60, 55}}));
    EXPECT_EQ(layer.FindItem(handle), nullptr);
    EXPECT_TRUE(layer.GetDrawingOrder().empty());
    EXPECT_EQ(layer.HitTest(50, 50), 0);
    // Handles are never reused.
    EXPECT_EQ(layer.AddItem(8, &entity, 1.0, 1, &drawable), handle + 1);
}

// Many items, so that the handles of some fall on the same remembered place: each lookup finds
// its own item, before and after one of them goes.
TEST_F(LayerTest, ItemsLookedUpInAnyOrderEachFindTheirOwnUntilRemoved)
{
    std::vector<uint32_t> handles;
    for (int i = 0; i < 100; ++i)
        handles.push_back(layer.AddItem(i + 1, &Entity(At(10 + i, 10, 4, 4)), 1.0, 1, &drawable));
    for (int round = 0; round < 2; ++round)
        for (size_t at = handles.size(); at-- > 0;) {
            const LayerItem* item = layer.FindItem(handles[at]);
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(item->handle, handles[at]);
            ASSERT_EQ(item->owner, int32_t(at) + 1);
        }
    layer.RemoveItem(handles[40]);
    EXPECT_EQ(layer.FindItem(handles[40]), nullptr);
    for (size_t at = 0; at < handles.size(); ++at)
        if (at != 40) {
            const LayerItem* item = layer.FindItem(handles[at]);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->owner, int32_t(at) + 1);
        }
    EXPECT_EQ(layer.FindItem(handles[40]), nullptr);
}

TEST_F(LayerTest, RemovingAnItemThatMovedWithoutUpdateAlsoDirtiesWhereItWasDrawn)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 10));
    uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    TakeDirty();
    entity.width = 40;  // changed but never sent to the layer
    layer.RemoveItem(handle);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{30, 45, 70, 55}}));  // the wider area covers both
}

struct MergeCase
{
    const char* name;
    std::vector<EngineRect> existing;
    EngineRect added;
    std::vector<EngineRect> expected;
};

class LayerMergeTest : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(LayerMergeTest, MergesANewAreaIntoTheScreensList)
{
    const MergeCase& c = GetParam();
    CRenderLayer layer;
    layer.SetView(View(400, 400, 200, 200));
    std::vector<EngineRect> list = c.existing;
    layer.AddDirty(Covering(c.added));
    layer.MergeDirtyRects(list);
    EXPECT_EQ(list, c.expected);
    EXPECT_FALSE(layer.HasDirty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerMergeTest,
    ::testing::Values(
        MergeCase{"AppendedToAnEmptyList", {}, {10, 10, 30, 20}, {{10, 10, 30, 20}}},
        MergeCase{"NewAreaContainingAnOldOneReplacesIt", {{12, 12, 20, 18}}, {10, 10, 30, 20}, {{10, 10, 30, 20}}},
        MergeCase{"NewAreaInsideAnOldOneChangesNothing", {{0, 0, 100, 100}}, {10, 10, 30, 20}, {{0, 0, 100, 100}}},
        MergeCase{"SameLeftAndRightMergeWhereTheyMeet", {{10, 10, 30, 20}}, {10, 20, 30, 30}, {{10, 10, 30, 30}}},
        MergeCase{"SameLeftAndRightMergeWhereTheyOverlap", {{10, 10, 30, 20}}, {10, 5, 30, 15}, {{10, 5, 30, 20}}},
        MergeCase{"SameTopAndBottomMergeWhereTheyMeet", {{10, 10, 30, 20}}, {30, 10, 50, 20}, {{10, 10, 50, 20}}},
        MergeCase{"SameTopAndBottomMergeWhereTheyOverlap", {{10, 10, 30, 20}}, {0, 10, 15, 20}, {{0, 10, 30, 20}}},
        MergeCase{"SameLeftAndRightApartStayApart",
                  {{10, 10, 30, 20}},
                  {10, 21, 30, 30},
                  {{10, 10, 30, 20}, {10, 21, 30, 30}}},
        MergeCase{"SameTopAndBottomFarApartStayApart",
                  {{10, 10, 30, 20}},
                  {70, 10, 90, 20},
                  {{10, 10, 30, 20}, {70, 10, 90, 20}}},
        MergeCase{"TheSidesOfAFrameStayApart",
                  {{0, 0, 180, 4}, {0, 122, 180, 126}, {0, 4, 4, 122}},
                  {176, 4, 180, 122},
                  {{0, 0, 180, 4}, {0, 122, 180, 126}, {0, 4, 4, 122}, {176, 4, 180, 122}}},
        MergeCase{"OverlappingButUnalignedIsAppended", {{10, 10, 30, 20}}, {20, 15, 40, 25}, {{10, 10, 30, 20}, {20, 15, 40, 25}}},
        MergeCase{"OnlyTheFirstQualifyingRectangleChanges",
                  {{10, 10, 30, 20}, {10, 40, 30, 50}},
                  {10, 20, 30, 40},
                  {{10, 10, 30, 40}, {10, 40, 30, 50}}},
        MergeCase{"ContainmentIsFoundBeforeAlignment",
                  {{0, 0, 10, 10}, {5, 5, 50, 50}},
                  {5, 5, 50, 50},
                  {{0, 0, 10, 10}, {5, 5, 50, 50}}},
        MergeCase{"EmptyAreaAddsNothing", {{10, 10, 30, 20}}, {40, 40, 40, 50}, {{10, 10, 30, 20}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST_F(LayerTest, DirtyAreasOfOneLayerMergeInOrder)
{
    layer.AddDirty(Covering({10, 10, 30, 20}));
    layer.AddDirty(Covering({10, 20, 30, 40}));
    layer.AddDirty(Covering({12, 12, 14, 14}));
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{10, 10, 30, 40}}));
}

TEST_F(LayerTest, ClippedItemAreaIsCutToItsClipRectangle)
{
    EntityTransform transform = Covering({10, 10, 50, 30});
    transform.drawFlags = kDrawClip;
    transform.clip = EngineRect{20, 0, 100, 25};
    layer.AddDirty(transform);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{20, 10, 50, 25}}));
}

TEST_F(LayerTest, RotatedItemAreaIsTheSquareOfItsRadius)
{
    EntityTransform transform = Covering({40, 45, 60, 55});
    transform.angle = 30.0;
    transform.radius = 0;  // computed on use
    layer.AddDirty(transform);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{39, 39, 61, 61}}));
}

TEST_F(LayerTest, ClippedViewTestNeedsTheBoxToMeetTheClipRectangle)
{
    EntityTransform& outside = Entity(At(50, 50, 20, 10));
    outside.drawFlags = kDrawClip;
    outside.clip = EngineRect{100, 0, 200, 100};
    EntityTransform& inside = Entity(At(150, 50, 20, 10));
    inside.drawFlags = kDrawClip;
    inside.clip = EngineRect{100, 0, 200, 100};
    EntityTransform& turned = Entity(At(95, 50, 20, 10));
    turned.angle = 45.0;
    turned.drawFlags = kDrawClip;
    turned.clip = EngineRect{100, 0, 200, 100};
    EXPECT_EQ(layer.FindItem(layer.AddItem(1, &outside, 1.0, 1, &drawable))->inView, 0);
    EXPECT_EQ(layer.FindItem(layer.AddItem(2, &inside, 1.0, 1, &drawable))->inView, 1);
    EXPECT_EQ(layer.FindItem(layer.AddItem(3, &turned, 1.0, 1, &drawable))->inView, 1);
}

TEST_F(LayerTest, RotatedItemIsInViewWhileItsCircleMeetsTheView)
{
    // View radius sqrt(100^2 + 50^2) + 0.5 = 112; an item radius of 11 reaches 123.
    EntityTransform& near = Entity(At(100 + 122, 50, 20, 10));
    near.angle = 10.0;
    EntityTransform& far = Entity(At(100 + 123, 50, 20, 10));
    far.angle = 10.0;
    EXPECT_EQ(layer.FindItem(layer.AddItem(1, &near, 1.0, 1, &drawable))->inView, 1);
    EXPECT_EQ(layer.FindItem(layer.AddItem(2, &far, 1.0, 1, &drawable))->inView, 0);
}

TEST_F(LayerTest, ScrollingRetestsEveryItem)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 10));
    uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    ViewportInfo scrolled = View(200, 100, 400, 50);
    layer.SetViewCentre(scrolled);
    EXPECT_EQ(layer.FindItem(handle)->inView, 0);
    EXPECT_TRUE(layer.GetDrawingOrder().empty());
    EXPECT_EQ(entity.drawFlags & kDrawInViewBits, 0u);
    layer.SetViewCentre(View(200, 100, 60, 50));
    EXPECT_EQ(layer.FindItem(handle)->inView, 1);
    EXPECT_EQ(entity.screenX, 90);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{80, 45, 100, 55}}));
}

TEST_F(LayerTest, CollectsOnlyItemsTouchingTheRectanglesPlusForcedOnes)
{
    uint32_t left = layer.AddItem(1, &Entity(At(20, 50, 20, 20, 3)), 1.0, 1, &drawable);
    layer.AddItem(2, &Entity(At(100, 50, 20, 20, 2)), 1.0, 1, &drawable);
    EntityTransform& turned = Entity(At(160, 50, 20, 20, 1));
    turned.angle = 45.0;
    layer.AddItem(3, &Entity(turned), 1.0, 1, &drawable);
    uint32_t forced = layer.AddItem(4, &Entity(At(190, 90, 4, 4, 9)), 1.0, 1, &drawable);
    (void)left;

    layer.ForceRedraw(forced);
    const EngineRect rectangles[] = {{30, 60, 40, 70}, {145, 45, 150, 50}};
    layer.CollectForRects(rectangles);
    std::vector<int32_t> owners;
    for (const LayerItem& entry : layer.GetDrawList())
        owners.push_back(entry.owner);
    // Drawing order (z 1, 3, 9): the rotated item reaches the second rectangle, the first touches
    // the box of owner 1 only through the pixel beyond its right and bottom edge, the forced one
    // is taken once.
    EXPECT_EQ(owners, (std::vector<int32_t>{3, 1, 4}));

    layer.CollectForRects(rectangles);
    EXPECT_EQ(layer.GetDrawList().size(), 2u);  // the forced flag was used up
    layer.CollectAll();
    EXPECT_EQ(layer.GetDrawList().size(), 4u);
    layer.ClearDrawList();
    EXPECT_TRUE(layer.GetDrawList().empty());
}

// Items are taken by the rectangles each touches, not by their bounds: one between two far-apart
// rectangles is left, one meeting a rectangle of no height is taken as before.
TEST_F(LayerTest, CollectsByEachRectangleNotByTheirBounds)
{
    struct Case
    {
        int32_t x, y;
        bool taken;
    } const cases[] = {
        {5, 5, true},      // over the first corner rectangle
        {100, 50, false},  // between the two, inside their bounds
        {195, 95, true},   // over the second corner rectangle
        {70, 20, true},    // across the rectangle of no height
        {300, 50, false},  // beyond the bounds
    };
    int32_t owner = 0;
    for (const Case& c : cases) {
        ++owner;
        layer.AddItem(owner, &Entity(At(c.x, c.y, 10, 10, owner)), 1.0, 1, &drawable);
    }
    const EngineRect rectangles[] = {{0, 0, 10, 10}, {60, 20, 80, 20}, {190, 90, 200, 100}};
    layer.CollectForRects(rectangles);
    std::vector<int32_t> owners;
    for (const LayerItem& entry : layer.GetDrawList())
        owners.push_back(entry.owner);
    std::vector<int32_t> expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].taken)
            expected.push_back(int32_t(i) + 1);
    EXPECT_EQ(owners, expected);
}

// A picture record tells its whole look: an update that leaves transform, visibility, alpha and
// record as they were draws the same pixels, so it marks no area; any change still marks.
TEST_F(LayerTest, AnUpdateThatChangesNothingOfAPictureMarksNothing)
{
    DrawableBlock image;
    image.type = kDrawablePicture;
    image.data = std::make_unique<CImageRecord>();
    auto& record = static_cast<CImageRecord&>(*image.data);
    record.width = 20;
    record.height = 10;
    EntityTransform& entity = Entity(At(50, 50, 20, 10));
    const uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &image);
    TakeDirty();
    layer.UpdateItem(handle, 1, 1, 1.0, &entity);
    layer.UpdateItemState(handle, 1, 2, 1.0);
    EXPECT_TRUE(TakeDirty().empty());

    // A forced redraw of an unchanged item is dropped as an update in place drops it.
    layer.ForceRedraw(handle);
    layer.UpdateItemState(handle, 1, 1, 1.0);
    EXPECT_FALSE(layer.IsMarkedForRedraw(handle));
    EXPECT_TRUE(TakeDirty().empty());

    const std::vector<EngineRect> area{{40, 45, 60, 55}};
    record.sourceTop = 10;  // the next frame of the picture
    layer.UpdateItemState(handle, 1, 1, 1.0);
    EXPECT_EQ(TakeDirty(), area);
    layer.UpdateItemState(handle, 1, 1, 0.5);
    EXPECT_EQ(TakeDirty(), area);
    entity.drawFlags |= kDrawPixelHitTest;
    layer.UpdateItem(handle, 1, 1, 0.5, &entity);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{40, 45, 60, 55}}));
    layer.UpdateItemState(handle, 1, 0, 0.5);
    EXPECT_EQ(TakeDirty(), area);
    layer.UpdateItemState(handle, 1, 0, 0.5);
    EXPECT_TRUE(TakeDirty().empty());
    layer.UpdateItemState(handle, 1, 1, 0.5);
    EXPECT_EQ(TakeDirty(), area);

    // A record changed without an update and drawn so by a frame is marked when the update brings
    // the kept look back: the screen showed the other one.
    record.colourKey = 0x123456;
    const EngineRect touching[] = {{45, 45, 50, 50}};
    layer.CollectForRects(touching);
    record.colourKey = 0xFF00FF;
    layer.UpdateItemState(handle, 1, 1, 0.5);
    EXPECT_EQ(TakeDirty(), area);
}

TEST_F(LayerTest, AnUpdateOfAKindThatCannotTellItsLookAlwaysMarks)
{
    EntityTransform& entity = Entity(At(50, 50, 20, 10));
    const uint32_t handle = layer.AddItem(7, &entity, 1.0, 1, &drawable);
    TakeDirty();
    layer.UpdateItemState(handle, 1, 1, 1.0);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{40, 45, 60, 55}}));
    layer.UpdateItem(handle, 1, 1, 1.0, &entity);
    EXPECT_EQ(TakeDirty(), (std::vector<EngineRect>{{40, 45, 60, 55}}));
}

TEST_F(LayerTest, HitTestPrefersTheHighestZOrderAndRespectsTheFocus)
{
    uint32_t low = layer.AddItem(2, &Entity(At(50, 50, 40, 40, 2)), 1.0, 1, &drawable);
    uint32_t high = layer.AddItem(7, &Entity(At(60, 50, 40, 40, 7)), 1.0, 1, &drawable);
    uint32_t modal = layer.AddItem(9, &Entity(At(150, 50, 20, 20, 9)), 1.0, 1, &drawable);
    for (uint32_t handle : {low, high, modal})
        layer.SetHitTestable(handle, true);
    EXPECT_EQ(layer.HitTest(55, 50), 7);
    EXPECT_EQ(layer.HitTest(35, 50), 2);

    EXPECT_NE(layer.PushFocus(modal), nullptr);
    EXPECT_EQ(layer.GetFocusOwner(), 9);
    EXPECT_EQ(layer.HitTest(55, 50), 0);
    EXPECT_EQ(layer.HitTest(150, 50), 9);
    layer.PushFocus(0);
    EXPECT_EQ(layer.GetFocusOwner(), 0);
    EXPECT_EQ(layer.HitTest(55, 50), 7);
}

TEST_F(LayerTest, HitTestIsStrictlyInsideAndSkipsZeroButNotNegativeZOrders)
{
    uint32_t zero = layer.AddItem(1, &Entity(At(50, 50, 20, 20, 0)), 1.0, 1, &drawable);
    uint32_t negative = layer.AddItem(2, &Entity(At(150, 50, 20, 20, -1)), 1.0, 1, &drawable);
    uint32_t plain = layer.AddItem(3, &Entity(At(150, 50, 20, 20, 100)), 1.0, 1, &drawable);
    for (uint32_t handle : {zero, negative, plain})
        layer.SetHitTestable(handle, true);
    EXPECT_EQ(layer.HitTest(50, 50), 0);
    EXPECT_EQ(layer.HitTest(150, 50), 2);
    EXPECT_EQ(layer.HitTest(160, 50), 0);  // on the edge: outside
    EXPECT_EQ(layer.HitTest(159, 59), 2);
}

TEST_F(LayerTest, HitTestOfARotatedItemTurnsThePointBack)
{
    EntityTransform& bar = Entity(At(100, 50, 60, 6, 1));
    bar.angle = 90.0;
    layer.SetHitTestable(layer.AddItem(5, &bar, 1.0, 1, &drawable), true);
    EXPECT_EQ(layer.HitTest(100, 70), 5);
    EXPECT_EQ(layer.HitTest(120, 50), 0);
}

TEST_F(LayerTest, HidingTheFocusItemHandsTheFocusToTheOneBelow)
{
    uint32_t first = layer.AddItem(1, &Entity(At(50, 50, 20, 20, 5)), 1.0, 1, &drawable);
    EntityTransform& secondTransform = Entity(At(150, 50, 20, 20, 8));
    uint32_t second = layer.AddItem(2, &secondTransform, 1.0, 1, &drawable);
    layer.PushFocus(first);
    layer.PushFocus(second);
    EXPECT_EQ(layer.GetFocusOwner(), 2);
    layer.UpdateItem(second, 8, 0, 1.0, &secondTransform);
    EXPECT_EQ(layer.GetFocusOwner(), 1);
    layer.RemoveFocus(first);
    EXPECT_EQ(layer.GetFocusOwner(), 0);
}

TEST_F(LayerTest, PushingAnItemAgainMovesItToTheTopOfTheStack)
{
    uint32_t first = layer.AddItem(1, &Entity(At(50, 50, 20, 20, 5)), 1.0, 1, &drawable);
    uint32_t second = layer.AddItem(2, &Entity(At(150, 50, 20, 20, 8)), 1.0, 1, &drawable);
    layer.PushFocus(first);
    layer.PushFocus(second);
    layer.PushFocus(first);
    EXPECT_EQ(layer.GetFocusOwner(), 1);
    layer.RemoveItem(first);
    EXPECT_EQ(layer.GetFocusOwner(), 2);
    layer.SetHitTestable(second, true);
    layer.SetHitTestable(second, false);
    EXPECT_EQ(layer.GetFocusOwner(), 0);
    EXPECT_EQ(layer.PushFocus(12345), nullptr);
}

TEST_F(LayerTest, MaxZOrderComparesUnsignedOverAllOrVisibleItems)
{
    EXPECT_EQ(layer.MaxZOrder(true), 0);
    layer.AddItem(1, &Entity(At(50, 50, 20, 20, 5)), 1.0, 1, &drawable);
    layer.AddItem(2, &Entity(At(50, 50, 20, 20, 40)), 1.0, 0, &drawable);
    EXPECT_EQ(layer.MaxZOrder(true), 40);
    EXPECT_EQ(layer.MaxZOrder(false), 5);
    layer.AddItem(3, &Entity(At(50, 50, 20, 20, -3)), 1.0, 1, &drawable);
    EXPECT_EQ(layer.MaxZOrder(false), -3);
}

TEST_F(LayerTest, ConvertsBetweenSceneAndScreen)
{
    layer.SetView(View(200, 100, 300, 80));
    EXPECT_EQ(layer.ScreenToScene(0, 0), (EnginePoint{200, 30}));
    EXPECT_EQ(layer.SceneToScreen(200, 30), (EnginePoint{0, 0}));
    EngineRect inside{190, 20, 260, 60};
    EXPECT_TRUE(layer.SceneRectToScreen(inside));
    EXPECT_EQ(inside, (EngineRect{0, 0, 60, 30}));
    EngineRect outside{500, 20, 560, 60};
    EXPECT_FALSE(layer.SceneRectToScreen(outside));
}

// A picture record with the pixel test of image entities.
class PictureRecord : public CDrawableRecord
{
public:
    explicit PictureRecord(const PictureInfo* picture) : m_picture(picture) {}
    bool IsPixelHit(int32_t column, int32_t row) const override
    {
        return PicturePixelHit(*m_picture, 1, column, row);
    }

private:
    const PictureInfo* m_picture;
};

TEST_F(LayerTest, PixelAccuratePictureIsNotHitOnTransparentPixels)
{
    // Two frames of 4 x 4; frame 1 is opaque only in its left half.
    PictureInfo picture;
    picture.width = 4;
    picture.height = 4;
    picture.frameCount = 2;
    picture.size = 4 * 8 * 4;
    picture.pixels = std::make_unique<uint8_t[]>(picture.size);
    for (int row = 4; row < 8; ++row)
        for (int column = 0; column < 2; ++column)
            picture.pixels[size_t((row * 4 + column) * 4 + 3)] = 255;
    DrawableBlock block;
    block.type = kDrawablePicture;
    block.data = std::make_unique<PictureRecord>(&picture);

    EntityTransform& entity = Entity(At(50, 50, 4, 4, 3));
    entity.drawFlags = kDrawPixelHitTest;
    layer.SetHitTestable(layer.AddItem(6, &entity, 1.0, 1, &block), true);
    EXPECT_EQ(layer.HitTest(49, 50), 6);  // column 1
    EXPECT_EQ(layer.HitTest(50, 50), 0);  // column 2: transparent
}

// The drawing order as a plain list of copies: an item that changes leaves it and, when it still
// draws, enters again after every entry that does not sort after it.
class CDrawingOrderModel
{
public:
    void Place(const CRenderLayer& layer, uint32_t handle)
    {
        auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const LayerItem& entry) { return entry.handle == handle; });
        if (found != m_entries.end())
            m_entries.erase(found);
        const LayerItem* item = layer.FindItem(handle);
        if (!item || !item->inView || !item->visible || !item->drawable || !(item->alpha > 0.0))
            return;
        auto position = std::find_if(m_entries.begin(), m_entries.end(), [&](const LayerItem& other) {
            if (other.transform.zOrder != item->transform.zOrder)
                return other.transform.zOrder > item->transform.zOrder;
            return uint32_t(other.owner) > uint32_t(item->owner);
        });
        m_entries.insert(position, *item);
    }
    void Rebuild(const CRenderLayer& layer, const std::vector<uint32_t>& handles)
    {
        m_entries.clear();
        for (uint32_t handle : handles)
            Place(layer, handle);
    }
    void Force(uint32_t handle)
    {
        for (LayerItem& entry : m_entries)
            if (entry.handle == handle)
                entry.forced = 1;
    }
    void ClearForced()
    {
        for (LayerItem& entry : m_entries)
            entry.forced = 0;
    }
    const std::vector<LayerItem>& Entries() const { return m_entries; }

private:
    std::vector<LayerItem> m_entries;
};

struct OrderedItem
{
    uint32_t handle;
    int32_t owner;
    int32_t zOrder;
    int32_t sceneX;
    double alpha;
    int32_t forced;
    bool operator==(const OrderedItem&) const = default;
};

std::vector<OrderedItem> Describe(const std::vector<LayerItem>& entries)
{
    std::vector<OrderedItem> described;
    for (const LayerItem& entry : entries)
        described.push_back(
            {entry.handle, entry.owner, entry.transform.zOrder, entry.transform.sceneX, entry.alpha, entry.forced});
    return described;
}

TEST_F(LayerTest, DrawingOrderFollowsLeaveAndEnterOverRandomChanges)
{
    std::mt19937 random(1234);
    auto pick = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    CDrawingOrderModel model;
    std::vector<uint32_t> handles;  // ascending, as the layer keeps its items
    std::map<uint32_t, EntityTransform*> sources;
    const double alphas[] = {0.0, 0.5, 1.0};
    for (int step = 0; step < 4000; ++step) {
        const int action = pick(0, 9);
        if (handles.empty() || action == 0) {
            // Few owners and z orders, so that equal keys and owners with two items occur.
            EntityTransform& source = Entity(At(pick(-50, 250), 50, 10, 10, pick(-2, 3)));
            const uint32_t handle = layer.AddItem(pick(-2, 5), &source, alphas[pick(0, 2)], pick(0, 1),
                                                  pick(0, 5) == 0 ? nullptr : &drawable);
            handles.push_back(handle);
            sources[handle] = &source;
            model.Place(layer, handle);
        } else {
            const uint32_t handle = handles[size_t(pick(0, int32_t(handles.size()) - 1))];
            EntityTransform& source = *sources[handle];
            switch (action) {
            case 1:
            case 2:
            case 3:
                if (pick(0, 1))
                    source.zOrder = pick(-2, 3);
                if (pick(0, 3) == 0)
                    source.sceneX = pick(-50, 250);
                layer.UpdateItem(handle, source.zOrder, pick(0, 2), alphas[pick(0, 2)], &source);
                model.Place(layer, handle);
                break;
            case 4:
            case 5:
            case 6:
                layer.UpdateItemState(handle, source.zOrder, pick(0, 2), alphas[pick(0, 2)]);
                model.Place(layer, handle);
                break;
            case 7:
                layer.RemoveItem(handle);
                handles.erase(std::find(handles.begin(), handles.end(), handle));
                model.Place(layer, handle);
                break;
            case 8:
                layer.ForceRedraw(handle);
                model.Force(handle);
                break;
            default:
                if (pick(0, 1)) {
                    layer.SetViewCentre(View(200, 100, pick(60, 140), 50));
                    model.Rebuild(layer, handles);
                } else {
                    layer.CollectAll();
                    std::vector<LayerItem> expected = model.Entries();
                    for (LayerItem& entry : expected)
                        entry.forced = 0;
                    ASSERT_EQ(Describe(layer.GetDrawList()), Describe(expected)) << "step " << step;
                    model.ClearForced();
                }
                break;
            }
        }
        ASSERT_EQ(Describe(layer.GetDrawingOrder()), Describe(model.Entries())) << "step " << step;
        for (uint32_t handle : handles) {
            const auto& entries = model.Entries();
            const bool marked = std::any_of(entries.begin(), entries.end(), [&](const LayerItem& entry) {
                return entry.handle == handle && entry.forced;
            });
            ASSERT_EQ(layer.IsMarkedForRedraw(handle), marked) << "step " << step;
        }
    }
}

TEST(LayerPixelTests, PalettisedPicturesHitWhereTheIndexIsNotTheKey)
{
    PictureInfo picture;
    picture.width = 2;
    picture.height = 1;
    picture.frameCount = 1;
    picture.flags = PictureOwnPalette | PictureAlpha;
    picture.key = 3;
    picture.size = 4;
    picture.pixels = std::make_unique<uint8_t[]>(4);
    const uint8_t bytes[] = {3, 255, 5, 0};
    std::copy(std::begin(bytes), std::end(bytes), picture.pixels.get());
    EXPECT_FALSE(PicturePixelHit(picture, 0, 0, 0));  // the key
    EXPECT_FALSE(PicturePixelHit(picture, 0, 1, 0));  // alpha 0
    picture.pixels[3] = 9;
    EXPECT_TRUE(PicturePixelHit(picture, 0, 1, 0));
    EXPECT_FALSE(PicturePixelHit(picture, 1, 1, 0));  // no such frame
    EXPECT_FALSE(PicturePixelHit(picture, 0, 2, 0));

    const uint32_t canvas[] = {0x00FFFFFF, 0x01000000};
    EXPECT_FALSE(CanvasPixelHit(canvas, 2, 1, 0, 0));
    EXPECT_TRUE(CanvasPixelHit(canvas, 2, 1, 1, 0));
    EXPECT_FALSE(CanvasPixelHit(canvas, 2, 1, 0, 1));
}

}  // namespace
