// JPEG writer over libjpeg's compressor, with an error handler that returns instead of exiting.
#include "engine/image/JpegWriter.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineMessages.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <string>

namespace {

// Writes RGB pixels to a JPEG file and saves screenshots through the same path. SaveJpeg checks
// the size, opens the file and runs Compress; a libjpeg error jumps back into Compress, which
// returns false so that SaveJpeg can clean up. Pixel rows arrive bottom-up and Compress flips
// them. SaveScreenshotJpeg asks the registered source for a capture, converts it to bottom-up RGB
// and calls SaveJpeg.
struct JpegError
{
    // Must stay the first member: OnJpegError casts the jpeg_error_mgr pointer back to JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns to it, hence the longjmp.
void OnJpegError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    WriteLog("jpeg: %s", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

bool Compress(jpeg_compress_struct& info, JpegError& error, std::FILE* file, const uint8_t* pixels, int width,
              int height, int quality)
{
    // Set before the first libjpeg call, since any of them may fail. The jump runs no destructors,
    // so keep objects that need one out of this function.
    if (setjmp(error.jump))
        return false;
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(width) * 3;
    // This copy of the whole image belongs to libjpeg's image pool and is released by finishing or
    // destroying the compressor.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                JDIMENSION(rowBytes), JDIMENSION(height));
    // Source row j is picture row height - 1 - j.
    for (int j = 0; j < height; ++j) {
        const uint8_t* in = pixels + size_t(j) * rowBytes;
        // With height 3, source row 0 goes to row 2.
        JSAMPROW out = rows[height - 1 - j];
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = in[i];
    }
    jpeg_write_scanlines(&info, rows, JDIMENSION(height));
    jpeg_finish_compress(&info);
    return true;
}

std::atomic<IScreenCaptureSource*> g_captureSource{nullptr};

}  // namespace

int SaveJpeg(std::string_view path, const uint8_t* pixels, int width, int height, int quality)
{
    if (!pixels)
        return 0;
    // Refused before fopen, whose "wb" mode would already have emptied an existing file.
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500) {
        WriteLog("jpeg: %dx%d cannot be written", width, height);
        return 0;
    }
    const std::string native = platform::NativePath(path);
    std::FILE* file = std::fopen(native.c_str(), "wb");
    if (!file) {
        ShowMessageBox("JpegFile :\nCan't open " + std::string(path) + "\n", "");
        return 0;
    }
    // Zeroed so that jpeg_destroy_compress also works if creation failed early.
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the default handlers.
    error.manager.error_exit = OnJpegError;
    bool ok = Compress(info, error, file, pixels, width, height, quality);
    jpeg_destroy_compress(&info);
    // Closing flushes buffered data, so a failure here means an incomplete file.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        std::remove(native.c_str());
        return 0;
    }
    return 1;
}

// Null unregisters the source. The pointer is not owned, so the source must outlive any capture
// using it.
void SetScreenCaptureSource(IScreenCaptureSource* source) { g_captureSource.store(source); }

void SaveScreenshotJpeg(std::string_view path, int quality)
{
    IScreenCaptureSource* source = g_captureSource.load();
    if (!source)
        return;
    ScreenCapture capture;
    if (!source->CaptureScreen(capture))
        return;
    const int bytesPerPixel = capture.bitsPerPixel / 8;
    // The stride may include padding: a 16-bit row of 5 pixels needs at least 10 bytes, and 12 is
    // accepted.
    if ((capture.bitsPerPixel != 32 && capture.bitsPerPixel != 16) || capture.width <= 0 || capture.height <= 0 ||
        capture.stride < capture.width * bytesPerPixel ||
        capture.bits.size() < size_t(capture.stride) * size_t(capture.height))
        return;
    // 5-bit channels: 0 stays 0, 31 becomes 255, k in between becomes 8 x (k + 1).
    uint8_t expand[32];
    // 1 becomes 16 and 30 becomes 248; 31 needs its own case because 8 x 32 = 256 would wrap to 0.
    for (int k = 0; k < 32; ++k)
        expand[k] = uint8_t(k == 0 ? 0 : (k == 31 ? 255 : 8 * (k + 1)));
    const size_t width = size_t(capture.width), height = size_t(capture.height);
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t y = 0; y < height; ++y) {
        // The writer takes rows bottom-up.
        const uint8_t* in = capture.bits.data() + y * size_t(capture.stride);
        uint8_t* out = rgb.data() + (height - 1 - y) * width * 3;
        for (size_t x = 0; x < width; ++x, out += 3) {
            if (capture.bitsPerPixel == 32) {
                out[0] = in[x * 4 + 2];
                out[1] = in[x * 4 + 1];
                out[2] = in[x * 4];
            } else {
                // Low byte first, red in bits 10 to 14: the bytes 0x00, 0x7C give 0x7C00, which is
                // full red. Bit 15 is ignored.
                const unsigned value = unsigned(in[x * 2]) | (unsigned(in[x * 2 + 1]) << 8);
                out[0] = expand[(value >> 10) & 31];
                out[1] = expand[(value >> 5) & 31];
                out[2] = expand[value & 31];
            }
        }
    }
    SaveJpeg(path, rgb.data(), capture.width, capture.height, quality);
}
