// The process-wide choice of glyph source: the system's fonts unless a test installed another.
#include "engine/text/GlyphSource.h"

#include "engine/text/FontGlyphSource.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_factoryLock;
GlyphSourceFactory g_factory;

}  // namespace

void SetGlyphSourceFactory(GlyphSourceFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<IGlyphSource> CreateGlyphSource()
{
    GlyphSourceFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<CFontGlyphSource>();
}

bool CBoxGlyphSource::SelectFont(const GlyphFont& font)
{
    m_font = font;
    return font.size > 0;
}

GlyphImage CBoxGlyphSource::RenderGlyph(std::string_view character)
{
    if (character.empty() || character[0] == ' ' || m_font.size <= 0)
        return {};
    int32_t size = std::min(m_font.size, 300);
    int32_t width = static_cast<unsigned char>(character[0]) > 0x80 ? size : (size + 1) / 2;
    // Every byte of a cell holds the one coverage value, so a cell of the same size is reused.
    if (m_cell.size() != size_t(width) * size_t(size))
        m_cell.assign(size_t(width) * size_t(size), m_coverage);
    return GlyphImage{0, 0, width, size, width, m_cell.data()};
}
