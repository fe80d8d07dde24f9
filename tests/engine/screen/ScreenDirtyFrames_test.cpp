// Frames drawn from dirty rectangles show the same picture as a frame that redraws everything,
// whatever the entities did in between.
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Draws random changes to a small scene twice, once from the dirty areas and once in full, and
// expects the same bytes. The fixture owns the screen, the pictures and the entities, and is the
// registry the entities look each other up in. The tests build planes and images from a seeded
// generator, change some, render into a target that keeps its earlier pixels, then invalidate
// everything and render into a second target. One test instead compares two full redraws with
// hidden parts skipped and not skipped, and another checks what Render returns. The bool parameter
// mostly decides whether items may be faded.
class DirtyFrames : public ::testing::TestWithParam<bool>, public CEntityRegistry
{
protected:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;

    DirtyFrames() : m_Screen(&m_Resources) { m_Screen.InitBuffers(32, kWidth, kHeight); }

    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    // A keyed 32-bit picture with a transparent frame round a pattern, in place of the tiny
    // bitmap the manager loads; another name registers another picture.
    int32_t RegisterKeyedPicture(const std::string& name = "dirty_frames_")
    {
        static const uint8_t bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                           0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
        const std::string path = ::testing::TempDir() + name + std::to_string(::getpid()) + ".bmp";
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before RegisterResource is given its path. The process id in the name keeps
        // test runs going on at the same time from sharing a file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bitmap), sizeof bitmap);
        const int32_t id = m_Resources.RegisterResource(path, name + "keyed", ".imge", true, 0);
        ::unlink(path.c_str());
        ResourceEntry* entry = m_Resources.GetEntry(id);
        auto picture = std::make_unique<PictureInfo>();
        picture->id = id;
        picture->width = 12;
        picture->height = 10;
        picture->frameCount = 1;
        picture->flags = PictureKeyed;
        picture->key = 0xFF00FF;
        picture->size = 12 * 10 * 4;
        picture->pixels = std::make_unique<uint8_t[]>(picture->size);
        auto* pixels = reinterpret_cast<uint32_t*>(picture->pixels.get());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                pixels[y * 12 + x] = (x == 0 || y == 0 || (x + y) % 5 == 0) ? 0x00FF00FFu : 0xFF000000u | uint32_t(x * 20 + y);
        entry->picture = std::move(picture);
        return id;
    }

    // A card: opaque but for its corners, so that its middle rows cover what lies beneath.
    int32_t RegisterCardPicture()
    {
        const int32_t id = RegisterKeyedPicture();
        PictureInfo& picture = *m_Resources.GetEntry(id)->picture;
        auto* pixels = reinterpret_cast<uint32_t*>(picture.pixels.get());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                // Marks a 2 by 2 square in each corner, so rows 2 to 7 are opaque over all 12
                // pixels.
                const bool corner = (y < 2 || y >= 8) && (x < 2 || x >= 10);
                pixels[y * 12 + x] = corner ? 0x00FF00FFu : 0xFF000000u | uint32_t(x * 20 + y * 7 + 40);
            }
        // Called once the final pixels are in place; the ring test does the same after it refills
        // its picture.
        NoteShownRows(picture);
        return id;
    }

    // Takes a random place in the view, a z order of 0 to 49 and a layer of 1 to 4. Places near an
    // edge let items reach out of the view. Tests that need a certain place or order set it
    // afterwards.
    CEntity& MakeImage(std::mt19937& random, int32_t pictureId)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(CImageEntity::kTypeCode);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("image", int32_t(random() % kWidth), int32_t(random() % kHeight), 12, 10, 0.0,
                             int32_t(random() % 50), true, 1.0);
        SetSource(random, entity, pictureId, 0xFF00FF);
        entity.AttachToScreen(m_Screen, 1 + int32_t(random() % 4));
        return entity;
    }

    // The whole picture, or while stretching a part of it over the item's 12 by 10 pixels.
    void SetSource(std::mt19937& random, CEntity& entity, int32_t pictureId, uint32_t key)
    {
        // While stretching, left is 1 or 2, so the part is always narrower than the item: left 2
        // and top 1 give a part of 10 by 9 for 12 by 10 pixels. Otherwise no random number is
        // taken here.
        const int32_t left = m_Stretched ? 1 + int32_t(random() % 2) : 0;
        const int32_t top = m_Stretched ? int32_t(random() % 3) : 0;
        CImageEntity::SetImage(entity, pictureId, left, top, 12 - left, 10 - top, key, &m_Resources);
    }

    // Makes a plane of 4 to 23 pixels each way, with the canvas and the item of one size. Its z
    // order is 0 to 49, which the tests rely on when they give cards higher ones.
    CEntity& MakePlane(std::mt19937& random)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(CPlaneEntity::kTypeCode);
        entity.SetId(id);
        entity.SetRegistry(this);
        const int32_t width = 4 + int32_t(random() % 20), height = 4 + int32_t(random() % 20);
        entity.InitTransform("plane", int32_t(random() % kWidth), int32_t(random() % kHeight), width, height, 0.0,
                             int32_t(random() % 50), true, 1.0);
        CPlaneEntity::Create(entity, width, height, 0, uint32_t(random()) & 0xFFFFFF);
        entity.AttachToScreen(m_Screen, 1 + int32_t(random() % 4));
        return entity;
    }

    // The order of these members matters: the screen is constructed with a pointer to the
    // resources, and destruction runs backwards, so the entities go first, then the screen, then
    // the resources.
    CResourceManager m_Resources;
    CScreen m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
    // Read by SetSource, so it has to be set before the first image is made.
    bool m_Stretched = false;

    void ExpectIncrementalFramesEqualAFullRedraw(uint32_t seed);
};

// Builds 25 planes and 15 images, then for 200 frames makes three random changes and compares the
// incremental picture with a full one. The seed fixes the numbers drawn, so adding, removing or
// reordering a call to random, here or in the Make helpers, turns every seed into another scene.
void DirtyFrames::ExpectIncrementalFramesEqualAFullRedraw(uint32_t seed)
{
    const bool withAlpha = GetParam();
    std::mt19937 random(seed);
    m_Screen.SetBackgroundColour(0x203040, 0);
    // The world is twice the view each way, which leaves room for the ScrollBy case to move the
    // view.
    m_Screen.SetWorldSize(kWidth * 2, kHeight * 2);
    for (int i = 0; i < 25; ++i)
        MakePlane(random);
    const int32_t picture = RegisterKeyedPicture();
    ASSERT_NE(picture, 0);
    for (int i = 0; i < 15; ++i)
        MakeImage(random, picture);
    std::vector<uint8_t> incremental(size_t(kWidth) * kHeight * 4), full(incremental.size());
    const ScreenTarget a{incremental.data(), kWidth, kHeight, 4, 0};
    const ScreenTarget b{full.data(), kWidth, kHeight, 4, 0};
    uint32_t now = 1;
    // Fills the first target before any change, as the frames in the loop draw only what is dirty
    // and rely on the rest being there already.
    m_Screen.Render(now++, a);
    for (int frame = 0; frame < 200; ++frame) {
        for (int change = 0; change < 3; ++change) {
            auto it = m_Entities.begin();
            std::advance(it, random() % m_Entities.size());
            CEntity& entity = it->second;
            switch (random() % 12) {
            case 0:
                entity.MoveBy(int32_t(random() % 21) - 10, int32_t(random() % 21) - 10);
                break;
            case 1:
                entity.IsVisible() ? entity.Hide() : entity.Show();
                break;
            case 2:
                entity.SetZOrder(int32_t(random() % 50));
                break;
            case 3:
                if (withAlpha)
                    entity.SetAlpha(double(random() % 5) / 4.0);
                break;
            case 4:
                CPlaneEntity::SetBackgroundColour(entity, uint32_t(random()) & 0xFFFFFF);
                break;
            case 5:
                entity.RotateBy(double(int32_t(random() % 61) - 30));
                break;
            case 6:
                entity.ResizeBy(int32_t(random() % 7) - 3, int32_t(random() % 7) - 3);
                break;
            case 7:
                // The four edges are drawn independently, so a clip may also come out empty or
                // reversed, such as left 70 with right 20.
                entity.SetClip(EngineRect{int32_t(random() % kWidth), int32_t(random() % kHeight),
                                          int32_t(random() % kWidth), int32_t(random() % kHeight)});
                break;
            case 8:
                m_Screen.ScrollBy(int32_t(random() % 9) - 4, int32_t(random() % 9) - 4);
                break;
            case 9:
                // The same picture again (stretched, any part of it), with its matte or without: only a
                // change is drawn anew.
                if (entity.GetTypeCode() == CImageEntity::kTypeCode)
                    SetSource(random, entity, picture, random() % 2 ? 0xFF00FF : 0x102030);
                break;
            case 10:
                break;  // a refresh alone
            default:
                entity.MoveTo(int32_t(random() % kWidth), int32_t(random() % kHeight));
                break;
            }
            // Runs whichever case was picked, so an entity is also refreshed after a scroll or
            // after no change at all, which must not alter the picture.
            entity.Refresh();
        }
        // The incremental render has to come first, while only the changes are marked. A full
        // redraw before it would use up those marks, and the first target would miss the changes.
        // That target is not cleared between frames, so a pixel wrongly left out stays stale and
        // shows in the comparison.
        m_Screen.Render(now++, a);
        m_Screen.InvalidateAll();
        m_Screen.Render(now++, b);
        ASSERT_EQ(incremental, full) << "frame " << frame;
    }
}

TEST_P(DirtyFrames, IncrementalFramesEqualAFullRedraw)
{
    ExpectIncrementalFramesEqualAFullRedraw(GetParam() ? 1234 : 99);
}

// Scenes in which a turned item's nearest-neighbour pixels reach the row above its turned box
// while a dirty rectangle touches that row and not the box.
TEST_P(DirtyFrames, IncrementalFramesBesideATurnedItemEqualAFullRedraw)
{
    // These seeds were picked for the scenes they lead to. If the sequence of random calls
    // changes, the test may still pass without meeting such a scene, and new seeds have to be
    // found.
    ExpectIncrementalFramesEqualAFullRedraw(GetParam() ? 26 : 86);
}

// Items that stretch a part of their picture over a larger rectangle, moved, turned, resized and
// given another part between frames. Turned, such a picture is drawn at its own size from the
// corner of the item's square, off the item's turned box.
TEST_P(DirtyFrames, IncrementalFramesOfStretchedImagesEqualAFullRedraw)
{
    m_Stretched = true;
    ExpectIncrementalFramesEqualAFullRedraw(GetParam() ? 46 : 33);
}

// Leaving out what opaque pictures drawn later cover draws the same frame as the plain
// painter's order: a pile of cards two pixels apart among planes, turned and faded items.
TEST_P(DirtyFrames, FramesWithoutTheHiddenPartsEqualThePaintersOrder)
{
    const bool withAlpha = GetParam();
    std::mt19937 random(withAlpha ? 77 : 5);
    m_Screen.SetBackgroundColour(0x405060, 0);
    for (int i = 0; i < 12; ++i)
        MakePlane(random);
    const int32_t keyed = RegisterKeyedPicture(), card = RegisterCardPicture();
    ASSERT_NE(card, 0);
    std::vector<CEntity*> pile;
    // Puts the pile at z orders 100 to 129, above the planes' 0 to 49, in three rows of ten. Item
    // 12, for example, goes to x 34, y 34 with z order 112.
    for (int i = 0; i < 30; ++i) {
        CEntity& entity = MakeImage(random, i % 7 == 3 ? keyed : card);
        entity.SetZOrder(100 + i);
        entity.MoveTo(10 + 2 * i, 30 + (i / 10) * 4);
        entity.Refresh();
        pile.push_back(&entity);
    }
    std::vector<uint8_t> shown(size_t(kWidth) * kHeight * 4), painted(shown.size());
    const ScreenTarget a{shown.data(), kWidth, kHeight, 4, 0};
    const ScreenTarget b{painted.data(), kWidth, kHeight, 4, 0};
    uint32_t now = 1;
    for (int frame = 0; frame < 150; ++frame) {
        auto it = m_Entities.begin();
        std::advance(it, random() % m_Entities.size());
        CEntity& entity = it->second;
        switch (random() % 6) {
        case 0:
            entity.MoveBy(int32_t(random() % 7) - 3, int32_t(random() % 7) - 3);
            break;
        case 1:
            if (withAlpha)
                entity.SetAlpha(double(random() % 5) / 4.0);
            break;
        case 2:
            entity.RotateBy(double(int32_t(random() % 3) * 45));
            break;
        case 3:
            // The range spans both planes and pile, so a card can sink among the planes and a
            // plane can rise into the pile.
            entity.SetZOrder(int32_t(random() % 140));
            break;
        case 4:
            entity.ResizeBy(int32_t(random() % 3) - 1, 0);
            break;
        default:
            entity.SetClip(EngineRect{int32_t(random() % kWidth), 0, kWidth, kHeight});
            break;
        }
        entity.Refresh();
        // Both renders are full redraws and differ only in SetSkipHidden. Each needs its own
        // InvalidateAll, since the first render uses up the marks and the second would otherwise
        // have nothing to draw.
        m_Screen.InvalidateAll();
        m_Screen.SetSkipHidden(true);
        m_Screen.Render(now++, a);
        m_Screen.InvalidateAll();
        m_Screen.SetSkipHidden(false);
        m_Screen.Render(now++, b);
        ASSERT_EQ(shown, painted) << "frame " << frame;
    }
}

// A plane whose letters change colour redraws only the letters' part, and nothing where cards
// drawn after it cover that part: cards moving over and off such planes, the planes moved, faded
// and raised now and then, and every frame equals a full redraw.
TEST_P(DirtyFrames, PartlyRecolouredPlanesUnderCardsEqualAFullRedraw)
{
    const bool withAlpha = GetParam();
    std::mt19937 random(withAlpha ? 31 : 8);
    m_Screen.SetBackgroundColour(0x304050, 0);
    std::vector<CEntity*> planes;
    for (int i = 0; i < 6; ++i) {
        CEntity& plane = MakePlane(random);
        // Dots at every third column of the middle row stand in for letters, and the last column
        // stays free. A plane 10 wide gets them at x 1, 4 and 7, one 4 wide only at x 1.
        for (int32_t x = 1; x + 1 < plane.GetWidth(); x += 3)
            CPlaneEntity::SetPixel(plane, x, plane.GetHeight() / 2, 0x000001);
        plane.Refresh();
        planes.push_back(&plane);
    }
    const int32_t card = RegisterCardPicture();
    ASSERT_NE(card, 0);
    std::vector<CEntity*> cards;
    for (int i = 0; i < 12; ++i) {
        CEntity& entity = MakeImage(random, card);
        entity.SetZOrder(60 + i);
        entity.Refresh();
        cards.push_back(&entity);
    }
    // The colour the dots of each plane have now, which is the one to look for in the next frame.
    std::vector<uint32_t> colours(planes.size(), 0x000001);
    std::vector<uint8_t> incremental(size_t(kWidth) * kHeight * 4), full(incremental.size());
    const ScreenTarget a{incremental.data(), kWidth, kHeight, 4, 0};
    const ScreenTarget b{full.data(), kWidth, kHeight, 4, 0};
    uint32_t now = 1;
    m_Screen.Render(now++, a);
    for (int frame = 0; frame < 200; ++frame) {
        for (size_t i = 0; i < planes.size(); ++i) {
            // The lowest bit is always set, so the new colour is never 0; 0x123456 becomes
            // 0x123457.
            const uint32_t next = (uint32_t(random()) & 0xFFFFFE) | 1;
            EngineRect part;
            // Only the box that ReplaceColour reports is marked, not the whole plane as Refresh
            // would do, and it is used only when the call says that something was replaced.
            if (CPlaneEntity::ReplaceColour(*planes[i], colours[i], next, &part))
                planes[i]->MarkPartForRedraw(part);
            colours[i] = next;
        }
        CEntity& moved = *cards[random() % cards.size()];
        moved.MoveTo(int32_t(random() % kWidth), int32_t(random() % kHeight));
        moved.Refresh();
        CEntity& plane = *planes[random() % planes.size()];
        // Five of the eight values leave the plane alone. The move and the fade are not followed
        // by a Refresh, so here the comparison depends on those calls marking what they changed.
        switch (random() % 8) {
        case 0:
            plane.MoveBy(int32_t(random() % 7) - 3, int32_t(random() % 7) - 3);
            break;
        case 1:
            if (withAlpha)
                plane.SetAlpha(double(random() % 5) / 4.0);
            break;
        case 2:
            plane.SetZOrder(int32_t(random() % 80));
            plane.Refresh();
            break;
        default:
            break;
        }
        m_Screen.Render(now++, a);
        m_Screen.InvalidateAll();
        m_Screen.Render(now++, b);
        ASSERT_EQ(incremental, full) << "frame " << frame;
    }
}

TEST_P(DirtyFrames, RecolourWhollyUnderACardDrawsNothing)
{
    m_Screen.SetBackgroundColour(0x304050, 0);
    std::mt19937 random(3);
    CEntity& plane = MakePlane(random);
    // ResizeBy takes a difference, so this brings the random size to 8 by 6: a plane of 20 by 9 is
    // changed by -12 and -3.
    plane.ResizeBy(8 - plane.GetWidth(), 6 - plane.GetHeight());
    plane.MoveTo(40, 30);
    plane.SetZOrder(1);
    plane.Refresh();
    // Makes the canvas anew at the item's 8 by 6, so that one canvas pixel is one item pixel. The
    // dot set next is then the only pixel with its colour.
    CPlaneEntity::Create(plane, 8, 6, 0, 0x808080);
    CPlaneEntity::SetPixel(plane, 4, 3, 0x000001);
    plane.Refresh();
    CEntity& card = MakeImage(random, RegisterCardPicture());
    card.MoveTo(40, 30);
    card.SetZOrder(90);
    card.Refresh();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const ScreenTarget target{pixels.data(), kWidth, kHeight, 4, 0};
    m_Screen.Render(1, target);
    // With nothing changed since the first render, Render returns -1. This shows that no marks are
    // left over, so the results below come from the recolouring alone.
    ASSERT_EQ(m_Screen.Render(2, target), -1);

    // Under the card's opaque middle: nothing to draw. Beside it: drawn.
    EngineRect part;
    ASSERT_TRUE(CPlaneEntity::ReplaceColour(plane, 0x000001, 0x0000FF, &part));
    // The box is in the plane's own pixels, with right and bottom just past the last one: the
    // single pixel at 4, 3 gives 4, 3, 5, 4.
    EXPECT_EQ(part, (EngineRect{4, 3, 5, 4}));
    plane.MarkPartForRedraw(part);
    // The canvas has changed and its part is marked, yet the card covers that part, so the result
    // is the same as for a frame without changes.
    EXPECT_EQ(m_Screen.Render(3, target), -1);
    // Twenty pixels are more than the card's width of 12, so it no longer overlaps the plane. The
    // render after it draws the move, which leaves only the next recolouring for the last render.
    card.MoveBy(20, 0);
    card.Refresh();
    EXPECT_EQ(m_Screen.Render(4, target), 0);
    ASSERT_TRUE(CPlaneEntity::ReplaceColour(plane, 0x0000FF, 0x00FF00, &part));
    plane.MarkPartForRedraw(part);
    EXPECT_EQ(m_Screen.Render(5, target), 0);
}

// A looping ring of four frames round a keyed middle, over planes and among cards: each step
// draws again only the border where its frames differ, cards moved now and then, and every frame
// equals a full redraw.
TEST_P(DirtyFrames, RingStepsAmongCardsEqualAFullRedraw)
{
    const bool withAlpha = GetParam();
    std::mt19937 random(withAlpha ? 12 : 21);
    m_Screen.SetBackgroundColour(0x304050, 0);
    for (int i = 0; i < 10; ++i)
        MakePlane(random);
    constexpr int kRingWidth = 40, kRingHeight = 30, kFrames = 4;
    // A name of its own keeps this picture apart from the card's, which is registered under the
    // default name further down.
    const int32_t ringId = RegisterKeyedPicture("dirty_frames_ring_");
    PictureInfo& ringPicture = *m_Resources.GetEntry(ringId)->picture;
    ringPicture.width = kRingWidth;
    ringPicture.height = kRingHeight;
    ringPicture.frameCount = kFrames;
    // The four frames lie one below the other in one block, 40 * 30 * 4 pixels of 4 bytes, which
    // is 19200 bytes. Size and pixels have to be replaced together with the width, height and
    // frame count.
    ringPicture.size = kRingWidth * kRingHeight * kFrames * 4;
    ringPicture.pixels = std::make_unique<uint8_t[]>(ringPicture.size);
    auto* ringPixels = reinterpret_cast<uint32_t*>(ringPicture.pixels.get());
    for (int frame = 0; frame < kFrames; ++frame) {
        // Three pixels wide, one pixel further in on odd frames, brighter on the middle two.
        const int inset = frame % 2;
        // Frames 0 to 3 are dark, bright, bright, dark, with insets 0, 1, 0, 1. Each step
        // therefore moves the border, the one from 3 back to 0 included, so there is always
        // something to draw.
        const uint32_t colour = (frame == 1 || frame == 2) ? 0xFFFFE060u : 0xFFC0A020u;
        for (int y = 0; y < kRingHeight; ++y)
            for (int x = 0; x < kRingWidth; ++x) {
                // The distance to the nearest side of the ring, negative outside it. On an odd
                // frame in a middle row, x 0 gives -1, x 1 gives 0 and x 4 gives 3, so columns 1
                // to 3 are coloured; on an even frame it is columns 0 to 2.
                const int edge = std::min({x - inset, y - inset, kRingWidth - 1 - inset - x, kRingHeight - 1 - inset - y});
                ringPixels[(frame * kRingHeight + y) * kRingWidth + x] = edge >= 0 && edge < 3 ? colour : 0x00FF00FFu;
            }
    }
    NoteShownRows(ringPicture);
    const int32_t card = RegisterCardPicture();
    std::vector<CEntity*> cards;
    for (int i = 0; i < 5; ++i) {
        CEntity& entity = MakeImage(random, card);
        entity.MoveTo(34 + 8 * i, 32);
        // Above the ring's 60, so that the cards lie over its border and its middle.
        entity.SetZOrder(70 + i);
        entity.Refresh();
        cards.push_back(&entity);
    }
    CEntity& ring = MakeImage(random, ringId);
    // MakeImage has set a part of only 12 by 10, so the source is set again to a whole frame, and
    // the item is then enlarged by 28 and 20 to match.
    CImageEntity::SetImage(ring, ringId, 0, 0, kRingWidth, kRingHeight, 0xFF00FF, &m_Resources);
    ring.ResizeBy(kRingWidth - ring.GetWidth(), kRingHeight - ring.GetHeight());
    ring.MoveTo(kWidth / 2, kHeight / 2);
    ring.SetZOrder(60);
    if (withAlpha)
        ring.SetAlpha(0.5);
    ring.Refresh();
    // Where the frames are alike, well inside the border (a step is marked in bands of rows).
    const EngineRect middle{ring.GetLeft() + 8, ring.GetTop() + 8, ring.GetRight() - 8, ring.GetBottom() - 8};

    std::vector<uint8_t> incremental(size_t(kWidth) * kHeight * 4), full(incremental.size());
    const ScreenTarget a{incremental.data(), kWidth, kHeight, 4, 0};
    const ScreenTarget b{full.data(), kWidth, kHeight, 4, 0};
    uint32_t now = 1;
    m_Screen.Render(now++, a);
    for (int step = 0; step < 120; ++step) {
        // Steps 4, 9, 14 and so on move a card. Its old and new places may lie over the ring's
        // middle, so the check of the dirty list is left out on those steps.
        const bool moved = step % 5 == 4;
        if (moved) {
            CEntity& entity = *cards[size_t(random() % cards.size())];
            entity.MoveBy(int32_t(random() % 9) - 4, int32_t(random() % 9) - 4);
            entity.Refresh();
        }
        CImageEntity::NextFrame(ring);
        ASSERT_EQ(m_Screen.Render(now++, a), 0) << "step " << step;
        if (!moved) {
            // The list is read before InvalidateAll and the full redraw, which would make the
            // middle dirty as well.
            for (const EngineRect& area : m_Screen.GetDirtyList())
                EXPECT_FALSE(area.Intersects(middle)) << "step " << step << " drew the ring's middle again";
        }
        m_Screen.InvalidateAll();
        m_Screen.Render(now++, b);
        ASSERT_EQ(incremental, full) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Screen, DirtyFrames, ::testing::Values(false, true));

}  // namespace
