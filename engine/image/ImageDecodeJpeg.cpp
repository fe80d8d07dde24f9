// JPEG through libjpeg's decompressor; grey pictures become 256-level palettised images.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// Decodes a JPEG from memory into one frame of palette indices for grey pictures, or B, G, R bytes
// for the rest. DecodeJpeg owns the decompressor, the error state and the buffers, and DecodeInto
// does the libjpeg calls. A fatal libjpeg error reaches OnJpegError, which logs it and jumps back
// into DecodeInto, so that DecodeJpeg can release the decompressor on both outcomes. The manager
// must stay the first member of JpegError, because the handler casts the manager's address back to
// the whole struct.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    WriteLog("jpeg: %s", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Drops warnings and trace messages, so decoding goes on after damage that libjpeg can bridge.
void OnJpegMessage(j_common_ptr, int) {}

// Kept by the caller because longjmp runs no destructors; a vector local to DecodeInto would be
// lost on an error.
struct JpegWork
{
    std::vector<uint8_t> row;
};

bool DecodeInto(jpeg_decompress_struct& info, JpegError& error, std::span<const uint8_t> bytes, JpegWork& work,
                DecodedImage& image)
{
    // Must come before the first libjpeg call that can fail, as OnJpegError jumps here.
    if (setjmp(error.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but not into RGB, so the last step for both is done by hand
    // below.
    info.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
    // Judged before the decompressor allocates its buffers for the declared size.
    if (!ImageSizeAllowed(info.image_width, info.image_height)) {
        WriteLog("jpeg: %ux%u is too large", info.image_width, info.image_height);
        return false;
    }
    info.mem->max_memory_to_use = long(kMaxImageBytes);
    jpeg_start_decompress(&info);
    if (!ImageSizeAllowed(info.output_width, info.output_height)) {
        WriteLog("jpeg: %ux%u is too large", info.output_width, info.output_height);
        return false;
    }
    const int components = info.output_components;
    image.width = int(info.output_width);
    image.height = int(info.output_height);
    if (grey)
        for (int i = 0; i < 256; ++i)
            image.palette.insert(image.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    DecodedFrame& frame = image.frames.emplace_back();
    const size_t width = info.output_width;
    frame.pixels.resize(width * info.output_height * (grey ? 1 : 3));
    work.row.resize(width * size_t(components));
    // jpeg_read_scanlines advances output_scanline itself, which is why y is taken before the
    // call.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = work.row.data();
        size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        uint8_t* out = frame.pixels.data() + y * width * (grey ? 1 : 3);
        const uint8_t* in = work.row.data();
        for (size_t x = 0; x < width; ++x, in += components) {
            if (grey) {
                out[x] = in[0];
            } else if (cmyk) {
                // Adobe writes CMYK inverted: each channel is already 255 minus the ink.
                out[3 * x] = uint8_t(in[2] * in[3] / 255);
                // Scaling by the inverted black channel gives the colour: 200 with black at 128
                // becomes 200 * 128 / 255 = 100.
                out[3 * x + 1] = uint8_t(in[1] * in[3] / 255);
                out[3 * x + 2] = uint8_t(in[0] * in[3] / 255);
            } else {
                out[3 * x] = in[2];
                out[3 * x + 1] = in[1];
                out[3 * x + 2] = in[0];
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> bytes, DecodedImage& image)
{
    if (bytes.size() < 4) {
        WriteLog("jpeg: %zu bytes are no JPEG", bytes.size());
        return false;
    }
    // Zeroed so that jpeg_destroy_decompress finds nothing to free if creating the decompressor
    // has failed.
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    // The handlers are replaced after jpeg_std_error, which fills in the whole table and would
    // overwrite them.
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    JpegWork work;
    DecodedImage result;
    bool ok = DecodeInto(info, error, bytes, work, result);
    jpeg_destroy_decompress(&info);
    if (!ok)
        return false;
    image = std::move(result);
    return true;
}
