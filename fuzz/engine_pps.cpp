// Fuzz target: .pps files through the reader, then drawn through every pixel path.
#include "FuzzSupport.h"
#include "engine/blit/DrawPicture.h"
#include "engine/core/EngineLog.h"
#include "engine/image/ImageDecoders.h"
#include "engine/image/PpsReader.h"

#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetEngineLogDiscard(true);
    // A hundred-byte file may declare tens of megabytes of pixels, which are allocated, cleared
    // and drawn from; a larger picture takes the same road as one of 256 KiB.
    SetImageByteLimit(256u << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureInfo picture;
    if (!ReadPpsPicture({data, size}, picture))
        return 0;
    if (picture.IsPalettised() && !picture.Palette()) {
        static uint8_t grey[kPaletteBytes];
        picture.UseSharedPalette(grey);
    }
    // The surface in a block of exactly its size, kept for the run.
    static fuzz_support::CExactBlock surfaceBlock;
    const std::span<uint8_t> surface = surfaceBlock.Take(64 * 48 * 4);
    std::memset(surface.data(), 0x40, surface.size());
    BlitTarget target{surface.data(), 64, 48};
    const int w = picture.width, h = picture.height;
    const double angles[] = {0, 33, 90};
    const uint32_t flags[] = {0, kDrawSmoothRotation, kDrawOnOpaqueOnly, kDrawInvert, kDrawClip};
    for (double angle : angles)
        for (uint32_t drawFlags : flags) {
            EntityTransform t;
            t.angle = angle;
            t.screenX = t.sceneX = 30;
            t.screenY = t.sceneY = 20;
            t.width = (w % 40) + 1;
            t.height = (h % 30) + 1;
            t.drawFlags = drawFlags;
            t.clip = {5, 5, 50, 40};
            DrawPicture(target, t, picture, 0, h * (picture.frameCount - 1), w, h, angle == 33 ? 0.5 : 1.0,
                        drawFlags == kDrawClip ? 0x000000 : 0xFF00FF);
        }
    return 0;
}
