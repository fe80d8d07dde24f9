// WMF metafiles drawn by libwmf's raster device at the metafile's own size (its bounding box at
// 96 dots per inch) into a 32-bit picture. libwmf prints nothing: its messages are switched
// off, its memory comes from a budget of ours, and the drawing work is bounded before it starts.
#include "engine/image/ImageDecoders.h"

#include "engine/core/EngineLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#if defined(__SANITIZE_ADDRESS__)
#define WMF_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WMF_LEAK_CHECKED 1
#endif
#endif
#if defined(WMF_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/ipa.h>
#include <memory>
#include <string>
#include <vector>

// libwmf's headers name their integer types by macros, which would rename the byte reader's
// methods below; the declarations above have used them already.
#undef U8
#undef U16
#undef U32
#undef S16
#undef S32
#include <cmath>

namespace {

constexpr double kDotsPerInch = 96;
// Pixels that the shapes of one metafile may cover, counted before their clipping to the
// picture, per byte of the largest picture allowed (2^28 at the default limit): many times what
// any picture of a skin needs, and low enough that a forged file of many full-size fills cannot
// stall the program.
constexpr uint64_t kDrawWorkPerImageByte = 4;
// libwmf's raster device walks every pixel of a shape before it clips it, so a shape far larger
// than the picture costs its whole size; one shape may reach this far beyond the picture.
constexpr uint64_t kShapeAreaPerPicture = 16;
constexpr uint64_t kShapeAreaAllowance = 1u << 16;
// Flood fills are left out of pictures larger than this (the device fills by recursion).
constexpr uint64_t kMaxFloodPixels = 1u << 16;
// All that libwmf may hold at once for one metafile, the picture's pixels included, per byte of
// the largest picture allowed (256 MiB at the default limit).
constexpr size_t kMemoryPerImageByte = 4;

// libwmf's allocations go through here, each block headed by its size, so that the total can be
// held to the budget; a refused block makes libwmf stop with its out-of-memory error.
struct MemoryBudget
{
    size_t used = 0;
    size_t limit = size_t(ImageByteLimit()) * kMemoryPerImageByte;
};

constexpr size_t kBlockHeader = 16;

void* BudgetMalloc(void* context, size_t size)
{
    auto* budget = static_cast<MemoryBudget*>(context);
    if (size > budget->limit - budget->used)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size + kBlockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kBlockHeader;
}

void BudgetFree(void* context, void* memory)
{
    if (!memory)
        return;
    auto* budget = static_cast<MemoryBudget*>(context);
    uint8_t* block = static_cast<uint8_t*>(memory) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

void* BudgetRealloc(void* context, void* memory, size_t size)
{
    if (!memory)
        return BudgetMalloc(context, size);
    auto* budget = static_cast<MemoryBudget*>(context);
    uint8_t* block = static_cast<uint8_t*>(memory) - kBlockHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > budget->limit - budget->used)
        return nullptr;
    auto* grown = static_cast<uint8_t*>(std::realloc(block, size + kBlockHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return grown + kBlockHeader;
}

// The font file that metafile text is drawn with: the system's sans-serif face. libwmf looks
// fonts up by their PostScript names and fails on any metafile when none of them is found, so
// every standard name is mapped to this one file.
const char* MetafileFontFile()
{
    static const std::string file = [] {
        std::string found;
#if defined(WMF_LEAK_CHECKED)
        // Fontconfig's configuration lives as long as the process and is never given back.
        __lsan_disable();
        const bool ready = FcInit() == FcTrue;
        __lsan_enable();
#else
        const bool ready = FcInit() == FcTrue;
#endif
        if (!ready)
            return found;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        if (!pattern)
            return found;
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult outcome = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &outcome)) {
            FcChar8* path = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                found = reinterpret_cast<const char*>(path);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return found;
    }();
    return file.c_str();
}

const char* const kPostScriptNames[] = {
    "Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic", "Helvetica", "Helvetica-Oblique",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Courier", "Courier-Oblique", "Courier-Bold",
    "Courier-BoldOblique", "Symbol", "ZapfDingbats", "AvantGarde-Book", "AvantGarde-BookOblique",
    "AvantGarde-Demi", "AvantGarde-DemiOblique", "Bookman-Light", "Bookman-LightItalic", "Bookman-Demi",
    "Bookman-DemiItalic", "Helvetica-Narrow", "Helvetica-Narrow-Oblique", "Helvetica-Narrow-Bold",
    "Helvetica-Narrow-BoldOblique", "NewCenturySchlbk-Roman", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Bold",
    "NewCenturySchlbk-BoldItalic", "Palatino-Roman", "Palatino-Italic", "Palatino-Bold", "Palatino-BoldItalic",
    "ZapfChancery-MediumItalic"};

// Every drawing call of the raster device passes through here first: each shape is measured in
// pixels as the device will walk it, and the metafile is given up (libwmf stops at the next
// record) once one shape or all of them together would cost too much.
struct DrawGuard
{
    wmfFunctionReference device;  // the raster device's own functions
    wmfD_Rect box;
    double scaleX = 1, scaleY = 1;
    uint64_t pictureArea = 0;
    uint64_t work = 0;
    bool refused = false;
    bool floodSkipped = false;
};

thread_local DrawGuard* t_Guard = nullptr;

// The pen's width in pixels.
double PenPixels(const wmfDC* dc)
{
    if (!dc || !dc->pen)
        return 1;
    const DrawGuard& guard = *t_Guard;
    const double width = std::fabs(dc->pen->width) * std::max(guard.scaleX, guard.scaleY);
    return std::isfinite(width) ? std::max(1.0, width) : HUGE_VAL;
}

// Charges the shape that spans the device points: its rectangle of pixels, and its outline
// stamped with the pen; false when it is refused.
bool Charge(wmfAPI* api, const wmfDC* dc, const wmfD_Coord* points, size_t count, double extra = 0)
{
    DrawGuard& guard = *t_Guard;
    if (guard.refused)
        return false;
    if (count == 0)
        return true;
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (size_t i = 0; i < count; ++i) {
        left = std::min(left, double(points[i].x));
        right = std::max(right, double(points[i].x));
        top = std::min(top, double(points[i].y));
        bottom = std::max(bottom, double(points[i].y));
    }
    const double pen = PenPixels(dc);
    const double width = (right - left) * guard.scaleX + extra + pen;
    const double height = (bottom - top) * guard.scaleY + extra + pen;
    // The device strokes with a brush of the pen's size stamped at every pixel of the outline.
    const double cost = width * height + 2 * (width + height) * pen * pen;
    const double shapeLimit = double(guard.pictureArea * kShapeAreaPerPicture + kShapeAreaAllowance);
    if (!std::isfinite(cost) || cost > shapeLimit || double(guard.work) + cost > double(ImageByteLimit() * kDrawWorkPerImageByte)) {
        WriteLog("wmf: a shape of %.0f x %.0f pixels (pen %.0f) is too much to draw; the metafile is refused", width,
                 height, pen);
        guard.refused = true;
        api->err = wmf_E_UserExit;
        return false;
    }
    guard.work += uint64_t(cost);
    return true;
}

bool ChargeBox(wmfAPI* api, const wmfDC* dc, wmfD_Coord a, wmfD_Coord b, double extra = 0)
{
    const wmfD_Coord points[2] = {a, b};
    return Charge(api, dc, points, 2, extra);
}

void GuardPixel(wmfAPI* api, wmfDrawPixel_t* draw)
{
    if (ChargeBox(api, nullptr, draw->pt, draw->pt, draw->pixel_width * t_Guard->scaleX))
        t_Guard->device.draw_pixel(api, draw);
}

template <void (*wmfFunctionReference::*Function)(wmfAPI*, wmfDrawArc_t*)>
void GuardArc(wmfAPI* api, wmfDrawArc_t* draw)
{
    if (ChargeBox(api, draw->dc, draw->TL, draw->BR))
        (t_Guard->device.*Function)(api, draw);
}

void GuardLine(wmfAPI* api, wmfDrawLine_t* draw)
{
    if (ChargeBox(api, draw->dc, draw->from, draw->to))
        t_Guard->device.draw_line(api, draw);
}

template <void (*wmfFunctionReference::*Function)(wmfAPI*, wmfPolyLine_t*)>
void GuardPolyLine(wmfAPI* api, wmfPolyLine_t* draw)
{
    if (Charge(api, draw->dc, draw->pt, draw->pt ? draw->count : 0))
        (t_Guard->device.*Function)(api, draw);
}

void GuardPolyPolygon(wmfAPI* api, wmfPolyPoly_t* draw)
{
    for (unsigned i = 0; i < draw->npoly; ++i)
        if (draw->pt && draw->count && draw->pt[i] && !Charge(api, draw->dc, draw->pt[i], draw->count[i]))
            return;
    t_Guard->device.draw_polypolygon(api, draw);
}

void GuardRectangle(wmfAPI* api, wmfDrawRectangle_t* draw)
{
    if (ChargeBox(api, draw->dc, draw->TL, draw->BR))
        t_Guard->device.draw_rectangle(api, draw);
}

void GuardRop(wmfAPI* api, wmfROP_Draw_t* draw)
{
    if (ChargeBox(api, draw->dc, draw->TL, draw->BR))
        t_Guard->device.rop_draw(api, draw);
}

void GuardBitmap(wmfAPI* api, wmfBMP_Draw_t* draw)
{
    const wmfD_Coord end = {float(draw->pt.x + double(draw->crop.w) * draw->pixel_width),
                            float(draw->pt.y + double(draw->crop.h) * draw->pixel_height)};
    if (ChargeBox(api, nullptr, draw->pt, end))
        t_Guard->device.bmp_draw(api, draw);
}

void GuardText(wmfAPI* api, wmfDrawText_t* draw)
{
    // Glyphs are rendered at the font's height: charge a square of it per character.
    const double size = std::fabs(draw->font_height) * t_Guard->scaleY;
    const size_t length = draw->str ? std::strlen(draw->str) : 0;
    const wmfD_Coord origin = {0, 0};
    const wmfD_Coord corner = {float(size * double(length) / t_Guard->scaleX), float(size / t_Guard->scaleY)};
    if (ChargeBox(api, nullptr, origin, corner) && ChargeBox(api, nullptr, draw->bbox.TL, draw->bbox.BR))
        t_Guard->device.draw_text(api, draw);
}

template <void (*wmfFunctionReference::*Function)(wmfAPI*, wmfPolyRectangle_t*)>
void GuardRegion(wmfAPI* api, wmfPolyRectangle_t* draw)
{
    for (unsigned i = 0; draw->TL && draw->BR && i < draw->count; ++i)
        if (!ChargeBox(api, draw->dc, draw->TL[i], draw->BR[i], double(draw->width) * t_Guard->scaleX))
            return;
    (t_Guard->device.*Function)(api, draw);
}

template <void (*wmfFunctionReference::*Function)(wmfAPI*, wmfFlood_t*)>
void GuardFlood(wmfAPI* api, wmfFlood_t* draw)
{
    if (t_Guard->pictureArea > kMaxFloodPixels) {
        if (!t_Guard->floodSkipped)
            WriteLog("wmf: flood fills are left out of a picture this large");
        t_Guard->floodSkipped = true;
        return;
    }
    if (!t_Guard->refused)
        (t_Guard->device.*Function)(api, draw);
}

// Puts the guards in front of the device's drawing functions.
void InstallGuards(wmfFunctionReference& functions, DrawGuard& guard)
{
    guard.device = functions;
    auto wrap = [](auto& slot, auto guardFunction) {
        if (slot)
            slot = guardFunction;
    };
    wrap(functions.draw_pixel, GuardPixel);
    wrap(functions.draw_pie, GuardArc<&wmfFunctionReference::draw_pie>);
    wrap(functions.draw_chord, GuardArc<&wmfFunctionReference::draw_chord>);
    wrap(functions.draw_arc, GuardArc<&wmfFunctionReference::draw_arc>);
    wrap(functions.draw_ellipse, GuardArc<&wmfFunctionReference::draw_ellipse>);
    wrap(functions.draw_line, GuardLine);
    wrap(functions.poly_line, GuardPolyLine<&wmfFunctionReference::poly_line>);
    wrap(functions.draw_polygon, GuardPolyLine<&wmfFunctionReference::draw_polygon>);
    wrap(functions.draw_polypolygon, GuardPolyPolygon);
    wrap(functions.draw_rectangle, GuardRectangle);
    wrap(functions.rop_draw, GuardRop);
    wrap(functions.bmp_draw, GuardBitmap);
    wrap(functions.draw_text, GuardText);
    wrap(functions.region_frame, GuardRegion<&wmfFunctionReference::region_frame>);
    wrap(functions.region_paint, GuardRegion<&wmfFunctionReference::region_paint>);
    wrap(functions.flood_interior, GuardFlood<&wmfFunctionReference::flood_interior>);
    wrap(functions.flood_exterior, GuardFlood<&wmfFunctionReference::flood_exterior>);
}

struct ApiCloser
{
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

// The raster that the device draws into is handed over to the caller, and libwmf exports no
// function to free it: it is freed here block by block as its public layout shows (the image,
// its row table and contiguous pixels, and the work blocks of polygons, line styles and clips).
struct DrawingFreer
{
    void operator()(void* drawing) const
    {
        auto* image = static_cast<gdImage*>(drawing);
        if (!image)
            return;
        if (image->tpixels) {
            if (image->_tpixels)
                std::free(image->_tpixels);
            else
                for (int y = 0; y < image->sy; ++y)
                    std::free(image->tpixels[y]);
            std::free(image->tpixels);
        }
        if (image->pixels) {
            for (int y = 0; y < image->sy; ++y)
                std::free(image->pixels[y]);
            std::free(image->pixels);
        }
        std::free(image->polyInts);
        std::free(image->style);
        if (image->clip) {
            std::free(image->clip->list);
            std::free(image->clip);
        }
        std::free(image);
    }
};

}  // namespace

bool DecodeWmf(std::span<const uint8_t> bytes, DecodedImage& image)
{
    if (bytes.size() < 18) {
        WriteLog("wmf: %zu bytes are no metafile", bytes.size());
        return false;
    }
    MemoryBudget budget;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.context = &budget;
    options.malloc = BudgetMalloc;
    options.realloc = BudgetRealloc;
    options.free = BudgetFree;
    options.function = wmf_gd_function;
    const char* fontFile = MetafileFontFile();
    if (!*fontFile) {
        WriteLog("wmf: no font file for metafiles");
        return false;
    }
    constexpr size_t kNames = sizeof kPostScriptNames / sizeof kPostScriptNames[0];
    std::vector<wmfMapping> fonts(kNames + 1);
    for (size_t i = 0; i < kNames; ++i)
        fonts[i] = wmfMapping{const_cast<char*>(kPostScriptNames[i]), const_cast<char*>(fontFile), FT_ENCODING_NONE};
    fonts[kNames] = wmfMapping{nullptr, nullptr, FT_ENCODING_NONE};
    options.font.ps = fonts.data();
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_FONTMAP | WMF_OPT_IGNORE_NONFATAL |
                                WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* created = nullptr;
    const wmf_error_t createResult = wmf_api_create(&created, flags, &options);
    std::unique_ptr<wmfAPI, ApiCloser> api(created);
    if (createResult != wmf_E_None || !api) {
        WriteLog("wmf: the metafile library could not start (%d)", int(createResult));
        return false;
    }
    // libwmf reads from a buffer it may not change, but its interface takes a plain pointer.
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    if (wmf_mem_open(api.get(), copy.data(), long(copy.size())) != wmf_E_None) {
        WriteLog("wmf: the metafile could not be opened");
        return false;
    }
    wmfD_Rect box;
    std::memset(&box, 0, sizeof box);
    if (wmf_scan(api.get(), 0, &box) != wmf_E_None) {
        WriteLog("wmf: not a readable metafile (%d)", int(WMF_ERROR_STATE(api.get())));
        return false;
    }
    unsigned int width = 0, height = 0;
    if (wmf_display_size(api.get(), &width, &height, kDotsPerInch, kDotsPerInch) != wmf_E_None ||
        !ImageSizeAllowed(width, height)) {
        WriteLog("wmf: drawing size %ux%u refused", width, height);
        return false;
    }
    const double boxWidth = double(box.BR.x) - double(box.TL.x), boxHeight = double(box.BR.y) - double(box.TL.y);
    if (!(boxWidth > 0) || !(boxHeight > 0) || !std::isfinite(boxWidth) || !std::isfinite(boxHeight)) {
        WriteLog("wmf: the metafile's bounds are empty");
        return false;
    }
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    if (!functions) {
        WriteLog("wmf: the metafile library has no drawing device");
        return false;
    }
    DrawGuard guard;
    guard.box = box;
    guard.scaleX = double(width) / boxWidth;
    guard.scaleY = double(height) / boxHeight;
    guard.pictureArea = uint64_t(width) * height;
    InstallGuards(*functions, guard);
    t_Guard = &guard;
    wmf_gd_t* device = WMF_GD_GetData(api.get());
    device->type = wmf_gd_image;
    device->width = width;
    device->height = height;
    device->bbox = box;
    const wmf_error_t played = wmf_play(api.get(), 0, &box);
    t_Guard = nullptr;
    std::unique_ptr<void, DrawingFreer> drawing(device->gd_image);
    device->gd_image = nullptr;
    if (played != wmf_E_None || !drawing) {
        WriteLog("wmf: the metafile could not be drawn (%d)", int(WMF_ERROR_STATE(api.get())));
        return false;
    }
    const int* pixels = wmf_gd_image_pixels(drawing.get());
    if (!pixels) {
        WriteLog("wmf: the drawing has no pixels");
        return false;
    }
    DecodedImage result;
    result.width = int(width);
    result.height = int(height);
    DecodedFrame& frame = result.frames.emplace_back();
    const size_t count = size_t(width) * size_t(height);
    frame.pixels.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        // The raster holds 0x00RRGGBB (its top bits count transparency, which a metafile lacks).
        const uint32_t pixel = uint32_t(pixels[i]);
        frame.pixels[3 * i] = uint8_t(pixel);
        frame.pixels[3 * i + 1] = uint8_t(pixel >> 8);
        frame.pixels[3 * i + 2] = uint8_t(pixel >> 16);
    }
    image = std::move(result);
    return true;
}
