// The client's owner-drawn menu: every item keeps its own record (text, an optional small
// picture, the flags it was made with), and the menu measures and draws its items itself: a
// picture column at the left, the accelerator right-aligned after a TAB, the default item in
// bold, in a flat or a classic look. Menus are built from the program's menu templates (the
// binary menu-template layout of the original platform) or item by item, and are shown by our
// own popup window. UI thread only.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QWidget;

// Menu flags as the original platform numbered them; the records keep them as given.
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_END = 0x0080;
constexpr uint32_t MF_OWNERDRAW = 0x0100;
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_SEPARATOR = 0x0800;
// Popup tracking flags.
constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
constexpr uint32_t TPM_RETURNCMD = 0x0100;
// States of a draw request.
constexpr uint32_t ODS_SELECTED = 0x0001;
constexpr uint32_t ODS_GRAYED = 0x0002;
constexpr uint32_t ODS_CHECKED = 0x0008;

// A menu level's handle: a number that names one live CIconMenu; 0 is none.
using MenuHandle = uint64_t;

// A small list of same-sized pictures (the original's image list).
struct CIconImageList
{
    QSize iconSize{16, 16};
    std::vector<QImage> pictures;
};

struct IconMenuItem
{
    std::string text;  // GBK; a TAB separates the accelerator text
    int32_t pictureIndex = -1;  // -1: no picture; else 0, the one picture of its own list
    uint32_t menuFlags = 0;
    uint64_t commandId = 0;  // for a popup item: the handle of its sub-menu
    std::unique_ptr<CIconImageList> imageList;
    // The item has a checked-state bitmap of its own: its check mark is a dot, not a tick.
    bool hasCheckBitmap = false;
};

// Window-system values the drawing reads, as 0x00BBGGRR colours and pixels. The defaults are
// those of the original platform's standard scheme; tests and the skin may change them.
struct IconMenuSystemColors
{
    uint32_t menu = 0xFFFFFF;              // menu background
    uint32_t face = 0xC8D0D4;              // button face (212, 208, 200)
    uint32_t highlight = 0x6A240A;         // (10, 36, 106)
    uint32_t highlightText = 0xFFFFFF;
    uint32_t menuText = 0x000000;
    uint32_t buttonHighlight = 0xFFFFFF;
    uint32_t buttonShadow = 0x808080;
    uint32_t light3d = 0xE2EFF1;           // (241, 239, 226)
    int menuBarHeight = 19;                // height of a menu-bar line
};
const IconMenuSystemColors& GetIconMenuSystemColors();
void SetIconMenuSystemColors(const IconMenuSystemColors& colors);

// The shell level from the version word (low byte the major version, high bit set on the old,
// non-NT family): 1 or 0 on the old family (major above 3 or not), 3 or 2 on the NT family.
int ComputeShellLevel(uint32_t versionWord, bool versionKnown);
int GetShellLevel();
void SetShellLevel(int level);  // tests
bool IsModernShell();

// The colour moved towards white by the factor (0 < factor <= 1); else unchanged.
uint32_t FadeToWhite(uint32_t color, double factor);

// A drawing surface for a rectangle of a target: it draws into its own picture and copies the
// rectangle to the same place of the target when it is destroyed. Over a printing target it
// draws straight into the target and copies nothing.
class CBufferDC
{
public:
    CBufferDC(QPainter& target, const QRect& rect, bool printing);
    ~CBufferDC();
    CBufferDC(const CBufferDC&) = delete;
    CBufferDC& operator=(const CBufferDC&) = delete;
    // Draw here, in the target's coordinates.
    QPainter& Painter();
    bool IsMemory() const { return m_memory; }

private:
    QPainter& m_target;
    QRect m_rect;
    bool m_memory = false;
    QImage m_picture;
    std::unique_ptr<QPainter> m_painter;
};

struct IconMenuMeasureRequest
{
    const IconMenuItem* itemData = nullptr;
    int itemWidth = 0;
    int itemHeight = 0;
};

// Rectangles of draw requests follow the original platform: right and bottom exclusive.
struct MenuRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct IconMenuDrawRequest
{
    QPainter* painter = nullptr;
    MenuRect rect;
    uint64_t itemId = 0;
    MenuHandle menu = 0;
    uint32_t state = 0;
    const IconMenuItem* itemData = nullptr;
    bool printing = false;       // the target is a printer
    bool paletteDevice = false;  // the target has a palette
};

// Shows a popup and returns the command chosen (0 for none). Tests replace it.
using IconMenuTracker = std::function<uint64_t(class CIconMenu& popup, int x, int y, uint32_t flags, QWidget* owner)>;
void SetIconMenuTracker(IconMenuTracker tracker);  // an empty tracker puts our popup back

// The program's menu templates, by number and by name.
void RegisterMenuTemplate(uint32_t id, std::vector<uint8_t> bytes);
void RegisterMenuTemplate(const std::string& name, std::vector<uint8_t> bytes);
// Builds template bytes: items in order, each with its flags (MF_POPUP opens a level, MF_END
// ends one), command id and text (GBK, stored as UTF-16).
struct MenuTemplateItem
{
    uint16_t flags = 0;
    uint16_t id = 0;
    std::string text;
};
std::vector<uint8_t> BuildMenuTemplate(std::span<const MenuTemplateItem> items);

constexpr uint32_t IDR_PLAYER_MENU = 130;
constexpr uint32_t IDR_SKIN_MENU = 131;

class CIconMenu
{
public:
    CIconMenu();
    virtual ~CIconMenu();
    CIconMenu(const CIconMenu&) = delete;
    CIconMenu& operator=(const CIconMenu&) = delete;

    virtual void DrawItem(const IconMenuDrawRequest& request);
    virtual void MeasureItem(IconMenuMeasureRequest& request);
    virtual bool LoadMenu(uint32_t resourceId);
    virtual bool LoadMenu(const std::string& resourceName);
    virtual bool DestroyMenu();

    // An empty menu of this object (a menu bar or a popup); false when it already has one.
    bool CreateMenu();
    bool CreatePopupMenu();
    MenuHandle Handle() const { return m_handle; }
    static CIconMenu* FromHandle(MenuHandle handle);

    // With MF_POPUP the id is the handle of a popup that belongs to this level from then on.
    bool AppendItem(uint32_t flags, uint64_t id, const std::string& text);
    bool InsertItem(int position, uint32_t flags, uint64_t id, const std::string& text);
    bool ModifyItem(const std::string* text, uint64_t id, const CIconImageList* images, int pictureNumber);
    void RemoveItem(int position, uint32_t flags);
    bool SetMenuItemText(int position, const std::string& text, uint32_t flags);
    CIconMenu* GetSubMenu(int position) const;
    void SetBoldItem(uint64_t id) { m_defaultItem = id; }
    uint64_t GetBoldItem() const { return m_defaultItem; }
    CIconMenu* FindCommand(uint64_t id, int& position);

    // The state calls of the base menu, by command (searched as FindCommand does) or position.
    bool CheckMenuItem(uint64_t idOrPosition, uint32_t flags);
    bool EnableMenuItem(uint64_t idOrPosition, uint32_t flags);
    bool SetMenuItemBitmaps(uint64_t id, bool hasCheckBitmap);
    int GetMenuItemCount() const { return int(m_items.size()); }
    const IconMenuItem* GetItem(int position) const;
    uint64_t GetMenuItemID(int position) const;

    // Lines up the accelerator column of this level.
    void AlignTabs();
    // Shows this popup at the point; the command chosen, 0 for none.
    uint64_t TrackPopupMenu(uint32_t flags, int x, int y, QWidget* owner);

    int PictureWidth() const { return m_pictureWidth; }
    int PictureHeight() const { return m_pictureHeight; }
    uint32_t DisabledTextColor() const { return m_disabledTextColor; }

private:
    bool AttachNew(bool popup);
    bool InsertByPosition(int position, uint32_t flags, uint64_t id, const std::string& text);
    void RemoveByPosition(int position);
    bool LoadTemplate(std::span<const uint8_t> bytes);
    void AdoptSubMenu(uint64_t handle);
    void ForEachCommand(uint64_t id, const std::function<void(CIconMenu&, int)>& visit);
    IconMenuItem* ItemAt(uint64_t idOrPosition, uint32_t flags);

    MenuHandle m_handle = 0;
    std::vector<std::unique_ptr<IconMenuItem>> m_items;
    std::vector<MenuHandle> m_subMenus;
    // The level this popup belongs to; a popup belongs to one level at most, so the levels
    // always form a tree.
    MenuHandle m_parentMenu = 0;
    // The sub-menu objects this level made itself (LoadMenu); handed-in popups stay their
    // maker's object and are only destroyed with this level.
    std::vector<std::unique_ptr<CIconMenu>> m_ownedSubMenus;
    int m_pictureWidth = 16;
    int m_pictureHeight = 15;
    uint64_t m_defaultItem = 0;
    uint32_t m_disabledTextColor = 0x808080;
};
