// PNG through libpng, keeping palettes, grey levels as palettes and tRNS transparency.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

// Decodes a PNG held in memory into either palette indices or BGR pixels, with coverage in a
// separate alpha array. DecodePng checks the signature, sets up libpng and owns all the storage;
// DecodeInto then reads the header, chooses the conversions, reads the rows and repacks them.
// libpng pulls its input through ReadFromMemory, which advances the position kept in this struct.
// Errors, whether libpng's or raised here with png_error, go through OnPngError and jump back to
// the setjmp in DecodeInto, which turns them into a false return.
struct PngSource
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with the bytes left, rather than adding length to the position, cannot overflow,
    // since the position stays within the size.
    if (length > source->size - source->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// libpng requires its error handler not to return, so this one logs the message and jumps.
void OnPngError(png_structp png, png_const_charp message)
{
    WriteLog("png: %s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything the decoder builds lives here, constructed before setjmp, so that a longjmp from
// libpng never skips a constructor or destructor.
struct PngWork
{
    std::vector<uint8_t> rows;
    std::vector<png_bytep> rowPointers;
    std::vector<uint8_t> alphaOfIndex;
};

// Fills image as it goes, so after a false return it may be half built; DecodePng passes a local
// one and drops it on failure. The conversions must be requested after png_read_info and before
// png_read_update_info, which works out the resulting row layout.
bool DecodeInto(png_structp png, png_infop info, PngWork& work, DecodedImage& image)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!ImageSizeAllowed(width, height)) {
        WriteLog("png: %ux%u is too large", unsigned(width), unsigned(height));
        return false;
    }
    if (depth == 16)
        png_set_strip_16(png);
    // Packing spreads samples of 1, 2 or 4 bits to one byte each without scaling them, so they can
    // be used directly as palette indices.
    if (depth < 8)
        png_set_packing(png);
    image.width = int(width);
    image.height = int(height);
    int channels = 1;
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    bool hasTrns = png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) != 0;

    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp colours = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &colours, &count) || count < 1)
            png_error(png, "palette missing");
        count = count > 256 ? 256 : count;
        for (int i = 0; i < count; ++i)
            image.palette.insert(image.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
        if (hasTrns && transAlpha) {
            // The transparency chunk may list fewer entries than the palette has; the unlisted
            // ones stay opaque at 255.
            work.alphaOfIndex.assign(256, 255);
            int zeros = 0, partial = 0, zeroIndex = -1;
            for (int i = 0; i < transCount && i < 256; ++i) {
                work.alphaOfIndex[size_t(i)] = transAlpha[i];
                if (transAlpha[i] == 0) {
                    ++zeros;
                    zeroIndex = i;
                } else if (transAlpha[i] != 255) {
                    ++partial;
                }
            }
            // One fully transparent entry is a transparent index; anything finer is coverage.
            if (partial == 0 && zeros == 1)
                image.transparentIndex = zeroIndex;
            else if (partial > 0 || zeros > 1)
                image.alphaValid = true;
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY: {
        int levels = depth >= 8 ? 256 : (1 << depth);
        for (int i = 0; i < levels; ++i) {
            // Spreads the levels evenly over 0 to 255: at 2 bits the four greys are 0, 85, 170 and
            // 255.
            uint8_t grey = uint8_t(i * 255 / (levels - 1));
            image.palette.insert(image.palette.end(), {grey, grey, grey});
        }
        // The sample value is itself the palette index here, so the transparent grey can serve as
        // the transparent index. At 16 bits its high byte is taken, as stripping does to the
        // pixels.
        if (hasTrns && transColour)
            image.transparentIndex = depth == 16 ? (transColour->gray >> 8) : (transColour->gray & 0xFF);
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey with alpha becomes four channels, so it shares the RGBA path below.
        png_set_gray_to_rgb(png);
        channels = 4;
        image.alphaValid = true;
        break;
    case PNG_COLOR_TYPE_RGB:
        channels = 3;
        if (hasTrns && transColour) {
            int shift = depth == 16 ? 8 : 0;
            image.hasTransparentColour = true;
            // Red goes in the lowest byte: red 255, green 128 and blue 0 give 0x0080FF.
            image.transparentColour = uint32_t((transColour->red >> shift) & 0xFF) |
                                      (uint32_t((transColour->green >> shift) & 0xFF) << 8) |
                                      (uint32_t((transColour->blue >> shift) & 0xFF) << 16);
        }
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        channels = 4;
        image.alphaValid = true;
        break;
    default:
        png_error(png, "unknown colour type");
    }
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    // The copying below reads channels bytes per pixel from each row, so a shorter row has to be
    // stopped here.
    if (rowBytes < size_t(width) * size_t(channels))
        png_error(png, "unexpected row size");
    work.rows.resize(rowBytes * height);
    work.rowPointers.resize(height);
    // libpng writes through these pointers into one contiguous block. An interlaced picture is
    // built up in several passes over the same rows, so they must all stay in place until the read
    // ends.
    for (png_uint_32 y = 0; y < height; ++y)
        work.rowPointers[y] = work.rows.data() + size_t(y) * rowBytes;
    png_read_image(png, work.rowPointers.data());

    DecodedFrame& frame = image.frames.emplace_back();
    const size_t pixels = size_t(width) * height;
    if (channels == 1) {
        frame.pixels.resize(pixels);
        for (png_uint_32 y = 0; y < height; ++y)
            std::memcpy(frame.pixels.data() + size_t(y) * width, work.rowPointers[y], width);
        if (image.alphaValid) {
            frame.alpha.resize(pixels);
            // Coverage is looked up before the clamp below changes any index, so it belongs to the
            // index the file stored.
            for (size_t i = 0; i < pixels; ++i)
                frame.alpha[i] = work.alphaOfIndex[frame.pixels[i]];
        }
        // Indices past the palette would read outside it when drawn.
        const int entries = image.PaletteEntries();
        for (uint8_t& index : frame.pixels)
            if (index >= entries)
                index = 0;
    } else {
        frame.pixels.resize(pixels * 3);
        if (image.alphaValid)
            frame.alpha.resize(pixels);
        for (png_uint_32 y = 0; y < height; ++y) {
            const uint8_t* in = work.rowPointers[y];
            uint8_t* out = frame.pixels.data() + size_t(y) * width * 3;
            for (png_uint_32 x = 0; x < width; ++x, in += channels, out += 3) {
                // libpng delivers red first, while frames hold blue first.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (channels == 4)
                    frame.alpha[size_t(y) * width + x] = in[3];
            }
        }
    }
    return true;
}

}  // namespace

bool DecodePng(std::span<const uint8_t> bytes, DecodedImage& image)
{
    // The length is tested first because the signature check reads eight bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        WriteLog("png: no PNG signature");
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    // Caps the memory for a single chunk at 8 MiB.
    png_set_chunk_malloc_max(png, 8u << 20);
    // libpng keeps the address of this struct, so it has to live until reading is over.
    PngSource source{bytes.data(), bytes.size(), 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    PngWork work;
    DecodedImage result;
    bool ok = DecodeInto(png, info, work, result);
    // Errors inside DecodeInto come back as an ordinary return, so this one call frees libpng's
    // structures on success and failure alike.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return false;
    image = std::move(result);
    return true;
}
