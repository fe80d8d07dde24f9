// The screen: frames only when something is dirty, device conversions, background modes,
// scrolling, dirty-rectangle output and the layers that are never drawn.
#include "engine/screen/Screen.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/ScreenPixels.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <map>
#include <memory>
#include <vector>

namespace {

// A 32-bit picture whose pixel (x, y) is 0xFF000000 | x << 8 | y (per frame rows counted on).
int32_t RegisterPositionPicture(CResourceManager& resources, const char* name, int width, int height, int frames = 1)
{
    // Column lands in the green byte and row in the blue one, so picture pixel (4, 4) reads
    // 0xFF000404 and an expected value names its source pixel. This holds while both stay below
    // 256; a larger row would spill into the column's bits.
    return RegisterTestPicture(resources, name, width, height, frames,
                               [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); });
}

// A target that remembers what was written into it.
struct TargetBuffer
{
    // The buffer starts as 0xAB bytes rather than zeros, so a pixel that was never written does
    // not pass for black.
    TargetBuffer(int width, int height, int bytesPerPixel)
        : bytes(size_t(width) * size_t(height) * size_t(bytesPerPixel), 0xAB)
    {
        // The target points into this object's own vector, so a copied TargetBuffer would still
        // aim at the first one's bytes. With 0 as the last field the rows lie directly one after
        // another, which is the layout Pixel32 and Pixel16 assume.
        target = ScreenTarget{bytes.data(), width, height, bytesPerPixel, 0};
    }
    uint32_t Pixel32(int x, int y) const
    {
        uint32_t value;
        std::memcpy(&value, bytes.data() + (size_t(y) * size_t(target.width) + size_t(x)) * 4, 4);
        return value;
    }
    uint16_t Pixel16(int x, int y) const
    {
        // The low byte comes first, put together by hand, so the result does not depend on the
        // host's byte order. Coordinates are not checked.
        const uint8_t* p = bytes.data() + (size_t(y) * size_t(target.width) + size_t(x)) * 2;
        return uint16_t(p[0] | p[1] << 8);
    }
    // Called between two frames to mark the whole buffer: whatever still has the marker afterwards
    // was not touched by the second Render.
    void Fill(uint8_t value) { std::fill(bytes.begin(), bytes.end(), value); }
    std::vector<uint8_t> bytes;
    ScreenTarget target;
};

class ScreenTest : public ::testing::Test
{
protected:
    // A 32-bit view of 64 x 48, which is why the tests that do not call InitBuffers again use
    // targets of that size.
    ScreenTest() : m_Screen(&m_Resources) { m_Screen.InitBuffers(32, 64, 48); }

    CEntity* MakePlane(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        auto entity = std::make_unique<CEntity>();
        entity->Init(CPlaneEntity::kTypeCode);
        entity->SetId(int32_t(m_Owned.size()) + 1);
        entity->InitTransform("plane", x, y, width, height, 0, 1, true, 1.0);
        m_Owned.push_back(std::move(entity));
        // Ownership stays with m_Owned. The pointer survives later calls, because a growing vector
        // moves the unique_ptrs and not the entities they hold.
        return m_Owned.back().get();
    }

    // Members are built in this order and destroyed in reverse: the screen is given a pointer to
    // the resources, so they must outlive it, and the owned entities go while the screen still
    // exists.
    CResourceManager m_Resources;
    CScreen m_Screen;
    std::vector<std::unique_ptr<CEntity>> m_Owned;
};

TEST(ScreenPixels_Test, ConvertsToRgb565)
{
    struct Case
    {
        uint32_t pixel;
        uint16_t expected;
    } cases[] = {
        {0xFFFFFF, 0xFFFF}, {0x000000, 0x0000}, {0xFF0000, 0xF800}, {0x00FF00, 0x07E0},
        {0x0000FF, 0x001F}, {0x080408, 0x0821}, {0xFF070307, 0x0000},
    };
    // Low bits are cut off, not rounded: 0x080408 has just the lowest surviving bit of each
    // channel, 1 << 11 | 1 << 5 | 1 = 0x0821, while 0x070307 lies one below in each and gives 0.
    // The top byte has no influence.
    for (const Case& c : cases)
        EXPECT_EQ(PixelToRgb565(c.pixel), c.expected) << std::hex << c.pixel;
}

TEST(ScreenPixels_Test, ExpandsRgb565IntoHighBitsAndColoursIntoOpaquePixels)
{
    // The freed low bits stay zero instead of repeating the high ones, so full white comes back as
    // F8 FC F8.
    EXPECT_EQ(Rgb565ToPixel(0xFFFF), 0xFFF8FCF8u);
    EXPECT_EQ(Rgb565ToPixel(0xF800), 0xFFF80000u);
    // A colour has red in its lowest byte and a pixel has it in bits 16 to 23, so 0x888653 becomes
    // 0x538688 with the top byte set to 0xFF.
    EXPECT_EQ(ColourToPixel(0x888653), 0xFF538688u);
    const uint32_t row[3] = {0xFF112233, 0x00445566, 0xFFFFFFFF};
    uint8_t packed[9] = {};
    // Three bytes per pixel are written blue, green, red, and the top byte is dropped whether it
    // is 0xFF or 0.
    ConvertRowToDevice(row, packed, 3, 3);
    const uint8_t expected[9] = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(packed, expected, 9));
}

TEST(ScreenPixels_Test, FillPixelsSetsEveryPixelAndNothingAfter)
{
    // Sizes around the first pixels filled one by one and the largest copied block; values whose
    // four bytes are alike and values whose bytes differ.
    for (size_t count : {0u, 1u, 15u, 16u, 17u, 33u, 1023u, 1024u, 1025u, 2048u, 5000u})
        for (uint32_t value : {0u, 0xFFFFFFFFu, 0x7F7F7F7Fu, 0xFF336699u, 0x00FF00FFu}) {
            // Three guard elements follow the span, and the loop below checks them too, so a block
            // copy that runs past the end is caught. With a count of 0 they are all there is.
            std::vector<uint32_t> pixels(count + 3, 0xA5A5A5A5u);
            FillPixels(std::span<uint32_t>(pixels.data(), count), value);
            for (size_t i = 0; i < pixels.size(); ++i)
                ASSERT_EQ(pixels[i], i < count ? value : 0xA5A5A5A5u)
                    << count << " " << std::hex << value << " at " << i;
        }
}

TEST_F(ScreenTest, Render_DrawsNothingWhenNothingIsDirty)
{
    TargetBuffer out(64, 48, 4);
    m_Screen.InvalidateAll();
    EXPECT_EQ(m_Screen.Render(10, out.target), 0);
    EXPECT_TRUE(m_Screen.TakeRedrawFlag());
    out.Fill(0x11);
    // The first Render used up the dirty state, so this one answers -1 and leaves both the redraw
    // flag and the target alone.
    EXPECT_EQ(m_Screen.Render(20, out.target), -1);
    EXPECT_FALSE(m_Screen.TakeRedrawFlag());
    EXPECT_EQ(out.Pixel32(5, 5), 0x11111111u);
}

TEST_F(ScreenTest, Render_SixteenBitDeviceReceivesRgb565)
{
    m_Screen.InitBuffers(16, 64, 48);
    m_Screen.SetBackgroundColour(0xFFFFFF, 0);
    TargetBuffer out(64, 48, 2);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(out.Pixel16(0, 0), 0xFFFF);
    EXPECT_EQ(out.Pixel16(63, 47), 0xFFFF);
}

TEST_F(ScreenTest, CachedBackgroundColourIsCopiedIntoLaterFrames)
{
    EXPECT_EQ(m_Screen.SetBackgroundColour(0x888653, 1), 999999);
    TargetBuffer out(64, 48, 4);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(out.Pixel32(10, 10), 0xFF538688u);
    out.Fill(0);
    // The arguments are two corners, with right and bottom exclusive: (15, 15) is copied and (16,
    // 16) is not.
    m_Screen.SetDirtyRect(8, 8, 16, 16);
    ASSERT_EQ(m_Screen.Render(2, out.target), 0);
    EXPECT_EQ(out.Pixel32(8, 8), 0xFF538688u);
    EXPECT_EQ(out.Pixel32(15, 15), 0xFF538688u);
    EXPECT_EQ(out.Pixel32(16, 16), 0u) << "outside the dirty rectangle nothing is copied";
}

TEST_F(ScreenTest, BackgroundPictureRemainderIsStretchedOverTheView)
{
    const int32_t id = RegisterPositionPicture(m_Resources, "table", 100, 80);
    m_Screen.InitBuffers(32, 160, 140);
    // The requested 200 x 200 reaches beyond the 100 x 80 picture and is cut to what remains from
    // (20, 10), which is 80 x 70.
    EXPECT_EQ(m_Screen.SetBackgroundPicture(id, 20, 10, 200, 200, 0), 999999);
    EXPECT_EQ(m_Screen.GetBackgroundMode(), 2);
    TargetBuffer out(160, 140, 4);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    // 80 x 70 doubled: view (2x, 2y) shows picture (20 + x, 10 + y).
    EXPECT_EQ(out.Pixel32(0, 0), 0xFF000000u | 20u << 8 | 10u);
    EXPECT_EQ(out.Pixel32(2, 4), 0xFF000000u | 21u << 8 | 12u);
    EXPECT_EQ(out.Pixel32(159, 139), 0xFF000000u | 99u << 8 | 79u);
}

TEST_F(ScreenTest, BackgroundPictureOutsideThePictureChangesNothing)
{
    const int32_t id = RegisterPositionPicture(m_Resources, "small", 10, 10);
    m_Screen.SetBackgroundColour(0x123456, 0);
    // An origin equal to the picture's width or height is already outside, as is a negative one or
    // an unregistered id. Each refusal answers 0 and keeps the colour mode and colour set before.
    EXPECT_EQ(m_Screen.SetBackgroundPicture(id, 10, 0, 5, 5, 0), 0);
    EXPECT_EQ(m_Screen.SetBackgroundPicture(id, 0, 10, 5, 5, 0), 0);
    EXPECT_EQ(m_Screen.SetBackgroundPicture(id, -1, 0, 5, 5, 0), 0);
    EXPECT_EQ(m_Screen.SetBackgroundPicture(4711, 0, 0, 5, 5, 0), 0);
    EXPECT_EQ(m_Screen.GetBackgroundMode(), 4);
    EXPECT_EQ(m_Screen.GetBackgroundColour(), 0x123456u);
}

TEST_F(ScreenTest, ScrollingAWorldOfTheViewSizeChangesNothing)
{
    ViewportInfo before = m_Screen.GetViewport();
    EXPECT_EQ(before.centreX, 32);
    EXPECT_EQ(before.centreY, 24);
    m_Screen.ScrollBy(30, -20);
    m_Screen.ScrollTo(1000, 1000, true);
    ViewportInfo after = m_Screen.GetViewport();
    EXPECT_EQ(after.centreX, 32);
    EXPECT_EQ(after.centreY, 24);
}

TEST_F(ScreenTest, ScrollClampsToTheWorldAndMovesOnlyScrollingLayers)
{
    m_Screen.SetWorldSize(200, 100);
    m_Screen.ScrollTo(500, 30, true);
    // The centre keeps half a view away from the world's edges, so it ranges over 32 to 168 across
    // and 24 to 76 down.
    EXPECT_EQ(m_Screen.GetViewport().centreX, 200 - 32);
    EXPECT_EQ(m_Screen.GetViewport().centreY, 30);
    m_Screen.ScrollTo(-5, -5, true);
    EXPECT_EQ(m_Screen.GetViewport().centreX, 32);
    EXPECT_EQ(m_Screen.GetViewport().centreY, 24);
    m_Screen.ScrollBy(10, 0);
    // The view now starts at world x = 10. Layers 1 and 2 move with it, while layer 3 maps view
    // points to themselves.
    EXPECT_EQ(m_Screen.ViewToWorld(1, 0, 0), (EnginePoint{10, 0}));
    EXPECT_EQ(m_Screen.ViewToWorld(3, 0, 0), (EnginePoint{0, 0}));
    EXPECT_EQ(m_Screen.WorldToView(2, 10, 0), (EnginePoint{0, 0}));
}

TEST_F(ScreenTest, ItemsOnLayerZeroAreNeverDrawn)
{
    const int32_t id = RegisterPositionPicture(m_Resources, "card", 8, 8);
    CEntity entity;
    entity.Init(CImageEntity::kTypeCode);
    entity.SetId(1);
    entity.InitTransform("card", 10, 10, 8, 8, 0, 5, true, 1.0);
    ASSERT_TRUE(CImageEntity::SetImage(entity, id, 0, 0, 8, 8, 0xFF00FF, &m_Resources));
    // Attaching to layer 0 succeeds with a non-zero handle; the item is just left out of the
    // drawing.
    ASSERT_NE(entity.AttachToScreen(m_Screen, 0), 0u);
    TargetBuffer out(64, 48, 4);
    m_Screen.SetBackgroundColour(0, 0);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(out.Pixel32(10, 10), 0xFF000000u);

    entity.DetachFromScreen();
    ASSERT_NE(entity.AttachToScreen(m_Screen, 1), 0u);
    ASSERT_EQ(m_Screen.Render(2, out.target), 0);
    // An entity's position is its centre: the 8 x 8 card covers 6 to 13 both ways, so (10, 10)
    // shows picture pixel (4, 4).
    EXPECT_EQ(out.Pixel32(10, 10), 0xFF000000u | 4u << 8 | 4u);
}

TEST_F(ScreenTest, OnlyTheDirtyAreasOfAMovedItemAreCopiedOut)
{
    const int32_t id = RegisterPositionPicture(m_Resources, "card", 8, 8);
    CEntity entity;
    entity.Init(CImageEntity::kTypeCode);
    entity.SetId(1);
    entity.InitTransform("card", 10, 10, 8, 8, 0, 5, true, 1.0);
    ASSERT_TRUE(CImageEntity::SetImage(entity, id, 0, 0, 8, 8, 0xFF00FF, &m_Resources));
    ASSERT_NE(entity.AttachToScreen(m_Screen, 2), 0u);
    m_Screen.SetBackgroundColour(0x0000FF, 0);
    TargetBuffer out(64, 48, 4);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    // Everything is marked after the first frame, so that only what the move makes dirty can
    // change.
    out.Fill(0x11);
    entity.MoveTo(40, 30);
    entity.Refresh();
    ASSERT_EQ(m_Screen.Render(2, out.target), 0);
    EXPECT_EQ(out.Pixel32(10, 10), 0xFFFF0000u) << "the old place shows the background again";
    EXPECT_EQ(out.Pixel32(40, 30), 0xFF000000u | 4u << 8 | 4u);
    EXPECT_EQ(out.Pixel32(25, 20), 0x11111111u) << "untouched area is not copied";
    // The old box (6 to 13) and the new one (36 to 43 across, 26 to 33 down) stay two entries
    // instead of one enclosing rectangle, which would have covered (25, 20). The list can still be
    // read after Render.
    EXPECT_EQ(m_Screen.GetDirtyList().size(), 2u);
}

TEST_F(ScreenTest, FullScreenModeCopiesTheWholeView)
{
    m_Screen.SetFullScreenRedraw(true);
    m_Screen.SetBackgroundColour(0x00FF00, 0);
    TargetBuffer out(64, 48, 4);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    out.Fill(0x11);
    // Only a corner is dirty, yet the far corner gets written. The mode widens the copy but does
    // not force a frame, as the last Render shows.
    m_Screen.SetDirtyRect(0, 0, 2, 2);
    ASSERT_EQ(m_Screen.Render(2, out.target), 0);
    EXPECT_EQ(out.Pixel32(63, 47), 0xFF00FF00u);
    EXPECT_EQ(m_Screen.Render(3, out.target), -1);
}

TEST_F(ScreenTest, ATargetOfAnotherSizeResizesTheViewAndDrawsItWhole)
{
    m_Screen.SetBackgroundColour(0xFFFFFF, 0);
    TargetBuffer out(100, 50, 4);
    m_Screen.SetDirtyRect(0, 0, 1, 1);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(m_Screen.GetWidth(), 100);
    EXPECT_EQ(m_Screen.GetViewport().halfHeight, 25);
    EXPECT_EQ(out.Pixel32(99, 49), 0xFFFFFFFFu);
}

TEST_F(ScreenTest, UnusableTargetsAndSizesAreRefused)
{
    // Makes a frame due, so the -1 answers below come from the targets and not from a lack of
    // dirty areas.
    m_Screen.InvalidateAll();
    ScreenTarget none;
    EXPECT_EQ(m_Screen.Render(1, none), -1);
    std::vector<uint8_t> bytes(64 * 48 * 4);
    ScreenTarget odd{bytes.data(), 64, 48, 5, 0};
    EXPECT_EQ(m_Screen.Render(1, odd), -1);
    // A row needs 64 x 4 = 256 bytes, so a row length of 10 cannot hold it.
    ScreenTarget narrow{bytes.data(), 64, 48, 4, 10};
    EXPECT_EQ(m_Screen.Render(1, narrow), -1);
    EXPECT_FALSE(m_Screen.InitBuffers(32, 0, 10));
    EXPECT_FALSE(m_Screen.InitBuffers(32, CScreen::kMaxViewSide + 1, 10));
    // Neither side exceeds its own limit here, yet the two together are refused. A refused size
    // leaves the 64 x 48 view in place.
    EXPECT_FALSE(m_Screen.InitBuffers(32, CScreen::kMaxViewSide, CScreen::kMaxViewSide));
    EXPECT_EQ(m_Screen.GetWidth(), 64);
}

TEST_F(ScreenTest, ItemQueriesOnMissingLayersAnswerSafely)
{
    EntityTransform transform;
    EXPECT_EQ(m_Screen.AddItem(5, 1, &transform, 1.0, 1, nullptr), 0u);
    EXPECT_EQ(m_Screen.AddItem(-1, 1, &transform, 1.0, 1, nullptr), 0u);
    EXPECT_EQ(m_Screen.GetItemZOrder(5, 1), CScreen::kNoLayerZOrder);
    EXPECT_EQ(m_Screen.GetItemOwner(7, 1), 0);
    // These two return nothing, so the test only requires that they come back from a missing
    // layer.
    m_Screen.RemoveItem(9, 1);
    m_Screen.UpdateItem(9, 1, 1, 1.0, &transform);
    EXPECT_EQ(m_Screen.GetLayer(5), nullptr);
}

TEST_F(ScreenTest, HitTestsRunFromTheTopLayerDown)
{
    EntityTransform low, high;
    low.sceneX = high.sceneX = 20;
    low.sceneY = high.sceneY = 20;
    low.width = high.width = low.height = high.height = 10;
    // The lower layer gets the greater z-order on purpose: the layer decides first, so owner 8
    // wins over owner 7 once its item is hit-testable. Before that the test passes through to the
    // item below.
    low.zOrder = 50;
    high.zOrder = 1;
    const uint32_t a = m_Screen.AddItem(1, 7, &low, 1.0, 1, nullptr);
    const uint32_t b = m_Screen.AddItem(3, 8, &high, 1.0, 1, nullptr);
    m_Screen.SetItemHitTestable(1, a, true);
    EXPECT_EQ(m_Screen.HitTest(20, 20), 7);
    m_Screen.SetItemHitTestable(3, b, true);
    EXPECT_EQ(m_Screen.HitTest(20, 20), 8);
    EXPECT_EQ(m_Screen.HitTest(40, 40), 0);
}

TEST_F(ScreenTest, CapturedBackgroundKeepsWhatTheTargetShowed)
{
    m_Screen.InitBuffers(16, 64, 48);
    m_Screen.SetBackgroundMode(1);
    TargetBuffer out(64, 48, 2);
    // Fills the target with 0xF800, pure red, low byte first. Mode 1 takes its background from
    // these pixels, so they must be there before Render.
    for (size_t i = 0; i < out.bytes.size(); i += 2) {
        out.bytes[i] = 0x00;
        out.bytes[i + 1] = 0xF8;
    }
    CEntity* plane = MakePlane(10, 10, 4, 4);
    ASSERT_TRUE(CPlaneEntity::Create(*plane, 4, 4, 0, 0xFFFFFF));
    ASSERT_NE(plane->AttachToScreen(m_Screen, 1), 0u);
    m_Screen.InvalidateAll();
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(out.Pixel16(40, 40), 0xF800);
    EXPECT_EQ(out.Pixel16(10, 10), 0xFFFF);
}

TEST_F(ScreenTest, OverlayPictureIsDrawnOneCellLargeInTheMiddle)
{
    const int32_t under = RegisterPositionPicture(m_Resources, "under", 16, 12);
    const int32_t over = RegisterPositionPicture(m_Resources, "over", 4, 4);
    EXPECT_EQ(m_Screen.SetOverlayPicture(over, 0, 0, 4, 4), 0) << "no background picture yet";
    ASSERT_EQ(m_Screen.SetBackgroundPicture(under, 0, 0, 16, 12, 0), 999999);
    ASSERT_EQ(m_Screen.SetOverlayPicture(over, 0, 0, 4, 4), 999999);
    m_Screen.SetBackgroundMode(5);
    TargetBuffer out(64, 48, 4);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(out.Pixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(out.Pixel32(63, 47), 0xFF000000u | 15u << 8 | 11u);
    // The overlay is stretched to one cell (16 x 12) centred on (32, 24): its corner at (24, 18).
    EXPECT_EQ(out.Pixel32(24, 18), 0xFF000000u);
    // Offset (15, 11) in the 16 x 12 cell maps to 15 x 4 / 16 = 3 and 11 x 4 / 12 = 3, the
    // overlay's last pixel. One step further, at (40, 30), the picture beneath shows (10, 7)
    // again.
    EXPECT_EQ(out.Pixel32(39, 29), 0xFF000000u | 3u << 8 | 3u);
    EXPECT_EQ(out.Pixel32(40, 30), 0xFF000000u | 10u << 8 | 7u);
}

TEST_F(ScreenTest, TiledBackgroundRepeatsThePictureCells)
{
    const int32_t id = RegisterPositionPicture(m_Resources, "tiles", 16, 8);
    m_Screen.SetBackgroundMode(3);
    // Cells of 8 x 8, eight across and six down, fill the 64 x 48 view. The picture holds only
    // two, so the third column starts over with the first.
    ASSERT_EQ(m_Screen.SetBackgroundTiles(id, 8, 8, 8, 6), 999999);
    TargetBuffer out(64, 48, 4);
    ASSERT_EQ(m_Screen.Render(1, out.target), 0);
    EXPECT_EQ(out.Pixel32(1, 2), 0xFF000000u | 1u << 8 | 2u);
    EXPECT_EQ(out.Pixel32(9, 2), 0xFF000000u | 9u << 8 | 2u) << "second cell";
    EXPECT_EQ(out.Pixel32(17, 2), 0xFF000000u | 1u << 8 | 2u) << "the cells wrap round";
    // A cell without width, or one wider than the 16-pixel picture, is refused with 0.
    EXPECT_EQ(m_Screen.SetBackgroundTiles(id, 0, 8, 1, 1), 0);
    EXPECT_EQ(m_Screen.SetBackgroundTiles(id, 32, 8, 1, 1), 0);
}

}  // namespace
