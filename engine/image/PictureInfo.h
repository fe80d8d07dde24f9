// The decoded picture record every drawing path reads: size, all frames stacked in one pixel
// buffer, colour key, palette, frame delays and the trailer value of the engine's own format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Picture flags: the same bits in the record and in a .pps header.
enum PictureFlags : uint32_t
{
    PictureKeyed = 0x01,         // pixels equal to the key are transparent
    PictureNamedPalette = 0x02,  // the palette is borrowed from the resource manager's palette map
    PictureOwnPalette = 0x04,    // the palette is the picture's own
    PictureAlpha = 0x08,         // alpha bytes carry partial coverage
    PictureDelays = 0x10,        // per-frame delays present
    PictureTrailer = 0x20,       // a 32-bit trailer value followed the last frame
};

// Palette index keys of 256 or more key nothing.
constexpr uint32_t kNoPaletteKey = 256;
// Palettes are always held as 256 entries of R, G, B, zero past the used count, so that every
// byte value a pixel may hold indexes inside the palette.
constexpr size_t kPaletteBytes = 256 * 3;

struct PictureInfo
{
    int32_t id = 0;
    uint16_t width = 0;
    uint16_t height = 0;  // rows of one frame
    // All frames, frame k starting at row k x height; 4 bytes B,G,R,A per pixel for 32-bit
    // pictures, index (+ alpha with PictureAlpha) for palettised ones.
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t size = 0;  // bytes in pixels
    uint32_t key = 0;   // 0x00BBGGRR colour, or a palette index for palettised pictures
    uint16_t frameCount = 0;
    uint32_t flags = 0;
    // Own palette (kPaletteBytes), or none.
    std::unique_ptr<uint8_t[]> ownPalette;
    // A named palette's colours (kPaletteBytes, owned by the palette map), or none.
    const uint8_t* sharedPalette = nullptr;
    uint16_t paletteCount = 0;
    // The palette name of a PictureNamedPalette picture until the manager resolves it.
    std::string paletteName;
    // Frame delays in milliseconds; with PictureDelays, one per frame when there is more than one
    // frame (a single-frame image may carry the flag with no delays).
    std::vector<int32_t> delays;
    uint16_t extraHigh = 0;
    uint16_t extraLow = 0;
    // 32-bit pictures as loaded, for each row of all frames: how many rows from it down hold no
    // clear pixel (alpha 0), 0 for a row that holds one. A keyed drawing of such a row at full
    // strength is a plain copy. Empty where nobody looked (a plane's canvas) or the pixels
    // changed after.
    std::vector<uint32_t> shownRows;

    bool IsPalettised() const { return (flags & (PictureNamedPalette | PictureOwnPalette)) != 0; }
    int BytesPerPixel() const { return IsPalettised() ? ((flags & PictureAlpha) ? 2 : 1) : 4; }
    // The colours in use (kPaletteBytes), or null when the picture has none yet.
    const uint8_t* Palette() const { return sharedPalette ? sharedPalette : ownPalette.get(); }
    // Points the picture at a named palette's colours and drops the name.
    void UseSharedPalette(const uint8_t* colours)
    {
        sharedPalette = colours;
        paletteName.clear();
    }
    // Delay of frame k in milliseconds, 0 when there is none.
    int32_t FrameDelay(size_t k) const { return k < delays.size() ? delays[k] : 0; }
    // Rows of all frames together.
    uint32_t FullHeight() const { return uint32_t(height) * (frameCount > 1 ? frameCount : 1); }
};

// Frees delays, palette and pixels and zeroes the record (a shared palette is only forgotten).
void FreePicture(PictureInfo& picture);
// Fills shownRows of a 32-bit picture whose buffer holds all its rows; empties it otherwise.
void NoteShownRows(PictureInfo& picture);
