// Fuzz target: image files through the decoders and the picture adapter. The first byte picks
// the format.
#include "engine/core/EngineLog.h"
#include "engine/image/ImageDecoders.h"
#include "engine/image/ImageLib.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetEngineLogDiscard(true);
    // A few kilobytes of input can declare (and, compressed, fill) an image of tens of megabytes;
    // 256 x 256 pixels reach every path of the decoders at a fraction of the cost.
    SetImageByteLimit(256u << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kExtensions[] = {".bmp", ".gif", ".jpg", ".png", ".ico", ".tga",
                                              ".pcx", ".wbmp", ".tif", ".mng", ".wmf"};
    const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
    PictureInfo picture;
    picture.key = 0xFF00FF;
    DecodePicture({data + 1, size - 1}, extension, picture);
    return 0;
}
