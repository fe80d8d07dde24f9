// Feeds server bytes, cut into pieces the input chooses, through the frame reader, message and
// reply reassembly and message decoding, as the socket worker does.
#include "comm/FrameAssembly.h"
#include "comm/ZrlSocket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const uint8_t kKey[16] = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'S', 'e', 's', 's', 'K', 'e', 'y', '0', '1'};

void Decode(std::span<const uint8_t> assembled)
{
    ZrlSource source;
    ZrlMessage message;
    if (ZrlDecodeMessage(assembled, source, message, kKey, 128, 0x100, 0, kZrlMaxChunk)) {
        // What was decoded must be whole: touch every byte.
        volatile uint8_t sum = 0;
        for (uint8_t b : message.Data())
            sum = uint8_t(sum + b);
        (void)sum;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the piece size, the second the reply id the client awaits.
    const size_t piece = size_t(data[0] % 64) + 1;
    const int32_t armed = data[1] % 4;
    data += 2;
    size -= 2;
    CFrameReader reader;
    CMessageAssembler messages;
    CReplyAssembler replies;
    replies.Arm(armed);
    ZrlSource first;
    first.socket = 3;
    first.serial = 1;
    for (size_t offset = 0; offset < size; offset += piece) {
        size_t n = size - offset < piece ? size - offset : piece;
        reader.Append(std::span<const uint8_t>(data + offset, n));
        ZrlFrameView frame;
        for (;;) {
            CFrameReader::Status status = reader.Next(frame);
            if (status == CFrameReader::Status::NeedMore || status == CFrameReader::Status::BadLength)
                break;
            if (status == CFrameReader::Status::BadFrame || !ZrlFrameHeaderValid(frame.envelope))
                continue;
            if (frame.envelope.kind == ZRL_FRAME_MESSAGE) {
                if (messages.Add(frame, first) == CMessageAssembler::Result::Complete) {
                    Decode(messages.Assembled());
                    messages.Reset();
                }
            } else {
                std::vector<uint8_t> completed;
                if (replies.Add(frame, first, completed) == CReplyAssembler::Result::Complete) {
                    Decode(completed);
                    replies.Deliver(frame.envelope.messageId, ZrlMessage());
                    replies.Arm(armed);
                }
            }
        }
        if (reader.Broken())
            break;
    }
    return 0;
}
