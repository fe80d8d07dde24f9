// Speed of a frame of the screen over a card-table-sized scene (about 300 entities): idle, with
// the 84 cards moving, and with a full-screen fade over everything.
#include "bench/BenchPictures.h"
#include "bench/BlitPathPin.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <benchmark/benchmark.h>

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

class TableScene : public CEntityRegistry
{
public:
    TableScene() : m_Screen(&m_Resources), m_Output(size_t(kViewWidth) * kViewHeight * 4)
    {
        m_Target = ScreenTarget{m_Output.data(), kViewWidth, kViewHeight, 4, 0};
        m_Screen.InitBuffers(32, kViewWidth, kViewHeight);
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

    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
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
    std::vector<int32_t> m_Cards;
    int32_t m_Fade = 0;
    int32_t m_NextId = 0;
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

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithBlitPath(argc, argv); }
