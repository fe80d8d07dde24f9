// Image decoder dispatch and the size limit every decoder applies.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <algorithm>
#include <atomic>

namespace {

// Routes an image file's bytes to the decoder for its format code, and holds the process-wide byte
// limit that ImageSizeAllowed applies. DecodeImage chooses by the code alone and hands the chosen
// decoder's result straight back.
std::atomic<uint64_t> g_byteLimit{kMaxImageBytes};

}  // namespace

uint64_t ImageByteLimit() { return g_byteLimit.load(std::memory_order_relaxed); }

// Clamped, so a request above kMaxImageBytes sets exactly kMaxImageBytes.
void SetImageByteLimit(uint64_t bytes) { g_byteLimit.store(std::min(bytes, kMaxImageBytes), std::memory_order_relaxed); }

bool ImageSizeAllowed(int64_t width, int64_t height, int64_t frames)
{
    if (width <= 0 || height <= 0 || frames <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    // Both sides are already bounded and widened to 64 bits, so width x height x 4 cannot wrap. At
    // the default limit a single 4096 x 4096 frame is exactly 64 MiB and passes; two such frames
    // fail.
    return uint64_t(width) * uint64_t(height) * 4u * uint64_t(frames) <= ImageByteLimit();
}

bool DecodeImage(std::span<const uint8_t> bytes, int format, DecodedImage& image)
{
    switch (format) {
    case ImageFormatBmp:
        return DecodeBmp(bytes, image);
    case ImageFormatGif:
        return DecodeGif(bytes, image);
    case ImageFormatJpg:
        return DecodeJpeg(bytes, image);
    case ImageFormatPng:
        return DecodePng(bytes, image);
    case ImageFormatIco:
        return DecodeIco(bytes, image);
    case ImageFormatTga:
        return DecodeTga(bytes, image);
    case ImageFormatPcx:
        return DecodePcx(bytes, image);
    case ImageFormatWbmp:
        return DecodeWbmp(bytes, image);
    case ImageFormatTif:
        return DecodeTiff(bytes, image);
    case ImageFormatWmf:
        return DecodeWmf(bytes, image);
    case ImageFormatMng:
        return DecodeMng(bytes, image);
    default:
        WriteLog("image: unknown format %d", format);
        return false;
    }
}
