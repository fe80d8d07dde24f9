// FreeType rendering of the text renderer's glyphs, with fonts found through fontconfig. Rendered
// glyphs are cached per font and character for all sources together, so a text costs one
// FreeType call per new glyph.
#include "engine/text/FontGlyphSource.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_LEAK_CHECKED 1
#endif
#endif
#if defined(ENGINE_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// The installed faces the texts' Chinese font names stand for.
constexpr const char* kMingFamily = "AR PL UMing CN";
// The monospaced cut: its Latin letters are exactly half as wide as its Chinese characters, as
// the text renderer's cells are.
constexpr const char* kHeiFamily = "WenQuanYi Zen Hei Mono";
// Rendered glyphs kept per source before the cache starts over.
constexpr size_t kGlyphCacheLimit = 8192;

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first code point of a UTF-8 text; 0 when there is none.
uint32_t FirstCodePoint(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead;
    size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra == 0 || utf8.size() <= extra)
        return 0;
    uint32_t code = lead & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i)
        code = (code << 6) | (byte(i) & 0x3F);
    return code;
}

std::once_flag g_fontconfigOnce;
bool g_fontconfigReady = false;

// Fontconfig's configuration lives as long as the process and is never given back; the leak
// checker is told so rather than reporting it in every test that renders text.
bool InitFontconfig()
{
#if defined(ENGINE_LEAK_CHECKED)
    __lsan_disable();
    bool ready = FcInit() == FcTrue;
    __lsan_enable();
    return ready;
#else
    return FcInit() == FcTrue;
#endif
}

struct ResolvedFont
{
    std::string file;
    int index = 0;
    bool bold = false;    // the file's own weight is bold
    bool italic = false;  // the file's own slant is italic or oblique
};

ResolvedFont Resolve(const std::string& family, int weight, bool italic)
{
    std::call_once(g_fontconfigOnce, [] { g_fontconfigReady = InitFontconfig(); });
    ResolvedFont result;
    if (!g_fontconfigReady)
        return result;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return result;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            result.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
        // Fontconfig reports the asked-for weight and slant also when it only means them to be
        // synthesised (embolden, a shear matrix); those are made here instead.
        int matchedWeight = FC_WEIGHT_REGULAR;
        FcBool synthesiseBold = FcFalse;
        FcPatternGetBool(match, FC_EMBOLDEN, 0, &synthesiseBold);
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight) == FcResultMatch)
            result.bold = matchedWeight >= FC_WEIGHT_DEMIBOLD && synthesiseBold != FcTrue;
        int matchedSlant = FC_SLANT_ROMAN;
        FcMatrix* shear = nullptr;
        bool synthesiseSlant = FcPatternGetMatrix(match, FC_MATRIX, 0, &shear) == FcResultMatch && shear &&
                               shear->xy != 0.0;
        if (FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant) == FcResultMatch)
            result.italic = matchedSlant != FC_SLANT_ROMAN && !synthesiseSlant;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

struct CachedGlyph
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;
};

// What every source shares: FreeType, the open faces, the fonts fontconfig chose and the
// rendered glyphs. Sources are made often (a plane draws its text through a renderer of its own),
// so none of this is made again per source. Kept for the process's lifetime.
struct FontCache
{
    std::mutex lock;
    FT_Library library = nullptr;
    // Open faces by file and index.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // Resolved fonts by (family, bold request, italic request).
    std::map<std::tuple<std::string, bool, bool>, ResolvedFont> resolved;
    // Every distinct rendering (file, size, bold, italic, underline, antialiased) gets a serial
    // that keys the glyph cache.
    std::map<std::tuple<std::string, int32_t, bool, bool, bool, bool>, uint32_t> serials;
    std::unordered_map<uint64_t, CachedGlyph> glyphs;
    // What a font request came to, by (face, size, weight, italic, underline, antialiased):
    // renderers select fonts at every line and tag, so a request is worked out once.
    struct Selection
    {
        FT_Face face = nullptr;
        FT_Face fallback = nullptr;
        uint32_t serial = 0;
        bool embolden = false;
        bool slant = false;
        int32_t baseline = 0;
    };
    std::map<std::tuple<std::string, int32_t, int32_t, bool, bool, bool>, Selection> selections;

    static FontCache& Instance()
    {
        static FontCache* cache = [] {
            auto* made = new FontCache;
            if (FT_Init_FreeType(&made->library) != 0) {
                made->library = nullptr;
                WriteLogText("FreeType could not be initialised");
            }
            return made;
        }();
        return *cache;
    }

    FT_Face OpenFace(const ResolvedFont& font)
    {
        if (font.file.empty() || !library)
            return nullptr;
        auto key = std::make_pair(font.file, font.index);
        auto found = faces.find(key);
        if (found != faces.end())
            return found->second;
        FT_Face opened = nullptr;
        if (FT_New_Face(library, font.file.c_str(), font.index, &opened) != 0) {
            WriteLog("font file %s cannot be opened", font.file.c_str());
            opened = nullptr;
        }
        faces.emplace(key, opened);
        return opened;
    }

    const ResolvedFont& ResolveCached(const std::string& family, bool bold, bool italic)
    {
        auto key = std::make_tuple(family, bold, italic);
        auto found = resolved.find(key);
        if (found == resolved.end())
            found = resolved.emplace(key, Resolve(family, bold ? 700 : 400, italic)).first;
        return found->second;
    }
};

}  // namespace

struct CFontGlyphSource::Impl
{
    bool antialiased = true;
    FT_Face face = nullptr;      // current font's face (the cache's)
    FT_Face fallback = nullptr;  // the Ming face for characters the current face lacks
    GlyphFont font;
    uint32_t serial = 0;
    bool embolden = false;
    bool slant = false;
    int32_t baseline = 0;
    // The last glyph handed out: a copy, so that other sources may change the cache meanwhile.
    CachedGlyph last;

    bool Render(FT_Face renderFace, uint32_t code, CachedGlyph& out) const;
};

CFontGlyphSource::CFontGlyphSource(bool antialiased) : m_impl(std::make_unique<Impl>())
{
    m_impl->antialiased = antialiased;
}

CFontGlyphSource::~CFontGlyphSource() = default;

std::string CFontGlyphSource::FamilyForFace(std::string_view gbkFace)
{
    std::string name = LowerAscii(platform::GbkToUtf8(gbkFace));
    static const std::pair<const char*, const char*> kFaces[] = {
        {"宋体", kMingFamily},          {"新宋体", kMingFamily},      {"simsun", kMingFamily},
        {"nsimsun", kMingFamily},       {"仿宋", kMingFamily},        {"仿宋_gb2312", kMingFamily},
        {"楷体", kMingFamily},          {"楷体_gb2312", kMingFamily}, {"fangsong", kMingFamily},
        {"kaiti", kMingFamily},         {"黑体", kHeiFamily},         {"simhei", kHeiFamily},
        {"微软雅黑", kHeiFamily},       {"microsoft yahei", kHeiFamily}, {"幼圆", kHeiFamily},
        {"youyuan", kHeiFamily},        {"隶书", kHeiFamily},         {"", kMingFamily},
    };
    for (const auto& [face, family] : kFaces)
        if (name == face)
            return family;
    return name;
}

bool CFontGlyphSource::SelectFont(const GlyphFont& font)
{
    Impl& impl = *m_impl;
    impl.font = font;
    impl.face = nullptr;
    if (font.size <= 0)
        return false;
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!cache.library)
        return false;
    auto request = std::make_tuple(font.face, font.size, font.weight, font.italic, font.underline, impl.antialiased);
    auto known = cache.selections.find(request);
    if (known == cache.selections.end()) {
        FontCache::Selection selection;
        std::string family = FamilyForFace(font.face);
        bool wantBold = font.weight >= 600;
        const ResolvedFont& chosen = cache.ResolveCached(family, wantBold, font.italic);
        selection.face = cache.OpenFace(chosen);
        selection.fallback = cache.OpenFace(cache.ResolveCached(kMingFamily, false, false));
        if (!selection.face)
            selection.face = selection.fallback;
        if (selection.face) {
            selection.embolden = wantBold && !chosen.bold;
            selection.slant = font.italic && !chosen.italic;
            auto key = std::make_tuple(chosen.file + "#" + std::to_string(chosen.index), font.size,
                                       selection.embolden || chosen.bold, font.italic, font.underline, impl.antialiased);
            auto serial = cache.serials.find(key);
            if (serial == cache.serials.end())
                serial = cache.serials.emplace(key, uint32_t(cache.serials.size() + 1)).first;
            selection.serial = serial->second;
            // Glyphs of one line share their bottom edge, so the baseline sits at the font's
            // ascent share of the character height.
            double ascent = selection.face->ascender;
            double descent = -double(selection.face->descender);
            if (ascent <= 0 || ascent + descent <= 0)
                selection.baseline = font.size * 7 / 8;
            else
                selection.baseline = int32_t(std::lround(font.size * ascent / (ascent + descent)));
        }
        known = cache.selections.emplace(request, selection).first;
    }
    const FontCache::Selection& selection = known->second;
    impl.face = selection.face;
    impl.fallback = selection.fallback;
    impl.serial = selection.serial;
    impl.embolden = selection.embolden;
    impl.slant = selection.slant;
    impl.baseline = selection.baseline;
    return impl.face != nullptr;
}

bool CFontGlyphSource::Impl::Render(FT_Face renderFace, uint32_t code, CachedGlyph& out) const
{
    if (FT_Set_Pixel_Sizes(renderFace, 0, FT_UInt(font.size)) != 0)
        return false;
    FT_UInt index = FT_Get_Char_Index(renderFace, code);
    FT_Int32 loadFlags = FT_LOAD_NO_BITMAP | (antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(renderFace, index, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = renderFace->glyph;
    if (slant && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Sheared about the baseline, after hinting, as a face without an italic style is slanted.
        FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Pos strength = std::max<FT_Pos>(64, FT_Pos(font.size) * 64 / 20);
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    }
    if (FT_Render_Glyph(slot, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    int32_t glyphLeft = slot->bitmap_left;
    int32_t glyphTop = baseline - slot->bitmap_top;
    int32_t glyphWidth = int32_t(bitmap.width);
    int32_t glyphHeight = int32_t(bitmap.rows);

    // The underline runs under the character's whole advance.
    int32_t lineTop = 0;
    int32_t lineHeight = 0;
    int32_t lineWidth = 0;
    if (font.underline) {
        lineTop = std::min(font.size - 1, baseline + std::max(1, font.size / 12));
        lineHeight = std::max(1, font.size / 16);
        lineWidth = int32_t(slot->advance.x >> 6);
        if (lineWidth <= 0)
            lineWidth = (font.size + 1) / 2;
    }
    int32_t left = glyphWidth > 0 ? glyphLeft : 0;
    int32_t top = glyphHeight > 0 ? glyphTop : lineTop;
    int32_t right = glyphWidth > 0 ? glyphLeft + glyphWidth : 0;
    int32_t bottom = glyphHeight > 0 ? glyphTop + glyphHeight : lineTop;
    if (lineHeight > 0) {
        left = std::min(left, 0);
        right = std::max(right, lineWidth);
        top = std::min(top, lineTop);
        bottom = std::max(bottom, lineTop + lineHeight);
    }
    out.left = left;
    out.top = top;
    out.width = std::max(0, right - left);
    out.height = std::max(0, bottom - top);
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    for (int32_t row = 0; row < glyphHeight; ++row) {
        const unsigned char* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        uint8_t* target = out.coverage.data() + size_t(row + glyphTop - top) * size_t(out.width) + (glyphLeft - left);
        for (int32_t column = 0; column < glyphWidth; ++column) {
            uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((source[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0)
                                : uint8_t(source[column]);
            target[column] = value;
        }
    }
    for (int32_t row = lineTop; row < lineTop + lineHeight; ++row) {
        uint8_t* target = out.coverage.data() + size_t(row - top) * size_t(out.width) - left;
        std::fill(target, target + lineWidth, uint8_t(255));
    }
    return true;
}

GlyphImage CFontGlyphSource::RenderGlyph(std::string_view character)
{
    Impl& impl = *m_impl;
    if (!impl.face || character.empty() || character.size() > 2)
        return {};
    uint32_t bytes = static_cast<unsigned char>(character[0]);
    if (character.size() == 2)
        bytes = (bytes << 8) | static_cast<unsigned char>(character[1]);
    const uint64_t key = (uint64_t(impl.serial) << 32) | bytes;

    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.glyphs.find(key);
    if (found == cache.glyphs.end()) {
        uint32_t code = bytes < 0x80 ? bytes : FirstCodePoint(platform::GbkToUtf8(character));
        // Bytes that are no GBK character come back as '?'; they draw nothing.
        if (bytes >= 0x80 && code == '?')
            code = 0;
        CachedGlyph glyph;
        if (code != 0 && code != ' ') {
            FT_Face renderFace = impl.face;
            if (FT_Get_Char_Index(renderFace, code) == 0 && impl.fallback)
                renderFace = impl.fallback;
            if (!impl.Render(renderFace, code, glyph))
                glyph = CachedGlyph();
        } else if (code == ' ' && impl.font.underline) {
            if (!impl.Render(impl.face, code, glyph))
                glyph = CachedGlyph();
        }
        if (cache.glyphs.size() >= kGlyphCacheLimit)
            cache.glyphs.clear();
        found = cache.glyphs.emplace(key, std::move(glyph)).first;
    }
    const CachedGlyph& glyph = found->second;
    if (glyph.width <= 0 || glyph.height <= 0)
        return {};
    impl.last.left = glyph.left;
    impl.last.top = glyph.top;
    impl.last.width = glyph.width;
    impl.last.height = glyph.height;
    impl.last.coverage.assign(glyph.coverage.begin(), glyph.coverage.end());
    return GlyphImage{impl.last.left, impl.last.top, impl.last.width, impl.last.height, impl.last.width,
                      impl.last.coverage.data()};
}
