// The entity base: attaching to the screen, transform changes and how children follow them,
// the child links (by id, never cyclic) and the readers.
#include "engine/screen/Entity.h"

#include "engine/resource/ResourceManager.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Entities stored by value and addressed by id, as the scene keeps them.
class EntityTest : public ::testing::Test, public CEntityRegistry
{
protected:
    EntityTest() : m_Screen(&m_Resources) { m_Screen.InitBuffers(32, 400, 300); }

    // Ids with no stored entity give null. The pointer leads straight into the map, whose elements
    // stay at the same address while others are inserted or erased, so it holds until that one id
    // is erased.
    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    // Ids start at 1, which leaves 0 free to mean "no parent" in the checks below. Tests keep
    // several returned references at once; that works because std::map never moves its elements,
    // and would break with a vector that regrows.
    CEntity& Make(int32_t x, int32_t y, int32_t width = 10, int32_t height = 10, int32_t type = 0)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(type);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("test", x, y, width, height, 0.0, 10, true, 1.0);
        return entity;
    }

    // Destroy runs while the entity is still in the map, so lookups of its id still succeed during
    // the call. References to the entity dangle once this returns.
    void Erase(int32_t id)
    {
        if (CEntity* entity = FindEntity(id))
            entity->Destroy();
        m_Entities.erase(id);
    }

    // Declaration order matters: the screen is constructed with a pointer to the resources, so
    // they come first. Destruction runs the other way, so the entities go before the screen and
    // the screen before the resources.
    CResourceManager m_Resources;
    CScreen m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
};

TEST_F(EntityTest, AttachToScreen_RefusesAKindWithoutItsDrawable)
{
    // An image entity that has had no SetImage call has nothing to draw, so attaching returns
    // handle 0 and the layer stays at -1.
    CEntity& image = Make(50, 50, 10, 10, CImageEntity::kTypeCode);
    EXPECT_EQ(image.AttachToScreen(m_Screen, 1), 0u);
    EXPECT_EQ(image.GetLayer(), -1);
    EXPECT_FALSE(image.IsOnScreen());

    CEntity& plain = Make(50, 50);
    EXPECT_NE(plain.AttachToScreen(m_Screen, 1), 0u);
    EXPECT_EQ(plain.GetLayer(), 1);
    EXPECT_TRUE(plain.IsInView());
    // A second attach is refused while the entity is still on the screen, even for another layer.
    EXPECT_EQ(plain.AttachToScreen(m_Screen, 5), 0u);
}

TEST_F(EntityTest, MoveBy_MovesOnlyTheChildrenThatFollowMovement)
{
    CEntity& parent = Make(100, 100);
    CEntity& follower = Make(120, 110);
    CEntity& stay = Make(80, 90);
    // On success AddChild returns the number of children the parent now has; 0 means refused.
    ASSERT_EQ(parent.AddChild(&follower, kFollowMove), 1);
    ASSERT_EQ(parent.AddChild(&stay, kFollowVisibility), 2);
    parent.MoveBy(5, -3);
    EXPECT_EQ(parent.GetX(), 105);
    EXPECT_EQ(parent.GetY(), 97);
    EXPECT_EQ(follower.GetX(), 125);
    EXPECT_EQ(follower.GetY(), 107);
    EXPECT_EQ(stay.GetX(), 80);
    EXPECT_EQ(stay.GetY(), 90);
    // MoveTo reaches children as an offset too: from (105, 97) to (0, 0) is (-105, -97), which
    // takes the follower from (125, 107) to (20, 10). Its distance from the parent is unchanged.
    parent.MoveTo(0, 0);
    EXPECT_EQ(follower.GetX(), 20);
    EXPECT_EQ(follower.GetY(), 10);
}

TEST_F(EntityTest, RotateBy_TurnsFollowingChildrenAboutTheParentCentre)
{
    CEntity& parent = Make(100, 100);
    CEntity& child = Make(110, 100);
    parent.AddChild(&child, kFollowRotation);
    // The child's offset from the parent turns from (10, 0) to (0, -10). Since y grows downwards,
    // a positive angle turns anticlockwise on the screen. The child's own angle grows by the same
    // 90 degrees.
    parent.RotateBy(90);
    EXPECT_EQ(child.GetX(), 100);
    EXPECT_EQ(child.GetY(), 90);
    EXPECT_DOUBLE_EQ(child.GetAngle(), 90.0);
    EXPECT_DOUBLE_EQ(parent.GetAngle(), 90.0);
    // Setting an absolute angle turns children by the difference, here -90, so the child comes
    // back to its starting place.
    parent.SetAngle(0);
    EXPECT_EQ(child.GetX(), 110);
    EXPECT_EQ(child.GetY(), 100);
    EXPECT_DOUBLE_EQ(child.GetAngle(), 0.0);
}

TEST_F(EntityTest, Hide_MarksHideOnlyChildrenAndShowBringsBackOnlyThose)
{
    CEntity& parent = Make(100, 100);
    CEntity& shown = Make(0, 0);
    CEntity& hiddenBefore = Make(0, 0);
    // Hidden before the parent is, so the parent's Hide must not claim it; otherwise Show would
    // reveal something that was hidden separately.
    hiddenBefore.Hide();
    parent.AddChild(&shown, kFollowHideOnly);
    parent.AddChild(&hiddenBefore, kFollowHideOnly);
    parent.Hide();
    EXPECT_FALSE(shown.IsVisible());
    // The mark lives in the parent's link, not in the child. It records that this parent did the
    // hiding, and Show reads it to choose which children to bring back.
    EXPECT_TRUE(parent.GetChildLink(0)->flags & kFollowHiddenMark);
    EXPECT_FALSE(parent.GetChildLink(1)->flags & kFollowHiddenMark);
    parent.Show();
    EXPECT_TRUE(shown.IsVisible());
    EXPECT_FALSE(hiddenBefore.IsVisible());
    // Show clears the mark, so the next Hide starts from the child's visibility at that time.
    EXPECT_FALSE(parent.GetChildLink(0)->flags & kFollowHiddenMark);
}

TEST_F(EntityTest, SizeChangesAndRadius)
{
    struct Case
    {
        // The radius is about half the diagonal in whole units: 20x10 gives 11.18, so 11. A zero
        // side gives 0, although half the diagonal of 0x10 would be 5.
        int32_t width, height, radius;
    } radii[] = {{20, 10, 11}, {0, 10, 0}, {1, 1, 1}, {15, 9, 9}};
    for (const Case& c : radii)
        EXPECT_EQ(TransformRadius(c.width, c.height), c.radius) << c.width << "x" << c.height;

    CEntity& entity = Make(0, 0, 15, 9);
    CEntity& child = Make(0, 0, 30, 30);
    entity.AddChild(&child, kFollowSize);
    // Scaled sizes drop the fraction: 7.5 becomes 7 and 4.5 becomes 4. The child is scaled by the
    // same factors, from 30 to 15.
    entity.Scale(0.5, 0.5);
    EXPECT_EQ(entity.GetWidth(), 7);
    EXPECT_EQ(entity.GetHeight(), 4);
    EXPECT_EQ(child.GetWidth(), 15);
    // SetSize hands children the difference, not the ratio: 7x4 to 10x10 adds 3 and 6, so the
    // 15x15 child becomes 18x21.
    entity.SetSize(10, 10);
    EXPECT_EQ(child.GetWidth(), 18);
    EXPECT_EQ(child.GetHeight(), 21);
    EXPECT_TRUE(entity.IsTransformDirty());
}

TEST_F(EntityTest, Readers_UseHalvesRoundedUp)
{
    // Half of 15 rounds up to 8 and half of 9 to 5, giving 100 - 8 = 92 and 50 - 5 = 45. For odd
    // sizes the edges therefore lie one unit further apart than the size.
    CEntity& entity = Make(100, 50, 15, 9);
    EXPECT_EQ(entity.GetLeft(), 92);
    EXPECT_EQ(entity.GetRight(), 108);
    EXPECT_EQ(entity.GetTop(), 45);
    EXPECT_EQ(entity.GetBottom(), 55);
    EXPECT_EQ(entity.GetTopLeft(), (EnginePoint{92, 45}));
}

TEST_F(EntityTest, RemoveChild_KeepsTheOrderOfTheOthers)
{
    CEntity& parent = Make(0, 0);
    CEntity& a = Make(0, 0);
    CEntity& b = Make(0, 0);
    CEntity& c = Make(0, 0);
    parent.AddChild(&a, 0);
    parent.AddChild(&b, 0);
    parent.AddChild(&c, 0);
    // Taking out the middle child closes the gap, so c moves from index 2 to index 1. An id that
    // is no longer a child gives 0, as the second removal shows.
    EXPECT_EQ(parent.RemoveChild(b.GetId()), 2);
    EXPECT_EQ(parent.GetChild(0), &a);
    EXPECT_EQ(parent.GetChild(1), &c);
    EXPECT_EQ(b.GetParentId(), 0);
    EXPECT_EQ(parent.RemoveChild(b.GetId()), 0);
}

TEST_F(EntityTest, AddChild_RefusesCyclesAndUnstoredEntities)
{
    CEntity& root = Make(0, 0);
    CEntity& middle = Make(0, 0);
    CEntity& leaf = Make(0, 0);
    ASSERT_EQ(root.AddChild(&middle, kFollowMove), 1);
    ASSERT_EQ(middle.AddChild(&leaf, kFollowMove), 1);
    EXPECT_EQ(root.AddChild(&root, 0), 0);
    // Root is leaf's grandparent, so this link would close a loop, and a change passed from parent
    // to child would go round it without end. The check must look beyond the direct parent.
    EXPECT_EQ(leaf.AddChild(&root, kFollowMove), 0);
    EXPECT_EQ(leaf.AddChild(&middle, kFollowMove), 0);
    EXPECT_EQ(root.AddChild(nullptr, 0), 0);
    // Never stored in the registry and given no id, so a link by id could not find it again.
    CEntity loose;
    EXPECT_EQ(root.AddChild(&loose, 0), 0);
    // The move passes down two levels and reaches leaf exactly once, so the refused calls left no
    // extra link.
    root.MoveBy(1, 1);
    EXPECT_EQ(leaf.GetX(), 1);
}

TEST_F(EntityTest, AddChild_MovesAChildFromItsOldParent)
{
    CEntity& first = Make(0, 0);
    CEntity& second = Make(0, 0);
    CEntity& child = Make(0, 0);
    first.AddChild(&child, kFollowMove);
    // A child has one parent at a time: adding it here also takes it out of the first parent's
    // list, so it can't be moved by both.
    EXPECT_EQ(second.AddChild(&child, kFollowMove), 1);
    EXPECT_EQ(first.GetChildCount(), 0u);
    EXPECT_EQ(child.GetParentId(), second.GetId());
}

TEST_F(EntityTest, VerifiedLinksAreSkippedOnceTheHandleNoLongerBelongsToTheChild)
{
    CEntity& parent = Make(50, 50);
    CEntity& child = Make(60, 60);
    parent.AttachToScreen(m_Screen, 1);
    // A verified link needs the child's screen item when it is made, so an unattached child is
    // refused.
    EXPECT_EQ(parent.AddChild(&child, kFollowMove | kFollowVerified), 0) << "child not on the layer";
    child.AttachToScreen(m_Screen, 1);
    ASSERT_EQ(parent.AddChild(&child, kFollowMove | kFollowVerified), 1);
    parent.MoveBy(1, 0);
    EXPECT_EQ(child.GetX(), 61);
    // Attaching again gives the child a new item handle, while the link still holds the old one.
    // The child is back on the same layer, yet the link no longer counts and the move passes it
    // by.
    child.DetachFromScreen();
    child.AttachToScreen(m_Screen, 1);
    parent.MoveBy(1, 0);
    EXPECT_EQ(child.GetX(), 61) << "the link names the old item";
}

TEST_F(EntityTest, DestroyedEntitiesLeaveNoLinksBehind)
{
    CEntity& parent = Make(0, 0);
    CEntity& child = Make(0, 0);
    CEntity& grandchild = Make(0, 0);
    parent.AddChild(&child, kFollowMove);
    child.AddChild(&grandchild, kFollowMove);
    // Copied first, because the child reference is no longer valid after Erase.
    const int32_t childId = child.GetId();
    Erase(childId);
    EXPECT_EQ(parent.GetChildCount(), 0u);
    EXPECT_EQ(grandchild.GetParentId(), 0);
    // The grandchild was unlinked as well, not handed up to the parent, so it stays at 0.
    parent.MoveBy(3, 3);
    EXPECT_EQ(grandchild.GetX(), 0);
}

TEST_F(EntityTest, Refresh_SendsChangesToTheScreenItemAndFollowingChildren)
{
    CEntity& parent = Make(50, 50);
    CEntity& child = Make(70, 70);
    parent.AttachToScreen(m_Screen, 2);
    child.AttachToScreen(m_Screen, 2);
    parent.AddChild(&child, kFollowMove | kFollowRefresh);
    parent.MoveBy(10, 0);
    // Both entities have already moved, but their screen items keep the old position until Refresh
    // copies it over. kFollowMove alone moves the child; kFollowRefresh is what carries its item
    // along in the parent's Refresh.
    EXPECT_EQ(m_Screen.FindItem(2, child.GetItemHandle())->transform.sceneX, 70) << "nothing before Refresh";
    EXPECT_EQ(parent.Refresh(), 1);
    EXPECT_EQ(m_Screen.FindItem(2, parent.GetItemHandle())->transform.sceneX, 60);
    EXPECT_EQ(m_Screen.FindItem(2, child.GetItemHandle())->transform.sceneX, 80);
    EXPECT_FALSE(parent.IsTransformDirty());
    // Visibility waits for Refresh in the same way as position.
    parent.Hide();
    parent.Refresh();
    EXPECT_EQ(m_Screen.FindItem(2, parent.GetItemHandle())->visible, 0);
}

TEST_F(EntityTest, ZOrderClipAlphaAndActivityFollowTheirFlags)
{
    CEntity& parent = Make(50, 50);
    CEntity& child = Make(50, 50);
    parent.AttachToScreen(m_Screen, 1);
    child.AttachToScreen(m_Screen, 1);
    parent.AddChild(&child, kFollowZOrder | kFollowClip | kFollowAlpha | kFollowActive);
    parent.SetZOrder(25);
    EXPECT_EQ(child.GetZOrder(), 25);
    parent.SetClip(EngineRect{0, 0, 10, 10});
    EXPECT_TRUE(child.Transform().drawFlags & kDrawClip);
    EXPECT_EQ(child.Transform().clip, (EngineRect{0, 0, 10, 10}));
    parent.SetAlpha(0.5);
    EXPECT_DOUBLE_EQ(child.GetAlpha(), 0.5);
    parent.SetActive(true);
    EXPECT_TRUE(child.IsActive());
    // SetChildFlags adds to the flags already on the link and ClearChildFlags takes away only the
    // named ones. Both return the resulting flags, and an id that is not a child gives 0.
    EXPECT_EQ(parent.SetChildFlags(child.GetId(), 0x40), kFollowZOrder | kFollowClip | kFollowAlpha | kFollowActive | 0x40u);
    EXPECT_EQ(parent.ClearChildFlags(child.GetId(), kFollowClip | 0x40), kFollowZOrder | kFollowAlpha | kFollowActive);
    EXPECT_EQ(parent.SetChildFlags(999, 1), 0u);

    CEntity& other = Make(10, 10);
    other.AttachToScreen(m_Screen, 1);
    other.SetZOrder(40);
    // PlaceAbove gets only a screen handle, so the new order of 40 is first sent to the item. The
    // parent then lands ten above it, at 50.
    other.Refresh();
    parent.PlaceAbove(other.GetItemHandle());
    EXPECT_EQ(parent.GetZOrder(), 50);
}

TEST_F(EntityTest, MovingAnAttachedEntityKeepsItsScreenItemPointingAtIt)
{
    CEntity& entity = Make(50, 50);
    const uint32_t handle = entity.AttachToScreen(m_Screen, 1);
    // The screen item holds a pointer to the entity's transform, so a move has to point it at the
    // new object. The source gives up its handle, leaving one owner to detach the item.
    CEntity moved(std::move(entity));
    EXPECT_FALSE(entity.IsOnScreen());
    EXPECT_EQ(moved.GetItemHandle(), handle);
    EXPECT_EQ(m_Screen.FindItem(1, handle)->transformSource, &moved.Transform());
    moved.DetachFromScreen();
    EXPECT_EQ(m_Screen.FindItem(1, handle), nullptr);
}

}  // namespace

TEST_F(EntityTest, ChangeStamp_IsRenewedByEveryChangeAndUniqueAmongEntities)
{
    CEntity& parent = Make(50, 50);
    CEntity& child = Make(60, 60);
    CEntity& image = Make(70, 70, 10, 10, CImageEntity::kTypeCode);
    EXPECT_NE(parent.GetChangeStamp(), child.GetChangeStamp());
    // The image has to be set before attaching, since an image entity without one is refused.
    ASSERT_TRUE(CImageEntity::SetImage(image, 0, 0, 0, 10, 10, 0xFF00FF, &m_Resources));
    ASSERT_NE(image.AttachToScreen(m_Screen, 1), 0u);
    parent.AttachToScreen(m_Screen, 1);
    struct Change
    {
        const char* name;
        // The entity whose stamp is compared, which need not be the one that run acts on: a
        // followed move is called on the parent but watched on the child.
        CEntity* entity;
        std::function<void()> run;
    };
    // The rows run in order on the same entities and build on each other. AddChild makes the link
    // that the flag rows change; clearing kFollowAlpha leaves kFollowMove for the followed move;
    // RemoveChild comes after that. DetachFromScreen must precede AttachToScreen, which is refused
    // while attached. Calls that change no value, such as MoveBy(0, 0), must renew the stamp too.
    const Change changes[] = {
        {"MoveTo", &parent, [&] { parent.MoveTo(1, 2); }},
        {"MoveBy nothing", &parent, [&] { parent.MoveBy(0, 0); }},
        {"SetAngle", &parent, [&] { parent.SetAngle(30.0); }},
        {"RotateBy", &parent, [&] { parent.RotateBy(5.0); }},
        {"SetZOrder", &parent, [&] { parent.SetZOrder(7); }},
        {"SetSize", &parent, [&] { parent.SetSize(4, 5); }},
        {"Scale", &parent, [&] { parent.Scale(2.0, 2.0); }},
        {"Hide", &parent, [&] { parent.Hide(); }},
        {"Show", &parent, [&] { parent.Show(); }},
        {"SetAlpha", &parent, [&] { parent.SetAlpha(0.5); }},
        {"SetActive", &parent, [&] { parent.SetActive(true); }},
        {"SetClip", &parent, [&] { parent.SetClip(EngineRect{0, 0, 5, 5}); }},
        {"SetDrawFlags", &parent, [&] { parent.SetDrawFlags(0); }},
        {"SetTransformDirty", &parent, [&] { parent.SetTransformDirty(); }},
        {"Refresh", &parent, [&] { parent.Refresh(); }},
        {"AddChild", &parent, [&] { parent.AddChild(&child, kFollowMove); }},
        {"SetChildFlags", &parent, [&] { parent.SetChildFlags(child.GetId(), kFollowAlpha); }},
        {"ClearChildFlags", &parent, [&] { parent.ClearChildFlags(child.GetId(), kFollowAlpha); }},
        {"a followed move moves the child", &child, [&] { parent.MoveBy(1, 1); }},
        {"RemoveChild", &child, [&] { parent.RemoveChild(child.GetId()); }},
        {"DetachFromScreen", &parent, [&] { parent.DetachFromScreen(); }},
        {"AttachToScreen", &parent, [&] { parent.AttachToScreen(m_Screen, 1); }},
        {"image SetColourKey", &image, [&] { CImageEntity::SetColourKey(image, 0x123456); }},
        {"image SetImage", &image, [&] { CImageEntity::SetImage(image, 0, 0, 0, 8, 8, 0xFF00FF, &m_Resources); }},
        {"FreeDrawable", &image, [&] { image.FreeDrawable(); }},
    };
    for (const Change& change : changes) {
        // Read afresh for each row, so a stamp renewed by an earlier row can't hide a call that
        // leaves it alone.
        const uint64_t before = change.entity->GetChangeStamp();
        change.run();
        EXPECT_NE(change.entity->GetChangeStamp(), before) << change.name;
    }
    // Readers leave it.
    const uint64_t stamp = parent.GetChangeStamp();
    (void)parent.GetTransform();
    (void)parent.IsVisible();
    (void)parent.GetChildCount();
    EXPECT_EQ(parent.GetChangeStamp(), stamp);
}
