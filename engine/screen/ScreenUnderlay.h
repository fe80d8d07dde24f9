// What lay beneath a plane of one colour when the screen last drew a frame in bands: the pixels
// of the frame's area just before the plane was blended, and what was drawn into them. While a
// fade changes nothing but the plane's alpha or colour, the next frame blends the plane over
// these pixels instead of drawing the background and every item beneath it again.
#pragma once

#include "engine/core/EntityTransform.h"
#include "engine/core/Geometry.h"
#include "engine/screen/RenderLayer.h"

#include <cstdint>
#include <vector>

// One drawn item beneath the plane, with everything its drawing reads.
struct ScreenUnderlayItem
{
    int32_t layer = 0;
    uint32_t handle = 0;
    double alpha = 0.0;
    EntityTransform transform;
    const DrawableBlock* drawable = nullptr;
    int32_t type = 0;
    const void* record = nullptr;
    const void* pixels = nullptr;
    int64_t fields[6] = {};
    // A written canvas, known by its write stamp.
    uint64_t writeStamp = 0;

    bool operator==(const ScreenUnderlayItem& other) const;
};

struct ScreenUnderlay
{
    bool valid = false;
    EngineRect area;
    ViewportInfo viewport;
    // The plane itself: everything but its alpha and its one colour must stay.
    ScreenUnderlayItem plane;
    std::vector<ScreenUnderlayItem> beneath;
    std::vector<uint32_t> pixels;
};

// The item as drawn; false when its drawing can change while nothing described here does
// (key-frame pictures play, a plane's canvas is written in place), so that no underlay may
// hold it. With `byWriteStamp` a canvas of many colours is known by its write stamp.
bool DescribeUnderlayItem(const LayerItem& item, int32_t layer, ScreenUnderlayItem& out, bool byWriteStamp = false);
// The one-colour plane as drawn (its alpha and colour left out); false when it is not one.
bool DescribeUnderlayPlane(const LayerItem& item, int32_t layer, ScreenUnderlayItem& out);
