// Image files to picture records.
#include "engine/image/ImageLib.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EnginePath.h"
#include "engine/image/ImageDecoders.h"

#include <cstring>
#include <new>

namespace {

// Turns an image file into a picture record. DecodePictureFile loads the bytes and passes them to
// DecodePicture, which takes the format from the extension, decodes into a neutral DecodedImage
// and repacks that as palette indices, indices with alpha, or four-byte pixels. The caller's id
// and key must be set beforehand, because the key can decide which pixels become transparent. The
// new record is built on the side and replaces the caller's only after every step has succeeded.
constexpr size_t kMaxPathBytes = 259;

}  // namespace

// The match is exact, so ".JPG" and ".jpeg" both give ImageFormatUnknown, which DecodePicture
// refuses before any decoding.
int ImageFormatForExtension(std::string_view extension)
{
    static const struct
    {
        std::string_view text;
        int format;
    } kFormats[] = {{".bmp", ImageFormatBmp}, {".gif", ImageFormatGif},  {".jpg", ImageFormatJpg},
                    {".png", ImageFormatPng}, {".ico", ImageFormatIco},  {".tif", ImageFormatTif},
                    {".tga", ImageFormatTga}, {".pcx", ImageFormatPcx},  {".wbmp", ImageFormatWbmp},
                    {".wmf", ImageFormatWmf}, {".mng", ImageFormatMng}};
    for (const auto& entry : kFormats)
        if (entry.text == extension)
            return entry.format;
    return ImageFormatUnknown;
}

bool DecodePicture(std::span<const uint8_t> bytes, std::string_view extension, PictureInfo& picture)
{
    const int format = ImageFormatForExtension(extension);
    if (format == ImageFormatUnknown)
        return false;
    DecodedImage image;
    if (!DecodeImage(bytes, format, image))
        return false;
    // GIF and PNG use the transparency stored in the file; for the other formats the caller's key
    // colour decides.
    const bool keepsTransparency = format == ImageFormatGif || format == ImageFormatPng;

    PictureInfo result;
    result.id = picture.id;
    result.key = picture.key;
    // PictureKeyed is provisional here: it is taken back after the pixel loop if there is no alpha
    // and no pixel matched the key.
    result.flags = uint32_t(PictureKeyed) | (image.alphaValid ? uint32_t(PictureAlpha) : 0u);
    result.width = uint16_t(image.width);
    result.height = uint16_t(image.height);
    if (image.frameCount != 0)
        result.flags |= PictureDelays;
    const size_t frames = image.frames.size();
    // A still reports frameCount 0 but is stored as one frame.
    result.frameCount = uint16_t(image.frameCount == 0 ? 1 : frames);
    const size_t pixels = size_t(image.width) * size_t(image.height);

    int transparentIndex = -1;
    bool hasTransparentColour = false;
    uint32_t transparentColour = 0;
    if (image.IsPalettised()) {
        result.flags |= PictureOwnPalette;
        result.paletteCount = uint16_t(image.PaletteEntries());
        // Zero-filled, so entries past the image's own palette stay 0.
        result.ownPalette.reset(new uint8_t[kPaletteBytes]());
        std::memcpy(result.ownPalette.get(), image.palette.data(), image.palette.size());
        if (keepsTransparency) {
            transparentIndex = image.transparentIndex;
            // Without a transparent index this stores -1 as 0xFFFFFFFF.
            result.key = uint32_t(transparentIndex);
        } else {
            // The key colour becomes the transparent index only where the palette holds it
            // exactly; otherwise the key's lowest bit is cleared and nothing is keyed by index.
            const uint8_t r = uint8_t(picture.key), g = uint8_t(picture.key >> 8), b = uint8_t(picture.key >> 16);
            // The first match wins when the palette repeats a colour. The key holds red in its low
            // byte, so 0x0000FF looks for the entry 255, 0, 0.
            for (int i = 0; i < image.PaletteEntries(); ++i) {
                const uint8_t* entry = &image.palette[size_t(i) * 3];
                if (entry[0] == r && entry[1] == g && entry[2] == b) {
                    transparentIndex = i;
                    break;
                }
            }
            // From here the key is an index, not a colour: a match at entry 5 gives key 5. Without
            // a match, 0x0000FF becomes 0x0000FE.
            if (transparentIndex >= 0)
                result.key = uint32_t(transparentIndex);
            else
                result.key &= ~1u;
        }
    } else {
        if (keepsTransparency) {
            hasTransparentColour = image.hasTransparentColour;
            // With no transparent colour in the file, the caller's key stays in the record but no
            // pixel is compared with it.
            if (hasTransparentColour) {
                transparentColour = image.transparentColour;
                result.key = transparentColour;
            }
        } else {
            hasTransparentColour = true;
            transparentColour = picture.key & 0xFFFFFF;
        }
    }
    // The loops below rely on this being 2 for index plus alpha, 1 for a bare index and 4 for B,
    // G, R, A.
    const int bpp = result.BytesPerPixel();
    const uint64_t total = uint64_t(pixels) * uint64_t(bpp) * result.frameCount;
    // Checked at 4 bytes per pixel whatever the real depth, so a total that passes is at most 64
    // MiB and fits the 32-bit size field.
    if (!ImageSizeAllowed(image.width, image.height, result.frameCount)) {
        WriteLog("image: %dx%d x %d frames refused", image.width, image.height, int(result.frameCount));
        return false;
    }
    result.size = uint32_t(total);
    // Zero-filled, because a frame with too little pixel data is skipped below and its area keeps
    // these zeros.
    result.pixels.reset(new (std::nothrow) uint8_t[size_t(total)]());
    if (!result.pixels) {
        WriteLog("image: out of memory for %llu bytes", static_cast<unsigned long long>(total));
        return false;
    }
    // Frame 0 keeps the value 100; the loop overwrites the delays from the second frame on.
    if (frames > 1)
        result.delays.assign(frames, 100);

    size_t keyed = 0;
    // The first bound protects the decoded frames, the second the output buffer, which has room
    // for frameCount frames only.
    for (size_t k = 0; k < frames && k < result.frameCount; ++k) {
        const DecodedFrame& frame = image.frames[k];
        // A decoded delay of 7 is stored as 70. The k > 0 test also keeps a single-frame picture,
        // whose delays are empty, from being indexed.
        if (k > 0)
            result.delays[k] = frame.delay * 10;  // the decoders count hundredths of a second
        uint8_t* out = result.pixels.get() + k * pixels * size_t(bpp);
        // An alpha plane shorter than the frame is ignored as a whole, and the frame's pixels are
        // written as opaque.
        const bool alpha = image.alphaValid && frame.alpha.size() >= pixels;
        if (image.IsPalettised()) {
            if (frame.pixels.size() < pixels)
                continue;
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t index = frame.pixels[i];
                if (bpp == 2) {
                    out[2 * i] = index;
                    out[2 * i + 1] = alpha ? frame.alpha[i] : 255;
                } else {
                    out[i] = index;
                    // The index is compared as an int from 0 to 255, so a transparentIndex of -1
                    // never matches.
                    if (index == transparentIndex)
                        ++keyed;
                }
            }
        } else {
            if (frame.pixels.size() < pixels * 3)
                continue;
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* bgr = &frame.pixels[3 * i];
                out[4 * i] = bgr[0];
                out[4 * i + 1] = bgr[1];
                out[4 * i + 2] = bgr[2];
                if (result.flags & PictureAlpha) {
                    out[4 * i + 3] = alpha ? frame.alpha[i] : 255;
                } else {
                    // Rebuilt in the key's 0x00BBGGRR layout: the bytes 0x10, 0x20, 0x30 give
                    // 0x102030.
                    const uint32_t colour = uint32_t(bgr[2]) | (uint32_t(bgr[1]) << 8) | (uint32_t(bgr[0]) << 16);
                    if (hasTransparentColour && colour == transparentColour) {
                        out[4 * i + 3] = 0;
                        ++keyed;
                    } else {
                        out[4 * i + 3] = 255;
                    }
                }
            }
        }
    }
    // Keyed pixels are counted over all frames, so one match in any frame keeps the flag.
    if (!(result.flags & PictureAlpha) && keyed == 0)
        result.flags &= ~uint32_t(PictureKeyed);
    picture = std::move(result);
    return true;
}

bool DecodePictureFile(std::string_view path, std::string_view extension, PictureInfo& picture)
{
    if (path.size() > kMaxPathBytes) {
        WriteLog("image: path of %zu bytes is too long", path.size());
        return false;
    }
    // An empty file that reads successfully still goes on to the decoder with zero bytes; only a
    // missing result stops here. The string owns the bytes and outlives the call that views them.
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return false;
    return DecodePicture({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, extension, picture);
}
