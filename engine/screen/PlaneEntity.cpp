// Plane entities: canvas allocation, fills, pixels, text and pictures drawn into the canvas.
#include "engine/screen/PlaneEntity.h"

#include "engine/blit/DrawPicture.h"
#include "engine/blit/Scale.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/ScreenPixels.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The product is taken in 64 bits, so even the largest pair of sides cannot overflow before it is
// compared. 8192 x 8192 is exactly the 64 Mi limit and passes; 8193 x 8192 fails although both
// sides are within kMaxSide.
bool SizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= CPlaneEntity::kMaxSide && height <= CPlaneEntity::kMaxSide &&
           width * height <= CPlaneEntity::kMaxPixels;
}

// A zeroed canvas of that size.
void AllocateCanvas(PictureInfo& canvas, int32_t width, int32_t height)
{
    // Each factor is widened before the multiplication. Callers pass only sizes that SizeAllowed
    // accepted, which keeps the byte count within 256 MiB for the 32-bit size field and the sides
    // within the 16-bit ones below.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    canvas.pixels = std::make_unique<uint8_t[]>(bytes);
    canvas.size = uint32_t(bytes);
    canvas.width = uint16_t(width);
    canvas.height = uint16_t(height);
    canvas.frameCount = 1;
    canvas.flags = PictureAlpha;
    canvas.key = 0xFF00FF;
}

void DefaultFont(FontState& font, int32_t canvasHeight)
{
    // Resetting the whole state first keeps no setting of an earlier font. The size is half the
    // canvas height in integer division, so a canvas 25 high gets a font of 12.
    font = FontState();
    font.SetFace(GBK_TEXT("宋体"));
    font.size = canvasHeight / 2;
    font.fullWidth = font.size;
    font.weight = 400;
    font.colour = 0;
    font.wrap = 1;
}

// Draws or measures with the attached renderer (its own state saved and restored), or with a
// renderer made for the call.
template <typename Use>
void WithRenderer(CPlaneRecord& record, Use use)
{
    // An attached renderer may serve other users with their own fonts, so the plane's font is set
    // only for the length of the call.
    if (record.textRenderer) {
        CTextRenderer& renderer = *record.textRenderer;
        const FontState saved = renderer.GetState();
        renderer.SetState(record.font);
        use(renderer);
        renderer.SetState(saved);
        return;
    }
    CTextRenderer renderer;
    // On failure the callback is not run, so whatever the caller meant to fill in keeps its
    // initial value: DrawText is then left with an empty changed rectangle.
    if (!renderer.Init())
        return;
    renderer.SetState(record.font);
    use(renderer);
    renderer.Release();
}

// Makes the pixels of the key's colour among count pixels the key itself (alpha 0). Four pixels
// are looked at together: a lane whose colour is the key's makes its top bit set in the test
// below (a borrow may also set the next lane's, never hide one), and only then are the four
// taken one by one.
void KeyRun(uint32_t* pixels, size_t count, uint32_t key)
{
    // The key must come with its top byte clear, as KeyPixel gives it, or no lane could match.
    // With key 0x00FF00FF, pixel 0xFFFF00FF is masked and XORed to 0; 0 - 1 is 0xFFFFFFFF, and its
    // top bit survives the AND with ~0. A lane that differs by 1 gives 0 and stays clear.
    constexpr uint64_t kColours = 0x00FFFFFF00FFFFFFull, kLaneOnes = 0x0000000100000001ull,
                       kLaneTops = 0x8000000080000000ull;
    const uint64_t keys = uint64_t(key) << 32 | key;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t first, second;
        // A run may start at any column, so the address is sure to be aligned for 32 bits only;
        // memcpy reads 64 bits without needing more.
        std::memcpy(&first, pixels + i, sizeof first);
        std::memcpy(&second, pixels + i + 2, sizeof second);
        const uint64_t a = (first & kColours) ^ keys, b = (second & kColours) ^ keys;
        if ((((a - kLaneOnes) & ~a) | ((b - kLaneOnes) & ~b)) & kLaneTops) {
            for (size_t k = i; k < i + 4; ++k)
                if ((pixels[k] & 0x00FFFFFFu) == key)
                    pixels[k] = key;
        }
    }
    // Takes the last one to three pixels, and the whole run when it is shorter than four.
    for (; i < count; ++i)
        if ((pixels[i] & 0x00FFFFFFu) == key)
            pixels[i] = key;
}

}  // namespace

// The comparison uses the colour as it was passed, before conversion. For the transparent colour
// the result equals KeyPixel, so writing it never leaves an opaque key pixel behind.
uint32_t CPlaneRecord::PixelOf(uint32_t colour) const
{
    const uint32_t pixel = ColourToPixel(colour);
    return colour == transparentColour ? (pixel & 0x00FFFFFFu) : pixel;
}

// The count starts at 1, so a caller can use 0 for a stamp not yet taken. Relaxed order is enough
// because only the uniqueness of the number matters; it does not publish the pixels to another
// thread.
uint64_t CPlaneRecord::NextWriteStamp()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CPlaneRecord::KeyPixel() const { return ColourToPixel(transparentColour) & 0x00FFFFFFu; }

// Being const, this reads through the const Pixels(), so a hit test neither changes the write
// stamp nor drops the solid and keyed state.
bool CPlaneRecord::IsPixelHit(int32_t column, int32_t row) const
{
    return CanvasPixelHit(Pixels(), Width(), Height(), column, row);
}

// The entity must already be of the plane kind. A zero side is turned down silently, while a
// negative or too large one is logged. Every check comes before the first change, so a refused
// call leaves the entity's old drawable in place.
bool CPlaneEntity::Create(CEntity& entity, int32_t width, int32_t height, int32_t unused, uint32_t backgroundColour)
{
    (void)unused;
    if (width == 0 || height == 0)
        return false;
    if (entity.GetTypeCode() != kTypeCode || !SizeAllowed(width, height)) {
        WriteLog("entity %d: plane %d x %d refused", entity.GetId(), width, height);
        return false;
    }
    auto record = std::make_unique<CPlaneRecord>();
    AllocateCanvas(record->canvas, width, height);
    DefaultFont(record->font, height);
    record->backgroundColour = backgroundColour;
    record->transparentColour = 0xFF00FF;
    record->drawColourKey = 0xFF00FF;
    auto drawable = std::make_unique<DrawableBlock>();
    drawable->type = kTypeCode;
    drawable->dataSize = kRecordSize;
    drawable->width = width;
    drawable->height = height;
    drawable->data = std::move(record);
    entity.SetDrawable(std::move(drawable));
    entity.SetSize(width, height);
    // Clear finds the record through the entity, so it can run only after SetDrawable has handed
    // the record over.
    Clear(entity);
    return true;
}

// Pixels() drops the solid and keyed state, so both are set again after the fill. The earlier
// keyed state does not matter here, because every pixel is overwritten with the one value; hence
// the plain true given to KeepKeyed.
void CPlaneEntity::Clear(CEntity& entity)
{
    CPlaneRecord* record = Record(entity);
    if (!record)
        return;
    std::span<uint32_t> pixels = record->Pixels();
    // A background in the transparent colour is stored as 0, with the colour bytes cleared too,
    // and not as the key's colour with alpha 0 that PixelOf would return.
    const uint32_t fill =
        record->backgroundColour == record->transparentColour ? 0u : record->PixelOf(record->backgroundColour);
    FillPixels(pixels, fill);
    record->MarkSolid(fill);
    record->KeepKeyed(true, fill);
}

void CPlaneEntity::SetBackgroundColour(CEntity& entity, uint32_t colour)
{
    // The new background is painted at once over the whole canvas, so anything drawn before is
    // lost.
    if (CPlaneRecord* record = Record(entity)) {
        record->backgroundColour = colour;
        Clear(entity);
    }
}

namespace {

// The bounds of the pixels of that value in whole rows of `width`, each handed to `each` on the
// way; empty when there is none.
template <typename Pixel, typename Each>
EngineRect ScanPixels(std::span<Pixel> pixels, int32_t width, uint32_t pixel, Each each)
{
    // The left edge starts at its highest value so that the first match lowers it, and top stays
    // -1 until a row matches. Matches at columns 2 and 5 of row 1 and column 3 of row 4 give left
    // 2, top 1, right 6, bottom 5; right and bottom are exclusive.
    int32_t left = width, right = 0, top = -1, bottom = 0;
    for (int32_t row = 0; width > 0 && size_t(row + 1) * size_t(width) <= pixels.size(); ++row) {
        Pixel* const line = pixels.data() + size_t(row) * size_t(width);
        int32_t first = -1, last = -1;
        for (int32_t column = 0; column < width; ++column)
            if (line[column] == pixel) {
                // The callback may overwrite the pixel, which is harmless to the scan: the
                // comparison is already done and only the column is used afterwards.
                each(line[column]);
                if (first < 0)
                    first = column;
                last = column;
            }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        if (top < 0)
            top = row;
        bottom = row + 1;
    }
    return top < 0 ? EngineRect{} : EngineRect{left, top, right, bottom};
}

}  // namespace

EngineRect CPlaneEntity::ColourArea(const CEntity& entity, uint32_t colour)
{
    // The pointer to const selects the reading Pixels(), so the search leaves the write stamp and
    // the solid state as they were.
    const CPlaneRecord* record = Record(entity);
    if (!record)
        return EngineRect{};
    return ScanPixels(record->Pixels(), record->Width(), record->PixelOf(colour), [](const uint32_t&) {});
}

bool CPlaneEntity::ReplaceColour(CEntity& entity, uint32_t from, uint32_t to, EngineRect* changedPart)
{
    // Emptied before any return, so the caller can read it whatever the result.
    if (changedPart)
        *changedPart = EngineRect{};
    CPlaneRecord* record = Record(entity);
    if (!record)
        return false;
    const uint32_t oldPixel = record->PixelOf(from), newPixel = record->PixelOf(to);
    // The state is read before Pixels() is called, since that call clears it. It is put back after
    // the scan, adjusted to the new pixel.
    const bool solid = record->IsSolid();
    const uint32_t solidPixel = record->SolidPixel();
    const bool keyed = record->IsKeyed();
    std::span<uint32_t> pixels = record->Pixels();
    const int32_t width = record->Width();
    bool changed = false;
    if (oldPixel != newPixel && width > 0) {
        const EngineRect part = ScanPixels(pixels, width, oldPixel, [newPixel](uint32_t& found) { found = newPixel; });
        changed = !part.IsEmpty();
        if (changed && changedPart)
            *changedPart = part;
    }
    record->KeepKeyed(keyed, newPixel);
    // Replacing one colour leaves a solid canvas solid. If its pixel was the old one it is now the
    // new one; otherwise nothing matched and the former pixel still holds.
    if (solid)
        record->MarkSolid(solidPixel == oldPixel ? newPixel : solidPixel);
    return changed;
}

bool CPlaneEntity::ReplaceColours(CEntity& entity, std::span<const uint32_t> from, uint32_t to)
{
    CPlaneRecord* record = Record(entity);
    if (!record || from.empty())
        return false;
    // Colours that already give the target pixel are left out of the list. Replacing them would
    // alter nothing, yet would make the result true.
    const uint32_t newPixel = record->PixelOf(to);
    std::vector<uint32_t> oldPixels;
    oldPixels.reserve(from.size());
    for (uint32_t colour : from)
        if (const uint32_t pixel = record->PixelOf(colour); pixel != newPixel)
            oldPixels.push_back(pixel);
    // binary_search below needs the list sorted; dropping duplicates only shortens it.
    std::sort(oldPixels.begin(), oldPixels.end());
    oldPixels.erase(std::unique(oldPixels.begin(), oldPixels.end()), oldPixels.end());
    const bool solid = record->IsSolid();
    const uint32_t solidPixel = record->SolidPixel();
    bool keyed = record->IsKeyed();
    // Each link of the chain wrote its colour; one that wrote the key's own would have left the
    // canvas unkeyed.
    for (uint32_t colour : from)
        if (const uint32_t pixel = record->PixelOf(colour); (pixel >> 24) != 0 && (pixel & 0x00FFFFFFu) == record->KeyPixel())
            keyed = false;
    std::span<uint32_t> pixels = record->Pixels();
    bool changed = false;
    if (!oldPixels.empty()) {
        // The last pixel looked up is most often the next one's too (runs of one colour).
        uint32_t lastPixel = newPixel;
        // The remembered pixel starts as the target, which the loop skips before comparing, so the
        // first pixel that gets that far is always looked up and this false is never used as an
        // answer.
        bool lastCaught = false;
        for (uint32_t& pixel : pixels) {
            if (pixel == newPixel)
                continue;
            if (pixel != lastPixel) {
                lastPixel = pixel;
                lastCaught = std::binary_search(oldPixels.begin(), oldPixels.end(), pixel);
            }
            if (lastCaught) {
                pixel = newPixel;
                changed = true;
            }
        }
    }
    record->KeepKeyed(keyed, newPixel);
    if (solid)
        record->MarkSolid(std::binary_search(oldPixels.begin(), oldPixels.end(), solidPixel) ? newPixel : solidPixel);
    return changed;
}

void CPlaneEntity::SetPixel(CEntity& entity, int32_t column, int32_t row, uint32_t colour)
{
    CPlaneRecord* record = Record(entity);
    if (!record || column < 0 || row < 0 || column >= record->Width() || row >= record->Height())
        return;
    const uint32_t pixel = record->PixelOf(colour);
    // Writing a solid canvas's own colour keeps it solid. This must be worked out before the
    // write, because Pixels() clears the flag.
    const bool stillSolid = record->IsSolid() && record->SolidPixel() == pixel;
    const bool keyed = record->IsKeyed();
    record->Pixels()[size_t(row) * size_t(record->Width()) + size_t(column)] = pixel;
    record->KeepKeyed(keyed, pixel);
    if (stillSolid)
        record->MarkSolid(pixel);
}

// Going through SetPixel keeps the solid and keyed state right for each pixel. Corners are written
// twice with the same value, and on a canvas one pixel high or wide the opposite edges coincide.
void CPlaneEntity::DrawBorder(CEntity& entity, uint32_t colour)
{
    CPlaneRecord* record = Record(entity);
    if (!record)
        return;
    const int32_t width = record->Width(), height = record->Height();
    for (int32_t x = 0; x < width; ++x) {
        SetPixel(entity, x, 0, colour);
        SetPixel(entity, x, height - 1, colour);
    }
    for (int32_t y = 0; y < height; ++y) {
        SetPixel(entity, 0, y, colour);
        SetPixel(entity, width - 1, y, colour);
    }
}

// This key is only passed on to the screen through GetCanvas. It changes no pixel and is separate
// from transparentColour, which MakeKeyTransparent works with.
void CPlaneEntity::SetColourKey(CEntity& entity, uint32_t colour)
{
    if (CPlaneRecord* record = Record(entity))
        record->drawColourKey = colour;
}

void CPlaneEntity::MakeKeyTransparent(CEntity& entity)
{
    CPlaneRecord* record = Record(entity);
    if (!record || !entity.OwnsDrawable())
        return;
    // Taking the pixels clears the keyed flag, so MarkKeyed has to follow the pass. The solid flag
    // is not restored.
    const std::span<uint32_t> pixels = record->Pixels();
    KeyRun(pixels.data(), pixels.size(), record->KeyPixel());
    record->MarkKeyed();
    entity.Refresh();
}

// The caller must read IsKeyed before drawing, because taking the canvas to write clears it. If
// the canvas was not keyed, opaque key pixels may lie anywhere and the whole canvas is passed
// over.
void CPlaneEntity::MakeKeyTransparentAfterDraw(CEntity& entity, bool wasKeyed, const EngineRect& changed)
{
    CPlaneRecord* record = Record(entity);
    if (!record || !entity.OwnsDrawable())
        return;
    if (!wasKeyed) {
        MakeKeyTransparent(entity);
        return;
    }
    const int32_t width = record->Width();
    // The rectangle may reach past the canvas. On a 16 x 10 canvas, {-5, -5, 20, 20} is cut to
    // columns 0 to 15 and rows 0 to 9. The left < right test in the loop keeps a negative length
    // from being turned into a huge size_t.
    const int32_t left = std::max(changed.left, 0), top = std::max(changed.top, 0);
    const int32_t right = std::min(changed.right, width), bottom = std::min(changed.bottom, record->Height());
    const uint32_t key = record->KeyPixel();
    std::span<uint32_t> pixels = record->Pixels();
    for (int32_t row = top; row < bottom && left < right; ++row)
        KeyRun(pixels.data() + size_t(row) * size_t(width) + size_t(left), size_t(right - left), key);
    // This holds for the whole canvas: the rectangle has just been passed over, and the rest was
    // keyed before and has not changed.
    record->MarkKeyed();
    entity.Refresh();
}

void CPlaneEntity::ResizeCanvas(CEntity& entity, int32_t width, int32_t height)
{
    CPlaneRecord* record = Record(entity);
    if (!record || width < 1 || height < 1 || (width == record->Width() && height == record->Height()))
        return;
    if (!SizeAllowed(width, height)) {
        WriteLog("entity %d: plane canvas %d x %d refused", entity.GetId(), width, height);
        return;
    }
    BlitSource source;
    // The source points into the old canvas, which must therefore live until the scaling is done;
    // it is replaced only further down.
    source.pixels = record->canvas.pixels.get();
    source.rowWidth = record->Width();
    source.rows = record->Height();
    source.bytesPerPixel = 4;
    source.width = record->Width();
    source.height = record->Height();
    std::vector<uint8_t> scaled = ScaleRect32(source, width, height);
    PictureInfo canvas;
    AllocateCanvas(canvas, width, height);
    // If the scaler returns another number of bytes, nothing is copied and the new canvas stays
    // zeroed, that is, fully transparent.
    if (scaled.size() == canvas.size)
        std::memcpy(canvas.pixels.get(), scaled.data(), scaled.size());
    record->canvas = std::move(canvas);
    // The canvas was swapped without Pixels(), so the write is recorded by hand. The keyed state
    // goes as well, since scaled pixels may have new values.
    record->NoteWrite();
    // A scaled canvas of one colour is usually one colour still; look rather than assume.
    record->ForgetSolid();
    // as_const picks the reading Pixels(), so this look does not take another write stamp.
    const std::span<const uint32_t> resized = std::as_const(*record).Pixels();
    if (!resized.empty() && std::all_of(resized.begin(), resized.end(), [&](uint32_t p) { return p == resized[0]; }))
        record->MarkSolid(resized[0]);
    // The drawable's size has to follow the canvas. The entity's own size, which Create set with
    // SetSize, is not set here.
    DrawableBlock* drawable = entity.GetDrawable();
    drawable->width = width;
    drawable->height = height;
    entity.NoteChange();
}

bool CPlaneEntity::CopyCanvas(const CEntity& entity, CanvasCopy& copy)
{
    const CPlaneRecord* record = Record(entity);
    if (!record || !record->canvas.pixels)
        return false;
    // The pixels are read through the const record, so taking a copy leaves the canvas's stamp and
    // state alone.
    const std::span<const uint32_t> pixels = record->Pixels();
    copy.width = record->Width();
    copy.height = record->Height();
    copy.pixels.assign(pixels.begin(), pixels.end());
    copy.state = record->GetFillState();
    return true;
}

bool CPlaneEntity::PutBackCanvas(CEntity& entity, const CanvasCopy& copy)
{
    CPlaneRecord* record = Record(entity);
    // The pixel count is checked besides the sides because the copy is an open struct, and the
    // memcpy below reads as many bytes as the canvas holds.
    if (!record || !record->canvas.pixels || copy.width != record->Width() || copy.height != record->Height() ||
        copy.pixels.size() != size_t(copy.width) * size_t(copy.height))
        return false;
    const std::span<uint32_t> pixels = record->Pixels();
    std::memcpy(pixels.data(), copy.pixels.data(), pixels.size_bytes());
    // Must come after Pixels(), which clears the state. The keyed pixel is restored with the flag,
    // so if the transparent colour has changed since the copy, IsKeyed still answers false.
    record->PutFillState(copy.state);
    if (entity.OwnsDrawable())
        entity.Refresh();
    return true;
}

void CPlaneEntity::AttachTextRenderer(CEntity& entity, CTextRenderer* renderer, bool takeState)
{
    CPlaneRecord* record = Record(entity);
    if (!record)
        return;
    // The plane keeps only the pointer, so the renderer must outlive its use here or be detached
    // with null, after which each call makes its own. Without takeState, the plane's present font
    // is applied to the renderer whenever it draws.
    record->textRenderer = renderer;
    if (renderer && takeState)
        record->font = renderer->GetState();
}

void CPlaneEntity::SetTextColour(CEntity& entity, uint32_t colour)
{
    if (CPlaneRecord* record = Record(entity))
        record->font.colour = colour;
}

void CPlaneEntity::SetFont(CEntity& entity, int32_t size, int32_t weight, std::string_view face)
{
    CPlaneRecord* record = Record(entity);
    if (!record)
        return;
    // Only size, width, weight and face change; the text colour and wrapping stay as set.
    record->font.size = size;
    record->font.fullWidth = size;
    record->font.weight = weight;
    record->font.SetFace(face);
}

void CPlaneEntity::DrawText(CEntity& entity, int32_t x, int32_t y, std::string_view text)
{
    CPlaneRecord* record = Record(entity);
    if (!record)
        return;
    const bool keyed = record->IsKeyed();
    EngineRect changed;
    WithRenderer(*record, [&](CTextRenderer& renderer) {
        // The drawn area is fetched inside the callback because a renderer made for the call no
        // longer exists once WithRenderer returns.
        renderer.Draw(record->Pixels(), record->Width(), record->Height(), x, y, text);
        changed = renderer.GetDrawnArea();
    });
    MakeKeyTransparentAfterDraw(entity, keyed, changed);
}

void CPlaneEntity::FitCanvasToText(CEntity& entity, std::string_view text)
{
    CPlaneRecord* record = Record(entity);
    if (!record)
        return;
    // The text is measured but not drawn. What the canvas already shows is scaled to the new size,
    // and an extent with a side below 1 leaves the canvas size as it is.
    TextExtent extent;
    WithRenderer(*record, [&](CTextRenderer& renderer) { extent = renderer.Measure(0, 0, text); });
    ResizeCanvas(entity, extent.width, extent.height);
    MakeKeyTransparent(entity);
}

void CPlaneEntity::DrawImage(CEntity& entity, int32_t x, int32_t y, int32_t pictureId, int32_t sourceLeft,
                             int32_t sourceTop, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                             int32_t height, double angle, double alpha, uint32_t key, CResourceManager* resources)
{
    CPlaneRecord* record = Record(entity);
    if (!record || pictureId == 0)
        return;
    CResourceManager& manager = resources ? *resources : CResourceManager::Instance();
    const PictureInfo* picture = manager.GetPicture(pictureId);
    if (!picture || !picture->pixels)
        return;
    // Zero is replaced before the sign is tested, so only negative sizes are turned down.
    if (width == 0)
        width = record->Width();
    if (height == 0)
        height = record->Height();
    if (width < 0 || height < 0)
        return;
    EntityTransform transform;
    transform.angle = angle;
    transform.width = width;
    transform.height = height;
    // The transform wants the centre of the box, with odd sizes rounded up: x 10 and width 5 give
    // 13. The sum is made in 64 bits and clamped so that extreme positions cannot overflow.
    transform.screenX = transform.sceneX = int32_t(std::clamp<int64_t>(int64_t(x) + (int64_t(width) + 1) / 2, INT32_MIN, INT32_MAX));
    transform.screenY = transform.sceneY = int32_t(std::clamp<int64_t>(int64_t(y) + (int64_t(height) + 1) / 2, INT32_MIN, INT32_MAX));
    transform.radius = TransformRadius(width, height);
    EngineRect box;
    if (angle == 0.0) {
        box = EngineRect{x, y, int32_t(std::min<int64_t>(int64_t(x) + width, INT32_MAX)),
                         int32_t(std::min<int64_t>(int64_t(y) + height, INT32_MAX))};
    } else {
        box = EngineRect{transform.screenX - transform.radius, transform.screenY - transform.radius,
                         transform.screenX + transform.radius, transform.screenY + transform.radius};
    }
    const EngineRect whole{0, 0, record->Width(), record->Height()};
    // Read before NoteWrite below, which would clear it.
    const bool keyed = record->IsKeyed();
    EngineRect changed;
    if (box.Intersects(whole)) {
        // The target is given the raw canvas pointer and not Pixels(), so the stamp and flags are
        // updated here.
        record->NoteWrite();
        BlitTarget surface{record->canvas.pixels.get(), record->Width(), record->Height()};
        DrawPicture(surface, transform, *picture, sourceLeft, sourceTop, sourceWidth, sourceHeight, alpha, key);
        // Unrotated, every blitter writes inside the box; a turned picture may reach beyond the
        // square of the box's radius, since its sampling square comes from the source size.
        changed = angle == 0.0 ? box : whole;
    }
    MakeKeyTransparentAfterDraw(entity, keyed, changed);
}
