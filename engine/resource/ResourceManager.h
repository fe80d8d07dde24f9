// The engine's one registry of resource files. A resource is registered under a key made of a
// name and a kind name ("card01" + ".imge") and addressed from then on by a 32-bit id made from
// string hashes of that key. The manager loads and caches the data (pictures decoded), keeps the
// .quad palettes and cursors by name, holds the shared text renderer, the script host and the
// audio library's state, and hands out engine-wide unique numbers.
#pragma once

#include "engine/core/EngineLock.h"
#include "engine/core/StringHash.h"
#include "engine/image/PictureInfo.h"
#include "engine/image/QuadPalette.h"
#include "engine/resource/Cursor.h"
#include "engine/sound/AudioBackend.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CScriptValue;
class CTextRenderer;

// Kind names and their RS hashes, as stored in the entries.
enum ResourceKind : uint32_t
{
    KindPicture = 0x53485754,  // ".imge"
    KindScript = 0x206CB841,   // ".script"
    KindPalette = 0x6D507D8D,  // ".quad"
    KindSound = 0x1F280915,    // ".sound"
    KindUnknown = 0x694D8678,  // ".unkown"
};
constexpr uint32_t kExtensionPps = 0x602174B1;  // ".pps"
static_assert(HashRS(".imge") == KindPicture && HashRS(".script") == KindScript && HashRS(".quad") == KindPalette &&
              HashRS(".sound") == KindSound && HashRS(".unkown") == KindUnknown && HashRS(".pps") == kExtensionPps);

// Entry flag: load at registration, and treat as loaded on access.
constexpr uint32_t kResourceLoadNow = 0x10;
// Audio flags: the library is ready; the library plays samples at a chosen volume.
constexpr uint32_t kAudioReady = 0x01;
constexpr uint32_t kAudioVolumePlayback = 0x02;
// The first number AllocId hands out.
constexpr int32_t kFirstAllocatedId = 19840323;
// Paths, key names and extensions are at most this many bytes.
constexpr size_t kMaxResourcePath = 259;

// What the manager needs of the script host: it compiles script texts and reports its counts.
class CScriptHostBase
{
public:
    virtual ~CScriptHostBase() = default;
    // The number of scripts found in the text, or -1 when one failed to compile.
    virtual int LoadScripts(const CScriptValue& text) = 0;
    virtual int GetLoadedScriptCount() const = 0;
    virtual int GetRunningScriptCount() const = 0;
};

struct ResourceEntry
{
    int32_t id = 0;
    int32_t checkKey1 = 0;
    int32_t checkKey2 = 0;
    int32_t extension = 0;  // HashRS of the path's extension as written
    int32_t kind = 0;       // HashRS of the kind name
    uint32_t flags = 0;
    std::string path;
    uint32_t size = 0;  // file size, measured at the first read
    // Pictures hold a decoded record, raw kinds the file's bytes; scripts and palettes nothing.
    // Shared with the images that show it, so that a replaced or unloaded picture lives only as
    // long as something still draws it.
    std::shared_ptr<PictureInfo> picture;
    std::optional<std::string> bytes;

    bool HasData() const { return picture != nullptr || bytes.has_value(); }
};

class CResourceManager
{
public:
    // The message box of a resource that cannot be loaded, and the process exit after it; both
    // replaceable so that tests see them happen.
    using FailureMessageBox = std::function<void(const std::string& text)>;
    using ProcessExit = std::function<void(int code)>;
    // The program's own embedded resources (sounds by number and type); none by default.
    using ProgramResourceSource = std::function<std::optional<std::string>(int number, std::string_view type)>;

    static CResourceManager& Instance();

    CResourceManager();
    ~CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    // Users and release.
    void AddUser() { ++m_UserCount; }
    int GetUserCount() const { return m_UserCount; }
    void ReleaseAll();
    void SetScriptHost(CScriptHostBase* host) { m_ScriptHost = host; }
    CScriptHostBase* GetScriptHost() const { return m_ScriptHost; }
    CTextRenderer& GetTextRenderer() { return *m_TextRenderer; }

    // Registration and lookup.
    void SetResourceDir(std::string_view folder);
    const std::string& GetResourceDir() const { return m_ResourceDir; }
    std::string MakeResourcePath(std::string_view name) const;
    // Key name may be empty (the file's title is used). 0 when the registration is refused.
    int32_t RegisterResource(std::string_view path, std::string_view keyName, std::string_view kindName,
                             bool loadNow, int inFolder);
    int32_t FindResourceId(std::string_view key) const;
    int32_t IsPictureRegistered(std::string_view name) const;
    // The entry registered under the key, without loading it; null when there is none.
    const ResourceEntry* FindRegistered(std::string_view key) const;
    ResourceEntry* GetEntry(int32_t id);
    PictureInfo* GetPicture(int32_t id);
    // The picture of the id for a holder that keeps it while it shows it; null when none.
    std::shared_ptr<PictureInfo> SharePicture(int32_t id);
    ResourceEntry* GetEntryByKey(std::string_view key);
    PictureInfo* GetPictureByKey(std::string_view key);
    PictureInfo* GetPictureByName(std::string_view name);
    bool LoadEntry(ResourceEntry& entry);
    std::optional<std::string> ReadData(ResourceEntry& entry);
    void UnloadEntryData(int32_t id);
    void RemoveEntry(int32_t id);
    void FreeEntryData(ResourceEntry& entry);
    // HashRS of the kind name for an extension of the extension table, 0 for any other.
    uint32_t GetKindForExtension(std::string_view extension) const;

    // Palettes and cursors.
    const CQuadPalette* LoadPalette(std::string_view path, int inFolder);
    const CQuadPalette* FindPalette(std::string_view name) const;
    CursorHandle LoadCursorFile(std::string_view path, std::string_view name, int inFolder);
    CursorHandle GetCachedCursor(std::string_view name) const;

    // Ids, blocks and counts.
    int32_t AllocId();
    void ResetIds() { m_Ids.clear(); }
    // A block whose deleter is its free function; FreeBlock frees a tracked block and returns
    // its size, and leaves any other pointer alone (0).
    void TrackBlock(std::shared_ptr<void> block, uint32_t size);
    uint32_t FreeBlock(const void* block);
    void FreeAllBlocks();
    uint64_t TrackedBytes() const;
    // The bytes of every registered resource's file as measured at its first read.
    uint64_t TotalResourceBytes() const;
    int EntryCount() const { return int(m_Entries.size()); }
    // Entries that hold a decoded picture now.
    int HeldPictureCount() const;
    // Pictures decoded by any manager and not freed yet, and decoded since the process began.
    static int LivePictureCount();
    static int DecodedPictureCount();
    int PaletteCount() const { return int(m_Palettes.size()); }
    int CursorCount() const { return int(m_Cursors.size()); }

    // The audio library (the sound player's effects) and its samples.
    uint32_t GetSoundFlags() const { return m_AudioFlags; }
    bool LoadBass();
    void UnloadBass();
    AudioSample FindSample(std::string_view key) const;
    AudioSample LoadSampleFromResource(int number, std::string_view key, std::string_view type);
    AudioSample LoadSampleFromFile(std::string_view path);
    int SampleCount() const { return int(m_Samples.size()); }
    void SetProgramResourceSource(ProgramResourceSource source) { m_ProgramResources = std::move(source); }
    bool HasProgramResourceSource() const { return bool(m_ProgramResources); }
    std::optional<std::string> FindProgramResource(int number, std::string_view type) const;

    // Ends the program over a resource that cannot be loaded. Returns only when the installed
    // exit handler does (tests); callers then treat the resource as missing.
    void FailResource(std::string_view text);
    void SetFailureHandlers(FailureMessageBox messageBox, ProcessExit exit);

private:
    int32_t AddEntry(std::unique_ptr<ResourceEntry> entry, uint32_t rs, uint32_t js, uint32_t bkdr);
    ResourceEntry* FindEntry(uint32_t rs, uint32_t js, uint32_t bkdr) const;
    // FindEntry by the key's hashes, through the keys looked up last.
    ResourceEntry* FindEntryByKey(std::string_view key);
    ResourceEntry* LoadedOrFail(ResourceEntry* entry);
    bool LoadPicture(ResourceEntry& entry);

    std::map<int32_t, std::unique_ptr<ResourceEntry>> m_Entries;
    // The keys looked up last with their three hashes: a table lays every card of a deck face
    // by the same picture name, and hashing a key costs more than the rest of its lookup.
    struct KeyHashes
    {
        std::string key;
        uint32_t rs = 0;
        uint32_t js = 0;
        uint32_t bkdr = 0;
    };
    std::array<KeyHashes, 8> m_RecentKeys;
    size_t m_NextRecentKey = 0;
    std::map<uint32_t, uint32_t> m_ExtensionKinds;
    std::map<std::string, AudioSample, std::less<>> m_Samples;
    struct TrackedBlock
    {
        std::shared_ptr<void> block;
        uint32_t size = 0;
    };
    std::vector<TrackedBlock> m_Blocks;
    std::map<std::string, CQuadPalette, std::less<>> m_Palettes;
    std::map<std::string, CursorHandle, std::less<>> m_Cursors;
    std::vector<int32_t> m_Ids;
    std::unique_ptr<CTextRenderer> m_TextRenderer;
    std::string m_ResourceDir;
    CScriptHostBase* m_ScriptHost = nullptr;
    int32_t m_UserCount = 0;
    uint32_t m_AudioFlags = 0;
    CEngineLock m_Lock;
    FailureMessageBox m_FailureMessageBox;
    ProcessExit m_Exit;
    ProgramResourceSource m_ProgramResources;
};
