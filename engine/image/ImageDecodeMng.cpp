// MNG animations through libmng, played on a clock of our own: every time libmng sets its timer
// a frame is complete, and the canvas is kept as one full-size frame with that delay. One pass of
// the animation is kept (the engine repeats it); frames, memory and steps are bounded so that a
// forged file neither grows without end nor loops for ever. libmng's errors go to the log.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libmng.h>
#include <memory>
#include <type_traits>

namespace {

// All that libmng may hold at once for one file, per byte of the largest picture allowed (256 MiB
// at the default limit); its blocks are zeroed, as it expects.
constexpr size_t kMemoryPerImageByte = 4;
// Display steps (timer waits) before the animation is taken as ended.
constexpr int kMaxSteps = 1 << 16;

struct MngDecode
{
    std::span<const uint8_t> bytes;
    size_t position = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> canvas;  // R, G, B, A rows
    std::vector<DecodedFrame> frames;
    std::vector<uint8_t> lastCanvas;  // the canvas of the last frame kept
    bool drawnSinceFrame = false;
    bool passEnded = false;  // the end of the stream was reached once
    bool full = false;       // no more frames fit
    bool stop = false;       // nothing more is wanted from the display
    uint32_t frameDelay = 0; // the frame delay in force at the last timer, milliseconds
    uint32_t clock = 0;
    bool anyAlpha = false;
};

// libmng's memory callbacks take no context; one decode runs per thread at a time.
thread_local size_t t_MemoryUsed = 0;

mng_ptr MNG_DECL BudgetAlloc(mng_size_t length)
{
    const size_t budget = size_t(ImageByteLimit()) * kMemoryPerImageByte;
    if (t_MemoryUsed > budget || length > budget - t_MemoryUsed)
        return nullptr;
    void* block = std::calloc(1, length);
    if (block)
        t_MemoryUsed += length;
    return block;
}

void MNG_DECL BudgetFree(mng_ptr block, mng_size_t length)
{
    if (!block)
        return;
    t_MemoryUsed -= std::min(size_t(length), t_MemoryUsed);
    std::free(block);
}

MngDecode& DecodeOf(mng_handle handle) { return *static_cast<MngDecode*>(mng_get_userdata(handle)); }

mng_bool MNG_DECL OpenStream(mng_handle) { return MNG_TRUE; }
mng_bool MNG_DECL CloseStream(mng_handle) { return MNG_TRUE; }

mng_bool MNG_DECL ReadData(mng_handle handle, mng_ptr out, mng_uint32 length, mng_uint32p read)
{
    MngDecode& decode = DecodeOf(handle);
    const size_t n = std::min(size_t(length), decode.bytes.size() - decode.position);
    if (n)
        std::memcpy(out, decode.bytes.data() + decode.position, n);
    decode.position += n;
    *read = mng_uint32(n);
    return MNG_TRUE;
}

mng_bool MNG_DECL OnError(mng_handle, mng_int32 code, mng_int8 severity, mng_chunkid chunk, mng_uint32 sequence,
                          mng_int32, mng_int32, mng_pchar)
{
    WriteLog("mng: error %d (severity %d) in chunk %d of type %08x", int(code), int(severity), int(sequence),
             unsigned(chunk));
    return MNG_FALSE;
}

mng_bool MNG_DECL ProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height)
{
    MngDecode& decode = DecodeOf(handle);
    if (!ImageSizeAllowed(width, height)) {
        WriteLog("mng: %ux%u refused", unsigned(width), unsigned(height));
        return MNG_FALSE;
    }
    decode.width = width;
    decode.height = height;
    decode.canvas.assign(size_t(width) * size_t(height) * 4, 0);
    return mng_set_canvasstyle(handle, MNG_CANVAS_RGBA8) == MNG_NOERROR ? MNG_TRUE : MNG_FALSE;
}

mng_ptr MNG_DECL GetCanvasLine(mng_handle handle, mng_uint32 line)
{
    MngDecode& decode = DecodeOf(handle);
    if (line >= decode.height || decode.canvas.empty())
        return nullptr;
    return decode.canvas.data() + size_t(line) * size_t(decode.width) * 4;
}

mng_bool MNG_DECL Refresh(mng_handle handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32)
{
    DecodeOf(handle).drawnSinceFrame = true;
    return MNG_TRUE;
}

mng_uint32 MNG_DECL GetTickCount(mng_handle handle) { return DecodeOf(handle).clock; }

// Keeps the canvas as a frame shown for the given time.
void KeepFrame(MngDecode& decode, uint32_t milliseconds)
{
    if (decode.frames.size() >= 65535 ||
        !ImageSizeAllowed(decode.width, decode.height, int64_t(decode.frames.size()) + 1)) {
        decode.full = true;
        return;
    }
    DecodedFrame& frame = decode.frames.emplace_back();
    const size_t pixels = size_t(decode.width) * size_t(decode.height);
    frame.pixels.resize(pixels * 3);
    frame.alpha.resize(pixels);
    const uint8_t* in = decode.canvas.data();
    for (size_t i = 0; i < pixels; ++i, in += 4) {
        frame.pixels[3 * i] = in[2];
        frame.pixels[3 * i + 1] = in[1];
        frame.pixels[3 * i + 2] = in[0];
        frame.alpha[i] = in[3];
        decode.anyAlpha = decode.anyAlpha || in[3] != 255;
    }
    // The decoders count hundredths of a second.
    frame.delay = int(std::min<uint32_t>(milliseconds, 0x7FFFFFF0u) + 5) / 10;
    decode.lastCanvas = decode.canvas;
    decode.drawnSinceFrame = false;
}

// The delay of the last FRAM chunk read, in milliseconds.
uint32_t FrameDelayInForce(mng_handle handle)
{
    const uint64_t ticksPerSecond = mng_get_ticks(handle);
    if (!ticksPerSecond)
        return 0;
    return uint32_t(std::min<uint64_t>(uint64_t(mng_get_currframdelay(handle)) * 1000 / ticksPerSecond, 0x7FFFFFF0u));
}

// libmng sets its timer once a frame is complete. The timer is always granted: a refusal makes
// libmng retry within one call for ever, so the decode stops by not resuming the display.
mng_bool MNG_DECL SetTimer(mng_handle handle, mng_uint32 milliseconds)
{
    MngDecode& decode = DecodeOf(handle);
    if (decode.stop)
        return MNG_TRUE;
    decode.frameDelay = FrameDelayInForce(handle);
    if (decode.drawnSinceFrame)
        KeepFrame(decode, milliseconds);
    else if (!decode.frames.empty())
        decode.frames.back().delay += int(std::min<uint32_t>(milliseconds, 0x7FFFFFF0u) + 5) / 10;
    decode.clock += milliseconds;
    // The timer after the end of the stream closes the last frame; what follows would be the
    // animation over again, and one pass is all the engine needs.
    decode.stop = decode.passEnded || decode.full;
    return MNG_TRUE;
}

mng_bool MNG_DECL ProcessMend(mng_handle handle, mng_uint32, mng_uint32)
{
    DecodeOf(handle).passEnded = true;
    return MNG_TRUE;
}

struct HandleCloser
{
    void operator()(mng_handle handle) const
    {
        mng_handle h = handle;
        mng_cleanup(&h);
    }
};

}  // namespace

bool DecodeMng(std::span<const uint8_t> bytes, DecodedImage& image)
{
    static const uint8_t kSignature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        WriteLog("mng: no MNG signature");
        return false;
    }
    t_MemoryUsed = 0;
    MngDecode decode;
    decode.bytes = bytes;
    std::unique_ptr<std::remove_pointer_t<mng_handle>, HandleCloser> handle(
        mng_initialize(&decode, BudgetAlloc, BudgetFree, MNG_NULL));
    if (!handle) {
        WriteLog("mng: the animation library could not start");
        return false;
    }
    mng_handle h = handle.get();
    mng_setcb_errorproc(h, OnError);
    mng_setcb_openstream(h, OpenStream);
    mng_setcb_closestream(h, CloseStream);
    mng_setcb_readdata(h, ReadData);
    mng_setcb_processheader(h, ProcessHeader);
    mng_setcb_getcanvasline(h, GetCanvasLine);
    mng_setcb_refresh(h, Refresh);
    mng_setcb_gettickcount(h, GetTickCount);
    mng_setcb_settimer(h, SetTimer);
    mng_setcb_processmend(h, ProcessMend);
    if (mng_read(h) != MNG_NOERROR || decode.canvas.empty()) {
        WriteLog("mng: not a readable MNG");
        return false;
    }
    // Reading stops at the end of the stream; the pass ends there again while it is played.
    decode.passEnded = false;
    mng_retcode result = mng_display(h);
    int step = 0;
    for (; result == MNG_NEEDTIMERWAIT && !decode.stop && step < kMaxSteps; ++step)
        result = mng_display_resume(h);
    if (step == kMaxSteps)
        WriteLog("mng: the animation runs past %d steps; the frames so far are kept", kMaxSteps);
    // When the stream simply ends, libmng waits only a moment after the last frame; that frame
    // stays up for the frame delay in force, as every frame before it did.
    if (decode.drawnSinceFrame && !decode.full && decode.canvas != decode.lastCanvas)
        KeepFrame(decode, FrameDelayInForce(h));
    else if (result == MNG_NOERROR && !decode.frames.empty())
        decode.frames.back().delay = int(decode.frameDelay + 5) / 10;
    if (decode.frames.empty()) {
        WriteLog("mng: no frame could be shown (%d)", int(result));
        return false;
    }
    if (decode.full)
        WriteLog("mng: too many frames; the first %zu are kept", decode.frames.size());
    DecodedImage picture;
    picture.width = int(decode.width);
    picture.height = int(decode.height);
    picture.alphaValid = decode.anyAlpha;
    if (!decode.anyAlpha)
        for (DecodedFrame& frame : decode.frames)
            frame.alpha.clear();
    picture.frames = std::move(decode.frames);
    picture.frameCount = int(picture.frames.size());
    image = std::move(picture);
    return true;
}
