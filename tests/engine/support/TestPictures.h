// Pictures for tests: a one-pixel bitmap file registers the name with a resource manager, and a
// 32-bit picture of the test's own then takes its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CResourceManager;

// Registers a picture of kind ".imge" under name: frames of width x height pixels stacked one
// above the other, pixel (x, y) counted over all rows, bytes B, G, R, A; one delay per frame
// when delays are given. The picture's id, or 0 when it could not be registered.
int32_t RegisterTestPicture(CResourceManager& resources, const std::string& name, int32_t width, int32_t height,
                            int32_t frames, const std::function<uint32_t(int32_t x, int32_t y)>& pixel,
                            std::vector<int32_t> delays = {});
