// GIF through giflib's record reader: every frame is composed onto the logical screen (with
// its disposal) and kept as a full-size palettised frame, as the engine's animations expect.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>

namespace {

// Decodes a GIF held in memory into full-screen frames that share one palette. DecodeGif walks the
// records in file order: an extension may fill the pending control block, and the next image uses
// that block and resets it. ReadRaster fetches the image's indices, which are remapped, clipped
// and drawn onto a canvas that lives from frame to frame. The canvas is copied as the finished
// frame before the disposal prepares it for the next one. Data that breaks off after the first
// frame ends the animation but keeps the frames already made.
struct GifSource
{
    const uint8_t* data;
    size_t size;
    // Stays between 0 and size; the subtraction in ReadFromMemory relies on this, since it would
    // wrap around otherwise.
    size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (length <= 0)
        return 0;
    // Near the end fewer bytes than asked for are handed over, and giflib treats the short count
    // as a read error.
    size_t n = std::min(size_t(length), source->size - source->position);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return int(n);
}

// Closes the giflib handle on each way out of DecodeGif, early returns included.
struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Reads one image's raster (de-interlaced) into raster (width x height).
bool ReadRaster(GifFileType* gif, int width, int height, bool interlaced, std::vector<uint8_t>& raster)
{
    raster.assign(size_t(width) * size_t(height), 0);
    // Interlaced rows arrive in four passes. For a height of 10 they are 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9, and each is written straight to its final place.
    if (interlaced) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < height; y += kStep[pass])
                if (DGifGetLine(gif, raster.data() + size_t(y) * size_t(width), width) != GIF_OK)
                    return false;
    } else {
        for (int y = 0; y < height; ++y)
            if (DGifGetLine(gif, raster.data() + size_t(y) * size_t(width), width) != GIF_OK)
                return false;
    }
    return true;
}

}  // namespace

bool DecodeGif(std::span<const uint8_t> bytes, DecodedImage& image)
{
    // Declared before the handle and so destroyed after it, because giflib keeps the pointer as
    // UserData until it is closed.
    GifSource source{bytes.data(), bytes.size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromMemory, &error));
    if (!gif) {
        WriteLog("gif: not a readable GIF (%d)", error);
        return false;
    }
    DecodedImage result;
    int screenWidth = gif->SWidth;
    int screenHeight = gif->SHeight;
    std::vector<uint8_t> canvas, previous, raster;
    // Holds the control data for the next image only. Without such an extension nothing is
    // transparent, the delay is 0 and the canvas is left as drawn.
    GraphicsControlBlock pending{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    uint8_t background = 0;
    // A break inside the switch leaves only the switch, so the cases set this flag to end the
    // outer loop.
    bool done = false;
    while (!done) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            break;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif.get()) != GIF_OK) {
                done = true;
                break;
            }
            const GifImageDesc desc = gif->Image;
            if (desc.Width <= 0 || desc.Height <= 0 || !ImageSizeAllowed(desc.Width, desc.Height)) {
                WriteLog("gif: frame of %dx%d refused", desc.Width, desc.Height);
                done = true;
                break;
            }
            if (result.frames.empty()) {
                // The first frame fixes the palette, the transparent index and the screen.
                const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
                // Problems with the palette or the screen fail the whole decode, since no frame
                // exists yet that could be kept.
                if (!map || map->ColorCount < 1) {
                    WriteLog("gif: no colour table");
                    return false;
                }
                int count = std::min(map->ColorCount, 256);
                for (int i = 0; i < count; ++i)
                    result.palette.insert(result.palette.end(),
                                          {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
                // A screen without a size is replaced by the area the first frame reaches: Left 10
                // and Width 50 give a width of 60.
                if (screenWidth <= 0 || screenHeight <= 0) {
                    screenWidth = desc.Left + desc.Width;
                    screenHeight = desc.Top + desc.Height;
                }
                if (!ImageSizeAllowed(screenWidth, screenHeight)) {
                    WriteLog("gif: screen of %dx%d refused", screenWidth, screenHeight);
                    return false;
                }
                result.width = screenWidth;
                result.height = screenHeight;
                result.transparentIndex = pending.TransparentColor;
                // The canvas starts with the transparent index if there is one, so places no frame
                // has drawn on stay see-through.
                background = uint8_t(result.transparentIndex >= 0 ? result.transparentIndex
                                                                  : (gif->SBackGroundColor < count ? gif->SBackGroundColor : 0));
                canvas.assign(size_t(screenWidth) * size_t(screenHeight), background);
            }
            // Each frame is stored at full screen size, so the limit is tested for the whole set
            // including the new frame.
            if (result.frames.size() >= 65535 ||
                !ImageSizeAllowed(screenWidth, screenHeight, int64_t(result.frames.size()) + 1)) {
                WriteLog("gif: too many frames; the first %zu are kept", result.frames.size());
                done = true;
                break;
            }
            // The raster is read completely before the canvas is touched, so a frame cut short
            // leaves no half-drawn picture behind.
            if (!ReadRaster(gif.get(), desc.Width, desc.Height, desc.Interlace, raster)) {
                WriteLog("gif: frame %zu is cut short", result.frames.size());
                done = true;
                break;
            }
            // The copy must be taken before drawing, as it is what the canvas goes back to after
            // this frame.
            if (pending.DisposalMode == DISPOSE_PREVIOUS)
                previous = canvas;
            const int entries = result.PaletteEntries();
            // A later frame with a colour table of its own is mapped onto the picture's one
            // palette: each of its entries to the same colour there, or the nearest.
            uint8_t remap[256];
            // Starts as the identity, with indices beyond the palette sent to 0.
            for (int i = 0; i < 256; ++i)
                remap[i] = uint8_t(i < entries ? i : 0);
            if (!result.frames.empty() && desc.ColorMap) {
                const ColorMapObject* map = desc.ColorMap;
                for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
                    int best = 0;
                    long bestDistance = -1;
                    for (int j = 0; j < entries; ++j) {
                        const long dr = long(map->Colors[i].Red) - result.palette[size_t(j) * 3];
                        const long dg = long(map->Colors[i].Green) - result.palette[size_t(j) * 3 + 1];
                        const long db = long(map->Colors[i].Blue) - result.palette[size_t(j) * 3 + 2];
                        // Squared distance over the three channels: (10, 20, 30) against (13, 24,
                        // 30) gives 9 + 16 + 0 = 25. On a tie the lower index wins, and an exact
                        // match ends the search.
                        const long distance = dr * dr + dg * dg + db * db;
                        if (bestDistance < 0 || distance < bestDistance) {
                            best = j;
                            bestDistance = distance;
                            if (distance == 0)
                                break;
                        }
                    }
                    remap[i] = uint8_t(best);
                }
            }
            // Only the part of the frame on the screen is drawn. With a screen width of 100, Left
            // 90 and Width 20, x1 is 100 and ten columns are used.
            const int x0 = std::max(0, desc.Left), y0 = std::max(0, desc.Top);
            const int x1 = std::min(screenWidth, desc.Left + desc.Width);
            const int y1 = std::min(screenHeight, desc.Top + desc.Height);
            for (int y = y0; y < y1; ++y) {
                // Raster rows keep the frame's full width as their step, even when part of each
                // row is clipped.
                const uint8_t* in = raster.data() + size_t(y - desc.Top) * size_t(desc.Width) + size_t(x0 - desc.Left);
                uint8_t* out = canvas.data() + size_t(y) * size_t(screenWidth) + size_t(x0);
                for (int x = x0; x < x1; ++x, ++in, ++out) {
                    // Compared before remapping, because the transparent index refers to the
                    // frame's own values. With none set it is -1, which no byte equals.
                    if (*in == pending.TransparentColor)
                        continue;
                    *out = remap[*in];
                }
            }
            DecodedFrame& frame = result.frames.emplace_back();
            frame.pixels = canvas;
            frame.delay = pending.DelayTime;
            // Disposal changes only the canvas; the frame above already has its own copy of the
            // pixels.
            if (pending.DisposalMode == DISPOSE_BACKGROUND) {
                for (int y = y0; y < y1; ++y)
                    std::memset(canvas.data() + size_t(y) * size_t(screenWidth) + size_t(x0), background,
                                size_t(std::max(0, x1 - x0)));
            } else if (pending.DisposalMode == DISPOSE_PREVIOUS && !previous.empty()) {
                canvas = previous;
            }
            // Without this reset, a following image that has no control extension would inherit
            // this one's delay, transparency and disposal.
            pending = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) != GIF_OK) {
                done = true;
                break;
            }
            // Byte 0 of a block is its length, and the control fields start after it; shorter
            // blocks are passed over.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4)
                DGifExtensionToGCB(extension[0], extension + 1, &pending);
            // The remaining sub-blocks must be read through to the end, or the next record type
            // would be taken from the middle of this extension.
            while (extension) {
                if (DGifGetExtensionNext(gif.get(), &extension) != GIF_OK) {
                    done = true;
                    break;
                }
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
        default:
            done = true;
            break;
        }
    }
    if (result.frames.empty()) {
        WriteLog("gif: no complete frame");
        return false;
    }
    // Set only here, once the number of frames kept is final.
    result.frameCount = int(result.frames.size());
    image = std::move(result);
    return true;
}
