// Wmf pictures.
#include "engine/ImageDecoders.h"

#include "engine/EngineLog.h"

bool DecodeWmf(std::span<const uint8_t>, DecodedImage&)
{
    WriteLog("image: Wmf pictures are not supported");
    return false;
}
