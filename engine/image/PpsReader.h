// The engine's own picture format .pps: a 32-byte header, a palette or a palette name, then
// frames whose colour and alpha planes are raw, run-length coded or zlib data.
#pragma once

#include "engine/image/PictureInfo.h"

#include <cstdint>
#include <span>

enum PpsMode : uint8_t
{
    PpsRaw = 1,        // the frame's bytes in their final layout
    PpsNothing = 2,    // nothing is decoded
    PpsRle = 3,        // run-length colour and alpha planes
    PpsRleZlib = 4,    // run-length colour plane, zlib alpha plane
    PpsZlib = 5,       // zlib colour and alpha planes
    PpsMixed = 6,      // zlib colour plane for frames with PpsFrameZlib, else run-length; zlib alpha
};

enum PpsFrameFlags : uint16_t
{
    PpsFramePalettised = 0x01,
    PpsFrameHasAlpha = 0x04,
    PpsFrameZlib = 0x20,
};

constexpr size_t kPpsHeaderBytes = 32;
constexpr size_t kPpsFrameHeaderBytes = 20;
constexpr size_t kPpsPaletteNameBytes = 32;
// Largest decoded picture accepted (all frames): far above any table picture, and small enough
// that a forged header cannot make the reader allocate without bound.
constexpr uint64_t kPpsMaxDecodedBytes = 64ull << 20;

struct PpsHeader
{
    uint8_t mode = 0;
    uint32_t flags = 0;
    uint16_t frameCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t key = 0;
    uint32_t totalSize = 0;
    uint16_t paletteCount = 0;

    // False when the bytes are too short or do not begin with "pps".
    bool Read(std::span<const uint8_t> file);
};

struct PpsFrameHeader
{
    uint16_t flags = 0;
    int32_t delay = 0;
    uint32_t colourSize = 0;
    uint32_t alphaSize = 0;
    uint32_t decodedSize = 0;

    bool Read(std::span<const uint8_t> bytes);
    // Bytes per pixel of the frame's own layout.
    int BytesPerPixel() const { return (flags & PpsFramePalettised) ? ((flags & PpsFrameHasAlpha) ? 2 : 1) : 4; }
};

// Fills picture from a whole .pps file and returns the bytes of its pixel buffer, or 0 (logged,
// record zeroed) when the file is not a .pps picture or reading it would take bytes past its end
// or write past the pixel buffer. Sizes that disagree otherwise (the header's total, a frame's
// decoded size, a short zlib plane) are logged and read as the file has them; delays are kept as
// stored. A named palette is not resolved: its name is left in picture.paletteName.
uint32_t ReadPpsPicture(std::span<const uint8_t> file, PictureInfo& picture);

// Decodes one frame (colour data then alpha data, as sized by the frame header) into output,
// which holds exactly the frame's decoded size; at most one frame's pixels are interleaved. A zlib
// plane keeps what it inflates. False only when the work buffers cannot be had.
bool DecodePpsFrame(std::span<const uint8_t> frameData, const PpsFrameHeader& frame, const PpsHeader& header,
                    std::span<uint8_t> output, int mode);

// Run-length decodes coded into plane in units of unitBytes (1 or 3). Returns the bytes written;
// a run or literal that would cross the end of the plane or of the coded bytes is cut, and
// *overrun (when given) is set.
size_t DecodePpsRle(std::span<const uint8_t> coded, std::span<uint8_t> plane, int unitBytes, bool* overrun);
