// Glyph coverage from the system's fonts: fontconfig chooses the font file for a face name (the
// Chinese faces the texts name are mapped to the installed CJK fonts), FreeType renders it.
#pragma once

#include "engine/text/GlyphSource.h"

#include <memory>
#include <string>
#include <string_view>

class CFontGlyphSource : public IGlyphSource
{
public:
    // antialiased: grey coverage; otherwise every pixel is fully on or off.
    explicit CFontGlyphSource(bool antialiased = true);
    ~CFontGlyphSource() override;
    CFontGlyphSource(const CFontGlyphSource&) = delete;
    CFontGlyphSource& operator=(const CFontGlyphSource&) = delete;

    bool SelectFont(const GlyphFont& font) override;
    GlyphImage RenderGlyph(std::string_view character) override;

    // The fontconfig family a GBK face name is looked up as ("宋体" and "SimSun" become the
    // installed Ming face, "黑体" and the other sans faces the Hei face; other names stay).
    static std::string FamilyForFace(std::string_view gbkFace);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
