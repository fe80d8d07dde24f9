// The player and looker-on list of the main window.
#include "shell/PlayerListPane.h"

#include "comm/ZrlLog.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/ChatMarkup.h"
#include "shell/ClientUtil.h"
#include "shell/GameApp.h"
#include "shell/GameConnection.h"
#include "shell/GameRecords.h"
#include "shell/IconMenu.h"
#include "shell/PortraitLists.h"
#include "shell/controls/LookCardAskDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidgetItem>

#include <algorithm>
#include <memory>

// Keeps one row per person at the table and finds it again by the user id stored as the row's
// data, since row numbers shift as people come and go. Entering a table rebuilds columns and rows
// from the application's seats and looker-on slots; later joins, departures, score notices and
// round results change single rows. Texts are placed by column header, so the headers spelled here
// must match those used when a text is set or read. The context menu remembers its user id, is
// filled, shown, and then hands the chosen command to a handler that looks the user up again.
const char* const kPlayerColumnsUtf8 = "用户名|100|0|昵称|50|0|级别|50|0|积分|80|0|银子|60|0|旁观对象|100|0|";
const char* const kPlayerAltColumnsUtf8 = "用户名|100|0|昵称|50|0|银子|80|0|级别|50|0|积分|60|0|旁观对象|100|0|";

namespace {

// Offsets of the round result block that the seated players' new values come from.
constexpr size_t kRoundCountOffset = 8;
// The arrays from here to the carried values hold 4 bytes per seat: seat 2 has its score at 160 +
// 8 = 168 and the change to it at 288 + 8 = 296.
constexpr size_t kRoundScoreOffset = 160;
constexpr size_t kRoundSilverOffset = 192;
constexpr size_t kRoundScoreChangeOffset = 288;
constexpr size_t kRoundSilverChangeOffset = 320;
constexpr size_t kRoundCarriedOffset = 384;
constexpr size_t kRoundLevelOffset = 416;
// Level names take 16 bytes per seat, so seat 3's name fills bytes 464 to 479.
constexpr size_t kRoundLevelBytes = 16;

// The lowest byte is red, the reverse of Qt's usual 0xRRGGBB: the default friend colour 8421440 is
// 0x808040 and becomes red 64, green 128, blue 128.
QColor ToQColor(uint32_t color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

// A fixed text field of the block: up to its first zero byte, never half a character.
std::string BlockText(const platform::ByteReader& reader, size_t offset, size_t size)
{
    std::string text;
    // The block may end inside the field; the loop then keeps what it has read so far.
    for (size_t i = 0; i < size && reader.Has(offset + i, 1); ++i) {
        const char c = char(reader.U8(offset + i));
        if (c == '\0')
            break;
        text += c;
    }
    // The limit is one less than the field, so a 16-byte level name without a zero byte is cut to
    // at most 15 bytes. The size must not be 0, or the subtraction would wrap.
    return std::string(GbkPrefix(text, size - 1));
}

}  // namespace

// The result points into the vector and is valid only until items are added or removed. Separators
// share id 0, so looking for 0 gives the first of them.
PlayerMenuItem* PlayerMenu::Find(uint32_t id)
{
    auto it = std::find_if(items.begin(), items.end(), [id](const PlayerMenuItem& item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// Dropping const is harmless here because the other overload only searches, and the result is
// const again.
const PlayerMenuItem* PlayerMenu::Find(uint32_t id) const { return const_cast<PlayerMenu*>(this)->Find(id); }

CGamePlayerView::CGamePlayerView(CGameApp& app, QWidget* parent) : CGameFormView(app, parent), m_list(this)
{
    m_list.setProperty("controlId", kPlayerListId);
    m_list.setSelectionMode(QAbstractItemView::SingleSelection);
    m_list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    // The side column is narrower than the six columns together on most screens: they share
    // its width rather than hide their last ones behind a scroll bar.
    m_list.SetFitColumnsToWidth(true);
    m_list.SetSmallImageSide(kSmallPortraitSide);
    // Qt delivers menu requests to the viewport or to the list itself, depending on where they
    // arise, so both need the filter.
    m_list.installEventFilter(this);
    m_list.viewport()->installEventFilter(this);
    m_list.show();
    // Both fonts are taken once here; RefreshRowLook picks one of them for each row.
    m_normalFont = m_list.font();
    m_boldFont = m_normalFont;
    m_boldFont.setWeight(QFont::Bold);
    connect(&m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
        InsertNameIntoChat(m_list.GetFocusedItem());
    });
    // Qt also reports the first press of a double-click as a click, so the name goes to the chat
    // input before the lobby is asked.
    connect(&m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        m_nCurrentRow = m_list.GetFocusedItem();
        ShowUserInLobby(m_nCurrentRow);
    });
}

CGamePlayerView::~CGamePlayerView()
{
    // The list is a member and goes after this body: while it and its viewport are destroyed
    // they still deliver events, which must not reach a filter whose list is half gone.
    m_list.viewport()->removeEventFilter(this);
    m_list.removeEventFilter(this);
}

bool CGamePlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == &m_list || watched == m_list.viewport()) && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        OnContextMenu(menuEvent->globalPos(), menuEvent->reason() == QContextMenuEvent::Keyboard);
        // Reporting the event as handled keeps Qt from passing it up to contextMenuEvent, which
        // would open a second menu.
        return true;
    }
    return CGameFormView::eventFilter(watched, event);
}

// Serves requests that reach the pane itself; those of the list are taken by eventFilter.
void CGamePlayerView::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

void CGamePlayerView::OnInitialUpdate()
{
    const std::string file = GetApp().GetUserSettingsPath();
    // The profile functions work with signed numbers, so the colour's bits are cast there and
    // back. The default stands when the file names no colour.
    m_friendColor = uint32_t(platform::GetProfileInt("PLAYER", "FriendColor", int32_t(kDefaultFriendColor), file));
    m_knownColor = uint32_t(platform::GetProfileInt("PLAYER", "KnowColor", int32_t(kDefaultKnownColor), file));
    m_unwelcomeColor =
        uint32_t(platform::GetProfileInt("PLAYER", "UnwelcomeColor", int32_t(kDefaultUnwelcomeColor), file));
}

// Also serves RefreshTable, so it must be repeatable: rows are dropped and built anew each time.
// Columns come first because AddUser places its texts by header.
void CGamePlayerView::OnGameEntered()
{
    SetupColumns();
    m_list.DeleteAllItems();
    // The application's portraits of the seats, as it loaded them for this table.
    if (const auto* source = dynamic_cast<const IPortraitSource*>(&GetApp()))
        SetPortraits(source->GetPortraits().Small(), source->GetPortraits().Large());
    const bool small = GetApp().IsSmallScreen();
    m_list.SetImageList(small ? m_smallPortraits : m_largePortraits, small ? 16 : 32);
    // Seated players are added before looker-ons, so they get the upper rows. Empty places yield
    // null and leave no gap in the list, which is why a chair number is no row number.
    for (int chair = 0; chair < kMaxSeated; ++chair) {
        if (const PlayerInfo* player = GetApp().GetSeated(chair))
            AddUser(*player);
    }
    for (int slot = 0; slot < kMaxLookerOns; ++slot) {
        if (const PlayerInfo* player = GetApp().GetLookerOnSlot(slot))
            AddUser(*player);
    }
}

// Only stores the pictures: the list gets them at the next OnGameEntered, while the context menu
// reads the small ones directly.
void CGamePlayerView::SetPortraits(std::vector<QPixmap> small, std::vector<QPixmap> large)
{
    m_smallPortraits = std::move(small);
    m_largePortraits = std::move(large);
}

bool CGamePlayerView::UseAltColumns() const
{
    CGameApp& app = AppRef();
    return (uint32_t(app.GetRoomFlags()) & RoomInfo::kAltColumnsFlag) != 0;
}

void CGamePlayerView::SetupColumns()
{
    // The specification is converted to GBK because the list's headers and texts are kept in that
    // encoding.
    m_list.SetColumnSpec(UseAltColumns() ? GBK_TEXT(kPlayerAltColumnsUtf8) : GBK_TEXT(kPlayerColumnsUtf8));
    m_list.BuildColumns();
    // Where the side column is narrow, what a player reads first stays whole longest: the
    // names, then silver and levels, then scores; the watched player and the nickname give way
    // first.
    const struct
    {
        const char* headerUtf8;
        int priority;
    } priorities[] = {
        {"用户名", CColumnListCtrl::kKeptPriority + 1}, {"银子", CColumnListCtrl::kKeptPriority},
        {"级别", CColumnListCtrl::kKeptPriority},      {"积分", CColumnListCtrl::kKeptPriority - 1},
        {"旁观对象", 1},                              {"昵称", 0},
    };
    for (const auto& column : priorities)
        m_list.SetColumnPriority(m_list.FindColumn(platform::Utf8ToGbk(column.headerUtf8)), column.priority);
    // Rebuilt columns start with colouring off; RowBackground gives no colour until SetColouring
    // turns it on again.
    m_bColouring = 0;
}

// A header the list lacks makes the call do nothing, so a derived pane may set up fewer columns
// and still use the common row code.
void CGamePlayerView::SetColumnText(int row, const std::string& gbkHeader, const std::string& gbkText)
{
    const int column = m_list.FindColumn(gbkHeader);
    if (column >= 0)
        m_list.SetItemText(row, column, gbkText);
}

std::string CGamePlayerView::ColumnText(int row, const std::string& gbkHeader) const
{
    const int column = m_list.FindColumn(gbkHeader);
    return column >= 0 ? m_list.GetItemText(row, column) : std::string();
}

// Inserts or updates, so it can be called again for someone already listed.
void CGamePlayerView::AddUser(const PlayerInfo& player)
{
    if (player.UserId() == 0 || player.Name().empty())
        return;
    // A person is listed once: a second record for the same user replaces the row's texts.
    int row = m_list.FindItemByData(player.UserId());
    // Either sign is enough to treat the person as a looker-on: the flag in the record or the
    // application's own answer.
    const bool watcher = player.LookerOnFlag() != 0 || GetApp().IsWatcher(player.UserId());
    // The portrait lists hold the seated players' pictures in seat order; a looker-on's row
    // shows none.
    const int image = watcher ? -1 : player.Chair();
    // A new row gets its name and picture from the insertion; an existing one needs both set
    // separately.
    if (row < 0) {
        row = m_list.InsertItem(m_list.GetItemCount(), player.Name(), image);
        if (row < 0)
            return;
    } else {
        SetColumnText(row, GBK_TEXT("用户名"), player.Name());
        m_list.SetItemImage(row, image);
    }
    SetColumnText(row, GBK_TEXT("昵称"), player.NickName());
    SetColumnText(row, GBK_TEXT("级别"), player.LevelName());
    SetColumnText(row, GBK_TEXT("积分"), IntToString(player.Score()));
    SetColumnText(row, GBK_TEXT("银子"), IntToString(player.Silver()));
    // The id must be stored before RefreshRowLook, which reads it to recognise my own row and the
    // user's relation to me. It is also the key of all later lookups.
    m_list.SetItemData(row, player.UserId());
    // A looker-on's record carries the chair he watches, so that chair's player name goes into the
    // column.
    if (watcher)
        SetColumnText(row, GBK_TEXT("旁观对象"), GetApp().GetPlayerName(player.Chair()));
    RefreshRowLook(row);
}

void CGamePlayerView::RemoveUser(int32_t userId)
{
    if (userId == 0)
        return;
    const int row = m_list.FindItemByData(userId);
    if (row >= 0) {
        m_list.DeleteItem(row);
        // Someone who has left must not remain in the look-card set; the entry goes together with
        // the row.
        m_lookCardSet.erase(userId);
    }
}

void CGamePlayerView::RemoveUser(PlayerInfo& player)
{
    // The row has to go first, because clearing the record wipes the user id it is found by.
    RemoveUser(player.UserId());
    player.Clear();
}

void CGamePlayerView::OnScores(const ScoresNotice& notice)
{
    // Each entry's row is found by its user id: rows follow the order people were listed in,
    // not the notice's order.
    for (const ScoreEntry& entry : notice.entries) {
        // The texts come from the application's record rather than from the notice, so the records
        // must be updated before this is called.
        const PlayerInfo* player = GetApp().FindPlayer(entry.userId);
        const int row = player ? m_list.FindItemByData(entry.userId) : -1;
        if (row < 0)
            continue;
        SetColumnText(row, GBK_TEXT("级别"), player->LevelName());
        SetColumnText(row, GBK_TEXT("积分"), IntToString(player->Score()));
        SetColumnText(row, GBK_TEXT("银子"), IntToString(player->Silver()));
    }
}

// Writes the round's results into the application's seat records first and then shows them, so
// record and row agree.
void CGamePlayerView::ApplyRoundScores(std::span<const uint8_t> block)
{
    const platform::ByteReader reader(block);
    const int32_t declared = reader.I32(kRoundCountOffset);
    if (declared <= 0)
        return;
    // The count comes from the block and is capped, so a larger number cannot lead past the last
    // chair.
    const int count = std::min<int32_t>(declared, kMaxSeated);
    for (int i = 0; i < count; ++i) {
        const size_t seat = size_t(i);
        // The level name lies behind all other fields of the same seat, so one test covers them
        // all. A block of 448 bytes holds exactly two seats, since 416 + 2 * 16 = 448; a third
        // seat is logged and ends the loop, while the first two keep their new values.
        if (!reader.Has(kRoundLevelOffset + kRoundLevelBytes * seat, kRoundLevelBytes)) {
            ZrlLogPrintf("round result block of %zu bytes holds %d of %d seats", block.size(), i, int(declared));
            break;
        }
        // The application hands out its records as const; this is the place where the pane changes
        // them.
        PlayerInfo* player = const_cast<PlayerInfo*>(GetApp().GetSeated(i));
        if (!player || player->IsFree())
            continue;
        player->SetCarriedValue(reader.I32(kRoundCarriedOffset + 4 * seat));
        player->SetLevelName(BlockText(reader, kRoundLevelOffset + kRoundLevelBytes * seat, kRoundLevelBytes));
        // The new score is the old one plus a signed change. Adding as unsigned makes an overflow
        // wrap instead of being undefined: 1500 and -200 still give 1300.
        player->SetScore(int32_t(uint32_t(reader.I32(kRoundScoreOffset + 4 * seat)) +
                                 uint32_t(reader.I32(kRoundScoreChangeOffset + 4 * seat))));
        player->SetSilver(int32_t(uint32_t(reader.I32(kRoundSilverOffset + 4 * seat)) +
                                  uint32_t(reader.I32(kRoundSilverChangeOffset + 4 * seat))));
        // The seat's row is found by its user id; a free seat earlier would shift the rows.
        const int row = m_list.FindItemByData(player->UserId());
        // The record is already updated at this point; without a row there is just nothing to
        // show.
        if (row < 0)
            continue;
        SetColumnText(row, GBK_TEXT("级别"), player->LevelName());
        SetColumnText(row, GBK_TEXT("积分"), IntToString(player->Score()));
        SetColumnText(row, GBK_TEXT("银子"), IntToString(player->Silver()));
    }
}

void CGamePlayerView::SetColouring(bool colouring)
{
    // The flag has to be set before the loop, as RowBackground reads it for each row.
    m_bColouring = colouring ? 1 : 0;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        RefreshRowLook(row);
}

// The range is tested before the row's data is read, so an invalid row is simply not bold.
bool CGamePlayerView::IsRowBold(int row) const
{
    CGameApp& app = AppRef();
    return row >= 0 && row < m_list.GetItemCount() && m_list.GetItemData(row) == app.GetMyUserId();
}

// The wider signed type leaves room for -1 beside all 32-bit colours.
int64_t CGamePlayerView::RowBackground(int row) const
{
    CGameApp& app = AppRef();
    if (row < 0 || row >= m_list.GetItemCount() || IsRowBold(row) || !m_bColouring)
        return -1;
    const auto userId = int32_t(m_list.GetItemData(row));
    // The order decides when several relations apply: friend comes before known, and known before
    // unwelcome.
    if (app.IsFriend(userId))
        return m_friendColor;
    if (app.IsKnown(userId))
        return m_knownColor;
    if (app.IsUnwelcome(userId))
        return m_unwelcomeColor;
    return -1;
}

// Must run after anything that changes a row's user id or the colouring, since the look is stored
// in the item and not worked out while painting.
void CGamePlayerView::RefreshRowLook(int row)
{
    QTreeWidgetItem* item = m_list.topLevelItem(row);
    if (!item)
        return;
    const bool bold = IsRowBold(row);
    const int64_t background = RowBackground(row);
    for (int column = 0; column < m_list.GetColumnCount(); ++column) {
        item->setFont(column, bold ? m_boldFont : m_normalFont);
        // An empty brush takes away a colour set earlier; skipping the call would leave the old
        // background in place.
        item->setBackground(column, background >= 0 ? QBrush(ToQColor(uint32_t(background))) : QBrush());
    }
    // My own row's bold texts are wider.
    m_list.RefitColumns();
}

// Until a sink has been set, the text is dropped.
void CGamePlayerView::SendChatInput(const std::string& text)
{
    if (m_chatInput)
        m_chatInput(text);
}

void CGamePlayerView::InsertNameIntoChat(int row)
{
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    // The comma is added after the escaping, so it reaches the input as plain text behind the
    // name.
    SendChatInput(EscapeChatText(ColumnText(row, GBK_TEXT("用户名"))) + ",");
}

void CGamePlayerView::PostShowUser(int32_t userId)
{
    const IGameFrame* frame = GetApp().GetMainFrame();
    // Without a main frame the message still goes out, with 0 as the window handle.
    GetApp().PostToLobby(WM_LOBBY_SHOWUSER, frame ? frame->WindowHandle() : 0, userId);
}

void CGamePlayerView::ShowUserInLobby(int row)
{
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    PostShowUser(int32_t(m_list.GetItemData(row)));
}

// Runs after the standard items are in place and before the menu is shown, so an override can add,
// change or gray them.
void CGamePlayerView::CustomizeMenu(PlayerMenu&, int) {}

void CGamePlayerView::ShowLookCardAsk(int32_t askerUserId)
{
    PlayResourceSound(kLookCardAskSound);
    CGameApp& app = GetApp();
    LookCardAsker asker;
    asker.userId = askerUserId;
    asker.userName = app.GetShownUserName(askerUserId);
    asker.portraitDir = app.GetPortraitDir();
    asker.portraitNumber = app.GetPortraitOf(askerUserId);
    // The unique pointer owns the popup until it is open, so the early return below also deletes
    // it.
    auto popup = std::make_unique<CLookCardAskDlg>(
        this, [this](int32_t userId, int allow) { OnLookCardAskAnswer(userId, allow != 0); });
    popup->SetAsker(asker);
    popup->SetStartColor(kLookCardAskColor);
    popup->SetEndColor(kLookCardAskColor);
    popup->SetSize(kLookCardAskWidth, kLookCardAskHeight);
    popup->SetShowTime(kLookCardAskSeconds);
    // The window in front now stays in front: the popup rises without taking the focus.
    if (!popup->Create(CLookCardAskDlg::kTemplateId, QApplication::activeWindow())) {
        ZrlLogWrite("the look-card question could not be opened");
        return;
    }
    // From here the popup owns itself: it deletes itself once it has sunk.
    popup.release();
}

void CGamePlayerView::OnLookCardAskAnswer(int32_t askerUserId, bool allow)
{
    ZrlLogPrintf("look-card answer %d for user %d: no game takes it", int(allow), int(askerUserId));
}

void CGamePlayerView::OnContextMenu(const QPoint& globalPoint, bool keyboard)
{
    // A row is settled first, from the selection or from the point; each way that finds none
    // returns before the remembered row and user change.
    int row = -1;
    QPoint point = globalPoint;
    if (keyboard) {
        const QList<QTreeWidgetItem*> selected = m_list.selectedItems();
        if (selected.isEmpty())
            return;
        row = m_list.indexOfTopLevelItem(selected.front());
        const QRect rect = m_list.GetItemRect(row);
        const int side = rect.height();
        // The keyboard gives no useful mouse position, so the menu opens inside the selected row:
        // at a height of 18 pixels, 9 to the right of and 9 below its corner.
        point = m_list.viewport()->mapToGlobal(QPoint(rect.left() + side / 2, rect.top() + side / 2));
    } else {
        const QPoint inList = m_list.mapFromGlobal(globalPoint);
        if (!m_list.rect().contains(inList)) {
            m_list.ClearSelection();
            return;
        }
        const QHeaderView* header = m_list.header();
        // The bottom() of a Qt rectangle is its last line, hence the + 1: a header covering y 0 to
        // 19 swallows those 20 lines, and 20 is the first that counts as a row.
        if (header && !header->isHidden() && inList.y() < header->geometry().bottom() + 1)
            return;
        // Rows are measured from the viewport, which starts below the header, so the point is
        // mapped again.
        row = m_list.HitTest(m_list.viewport()->mapFromGlobal(globalPoint));
        if (row < 0)
            return;
    }
    m_nCurrentRow = row;
    // The id is kept beside the row because rows can shift while the menu is open; the commands go
    // by the id.
    m_nCurrentUserId = int32_t(m_list.GetItemData(row));

    PlayerMenu menu;
    PlayerMenuItem name;
    name.id = ID_PLAYER_NAME;
    name.text = GetApp().GetUserDisplayName(m_nCurrentUserId);
    // Portraits follow the chairs of seated players, so a looker-on gets -1 and no icon.
    const int chair = GetApp().IsWatcher(m_nCurrentUserId) ? -1 : GetApp().GetChairOf(m_nCurrentUserId);
    if (chair >= 0 && size_t(chair) < m_smallPortraits.size())
        name.icon = m_smallPortraits[size_t(chair)];
    menu.items.push_back(name);
    // An item left at its defaults has id 0, which TrackMenu draws as a separator.
    menu.items.push_back({});
    PlayerMenuItem detail;
    detail.id = ID_PLAYER_DETAIL;
    detail.text = GBK_TEXT("详细信息");
    detail.isDefault = true;
    menu.items.push_back(detail);
    menu.items.push_back({});
    PlayerMenuItem level{ID_PLAYER_LEVEL, GBK_TEXT("级别：") + ColumnText(row, GBK_TEXT("级别")), false, false, {}};
    PlayerMenuItem score{ID_PLAYER_SCORE,
                         GBK_TEXT("积分：") + ColumnText(row, GBK_TEXT("积分")) + GBK_TEXT("分"), false, false, {}};
    PlayerMenuItem silver{ID_PLAYER_SILVER,
                          GBK_TEXT("银子：") + ColumnText(row, GBK_TEXT("银子")) + GBK_TEXT("两"), false, false, {}};
    // In the other column order the silver item comes before the level item.
    if (UseAltColumns()) {
        menu.items.push_back(silver);
        menu.items.push_back(level);
        menu.items.push_back(score);
    } else {
        menu.items.push_back(level);
        menu.items.push_back(score);
        menu.items.push_back(silver);
    }
    menu.items.push_back({});
    menu.items.push_back({ID_PLAYER_LOOKCARD, GBK_TEXT("允许看牌"), false, false, {}});
    menu.items.push_back({});
    const bool cannotCall = m_nCurrentUserId == GetApp().GetMyUserId() || GetApp().IsLookerOn() ||
                            GetApp().IsWatcher(m_nCurrentUserId);
    menu.items.push_back({ID_PLAYER_CALL, GBK_TEXT("呼叫玩家"), cannotCall, false, {}});
    CustomizeMenu(menu, row);
    const uint32_t chosen = TrackMenu(menu, point);
    if (chosen) {
        // The choice is checked against the menu once more, because TrackMenu can be overridden:
        // an unknown or grayed id runs nothing.
        const PlayerMenuItem* item = menu.Find(chosen);
        if (item && !item->grayed)
            OnMenuCommand(chosen);
    }
}

uint32_t CGamePlayerView::TrackMenu(const PlayerMenu& menu, const QPoint& globalPoint)
{
    // Menu 130 of the program, its items as the pane has filled them in, drawn by the icon
    // menu with the user's portrait beside his name.
    CIconMenu root;
    // The submenu is reached through root, so root must live until tracking has ended.
    CIconMenu* popup = root.LoadMenu(IDR_PLAYER_MENU) ? root.GetSubMenu(0) : nullptr;
    if (!popup) {
        ZrlLogWrite("the player menu could not be made");
        root.DestroyMenu();
        return 0;
    }
    // The rest move up after each removal, so taking position 0 repeatedly empties the menu.
    while (popup->GetMenuItemCount() > 0)
        popup->RemoveItem(0, MF_BYPOSITION);
    for (const PlayerMenuItem& item : menu.items) {
        if (item.id == 0) {
            popup->AppendItem(MF_SEPARATOR, 0, std::string());
            continue;
        }
        popup->AppendItem(MF_STRING | (item.grayed ? MF_GRAYED : 0), item.id, item.text);
        if (item.isDefault)
            popup->SetBoldItem(item.id);
        if (!item.icon.isNull()) {
            CIconImageList pictures;
            pictures.iconSize = QSize(kSmallPortraitSide, kSmallPortraitSide);
            pictures.pictures.push_back(item.icon.toImage());
            popup->ModifyItem(nullptr, item.id, &pictures, 0);
        }
    }
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command, so the
    // caller can run it after the menu is destroyed.
    const uint64_t chosen = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, globalPoint.x(), globalPoint.y(), this);
    root.DestroyMenu();
    return chosen <= UINT32_MAX ? uint32_t(chosen) : 0;
}

void CGamePlayerView::OnMenuCommand(uint32_t id)
{
    switch (id) {
    case ID_PLAYER_NAME:
        // The user may have left while the menu was open; then nothing is inserted.
        if (m_list.FindItemByData(m_nCurrentUserId) >= 0)
            SendChatInput(EscapeChatText(GetApp().GetUserDisplayName(m_nCurrentUserId)) + ",");
        break;
    case ID_PLAYER_DETAIL:
        if (m_list.FindItemByData(m_nCurrentUserId) >= 0)
            PostShowUser(m_nCurrentUserId);
        break;
    case ID_PLAYER_CALL:
        CallUser();
        break;
    // The level, score, silver and look-card items do nothing here; a derived pane can handle them
    // in its override.
    default:
        break;
    }
}

void CGamePlayerView::CallUser()
{
    // The user the menu was opened for, as long as he is still listed.
    const int32_t userId = m_nCurrentUserId;
    if (userId == 0 || m_list.FindItemByData(userId) < 0)
        return;
    const int32_t chair = GetApp().GetChairOf(userId);
    // Without a connection nothing is sent, yet the chat pane below is still told of the call.
    if (CGameConnection* connection = GetApp().GetConnection())
        connection->SendCall(userId);
    CallRecord call;
    // The header describes me as the caller, while the two fields after it name the person called.
    call.header.userId = GetApp().GetMyUserId();
    call.header.roomId = GetApp().GetRoomId();
    call.header.tableNo = GetApp().GetTableNo();
    call.header.chair = GetApp().GetMyChair();
    call.calledUserId = userId;
    call.calledChair = chair;
    if (IGameFrame* frame = GetApp().GetMainFrame()) {
        if (IGameChatPane* chat = frame->GetChatPane())
            chat->OnCalled(call);
    }
}

void CGamePlayerView::OnSize(int32_t width, int32_t height, bool changed)
{
    CGameFormView::OnSize(width, height, changed);
    // The list covers the whole pane and is no part of a layout, so each size change has to be
    // passed on here.
    m_list.setGeometry(0, 0, width, height);
}

void CGamePlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
