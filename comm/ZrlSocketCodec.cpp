// Stored-form stages only, until the codec stages are linked in: mode-0 headers are written
// and read; any applied stage is refused.
#include "comm/ZrlSocketCodec.h"

#include "platform/ByteView.h"

namespace {

constexpr int kStageHeader = 20;

bool PrependStored(CDataBuffer& buffer)
{
    uint8_t header[kStageHeader] = {};
    platform::ByteWriter writer(header, sizeof header);
    writer.PutI32(4, buffer.Size());
    writer.PutI32(16, buffer.Size());
    return buffer.Prepend(header, kStageHeader) == kStageHeader || buffer.Size() == 0;
}

bool StripStored(CDataBuffer& buffer)
{
    platform::ByteReader reader(buffer.Data(), size_t(buffer.Size()));
    if (reader.I32(0) != 0)
        return false;
    buffer.Consume(buffer.Size() < kStageHeader ? buffer.Size() : kStageHeader);
    return true;
}

}  // namespace

bool ZrlCodecTransform(CDataBuffer& buffer, int direction, std::span<const uint8_t>, int, int cipherFlags,
                       int compressFlags)
{
    if (direction == kZrlCodecSend) {
        if (cipherFlags || compressFlags)
            return false;
        return PrependStored(buffer) && PrependStored(buffer);
    }
    if (direction == kZrlCodecReceive)
        return StripStored(buffer) && StripStored(buffer);
    return false;
}
