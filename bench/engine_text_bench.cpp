// Speed of the text renderer (glyphs per second for a mixed GBK line) and of the render layers
// (dirty-rectangle merging, and a frame of about 300 picture items).
#include "engine/blit/DrawPicture.h"
#include "engine/image/PictureInfo.h"
#include "engine/screen/RenderLayer.h"
#include "engine/text/FontGlyphSource.h"
#include "engine/text/GlyphSource.h"
#include "engine/text/TextRenderer.h"
#include "platform/Gbk.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the engine's text renderer and its picture layer with Google Benchmark. The text runs
// share one tagged GBK line, converted once, and count its visible characters so that the rate
// comes out as glyphs per second. The merge, frame and hit-test runs each build their own scene of
// 300 items. The merge and frame runs shift a tenth of the items per iteration and merge the
// changed rectangles, and the frame run then collects and draws the items for them. Scene and
// renderer setup stays outside the timed loops.
const std::string& MixedLine()
{
    static const std::string line = platform::Utf8ToGbk(
        "<color=255>[系统]：<color=0>玩家 Player_01 进入了游戏，当前积分 1234 分。<bold>注意</bold>：请文明游戏！");
    return line;
}

// Counts only what lies outside angle-bracket tags, so a tag adds 0 and the two characters after
// it add 2, although they take four GBK bytes.
int64_t GlyphCount(const std::string& text)
{
    int64_t count = 0;
    bool inTag = false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag) {
            ++count;
            // A byte above 0x80 leads a two-byte GBK character. Its trail byte is skipped, or the
            // character would count twice.
            if (c > 0x80)
                ++i;
        }
    }
    return count;
}

void DrawLine(benchmark::State& state, std::unique_ptr<IGlyphSource> source)
{
    CTextRenderer renderer;
    renderer.Init(std::move(source));
    renderer.SelectFont(14, 400, platform::Utf8ToGbk("宋体"), 0, 0);
    // Taken after SelectFont and put back before each draw, so every iteration starts from the
    // same font state whatever the line's tags did to it.
    FontState start = renderer.GetState();
    constexpr int32_t width = 800;
    constexpr int32_t height = 40;
    std::vector<uint32_t> pixels(size_t(width) * height, 0xFF203040u);
    const std::string& line = MixedLine();
    for (auto _ : state) {
        renderer.SetState(start);
        renderer.Draw(pixels, width, height, 2, 2, line);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * GlyphCount(line));
}

void BM_TextDrawMixedLineSystemFont(benchmark::State& state) { DrawLine(state, std::make_unique<CFontGlyphSource>()); }
BENCHMARK(BM_TextDrawMixedLineSystemFont);

void BM_TextDrawMixedLineBoxGlyphs(benchmark::State& state) { DrawLine(state, std::make_unique<CBoxGlyphSource>()); }
BENCHMARK(BM_TextDrawMixedLineBoxGlyphs);

void BM_TextMeasureMixedLine(benchmark::State& state)
{
    CTextRenderer renderer;
    renderer.Init(std::make_unique<CBoxGlyphSource>());
    renderer.SelectFont(14, 400, "SimSun", 0, 0);
    FontState start = renderer.GetState();
    for (auto _ : state) {
        renderer.SetState(start);
        // The measured result goes to DoNotOptimize, otherwise the compiler could drop work whose
        // result is unused.
        benchmark::DoNotOptimize(renderer.Measure(0, 0, MixedLine()));
    }
    state.SetItemsProcessed(state.iterations() * GlyphCount(MixedLine()));
}
BENCHMARK(BM_TextMeasureMixedLine);

// About 300 items on an 800 x 600 layer, as the card table has them.
struct LayerScene
{
    static constexpr int kItems = 300;
    static constexpr int32_t kWidth = 800;
    static constexpr int32_t kHeight = 600;
    CRenderLayer layer;
    DrawableBlock drawable;
    PictureInfo picture;
    std::vector<std::unique_ptr<EntityTransform>> transforms;
    std::vector<uint32_t> handles;

    LayerScene()
    {
        layer.SetView(ViewportInfo{kWidth / 2, kHeight / 2, kWidth, kHeight, kWidth / 2, kHeight / 2, kWidth, kHeight});
        layer.SetBounds(EngineRect{0, 0, kWidth, kHeight});
        drawable.type = kDrawablePicture;
        picture.width = 40;
        picture.height = 56;
        picture.frameCount = 1;
        picture.size = 40 * 56 * 4;
        picture.pixels = std::make_unique<uint8_t[]>(picture.size);
        for (uint32_t i = 0; i < picture.size; ++i)
            picture.pixels[i] = uint8_t(i % 4 == 3 ? 255 : i * 7);
        for (int i = 0; i < kItems; ++i) {
            auto transform = std::make_unique<EntityTransform>();
            // Fixed multipliers spread the items the same way in each run. x stays in 30..769 and
            // y in 30..569; item 20 lands at x = 30 + 740 % 740 = 30 and y = 30 + 1060 % 540 =
            // 550.
            transform->sceneX = 30 + (i * 37) % (kWidth - 60);
            transform->sceneY = 30 + (i * 53) % (kHeight - 60);
            transform->width = 40;
            transform->height = 56;
            transform->zOrder = i % 17;
            transform->radius = TransformRadius(40, 56);
            handles.push_back(layer.AddItem(i + 1, transform.get(), 1.0, 1, &drawable));
            // The vector owns the transforms through pointers, so their addresses stay fixed as it
            // grows and the pointer given to the layer stays valid.
            transforms.push_back(std::move(transform));
        }
    }

    // Moves every tenth item, as a frame of a dealing animation does.
    void MoveSome(int frame)
    {
        // Frame 13 starts at item 3 and moves 3, 13, up to 293, which is 30 items; ten frames in a
        // row reach all 300.
        for (int i = frame % 10; i < kItems; i += 10) {
            EntityTransform& transform = *transforms[size_t(i)];
            // Adding 30 after the modulo keeps x in 30..769: 30 becomes 63, and 737 wraps to 30.
            transform.sceneX = 30 + (transform.sceneX + 3) % (kWidth - 60);
            layer.UpdateItem(handles[size_t(i)], transform.zOrder, 2, 1.0, &transform);
        }
    }
};

void BM_LayerMergeDirtyRects(benchmark::State& state)
{
    LayerScene scene;
    std::vector<EngineRect> rectangles;
    // A first merge before the loop keeps the pass over the newly added items out of the timing.
    scene.layer.MergeDirtyRects(rectangles);
    int frame = 0;
    for (auto _ : state) {
        scene.MoveSome(frame++);
        rectangles.clear();
        scene.layer.MergeDirtyRects(rectangles);
        benchmark::DoNotOptimize(rectangles.data());
    }
    // Each moved item counts twice: 300 / 10 * 2 = 60 items per iteration.
    state.SetItemsProcessed(state.iterations() * (LayerScene::kItems / 10) * 2);
}
BENCHMARK(BM_LayerMergeDirtyRects);

void BM_LayerFrameOf300Items(benchmark::State& state)
{
    LayerScene scene;
    std::vector<uint32_t> buffer(size_t(LayerScene::kWidth) * LayerScene::kHeight, 0xFF000000u);
    BlitTarget surface{reinterpret_cast<uint8_t*>(buffer.data()), LayerScene::kWidth, LayerScene::kHeight};
    std::vector<EngineRect> rectangles;
    scene.layer.MergeDirtyRects(rectangles);
    int frame = 0;
    for (auto _ : state) {
        scene.MoveSome(frame++);
        rectangles.clear();
        scene.layer.MergeDirtyRects(rectangles);
        scene.layer.CollectForRects(rectangles);
        for (const LayerItem& item : scene.layer.GetDrawList()) {
            // The list is read through const references, so DrawPicture gets its own copy of the
            // transform.
            EntityTransform transform = item.transform;
            DrawPicture(surface, transform, scene.picture, 0, 0, 40, 56, item.alpha, kNoMatte);
        }
        scene.layer.ClearDrawList();
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts all 300 items per frame, however many the draw list held.
    state.SetItemsProcessed(state.iterations() * LayerScene::kItems);
}
BENCHMARK(BM_LayerFrameOf300Items);

void BM_LayerHitTest300Items(benchmark::State& state)
{
    LayerScene scene;
    for (uint32_t handle : scene.handles)
        scene.layer.SetHitTestable(handle, true);
    int32_t x = 0;
    for (auto _ : state) {
        // 13 and 800 share no factor, so x visits all 800 columns before it repeats.
        x = (x + 13) % LayerScene::kWidth;
        benchmark::DoNotOptimize(scene.layer.HitTest(x, 300));
    }
}
BENCHMARK(BM_LayerHitTest300Items);

}  // namespace

BENCHMARK_MAIN();
