// Writers of the file formats the generated assets come in, other than the engine's own .pps:
// PNG, BMP, icons and cursors (.ico, .cur), animated cursors (.ani), PCM .wav, standard MIDI
// files and MPEG audio frames. Every writer is deterministic: the same input gives the same bytes.
#pragma once

#include "tools/assetgen/Canvas.h"

#include <cstdint>
#include <span>
#include <vector>

namespace assetgen {

using Bytes = std::vector<uint8_t>;

// An RGBA PNG (colour type 6) of the canvas, alpha as drawn.
Bytes EncodePng(const Canvas& canvas);
// A 24-bit bottom-up BMP; see-through pixels get the key colour.
Bytes EncodeBmp(const Canvas& canvas);
// A one-picture .ico (hotspot ignored) or .cur file with a 32-bit DIB and its AND mask.
Bytes EncodeIcon(const Canvas& canvas, bool cursor, int hotX = 0, int hotY = 0);

struct AniFrame
{
    Canvas picture;
    int hotX = 0;
    int hotY = 0;
};
// A RIFF "ACON" animated cursor: header, rates (jiffies, 1/60 s) and the frames as cursor files.
Bytes EncodeAni(const std::vector<AniFrame>& frames, int jiffiesPerFrame);

// 16-bit mono PCM at the given rate.
Bytes EncodeWav(std::span<const int16_t> samples, int rate);

struct MidiNote
{
    int startTicks = 0;
    int lengthTicks = 0;
    int channel = 0;
    int key = 60;
    int velocity = 90;
};
// A format 0 standard MIDI file: tempo, one program per used channel, the notes.
Bytes EncodeMidi(const std::vector<MidiNote>& notes, int ticksPerQuarter, int microsecondsPerQuarter,
                 const std::vector<std::pair<int, int>>& channelPrograms);

// MPEG-1 layer III frames (44.1 kHz, 128 kbit/s, mono) of a tone gliding between two pitches
// and fading, lasting about the given time.
Bytes EncodeToneMp3(int milliseconds, int fromHz, int toHz);

}  // namespace assetgen
