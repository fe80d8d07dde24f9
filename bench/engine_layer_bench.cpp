// Speed of the bookkeeping a table reset costs the engine: the 84 cards of a card-table-sized
// layer (about 300 items) refreshed in place, and a result box plane getting its texts and
// pictures, each draw followed by the key pass.
#include "bench/BenchPictures.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/text/GlyphSource.h"
#include "engine/text/TextRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCards = 84;
constexpr int kOthers = 214;

ViewportInfo View() { return ViewportInfo{500, 350, 1000, 700, 500, 350, 1000, 700}; }

// A layer of cards (z orders 100 upward, as a pile) among other items of lower and higher z.
struct LayerScene
{
    LayerScene()
    {
        layer.SetView(View());
        drawable.type = kDrawablePicture;
        transforms.resize(kCards + kOthers);
        for (int i = 0; i < kCards + kOthers; ++i) {
            EntityTransform& transform = transforms[size_t(i)];
            transform.sceneX = 100 + (i * 37) % 800;
            transform.sceneY = 100 + (i * 53) % 500;
            transform.width = 70;
            transform.height = 100;
            transform.zOrder = i < kCards ? 100 + i : (i % 2 ? 10 : 1000) + i;
            handles.push_back(layer.AddItem(i + 1, &transform, 1.0, 1, &drawable));
        }
    }
    CRenderLayer layer;
    DrawableBlock drawable;
    std::vector<EntityTransform> transforms;
    std::vector<uint32_t> handles;
};

// What a reset does to each card several times: a refresh that leaves its place in the order.
void BM_LayerRefreshCardsInPlace(benchmark::State& state)
{
    LayerScene scene;
    for (auto _ : state) {
        for (int i = 0; i < kCards; ++i) {
            const uint32_t handle = scene.handles[size_t(i)];
            scene.layer.UpdateItemState(handle, scene.transforms[size_t(i)].zOrder, 2, 1.0);
            scene.layer.UpdateItem(handle, scene.transforms[size_t(i)].zOrder, 1, 1.0, &scene.transforms[size_t(i)]);
        }
        scene.layer.ClearDirty();
    }
    state.SetItemsProcessed(state.iterations() * kCards * 2);
}
BENCHMARK(BM_LayerRefreshCardsInPlace);

// Cards that change their z order, as dealt cards do: each moves to another place.
void BM_LayerRefreshCardsReordered(benchmark::State& state)
{
    LayerScene scene;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kCards; ++i) {
            EntityTransform& transform = scene.transforms[size_t(i)];
            transform.zOrder = 100 + (i * 31 + round * 7) % kCards;
            scene.layer.UpdateItem(scene.handles[size_t(i)], transform.zOrder, 1, 1.0, &transform);
        }
        scene.layer.ClearDirty();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_LayerRefreshCardsReordered);

// The round result box: cleared, twelve cards drawn into it and thirty short texts.
void BM_ResultBoxDraws(benchmark::State& state)
{
    CResourceManager resources;
    const int32_t card = RegisterPicture(resources, "card", 32, 126, 0xFF204080, PictureKeyed);
    CTextRenderer renderer;
    if (!card || !renderer.Init(std::make_unique<CBoxGlyphSource>(200))) {
        state.SkipWithError("no picture or renderer");
        return;
    }
    CEntity box;
    box.Init(CPlaneEntity::kTypeCode);
    box.SetId(1);
    if (!CPlaneEntity::Create(box, 520, 420, 0, 0x303030)) {
        state.SkipWithError("no plane");
        return;
    }
    CPlaneEntity::AttachTextRenderer(box, &renderer, false);
    CPlaneEntity::SetFont(box, 14, 400, "box");
    for (auto _ : state) {
        CPlaneEntity::Clear(box);
        for (int i = 0; i < 12; ++i)
            CPlaneEntity::DrawImage(box, 20 + i * 34, 20, card, 0, 0, 32, 126, 32, 126, 0.0, 1.0, 0xFF00FF,
                                    &resources);
        for (int i = 0; i < 30; ++i) {
            CPlaneEntity::SetTextColour(box, i % 3 ? 0xFFFFFF : 0xFF00FF);
            CPlaneEntity::DrawText(box, 20 + (i % 3) * 160, 170 + (i / 3) * 22, "ab 12");
        }
        benchmark::DoNotOptimize(CPlaneEntity::Record(box)->Pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * 42);
}
BENCHMARK(BM_ResultBoxDraws);

}  // namespace

BENCHMARK_MAIN();
