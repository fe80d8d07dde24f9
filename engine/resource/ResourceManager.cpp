// Resource registry: hashed ids with rotating check keys, loading by kind, caches and release.
#include "engine/resource/ResourceManager.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EnginePath.h"
#include "engine/core/EngineText.h"
#include "engine/image/ImageLib.h"
#include "engine/image/PpsReader.h"
#include "engine/text/TextRenderer.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "script/ScriptValue.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Keeps a registry of resources, each found by three hashes of a key made of name and kind, and
// loads their data at registration or on access. RegisterResource builds the key and AddEntry
// stores the entry; the loading getters pass through LoadedOrFail, which has LoadEntry decode by
// kind. A failed load ends in FailResource, which shows a message, calls ReleaseAll and then the
// exit handler. Palettes, cursors, tracked blocks and audio samples are kept beside the entries. A
// picture with a named palette needs that palette loaded first, and samples need LoadBass.
struct ExtensionRow
{
    // The first row fills all twelve slots; shorter rows end in null pointers, which the
    // constructor skips.
    const char* extensions[12];
    const char* kind;
};

// In the order of insertion; an extension already present keeps its first row.
const ExtensionRow kExtensionTable[] = {
    {{".pps", ".png", ".jpg", ".gif", ".bmp", ".mng", ".ico", ".tga", ".tif", ".pcx", ".wbmp", ".wmf"}, ".imge"},
    {{".mp3", ".wav", ".ogg", ".mid"}, ".sound"},
    {{".txt", ".doc"}, ".text"},
    {{".ini", ".qzi"}, ".ini"},
    {{".avi", ".rm", ".rmvb", ".mpeg"}, ".vedio"},
    {{".qzs", ".lua"}, ".script"},
    {{".swf", ".flv"}, ".flash"},
    {{".htm", ".asp", ".html", ".aspx", ".jsp", ".php", ".cgi"}, ".http"},
};

// Samples may sound three times at once; a fourth playback replaces the oldest.
constexpr int kSamplePlaybacks = 3;
constexpr bool kSampleReplaceOldest = true;
constexpr int kAudioFrequency = 44100;

// Pictures are decoded on the UI thread, but tests and tools read the counts from others.
std::atomic<int> g_livePictures{0};
// Goes up once per successful decode and never down, unlike the live count, which the picture's
// deleter lowers.
std::atomic<int> g_decodedPictures{0};

void DefaultMessageBox(const std::string& text) { WriteLogText(text); }

void DefaultExit(int code)
{
    // Every log line is already closed on disk; nothing else may run on a half-loaded table.
    std::fflush(nullptr);
    // Ends the process without atexit handlers or static destructors, so the manager's own
    // destructor does not run.
    std::_Exit(code);
}

std::span<const uint8_t> AsBytes(const std::string& text)
{
    // Only a view: the text has to outlive every use of the span.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

CResourceManager& CResourceManager::Instance()
{
    // Built on the first call; the language makes this happen once even when several threads
    // arrive together.
    static CResourceManager manager;
    return manager;
}

// Both sides of the extension map are hashes, so GetKindForExtension yields a number that can be
// compared with an entry's kind.
CResourceManager::CResourceManager()
    : m_TextRenderer(std::make_unique<CTextRenderer>()), m_ResourceDir(GetExeDir()),
      m_FailureMessageBox(DefaultMessageBox), m_Exit(DefaultExit)
{
    m_Ids.reserve(10);
    m_TextRenderer->Init();
    for (const ExtensionRow& row : kExtensionTable) {
        uint32_t kind = HashRS(row.kind);
        for (const char* extension : row.extensions)
            if (extension)
                m_ExtensionKinds.emplace(HashRS(extension), kind);
    }
}

CResourceManager::~CResourceManager() = default;

void CResourceManager::SetFailureHandlers(FailureMessageBox messageBox, ProcessExit exit)
{
    // An empty handler falls back to the default, so FailResource can call both without testing
    // them.
    m_FailureMessageBox = messageBox ? std::move(messageBox) : FailureMessageBox(DefaultMessageBox);
    m_Exit = exit ? std::move(exit) : ProcessExit(DefaultExit);
}

void CResourceManager::ReleaseAll()
{
    // Only the last user really releases: from a count of 3, two calls lower it to 1 and the third
    // empties everything.
    if (m_UserCount > 1) {
        --m_UserCount;
        return;
    }
    m_UserCount = 0;
    // AllocId starts again at kFirstAllocatedId after this, so numbers handed out earlier can come
    // back.
    m_Ids.clear();
    for (auto& [id, entry] : m_Entries)
        FreeEntryData(*entry);
    if (m_AudioFlags & kAudioReady)
        UnloadBass();
    m_Entries.clear();
    m_Palettes.clear();
    m_Cursors.clear();
    FreeAllBlocks();
}

// --- registration and lookup ---

void CResourceManager::SetResourceDir(std::string_view folder)
{
    // An overlong folder is refused and the earlier one stays in force.
    if (folder.size() > kMaxResourcePath) {
        WriteLogText(GBK_TEXT("资源目录过长:") + std::string(folder));
        return;
    }
    m_ResourceDir.assign(folder);
}

std::string CResourceManager::MakeResourcePath(std::string_view name) const
{
    // No separator is put between folder and name, so one of them has to bring it. Lowercasing
    // covers the folder as well as the name.
    std::string path = m_ResourceDir;
    path.append(name);
    LowercaseAscii(path);
    return path;
}

uint32_t CResourceManager::GetKindForExtension(std::string_view extension) const
{
    auto found = m_ExtensionKinds.find(HashRS(extension));
    return found == m_ExtensionKinds.end() ? 0 : found->second;
}

int32_t CResourceManager::RegisterResource(std::string_view path, std::string_view keyName,
                                           std::string_view kindName, bool loadNow, int inFolder)
{
    std::string extension = GetFileExt(path);
    std::string name = keyName.empty() ? GetFileTitle(path) : std::string(keyName);
    // Any inFolder value other than 1 takes the path as given, without lowercasing.
    std::string fullPath = inFolder == 1 ? MakeResourcePath(path) : std::string(path);
    // Name "hero" and kind ".imge" give "hero.imge", the same text that GetPictureByName and
    // IsPictureRegistered build.
    std::string key = name + std::string(kindName);
    if (fullPath.size() > kMaxResourcePath || key.size() > kMaxResourcePath || extension.size() > kMaxResourcePath) {
        WriteLogText(GBK_TEXT("资源路径过长:") + fullPath);
        return 0;
    }

    auto entry = std::make_unique<ResourceEntry>();
    entry->extension = int32_t(HashRS(extension));
    entry->kind = int32_t(HashRS(kindName));
    entry->flags = loadNow ? kResourceLoadNow : 0;
    entry->path = std::move(fullPath);
    return AddEntry(std::move(entry), HashRS(key), HashJS(key), HashBKDR(key));
}

int32_t CResourceManager::AddEntry(std::unique_ptr<ResourceEntry> entry, uint32_t rs, uint32_t js, uint32_t bkdr)
{
    // Registering a key again replaces its entry, in whichever rotation the entry holds its id,
    // so that lookups never find the older one.
    if (ResourceEntry* existing = FindEntry(rs, js, bkdr)) {
        // The old entry leaves before an id is chosen, so the key can take the same id again. If
        // the new entry then fails to load, the key is left without one.
        int32_t oldId = existing->id;
        FreeEntryData(*existing);
        m_Entries.erase(oldId);
    }

    const uint32_t hashes[3] = {rs, js, bkdr};
    int chosen = -1;
    for (int i = 0; i < 3; ++i) {
        // 0 stands for no resource, so it can never be an id.
        if (hashes[i] != 0 && !m_Entries.contains(int32_t(hashes[i]))) {
            chosen = i;
            break;
        }
    }
    // Reached only when each of the three hashes is 0 or already the id of another entry.
    if (chosen < 0) {
        char line[512];
        // A long path is cut to fit the buffer, which may cost the hash values at the end of the
        // line.
        std::snprintf(line, sizeof line, "%s%s resID=%" PRId32 " key1=%" PRId32 " key2=%" PRId32,
                      GBK_TEXT("资源名哈希冲突:").c_str(), entry->path.c_str(), int32_t(rs), int32_t(js),
                      int32_t(bkdr));
        WriteLogText(line);
        FailResource(line);
        return 0;
    }
    // The other two hashes follow in circular order: if rs is taken and js is free, the id is js,
    // checkKey1 is bkdr and checkKey2 is rs. FindEntry relies on this order.
    entry->id = int32_t(hashes[chosen]);
    entry->checkKey1 = int32_t(hashes[(chosen + 1) % 3]);
    entry->checkKey2 = int32_t(hashes[(chosen + 2) % 3]);

    // Loading comes before the entry joins the table, so one that fails here is never found by a
    // lookup.
    if (entry->flags & kResourceLoadNow) {
        if (!LoadEntry(*entry)) {
            std::string path = entry->path;
            FreeEntryData(*entry);
            FailResource(path);
            return 0;
        }
    }
    int32_t id = entry->id;
    m_Entries.emplace(id, std::move(entry));
    return id;
}

// Tries the three arrangements in which AddEntry can have stored a key. An id match counts only if
// both check keys agree, so another key that shares one hash is passed over and the next
// arrangement is tried.
ResourceEntry* CResourceManager::FindEntry(uint32_t rs, uint32_t js, uint32_t bkdr) const
{
    const uint32_t rotations[3][3] = {{rs, js, bkdr}, {js, bkdr, rs}, {bkdr, rs, js}};
    for (const auto& rotation : rotations) {
        auto found = m_Entries.find(int32_t(rotation[0]));
        if (found != m_Entries.end() && found->second->checkKey1 == int32_t(rotation[1]) &&
            found->second->checkKey2 == int32_t(rotation[2]))
            return found->second.get();
    }
    return nullptr;
}

// Looks up without loading anything; 0 means the key is not registered.
int32_t CResourceManager::FindResourceId(std::string_view key) const
{
    ResourceEntry* entry = FindEntry(HashRS(key), HashJS(key), HashBKDR(key));
    return entry ? entry->id : 0;
}

const ResourceEntry* CResourceManager::FindRegistered(std::string_view key) const
{
    return FindEntry(HashRS(key), HashJS(key), HashBKDR(key));
}

// Gives the resource id rather than a plain yes or no, and 0 when there is none.
int32_t CResourceManager::IsPictureRegistered(std::string_view name) const
{
    return FindResourceId(std::string(name) + ".imge");
}

// An unknown entry comes back as null without any failure, while a known one that cannot load goes
// to FailResource. Entries without the load-now flag call LoadEntry on each access, which returns
// at once when the data is already held.
ResourceEntry* CResourceManager::LoadedOrFail(ResourceEntry* entry)
{
    if (!entry || entry->id == 0)
        return nullptr;
    if (!(entry->flags & kResourceLoadNow) && !LoadEntry(*entry)) {
        std::string path = entry->path;
        FreeEntryData(*entry);
        // The release inside may free the entry: it is not touched again.
        FailResource(path);
        return nullptr;
    }
    return entry;
}

ResourceEntry* CResourceManager::GetEntry(int32_t id)
{
    auto found = m_Entries.find(id);
    return LoadedOrFail(found == m_Entries.end() ? nullptr : found->second.get());
}

PictureInfo* CResourceManager::GetPicture(int32_t id)
{
    ResourceEntry* entry = GetEntry(id);
    return entry ? entry->picture.get() : nullptr;
}

// The returned share keeps the picture alive after its entry is unloaded or removed; the plain
// pointer from GetPicture does not.
std::shared_ptr<PictureInfo> CResourceManager::SharePicture(int32_t id)
{
    ResourceEntry* entry = GetEntry(id);
    return entry ? entry->picture : nullptr;
}

int CResourceManager::HeldPictureCount() const
{
    int held = 0;
    for (const auto& [id, entry] : m_Entries)
        held += entry->picture ? 1 : 0;
    return held;
}

int CResourceManager::LivePictureCount() { return g_livePictures.load(); }
int CResourceManager::DecodedPictureCount() { return g_decodedPictures.load(); }

// A ring of recent keys saves hashing the same text three times over. It holds hashes, not
// entries, so it stays valid when entries are replaced or released.
ResourceEntry* CResourceManager::FindEntryByKey(std::string_view key)
{
    for (const KeyHashes& recent : m_RecentKeys)
        if (!recent.key.empty() && recent.key == key)
            return FindEntry(recent.rs, recent.js, recent.bkdr);
    // Slots are overwritten in turn, oldest first. An empty key marks an unused slot, so it is
    // never matched above and is hashed anew each time.
    KeyHashes& next = m_RecentKeys[m_NextRecentKey];
    m_NextRecentKey = (m_NextRecentKey + 1) % m_RecentKeys.size();
    next = KeyHashes{std::string(key), HashRS(key), HashJS(key), HashBKDR(key)};
    return FindEntry(next.rs, next.js, next.bkdr);
}

ResourceEntry* CResourceManager::GetEntryByKey(std::string_view key)
{
    // The lookup writes to the ring of recent keys, so it needs the lock as much as the load does.
    // If loading fails, the failure handlers run with the lock held.
    m_Lock.Lock();
    ResourceEntry* entry = LoadedOrFail(FindEntryByKey(key));
    m_Lock.Unlock();
    return entry;
}

PictureInfo* CResourceManager::GetPictureByKey(std::string_view key)
{
    ResourceEntry* entry = GetEntryByKey(key);
    return entry ? entry->picture.get() : nullptr;
}

PictureInfo* CResourceManager::GetPictureByName(std::string_view name)
{
    return GetPictureByKey(std::string(name) + ".imge");
}

bool CResourceManager::LoadPicture(ResourceEntry& entry)
{
    // The deleter runs when the last holder lets go, which includes the early returns below, so
    // the live count also falls for a picture that did not load.
    auto picture = std::shared_ptr<PictureInfo>(new PictureInfo, [](PictureInfo* freed) {
        --g_livePictures;
        delete freed;
    });
    ++g_livePictures;
    picture->id = entry.id;
    picture->key = 0xFF00FF;
    picture->flags = PictureKeyed;

    if (uint32_t(entry.extension) == kExtensionPps) {
        // PPS bytes go through ReadData, which notes the entry's size; other formats are opened
        // from their path by DecodePictureFile and leave the size alone.
        std::optional<std::string> bytes = ReadData(entry);
        if (!bytes || ReadPpsPicture(AsBytes(*bytes), *picture) == 0)
            return false;
        if (picture->flags & PictureNamedPalette) {
            // Searches only the palettes in memory, so LoadPalette or a palette resource must have
            // come first.
            const CQuadPalette* palette = FindPalette(picture->paletteName);
            if (!palette) {
                WriteLogText(GBK_TEXT("pps:结构加载错误,全局调色板") + picture->paletteName + GBK_TEXT("未在内存中!"));
                return false;
            }
            // A longer palette is accepted: a picture that declares 16 colours can use one of 256,
            // but not the other way round.
            if (palette->GetCount() < int(picture->paletteCount)) {
                WriteLogText(GBK_TEXT("pps:结构加载错误,全局调色板") + picture->paletteName + GBK_TEXT("长度不匹配!"));
                return false;
            }
            picture->UseSharedPalette(palette->GetColours());
        }
    } else {
        std::string extension = GetFileExt(entry.path);
        LowercaseAscii(extension);
        if (!DecodePictureFile(entry.path, extension, *picture)) {
            WriteLogText(GBK_TEXT("图片") + entry.path + GBK_TEXT("加载失败!"));
            return false;
        }
    }
    // The readers fill the whole record; the id is the entry's whatever the file said.
    picture->id = entry.id;
    NoteShownRows(*picture);
    ++g_decodedPictures;
    // Handed to the entry only after every step succeeded, so a failed load never leaves a
    // half-read picture there.
    entry.picture = std::move(picture);
    return true;
}

bool CResourceManager::LoadEntry(ResourceEntry& entry)
{
    if (entry.HasData())
        return true;
    switch (uint32_t(entry.kind)) {
    case KindPicture:
        return LoadPicture(entry);
    case KindScript: {
        // Without a script host the load counts as failed, so the host has to be set before any
        // script resource is loaded.
        if (!m_ScriptHost)
            return false;
        std::optional<std::string> text = ReadData(entry);
        if (!text)
            return false;
        CScriptValue value{std::move(*text), CScriptValue::TypeText, 0};
        return m_ScriptHost->LoadScripts(value) != -1;
    }
    case KindPalette: {
        std::optional<std::string> bytes = ReadData(entry);
        if (!bytes)
            return false;
        CQuadPalette palette;
        if (!palette.LoadMemory(AsBytes(*bytes)))
            return false;
        // Stored under the name the palette itself reports, not the resource key. A name already
        // present keeps its first palette.
        std::string name = palette.GetName();
        m_Palettes.try_emplace(std::move(name), palette);
        return true;
    }
    default:
        // Raw bytes; a failed read is retried on the next access.
        entry.bytes = ReadData(entry);
        // True even when the read gave nothing, so a missing raw file does not reach FailResource;
        // users of bytes have to test them, as LoadSampleFromFile does.
        return true;
    }
}

std::optional<std::string> CResourceManager::ReadData(ResourceEntry& entry)
{
    std::optional<std::string> data = ReadWholeFile(entry.path);
    if (!data)
        return std::nullopt;
    // Kept when the data is freed, so TotalResourceBytes also counts entries that are unloaded
    // now. Sizes beyond 32 bits are held at UINT32_MAX.
    if (entry.size == 0)
        entry.size = data->size() > UINT32_MAX ? UINT32_MAX : uint32_t(data->size());
    return data;
}

void CResourceManager::FreeEntryData(ResourceEntry& entry)
{
    // An image that still shows the picture keeps it until it lets go.
    entry.picture.reset();
    entry.bytes.reset();
    // With the flag left set, LoadedOrFail would skip LoadEntry and hand out an entry without
    // data.
    entry.flags &= ~kResourceLoadNow;
}

// The entry stays registered under its id and loads again on the next access; RemoveEntry forgets
// it altogether.
void CResourceManager::UnloadEntryData(int32_t id)
{
    auto found = m_Entries.find(id);
    if (found != m_Entries.end())
        FreeEntryData(*found->second);
}

void CResourceManager::RemoveEntry(int32_t id)
{
    auto found = m_Entries.find(id);
    if (found == m_Entries.end())
        return;
    FreeEntryData(*found->second);
    m_Entries.erase(found);
}

// --- palettes and cursors ---

const CQuadPalette* CResourceManager::LoadPalette(std::string_view path, int inFolder)
{
    std::string fullPath = inFolder == 1 ? MakeResourcePath(path) : std::string(path);
    CQuadPalette palette;
    // A file that does not load leaves the palette empty, kept under the empty name.
    palette.LoadFile(fullPath);
    // If the name is taken, the palette just read is dropped and the earlier one returned, so the
    // result is never null.
    auto [slot, inserted] = m_Palettes.try_emplace(palette.GetName(), palette);
    return &slot->second;
}

const CQuadPalette* CResourceManager::FindPalette(std::string_view name) const
{
    auto found = m_Palettes.find(name);
    return found == m_Palettes.end() ? nullptr : &found->second;
}

CursorHandle CResourceManager::LoadCursorFile(std::string_view path, std::string_view name, int inFolder)
{
    std::string fullPath = inFolder == 1 ? MakeResourcePath(path) : std::string(path);
    // A name in use gives null, not the cached cursor; GetCachedCursor is the way to that one.
    if (m_Cursors.contains(name))
        return nullptr;
    CursorHandle cursor = LoadCursorFromFile(fullPath);
    // Stored even when null, so a file that did not read is not tried again under this name.
    m_Cursors.emplace(std::string(name), cursor);
    return cursor;
}

CursorHandle CResourceManager::GetCachedCursor(std::string_view name) const
{
    auto found = m_Cursors.find(name);
    return found == m_Cursors.end() ? nullptr : found->second;
}

// --- ids and blocks ---

int32_t CResourceManager::AllocId()
{
    // Adds in unsigned arithmetic, because signed overflow is undefined: after 2147483647 comes
    // -2147483648.
    int32_t id = m_Ids.empty() ? kFirstAllocatedId : int32_t(uint32_t(m_Ids.back()) + 1u);
    m_Ids.push_back(id);
    return id;
}

// The manager holds a share of the block, so the memory lasts at least until FreeBlock or
// FreeAllBlocks; a null block is ignored.
void CResourceManager::TrackBlock(std::shared_ptr<void> block, uint32_t size)
{
    if (block)
        m_Blocks.push_back(TrackedBlock{std::move(block), size});
}

// Gives up the manager's share and returns the size noted with it, or 0 for an address it does not
// hold. Other holders keep the memory alive.
uint32_t CResourceManager::FreeBlock(const void* block)
{
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it) {
        if (it->block.get() == block) {
            uint32_t size = it->size;
            m_Blocks.erase(it);
            return size;
        }
    }
    return 0;
}

void CResourceManager::FreeAllBlocks() { m_Blocks.clear(); }

uint64_t CResourceManager::TrackedBytes() const
{
    // Summed in 64 bits, since two blocks of 3,000,000,000 bytes already exceed a 32-bit total.
    uint64_t total = 0;
    for (const TrackedBlock& block : m_Blocks)
        total += block.size;
    return total;
}

uint64_t CResourceManager::TotalResourceBytes() const
{
    uint64_t total = 0;
    for (const auto& [id, entry] : m_Entries)
        if (entry)
            total += entry->size;
    return total;
}

// --- audio library ---

bool CResourceManager::LoadBass()
{
    // Repeated calls stop here, so the library is opened and started once until UnloadBass clears
    // the flag.
    if (m_AudioFlags & kAudioReady)
        return true;
    CAudioBackend& backend = AudioBackend();
    if (!backend.OpenLibrary())
        return false;
    if (backend.OffersVolumePlayback())
        m_AudioFlags |= kAudioVolumePlayback;
    // A library that cannot start is still used: its samples simply fail to load.
    backend.StartLibrary(kAudioFrequency);
    m_AudioFlags |= kAudioReady;
    return true;
}

void CResourceManager::UnloadBass()
{
    if (!(m_AudioFlags & kAudioReady))
        return;
    AudioBackend().CloseLibrary();
    // The handles came from the library just closed, so they are forgotten with it.
    m_Samples.clear();
    m_AudioFlags &= ~kAudioReady;
}

AudioSample CResourceManager::FindSample(std::string_view key) const
{
    // A library that is not loaded and an unknown key both give 0.
    if (!(m_AudioFlags & kAudioReady))
        return 0;
    auto found = m_Samples.find(key);
    return found == m_Samples.end() ? 0 : found->second;
}

std::optional<std::string> CResourceManager::FindProgramResource(int number, std::string_view type) const
{
    if (!m_ProgramResources)
        return std::nullopt;
    return m_ProgramResources(number, type);
}

AudioSample CResourceManager::LoadSampleFromResource(int number, std::string_view key, std::string_view type)
{
    if (!(m_AudioFlags & kAudioReady))
        return 0;
    std::optional<std::string> bytes = FindProgramResource(number, type);
    if (!bytes || bytes->empty())
        return 0;
    AudioSample sample = AudioBackend().LoadSampleMemory(AsBytes(*bytes), kSamplePlaybacks, kSampleReplaceOldest);
    // Only a sample that loaded is remembered; a repeated key then points to the newest one.
    if (sample)
        m_Samples[std::string(key)] = sample;
    return sample;
}

AudioSample CResourceManager::LoadSampleFromFile(std::string_view path)
{
    if (!(m_AudioFlags & kAudioReady))
        return 0;
    std::string extension = GetFileExt(path);
    CAudioBackend& backend = AudioBackend();
    AudioSample sample = 0;
    bool fromEntry = false;
    // Extensions are compared as written: an upper-case one is not a sound.
    if (extension == ".wav" || extension == ".mp3" || extension == ".ogg") {
        sample = backend.LoadSampleFile(platform::NativePath(path), kSamplePlaybacks, kSampleReplaceOldest);
    } else if (extension == ".sound") {
        // A .sound name is tried as a file first and as a registered entry second. A name without
        // extension goes straight to the entry, so "hit.sound" and "hit" can both end at the key
        // "hit.sound".
        sample = backend.LoadSampleFile(platform::NativePath(path), kSamplePlaybacks, kSampleReplaceOldest);
        fromEntry = sample == 0;
    } else if (extension.empty()) {
        fromEntry = true;
    }
    if (fromEntry) {
        ResourceEntry* entry = GetEntryByKey(GetFileTitle(path) + ".sound");
        if (!entry || !entry->bytes || entry->bytes->empty())
            return 0;
        int32_t id = entry->id;
        sample = backend.LoadSampleMemory(AsBytes(*entry->bytes), kSamplePlaybacks, kSampleReplaceOldest);
        // The library keeps its own copy; the entry stays registered and reads the file again
        // when it is next needed.
        UnloadEntryData(id);
    }
    // Kept under the path exactly as given, so FindSample needs the same spelling.
    if (sample)
        m_Samples[std::string(path)] = sample;
    return sample;
}

// --- failure ---

void CResourceManager::FailResource(std::string_view text)
{
    std::string what(text);
    WriteLogText(GBK_TEXT("资源载入错误:") + what + GBK_TEXT("未找到"));
    // The message box and the exit are taken first: the release below must not reach them.
    FailureMessageBox messageBox = m_FailureMessageBox;
    ProcessExit exit = m_Exit;
    // Shown before ReleaseAll, while the registry still stands.
    messageBox(GBK_TEXT("资源:") + what + GBK_TEXT("未能正确的载入,请重新下载游戏!"));
    ReleaseAll();
    // Unlike DefaultExit, an installed handler may return; AddEntry then gives 0 and LoadedOrFail
    // null.
    exit(0);
}
