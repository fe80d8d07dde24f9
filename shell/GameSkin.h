// The skin in use: which skin.ini the windows are drawn from, the skins installed under the
// program's "skins" folder, loading and unloading through the skinning service, the skin menu,
// and the values the program's own drawing reads from the skin (colours, pictures, dialog-bar
// and splitter sizes). The choice survives restarts through [SKIN] Path of the program's ini
// file. Paths are GBK texts in the program's own form. UI thread only.
// The program's application object owns one skin, answers GetSkin with it and fills its
// LoadSkin and UnloadSkin hooks with Load and Unload.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGameApp;
class CIconMenu;
class QPixmap;
class QWidget;

// Skin menu command ids.
constexpr uint64_t kSkinCommandMoreSkins = 20000;
constexpr uint64_t kSkinCommandFirst = 20001;
// The last skin command that is acted on; skins past it are listed but cannot be chosen.
constexpr uint64_t kSkinCommandLast = 20064;
// The template's own item, replaced by the skins and the more-skins item.
constexpr uint64_t kSkinTemplateItem = 32781;

// Sizes read from a skin beyond this (or below 0) are taken for broken and give the default.
constexpr int kMaxSkinSize = 4096;

// The web root of the maker's pages unless [SKIN] WebRoot of the program's ini file names
// another.
inline constexpr const char* kDefaultWebRoot = "http://www.example.com/";

class CGameSkin
{
public:
    // The skin reads and writes its choice in the application's ini file.
    explicit CGameSkin(const CGameApp& app);
    virtual ~CGameSkin();
    CGameSkin(const CGameSkin&) = delete;
    CGameSkin& operator=(const CGameSkin&) = delete;

    // Chooses the skin at start-up (the saved one, else the default) and loads it; the
    // service's result, or 0 when there is no skin to load.
    virtual int Load();
    virtual void Unload();
    // Adds every installed skin to the index (which is not emptied first).
    virtual void EnumSkins();
    // Makes the path current and saves it as the choice.
    virtual void SetSkinPath(const std::string& path);
    virtual bool IsLoaded() const;
    virtual bool IsCurrent(const std::string& path) const;
    virtual int GetCurrentIndex() const;
    // Shows the skin menu with its right edge at x and its top at y; the command chosen, 0 for
    // none.
    virtual uint64_t TrackSkinMenu(int x, int y, QWidget* owner);
    virtual std::string GetSkinIniPath() const;
    virtual std::string GetSkinDir() const;
    // A picture file named by the current skin, as a path in the skin's folder. A name that
    // would leave the folder gives "".
    virtual std::string GetJpgResource(const std::string& key) const;
    virtual std::string GetBitmapResource(const std::string& key) const;
    virtual std::string GetSkinName(const std::string& skinIni) const;
    // The skin's "skin.ico" beside its skin.ini; null when missing or unreadable.
    virtual std::unique_ptr<QPixmap> GetSkinIcon(const std::string& skinIni) const;
    // "R G B" of section/key of the current skin as 0x00BBGGRR; the default when absent.
    virtual uint32_t GetColor(const std::string& section, const std::string& key, uint32_t defaultColor) const;
    virtual int GetDlgBarLeftWidth() const;
    virtual int GetAdvertLeft() const;
    virtual int GetAdvertTop() const;
    virtual int GetDlgBarBtnWidth() const;
    virtual int GetDlgBarBtnHeight() const;
    virtual int GetSplitterWidth() const;
    virtual int GetSplitterHeight() const;
    virtual void GetFrameColors(uint32_t& leftIn, uint32_t& leftOut, uint32_t& rightIn, uint32_t& rightOut) const;

    // The installed skins: index -> path of their skin.ini.
    const std::map<int, std::string>& GetSkinIndex() const { return m_skinIndex; }
    // "skins\" under the program's folder, and the default skin in it.
    std::string GetSkinsFolder() const;
    std::string GetDefaultSkinPath() const;
    // The skin a menu command asks for, when it is to be applied: an acted-on skin command
    // whose file exists and is not the current skin. Else "".
    std::string GetCommandSkinPath(uint64_t command) const;
    const std::string& GetPendingSkinPath() const { return m_pendingSkinPath; }
    void SetPendingSkinPath(const std::string& path) { m_pendingSkinPath = path; }
    // The order in which the skin menu walks the index (the original's hash order); each skin
    // goes to the top of the menu in turn.
    std::vector<int> MenuWalkOrder() const;

private:
    int ReadSize(const char* section, const char* key, int defaultValue) const;
    std::string ReadResource(const char* section, const std::string& key) const;
    bool IsInsideSkinsFolder(const std::string& path) const;

    std::unique_ptr<CIconMenu> m_skinMenu;
    std::string m_currentSkinPath;
    std::string m_pendingSkinPath;
    std::map<int, std::string> m_skinIndex;
    const CGameApp& m_app;
};

// "%sskin/%s/": the maker's web root ([SKIN] WebRoot of the program's ini file) and the
// program's short name.
std::string GetMoreSkinsUrl(const CGameApp& app);
