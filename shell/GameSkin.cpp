// The skin in use, the installed skins, the skin menu and the values read from skin.ini.
#include "shell/GameSkin.h"

#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/GameApp.h"
#include "shell/GameSkinPaths.h"
#include "shell/IconMenu.h"
#include "shell/SkinLibrary.h"

#include <QPixmap>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Chooses the skin, lists the installed ones, offers them in a menu and answers lookups from the
// current skin.ini. Load comes first: it settles m_currentSkinPath and fills m_skinIndex, the
// numbered list that the menu and its commands share. An index becomes a menu command in
// TrackSkinMenu and is turned back into a path by GetCommandSkinPath. The resource, colour and
// size readers all go to the file at m_currentSkinPath and fall back to an empty string or a
// default while it is empty.
CGameSkin::CGameSkin(const CGameApp& app) : m_skinMenu(std::make_unique<CIconMenu>()), m_app(app) {}

CGameSkin::~CGameSkin() = default;

// No separator is added after the program folder, so ProgramDirGbk has to end with one.
std::string CGameSkin::GetSkinsFolder() const { return platform::ProgramDirGbk() + "skins/"; }

std::string CGameSkin::GetDefaultSkinPath() const { return GetSkinsFolder() + "skin1/skin.ini"; }

bool CGameSkin::IsInsideSkinsFolder(const std::string& path) const { return IsPathInsideFolder(path, GetSkinsFolder()); }

// Uses the saved skin if its file exists inside the skins folder, else the default skin. Returns 0
// when no skin is chosen, otherwise the result of SkinLoadFile.
int CGameSkin::Load()
{
    std::string saved = m_app.GetSkinPathSetting();
    if (!saved.empty() && platform::FileExists(saved) && IsInsideSkinsFolder(saved)) {
        m_currentSkinPath = saved;
    } else {
        if (!saved.empty())
            ZrlLogPrintf("saved skin %s is not an installed skin; the default is used", saved.c_str());
        std::string fallback = GetDefaultSkinPath();
        // SetSkinPath also writes the default to the ini, replacing a saved path that was
        // rejected. If the default is missing too, nothing is saved and the path is left as it
        // was.
        if (platform::FileExists(fallback))
            SetSkinPath(fallback);
    }
    // Runs before the early return, so the installed skins are listed even when none could be
    // chosen.
    EnumSkins();
    if (m_currentSkinPath.empty())
        return 0;
    return SkinLoadFile(m_currentSkinPath, 1);
}

void CGameSkin::Unload()
{
    if (!IsLoaded())
        return;
    SkinUnload();
    // The path doubles as the loaded flag, so clearing it makes a second Unload do nothing.
    m_currentSkinPath.clear();
}

void CGameSkin::EnumSkins()
{
    const std::string folder = GetSkinsFolder();
    std::error_code error;
    fs::path native(platform::NativePath(folder));
    if (!fs::is_directory(native, error))
        return;
    std::vector<std::string> names;
    // The error_code forms do not throw on a failed listing; the loop ends and the names collected
    // so far are used.
    for (fs::directory_iterator it(native, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // The name check takes the name as the file system gave it; the GBK form is what goes into
        // paths, the list and the log.
        std::string gbk = platform::Utf8ToGbk(name);
        // A name the program cannot spell, or one holding the program's own separators, could
        // name some other folder once it is joined into a path.
        if (!IsSkinFolderName(name)) {
            ZrlLogPrintf("skins folder entry %s is not a skin name; left out", gbk.c_str());
            continue;
        }
        // Kept apart from the loop's error, so one entry whose status cannot be read is skipped
        // without ending the listing.
        std::error_code statusError;
        if (!it->is_directory(statusError))
            continue;
        names.push_back(gbk);
    }
    // The listing order of the original's file system: by name, letter case aside.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string fa = FoldSkinPathCase(a);
        std::string fb = FoldSkinPathCase(b);
        // Names equal but for letter case are ordered by their exact bytes, so "Skin1" and "skin1"
        // come in the same order whatever order the listing gave.
        return fa != fb ? fa < fb : a < b;
    });
    for (const std::string& name : names) {
        std::string path = folder + name + "/skin.ini";
        if (!platform::FileExists(path))
            continue;
        if (!IsInsideSkinsFolder(path)) {
            ZrlLogPrintf("skin %s lies outside the skins folder; left out", name.c_str());
            continue;
        }
        // Numbered only after all checks, so skipped folders leave no gaps in the indices.
        int next = int(m_skinIndex.size());
        m_skinIndex[next] = path;
    }
}

void CGameSkin::SetSkinPath(const std::string& path)
{
    // Takes effect in memory first: when the ini cannot be written, the choice still holds for
    // this run and the failure is only logged.
    m_currentSkinPath = path;
    if (!platform::WriteProfileString("SKIN", "Path", platform::PortablePath(path), m_app.GetGameIniPath()))
        ZrlLogPrintf("skin choice %s could not be saved", path.c_str());
}

bool CGameSkin::IsLoaded() const { return !m_currentSkinPath.empty(); }

bool CGameSkin::IsCurrent(const std::string& path) const
{
    // A choice saved with '\' separators is the same skin as the listing's '/' one.
    return FoldSkinPathCase(platform::PortablePath(path)) == FoldSkinPathCase(platform::PortablePath(m_currentSkinPath));
}

// Gives -1 when the current skin is not in the list, or when none is chosen.
int CGameSkin::GetCurrentIndex() const
{
    for (const auto& [index, path] : m_skinIndex) {
        if (IsCurrent(path))
            return index;
    }
    return -1;
}

std::vector<int> CGameSkin::MenuWalkOrder() const { return SkinMenuWalkOrder(m_skinIndex); }

// Builds the popup afresh for each call and returns the chosen command, or 0 when the menu cannot
// be loaded. Every exit after a successful load destroys the menu, so inserted skins do not pile
// up.
uint64_t CGameSkin::TrackSkinMenu(int x, int y, QWidget* owner)
{
    if (!m_skinMenu->LoadMenu(IDR_SKIN_MENU))
        return 0;
    CIconMenu* popup = m_skinMenu->GetSubMenu(0);
    if (!popup) {
        m_skinMenu->DestroyMenu();
        return 0;
    }
    for (int index : MenuWalkOrder()) {
        // The function at throws for an unknown index, so the walk order may name listed skins
        // only.
        const std::string& path = m_skinIndex.at(index);
        uint32_t flags = MF_BYPOSITION | (IsCurrent(path) ? MF_CHECKED : 0);
        // Inserting at position 0 pushes the earlier entries down, so the skin walked last ends on
        // top: a walk of 2, 0, 1 shows 1, 0, 2.
        popup->InsertItem(0, flags, kSkinCommandFirst + uint64_t(index), GetSkinName(path));
    }
    // The skins fill positions 0 to size - 1, so this empty entry lands right below them: with
    // three skins, at position 3.
    if (!m_skinIndex.empty())
        popup->InsertItem(int(m_skinIndex.size()), MF_BYPOSITION, 0, "");
    // Flag 0 means by command in the Win32 menu convention followed here, so the entry is found by
    // its id although the insertions have moved it.
    popup->RemoveItem(int(kSkinTemplateItem), 0);
    popup->AppendItem(0, kSkinCommandMoreSkins, GBK_TEXT("更多皮肤..."));
    uint64_t command = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTALIGN, x, y, owner);
    m_skinMenu->DestroyMenu();
    return command;
}

std::string CGameSkin::GetSkinIniPath() const { return m_currentSkinPath; }

std::string CGameSkin::GetSkinDir() const { return SkinFolderOf(m_currentSkinPath); }

// Returns the full path of a picture named in the skin, or an empty string without a skin or when
// the name leads out of the skin's folder. Callers must expect the empty result.
std::string CGameSkin::ReadResource(const char* section, const std::string& key) const
{
    if (m_currentSkinPath.empty())
        return std::string();
    std::string name = platform::GetProfileString(section, key, "", 258, m_currentSkinPath);
    // Trimmed before the check, so that the name checked is the very one joined to the folder.
    TrimSpacesInPlace(name);
    if (!IsSkinFileInside(GetSkinDir(), name)) {
        ZrlLogPrintf("skin picture %s=%s leaves the skin's folder; refused", key.c_str(), name.c_str());
        return std::string();
    }
    return GetSkinDir() + name;
}

std::string CGameSkin::GetJpgResource(const std::string& key) const { return ReadResource("JPGResource", key); }

std::string CGameSkin::GetBitmapResource(const std::string& key) const { return ReadResource("BitmapResource", key); }

// Takes the ini's path rather than using the current skin, because the menu needs the names of all
// listed skins.
std::string CGameSkin::GetSkinName(const std::string& skinIni) const
{
    return platform::GetProfileString("SKIN", "Name", GBK_TEXT("方案"), 256, skinIni);
}

// Null means no usable icon: a missing file is passed over silently, while one outside the folder
// or one that does not load is logged. The caller owns the returned picture.
std::unique_ptr<QPixmap> CGameSkin::GetSkinIcon(const std::string& skinIni) const
{
    std::string icon = SkinFolderOf(skinIni) + "skin.ico";
    if (!platform::FileExists(icon))
        return nullptr;
    if (!IsSkinFileInside(SkinFolderOf(skinIni), "skin.ico")) {
        ZrlLogPrintf("skin icon %s leaves the skin's folder; refused", icon.c_str());
        return nullptr;
    }
    // QString::fromStdString expects UTF-8, so the GBK path goes through NativePath first.
    auto picture = std::make_unique<QPixmap>(QString::fromStdString(platform::NativePath(icon)));
    if (picture->isNull()) {
        ZrlLogPrintf("skin icon %s does not load", icon.c_str());
        return nullptr;
    }
    return picture;
}

// The default also goes into ParseColor, as its fallback for the text read from the ini.
uint32_t CGameSkin::GetColor(const std::string& section, const std::string& key, uint32_t defaultColor) const
{
    if (m_currentSkinPath.empty())
        return defaultColor;
    std::string text = platform::GetProfileString(section, key, "", 260, m_currentSkinPath);
    TrimSpacesInPlace(text);
    return ParseColor(text, defaultColor);
}

int CGameSkin::ReadSize(const char* section, const char* key, int defaultValue) const
{
    if (m_currentSkinPath.empty())
        return defaultValue;
    int32_t value = platform::GetProfileInt(section, key, defaultValue, m_currentSkinPath);
    // Accepts 0 to kMaxSkinSize, both included. A value of -1 is logged and gives the default, not
    // 0, so a bad ini entry cannot push a negative or huge size into the layout.
    if (value < 0 || value > kMaxSkinSize) {
        ZrlLogPrintf("skin size [%s] %s=%d is out of range; %d is used", section, key, value, defaultValue);
        return defaultValue;
    }
    return value;
}

// The last argument of each getter is the size used without a skin, without the key or with a
// value out of range.
int CGameSkin::GetDlgBarLeftWidth() const { return ReadSize("BitmapResource", "DlgBarBKLeftWidth", 0); }
int CGameSkin::GetAdvertLeft() const { return ReadSize("DLGBAR", "AdvertLeft", 3); }
int CGameSkin::GetAdvertTop() const { return ReadSize("DLGBAR", "AdvertTop", 3); }
int CGameSkin::GetDlgBarBtnWidth() const { return ReadSize("DLGBAR", "BTNWidth", 0); }
int CGameSkin::GetDlgBarBtnHeight() const { return ReadSize("DLGBAR", "BTNHeight", 0); }
int CGameSkin::GetSplitterWidth() const { return ReadSize("SPLITTER", "VerWidth", 8); }
int CGameSkin::GetSplitterHeight() const { return ReadSize("SPLITTER", "HorHeight", 6); }

void CGameSkin::GetFrameColors(uint32_t& leftIn, uint32_t& leftOut, uint32_t& rightIn, uint32_t& rightOut) const
{
    leftIn = GetColor("FRAMECOLOR", "LeftIn", 0);
    // The defaults are decimal here; in hex they are 0 for LeftIn, then 808080, C8D0D4 and FFFFFF.
    leftOut = GetColor("FRAMECOLOR", "LeftOut", 8421504);
    rightIn = GetColor("FRAMECOLOR", "RightIn", 13160660);
    rightOut = GetColor("FRAMECOLOR", "RightOut", 16777215);
}

std::string CGameSkin::GetCommandSkinPath(uint64_t command) const
{
    // Tested before the subtraction, which on unsigned values would wrap for a command below the
    // first.
    if (command < kSkinCommandFirst || command > kSkinCommandLast)
        return std::string();
    auto found = m_skinIndex.find(int(command - kSkinCommandFirst));
    // The file is looked for again because it may have gone since the listing. The current skin
    // also gives an empty string, so picking the ticked entry changes nothing.
    if (found == m_skinIndex.end() || !platform::FileExists(found->second) || IsCurrent(found->second))
        return std::string();
    return found->second;
}

std::string GetMoreSkinsUrl(const CGameApp& app)
{
    std::string root = platform::GetProfileString("SKIN", "WebRoot", kDefaultWebRoot, 260, app.GetGameIniPath());
    TrimSpacesInPlace(root);
    // A WebRoot entry that is present but blank is empty after trimming and gets the default too.
    // The root must end with its own slash, as none is added.
    if (root.empty())
        root = kDefaultWebRoot;
    return root + "skin/" + app.GetShortName() + "/";
}
