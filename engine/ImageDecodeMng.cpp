// Mng pictures.
#include "engine/ImageDecoders.h"

#include "engine/EngineLog.h"

// Refuses every input, logging why, and leaves the image untouched.
bool DecodeMng(std::span<const uint8_t>, DecodedImage&)
{
    WriteLog("image: Mng pictures are not supported");
    return false;
}
