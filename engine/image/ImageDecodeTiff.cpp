// TIFF through libtiff, read from memory: palette and grey images of up to 8 bits keep their
// palettes, everything else comes through libtiff's RGBA reader as 32-bit pixels (with alpha
// when the file has an alpha sample). Only the first image of the file is read. libtiff's
// errors and warnings go to the engine log, never to the terminal.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace {

// Reads a TIFF from memory by giving libtiff a set of file-like callbacks that share this struct's
// position. DecodeTiff opens the image, reads its tags and picks one of two paths. Untiled
// single-sample images with a usable palette or grey scale get their palette built first and then
// go through ReadIndexed; the rest go through ReadRgba, which lets libtiff do the conversion. Both
// append one frame to a local result, which reaches the caller only if the read succeeds.
struct TiffSource
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Gives a short count near the end and 0 at or past it, as a file read would. The position test
// comes first because a seek may have left the position beyond the size, where the subtraction
// would wrap.
tmsize_t ReadFromMemory(thandle_t handle, void* out, tmsize_t length)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (length <= 0 || source->position >= source->size)
        return 0;
    const size_t n = std::min(size_t(length), source->size - source->position);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return tmsize_t(n);
}

// The image is opened for reading, but libtiff's interface still takes a write callback; 0 reports
// that nothing was written.
tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekInMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->position;
    else if (whence == SEEK_END)
        base = source->size;
    // Offsets are unsigned, so a backward seek arrives as a wrapped value and the addition wraps
    // back: -8 from the end of 100 bytes gives 92.
    const uint64_t target = base + offset;
    // A seek past the end is allowed (reads there give nothing), as with a file.
    source->position = size_t(std::min<uint64_t>(target, uint64_t(SIZE_MAX)));
    return target;
}

// The bytes belong to the caller of DecodeTiff, so there is nothing to release.
int CloseMemory(thandle_t) { return 0; }

toff_t SizeOfMemory(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

int OnTiffMessage(TIFF*, void* prefix, const char* module, const char* format, va_list arguments)
{
    char text[512];
    // Longer messages are cut to fit the buffer.
    std::vsnprintf(text, sizeof text, format, arguments);
    WriteLog("tif: %s%s: %s", static_cast<const char*>(prefix), module ? module : "", text);
    return 1;  // handled: libtiff prints nothing itself
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFreer
{
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Palette or grey image of 1 to 8 bits in one sample, read row by row.
bool ReadIndexed(TIFF* tiff, int width, int height, int bits, DecodedImage& image)
{
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    // A row must hold width samples of the given depth, or the unpacking below would read past it:
    // 10 pixels of 4 bits need 5 bytes.
    if (rowBytes <= 0 || uint64_t(rowBytes) * 8 < uint64_t(width) * uint64_t(bits))
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    DecodedFrame& frame = image.frames.emplace_back();
    frame.pixels.assign(size_t(width) * size_t(height), 0);
    // The palette has to be filled before this function is called, as its size limits the indices.
    const int entries = image.PaletteEntries();
    const int mask = (1 << bits) - 1;
    // Rows are requested from the top down, the order that compressed strips need for scanline
    // reading.
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            return false;
        uint8_t* out = frame.pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t bit = size_t(x) * size_t(bits);
            // Samples are packed from the high bits down, and depths of 1, 2, 4 and 8 never
            // straddle two bytes. With 4 bits and x = 3, bit is 12, so the low half of byte 1 is
            // read with a shift of 0.
            const int value = (row[bit / 8] >> (8 - bits - int(bit % 8))) & mask;
            // Indices past the palette would read outside it when drawn.
            out[x] = uint8_t(value < entries ? value : 0);
        }
    }
    return true;
}

bool ReadRgba(TIFF* tiff, int width, int height, bool alpha, DecodedImage& image)
{
    char message[1024] = {};
    // Asks first whether libtiff can convert this layout at all; if not, message holds the reason.
    if (!TIFFRGBAImageOK(tiff, message)) {
        WriteLog("tif: %s", message);
        return false;
    }
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    // Asks for the top row first whatever orientation the file uses. The final 1 makes libtiff
    // stop at the first read error.
    if (!TIFFReadRGBAImageOriented(tiff, uint32_t(width), uint32_t(height), raster.data(), ORIENTATION_TOPLEFT, 1))
        return false;
    DecodedFrame& frame = image.frames.emplace_back();
    frame.pixels.resize(raster.size() * 3);
    if (alpha)
        frame.alpha.resize(raster.size());
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t pixel = raster[i];
        uint32_t b = TIFFGetB(pixel), g = TIFFGetG(pixel), r = TIFFGetR(pixel);
        if (alpha) {
            const uint32_t a = TIFFGetA(pixel);
            frame.alpha[i] = uint8_t(a);
            // libtiff hands colours multiplied by their alpha; the engine blends plain colours.
            if (a != 0 && a != 255) {
                // Divides the alpha back out with rounding: a stored 64 at alpha 128 gives (16320
                // + 64) / 128 = 128. The cap covers colours larger than their alpha, and the test
                // above keeps zero from being a divisor.
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
            }
        }
        frame.pixels[3 * i] = uint8_t(b);
        frame.pixels[3 * i + 1] = uint8_t(g);
        frame.pixels[3 * i + 2] = uint8_t(r);
    }
    image.alphaValid = alpha;
    return true;
}

}  // namespace

bool DecodeTiff(std::span<const uint8_t> bytes, DecodedImage& image)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    static char kErrorPrefix[] = "";
    // OnTiffMessage prints the prefix as a string without checking it, so it must not be null. It
    // is a writable array because the parameter is a plain void pointer.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffMessage, kErrorPrefix);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, nullptr);
    // No single block beyond what the largest accepted picture needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(ImageByteLimit()));
    TiffSource source{bytes.data(), bytes.size(), 0};
    // Declared after options and source, so the handle is closed before either goes away. The "m"
    // turns off memory mapping, and so the data arrives through the read and seek callbacks.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "rm", &source, ReadFromMemory, RefuseWrite,
                                                             SeekInMemory, CloseMemory, SizeOfMemory, nullptr,
                                                             nullptr, options.get()));
    if (!tiff) {
        WriteLog("tif: not a readable TIFF");
        return false;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (!ImageSizeAllowed(width, height)) {
        WriteLog("tif: %ux%u refused", unsigned(width), unsigned(height));
        return false;
    }
    uint16_t bits = 1, samples = 1, photometric = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Unlike the two tags above, this one has no library default, so a missing value is taken as
    // white-is-zero.
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    bool alpha = false;
    // Only extra samples declared as alpha count, whether premultiplied or not; one of unspecified
    // kind does not turn alpha on.
    for (uint16_t i = 0; i < extraCount && extraKinds; ++i)
        alpha = alpha || extraKinds[i] == EXTRASAMPLE_ASSOCALPHA || extraKinds[i] == EXTRASAMPLE_UNASSALPHA;

    DecodedImage result;
    result.width = int(width);
    result.height = int(height);
    const bool indexedBits = samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    bool indexed = false;
    // Tiled images are left to ReadRgba because scanline reading works on strips only.
    if (indexedBits && !TIFFIsTiled(tiff.get()) && photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // Without a colour map indexed stays false, and the image goes to ReadRgba instead.
        if (TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            const int entries = 1 << bits;
            // Some writers store 8-bit values in the 16-bit map; libtiff's own reader guesses alike.
            bool eightBit = true;
            for (int i = 0; i < entries; ++i)
                eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
            // Full 16-bit entries keep their high byte, so 65535 becomes 255. Entries that all lie
            // below 256 are used as they are.
            const int shift = eightBit ? 0 : 8;
            for (int i = 0; i < entries; ++i)
                result.palette.insert(result.palette.end(), {uint8_t(red[i] >> shift), uint8_t(green[i] >> shift),
                                                             uint8_t(blue[i] >> shift)});
            indexed = true;
        }
    } else if (indexedBits && !TIFFIsTiled(tiff.get()) &&
               (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)) {
        const int levels = 1 << bits;
        for (int i = 0; i < levels; ++i) {
            // At 2 bits the greys are 0, 85, 170 and 255; white-is-zero reverses them to 255, 170,
            // 85 and 0.
            int grey = i * 255 / (levels - 1);
            if (photometric == PHOTOMETRIC_MINISWHITE)
                grey = 255 - grey;
            result.palette.insert(result.palette.end(), {uint8_t(grey), uint8_t(grey), uint8_t(grey)});
        }
        indexed = true;
    }
    const bool ok = indexed ? ReadIndexed(tiff.get(), result.width, result.height, bits, result)
                            : ReadRgba(tiff.get(), result.width, result.height, alpha, result);
    if (!ok) {
        WriteLog("tif: the image data could not be read");
        return false;
    }
    image = std::move(result);
    return true;
}
