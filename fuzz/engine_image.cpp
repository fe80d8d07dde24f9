// Fuzz target: image files through the decoders and the picture adapter. The first byte picks
// the format.
#include "engine/EngineLog.h"
#include "engine/ImageLib.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetEngineLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kExtensions[] = {".bmp", ".gif", ".jpg", ".png", ".ico", ".tga", ".pcx", ".wbmp", ".tif"};
    const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
    PictureInfo picture;
    picture.key = 0xFF00FF;
    DecodePicture({data + 1, size - 1}, extension, picture);
    return 0;
}
