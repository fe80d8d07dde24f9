// Small pictures of TIFF, MNG and WMF written by our own code, for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

// Width x height RGBA pixels (R, G, B, A per pixel, rows top to bottom) as a TIFF through
// libtiff; with alpha false the A bytes are left out (RGB). Empty on failure.
std::vector<uint8_t> WriteTiffRgba(int width, int height, const std::vector<uint8_t>& rgba, bool alpha);
// Palette indices (one byte each, below 2^bits) packed at bits per pixel, with a palette of
// R, G, B entries (8-bit values, widened to the TIFF colour map's 16 bits).
std::vector<uint8_t> WriteTiffPalette(int width, int height, int bits, const std::vector<uint8_t>& indices,
                                      const std::vector<uint8_t>& paletteRgb);

struct MngFrame
{
    std::vector<uint8_t> rgba;  // width x height x R, G, B, A
    uint32_t delayTicks = 0;    // time the frame stays, in the file's ticks
};
// An MNG animation of full-size RGBA frames, each after a FRAM chunk that sets its delay; with
// repeatForever a TERM chunk asks for the animation to start over without end.
std::vector<uint8_t> WriteMng(int width, int height, uint32_t ticksPerSecond, const std::vector<MngFrame>& frames,
                              bool repeatForever = false);

struct WmfRectangle
{
    int16_t left, top, right, bottom;
    uint32_t colour;  // 0x00BBGGRR
};
// A placeable metafile whose bounding box is width x height units at unitsPerInch, with the
// window set to the same box, drawing solid rectangles without outline.
std::vector<uint8_t> WriteWmf(int16_t width, int16_t height, uint16_t unitsPerInch,
                              const std::vector<WmfRectangle>& rectangles);

}  // namespace imagegen
