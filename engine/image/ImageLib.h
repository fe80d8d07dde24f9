// Common image files into picture records: the adapter between the image decoders and the
// engine's PictureInfo (palettes, colour key, alpha, frames and their delays).
#pragma once

#include "engine/image/PictureInfo.h"

#include <cstdint>
#include <span>
#include <string_view>

// The decoder's format code for a lower-case extension with its dot (".bmp" 1, ".gif" 2, ".jpg"
// 3, ".png" 4, ".ico" 5, ".tif" 6, ".tga" 7, ".pcx" 8, ".wbmp" 9, ".wmf" 10, ".mng" 17); 0 for
// any other text. Compared exactly.
int ImageFormatForExtension(std::string_view extension);

// Converts an image file held in memory. The caller sets the record's id and key first; the key
// is the colour that becomes transparent. An unknown extension or an undecodable file fails
// without touching the record.
bool DecodePicture(std::span<const uint8_t> bytes, std::string_view extension, PictureInfo& picture);

// Reads the whole file (paths of at most 259 bytes) and converts it.
bool DecodePictureFile(std::string_view path, std::string_view extension, PictureInfo& picture);
