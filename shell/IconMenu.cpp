// The icon menu's items: building, changing and removing them, the menu templates and the
// accelerator column.
#include "shell/IconMenu.h"

#include "comm/ZrlLog.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <map>
#include <utility>

namespace {

// Levels deeper than this in a template are refused: no menu of ours comes near it.
constexpr size_t kMaxTemplateDepth = 16;
// Blanks added to one accelerator column at most, whatever the font does.
constexpr int kMaxPadding = 512;

// Maps each live handle to its object without owning it: AttachNew adds the entry and DestroyMenu
// removes it. A handle kept after that simply finds nothing.
std::map<MenuHandle, CIconMenu*>& Handles()
{
    static std::map<MenuHandle, CIconMenu*> handles;
    return handles;
}

MenuHandle NextHandle()
{
    // The first handle given is 0x10001, above every 16-bit command id a template can hold.
    // Numbers are not reused, so an old handle cannot come to name a newer menu.
    static MenuHandle next = 0x10000;
    return ++next;
}

struct TemplateStore
{
    // Keyed by the low 16 bits of the number; registering and loading both apply that mask.
    std::map<uint32_t, std::vector<uint8_t>> byNumber;
    std::map<std::string, std::vector<uint8_t>> byName;
};

QString ToQString(std::string_view gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

std::string FromUtf16(const std::u16string& text)
{
    return platform::Utf8ToGbk(QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString());
}

void AddBuiltInTemplates(TemplateStore& store)
{
    // The first entry opens the popup and, by its MF_END, is also the last of the root level; the
    // MF_END on the final entry closes the popup. Entries with id 0 become separators when
    // AppendItem takes them.
    const MenuTemplateItem player[] = {
        {MF_POPUP | MF_END, 0, "playerlist"},
        {0, 1900, "hello"},
        {0, 0, ""},
        {0, 1901, GBK_TEXT("详细信息")},
        {0, 0, ""},
        {0, 1902, GBK_TEXT("级别")},
        {0, 1903, GBK_TEXT("积分")},
        {0, 1904, GBK_TEXT("银子")},
        {0, 0, ""},
        {0, 32782, GBK_TEXT("允许看牌")},
        {0, 0, ""},
        {MF_END, 1905, GBK_TEXT("呼叫玩家")},
    };
    store.byNumber[IDR_PLAYER_MENU] = BuildMenuTemplate(player);
    const MenuTemplateItem skin[] = {
        {MF_POPUP | MF_END, 0, "skin"},
        {MF_END, 32781, GBK_TEXT("更多皮肤...")},
    };
    store.byNumber[IDR_SKIN_MENU] = BuildMenuTemplate(skin);
}

TemplateStore& Templates()
{
    // The built-in templates go in on first use, before any registration can reach the store, so a
    // registered template with the same number replaces the built-in one.
    static TemplateStore store = [] {
        TemplateStore built;
        AddBuiltInTemplates(built);
        return built;
    }();
    return store;
}

QFont MenuFont()
{
    QFont font = QApplication::font("QMenu");
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

// Only the low 16 bits count: 0x10082 is stored as 130. Registering a number again replaces its
// template.
void RegisterMenuTemplate(uint32_t id, std::vector<uint8_t> bytes) { Templates().byNumber[id & 0xFFFF] = std::move(bytes); }

void RegisterMenuTemplate(const std::string& name, std::vector<uint8_t> bytes)
{
    Templates().byName[name] = std::move(bytes);
}

std::vector<uint8_t> BuildMenuTemplate(std::span<const MenuTemplateItem> items)
{
    // The header is two 16-bit words, and LoadTemplate reads the second as the bytes to skip after
    // it. Zero means the items start at offset 4.
    std::vector<uint8_t> bytes = {0, 0, 0, 0};
    auto put16 = [&bytes](uint16_t value) {
        // Low byte first: id 1902 is 0x076E and is stored as 6E 07.
        bytes.push_back(uint8_t(value & 0xFF));
        bytes.push_back(uint8_t(value >> 8));
    };
    for (const MenuTemplateItem& item : items) {
        put16(item.flags);
        // A popup entry carries no id, and LoadTemplate relies on the same rule; writing one here
        // would be read as the start of its text.
        if (!(item.flags & MF_POPUP))
            put16(item.id);
        QString text = ToQString(item.text);
        for (char16_t unit : text.toStdU16String())
            put16(uint16_t(unit));
        // The zero unit ends the text and is written for empty texts too, so a separator entry
        // takes six bytes: flags, id and this end.
        put16(0);
    }
    return bytes;
}

CIconMenu::CIconMenu() = default;

// Inside a destructor the call runs this class's own DestroyMenu, not an override in a derived
// class.
CIconMenu::~CIconMenu() { DestroyMenu(); }

CIconMenu* CIconMenu::FromHandle(MenuHandle handle)
{
    auto found = Handles().find(handle);
    return found == Handles().end() ? nullptr : found->second;
}

bool CIconMenu::AttachNew(bool)
{
    if (m_handle)
        return false;
    m_handle = NextHandle();
    // The registry holds the object's address, so the object has to stay where it is while it has
    // a handle.
    Handles()[m_handle] = this;
    return true;
}

bool CIconMenu::CreateMenu() { return AttachNew(false); }
bool CIconMenu::CreatePopupMenu() { return AttachNew(true); }

void CIconMenu::AdoptSubMenu(uint64_t handle)
{
    // Links both ways: the list lets DestroyMenu reach the popup, and the parent handle lets
    // InsertByPosition refuse a second owner or a loop.
    m_subMenus.push_back(handle);
    if (CIconMenu* popup = FromHandle(handle))
        popup->m_parentMenu = m_handle;
}

bool CIconMenu::AppendItem(uint32_t flags, uint64_t id, const std::string& text)
{
    // An id of 0 turns the item into a separator whatever other flags were given.
    return InsertByPosition(int(m_items.size()), id == 0 ? (flags & MF_BYPOSITION) | MF_OWNERDRAW | MF_SEPARATOR : flags,
                            id, text);
}

bool CIconMenu::InsertItem(int position, uint32_t flags, uint64_t id, const std::string& text)
{
    // Without MF_BYPOSITION the position is really a command id. The new item goes in front of the
    // first match, in whichever level holds it, and the call repeats there by position.
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        // The step through 32 bits stops sign extension: -1 is searched as 0xFFFFFFFF, not as a
        // 64-bit value.
        CIconMenu* level = FindCommand(uint64_t(uint32_t(position)), found);
        if (!level)
            return false;
        return level->InsertItem(found, flags | MF_BYPOSITION, id, text);
    }
    if (id == 0)
        flags = MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR;
    // A position outside the items (-1 among them) appends, as the system menu does; the
    // records must stay parallel to the positions.
    if (position < 0 || size_t(position) > m_items.size())
        position = int(m_items.size());
    return InsertByPosition(position, flags, id, text);
}

bool CIconMenu::InsertByPosition(int position, uint32_t flags, uint64_t id, const std::string& text)
{
    if (!m_handle) {
        ZrlLogWrite("icon menu: item added to a menu that was never made");
        return false;
    }
    if (id != 0)
        flags |= MF_OWNERDRAW;
    if (flags & MF_POPUP) {
        CIconMenu* popup = FromHandle(id);
        bool ancestor = false;
        // Climbs from this level to the root looking for the popup itself. Hanging an ancestor
        // below its own descendant would close a loop, and the recursive searches would never end.
        for (CIconMenu* level = this; level && !ancestor; level = FromHandle(level->m_parentMenu))
            ancestor = level == popup;
        if (!popup || ancestor || popup->m_parentMenu != 0) {
            ZrlLogPrintf("icon menu: popup item with menu %llu refused (unknown, or already in a menu)",
                         static_cast<unsigned long long>(id));
            return false;
        }
        // Done only after every check, so a refused popup leaves both menus as they were.
        AdoptSubMenu(id);
    }
    auto item = std::make_unique<IconMenuItem>();
    item->text = text;
    item->menuFlags = flags;
    item->commandId = id;
    m_items.insert(m_items.begin() + position, std::move(item));
    return true;
}

// Walks the tree depth first in item order. Popup items are entered but never matched, since their
// commandId is a handle. A visitor must not remove items: the loop would then skip the one that
// moves into the gap.
void CIconMenu::ForEachCommand(uint64_t id, const std::function<void(CIconMenu&, int)>& visit)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        IconMenuItem& item = *m_items[i];
        if (item.menuFlags & MF_POPUP) {
            if (CIconMenu* sub = FromHandle(item.commandId); sub && sub != this)
                sub->ForEachCommand(id, visit);
            continue;
        }
        if (item.commandId == id)
            visit(*this, int(i));
    }
}

CIconMenu* CIconMenu::FindCommand(uint64_t id, int& position)
{
    position = -1;
    CIconMenu* level = nullptr;
    // The walk goes on to the end, but only the first match is kept. Id 0 finds the first
    // separator.
    ForEachCommand(id, [&](CIconMenu& found, int at) {
        if (!level) {
            level = &found;
            position = at;
        }
    });
    return level;
}

// Changes every item with the id on this level and below, not just the first. A null text keeps
// the old text, while null images take the picture away.
bool CIconMenu::ModifyItem(const std::string* text, uint64_t id, const CIconImageList* images, int pictureNumber)
{
    bool any = false;
    ForEachCommand(id, [&](CIconMenu& level, int at) {
        IconMenuItem& item = *level.m_items[size_t(at)];
        any = true;
        if (text)
            item.text = *text;
        if (images) {
            item.imageList = std::make_unique<CIconImageList>();
            item.imageList->iconSize = images->iconSize;
            // The item gets a list of its own holding just the chosen picture, so the caller's
            // list need not outlive the call. Picture 7 of the caller's list becomes picture 0
            // here.
            if (pictureNumber >= 0 && size_t(pictureNumber) < images->pictures.size())
                item.imageList->pictures.push_back(images->pictures[size_t(pictureNumber)]);
            item.pictureIndex = 0;
        } else {
            item.imageList.reset();
            item.pictureIndex = -1;
        }
        item.menuFlags = (item.menuFlags & ~MF_BYPOSITION) | MF_OWNERDRAW;
    });
    return any;
}

void CIconMenu::RemoveByPosition(int position)
{
    if (position < 0 || size_t(position) >= m_items.size())
        return;
    IconMenuItem& item = *m_items[size_t(position)];
    if (item.menuFlags & MF_POPUP) {
        // Copied because the item reference is dead once the record is erased, and the handle is
        // still needed after that.
        MenuHandle handle = item.commandId;
        std::erase(m_subMenus, handle);
        if (CIconMenu* sub = FromHandle(handle)) {
            // Goes from the last item down, so the positions still to be removed do not shift.
            for (int i = sub->GetMenuItemCount() - 1; i >= 0; --i)
                sub->RemoveByPosition(i);
            sub->DestroyMenu();
            sub->m_parentMenu = 0;
        }
        m_items.erase(m_items.begin() + position);
        // Comes last because it may delete the sub-menu object used above. DestroyMenu has already
        // set that object's handle to 0, which is why a zero handle counts as a match. Popups
        // handed in by others are not in this list and stay alive.
        std::erase_if(m_ownedSubMenus, [handle](const std::unique_ptr<CIconMenu>& owned) {
            return !owned->Handle() || owned->Handle() == handle;
        });
        return;
    }
    // The record at the position goes, also when another item bears the same id: the records
    // stay parallel to the positions.
    m_items.erase(m_items.begin() + position);
}

void CIconMenu::RemoveItem(int position, uint32_t flags)
{
    if (flags & MF_BYPOSITION) {
        RemoveByPosition(position);
        return;
    }
    int found = -1;
    // Removes only the first item with the id, unlike ModifyItem, which changes all of them.
    if (CIconMenu* level = FindCommand(uint64_t(uint32_t(position)), found))
        level->RemoveByPosition(found);
}

bool CIconMenu::SetMenuItemText(int position, const std::string& text, uint32_t flags)
{
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        CIconMenu* level = FindCommand(uint64_t(uint32_t(position)), found);
        return level ? level->SetMenuItemText(found, text, flags | MF_BYPOSITION) : false;
    }
    if (position < 0 || size_t(position) >= m_items.size())
        return false;
    m_items[size_t(position)]->text = text;
    return true;
}

CIconMenu* CIconMenu::GetSubMenu(int position) const
{
    const IconMenuItem* item = GetItem(position);
    if (!item || !(item->menuFlags & MF_POPUP))
        return nullptr;
    // Null as well when the popup's menu has since been destroyed, because its handle is no longer
    // registered.
    return FromHandle(item->commandId);
}

const IconMenuItem* CIconMenu::GetItem(int position) const
{
    if (position < 0 || size_t(position) >= m_items.size())
        return nullptr;
    return m_items[size_t(position)].get();
}

uint64_t CIconMenu::GetMenuItemID(int position) const
{
    const IconMenuItem* item = GetItem(position);
    // A separator also gives 0, so the result alone does not tell it from a position outside the
    // items; for a popup item it is the sub-menu's handle.
    return item ? item->commandId : 0;
}

IconMenuItem* CIconMenu::ItemAt(uint64_t idOrPosition, uint32_t flags)
{
    // The cast is sound because the record itself is not const; only GetItem's view of it is.
    if (flags & MF_BYPOSITION)
        return const_cast<IconMenuItem*>(GetItem(int(idOrPosition)));
    int found = -1;
    CIconMenu* level = FindCommand(idOrPosition, found);
    return level ? level->m_items[size_t(found)].get() : nullptr;
}

bool CIconMenu::CheckMenuItem(uint64_t idOrPosition, uint32_t flags)
{
    IconMenuItem* item = ItemAt(idOrPosition, flags);
    if (!item)
        return false;
    // Takes over just the check bit, so MF_BYPOSITION in the caller's flags does not get into the
    // record; flags without MF_CHECKED clear the mark.
    item->menuFlags = (item->menuFlags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return true;
}

bool CIconMenu::EnableMenuItem(uint64_t idOrPosition, uint32_t flags)
{
    IconMenuItem* item = ItemAt(idOrPosition, flags);
    if (!item)
        return false;
    // Both bits are replaced together: a record of 0x101 given MF_BYPOSITION | MF_DISABLED (0x402)
    // becomes 0x102, and flags with neither bit enable the item.
    item->menuFlags = (item->menuFlags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return true;
}

bool CIconMenu::SetMenuItemBitmaps(uint64_t id, bool hasCheckBitmap)
{
    IconMenuItem* item = ItemAt(id, 0);
    if (!item)
        return false;
    item->hasCheckBitmap = hasCheckBitmap;
    return true;
}

bool CIconMenu::DestroyMenu()
{
    // Sub-menus go first, while their objects still exist; clearing m_ownedSubMenus deletes those
    // this level made. Handed-in popups lose their handle and items here, but their objects
    // remain.
    for (MenuHandle handle : m_subMenus) {
        if (CIconMenu* sub = FromHandle(handle); sub && sub != this) {
            sub->DestroyMenu();
            sub->m_parentMenu = 0;
        }
    }
    m_subMenus.clear();
    m_ownedSubMenus.clear();
    m_items.clear();
    m_parentMenu = 0;
    // The contents are cleared even without a handle; the result only tells whether there was a
    // menu, so a second call returns false.
    if (!m_handle)
        return false;
    Handles().erase(m_handle);
    m_handle = 0;
    return true;
}

bool CIconMenu::LoadMenu(uint32_t resourceId)
{
    const TemplateStore& store = Templates();
    auto found = store.byNumber.find(resourceId & 0xFFFF);
    if (found == store.byNumber.end()) {
        ZrlLogPrintf("icon menu: no menu template %u", resourceId & 0xFFFF);
        return false;
    }
    return LoadTemplate(found->second);
}

bool CIconMenu::LoadMenu(const std::string& resourceName)
{
    const TemplateStore& store = Templates();
    auto found = store.byName.find(resourceName);
    if (found == store.byName.end()) {
        ZrlLogPrintf("icon menu: no menu template %s", resourceName.c_str());
        return false;
    }
    return LoadTemplate(found->second);
}

bool CIconMenu::LoadTemplate(std::span<const uint8_t> bytes)
{
    // An object is loaded anew each time it is shown; what it held before goes first.
    DestroyMenu();
    platform::ByteReader reader(bytes);
    if (!reader.Has(0, 4) || !CreateMenu())
        return false;
    // The second header word gives the extra bytes between header and items; with 0 the first item
    // is read at offset 4.
    size_t offset = 4 + size_t(reader.U16(2));
    struct Level
    {
        CIconMenu* menu;
        // Set once the level's last entry has been read. The level may still wait on the stack for
        // that entry's own popup to finish.
        bool ends;
    };
    std::vector<Level> stack = {{this, false}};
    // Every refusal goes through here, so a broken template leaves an empty menu without a handle,
    // never a half-built one.
    auto fail = [this](const char* why) {
        ZrlLogPrintf("icon menu: template refused (%s)", why);
        DestroyMenu();
        return false;
    };
    while (!stack.empty()) {
        if (!reader.Has(offset, 2))
            return fail("ends inside a level");
        uint16_t templateFlags = reader.U16(offset);
        offset += 2;
        uint16_t id = 0;
        if (!(templateFlags & MF_POPUP)) {
            if (!reader.Has(offset, 2))
                return fail("ends inside an item");
            id = reader.U16(offset);
            offset += 2;
        }
        std::u16string text;
        for (;;) {
            if (!reader.Has(offset, 2))
                return fail("text without its end");
            char16_t unit = char16_t(reader.U16(offset));
            offset += 2;
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        // MF_END matters only while reading and is not kept: template flags 0x90 are passed on as
        // 0x10.
        uint32_t flags = templateFlags & ~uint32_t(MF_END);
        // A reference into the stack, not to be used after the push_back below, which may move the
        // levels.
        Level& top = stack.back();
        if (templateFlags & MF_POPUP) {
            // The root counts as one level, so at most 15 popups can be nested inside each other.
            if (stack.size() >= kMaxTemplateDepth)
                return fail("too deep");
            if (templateFlags & MF_END)
                top.ends = true;
            auto popup = std::make_unique<CIconMenu>();
            popup->CreatePopupMenu();
            CIconMenu* made = popup.get();
            // The handle serves as the id and is never 0, so AppendItem cannot turn the popup into
            // a separator. If it is refused, the unique_ptr deletes the new popup.
            if (!top.menu->AppendItem(flags, made->Handle(), FromUtf16(text)))
                return fail("popup not taken");
            top.menu->m_ownedSubMenus.push_back(std::move(popup));
            stack.push_back({made, false});
            continue;
        }
        top.menu->AppendItem(flags, id, FromUtf16(text));
        if (templateFlags & MF_END)
            top.ends = true;
        // One entry can close several levels. In the player menu the root is marked by its popup
        // entry, so item 1905 closes the popup and then the root; the stack is empty and reading
        // stops there.
        while (!stack.empty() && stack.back().ends) {
            // Aligned only now, because the widest text is not known until all items of the level
            // are in.
            stack.back().menu->AlignTabs();
            stack.pop_back();
        }
    }
    // The root's items (a menu bar's titles) are plain strings; only items inside popups are
    // drawn by the menu itself.
    for (auto& item : m_items)
        item->menuFlags = (item->menuFlags & MF_POPUP) ? (MF_BYPOSITION | MF_POPUP) : MF_BYPOSITION;
    return true;
}

void CIconMenu::AlignTabs()
{
    QFontMetrics metrics(MenuFont());
    auto width = [&metrics](const std::string& gbk) { return metrics.horizontalAdvance(ToQString(gbk)); };
    int widest = -1;
    for (const auto& item : m_items) {
        // Without a TAB, find gives npos and the whole text counts, so plain items widen the
        // column too. The added blank keeps a gap between the widest text and its accelerator.
        std::string head = item->text.substr(0, item->text.find('\t'));
        widest = std::max(widest, width(head + " "));
    }
    for (auto& item : m_items) {
        size_t tab = item->text.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string head = item->text.substr(0, tab);
        // Adds blanks until the text reaches the column: with 4-pixel blanks, a text of 47 and a
        // column at 60 it takes four and ends at 63. The cap ends the loop when a font gives
        // blanks no width.
        for (int added = 0; width(head) < widest && added < kMaxPadding; ++added)
            head += ' ';
        item->text = head + item->text.substr(tab);
    }
}
