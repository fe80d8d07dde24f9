// Blitters, scalers and .pps decoding on a 1280x720 target (the copy also at 1000x700 and
// 1920x1080, and of a part of the table; alpha, keyed and copy blits also in narrow strips), each
// beside SDL2's software blit of the same pixels (the copy also beside memcpy of its rows, libpng
// decoding the same picture). Counters give nanoseconds per pixel.
#include "bench/BlitPathPin.h"
#include "engine/blit/Blit.h"
#include "engine/blit/DrawPicture.h"
#include "engine/blit/Scale.h"
#include "engine/image/PpsReader.h"
#include "engine/system/EngineSystem.h"
// The encoder is compiled in, so the bench needs no extra library.
#include "tools/ppsenc/PpsEncoder.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A sprite with flat areas, gradients and a transparent border, like the table's pictures.
std::vector<uint8_t> MakeSprite32(int w, int h, bool partialAlpha)
{
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* d = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const bool inside = x > w / 16 && x < w - w / 16 && y > h / 16 && y < h - h / 16;
            d[0] = uint8_t(x * 255 / w);
            d[1] = uint8_t((x / 32 + y / 32) % 2 ? 200 : 40);
            d[2] = uint8_t(y * 255 / h);
            d[3] = !inside ? 0 : (partialAlpha ? uint8_t(64 + (x + y) % 192) : 255);
        }
    return p;
}

std::vector<uint8_t> MakeSpritePal(int w, int h, bool withAlpha)
{
    std::vector<uint8_t> p(size_t(w) * size_t(h) * (withAlpha ? 2 : 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const bool inside = x > w / 16 && x < w - w / 16 && y > h / 16 && y < h - h / 16;
            const uint8_t index = inside ? uint8_t(1 + ((x / 8) ^ (y / 8)) % 200) : 0;
            if (withAlpha) {
                p[2 * i] = index;
                p[2 * i + 1] = inside ? uint8_t(64 + (x + y) % 192) : 0;
            } else {
                p[i] = index;
            }
        }
    return p;
}

std::vector<uint8_t> MakePalette()
{
    std::vector<uint8_t> palette(kPaletteBytes);
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i) * 3] = uint8_t(i);
        palette[size_t(i) * 3 + 1] = uint8_t(255 - i);
        palette[size_t(i) * 3 + 2] = uint8_t(i * 7);
    }
    return palette;
}

struct Target
{
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0x80);
    BlitTarget View() { return {pixels.data(), kWidth, kHeight}; }
    // A table drawn wholly opaque, as the "on opaque" members expect to find it.
    void MakeOpaque()
    {
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
};

const EngineRect kAll{0, 0, kWidth, kHeight};

void PerPixel(benchmark::State& state, double pixels)
{
    state.counters["ns_per_px"] = benchmark::Counter(pixels * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Unrotated 32-bit members over the whole target.
template <class Blit>
void Unrotated32(benchmark::State& state, bool partialAlpha, Blit blit, bool opaqueTable = false)
{
    Target target;
    if (opaqueTable)
        target.MakeOpaque();
    auto sprite = MakeSprite32(kWidth, kHeight, partialAlpha);
    BlitSource source{sprite.data(), kWidth, kHeight, 4, 0, 0, kWidth, kHeight};
    for (auto _ : state) {
        blit(target.View(), source);
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(kWidth) * kHeight);
}

void BM_BlitKeyed(benchmark::State& state)
{
    Unrotated32(state, false, [](BlitTarget t, const BlitSource& s) { BlitKeyed(t, 0, 0, kAll, s, 1.0, kNoMatte); });
}
void BM_BlitKeyedHalfAlpha(benchmark::State& state)
{
    Unrotated32(state, false, [](BlitTarget t, const BlitSource& s) { BlitKeyed(t, 0, 0, kAll, s, 0.5, kNoMatte); });
}
void BM_BlitAlpha(benchmark::State& state)
{
    Unrotated32(state, true, [](BlitTarget t, const BlitSource& s) { BlitAlpha(t, 0, 0, kAll, s, 1.0, kNoMatte); });
}
void BM_BlitAlphaMatte(benchmark::State& state)
{
    Unrotated32(state, true, [](BlitTarget t, const BlitSource& s) { BlitAlpha(t, 0, 0, kAll, s, 0.7, 0x000000); });
}
void BM_BlitAlphaOnOpaque(benchmark::State& state)
{
    Unrotated32(
        state, true, [](BlitTarget t, const BlitSource& s) { BlitAlphaOnOpaque(t, 0, 0, kAll, s, 1.0, kNoMatte); },
        true);
}
// The plain copy at the table's size, at 1280x720 and at 1920x1080 (the arguments), beside
// SDL2's copy and the C library's memcpy of the same rows.
struct CopyPictures
{
    explicit CopyPictures(const benchmark::State& state)
        : width(int(state.range(0))), height(int(state.range(1))), target(size_t(width) * size_t(height) * 4, 0x80),
          sprite(MakeSprite32(width, height, false))
    {
    }
    int width, height;
    std::vector<uint8_t> target, sprite;
};

void BM_BlitCopy(benchmark::State& state)
{
    CopyPictures p(state);
    const BlitSource source{p.sprite.data(), p.width, p.height, 4, 0, 0, p.width, p.height};
    const EngineRect all{0, 0, p.width, p.height};
    for (auto _ : state) {
        BlitCopy({p.target.data(), p.width, p.height}, 0, 0, all, source);
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(p.width) * p.height);
}

void BM_MemcpyRows(benchmark::State& state)
{
    CopyPictures p(state);
    const size_t row = size_t(p.width) * 4;
    for (auto _ : state) {
        for (int y = 0; y < p.height; ++y)
            std::memcpy(p.target.data() + size_t(y) * row, p.sprite.data() + size_t(y) * row, row);
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(p.width) * p.height);
}

// A part of the table redrawn: 800x600 pixels of a 1000x700 picture into a frame of its size,
// rows apart in both, beside memcpy of the same rows.
constexpr int kPartWidth = 800, kPartHeight = 600, kPartLeft = 100, kPartTop = 50;

void BM_BlitCopyPart(benchmark::State& state)
{
    CopyPictures p(state);
    const BlitSource source{p.sprite.data(), p.width, p.height, 4, 0, 0, p.width, p.height};
    const EngineRect part{kPartLeft, kPartTop, kPartLeft + kPartWidth, kPartTop + kPartHeight};
    for (auto _ : state) {
        BlitCopy({p.target.data(), p.width, p.height}, 0, 0, part, source);
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(kPartWidth) * kPartHeight);
}

void BM_MemcpyPartRows(benchmark::State& state)
{
    CopyPictures p(state);
    const size_t row = size_t(p.width) * 4, first = (size_t(kPartTop) * size_t(p.width) + kPartLeft) * 4;
    for (auto _ : state) {
        for (int y = 0; y < kPartHeight; ++y)
            std::memcpy(p.target.data() + first + size_t(y) * row, p.sprite.data() + first + size_t(y) * row,
                        size_t(kPartWidth) * 4);
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(kPartWidth) * kPartHeight);
}

// Narrow strips, the shapes the table draws most after a round: the ring around the revealed
// cards redrawn in strips 4 pixels wide and the 2-pixel columns of a pile's cards. 64 strips of
// 200 rows each, across the target; the arguments are the member (0 alpha, 1 keyed, 2 copy) and
// the strip's width.
void BM_BlitNarrow(benchmark::State& state)
{
    const int member = int(state.range(0)), width = int(state.range(1));
    constexpr int kRows = 200, kStrips = 64;
    Target target;
    auto sprite = MakeSprite32(width, kRows, member == 0);
    const BlitSource source{sprite.data(), width, kRows, 4, 0, 0, width, kRows};
    for (auto _ : state) {
        for (int strip = 0; strip < kStrips; ++strip) {
            const int x = strip * (kWidth / kStrips), y = (strip % 4) * 100;
            if (member == 0)
                BlitAlpha(target.View(), x, y, kAll, source, 1.0, kNoMatte);
            else if (member == 1)
                BlitKeyed(target.View(), x, y, kAll, source, 1.0, kNoMatte);
            else
                BlitCopy(target.View(), x, y, kAll, source);
        }
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(width) * kRows * kStrips);
}

template <class Blit>
void UnrotatedPal(benchmark::State& state, bool withAlpha, Blit blit, bool opaqueTable = false)
{
    Target target;
    if (opaqueTable)
        target.MakeOpaque();
    auto sprite = MakeSpritePal(kWidth, kHeight, withAlpha);
    auto palette = MakePalette();
    BlitSource source{sprite.data(), kWidth, kHeight, withAlpha ? 2 : 1, 0, 0, kWidth, kHeight};
    for (auto _ : state) {
        blit(target.View(), source, palette.data());
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(kWidth) * kHeight);
}

void BM_BlitPal(benchmark::State& state)
{
    UnrotatedPal(state, false, [](BlitTarget t, const BlitSource& s, const uint8_t* p) {
        BlitPal(t, 0, 0, kAll, s, 0, p, 1.0, kNoMatte);
    });
}
void BM_BlitPalAlpha(benchmark::State& state)
{
    UnrotatedPal(state, true, [](BlitTarget t, const BlitSource& s, const uint8_t* p) {
        BlitPalAlpha(t, 0, 0, kAll, s, 0, p, 1.0, kNoMatte);
    });
}

void BM_BlitPalAlphaOnOpaque(benchmark::State& state)
{
    UnrotatedPal(
        state, true,
        [](BlitTarget t, const BlitSource& s, const uint8_t* p) {
            BlitPalAlphaOnOpaque(t, 0, 0, kAll, s, 0, p, 1.0, kNoMatte);
        },
        true);
}

// Rotated members: a 480x480 sprite whose square (side 2R = 680) lies inside the target.
template <class Blit>
void Rotated(benchmark::State& state, int bpp, Blit blit)
{
    Target target;
    const int side = 480;
    auto sprite = bpp == 4 ? MakeSprite32(side, side, true) : MakeSpritePal(side, side, bpp == 2);
    auto palette = MakePalette();
    BlitSource source{sprite.data(), side, side, bpp, 0, 0, side, side};
    const double angle = double(state.range(0));
    const int r = GetPictureRadius(side, side);
    for (auto _ : state) {
        blit(target.View(), kWidth / 2 - r, kHeight / 2 - r, source, palette.data(), angle);
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(2 * r) * double(2 * r));
}

void BM_BlitRotated(benchmark::State& state)
{
    Rotated(state, 4, [](BlitTarget t, int x, int y, const BlitSource& s, const uint8_t*, double a) {
        BlitRotated(t, x, y, kAll, s, a, 1.0, kNoMatte);
    });
}
void BM_BlitAlphaRotated(benchmark::State& state)
{
    Rotated(state, 4, [](BlitTarget t, int x, int y, const BlitSource& s, const uint8_t*, double a) {
        BlitAlphaRotated(t, x, y, kAll, s, a, 1.0, kNoMatte);
    });
}
void BM_BlitRotatedSmooth(benchmark::State& state)
{
    Rotated(state, 4, [](BlitTarget t, int x, int y, const BlitSource& s, const uint8_t*, double a) {
        BlitRotatedSmooth(t, x, y, kAll, s, a, 1.0);
    });
}
void BM_BlitPalRotated(benchmark::State& state)
{
    Rotated(state, 1, [](BlitTarget t, int x, int y, const BlitSource& s, const uint8_t* p, double a) {
        BlitPalRotated(t, x, y, kAll, s, 0, p, a, 1.0, kNoMatte);
    });
}
void BM_BlitPalAlphaRotatedSmooth(benchmark::State& state)
{
    Rotated(state, 2, [](BlitTarget t, int x, int y, const BlitSource& s, const uint8_t* p, double a) {
        BlitPalAlphaRotatedSmooth(t, x, y, kAll, s, p, a, 1.0);
    });
}

// Nearest scaling of a 640x360 picture to the whole target, then drawn.
void BM_ScaleRect32(benchmark::State& state)
{
    Target target;
    auto sprite = MakeSprite32(640, 360, false);
    BlitSource source{sprite.data(), 640, 360, 4, 0, 0, 640, 360};
    for (auto _ : state) {
        auto scaled = ScaleRect32(source, kWidth, kHeight);
        BlitSource big{scaled.data(), kWidth, kHeight, 4, 0, 0, kWidth, kHeight};
        BlitKeyed(target.View(), 0, 0, kAll, big, 1.0, kNoMatte);
        benchmark::DoNotOptimize(scaled.data());
    }
    PerPixel(state, double(kWidth) * kHeight);
}
void BM_ScaleRectPalettised(benchmark::State& state)
{
    auto sprite = MakeSpritePal(640, 360, true);
    BlitSource source{sprite.data(), 640, 360, 2, 0, 0, 640, 360};
    for (auto _ : state) {
        auto scaled = ScaleRectPalettised(source, kWidth, kHeight, PictureAlpha);
        benchmark::DoNotOptimize(scaled.data());
    }
    PerPixel(state, double(kWidth) * kHeight);
}

// A small keyed 32-bit picture stretched to 320x240 (the way a skin spreads a 40x30 one) and
// drawn clipped to a 96x64 rectangle of it, as a redraw of a dirty area does. Per pixel drawn.
void BM_DrawPictureScaledPart(benchmark::State& state)
{
    Target target;
    auto sprite = MakeSprite32(40, 30, false);
    PictureInfo picture;
    picture.width = 40;
    picture.height = 30;
    picture.frameCount = 1;
    picture.flags = PictureKeyed;
    picture.size = uint32_t(sprite.size());
    picture.pixels = std::make_unique<uint8_t[]>(sprite.size());
    std::memcpy(picture.pixels.get(), sprite.data(), sprite.size());
    for (auto _ : state) {
        EntityTransform t;
        t.screenX = t.sceneX = 400;
        t.screenY = t.sceneY = 300;
        t.width = 320;
        t.height = 240;
        t.clip = EngineRect{300, 250, 396, 314};
        t.drawFlags = kDrawClip;
        DrawPicture(target.View(), t, picture, 0, 0, 40, 30, 1.0, kNoMatte);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    PerPixel(state, 96.0 * 64.0);
}

// SDL2's software blits of the same pixels.
struct SdlSurfaces
{
    SDL_Surface* target = nullptr;
    SDL_Surface* source = nullptr;
    std::vector<uint8_t> pixels, sprite;
    SdlSurfaces(int bpp, bool partialAlpha, int w = kWidth, int h = kHeight)
        : pixels(size_t(kWidth) * kHeight * 4, 0x80)
    {
        target = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWidth, kHeight, 32, kWidth * 4,
                                                    SDL_PIXELFORMAT_ARGB8888);
        if (bpp == 4) {
            sprite = MakeSprite32(w, h, partialAlpha);
            source = SDL_CreateRGBSurfaceWithFormatFrom(sprite.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
        } else {
            sprite = MakeSpritePal(w, h, false);
            source = SDL_CreateRGBSurfaceWithFormatFrom(sprite.data(), w, h, 8, w, SDL_PIXELFORMAT_INDEX8);
            auto palette = MakePalette();
            SDL_Color colours[256];
            for (int i = 0; i < 256; ++i)
                colours[i] = {palette[size_t(i) * 3], palette[size_t(i) * 3 + 1], palette[size_t(i) * 3 + 2], 255};
            SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
        }
    }
    ~SdlSurfaces()
    {
        SDL_FreeSurface(source);
        SDL_FreeSurface(target);
    }
};

void BM_SdlBlitColourKey(benchmark::State& state)
{
    SdlSurfaces s(4, false);
    SDL_SetSurfaceBlendMode(s.source, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(s.source, SDL_TRUE, 0);
    for (auto _ : state)
        SDL_BlitSurface(s.source, nullptr, s.target, nullptr);
    PerPixel(state, double(kWidth) * kHeight);
}
void BM_SdlBlitAlpha(benchmark::State& state)
{
    SdlSurfaces s(4, true);
    SDL_SetSurfaceBlendMode(s.source, SDL_BLENDMODE_BLEND);
    for (auto _ : state)
        SDL_BlitSurface(s.source, nullptr, s.target, nullptr);
    PerPixel(state, double(kWidth) * kHeight);
}
void BM_SdlBlitCopy(benchmark::State& state)
{
    CopyPictures p(state);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(p.target.data(), p.width, p.height, 32, p.width * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(p.sprite.data(), p.width, p.height, 32, p.width * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    for (auto _ : state)
        SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
    PerPixel(state, double(p.width) * p.height);
}
void BM_SdlBlitPalettisedKey(benchmark::State& state)
{
    SdlSurfaces s(1, false);
    SDL_SetColorKey(s.source, SDL_TRUE, 0);
    for (auto _ : state)
        SDL_BlitSurface(s.source, nullptr, s.target, nullptr);
    PerPixel(state, double(kWidth) * kHeight);
}
void BM_SdlBlitScaledNearest(benchmark::State& state)
{
    SdlSurfaces s(4, false, 640, 360);
    SDL_SetSurfaceBlendMode(s.source, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(s.source, SDL_TRUE, 0);
    SDL_Rect all{0, 0, kWidth, kHeight};
    for (auto _ : state)
        SDL_BlitScaled(s.source, nullptr, s.target, &all);
    PerPixel(state, double(kWidth) * kHeight);
}
// The engine's own stretch of the logical picture to the device, beside SDL's linear stretch.
void BM_StretchToDevice(benchmark::State& state)
{
    Target target;
    auto sprite = MakeSprite32(640, 360, false);
    for (auto _ : state) {
        StretchFrame(reinterpret_cast<const uint32_t*>(sprite.data()), 640, 360,
                     reinterpret_cast<uint32_t*>(target.pixels.data()), kWidth, kHeight,
                     EngineHostRect{0, 0, kWidth, kHeight});
        benchmark::ClobberMemory();
    }
    PerPixel(state, double(kWidth) * kHeight);
}

void BM_SdlStretchLinear(benchmark::State& state)
{
    SdlSurfaces s(4, false, 640, 360);
    SDL_Rect all{0, 0, kWidth, kHeight};
    for (auto _ : state)
        SDL_SoftStretchLinear(s.source, nullptr, s.target, &all);
    PerPixel(state, double(kWidth) * kHeight);
}

// A 1024x768 table picture: .pps decoding beside libpng decoding the same pixels.
const std::vector<uint8_t>& TablePixels()
{
    static const std::vector<uint8_t> pixels = MakeSprite32(1024, 768, true);
    return pixels;
}

std::vector<uint8_t> EncodeTablePps(int mode)
{
    ppsenc::PpsPicture picture;
    picture.width = 1024;
    picture.height = 768;
    picture.flags = PictureKeyed | PictureAlpha;
    picture.key = 0xFF00FF;
    picture.frames.push_back(TablePixels());
    return ppsenc::EncodePps(picture, mode);
}

void BM_PpsDecode(benchmark::State& state)
{
    auto file = EncodeTablePps(int(state.range(0)));
    for (auto _ : state) {
        PictureInfo picture;
        benchmark::DoNotOptimize(ReadPpsPicture(file, picture));
    }
    state.counters["file_bytes"] = double(file.size());
    PerPixel(state, 1024.0 * 768);
}

void BM_LibpngDecode(benchmark::State& state)
{
    // The same B, G, R, A pixels as a PNG, written with libpng's simplified writer.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 1024;
    image.height = 768;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, TablePixels().data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, TablePixels().data(), 0, nullptr);
    file.resize(size);
    std::vector<uint8_t> out(1024 * 768 * 4);
    for (auto _ : state) {
        png_image read{};
        read.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&read, file.data(), file.size());
        read.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&read, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = double(file.size());
    PerPixel(state, 1024.0 * 768);
}

}  // namespace

// The copy's sizes: the table, a common window, a full screen.
void CopySizes(benchmark::internal::Benchmark* b) { b->Args({1000, 700})->Args({1280, 720})->Args({1920, 1080}); }

BENCHMARK(BM_BlitCopy)->Apply(CopySizes);
BENCHMARK(BM_SdlBlitCopy)->Apply(CopySizes);
BENCHMARK(BM_MemcpyRows)->Apply(CopySizes);
BENCHMARK(BM_BlitCopyPart)->Args({1000, 700});
BENCHMARK(BM_MemcpyPartRows)->Args({1000, 700});
BENCHMARK(BM_BlitKeyed);
BENCHMARK(BM_BlitKeyedHalfAlpha);
BENCHMARK(BM_SdlBlitColourKey);
BENCHMARK(BM_BlitAlpha);
BENCHMARK(BM_BlitAlphaMatte);
BENCHMARK(BM_BlitAlphaOnOpaque);
BENCHMARK(BM_SdlBlitAlpha);
BENCHMARK(BM_BlitNarrow)->ArgsProduct({{0, 1, 2}, {2, 4, 7}});
BENCHMARK(BM_BlitPal);
BENCHMARK(BM_BlitPalAlpha);
BENCHMARK(BM_BlitPalAlphaOnOpaque);
BENCHMARK(BM_SdlBlitPalettisedKey);
BENCHMARK(BM_BlitRotated)->Arg(17)->Arg(90);
BENCHMARK(BM_BlitAlphaRotated)->Arg(17)->Arg(90);
BENCHMARK(BM_BlitRotatedSmooth)->Arg(17)->Arg(90);
BENCHMARK(BM_BlitPalRotated)->Arg(17)->Arg(90);
BENCHMARK(BM_BlitPalAlphaRotatedSmooth)->Arg(17)->Arg(90);
BENCHMARK(BM_ScaleRect32);
BENCHMARK(BM_ScaleRectPalettised);
BENCHMARK(BM_DrawPictureScaledPart);
BENCHMARK(BM_SdlBlitScaledNearest);
BENCHMARK(BM_StretchToDevice);
BENCHMARK(BM_SdlStretchLinear);
BENCHMARK(BM_PpsDecode)->Arg(3)->Arg(5)->Arg(6);
BENCHMARK(BM_LibpngDecode);

namespace {

// Keeps each member's nanoseconds per pixel for the comparison printed at the end: the median of
// its repetitions as the library computes it, or, when only single runs are shown, the median of
// those.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find("ns_per_px");
            if (found == run.counters.end() || run.error_occurred)
                continue;
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Iteration)
                repetitions[name].push_back(double(found->second));
            else if (run.aggregate_name == "median")
                medians[name] = double(found->second);
        }
    }
    std::map<std::string, double> Medians() const
    {
        std::map<std::string, double> result = medians;
        for (auto [name, values] : repetitions) {
            if (result.count(name))
                continue;
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            result[name] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        }
        return result;
    }

private:
    std::map<std::string, std::vector<double>> repetitions;
    std::map<std::string, double> medians;
};

// Each blitter beside its anchor, measured in this same run: SDL2's nearest equivalent, and for
// the copy also the C library's memcpy of the same rows.
void PrintRatios(const std::map<std::string, double>& perPixel, int repetitions)
{
    struct Pair
    {
        const char* ours;
        const char* anchor;
        double most;  // the ratio each must stay at or below
    };
    const Pair pairs[] = {
        {"BM_BlitCopy/1000/700", "BM_SdlBlitCopy/1000/700", 1.0},
        {"BM_BlitCopy/1000/700", "BM_MemcpyRows/1000/700", 1.0},
        {"BM_BlitCopy/1280/720", "BM_SdlBlitCopy/1280/720", 1.0},
        {"BM_BlitCopy/1280/720", "BM_MemcpyRows/1280/720", 1.0},
        {"BM_BlitCopy/1920/1080", "BM_SdlBlitCopy/1920/1080", 1.0},
        {"BM_BlitCopy/1920/1080", "BM_MemcpyRows/1920/1080", 1.0},
        {"BM_BlitCopyPart/1000/700", "BM_MemcpyPartRows/1000/700", 1.0},
        {"BM_BlitKeyed", "BM_SdlBlitColourKey", 1.0},
        {"BM_BlitKeyedHalfAlpha", "BM_SdlBlitAlpha", 0.5},
        {"BM_BlitAlpha", "BM_SdlBlitAlpha", 0.5},
        {"BM_BlitAlphaMatte", "BM_SdlBlitAlpha", 0.5},
        {"BM_BlitAlphaOnOpaque", "BM_SdlBlitAlpha", 0.5},
        {"BM_BlitPal", "BM_SdlBlitPalettisedKey", 1.0},
        {"BM_BlitPalAlpha", "BM_SdlBlitAlpha", 0.5},
        {"BM_BlitPalAlphaOnOpaque", "BM_SdlBlitAlpha", 0.5},
        {"BM_ScaleRect32", "BM_SdlBlitScaledNearest", 1.0},
        {"BM_ScaleRectPalettised", "BM_SdlBlitScaledNearest", 1.0},
        {"BM_StretchToDevice", "BM_SdlStretchLinear", 1.0},
    };
    std::printf("\neach figure the median of %d repetition%s, interleaved with the others'\n", repetitions,
                repetitions == 1 ? "" : "s");
    std::printf("%-24s %-26s %8s %8s %7s %6s\n", "ours", "anchor", "ns/px", "anchor", "ratio", "goal");
    for (const Pair& pair : pairs) {
        auto ours = perPixel.find(pair.ours), anchor = perPixel.find(pair.anchor);
        if (ours == perPixel.end() || anchor == perPixel.end() || anchor->second <= 0)
            continue;
        const double ratio = ours->second / anchor->second;
        std::printf("%-24s %-26s %8.3f %8.3f %7.2f %6.2f%s\n", pair.ours, pair.anchor, ours->second * 1e9,
                    anchor->second * 1e9, ratio, pair.most, ratio <= pair.most ? "" : "  (over)");
    }
}

// The loop each copy size ran once its candidates were timed in this run (the last choice).
void PrintCopyLoops()
{
    const char* names[] = {"plain, asking ahead", "plain, unprefetched", "streaming", "streaming, source around"};
    const CCopyLoopChoice& choice = CopyLoopChoiceFor(ActiveBlitRowKernels());
    std::printf("\ncopy loop chosen:");
    for (const auto& [width, height] : {std::pair{1000, 700}, std::pair{1280, 720}, std::pair{1920, 1080},
                                        std::pair{kPartWidth, kPartHeight}}) {
        const std::optional<CopyLoop> loop = choice.Chosen(size_t(width) * size_t(height) * 4);
        std::printf(" %dx%d %s;", width, height, loop ? names[int(*loop)] : "not yet timed");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    PinBlitPathFromEnvironment();
    // Unless the command line says otherwise: every member runs nine times for a tenth of a
    // second, the repetitions of all members shuffled together, and the table takes each
    // member's median. A burst of load on a shared machine then falls on some repetitions of
    // every member instead of on all of one member, and a member and its anchor meet the same
    // machine.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=9";
    static char minTime[] = "--benchmark_min_time=0.1";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), {interleave, repetitions, minTime, aggregates});
    // The last word on the count is the one the library takes.
    int repeated = 1;
    for (const char* argument : arguments)
        if (std::strncmp(argument, "--benchmark_repetitions=", 24) == 0)
            repeated = std::max(1, std::atoi(argument + 24));
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.Medians(), repeated);
    PrintCopyLoops();
    benchmark::Shutdown();
    return 0;
}
