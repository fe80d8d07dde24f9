// WMF metafiles drawn by libwmf's raster device at the metafile's own size (its bounding box at
// 96 dots per inch) into a 32-bit picture. libwmf prints nothing: its messages are switched
// off, its memory comes from a budget of ours, and the drawing work is bounded before it starts.
#include "engine/ImageDecoders.h"

#include "engine/EngineLog.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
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

namespace {

constexpr double kDotsPerInch = 96;
// Records x pixels that one metafile may cost to draw: far above any picture a skin holds,
// and low enough that a forged file of many full-size fills cannot stall the program.
constexpr uint64_t kMaxDrawWork = 4ull << 30;
// All that libwmf may hold at once for one metafile, the picture's pixels included.
constexpr size_t kMemoryBudget = 256u << 20;

// libwmf's allocations go through here, each block headed by its size, so that the total can be
// held to the budget; a refused block makes libwmf stop with its out-of-memory error.
struct MemoryBudget
{
    size_t used = 0;
};

constexpr size_t kBlockHeader = 16;

void* BudgetMalloc(void* context, size_t size)
{
    auto* budget = static_cast<MemoryBudget*>(context);
    if (size > kMemoryBudget - budget->used)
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
    if (size > old && size - old > kMemoryBudget - budget->used)
        return nullptr;
    auto* grown = static_cast<uint8_t*>(std::realloc(block, size + kBlockHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return grown + kBlockHeader;
}

// Counts the metafile's records by their size fields (16-bit words, 3 at least), after the
// optional placeable header and the 18-byte metafile header.
size_t CountRecords(std::span<const uint8_t> bytes)
{
    const platform::ByteReader r(bytes);
    size_t position = r.U32(0) == 0x9AC6CDD7u ? 22 : 0;
    position += 18;
    size_t count = 0;
    while (r.Has(position, 6)) {
        const uint64_t words = r.U32(position);
        ++count;
        if (words < 3 || r.U16(position + 4) == 0)
            break;
        position += size_t(std::min<uint64_t>(words * 2, bytes.size()));
    }
    return count;
}

// The font file that metafile text is drawn with: the system's sans-serif face. libwmf looks
// fonts up by their PostScript names and fails on any metafile when none of them is found, so
// every standard name is mapped to this one file.
const char* MetafileFontFile()
{
    static const std::string file = [] {
        std::string found;
        if (FcInit() != FcTrue)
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

struct ApiCloser
{
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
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
    const size_t records = CountRecords(bytes);
    if (uint64_t(records) * width * height > kMaxDrawWork) {
        WriteLog("wmf: %zu records at %ux%u are too much to draw", records, width, height);
        return false;
    }
    wmf_gd_t* device = WMF_GD_GetData(api.get());
    device->type = wmf_gd_image;
    device->width = width;
    device->height = height;
    device->bbox = box;
    if (wmf_play(api.get(), 0, &box) != wmf_E_None || !device->gd_image) {
        WriteLog("wmf: the metafile could not be drawn (%d)", int(WMF_ERROR_STATE(api.get())));
        return false;
    }
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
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
