// The card game's main window: the table pane on the left, where the engine draws the table,
// and a column of four panes on the right (the operation bar, the advert and score board, the
// player list and the chat), each in a skinned splitter. It relays the table-entered message
// to the panes, shows the player detail dialog next to the player list, carries the operation
// bar's commands, downloads the room's notice into the chat and takes a change of skin.
#pragma once

#include "game/CardTableHandlers.h"
#include "shell/GameFrameWnd.h"
#include "shell/Notice.h"
#include "shell/QZGameTableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAdHistoryView;
class CBitmapSplitterWnd;
class CCardGameApp;
class CChatView;
class CEngineSystemHost;
class CGameAppPlayerDetailHost;
class CPlayerDetailDlg;
class CPlayerView;
class COperateView2;
class IExitRequestHost;
class IHttpClient;
class QResizeEvent;
class QToolButton;
struct GameSettings;

// The right column's rows.
constexpr int kOperateBarHeight = 50;
// The skin button in the frame's top right corner; low enough to stay above the operation bar's
// buttons, which sit in the middle of the bar.
constexpr int kSkinButtonWidth = 18;
constexpr int kSkinButtonHeight = 12;
constexpr int kAdPaneHeight = 192;
constexpr int kPlayerPaneHeight = 200;
// The right column is never narrower than this while the window has room for it: the table
// column gives way instead, so that the chat, the player list and the bar stay in reach.
constexpr int kSideColumnMinWidth = 250;
// The splitter's bar, the panes' borders and the frame's edges beside the two columns, with a little
// to spare.
constexpr int kColumnSplitChrome = 16;
constexpr int kSmallScreenPlayerPaneHeight = 120;
// The chat keeps a few lines of its history above the input box, however low the window: the
// advert pane gives way first, then the history below this.
constexpr int kChatPaneMinHeight = 120;
constexpr int kDialogBarId = 141;
// The player detail dialog keeps this gap to the player list.
constexpr int kPlayerDetailGap = 5;

// The width of the table column for a screen width.
int TableColumnWidth(int screenWidth, bool smallScreen);
// The least width the side column keeps when the window gets narrower than the screen.
int SideColumnMinWidth(int screenWidth, bool smallScreen);

// The frame also answers the card game's pane calls (the application is told once the panes
// exist, and let go of when the frame goes).
class CMainFrame : public CGameFrameWnd, public ICardGamePanes
{
    Q_OBJECT

public:
    // The HTTP client fetches the notice and the advert page (not owned; null: the program's).
    explicit CMainFrame(CGameApp& app, IHttpClient* httpClient = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    QWidget* GetDialogBar() override { return m_dialogBar; }
    CQZGameTableView* GetTablePane() override { return m_tablePane; }
    IGameChatPane* GetChatPane() override;
    IGamePlayerPane* GetPlayerPane() override;
    void OnSkinChanged() override;
    // Asks a seated player whether to leave a running game; true to leave.
    bool ConfirmLeave() override;

    CAdHistoryView* GetAdView() { return m_adPane; }
    CChatView* GetCardChatPane() { return m_chatPane; }
    CPlayerView* GetCardPlayerPane() { return m_playerPane; }
    COperateView2* GetOperateBar() { return m_operateBar; }
    // The skin button in the frame's caption corner: it opens the skin menu below itself.
    QToolButton* GetSkinButton() { return m_skinButton; }
    CBitmapSplitterWnd* LeftSplitter() { return m_leftSplitter; }
    CBitmapSplitterWnd* RightSplitter() { return m_rightSplitter; }
    CPlayerDetailDlg* GetPlayerDetailDlg() { return m_playerDetail.get(); }
    CNoticeDownloader& GetNoticeDownloader() { return *m_notice; }

    // The screen width the layout is made for; 0 (the default) asks the screen.
    void SetScreenWidth(int width) { m_screenWidth = width; }
    // Tests: the chat pane cannot be made, so the plain pane stands in.
    void SetChatViewAvailable(bool available) { m_chatAvailable = available; }
    // Who opens the rules page (tests); by default the program's link opener.
    void SetUrlOpener(std::function<void(const std::string&)> opener) { m_urlOpener = std::move(opener); }
    // The portal's base address the rules page is found under (ends in "/"); without one set
    // here, [ADVERT] Portal of the program's ini file.
    void SetPortalBase(std::string base) { m_portalBase = std::move(base); }
    std::string PortalBase() const;
    // The screen line the slide-up popups stand on: just above the chat input.
    int PopupBaseLine() const;
    // Who keeps my chair's exit requests (not owned; null: the card game's own, when the
    // application is the card game's).
    void SetExitRequestHost(IExitRequestHost* host) { m_exitHost = host; }
    // The rules page address: "%srules/%s.html" of the portal and the program's code name;
    // empty while no portal is known.
    std::string RulesPageUrl() const;

    // ICardGamePanes
    void AddStartedLine(int32_t userId) override;
    void AddLookCardPermissionLine(int32_t playerUserId, int32_t lookerOnUserId, bool allowed) override;
    void ShowLookCardAsk(int32_t askerUserId) override;
    void ShowExitRequest(int32_t askerUserId, const std::string& reason) override;
    void ApplyRoundScores(std::span<const uint8_t> summary) override;
    void SetSeatScore(int seat, int32_t value) override;
    void SetScoreBoard(std::span<const int32_t, 8> values) override;
    void ClearChat() override;
    void BringToFront() override;
    void CloseMainWindow() override;
    void DestroyMainWindow() override;

    // The lobby's player details, next to the player list.
    void ShowPlayerDetail(const PlayerInfo& player);
    // The operation bar's commands.
    void OnOperateCommand(int commandId);
    void OpenRulesPage();
    void OpenSettings();

    void StartNoticeDownload() override;
    void ApplySkin(const std::string& gbkSkinPath) override;

protected:
    // Shows the exit-request dialog modally; true when the player chose the forced exit.
    virtual bool RunExitRequestDialog(IExitRequestHost& host);
    // Shows the settings dialog modally on the copy; true when it ended with OK (the copy then
    // holds the player's choice).
    virtual bool RunSettingsDialog(GameSettings& settings);
    bool OnCreateClient() override;
    void OnGameEntered() override;
    void OnTableDataRefreshed() override;
    void OnShowPlayerDetail(const PlayerInfo& player) override;
    void OnNoticeDone(platform::Message& message) override;
    void OnUrlOpened(platform::Message& message) override;
    void OnSkinMenuButton(platform::Message& message) override;
    void OnSkinCommand(int64_t command) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int ScreenWidth() const;
    void PlaceSkinButton();
    void OnSkinButtonClicked();
    CCardGameApp* CardApp();

    IHttpClient* m_httpClient;
    // The table pane's side of the application's card table; it lives as long as the pane.
    std::unique_ptr<CEngineSystemHost> m_tableHost;
    CQZGameTableView* m_tablePane = nullptr;
    CAdHistoryView* m_adPane = nullptr;
    CPlayerView* m_playerPane = nullptr;
    CChatView* m_chatPane = nullptr;
    std::unique_ptr<CGameAppPlayerDetailHost> m_detailHost;
    std::unique_ptr<CPlayerDetailDlg> m_playerDetail;
    COperateView2* m_operateBar = nullptr;
    QWidget* m_dialogBar = nullptr;
    QToolButton* m_skinButton = nullptr;
    CBitmapSplitterWnd* m_leftSplitter = nullptr;
    CBitmapSplitterWnd* m_rightSplitter = nullptr;
    std::unique_ptr<CNoticeDownloader> m_notice;
    std::unique_ptr<IExitRequestHost> m_ownExitHost;
    IExitRequestHost* m_exitHost = nullptr;
    int m_screenWidth = 0;
    bool m_chatAvailable = true;
    // The table has been given the keys once, when it first brought the window forward.
    bool m_tableTookKeys = false;
    std::function<void(const std::string&)> m_urlOpener;
    std::string m_portalBase;
};
