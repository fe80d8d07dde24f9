// The pane that lists the seated players and the looker-ons of my table: one row per person
// with name, nickname, level, score, silver and, for a looker-on, the player he watches. It
// follows people coming and going and new scores, puts a name into the chat input, asks the
// lobby to show a player, offers a context menu with the call command, and raises the
// look-card question. The games' player panes derive from it.
#pragma once

#include "shell/GameAppHooks.h"
#include "shell/GameFormView.h"
#include "shell/controls/ColumnListCtrl.h"

#include <QFont>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// The column sets, by bit 2 of the room flags.
extern const char* const kPlayerColumnsUtf8;
extern const char* const kPlayerAltColumnsUtf8;

// The list's control id, and the context menu's commands.
constexpr int kPlayerListId = 1;
constexpr uint32_t ID_PLAYER_NAME = 1900;
constexpr uint32_t ID_PLAYER_DETAIL = 1901;
constexpr uint32_t ID_PLAYER_LEVEL = 1902;
constexpr uint32_t ID_PLAYER_SCORE = 1903;
constexpr uint32_t ID_PLAYER_SILVER = 1904;
constexpr uint32_t ID_PLAYER_CALL = 1905;
constexpr uint32_t ID_PLAYER_LOOKCARD = 32782;

// Row colours unless the lobby's player file names others (0x00BBGGRR).
constexpr uint32_t kDefaultFriendColor = 8421440;
constexpr uint32_t kDefaultKnownColor = 10715996;
constexpr uint32_t kDefaultUnwelcomeColor = 3158064;
// The look-card question popup.
constexpr int kLookCardAskSound = 29015;
constexpr uint32_t kLookCardAskColor = 8421376;
constexpr int kLookCardAskWidth = 160;
constexpr int kLookCardAskHeight = 80;
constexpr int kLookCardAskSeconds = 30;

// One entry of the row's context menu, as the menu is about to show it.
struct PlayerMenuItem
{
    uint32_t id = 0;  // 0 for a separator
    std::string text;  // GBK
    bool grayed = false;
    bool isDefault = false;
    QPixmap icon;
};

struct PlayerMenu
{
    std::vector<PlayerMenuItem> items;

    PlayerMenuItem* Find(uint32_t id);
    const PlayerMenuItem* Find(uint32_t id) const;
};

class CGamePlayerView : public CGameFormView, public IGamePlayerPane
{
    Q_OBJECT

public:
    explicit CGamePlayerView(CGameApp& app, QWidget* parent = nullptr);
    ~CGamePlayerView() override;

    // IGamePlayerPane: a looker-on joined; a user left (his record is cleared by the caller);
    // new scores (the records are already updated).
    void AddUserRow(const PlayerInfo& player) override { AddUser(player); }
    void RemoveUser(int32_t userId) override;
    void RefreshScores(const ScoresNotice& notice) override { OnScores(notice); }
    void RefreshTable() override { OnGameEntered(); }

    // Removes the person's row and clears his whole record, which frees its slot.
    virtual void RemoveUser(PlayerInfo& player);
    // The round's result block: new level, score and silver of the seated players.
    virtual void ApplyRoundScores(std::span<const uint8_t> block);
    // Adds one row; nothing for a record without a user id or a name.
    virtual void AddUser(const PlayerInfo& player);
    virtual void OnScores(const ScoresNotice& notice);
    virtual void SetupColumns();
    virtual void InsertNameIntoChat(int row);
    virtual void ShowUserInLobby(int row);
    // Called before the context menu opens; the base changes nothing.
    virtual void CustomizeMenu(PlayerMenu& menu, int row);
    virtual bool UseAltColumns() const;

    void SetColouring(bool colouring);
    bool IsColouring() const { return m_bColouring != 0; }
    // The user is in the look-card set.
    bool IsListed(int32_t userId) const { return m_lookCardSet.count(userId) != 0; }
    void AddListed(int32_t userId) { m_lookCardSet[userId] = 1; }
    void RemoveListed(int32_t userId) { m_lookCardSet.erase(userId); }
    // Plays the question's sound and opens the look-card question popup for that user; its
    // answer comes back to OnLookCardAskAnswer.
    virtual void ShowLookCardAsk(int32_t askerUserId);
    // The popup's answer (allow or refuse); the game's pane sends it, the base only logs it.
    virtual void OnLookCardAskAnswer(int32_t askerUserId, bool allow);

    // Where a name for the chat input goes (the frame joins it to the chat pane's input box).
    void SetChatInputSink(std::function<void(const std::string&)> sink) { m_chatInput = std::move(sink); }
    // The portraits rows show: small (16 x 16) and large (32 x 32), in seat order.
    void SetPortraits(std::vector<QPixmap> small, std::vector<QPixmap> large);

    // The context menu at a point in screen coordinates; keyboard is the menu key's request.
    void OnContextMenu(const QPoint& globalPoint, bool keyboard);
    // A command of the context menu.
    virtual void OnMenuCommand(uint32_t id);

    void OnInitialUpdate() override;
    void OnGameEntered() override;

    CColumnListCtrl& GetList() { return m_list; }
    int GetCurrentRow() const { return m_nCurrentRow; }
    int32_t GetCurrentUserId() const { return m_nCurrentUserId; }
    uint32_t FriendColor() const { return m_friendColor; }
    uint32_t KnownColor() const { return m_knownColor; }
    uint32_t UnwelcomeColor() const { return m_unwelcomeColor; }
    // The look a row gets: bold for my own, the relation's background while colouring.
    bool IsRowBold(int row) const;
    // The row's background colour (0x00BBGGRR), or -1 for none.
    int64_t RowBackground(int row) const;

protected:
    // Shows the menu and returns the chosen command, 0 for none; tests replace it.
    virtual uint32_t TrackMenu(const PlayerMenu& menu, const QPoint& globalPoint);
    // Calls the user of the current row.
    virtual void CallUser();
    void OnSize(int32_t width, int32_t height, bool changed) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Row texts by column header.
    void SetColumnText(int row, const std::string& headerUtf8, const std::string& gbkText);
    std::string ColumnText(int row, const std::string& headerUtf8) const;
    void RefreshRowLook(int row);
    void SendChatInput(const std::string& text);
    void PostShowUser(int32_t userId);

    QFont m_normalFont;
    QFont m_boldFont;
    uint32_t m_friendColor = kDefaultFriendColor;
    uint32_t m_knownColor = kDefaultKnownColor;
    uint32_t m_unwelcomeColor = kDefaultUnwelcomeColor;
    int32_t m_bColouring = 0;
    int32_t m_nCurrentRow = -1;
    int32_t m_nCurrentUserId = 0;
    CColumnListCtrl m_list;
    std::unordered_map<int32_t, int32_t> m_lookCardSet;

private:
    CGameApp& AppRef() const { return const_cast<CGamePlayerView*>(this)->GetApp(); }

    std::function<void(const std::string&)> m_chatInput;
    std::vector<QPixmap> m_smallPortraits;
    std::vector<QPixmap> m_largePortraits;
};
