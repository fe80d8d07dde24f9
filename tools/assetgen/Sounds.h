// The sounds the manifest names: short effects and voices synthesised as 16-bit PCM, music as
// MIDI notes. Deterministic: noise comes from a seeded generator.
#pragma once

#include "tools/assetgen/Formats.h"
#include "tools/assetgen/Manifest.h"

#include <string>

namespace assetgen {

constexpr int kSoundRate = 22050;

// The file's bytes for a sound entry (.wav, .mid or .mp3); false with a message when the look or
// its parameters are wrong.
bool MakeSound(const ManifestEntry& entry, Bytes& out, std::string& error);

}  // namespace assetgen
