// The services every engine module offers the game, the controls and the script built-ins: the
// screen, the module's identity, messages, pictures, resource folders and entity creation. Each
// looks up the scene, the screen or the resource manager and forwards.
#include "engine/core/EngineLog.h"
#include "engine/core/EnginePath.h"
#include "engine/image/PictureInfo.h"
#include "engine/image/QuadPalette.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Shared by the image, particle and plane creators below, so entities made through them start on
// the same z order.
constexpr int32_t kNewEntityZOrder = 1;

// Turns every pixel of the key transparent and every other fully transparent pixel opaque.
void KeyPicture(PictureInfo& picture, uint32_t colourKey)
{
    picture.flags |= PictureKeyed;
    picture.shownRows.clear();  // the alpha bytes change
    uint8_t* pixels = picture.pixels.get();
    if (picture.IsPalettised()) {
        CQuadPalette palette;
        // A palette count of 0 is read as 256 entries, and a larger count is cut to 256, the most
        // a one-byte index can reach.
        if (const uint8_t* colours = picture.Palette())
            palette.SetColours(colours, std::min<int>(picture.paletteCount ? picture.paletteCount : 256, 256), "");
        // The nearest palette entry stands in for a key colour that the palette does not hold
        // exactly, so pixels of that entry turn transparent even if their colour differs a little.
        const int keyIndex = palette.NearestIndex(colourKey);
        picture.key = uint32_t(keyIndex);
        if ((picture.flags & PictureAlpha) && pixels) {
            // With alpha, a palettised pixel is two bytes, the index and then its alpha. The bound
            // at + 1 keeps an odd last byte from being read as half a pair.
            for (uint32_t at = 0; at + 1 < picture.size; at += 2) {
                if (pixels[at] == uint8_t(keyIndex))
                    pixels[at + 1] = 0;
                else if (pixels[at + 1] == 0)
                    pixels[at + 1] = 255;
            }
        }
        return;
    }
    // The flags and key are set before the pixel test, so a picture without pixels in memory is
    // still marked as keyed.
    picture.flags |= PictureKeyed | PictureAlpha;
    picture.key = colourKey;
    if (!pixels)
        return;
    for (uint32_t at = 0; at + 3 < picture.size; at += 4) {
        // The first byte of a pixel lands in the high byte of the compared value: bytes 0x12,
        // 0x34, 0x56 give 0x123456, which must equal the key exactly. The fourth byte is the alpha
        // and takes no part.
        const uint32_t colour = uint32_t(pixels[at + 2]) | (uint32_t(pixels[at + 1]) << 8) |
                                (uint32_t(pixels[at]) << 16);
        if (colour == colourKey)
            pixels[at + 3] = 0;
        else if (pixels[at + 3] == 0)
            pixels[at + 3] = 255;
    }
}

// Resource folders are named relative to the program folder; scripts name them too, so a name
// that climbs out of the program folder or starts at a root is refused.
bool IsProgramSubfolder(std::string_view folder)
{
    // An empty name means the program folder itself and is accepted.
    if (folder.empty())
        return true;
    // Refuses names that start at a root and names with a drive, such as "C:pics", which would not
    // be taken relative to the program folder.
    if (folder.front() == '\\' || folder.front() == '/' || (folder.size() > 1 && folder[1] == ':'))
        return false;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is tested as well. For
    // "pics/.." the slash at 4 closes "pics" and sets start to 5, then the end at 7 closes "..",
    // and the name is refused.
    for (size_t at = 0; at <= folder.size(); ++at) {
        const bool end = at == folder.size();
        const unsigned char byte = end ? 0 : static_cast<unsigned char>(folder[at]);
        // In GBK a trail byte can have the value of a backslash, so both bytes are stepped over
        // together. A lead byte that ends the name has no trail byte and is handled as an ordinary
        // one.
        if (!end && platform::IsGbkLeadByte(byte) && at + 1 < folder.size()) {
            ++at;  // the trail byte of a character is never a separator
            continue;
        }
        if (end || byte == '\\' || byte == '/') {
            // The whole part is compared, so a folder whose name merely begins with two dots
            // passes.
            if (folder.substr(start, at - start) == "..")
                return false;
            start = at + 1;
        }
    }
    return true;
}

// True means the caller must stop: the name was refused and the refusal logged. Both folder
// functions below test it before they change any state.
bool RefusedFolder(std::string_view folder)
{
    if (IsProgramSubfolder(folder))
        return false;
    WriteLogText(GBK_TEXT("资源目录错误:") + std::string(folder));
    return true;
}

bool EndsWithPps(const std::string& name)
{
    // A shorter name would make size() - 3 wrap round and substr throw.
    if (name.size() < 3)
        return false;
    std::string tail = name.substr(name.size() - 3);
    // Only ASCII capitals are folded, without the locale, so "A.PPS" and "a.pps" both match.
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return tail == "pps";
}

}  // namespace

// --- screen and view ---

CScreen* CEngineModule::GetScreen() const { return m_Scene ? &m_Scene->GetScreen() : nullptr; }

void CEngineModule::GetViewport(ViewportInfo& out) const
{
    // Without a screen the caller gets a default viewport, never its old contents.
    if (CScreen* screen = GetScreen())
        screen->GetViewport(out);
    else
        out = ViewportInfo{};
}

int32_t CEngineModule::GetScreenWidth() const
{
    CScreen* screen = GetScreen();
    return screen ? screen->GetViewport().width : 0;
}

int32_t CEngineModule::GetScreenHeight() const
{
    CScreen* screen = GetScreen();
    return screen ? screen->GetViewport().height : 0;
}

void CEngineModule::ScrollViewTo(int32_t x, int32_t y)
{
    if (CScreen* screen = GetScreen())
        screen->ScrollTo(x, y, true);
}

// --- identity ---

int32_t CEngineModule::GetControlId() const
{
    const ControlRecord* record = GetControlRecord();
    return record ? record->id : 0;
}

int32_t CEngineModule::GetEntityId() const
{
    const ControlRecord* record = GetControlRecord();
    return record ? record->entityId : 0;
}

CEngineModule* CEngineModule::FindInputManager() const
{
    if (!m_Scene || m_Scene->GetInputManagerControl() == 0)
        return nullptr;
    ControlRecord* record = m_Scene->GetControl(m_Scene->GetInputManagerControl());
    // The cast gives null when the control has no handler or its handler is a CEngineObject that
    // is no CEngineModule, so callers need only one null test.
    return record ? dynamic_cast<CEngineModule*>(record->handler) : nullptr;
}

CResourceManager& CEngineModule::GetResourceManager() { return CResourceManager::Instance(); }

CTextRenderer& CEngineModule::GetTextRenderer() { return CResourceManager::Instance().GetTextRenderer(); }

CScriptHostBase* CEngineModule::GetScriptHost() { return CResourceManager::Instance().GetScriptHost(); }

// --- messages ---

int CEngineModule::SendToControl(int32_t messageId, MessageDataPtr data, int32_t target, int mode)
{
    return m_Scene ? m_Scene->SendToControl(target, messageId, std::move(data), mode) : 0;
}

void CEngineModule::SendToParent(int32_t messageId, MessageDataPtr data)
{
    const ControlRecord* record = GetControlRecord();
    // A record can only come from a scene, so once this test has passed, m_Scene needs no test of
    // its own below.
    if (!record || record->parentId == 0)
        return;
    m_Scene->SendToControl(record->parentId, messageId, std::move(data), 0);
}

int CEngineModule::RouteMessage(const SceneMessage* message, int mode)
{
    if (!message || !m_Scene)
        return 0;
    return m_Scene->RouteMessage(*message, mode);
}

// --- pictures ---

PictureInfo* CEngineModule::GetPictureInfo(int32_t pictureId)
{
    return CResourceManager::Instance().GetPicture(pictureId);
}

namespace {

// Shared by both frame lookups. The output is reset first, so a null picture leaves an all-zero
// frame rather than a stale one.
void FillFrame(PictureFrame& out, const PictureInfo* picture, int32_t pictureId, int32_t frame)
{
    out = PictureFrame{};
    if (!picture)
        return;
    // A picture that gives no frame count is taken as a single frame, which also keeps the
    // division below from having a zero divisor.
    const int32_t frames = picture->frameCount > 0 ? picture->frameCount : 1;
    int32_t index = frame % frames;
    // The remainder of a negative number is negative or zero in C++, so it is moved back into
    // range. With 4 frames of height 50, frame -1 becomes 3 and starts at row 150, while frame 6
    // becomes 2 and starts at row 100.
    if (index < 0)
        index += frames;
    out.pictureId = pictureId;
    out.sourceLeft = 0;
    out.sourceTop = index * int32_t(picture->height);
    out.width = picture->width;
    out.height = picture->height;
    out.pixels = picture->pixels.get();
}

}  // namespace

void CEngineModule::GetPictureFrame(PictureFrame& out, int32_t pictureId, int32_t frame)
{
    CResourceManager& resources = CResourceManager::Instance();
    // Only a registered picture is looked at (an unknown id is no failure to load).
    if (!resources.GetEntry(pictureId)) {
        out = PictureFrame{};
        return;
    }
    FillFrame(out, resources.GetPicture(pictureId), pictureId, frame);
}

void CEngineModule::GetPictureFrameByName(PictureFrame& out, std::string_view name, int32_t frame)
{
    CResourceManager& resources = CResourceManager::Instance();
    // The suffix must match the one LoadPicture registers with, or no picture would be found by
    // its name.
    const ResourceEntry* entry = resources.GetEntryByKey(std::string(name) + ".imge");
    if (!entry) {
        out = PictureFrame{};
        return;
    }
    // The entry is loaded once found: asking for its picture by the key again would find the same.
    const PictureInfo* picture = entry->picture.get();
    FillFrame(out, picture, picture ? picture->id : 0, frame);
}

int32_t CEngineModule::LoadPicture(std::string_view file, bool loadNow, std::string_view keyName, uint32_t colourKey,
                                   int inResourceFolder)
{
    CResourceManager& resources = CResourceManager::Instance();
    const int32_t id = resources.RegisterResource(file, keyName, ".imge", loadNow, inResourceFolder);
    // Id 0 means the registration failed. The engine's usual key asks for no extra keying here, so
    // the picture keeps its pixels as they were loaded.
    if (id == 0 || colourKey == kEngineColourKey)
        return id;
    // When the picture cannot be had, the id is still returned and the key is not applied.
    if (PictureInfo* picture = resources.GetPicture(id))
        KeyPicture(*picture, colourKey);
    return id;
}

void CEngineModule::RegisterPicture(std::string_view file, std::string_view keyName, int32_t unused,
                                    int inResourceFolder)
{
    (void)unused;
    // The key is settled once and used for both the test and the registration, so a second call
    // with the same file and no key name finds the first one's picture.
    const std::string key = keyName.empty() ? GetFileTitle(file) : std::string(keyName);
    CResourceManager& resources = CResourceManager::Instance();
    if (resources.IsPictureRegistered(key) != 0)
        return;
    LoadPicture(file, true, key, kEngineColourKey, inResourceFolder);
}

void CEngineModule::LoadPictureFolder(std::string_view folder, bool loadNow)
{
    if (RefusedFolder(folder))
        return;
    CResourceManager& resources = CResourceManager::Instance();
    // Must be read before SetResourceDir replaces it. The files below are registered relative to
    // the current resource folder, so that folder is switched for the length of the loop and put
    // back at the end.
    const std::string remembered = resources.GetResourceDir();
    SetResourceDir(folder);

    std::string listed = platform::ProgramDirGbk() + std::string(folder);
    if (!listed.empty() && listed.back() != '\\' && listed.back() != '/')
        listed += '\\';
    std::vector<std::string> titles;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty listing instead of an
    // exception, so control still reaches the line that restores the resource folder.
    for (const auto& entry : std::filesystem::directory_iterator(platform::NativePath(listed), error)) {
        std::error_code kindError;
        if (entry.is_directory(kindError))
            continue;
        // The file system's name is turned into GBK, the encoding the program folder and resource
        // paths are built in here.
        const std::string name = platform::Utf8ToGbk(entry.path().filename().string());
        if (name == "." || name == ".." || !EndsWithPps(name))
            continue;
        titles.push_back(GetFileTitle(name));
    }
    // Listing order differs between systems: the files are taken by name.
    std::sort(titles.begin(), titles.end());
    for (const std::string& title : titles) {
        // A picture already registered from this very file is not registered again: that would
        // only throw its decoded pixels away to decode the same file a second time.
        const ResourceEntry* known = resources.FindRegistered(title + ".imge");
        // The path is compared as well as the key: a picture of the same title from another folder
        // does not count as known, and this folder's file is then loaded.
        if (known && known->path == resources.MakeResourcePath(title + ".pps"))
            continue;
        LoadPicture(title + ".pps", loadNow, "", kEngineColourKey, 1);
    }

    // Goes straight to the resource manager because the remembered value is already a complete
    // path. The module's own SetResourceDir would put the program folder in front of it, or refuse
    // it as rooted.
    resources.SetResourceDir(remembered);
}

// --- resource folders, palettes, cursors ---

void CEngineModule::SetResourceDir(std::string_view folder)
{
    if (RefusedFolder(folder))
        return;
    // The folder is taken relative to the program folder and closed with a separator. A refused
    // name never gets here, so the previous resource folder stays in force.
    CResourceManager::Instance().SetResourceDir(platform::ProgramDirGbk() + std::string(folder) + "\\");
}

void CEngineModule::LoadPalette(std::string_view name, int argument)
{
    CResourceManager::Instance().LoadPalette(name, argument);
}

void CEngineModule::LoadCursorFile(std::string_view file, std::string_view name, int argument)
{
    // Without a name the cursor is keyed by the file's title, as RegisterPicture does for
    // pictures.
    const std::string key = name.empty() ? GetFileTitle(file) : std::string(name);
    CResourceManager::Instance().LoadCursorFile(file, key, argument);
}

// --- entity creation ---

CEntity* CEngineModule::CreateImageEntity(int32_t layer, int32_t x, int32_t y, const PictureFrame& frame,
                                          std::string_view name, uint32_t colourKey)
{
    if (!m_Scene)
        return nullptr;
    int32_t width = frame.width;
    int32_t height = frame.height;
    // A missing width or height is filled in from the picture, each on its own: a frame of 0 x 40
    // on a picture of 100 x 200 gives 100 x 40. An unknown picture leaves the missing side at 0.
    if (width <= 0 || height <= 0) {
        CResourceManager& resources = CResourceManager::Instance();
        const PictureInfo* picture = resources.GetEntry(frame.pictureId) ? resources.GetPicture(frame.pictureId)
                                                                         : nullptr;
        if (width <= 0)
            width = picture ? picture->width : 0;
        if (height <= 0)
            height = picture ? picture->height : 0;
    }
    // The entity starts hidden, so the caller has to show it. Its image is set before it is
    // attached to a layer.
    CEntity* entity = m_Scene->CreateEntity(CImageEntity::kTypeCode, name, x, y, width, height, 0.0,
                                            kNewEntityZOrder, false, 1.0);
    if (!entity)
        return nullptr;
    CImageEntity::SetImage(*entity, frame.pictureId, frame.sourceLeft, frame.sourceTop, width, height, colourKey);
    entity->AttachToScreen(m_Scene->GetScreen(), layer);
    return entity;
}

CEntity* CEngineModule::CreateParticleEntity(int32_t layer, int32_t x, int32_t y, const PictureFrame& frame,
                                             Particle (*create)(CParticleParams*),
                                             bool (*update)(Particle&, CParticleParams*), std::string_view name)
{
    if (!m_Scene)
        return nullptr;
    // The frame's size is used as given. Unlike CreateImageEntity, a zero width or height is not
    // filled in from the picture.
    CEntity* entity = m_Scene->CreateEntity(CParticleEntity::kTypeCode, name, x, y, frame.width, frame.height, 0.0,
                                            kNewEntityZOrder, false, 1.0);
    if (!entity)
        return nullptr;
    CParticleEntity::Create(*entity, frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width, frame.height);
    // The callbacks are set only as a pair. If either is null, neither is passed on.
    if (create && update)
        CParticleEntity::SetCallbacks(*entity, create, update);
    entity->AttachToScreen(m_Scene->GetScreen(), layer);
    return entity;
}

CEntity* CEngineModule::CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                                         uint32_t background, std::string_view name)
{
    if (!m_Scene)
        return nullptr;
    CEntity* entity = m_Scene->CreateEntity(CPlaneEntity::kTypeCode, name, x, y, width, height, 0.0,
                                            kNewEntityZOrder, false, 1.0);
    if (!entity)
        return nullptr;
    CPlaneEntity::Create(*entity, width, height, 0, background);
    // The plane gets the resource manager's text renderer, the same one for every plane made here,
    // so whatever is changed on that renderer concerns them all.
    CPlaneEntity::AttachTextRenderer(*entity, &GetTextRenderer(), false);
    entity->AttachToScreen(m_Scene->GetScreen(), layer);
    return entity;
}

CEntity* CEngineModule::CreatePlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                                    uint32_t colour)
{
    return CreateNamedPlane(layer, x, y, width, height, colour, "");
}
