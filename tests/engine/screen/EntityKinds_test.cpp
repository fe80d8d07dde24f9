// The entity kinds: image frames and delays, plane canvases, particle emission, mirrors,
// point sets, callback lists and keyframe playback, and how the screen draws each.
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/EntityCallbackList.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/KeyframeEntity.h"
#include "engine/screen/MirrorEntity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/PointSetEntity.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"
#include "engine/text/TextRenderer.h"
#include "platform/Random.h"
#include "tests/engine/support/ConstantRandom.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <map>
#include <memory>
#include <vector>

namespace {

// A 32-bit picture of one colour (B, G, R, A bytes of pixel), frames stacked, with delays.
int32_t RegisterPicture(CResourceManager& resources, const char* name, int width, int height, int frames,
                        uint32_t pixel, std::vector<int32_t> delays = {})
{
    // The generator ignores its coordinates, so all frames look alike; tests tell them apart by
    // the delay returned or by the record's source position.
    return RegisterTestPicture(resources, name, width, height, frames, [pixel](int32_t, int32_t) { return pixel; },
                               std::move(delays));
}

// The fixture owns the entities and is also the registry they are given, so an id is looked up in
// the same map that Make fills. Tests build entities with Make, attach them to m_Screen and read
// the drawn result through RenderPixel.
class EntityKindsTest : public ::testing::Test, public CEntityRegistry
{
protected:
    // The buffer size has to agree with m_Target and with the row length of 64 that RenderPixel
    // uses.
    EntityKindsTest() : m_Screen(&m_Resources) { m_Screen.InitBuffers(32, 64, 48); }

    // An id that was erased gives null, which is how a test sees that an entity is gone.
    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    CEntity& Make(int32_t type, int32_t x = 20, int32_t y = 20, int32_t width = 8, int32_t height = 8)
    {
        // Ids start at 1. A std::map keeps its elements in place on insertion, so a test can hold
        // the references of several Make calls at once.
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(type);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("kind", x, y, width, height, 0.0, 10, true, 1.0);
        return entity;
    }

    // Each call draws one frame, one tick later than the last. The target bytes are kept between
    // calls, so a pixel that the screen does not repaint still shows the earlier frame.
    uint32_t RenderPixel(int x, int y)
    {
        m_Screen.Render(++m_Now, m_Target);
        uint32_t value;
        std::memcpy(&value, m_Bytes.data() + (size_t(y) * 64 + size_t(x)) * 4, 4);
        return value;
    }

    // The order of these members matters. The screen is given the resources, so they are built
    // first, and the entities are destroyed before the screen that they may be attached to.
    CResourceManager m_Resources;
    CScreen m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
    uint32_t m_Now = 100;
    std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(64 * 48 * 4);
    // Holds a raw pointer into m_Bytes, so m_Bytes must be declared before it and must not be
    // resized.
    ScreenTarget m_Target{m_Bytes.data(), 64, 48, 4, 0};
};

TEST_F(EntityKindsTest, SetFrame_WrapsRoundTheFrameCount)
{
    const int32_t id = RegisterPicture(m_Resources, "three", 10, 12, 3, 0xFF0000FF, {10, 20, 30});
    CEntity& image = Make(CImageEntity::kTypeCode);
    ASSERT_TRUE(CImageEntity::SetImage(image, id, 0, 0, 10, 12, 0xFF00FF, &m_Resources));
    EXPECT_EQ(CImageEntity::GetFrameCount(image), 3);
    // The return value is the delay of the frame chosen: 7 wraps to 7 % 3 = 1, whose delay is 20.
    EXPECT_EQ(CImageEntity::SetFrame(image, 7), 20);
    EXPECT_EQ(CImageEntity::GetFrame(image), 1);
    // Frames are stacked downwards in the picture, so frame 1 starts one frame height down, at row
    // 12.
    EXPECT_EQ(CImageEntity::Record(image)->sourceTop, 12);
    // -1 wraps to the last frame, 2, with delay 30. A plain remainder would stay negative here.
    // The next frame then wraps from 2 to 0.
    EXPECT_EQ(CImageEntity::SetFrame(image, -1), 30);
    EXPECT_EQ(CImageEntity::NextFrame(image), 10);
    EXPECT_EQ(CImageEntity::GetFrame(image), 0);
}

TEST_F(EntityKindsTest, SetFrameAtTime_PicksTheFrameByItsRunningDelays)
{
    const int32_t id = RegisterPicture(m_Resources, "timed", 4, 4, 3, 0xFF0000FF, {100, 200, 300});
    CEntity& image = Make(CImageEntity::kTypeCode);
    CImageEntity::SetImage(image, id, 0, 0, 4, 4, 0xFF00FF, &m_Resources);
    // Starting on frame 2 makes the next call a real change of frame, since a call that keeps the
    // frame returns 0.
    CImageEntity::SetFrame(image, 2);
    // The time wraps round the total of 600: 650 becomes 50, which falls in frame 0 (0 to 99), so
    // its delay of 100 is returned.
    EXPECT_EQ(CImageEntity::SetFrameAtTime(image, 650), 100);
    EXPECT_EQ(CImageEntity::GetFrame(image), 0);
    EXPECT_EQ(CImageEntity::SetFrameAtTime(image, 650), 0) << "no change";
    EXPECT_EQ(CImageEntity::SetFrameAtTime(image, 0), 0);
    // 350 lies past the first two delays, 100 + 200 = 300, so frame 2 is chosen and its delay
    // returned.
    EXPECT_EQ(CImageEntity::SetFrameAtTime(image, 350), 300);
    EXPECT_EQ(CImageEntity::GetTotalDuration(image), 600);
    // The end frame is not counted: frames 0 and 1 give 100 + 200. An end of 3 is no frame of this
    // picture and gives 0.
    EXPECT_EQ(CImageEntity::GetDurationBetween(image, 0, 2), 300);
    EXPECT_EQ(CImageEntity::GetDurationBetween(image, 0, 3), 0);
    EXPECT_EQ(CImageEntity::GetFrameDelay(image, 1), 200);
}

TEST_F(EntityKindsTest, ImageFramesWithoutDelaysOrPicture)
{
    const int32_t id = RegisterPicture(m_Resources, "plain", 4, 4, 2, 0xFF0000FF);
    CEntity& image = Make(CImageEntity::kTypeCode);
    CImageEntity::SetImage(image, id, 0, 0, 4, 4, 0xFF00FF, &m_Resources);
    // A picture without delays still reports 100 for a frame, but that value does not form a time
    // line for SetFrameAtTime.
    EXPECT_EQ(CImageEntity::GetFrameDelay(image, 0), 100);
    EXPECT_EQ(CImageEntity::SetFrameAtTime(image, 50), 0) << "no time line";
    CEntity& missing = Make(CImageEntity::kTypeCode);
    // An id with no picture is accepted. The image then has 0 frames, so there is nothing to wrap
    // round and the frame calls must return 0 instead of dividing by the count.
    ASSERT_TRUE(CImageEntity::SetImage(missing, 4242, 0, 0, 4, 4, 0xFF00FF, &m_Resources));
    EXPECT_EQ(CImageEntity::GetFrameCount(missing), 0);
    EXPECT_EQ(CImageEntity::SetFrame(missing, 3), 0);
    EXPECT_EQ(CImageEntity::GetFrameDelay(missing, 0), 0);
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    // The entity was made as a plane, and SetImage refuses an entity of another kind.
    EXPECT_FALSE(CImageEntity::SetImage(plane, id, 0, 0, 4, 4, 0xFF00FF, &m_Resources));
}

TEST_F(EntityKindsTest, PlaneClearsToZeroOnlyWhenTheBackgroundIsTheTransparentColour)
{
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    ASSERT_TRUE(CPlaneEntity::Create(plane, 6, 4, 0, 0xFF00FF));
    EXPECT_EQ(plane.GetWidth(), 6);
    EXPECT_EQ(CPlaneEntity::Record(plane)->Pixels()[0], 0u);
    CPlaneEntity::SetBackgroundColour(plane, 0x332211);
    // Colours are given with red in the low byte and pixels hold it in the third, so 0x332211
    // becomes 0x112233 with full alpha. Index 23 is the last of 6 * 4 pixels, which shows that the
    // fill reaches the end.
    EXPECT_EQ(CPlaneEntity::Record(plane)->Pixels()[23], 0xFF112233u);
    EXPECT_FALSE(CPlaneEntity::Create(plane, 0, 4, 0, 0));
    EXPECT_FALSE(CPlaneEntity::Create(plane, 70000, 4, 0, 0));
    EXPECT_EQ(CPlaneEntity::Record(plane)->Width(), 6) << "a refused size keeps the old canvas";
}

TEST_F(EntityKindsTest, PlanePixelsBordersAndColourReplacement)
{
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    CPlaneEntity::Create(plane, 4, 3, 0, 0x000000);
    CPlaneEntity::DrawBorder(plane, 0x0000FF);
    // This span describes the 4 x 3 canvas. It serves until the resize below, after which the
    // pixels are fetched from the record again.
    std::span<uint32_t> pixels = CPlaneEntity::Record(plane)->Pixels();
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // Index 3 + 4 * 2 = 11 is the bottom right corner. Index 5, checked next, is inside the border
    // and keeps the background.
    EXPECT_EQ(pixels[3 + 4 * 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[1 + 4 * 1], 0xFF000000u);
    // Both positions are outside the canvas. Without a range check x = 4 would land on index 4,
    // the first pixel of the second row, and x = -1 would write before the canvas.
    CPlaneEntity::SetPixel(plane, 4, 0, 0x00FF00);
    CPlaneEntity::SetPixel(plane, -1, 0, 0x00FF00);
    // The result tells whether a pixel was replaced: here the 10 border pixels go from red to
    // green.
    EXPECT_TRUE(CPlaneEntity::ReplaceColour(plane, 0x0000FF, 0x00FF00));
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    // Nothing of the first colour is left, and a colour replaced by itself changes nothing.
    EXPECT_FALSE(CPlaneEntity::ReplaceColour(plane, 0x0000FF, 0x123456));
    EXPECT_FALSE(CPlaneEntity::ReplaceColour(plane, 0x00FF00, 0x00FF00));
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    CPlaneEntity::ResizeCanvas(plane, 8, 6);
    EXPECT_EQ(CPlaneEntity::Record(plane)->Width(), 8);
    EXPECT_EQ(CPlaneEntity::Record(plane)->Pixels()[0], 0xFF00FF00u);
    EXPECT_EQ(plane.GetDrawable()->height, 6);
}

TEST_F(EntityKindsTest, PlaneDrawTextTurnsKeyColouredPixelsTransparent)
{
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    CPlaneEntity::Create(plane, 4, 4, 0, 0x000000);
    std::span<uint32_t> pixels = CPlaneEntity::Record(plane)->Pixels();
    // Opaque, in the colour that marks transparency. The key pass after a draw clears its alpha
    // and keeps its colour bytes, while its black neighbour stays opaque.
    pixels[5] = 0xFFFF00FF;
    CPlaneEntity::DrawText(plane, 0, 0, "");
    EXPECT_EQ(pixels[5], 0x00FF00FFu);
    EXPECT_EQ(pixels[6], 0xFF000000u);
}

// A picture of random pixels, a quarter of them of the key's colour at random alpha values, as a
// 32-bit picture with the given flags or with an own palette (index, and alpha with PictureAlpha).
int32_t RegisterRandomPicture(CResourceManager& resources, const char* name, int32_t width, int32_t height,
                              uint32_t flags, bool palettised, std::mt19937& random)
{
    // The sums overflow on purpose of the mask: the alpha byte comes out as 00, 7E, 7F, FE or FF,
    // so clear, half clear and nearly opaque pixels all occur.
    auto colour = [&]() -> uint32_t {
        const uint32_t alpha = uint32_t(random() % 3) * 0x7F800000u + (random() % 2 ? 0xFF000000u : 0);
        return (random() % 4 == 0 ? 0xFF00FFu : uint32_t(random()) & 0xFFFFFFu) | (alpha & 0xFF000000u);
    };
    const int32_t id = RegisterTestPicture(resources, name, width, height, 1, [&](int32_t, int32_t) { return colour(); });
    // The registered picture is changed in place, so this has to happen before anything draws it.
    PictureInfo* picture = resources.GetEntry(id)->picture.get();
    picture->flags |= flags;
    picture->key = 0xFF00FF;
    if (palettised) {
        // With PictureAlpha each pixel takes two bytes, an index and an alpha value; without it,
        // the index alone. The size below follows from this.
        const int bytes = (flags & PictureAlpha) ? 2 : 1;
        picture->flags |= PictureOwnPalette;
        picture->ownPalette = std::make_unique<uint8_t[]>(kPaletteBytes);
        for (size_t i = 0; i < kPaletteBytes; ++i)
            picture->ownPalette[i] = uint8_t(random());
        // Entries are three bytes long, so entry 1 starts at byte 3. It is set after the random
        // fill, which would otherwise overwrite it.
        picture->ownPalette[3] = 0xFF;  // index 1: the key's colour
        picture->ownPalette[4] = 0x00;
        picture->ownPalette[5] = 0xFF;
        picture->key = 7;
        picture->size = uint32_t(width * height * bytes);
        picture->pixels = std::make_unique<uint8_t[]>(picture->size);
        // About two fifths of the bytes are 1, the index of the key's colour, and the others lie
        // between 0 and 8. The transparent colour therefore reaches the canvas often, even from a
        // picture that is not keyed.
        for (uint32_t i = 0; i < picture->size; ++i)
            picture->pixels[i] = uint8_t(random() % 3 == 0 ? 1 : random() % 9);
        picture->paletteCount = 256;
    }
    return id;
}

// Every draw into a plane is followed by the key pass over only what it changed, four pixels at
// a time; the result must be what a plain pass over the whole canvas after each draw gives.
TEST_F(EntityKindsTest, PlaneDrawsKeyWhatTheyChangeAsAWholeCanvasPassWould)
{
    std::mt19937 random(77);
    // Both limits are included, so an index into a list needs its size minus 1.
    auto pick = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    struct PictureKind
    {
        uint32_t flags;
        bool palettised;
    };
    const PictureKind kinds[] = {{0, false}, {PictureKeyed, false}, {PictureAlpha, false}, {0, true},
                                 {PictureAlpha, true}, {PictureKeyed, true}};
    std::vector<int32_t> pictures;
    // Six kinds in three sizes, 3 x 2, 8 x 6 and 13 x 10. The widths are below four, a multiple of
    // four and neither, which tries the ends of a pass that takes four pixels at a time.
    for (size_t k = 0; k < std::size(kinds); ++k)
        for (int size = 0; size < 3; ++size)
            pictures.push_back(RegisterRandomPicture(m_Resources, ("random" + std::to_string(k) + "_" + std::to_string(size)).c_str(),
                                                     3 + 5 * size, 2 + 4 * size, kinds[k].flags, kinds[k].palettised,
                                                     random));
    CTextRenderer renderer;
    ASSERT_TRUE(renderer.Init(std::make_unique<CBoxGlyphSource>(200)));
    CTextRenderer solidRenderer;
    ASSERT_TRUE(solidRenderer.Init(std::make_unique<CBoxGlyphSource>(255)));

    // The plane under test, and one that also gets the whole-canvas pass after every draw.
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    CEntity& reference = Make(CPlaneEntity::kTypeCode);
    ASSERT_TRUE(CPlaneEntity::Create(plane, 24, 16, 0, 0x000000));
    ASSERT_TRUE(CPlaneEntity::Create(reference, 24, 16, 0, 0x000000));
    // The list holds the key colour, the key colour with a stray bit above its three bytes, and
    // one that misses the key by a single step of blue, which must not be keyed.
    const uint32_t colours[] = {0xFF00FF, 0x01FF00FF, 0x0000FF, 0x123456, 0x000000, 0xFE00FF};
    auto colour = [&] { return colours[pick(0, int32_t(std::size(colours)) - 1)]; };
    const char* texts[] = {"ab", "x", "\xD6\xD0\xCE\xC4", "a b\nc", "<c=#ff00ff>k</c>w", ""};

    // The canvases are not reset between steps, so each operation meets whatever the earlier ones
    // left, and a difference shows at the first step that causes it.
    for (int step = 0; step < 3000; ++step) {
        const int action = pick(0, 12);
        // Every random value must be picked before this is called. A pick inside the operation
        // would run once for each plane and give the two different arguments.
        auto both = [&](auto&& operation) {
            operation(plane);
            operation(reference);
        };
        bool drew = true;
        if (action <= 4) {
            const int32_t id = pictures[size_t(pick(0, int32_t(pictures.size()) - 1))];
            // The ranges pass all four edges of the 24 x 16 canvas, so images are clipped on each
            // side or miss the canvas altogether.
            const int32_t x = pick(-20, 30), y = pick(-15, 20);
            const int32_t left = pick(0, 3), top = pick(0, 3), width = pick(0, 14), height = pick(0, 12);
            // Half of the draws keep the source size and the rest stretch it by -6 to 5. A width
            // of 2 can thus ask for a box of -4, the refused case below.
            const int32_t boxWidth = pick(0, 1) == 0 ? width + pick(-6, 5) : width;
            const int32_t boxHeight = pick(0, 1) == 0 ? height + pick(-6, 5) : height;
            // 0.0 is listed three times so that half of the draws are not rotated; alpha 1.0 is
            // weighted in the same way.
            const double angles[] = {0.0, 0.0, 0.0, 30.0, 90.0, -145.5};
            const double alphas[] = {1.0, 1.0, 0.5, 0.0};
            const double angle = angles[pick(0, 5)], alpha = alphas[pick(0, 3)];
            const uint32_t matte = pick(0, 2) == 0 ? 0x00FF00u : 0xFF00FFu;
            drew = boxWidth >= 0 && boxHeight >= 0;  // a negative size returns before any pass
            both([&](CEntity& target) {
                CPlaneEntity::DrawImage(target, x, y, id, left, top, width, height, boxWidth, boxHeight, angle, alpha,
                                        matte, &m_Resources);
            });
        } else if (action <= 7) {
            CTextRenderer& chosen = pick(0, 1) ? renderer : solidRenderer;
            const int32_t size = pick(4, 12), x = pick(-10, 26), y = pick(-8, 18);
            const uint32_t textColour = colour();
            const char* text = texts[pick(0, int32_t(std::size(texts)) - 1)];
            both([&](CEntity& target) {
                // With false the plane keeps its own font, which the next two calls then set, so
                // the size and colour do not depend on what the shared renderer had selected.
                CPlaneEntity::AttachTextRenderer(target, &chosen, false);
                CPlaneEntity::SetFont(target, size, 400, "box");
                CPlaneEntity::SetTextColour(target, textColour);
                CPlaneEntity::DrawText(target, x, y, text);
            });
        } else {
            // These operations run no key pass, so the reference gets none either. Pixels of the
            // key colour that they leave stay opaque until the next draw, and the plane must then
            // find them even outside the area drawn.
            drew = false;
            const int32_t x = pick(-1, 30), y = pick(-1, 20);
            const uint32_t first = colour(), second = colour();
            const int which = pick(0, 7);
            const int32_t width = pick(10, 30), height = pick(8, 20);
            const uint32_t transparent = pick(0, 3) == 0 ? 0x0000FFu : 0xFF00FFu;
            both([&](CEntity& target) {
                CPlaneRecord& record = *CPlaneEntity::Record(target);
                switch (which) {
                case 0:
                    CPlaneEntity::SetPixel(target, x, y, first);
                    break;
                case 1:
                    CPlaneEntity::ReplaceColour(target, first, second);
                    break;
                case 2:
                    CPlaneEntity::SetBackgroundColour(target, first);
                    break;
                case 3:
                    CPlaneEntity::DrawBorder(target, first);
                    break;
                case 4:
                    // A caller that writes the canvas itself.
                    if (x < record.Width() && y < record.Height() && x >= 0 && y >= 0)
                        record.Pixels()[size_t(y * record.Width() + x)] = 0xFF000000u | ColourToPixel(first);
                    break;
                case 5:
                    // A new key can match pixels that have been on the canvas for many steps, so
                    // the next draw has to key them wherever they are.
                    record.transparentColour = transparent;
                    break;
                case 6:
                    CPlaneEntity::ResizeCanvas(target, width, height);
                    break;
                default:
                    CPlaneEntity::AttachTextRenderer(target, &solidRenderer, false);
                    // The width picked above only serves to choose one of the first four texts;
                    // the canvas takes its size from the text.
                    CPlaneEntity::FitCanvasToText(target, texts[width % 4]);
                    break;
                }
            });
        }
        if (drew) {
            // What the key pass does, written plainly.
            CPlaneRecord& record = *CPlaneEntity::Record(reference);
            // Only the three colour bytes are compared, and the key is stored with alpha 0: both
            // 0xFFFF00FF and 0x7FFF00FF become 0x00FF00FF.
            const uint32_t key = ColourToPixel(record.transparentColour) & 0x00FFFFFFu;
            for (uint32_t& pixel : record.Pixels())
                if ((pixel & 0x00FFFFFFu) == key)
                    pixel = key;
        }
        // Read through const records: taking the writable pixels would end a plane's one-colour
        // state, which is compared below as well.
        const CPlaneRecord& tested = *CPlaneEntity::Record(plane);
        const CPlaneRecord& expected = *CPlaneEntity::Record(reference);
        const std::span<const uint32_t> got = tested.Pixels(), want = expected.Pixels();
        ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << "step " << step << " action " << action;
        ASSERT_EQ(tested.IsSolid(), expected.IsSolid()) << "step " << step << " action " << action;
    }
}

TEST_F(EntityKindsTest, PlaneDrawImagePaintsIntoTheCanvas)
{
    const int32_t id = RegisterPicture(m_Resources, "red", 4, 4, 1, 0xFFFF0000);
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    CPlaneEntity::Create(plane, 8, 8, 0, 0xFF00FF);
    CPlaneEntity::DrawImage(plane, 2, 2, id, 0, 0, 4, 4, 4, 4, 0.0, 1.0, 0xFF00FF, &m_Resources);
    std::span<uint32_t> pixels = CPlaneEntity::Record(plane)->Pixels();
    // The position is the image's top left corner: 4 x 4 pixels at (2, 2) cover 2 to 5 in each
    // direction. Pixel (6, 6) is just outside and keeps the cleared value 0.
    EXPECT_EQ(pixels[2 * 8 + 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[5 * 8 + 5], 0xFFFF0000u);
    EXPECT_EQ(pixels[6 * 8 + 6], 0u);
    // No picture has this id; the call just has to return.
    CPlaneEntity::DrawImage(plane, 0, 0, 9999, 0, 0, 4, 4, 0, 0, 0.0, 1.0, 0xFF00FF, &m_Resources);
}

TEST_F(EntityKindsTest, ParticleEmitterEmitsOnePerIntervalPassed)
{
    platform::FakeRandom random(7);
    // The emitter's random values come from this source while the scope lasts, so the run does not
    // depend on the platform's generator.
    platform::ScopedRandomSource scoped(random);
    const int32_t id = RegisterPicture(m_Resources, "spark", 4, 4, 1, 0xFFFFFFFF);
    CEntity& emitter = Make(CParticleEntity::kTypeCode, 30, 30);
    ASSERT_TRUE(CParticleEntity::Create(emitter, id, 0, 0, 4, 4, &m_Resources));
    CParticleEntity::SetEmission(emitter, 10, 50, nullptr);
    // The start time is set by hand so that the count follows from the numbers alone: 1170 - 1000
    // = 170 holds three whole intervals of 50, and 10 - 3 = 7 remain to be emitted.
    CParticleEntity::Record(emitter)->lastEmission = 1000;
    EXPECT_EQ(CParticleEntity::Step(emitter, 1170), 3);
    EXPECT_EQ(CParticleEntity::Record(emitter)->toEmit, 7);
    EXPECT_EQ(CParticleEntity::Record(emitter)->particles[0].originX, 30);
    CParticleEntity::SetEmission(emitter, 1, 0, nullptr);
    // An interval of 0 would be a division by zero when intervals are counted; it is replaced by a
    // very long one. Setting the emission also drops the particles that were alive.
    EXPECT_EQ(CParticleEntity::Record(emitter)->interval, 1000000u);
    EXPECT_EQ(CParticleEntity::GetLiveCount(emitter), 0);
}

TEST_F(EntityKindsTest, ParticlesDieAndTheirLastAreaIsRedrawn)
{
    const int32_t id = RegisterPicture(m_Resources, "spark", 4, 4, 1, 0xFFFFFFFF);
    CEntity& emitter = Make(CParticleEntity::kTypeCode, 30, 30);
    CParticleEntity::Create(emitter, id, 0, 0, 4, 4, &m_Resources);
    ASSERT_NE(emitter.AttachToScreen(m_Screen, 1), 0u);
    // The particle has no offset or speed, so it is drawn at the emitter's own place. Its life of
    // 2 lasts through one update (2 to 1) and ends at the second (1 to 0).
    CParticleEntity::SetCallbacks(
        emitter, [](CParticleParams*) { return Particle{0, 0, 0, 0, 0.0, 1.0, 2, 0, 0}; },
        [](Particle& particle, CParticleParams*) { return --particle.life > 0; });
    CParticleEntity::SetEmission(emitter, 1, 10, nullptr);
    CParticleEntity::Record(emitter)->lastEmission = 0;
    m_Screen.SetBackgroundColour(0, 0);
    // A first frame is drawn before any particle exists, so the later checks depend on the emitter
    // marking its area for redrawing.
    RenderPixel(0, 0);
    // Two intervals of 10 have passed, but just one particle was left to emit, and that limit
    // decides.
    EXPECT_EQ(CParticleEntity::Step(emitter, 20), 1);
    EXPECT_EQ(RenderPixel(30, 30), 0xFFFFFFFFu);
    EXPECT_EQ(CParticleEntity::Step(emitter, 21), 0);
    EXPECT_EQ(CParticleEntity::Record(emitter)->toEmit, 0);
    // The target keeps its bytes between frames, so a particle whose area was not marked on its
    // death would still show here.
    EXPECT_EQ(RenderPixel(30, 30), 0xFF000000u) << "the last particle is painted over";
}

TEST_F(EntityKindsTest, DefaultParticlesFadeWithTheirLife)
{
    Particle particle{0, 0, 0, 0, 0.0, 1.0, 100, 2, -1};
    EXPECT_TRUE(DefaultUpdateParticle(particle, nullptr));
    EXPECT_EQ(particle.offsetX, 2);
    EXPECT_EQ(particle.offsetY, -1);
    EXPECT_DOUBLE_EQ(particle.alpha, 1.0);
    // The update that uses up the last life reports false, which tells the emitter to drop the
    // particle.
    particle.life = 1;
    EXPECT_FALSE(DefaultUpdateParticle(particle, nullptr));

    CRandomParticleParams params;
    params.life = 50;
    Particle rising{0, 0, 0, 0, 0.0, 1.0, 25, 3, 2};
    EXPECT_TRUE(StepParticle(rising, &params));
    // In this update speedX is the speed of the rise and speedY what it gains each step: 3 + 2 =
    // 5, and the particle moves up by that new speed, to offsetY -5.
    EXPECT_EQ(rising.speedX, 5);
    EXPECT_EQ(rising.offsetY, -5);
    // Alpha is the life before this step over the life in the parameters: 25 / 50.
    EXPECT_DOUBLE_EQ(rising.alpha, 0.5);
}

TEST_F(EntityKindsTest, RandomParticlesOfTheGameTakeEachValueFromItsRange)
{
    CConstantRandom random(27);  // 27 % 10 = 7, 27 % 100 = 27, 27 % 1 = 0
    platform::ScopedRandomSource scoped(random);
    CRandomParticleParams params;  // spread 10 x 10, life 100, speed ranges 10 and 1
    Particle particle = NewRandomParticle(&params);
    // The spread is centred on the emitter: the remainder 7 less half of the spread of 10 gives 2.
    EXPECT_EQ(particle.originX, 7 - 5);
    EXPECT_EQ(particle.originY, 7 - 5);
    // Life and speeds are the remainder plus 1, so they cannot start at 0: 27 % 100 + 1 = 28, 27 %
    // 10 + 1 = 8 and 27 % 1 + 1 = 1.
    EXPECT_EQ(particle.life, 28);
    EXPECT_EQ(particle.speedX, 8);
    EXPECT_EQ(particle.speedY, 1);
    EXPECT_DOUBLE_EQ(particle.alpha, 1.0);
    // Without parameters the same default ranges apply.
    Particle defaults = NewRandomParticle(nullptr);
    EXPECT_EQ(defaults.life, particle.life);
    EXPECT_EQ(defaults.speedX, particle.speedX);

    // A parameter of 0 leaves its field alone.
    params.spreadX = 0;
    params.speedRangeY = 0;
    params.spreadY = 4;
    Particle narrow = NewRandomParticle(&params);
    EXPECT_EQ(narrow.originX, 0);
    EXPECT_EQ(narrow.originY, 27 % 4 - 2);
    EXPECT_EQ(narrow.speedY, 0);

    // It rises ever faster, fading with the life the parameters give.
    params.life = 28;
    // First step: speedX 8 + 1 = 9, so offsetY is -9 and alpha 28 / 28. Second step: speedX 10,
    // offsetY -19 and alpha 27 / 28, because alpha is taken before the life is lowered.
    EXPECT_TRUE(StepParticle(particle, &params));
    EXPECT_EQ(particle.speedX, 9);
    EXPECT_EQ(particle.offsetY, -9);
    EXPECT_EQ(particle.life, 27);
    EXPECT_DOUBLE_EQ(particle.alpha, 1.0);
    EXPECT_TRUE(StepParticle(particle, &params));
    EXPECT_EQ(particle.offsetY, -19);
    EXPECT_DOUBLE_EQ(particle.alpha, 27.0 / 28.0);
}

TEST_F(EntityKindsTest, EngineParticleUpdatesMoveAsTheSameUpdateWrappedInACallback)
{
    const int32_t id = RegisterPicture(m_Resources, "spark", 4, 4, 1, 0xFFFFFFFF);
    struct Case
    {
        ParticleCreate create;
        bool (*update)(Particle&, CParticleParams*);
        bool randomParams;
    };
    // The second case gives the engine's functions null parameters, so their default ranges are
    // compared too.
    const Case cases[] = {{NewRandomParticle, StepParticle, true},
                          {NewRandomParticle, StepParticle, false},
                          {DefaultCreateParticle, DefaultUpdateParticle, false}};
    for (const Case& c : cases) {
        std::vector<Particle> runs[2];
        std::vector<int32_t> counts[2];
        for (int wrapped = 0; wrapped < 2; ++wrapped) {
            // Each run gets a new source with the same seed, so both draw the same random values
            // as long as they ask for them in the same order.
            platform::FakeRandom random(11);
            platform::ScopedRandomSource scoped(random);
            CEntity& emitter = Make(CParticleEntity::kTypeCode, 30, 30);
            ASSERT_TRUE(CParticleEntity::Create(emitter, id, 0, 0, 4, 4, &m_Resources));
            auto update = c.update;
            // The first run hands over the plain function, the second the same function inside a
            // lambda. The emitter can tell the function from an unknown callback, and both must
            // give the same particles.
            CParticleEntity::SetCallbacks(emitter, c.create,
                                          wrapped ? ParticleUpdate([update](Particle& p, CParticleParams* params) {
                                              return update(p, params);
                                          })
                                                  : ParticleUpdate(update));
            std::unique_ptr<CParticleParams> params;
            if (c.randomParams) {
                // Kept under its own type until life is set, since SetEmission takes the base
                // type. A life of 12 is short enough for particles to die during the run.
                auto given = std::make_unique<CRandomParticleParams>();
                given->life = 12;
                params = std::move(given);
            }
            CParticleEntity::SetEmission(emitter, 40, 10, std::move(params));
            CParticleEntity::Record(emitter)->lastEmission = 0;
            // The times go up by 15 against an interval of 10, so they do not fall on interval
            // borders. By the last one, 385, at most 38 particles are due, so the 40 allowed do
            // not run out.
            for (uint32_t now = 25; now < 400; now += 15) {
                counts[wrapped].push_back(CParticleEntity::Step(emitter, now));
                const std::vector<Particle>& live = CParticleEntity::Record(emitter)->particles;
                // The live particles are appended after every step, so the comparison covers each
                // state on the way, and their order, not just the end.
                runs[wrapped].insert(runs[wrapped].end(), live.begin(), live.end());
            }
        }
        // Two empty runs would also compare as equal.
        EXPECT_FALSE(runs[0].empty());
        EXPECT_EQ(counts[0], counts[1]);
        ASSERT_EQ(runs[0].size(), runs[1].size());
        for (size_t i = 0; i < runs[0].size(); ++i) {
            const Particle &a = runs[0][i], &b = runs[1][i];
            // Exact comparison of alpha is intended, as both runs must do the same arithmetic.
            ASSERT_TRUE(a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.originX == b.originX &&
                        a.originY == b.originY && a.alpha == b.alpha && a.life == b.life && a.speedX == b.speedX &&
                        a.speedY == b.speedY)
                << "particle " << i;
        }
    }
}

TEST_F(EntityKindsTest, PlaneFitsItsCanvasToTextMeasuredWithItsOwnFontThroughTheAttachedRenderer)
{
    CTextRenderer renderer;
    ASSERT_TRUE(renderer.Init(std::make_unique<CBoxGlyphSource>()));
    renderer.SelectFont(12, 400, "SimSun", 0, 0);
    const FontState before = renderer.GetState();
    CEntity& plane = Make(CPlaneEntity::kTypeCode);
    CPlaneEntity::Create(plane, 10, 10, 0, 0xFF00FF);  // its own font: size 10 / 2

    CPlaneEntity::AttachTextRenderer(plane, &renderer, false);
    CPlaneEntity::FitCanvasToText(plane, "abcd");
    // A letter is half the font size wide, rounded up: size 5 gives 3, and four letters 12. The
    // height is the size itself.
    EXPECT_EQ(CPlaneEntity::Record(plane)->Width(), 4 * 3);
    EXPECT_EQ(CPlaneEntity::Record(plane)->Height(), 5);
    EXPECT_EQ(plane.GetDrawable()->width, 12);

    // Taking the renderer's state: size 12, then a tag's size for the last letter. The tag
    // changes the plane's measure, never the shared renderer.
    CPlaneEntity::AttachTextRenderer(plane, &renderer, true);
    CPlaneEntity::FitCanvasToText(plane, "ab<size=20>c");
    // a and b at size 12 are 6 wide each and c at size 20 is 10, so the width is 22. The tallest
    // letter gives the height.
    EXPECT_EQ(CPlaneEntity::Record(plane)->Width(), 6 + 6 + 10);
    EXPECT_EQ(CPlaneEntity::Record(plane)->Height(), 20);
    EXPECT_EQ(renderer.GetState().size, before.size);

    // Drawing goes through the same renderer into the fitted canvas: the box glyphs cover it
    // column by column, and the key colour left around them turns transparent.
    CPlaneEntity::SetTextColour(plane, 0x0000FF);
    CPlaneEntity::DrawText(plane, 0, 0, "ab<size=20>c");
    const CPlaneRecord* record = CPlaneEntity::Record(plane);
    std::span<const uint32_t> pixels = record->Pixels();
    // Letters stand on the common bottom line, so the 12-pixel a fills rows 8 to 19 and leaves
    // rows 0 to 7 above it. Colour bytes alone are compared here.
    EXPECT_EQ(pixels[19 * 22 + 0] & 0x00FFFFFFu, 0x00FF0000u);   // a, on the bottom row
    EXPECT_EQ(pixels[0 * 22 + 0] >> 24, 0u);                      // above the 12-pixel a
    EXPECT_EQ(pixels[0 * 22 + 21] & 0x00FFFFFFu, 0x00FF0000u);   // the 20-pixel c is full height
    // Drawing used the plane's colour and the tag's size, so the renderer's own state has to be
    // put back afterwards.
    EXPECT_EQ(renderer.GetState().size, before.size);
    EXPECT_EQ(renderer.GetState().colour, before.colour);
}

TEST_F(EntityKindsTest, MirrorOfAMirrorIsRefused)
{
    const int32_t id = RegisterPicture(m_Resources, "face", 8, 8, 1, 0xFF00FF00);
    CEntity& source = Make(CImageEntity::kTypeCode, 10, 10);
    CImageEntity::SetImage(source, id, 0, 0, 8, 8, 0xFF00FF, &m_Resources);
    source.AttachToScreen(m_Screen, 1);
    source.SetAlpha(1.0);
    CEntity& mirror = Make(CMirrorEntity::kTypeCode, 40, 30, 2, 2);
    ASSERT_TRUE(CMirrorEntity::SetSource(mirror, &source, true));
    // The mirror was made 2 x 2 and takes the size of its source.
    EXPECT_EQ(mirror.GetWidth(), 8);
    CEntity& second = Make(CMirrorEntity::kTypeCode);
    // A mirror is not accepted as a source, so mirrors cannot form a chain or a ring. The refused
    // calls leave the second mirror without a drawable.
    EXPECT_FALSE(CMirrorEntity::SetSource(second, &mirror, false));
    EXPECT_FALSE(CMirrorEntity::SetSource(second, nullptr, false));
    EXPECT_EQ(second.GetDrawable(), nullptr);

    ASSERT_NE(mirror.AttachToScreen(m_Screen, 2), 0u);
    m_Screen.SetBackgroundColour(0, 0);
    EXPECT_EQ(RenderPixel(40, 30), 0xFF00FF00u) << "the source's picture at the mirror's place";
    EXPECT_EQ(RenderPixel(10, 10), 0xFF00FF00u);
}

TEST_F(EntityKindsTest, ScreenDrawsPlanesAndPointSets)
{
    CEntity& plane = Make(CPlaneEntity::kTypeCode, 10, 10);
    CPlaneEntity::Create(plane, 8, 8, 0, 0x0000FF);
    plane.AttachToScreen(m_Screen, 3);
    CEntity& points = Make(CPointSetEntity::kTypeCode, 40, 40, 64, 48);
    ASSERT_TRUE(CPointSetEntity::Setup(points));
    // The point is given in screen coordinates: it shows at (50, 40), not moved by the entity's
    // own position of (40, 40).
    CPointSetEntity::AddPoint(points, 50, 40, 0x00FF00);
    EXPECT_EQ(CPointSetEntity::GetPointCount(points), 1u);
    points.AttachToScreen(m_Screen, 1);
    m_Screen.SetBackgroundColour(0, 0);
    const uint32_t planePixel = RenderPixel(10, 10);
    // The canvas has an alpha channel: it is composited, within a step of its colour.
    EXPECT_GE((planePixel >> 16) & 0xFF, 0xFEu);
    EXPECT_EQ(planePixel & 0xFFFF, 0u);
    m_Screen.InvalidateAll();
    EXPECT_EQ(RenderPixel(50, 40), 0xFF00FF00u);
}

TEST_F(EntityKindsTest, SettingAKindUpAgainKeepsTheScreenItem)
{
    CEntity& plane = Make(CPlaneEntity::kTypeCode, 10, 10);
    CPlaneEntity::Create(plane, 8, 8, 0, 0x0000FF);
    const uint32_t handle = plane.AttachToScreen(m_Screen, 3);
    ASSERT_NE(handle, 0u);
    CPlaneEntity::Create(plane, 8, 8, 0, 0x00FF00);
    EXPECT_EQ(plane.GetItemHandle(), handle);
    // Setting the kind up again may give the entity a new drawable, and the screen's item must
    // follow it. An item left on the old one would draw freed data.
    EXPECT_EQ(m_Screen.FindItem(3, handle)->drawable, plane.GetDrawable());
    m_Screen.SetBackgroundColour(0, 0);
    const uint32_t pixel = RenderPixel(10, 10);
    EXPECT_GE((pixel >> 8) & 0xFF, 0xFEu);
    EXPECT_EQ(pixel & 0xFF00FF, 0u);
}

TEST_F(EntityKindsTest, CallbackListRunsItsCallbacksInOrderWhenFreed)
{
    std::vector<uint64_t> ran;
    CEntity& list = Make(CCallbackListEntity::kTypeCode);
    const CallbackEntry entries[] = {{1, [&](uint64_t v) { ran.push_back(v); }},
                                     {2, [&](uint64_t v) { ran.push_back(v); }}};
    ASSERT_TRUE(CCallbackListEntity::Setup(list, entries));
    // Setup stores the callbacks without running them.
    EXPECT_TRUE(ran.empty());
    // Each callback gets the value stored beside it. They write to the local vector, which is gone
    // when the fixture destroys its entities, so they have to run here and not a second time
    // later.
    list.Destroy();
    EXPECT_EQ(ran, (std::vector<uint64_t>{1, 2}));
}

TEST_F(EntityKindsTest, CallbackThatRemovesItsOwnEntityIsSafe)
{
    CEntity& list = Make(CCallbackListEntity::kTypeCode);
    // The id is copied because the callback needs it while the entity is being destroyed, and the
    // last check after the entity is gone.
    const int32_t id = list.GetId();
    bool ran = false;
    const CallbackEntry entries[] = {{0, [&](uint64_t) {
                                          ran = true;
                                          // Erasing the map entry destroys the entity inside its
                                          // own Destroy call. Destroy must therefore touch no
                                          // member after the callbacks have run, and the test does
                                          // not use list again either.
                                          m_Entities.erase(id);
                                      }}};
    CCallbackListEntity::Setup(list, entries);
    list.AttachToScreen(m_Screen, 1);
    list.Destroy();
    EXPECT_TRUE(ran);
    EXPECT_EQ(FindEntity(id), nullptr);
}

// Segments: 100 ms of two 50 ms frames, then 60 ms of one frame.
std::vector<KeyframeSegment> TwoSegments()
{
    // The last number of a segment is its length and equals the sum of its frames' delays, 50 + 50
    // here. Both segments together last 160.
    KeyframeSegment first{10, 10, {{1, 0, 0, 50}, {1, 10, 0, 50}}, 100};
    KeyframeSegment second{20, 20, {{2, 0, 0, 60}}, 60};
    return {first, second};
}

TEST(KeyframeStep_Test, WalksSegmentsAndFrames)
{
    // 60 falls in the second frame of the first segment, and 120 is 20 into the second segment.
    // 200 is past the end at 160, where the flags decide: stop with 0, stay on the last segment,
    // rewind with 1, or signal with 4096. Without the playing flag the result is 2 and the record
    // keeps its place.
    struct Case
    {
        uint32_t flags;
        uint32_t elapsed;
        int result;
        size_t segment;
        int32_t pictureId;
        int32_t sourceLeft;
    } cases[] = {
        {kKeyframePlaying, 0, 1, 0, 1, 0},
        {kKeyframePlaying, 60, 1, 0, 1, 10},
        {kKeyframePlaying, 120, 1, 1, 2, 0},
        {kKeyframePlaying, 200, 0, 1, 0, 0},
        {kKeyframePlaying | kKeyframeRepeatLast, 100000, 1, 1, 2, 0},
        {kKeyframePlaying | kKeyframeRewindAtEnd, 200, 1, 1, 0, 0},
        {kKeyframePlaying | kKeyframeRewindAtEnd | kKeyframeEndSignal, 200, 4096, 1, 0, 0},
        {0, 50, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that pictureId and sourceLeft are still 0 where the step
        // chooses no picture.
        CKeyframeRecord record;
        record.segments = TwoSegments();
        record.flags = c.flags;
        record.segmentStart = 1000;
        const int result = KeyframeStep(record, 1000 + c.elapsed);
        EXPECT_EQ(result, c.result) << c.flags << " at " << c.elapsed;
        EXPECT_EQ(record.segment, c.segment) << c.flags << " at " << c.elapsed;
        EXPECT_EQ(record.pictureId, c.pictureId) << c.flags << " at " << c.elapsed;
        EXPECT_EQ(record.sourceLeft, c.sourceLeft) << c.flags << " at " << c.elapsed;
    }
}

TEST(KeyframeStep_Test, ZeroLengthSegmentsAndZeroSpeedNeverHang)
{
    CKeyframeRecord record;
    // Repeating a segment of length 0 uses up no time, so a loop that waits for the elapsed time
    // to run out would not end. The step has to give up with 0 and no picture.
    record.segments = {KeyframeSegment{1, 1, {}, 0}};
    record.flags = kKeyframePlaying | kKeyframeRepeatLast;
    record.segmentStart = 5;
    EXPECT_EQ(KeyframeStep(record, 100), 0);
    EXPECT_FALSE(record.hasPicture);

    CKeyframeRecord stopped;
    stopped.segments = TwoSegments();
    stopped.flags = kKeyframePlaying;
    // At speed 0 no playing time passes, however late the step is called.
    stopped.speed = 0;
    EXPECT_EQ(KeyframeStep(stopped, 100), 0);

    CKeyframeRecord repeated;
    repeated.segments = TwoSegments();
    repeated.flags = kKeyframePlaying;
    repeated.repeatsLeft = 2;
    repeated.segmentStart = 1000;
    // The repeats belong to the segment: 250 holds two whole runs of the first segment, which use
    // up both repeats, and the remaining 50 is the start of its second frame.
    EXPECT_EQ(KeyframeStep(repeated, 1250), 1);
    EXPECT_EQ(repeated.repeatsLeft, 0);
    EXPECT_EQ(repeated.segment, 0u);
    EXPECT_EQ(repeated.sourceLeft, 10);
}

TEST_F(EntityKindsTest, KeyframedImageIsSteppedWhenDrawn)
{
    const int32_t one = RegisterPicture(m_Resources, "one", 20, 10, 1, 0xFF0000FF);
    CEntity& keyed = Make(CKeyframeEntity::kTypeCode, 20, 20, 10, 10);
    std::vector<KeyframeSegment> segments = {KeyframeSegment{10, 10, {{one, 0, 0, 1000}}, 1000}};
    // The test never calls KeyframeStep itself; with this flag, drawing the entity has to choose
    // the picture.
    ASSERT_TRUE(CKeyframeEntity::Setup(keyed, segments, kKeyframePlaying | kKeyframeStepWhenDrawn));
    keyed.AttachToScreen(m_Screen, 1);
    m_Screen.SetBackgroundColour(0, 0);
    EXPECT_EQ(RenderPixel(20, 20), 0xFF0000FFu);
    EXPECT_TRUE(CKeyframeEntity::Record(keyed)->hasPicture);
}

}  // namespace

// Replacing every colour a chain of replacements caught, in one pass, leaves the canvas, its
// one-colour mark and its keyed mark as the replacements one after the other leave them:
// random chains over a canvas of few colours, so that links often meet colours already there.
TEST_F(EntityKindsTest, PlaneColoursReplacedAtOnceLookAsTheChainOfReplacementsLeftThem)
{
    std::mt19937 random(26);
    const uint32_t palette[] = {0x000000, 0x010203, 0x040506, 0x0000FF, 0x00FF00, 0xFF00FF, 0x123456, 0xFFFFFF};
    const auto pick = [&] { return palette[random() % std::size(palette)]; };
    for (int round = 0; round < 200; ++round) {
        CEntity& chained = Make(CPlaneEntity::kTypeCode);
        CEntity& atOnce = Make(CPlaneEntity::kTypeCode);
        // Every fifth round keeps the canvas in one colour, so the one-colour mark is also
        // followed through a chain.
        const bool solid = round % 5 == 0;
        for (CEntity* plane : {&chained, &atOnce}) {
            CPlaneEntity::Create(*plane, 7, 5, 0, solid ? 0x010203 : 0x000000);
            // The two planes get different random positions here, which does no harm: colour 0 is
            // what the canvas already holds, and all pixels are overwritten below.
            if (!solid)
                for (int i = 0; i < 12; ++i)
                    CPlaneEntity::SetPixel(*plane, int32_t(random() % 7), int32_t(random() % 5), 0);
        }
        if (!solid) {
            // The same random pixels on both canvases.
            std::span<uint32_t> from = CPlaneEntity::Record(chained)->Pixels();
            // Taking writable pixels from both planes ends the one-colour state of both alike.
            std::span<uint32_t> to = CPlaneEntity::Record(atOnce)->Pixels();
            for (size_t i = 0; i < from.size(); ++i)
                from[i] = to[i] = CPlaneEntity::Record(chained)->PixelOf(pick());
        }
        const int links = 1 + int(random() % 6);
        std::vector<uint32_t> caught;
        uint32_t colour = pick();
        bool anyChanged = false;
        // Each link starts from the colour that the last one wrote. For A to B to C the caught
        // colours are A and B and the final one is C, and pixels that were B from the start are
        // caught as well.
        for (int i = 0; i < links; ++i) {
            const uint32_t next = pick();
            // The |= calls ReplaceColour for every link; with || the chain would stop being
            // applied after its first change.
            anyChanged |= CPlaneEntity::ReplaceColour(chained, colour, next);
            caught.push_back(colour);
            colour = next;
        }
        // A chain can return to its start: A to B to A reports a change although the pixels end as
        // they began, and the single pass has to report the same.
        EXPECT_EQ(CPlaneEntity::ReplaceColours(atOnce, caught, colour), anyChanged) << round;
        // Const records again, since fetching writable pixels would end the state that IsSolid is
        // asked about.
        const CPlaneRecord& a = *CPlaneEntity::Record(chained);
        const CPlaneRecord& b = *CPlaneEntity::Record(atOnce);
        const std::span<const uint32_t> left = a.Pixels(), right = b.Pixels();
        ASSERT_TRUE(std::equal(left.begin(), left.end(), right.begin(), right.end())) << round;
        EXPECT_EQ(a.IsSolid(), b.IsSolid()) << round;
        if (a.IsSolid()) {
            EXPECT_EQ(a.SolidPixel(), b.SolidPixel()) << round;
        }
    }
}
