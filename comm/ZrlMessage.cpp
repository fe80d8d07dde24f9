// Message records: copies, serialised form and the source record's 24 bytes.
#include "comm/ZrlMessage.h"

#include "platform/ByteView.h"

#include <cstring>

// Turns message and source records into bytes and back, using the same fixed offsets in both
// directions. A message is a 24-byte header, an int32 length and then the data, so 10 data bytes
// make 38 in all. Parsing and copying both go through SetData, which gives each record its own
// block.
void ZrlMessage::SetData(std::span<const uint8_t> bytes)
{
    // The old block is freed before the copy, so the bytes must not point into this message's own
    // data.
    data.reset();
    length = 0;
    if (bytes.empty())
        return;
    data = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(data.get(), bytes.data(), bytes.size());
    length = int32_t(bytes.size());
}

void ZrlMessageFree(ZrlMessage& message)
{
    message.data.reset();
    message.length = 0;
}

ZrlMessage ZrlMessageCopy(const ZrlMessage& message)
{
    ZrlMessage copy;
    copy.headerWord0 = message.headerWord0;
    copy.type = message.type;
    copy.reserved = message.reserved;
    copy.SetData(message.Data());
    return copy;
}

// A failed second append leaves the header in the buffer, so after false the contents are not a
// whole message.
bool ZrlSerialiseMessage(const ZrlMessage& message, CDataBuffer& out)
{
    uint8_t head[kZrlMessageHeaderSize + 4] = {};
    platform::ByteWriter writer(head, sizeof head);
    writer.PutI32(0, message.headerWord0);
    writer.PutI32(4, message.type);
    writer.PutBytes(8, message.reserved.data(), message.reserved.size());
    std::span<const uint8_t> data = message.Data();
    writer.PutI32(24, int32_t(data.size()));
    if (out.Append(head, sizeof head) != int(sizeof head))
        return false;
    return data.empty() || out.Append(data) == int(data.size());
}

bool ZrlParseMessage(std::span<const uint8_t> bytes, ZrlMessage& out)
{
    platform::ByteReader reader(bytes);
    int32_t length = 0;
    if (!reader.ReadI32(kZrlMessageHeaderSize, length) || length < 0)
        return false;
    // The data must lie inside what was decoded; a longer claim is a broken message.
    if (!reader.Has(kZrlMessageHeaderSize + 4, size_t(length)))
        return false;
    // The output is touched only after both length checks have passed, so a refused message leaves
    // it as it was. Bytes beyond the claimed length are ignored.
    out = ZrlMessage();
    out.headerWord0 = reader.I32(0);
    out.type = reader.I32(4);
    std::memcpy(out.reserved.data(), reader.Data() + 8, out.reserved.size());
    out.SetData(bytes.subspan(kZrlMessageHeaderSize + 4, size_t(length)));
    return true;
}

void ZrlWriteSource(const ZrlSource& source, uint8_t (&out)[kZrlSourceSize])
{
    platform::ByteWriter writer(out, sizeof out);
    writer.PutI32(0, source.socket);
    writer.PutI32(4, source.messageId);
    writer.PutI32(8, source.replyWanted);
    writer.PutI32(12, source.serial);
    writer.PutI32(16, source.reserved[0]);
    writer.PutI32(20, source.reserved[1]);
}

ZrlSource ZrlReadSource(std::span<const uint8_t> bytes)
{
    platform::ByteReader reader(bytes);
    ZrlSource source;
    // Input too short to hold a socket reads as -1, the same value as a fresh record.
    source.socket = reader.I32(0, -1);
    source.messageId = reader.I32(4);
    source.replyWanted = reader.I32(8);
    source.serial = reader.I32(12);
    source.reserved[0] = reader.I32(16);
    source.reserved[1] = reader.I32(20);
    return source;
}
