// JPEG files from RGB pixels, and screenshots of what the program last presented.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Writes width x height pixels of R, G, B, rows bottom-up (the first row in memory is the
// picture's bottom row), as a baseline JPEG. 1 written, 0 not: null pixels, a file that cannot be
// opened (message box "JpegFile :\nCan't open %s\n") or a compressor error (logged; the partial
// file is removed).
int SaveJpeg(std::string_view path, const uint8_t* pixels, int width, int height, int quality);

// What the screen last presented: rows top to bottom at the given stride.
struct ScreenCapture
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 32: B, G, R, x per pixel; 16: 5-5-5 words, red in bits 10-14
    int stride = 0;        // bytes per row
    std::vector<uint8_t> bits;
};

class IScreenCaptureSource
{
public:
    virtual ~IScreenCaptureSource() = default;
    virtual bool CaptureScreen(ScreenCapture& capture) = 0;
};

// Installs the source of screenshots (not owned); nullptr removes it.
void SetScreenCaptureSource(IScreenCaptureSource* source);

// Captures the presented picture and writes it with SaveJpeg. Depths other than 32 and 16 bits,
// a missing source or a capture smaller than it claims write nothing. Reports nothing.
void SaveScreenshotJpeg(std::string_view path, int quality);
