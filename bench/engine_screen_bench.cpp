// Speed of a frame of the screen over a card-table-sized scene (about 300 entities): idle, with
// the 84 cards moving, and with a full-screen fade over everything; and a step of a looping ring
// round five cards on a pile at 1600 x 1000, with the caches as cold as a step 150 ms after the
// last one finds them.
#include "bench/BenchPictures.h"
#include "bench/BlitPathPin.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 700;
constexpr int kCards = 84;
constexpr int kOthers = 214;

// The entities of a bench scene on one screen drawn into a buffer of the view's size.
class BenchScene : public CEntityRegistry
{
public:
    BenchScene(int width, int height) : m_Screen(&m_Resources), m_Output(size_t(width) * size_t(height) * 4)
    {
        m_Target = ScreenTarget{m_Output.data(), width, height, 4, 0};
        m_Screen.InitBuffers(32, width, height);
    }

    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

protected:
    CEntity& Make(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(type);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("bench", x, y, width, height, 0.0, z, true, 1.0);
        return entity;
    }

    CResourceManager m_Resources;
    CScreen m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    std::vector<uint8_t> m_Output;
    ScreenTarget m_Target;
    int32_t m_NextId = 0;
};

class TableScene : public BenchScene
{
public:
    TableScene() : BenchScene(kViewWidth, kViewHeight)
    {
        const int32_t table = RegisterPicture(m_Resources, "table", kViewWidth, kViewHeight, 0xFF206020, 0);
        m_Screen.SetBackgroundPicture(table, 0, 0, kViewWidth, kViewHeight, 1);
        const int32_t card = RegisterPicture(m_Resources, "card", 40, 110, 0xFFF0F0E0, PictureKeyed);
        const int32_t plate = RegisterPicture(m_Resources, "plate", 60, 20, 0xFF303030, PictureKeyed);
        for (int i = 0; i < kCards; ++i) {
            CEntity& entity = Make(kDrawablePicture, 60 + (i % 21) * 42, 120 + (i / 21) * 130, 40, 110, 100 + i);
            CImageEntity::SetImage(entity, card, 0, 0, 40, 110, 0xFF00FF, &m_Resources);
            entity.AttachToScreen(m_Screen, 2);
            m_Cards.push_back(entity.GetId());
        }
        for (int i = 0; i < kOthers; ++i) {
            CEntity& entity = Make(kDrawablePicture, 40 + (i % 15) * 64, 20 + (i / 15) * 45, 60, 20, 10);
            CImageEntity::SetImage(entity, plate, 0, 0, 60, 20, 0xFF00FF, &m_Resources);
            entity.AttachToScreen(m_Screen, i % 3 == 0 ? 3 : 1);
        }
        CEntity& fade = Make(kDrawablePlane, kViewWidth / 2, kViewHeight / 2, kViewWidth, kViewHeight, 1000);
        CPlaneEntity::Create(fade, kViewWidth, kViewHeight, 0, 0x000000);
        fade.SetAlpha(0.0);
        fade.AttachToScreen(m_Screen, 4);
        m_Fade = fade.GetId();
        Frame();
    }

    int Frame() { return m_Screen.Render(m_Now += 30, m_Target); }

    void MoveCards(int step)
    {
        for (int32_t id : m_Cards) {
            CEntity& card = m_Entities[id];
            card.MoveBy(step, 0);
            card.Refresh();
        }
    }

    void Fade(double alpha)
    {
        CEntity& fade = m_Entities[m_Fade];
        fade.SetAlpha(alpha);
        fade.Refresh();
    }

private:
    std::vector<int32_t> m_Cards;
    int32_t m_Fade = 0;
    uint32_t m_Now = 1000;
};

void BM_ScreenFrameIdle(benchmark::State& state)
{
    TableScene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Frame());
}
BENCHMARK(BM_ScreenFrameIdle);

void BM_ScreenFrameMovingCards(benchmark::State& state)
{
    TableScene scene;
    int step = 1;
    for (auto _ : state) {
        scene.MoveCards(step);
        step = -step;
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_ScreenFrameMovingCards)->Unit(benchmark::kMicrosecond);

void BM_ScreenFrameFullScreenFade(benchmark::State& state)
{
    TableScene scene;
    int frame = 0;
    for (auto _ : state) {
        scene.Fade(0.1 + 0.8 * double(frame++ % 8) / 8.0);
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_ScreenFrameFullScreenFade)->Unit(benchmark::kMicrosecond);

// The table after a round: a table plane, a pile of 31 cards two pixels apart with the five
// revealed cards before it, and a ring of four frames round the five whose border moves a pixel
// in and out; 200 more cards elsewhere on the table, some of them turned.
class RingScene : public BenchScene
{
public:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1000;
    static constexpr int kRingWidth = 180;
    static constexpr int kRingHeight = 126;

    RingScene() : BenchScene(kWidth, kHeight)
    {
        const int32_t table = RegisterPicture(m_Resources, "ring_table", kWidth, kHeight, 0xFF206020, 0);
        m_Screen.SetBackgroundPicture(table, 0, 0, kWidth, kHeight, 1);
        CEntity& plane = Make(kDrawablePlane, 597, 457, 440, 277, 1);
        CPlaneEntity::Create(plane, 440, 277, 0, 0x184818);
        CPlaneEntity::SetPixel(plane, 10, 10, 0x000001);
        plane.AttachToScreen(m_Screen, 4);
        const int32_t back = RoundedCard("ring_back", 0xFFE0D0C0);
        for (int i = 0; i < 31; ++i)
            Place(back, 630 - 2 * i, 458, 10 + i, 4);
        for (int i = 0; i < 5; ++i)
            Place(RoundedCard(("ring_face" + std::to_string(i)).c_str(), 0xFFF0F0F0 - uint32_t(i)), 542 + 32 * i, 458,
                  50 + i, 4);
        const int32_t ring = RegisterPicture(m_Resources, "ring_ring", kRingWidth, kRingHeight * 4, 0, PictureKeyed);
        PictureInfo& ringPicture = *m_Resources.GetEntry(ring)->picture;
        ringPicture.height = kRingHeight;
        ringPicture.frameCount = 4;
        auto* pixels = reinterpret_cast<uint32_t*>(ringPicture.pixels.get());
        for (int frame = 0; frame < 4; ++frame)
            for (int y = 0; y < kRingHeight; ++y)
                for (int x = 0; x < kRingWidth; ++x) {
                    const int inset = frame % 2;
                    const int edge = std::min({x - inset, y - inset, kRingWidth - 1 - inset - x,
                                               kRingHeight - 1 - inset - y});
                    pixels[(frame * kRingHeight + y) * kRingWidth + x] =
                        edge >= 0 && edge < 3 ? 0xFFFFE060u - uint32_t(frame) : 0x00FF00FFu;
                }
        NoteShownRows(ringPicture);
        m_Ring = Place(ring, 605, 458, 60, 4).GetId();
        CImageEntity::SetImage(m_Entities[m_Ring], ring, 0, 0, kRingWidth, kRingHeight, 0xFF00FF, &m_Resources);
        const int32_t card = RoundedCard("ring_card", 0xFFC0C0F0);
        for (int i = 0; i < 200; ++i) {
            CEntity& other = Place(card, 80 + (i % 40) * 36, 100 + (i / 40) * 180, 20 + i, 1 + i % 3);
            if (i % 4 == 0) {
                other.RotateBy(90);
                other.Refresh();
            }
        }
        Frame();
        Frame();
    }

    int Frame() { return m_Screen.Render(m_Now += 156, m_Target); }
    void StepRing() { CImageEntity::NextFrame(m_Entities[m_Ring]); }

private:
    // A card of 32 x 126 whose four corners are rounded off over their first and last four rows.
    int32_t RoundedCard(const char* name, uint32_t pixel)
    {
        const int32_t id = RegisterPicture(m_Resources, name, 32, 126, pixel, 0);
        PictureInfo& picture = *m_Resources.GetEntry(id)->picture;
        picture.flags = PictureKeyed;
        auto* pixels = reinterpret_cast<uint32_t*>(picture.pixels.get());
        static const int cut[4] = {3, 2, 1, 1};
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < cut[row]; ++x)
                for (int y : {row, 125 - row})
                    pixels[y * 32 + x] = pixels[y * 32 + 31 - x] = 0x00FF00FFu;
        NoteShownRows(picture);
        return id;
    }

    CEntity& Place(int32_t picture, int32_t x, int32_t y, int32_t z, int32_t layer)
    {
        const PictureInfo& info = *m_Resources.GetEntry(picture)->picture;
        CEntity& entity = Make(kDrawablePicture, x, y, info.width, info.height, z);
        CImageEntity::SetImage(entity, picture, 0, 0, info.width, info.height, 0xFF00FF, &m_Resources);
        entity.AttachToScreen(m_Screen, layer);
        return entity;
    }

    int32_t m_Ring = 0;
    uint32_t m_Now = 1000;
};

// Each step finds the caches as other processes leave them in 150 ms: 48 MB written between steps
// (a fixed count of steps: that writing, left out of the time, would otherwise grow with the
// steps a faster frame needs).
void BM_ScreenFrameRingStepCold(benchmark::State& state)
{
    RingScene scene;
    std::vector<uint8_t> other(size_t(48) << 20);
    uint8_t value = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(other.data(), value++, other.size());
        benchmark::ClobberMemory();
        scene.StepRing();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_ScreenFrameRingStepCold)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ScreenFrameRingStepWarm(benchmark::State& state)
{
    RingScene scene;
    for (auto _ : state) {
        scene.StepRing();
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_ScreenFrameRingStepWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithBlitPath(argc, argv); }
