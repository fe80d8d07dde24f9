// A plane over the whole table through the real screen: every frame's pixels against the scene
// composed by hand with DrawPicture over a plain buffer (background, then each layer's items in
// order, the plane last), for a fade over the cards, a plane moved about and past the edges,
// its colour changed, and its canvas changed from one colour to a picture and back. Targets of
// the view's rows, with padded rows and 16-bit ones all take their own roads through the frame.
// A frame of one small rectangle drawn straight into the target shows nothing outside it; key
// frame pictures under a fade play and show as they do where the frame is drawn in one pass.
#include "engine/blit/BlitRows.h"
#include "engine/blit/DrawPicture.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/KeyframeEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/PointSetEntity.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Large enough to be drawn band by band.
constexpr int kWidth = 420;
constexpr int kHeight = 330;

struct TargetCase
{
    const char* name;
    int32_t bytesPerPixel;
    int32_t padding;  // bytes after each row
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

// The entities of a scene, by id, made in the order of their ids (and z orders).
class EntityTable : public CEntityRegistry
{
public:
    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

protected:
    CEntity& Make(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        const int32_t id = int32_t(m_Entities.size()) + 1;
        CEntity& entity = m_Entities[id];
        entity.Init(type);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("scene", x, y, width, height, 0.0, 10 + id, true, 1.0);
        return entity;
    }

    // The entities leave their screen when destroyed: a scene clears them before its screen goes.
    std::map<int32_t, CEntity> m_Entities;
};

class ScreenFadeTest : public ::testing::TestWithParam<TargetCase>, public EntityTable
{
protected:
    ScreenFadeTest() : m_Screen(&m_Resources)
    {
        const TargetCase& target = GetParam();
        m_RowBytes = int64_t(kWidth) * target.bytesPerPixel + target.padding;
        m_Bytes.assign(size_t(m_RowBytes) * kHeight, 0x5A);
        m_Target = ScreenTarget{m_Bytes.data(), kWidth, kHeight, target.bytesPerPixel, int32_t(m_RowBytes)};
        m_Screen.InitBuffers(32, kWidth, kHeight);
        m_Table = RegisterTestPicture(m_Resources, "table", kWidth, kHeight, 1, [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x * 7 % 256) | uint32_t(y * 3 % 256) << 8 | uint32_t((x ^ y) % 256) << 16;
        });
        m_Screen.SetBackgroundPicture(m_Table, 0, 0, kWidth, kHeight, CScreen::kBackgroundCached);
        // Cards with keyed corners, and plates whose alpha runs across them.
        const int32_t card = RegisterTestPicture(m_Resources, "card", 40, 110, 1, [](int32_t x, int32_t y) {
            return (x < 3 && y < 3) ? 0x00FF00FFu : 0xFFF0F0E0u - uint32_t(y) * 0x10101u;
        });
        m_Resources.GetPicture(card)->flags |= PictureKeyed;
        const int32_t plate = RegisterTestPicture(m_Resources, "plate", 60, 20, 1, [](int32_t x, int32_t) {
            return uint32_t(x * 4) << 24 | 0x303080u;
        });
        m_Resources.GetPicture(plate)->flags |= PictureAlpha;
        for (int i = 0; i < 16; ++i)
            AddPicture(card, 40, 110, 2, 30 + (i % 8) * 48, 80 + (i / 8) * 140, 1.0);
        for (int i = 0; i < 30; ++i)
            AddPicture(plate, 60, 20, i % 3 == 0 ? 3 : 1, 40 + (i % 6) * 64, 20 + (i / 6) * 60, 1.0);
        CEntity& fade = Make(kDrawablePlane, kWidth / 2, kHeight / 2, kWidth, kHeight);
        CPlaneEntity::Create(fade, kWidth, kHeight, 0, 0x000000);
        fade.SetAlpha(0.0);
        fade.AttachToScreen(m_Screen, 4);
        m_Fade = fade.GetId();
        m_Order.push_back({4, m_Fade});
    }

    void AddPicture(int32_t picture, int32_t width, int32_t height, int32_t layer, int32_t x, int32_t y, double alpha)
    {
        CEntity& entity = Make(kDrawablePicture, x, y, width, height);
        CImageEntity::SetImage(entity, picture, 0, 0, width, height, 0xFF00FF, &m_Resources);
        entity.SetAlpha(alpha);
        entity.AttachToScreen(m_Screen, layer);
        m_Order.push_back({layer, entity.GetId()});
    }

    ~ScreenFadeTest() override { m_Entities.clear(); }

    CEntity& Fade() { return m_Entities[m_Fade]; }
    CPlaneRecord& FadeRecord() { return *CPlaneEntity::Record(Fade()); }

    // The scene drawn by hand: the background, then layers 1 to 4, each in the order its items
    // were added (their z orders rise with it), the plane through its canvas.
    std::vector<uint32_t> Compose()
    {
        std::vector<uint32_t> frame(size_t(kWidth) * kHeight, 0);
        const BlitTarget surface{reinterpret_cast<uint8_t*>(frame.data()), kWidth, kHeight};
        EntityTransform whole;
        whole.screenX = whole.sceneX = kWidth / 2;
        whole.screenY = whole.sceneY = kHeight / 2;
        whole.width = kWidth;
        whole.height = kHeight;
        if (m_Table != 0)
            DrawPicture(surface, whole, *m_Resources.GetPicture(m_Table), 0, 0, kWidth, kHeight, 1.0,
                        CScreen::kColourKey);
        else
            std::fill(frame.begin(), frame.end(), ColourToPixel(m_BackgroundColour));
        for (int32_t layer = 1; layer <= 4; ++layer)
            for (const auto& [itemLayer, id] : m_Order) {
                if (itemLayer != layer)
                    continue;
                CEntity& entity = m_Entities[id];
                if (!entity.IsVisible())
                    continue;
                EntityTransform transform = entity.Transform();
                transform.screenX = transform.sceneX;
                transform.screenY = transform.sceneY;
                transform.drawFlags = 0;
                if (const CImageRecord* image = CImageEntity::Record(entity))
                    DrawPicture(surface, transform, *image->picture, image->sourceLeft, image->sourceTop, image->width,
                                image->height, entity.GetAlpha(), image->colourKey);
                else if (const CPlaneRecord* plane = CPlaneEntity::Record(entity))
                    DrawPicture(surface, transform, plane->canvas, 0, 0, plane->Width(), plane->Height(),
                                entity.GetAlpha(), plane->drawColourKey);
            }
        return frame;
    }

    // Renders a frame and compares every pixel of the target with the composed scene.
    void ExpectFrame(const std::string& step)
    {
        m_Screen.Render(m_Now += 30, m_Target);
        const std::vector<uint32_t> expected = Compose();
        std::vector<uint8_t> row(size_t(kWidth) * size_t(GetParam().bytesPerPixel));
        for (int32_t y = 0; y < kHeight; ++y) {
            ConvertRowToDevice(expected.data() + size_t(y) * kWidth, row.data(), kWidth, GetParam().bytesPerPixel);
            const uint8_t* shown = m_Bytes.data() + size_t(y) * size_t(m_RowBytes);
            if (std::memcmp(row.data(), shown, row.size()) != 0) {
                int32_t x = 0;
                while (std::memcmp(row.data() + size_t(x) * GetParam().bytesPerPixel,
                                   shown + size_t(x) * GetParam().bytesPerPixel, size_t(GetParam().bytesPerPixel)) == 0)
                    ++x;
                ADD_FAILURE() << step << ": first difference at " << x << "," << y;
                return;
            }
        }
    }

    CResourceManager m_Resources;
    CScreen m_Screen;
    std::vector<std::pair<int32_t, int32_t>> m_Order;  // layer, entity id
    std::vector<uint8_t> m_Bytes;
    int64_t m_RowBytes = 0;
    ScreenTarget m_Target;
    int32_t m_Table = 0;  // 0: the background is m_BackgroundColour
    uint32_t m_BackgroundColour = 0;
    int32_t m_Fade = 0;
    uint32_t m_Now = 1000;
};

TEST_P(ScreenFadeTest, FadeOverTheCardsShowsTheComposedScene)
{
    ExpectFrame("first frame");
    for (double alpha : {0.05, 0.1, 0.3, 0.5, 0.7, 0.9, 0.999, 1.0}) {
        Fade().SetAlpha(alpha);
        Fade().Refresh();
        ExpectFrame("alpha " + std::to_string(alpha));
    }
    EXPECT_TRUE(FadeRecord().IsSolid());
}

TEST_P(ScreenFadeTest, PlaneMovedAboutAndPastTheEdges)
{
    Fade().SetAlpha(0.6);
    CPlaneEntity::ResizeCanvas(Fade(), 150, 90);
    Fade().SetSize(150, 90);
    Fade().Refresh();
    EXPECT_TRUE(FadeRecord().IsSolid());
    ExpectFrame("smaller plane");
    const struct
    {
        int32_t x, y;
    } places[] = {{100, 100}, {101, 103}, {-40, 20}, {kWidth - 10, kHeight - 5}, {kWidth / 2, -30}, {kWidth / 2, kHeight / 2}};
    for (const auto& place : places) {
        Fade().MoveTo(place.x, place.y);
        Fade().Refresh();
        ExpectFrame("plane at " + std::to_string(place.x) + "," + std::to_string(place.y));
    }
    // Back to the whole view, where the frame is one rectangle again.
    CPlaneEntity::ResizeCanvas(Fade(), kWidth, kHeight);
    Fade().SetSize(kWidth, kHeight);
    Fade().Refresh();
    ExpectFrame("whole view again");
}

TEST_P(ScreenFadeTest, PlaneColourChanged)
{
    Fade().SetAlpha(0.45);
    Fade().Refresh();
    ExpectFrame("black");
    // Colours with the transparent one among them: its canvas is clear and nothing is drawn.
    for (uint32_t colour : {0x2040E0u, 0xFFFFFFu, 0xFF00FFu, 0x000001u}) {
        CPlaneEntity::SetBackgroundColour(Fade(), colour);
        EXPECT_TRUE(FadeRecord().IsSolid());
        Fade().MarkForRedraw();
        Fade().Refresh();
        ExpectFrame("colour " + std::to_string(colour));
    }
    CPlaneEntity::ReplaceColour(Fade(), 0x000001u, 0x00A000u);
    EXPECT_TRUE(FadeRecord().IsSolid());
    EXPECT_EQ(FadeRecord().SolidPixel(), FadeRecord().PixelOf(0x00A000u));
    Fade().MarkForRedraw();
    Fade().Refresh();
    ExpectFrame("colour replaced");
}

TEST_P(ScreenFadeTest, PlaneCanvasFromOneColourToAPictureAndBack)
{
    Fade().SetAlpha(0.7);
    CPlaneEntity::SetBackgroundColour(Fade(), 0x804020u);
    Fade().Refresh();
    ExpectFrame("one colour");
    // A picture drawn into part of the canvas, a pixel set, a border of the canvas's own colour.
    const int32_t badge = RegisterTestPicture(m_Resources, "badge", 50, 30, 1, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 8);
    });
    CPlaneEntity::DrawImage(Fade(), 100, 80, badge, 0, 0, 50, 30, 0, 0, 0.0, 1.0, kNoMatte, &m_Resources);
    EXPECT_FALSE(FadeRecord().IsSolid());
    Fade().MarkForRedraw();
    Fade().Refresh();
    ExpectFrame("picture in the canvas");
    CPlaneEntity::Clear(Fade());
    EXPECT_TRUE(FadeRecord().IsSolid());
    CPlaneEntity::DrawBorder(Fade(), 0x804020u);
    EXPECT_TRUE(FadeRecord().IsSolid());
    Fade().MarkForRedraw();
    Fade().Refresh();
    ExpectFrame("cleared");
    CPlaneEntity::SetPixel(Fade(), 7, 9, 0x00FF00u);
    EXPECT_FALSE(FadeRecord().IsSolid());
    Fade().MarkForRedraw();
    Fade().Refresh();
    ExpectFrame("one pixel set");
    // Whoever takes the canvas to write ends its one colour.
    CPlaneEntity::Clear(Fade());
    FadeRecord().Pixels()[size_t(kWidth) * 200 + 300] = 0xFFFFFFFFu;
    EXPECT_FALSE(FadeRecord().IsSolid());
    Fade().MarkForRedraw();
    Fade().Refresh();
    ExpectFrame("pixel written");
}

// A fade keeps the composed pixels beneath its plane and blends each new alpha over them; any
// change beneath the plane, to the background or to the plane's place must draw the frame the
// usual way again, and the next alpha may then blend over the pixels kept from that frame.
TEST_P(ScreenFadeTest, FadeOverKeptPixelsShowsWhatTheUsualDrawingShows)
{
    const int32_t card = m_Order[0].second;
    const int32_t plate = m_Order[20].second;
    const int32_t strip = RegisterTestPicture(m_Resources, "strip", 60, 20, 1, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 3) << 8 | uint32_t(y * 11);
    });
    const int32_t otherTable = RegisterTestPicture(m_Resources, "other table", kWidth, kHeight, 1,
                                                   [](int32_t x, int32_t y) { return 0xFF102030u + uint32_t(x + y); });
    // A plate of one colour beneath the fade, written in place later on.
    CEntity& tint = Make(kDrawablePlane, 300, 250, 80, 50);
    CPlaneEntity::Create(tint, 80, 50, 0, 0x30A030);
    tint.AttachToScreen(m_Screen, 3);
    m_Order.push_back({3, tint.GetId()});
    // Each change either keeps the pixels beneath the plane (only the plane or what lies above
    // it changed) or not; after one that does not, a few frames of the fade alone must come back
    // to the kept pixels, unless the change left nothing that may be kept.
    const struct
    {
        const char* name;
        bool kept;
        bool comesBack;
        std::function<void()> change;
    } steps[] = {
        {"alpha only", true, true, [] {}},
        {"card moved beneath", false, true,
         [&] {
             m_Entities[card].MoveBy(3, 1);
             m_Entities[card].Refresh();
         }},
        {"card made translucent", false, true,
         [&] {
             m_Entities[card].SetAlpha(0.5);
             m_Entities[card].Refresh();
         }},
        {"card hidden", false, true,
         [&] {
             m_Entities[card].Hide();
             m_Entities[card].Refresh();
         }},
        {"card shown", false, true,
         [&] {
             m_Entities[card].Show();
             m_Entities[card].Refresh();
         }},
        {"plate given another picture", false, true,
         [&] {
             CImageEntity::SetImage(m_Entities[plate], strip, 0, 0, 60, 20, 0xFF00FF, &m_Resources);
             m_Entities[plate].MarkForRedraw();
         }},
        {"background changed", false, true,
         [&] {
             m_Table = otherTable;
             m_Screen.SetBackgroundPicture(m_Table, 0, 0, kWidth, kHeight, CScreen::kBackgroundCached);
         }},
        {"plane moved", false, true, [&] { Fade().MoveBy(4, 0); }},
        {"plane moved back", false, true, [&] { Fade().MoveBy(-4, 0); }},
        {"colour changed", true, true,
         [&] {
             CPlaneEntity::SetBackgroundColour(Fade(), 0x3050F0u);
             Fade().MarkForRedraw();
         }},
        {"item added above the plane", true, true, [&] { AddPicture(strip, 60, 20, 4, 200, 150, 0.8); }},
        {"item above the plane moved", false, true,
         [&] {
             m_Entities[m_Order.back().second].MoveBy(7, 5);
             m_Entities[m_Order.back().second].Refresh();
         }},
        {"plane no longer of one colour", false, false,
         [&] {
             CPlaneEntity::SetPixel(Fade(), 30, 40, 0x00FF00u);
             Fade().MarkForRedraw();
         }},
        {"plane of one colour again", false, true,
         [&] {
             CPlaneEntity::Clear(Fade());
             Fade().MarkForRedraw();
         }},
        {"tint written in place", false, false,
         [&] {
             CPlaneEntity::Record(tint)->Pixels()[size_t(80) * 20 + 30] = 0xFF0000FFu;
             tint.MarkForRedraw();
         }},
        {"tint of one colour again", false, true,
         [&] {
             CPlaneEntity::Clear(tint);
             tint.MarkForRedraw();
         }},
        {"tint colour changed", false, true,
         [&] {
             CPlaneEntity::SetBackgroundColour(tint, 0xA03030);
             tint.MarkForRedraw();
         }},
        {"background of one colour, drawn every frame", false, true,
         [&] {
             m_Table = 0;
             m_BackgroundColour = 0x406080;
             m_Screen.SetBackgroundColour(m_BackgroundColour, 0);
         }},
        {"background colour changed", false, true,
         [&] {
             m_BackgroundColour = 0x806040;
             m_Screen.SetBackgroundColour(m_BackgroundColour, 0);
         }},
    };
    double alpha = 0.1;
    // Each frame's blend on another of the processor's paths in turn.
    const BlitPath paths[] = {BlitPath::kScalar, BlitPath::kSse2, BlitPath::kBest};
    size_t frame = 0;
    auto fadeFrame = [&](const std::string& name) {
        SetActiveBlitPath(paths[frame++ % std::size(paths)]);
        alpha = alpha > 0.9 ? 0.1 : alpha + 0.02;
        Fade().SetAlpha(alpha);
        Fade().Refresh();
        ExpectFrame(name);
    };
    for (int settle = 0; settle < 3 && !m_Screen.DrewFromUnderlay(); ++settle)
        fadeFrame("fade before the changes");
    EXPECT_TRUE(m_Screen.DrewFromUnderlay());
    for (const auto& step : steps) {
        step.change();
        fadeFrame(step.name);
        EXPECT_EQ(m_Screen.DrewFromUnderlay(), step.kept) << step.name;
        for (int settle = 0; settle < 3 && !m_Screen.DrewFromUnderlay(); ++settle)
            fadeFrame(std::string(step.name) + ", fade after it");
        EXPECT_EQ(m_Screen.DrewFromUnderlay(), step.comesBack) << step.name << ", fade after it";
    }
    SetActiveBlitPath(BlitPath::kBest);
}

INSTANTIATE_TEST_SUITE_P(Targets, ScreenFadeTest,
                         ::testing::Values(TargetCase{"Rows32", 4, 0}, TargetCase{"PaddedRows32", 4, 12},
                                           TargetCase{"Rgb565", 2, 0}, TargetCase{"Packed24", 3, 0}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// A frame of one rectangle is drawn straight into the target: a point set that reaches into it
// must leave its points outside the rectangle as they were shown (translucent points drawn
// again would darken).
class ScreenDirectFrameTest : public ::testing::Test, public CEntityRegistry
{
protected:
    CEntity* FindEntity(int32_t id) override { return id == m_Points.GetId() ? &m_Points : nullptr; }

    uint32_t Pixel(int x, int y) const
    {
        uint32_t value;
        std::memcpy(&value, m_Bytes.data() + (size_t(y) * 64 + size_t(x)) * 4, 4);
        return value;
    }

    CResourceManager m_Resources;
    CScreen m_Screen{&m_Resources};
    CEntity m_Points;
    std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(64 * 48 * 4);
    ScreenTarget m_Target{m_Bytes.data(), 64, 48, 4, 0};
};

TEST_F(ScreenDirectFrameTest, PointsOutsideTheRedrawnRectangleStayAsShown)
{
    m_Screen.InitBuffers(32, 64, 48);
    m_Screen.SetBackgroundColour(0x808080, 0);
    m_Points.Init(CPointSetEntity::kTypeCode);
    m_Points.SetId(1);
    m_Points.SetRegistry(this);
    m_Points.InitTransform("points", 30, 25, 40, 30, 0.0, 10, true, 1.0);
    ASSERT_TRUE(CPointSetEntity::Setup(m_Points));
    CPointSetEntity::AddPoint(m_Points, 12, 12, 0x0000FF, 128);
    CPointSetEntity::AddPoint(m_Points, 45, 35, 0x00FF00, 128);
    m_Points.AttachToScreen(m_Screen, 2);
    ASSERT_EQ(m_Screen.Render(1, m_Target), 0);
    const uint32_t far = Pixel(12, 12), near = Pixel(45, 35);
    ASSERT_NE(far, Pixel(20, 20));
    m_Screen.SetDirtyRect(40, 30, 50, 40);
    ASSERT_EQ(m_Screen.Render(2, m_Target), 0);
    EXPECT_EQ(Pixel(12, 12), far);
    EXPECT_EQ(Pixel(45, 35), near);
}

// A fade over a key-frame animation, with an empty point set or without one: the point set has
// the frame drawn in one pass, the other is drawn band by band. Both must show the same bytes
// and play the animation alike, frame after frame.
class KeyframeFadeScene : public EntityTable
{
public:
    KeyframeFadeScene(bool withPointSet, bool scaled)
    {
        m_Screen.InitBuffers(32, kWidth, kHeight);
        m_Screen.SetBackgroundColour(0x204060, CScreen::kBackgroundCached);
        const int32_t strip = RegisterTestPicture(m_Resources, "strip", 120, 30, 1, [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x / 40 * 90) << 16 | uint32_t(y * 8);
        });
        CEntity& animation = Make(CKeyframeEntity::kTypeCode, 200, 150, scaled ? 60 : 40, scaled ? 45 : 30);
        const std::vector<KeyframeSegment> segments = {
            KeyframeSegment{40, 30, {{strip, 0, 0, 50}, {strip, 40, 0, 50}, {strip, 80, 0, 50}}, 150}};
        CKeyframeEntity::Setup(animation, segments, kKeyframePlaying | kKeyframeStepWhenDrawn | kKeyframeRepeatLast);
        animation.AttachToScreen(m_Screen, 2);
        m_Animation = animation.GetId();
        if (withPointSet) {
            CEntity& points = Make(CPointSetEntity::kTypeCode, 50, 50, 20, 20);
            CPointSetEntity::Setup(points);
            points.AttachToScreen(m_Screen, 3);
        }
        CEntity& fade = Make(kDrawablePlane, kWidth / 2, kHeight / 2, kWidth, kHeight);
        CPlaneEntity::Create(fade, kWidth, kHeight, 0, 0x000000);
        fade.AttachToScreen(m_Screen, 4);
        m_Fade = fade.GetId();
    }

    ~KeyframeFadeScene() { m_Entities.clear(); }

    void Frame(uint32_t now, double alpha)
    {
        m_Entities[m_Fade].SetAlpha(alpha);
        m_Entities[m_Fade].Refresh();
        m_Screen.Render(now, m_Target);
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    const CKeyframeRecord& Animation() { return *CKeyframeEntity::Record(m_Entities[m_Animation]); }

private:
    CResourceManager m_Resources;
    CScreen m_Screen{&m_Resources};
    std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    ScreenTarget m_Target{m_Bytes.data(), kWidth, kHeight, 4, 0};
    int32_t m_Animation = 0;
    int32_t m_Fade = 0;
};

TEST(ScreenKeyframeFade, PlaysAndShowsAsInOnePass)
{
    for (bool scaled : {false, true}) {
        KeyframeFadeScene banded(false, scaled), onePass(true, scaled);
        uint32_t now = 1000;
        for (int frame = 0; frame < 12; ++frame) {
            const double alpha = 0.2 + 0.05 * frame;
            banded.Frame(now, alpha);
            onePass.Frame(now, alpha);
            now += 35;
            ASSERT_EQ(banded.Bytes(), onePass.Bytes()) << "frame " << frame << (scaled ? " scaled" : "");
            ASSERT_EQ(banded.Animation().frameIndex, onePass.Animation().frameIndex) << "frame " << frame;
            ASSERT_EQ(banded.Animation().sourceLeft, onePass.Animation().sourceLeft) << "frame " << frame;
        }
        // The animation did move through its frames.
        EXPECT_NE(banded.Animation().sourceLeft, 0);
    }
}

}  // namespace
