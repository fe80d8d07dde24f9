// Decoders of common image files into one neutral record, in place of the original image
// library: PNG (libpng) and GIF (giflib) keep their palettes and transparent indices, JPEG comes
// from libjpeg, TIFF from libtiff, MNG animations from libmng (every frame with its delay), WMF
// metafiles are drawn by libwmf, and BMP, ICO, TGA, PCX and WBMP are read by small readers of
// our own. Every reader checks each size against the bytes it was given and the size limit
// below before it allocates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The image library's format codes.
enum ImageFormat : int
{
    ImageFormatUnknown = 0,
    ImageFormatBmp = 1,
    ImageFormatGif = 2,
    ImageFormatJpg = 3,
    ImageFormatPng = 4,
    ImageFormatIco = 5,
    ImageFormatTif = 6,
    ImageFormatTga = 7,
    ImageFormatPcx = 8,
    ImageFormatWbmp = 9,
    ImageFormatWmf = 10,
    ImageFormatMng = 17,
};

struct DecodedFrame
{
    // Rows top to bottom: one palette index per pixel for palettised images, else B, G, R.
    std::vector<uint8_t> pixels;
    // One coverage byte per pixel when the image's alpha channel is valid.
    std::vector<uint8_t> alpha;
    int delay = 0;  // hundredths of a second
};

struct DecodedImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> palette;  // entries x R, G, B; 1 to 256 entries make the image palettised
    int transparentIndex = -1;     // palettised images: the index that is transparent, or -1
    bool hasTransparentColour = false;
    uint32_t transparentColour = 0;  // 0x00BBGGRR
    bool alphaValid = false;
    // Frames as the library counts them: the number of images of an animation, 0 for a still.
    int frameCount = 0;
    std::vector<DecodedFrame> frames;  // at least one after a successful decode

    int PaletteEntries() const { return int(palette.size() / 3); }
    bool IsPalettised() const { return PaletteEntries() >= 1 && PaletteEntries() <= 256; }
};

// Largest image accepted, all frames at 4 bytes per pixel; each side fits the picture record.
constexpr uint64_t kMaxImageBytes = 64ull << 20;
constexpr int kMaxImageSide = 65535;
// True when width x height x frames at 4 bytes per pixel stays within the limits.
bool ImageSizeAllowed(int64_t width, int64_t height, int64_t frames = 1);
// The byte limit in force: kMaxImageBytes unless lowered. A caller that feeds many hostile files
// in a row (the fuzz targets) lowers it, so that no single small file makes a decoder fill
// megabytes; the limit can only refuse more images, never accept a larger one.
uint64_t ImageByteLimit();
void SetImageByteLimit(uint64_t bytes);

// False (with a log line) when the bytes are not a readable image of that format.
bool DecodeImage(std::span<const uint8_t> bytes, int format, DecodedImage& image);

bool DecodePng(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeGif(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeJpeg(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeBmp(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeIco(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeTga(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodePcx(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeWbmp(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeTiff(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeMng(std::span<const uint8_t> bytes, DecodedImage& image);
bool DecodeWmf(std::span<const uint8_t> bytes, DecodedImage& image);
