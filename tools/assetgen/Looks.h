// The looks the manifest names: how each picture, cursor and icon is drawn. A look turns one
// manifest entry into its frames; the file format is chosen by the entry's extension.
#pragma once

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Manifest.h"

#include <string>
#include <vector>

namespace assetgen {

struct DrawnPicture
{
    std::vector<Canvas> frames;  // all of the entry's size
    bool alpha = false;          // partial coverage kept (else keyed: see-through or opaque)
    std::vector<int> delays;     // per frame, milliseconds; empty for none
    std::vector<int> hotSpots;   // cursors: x, y per frame
};

// Draws the entry; false with a message when the look is unknown or its parameters are wrong.
bool DrawLook(const ManifestEntry& entry, DrawnPicture& out, std::string& error);

// The two dice of each long-card kind 0..20 (kinds in ascending order of points).
void LongCardDice(int kind, int& upper, int& lower);

}  // namespace assetgen
