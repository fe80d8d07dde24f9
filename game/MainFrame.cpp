// The card game's main window.
#include "game/MainFrame.h"

#include "comm/ZrlLog.h"
#include "game/CardChatPane.h"
#include "game/CardGameApp.h"
#include "game/CardPlayerPane.h"
#include "game/CardTable.h"
#include "game/ExitRequestDlg.h"
#include "game/GameSettingsDlg.h"
#include "game/OperateBar.h"
#include "game/PlayerDetailDlg.h"
#include "game/ScoreBoardPane.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/EngineHostQtSystem.h"
#include "shell/GameApp.h"
#include "shell/MessageBoxProvider.h"
#include "shell/GameSkin.h"
#include "shell/GameSkinFrame.h"
#include "shell/LinkOpener.h"
#include "shell/SkinLibrary.h"
#include "shell/controls/BitmapSplitterWnd.h"
#include "shell/controls/SlidePopupDlg.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

#include <algorithm>

namespace {
// The screen width below which the application counts the screen as small.
constexpr int kSmallScreenWidth = 801;
constexpr int kLeaveSound = 29015;
constexpr int kLeaveMessageSeconds = 5;
constexpr int kForbiddenLeaveStyle = 0;
constexpr int kLeaveQuestionStyle = 33;
constexpr int kRulesMessageSeconds = 10;
constexpr int kPopupGapAboveInput = 2;
constexpr size_t kPortalMaxBytes = 260;
}  // namespace

int TableColumnWidth(int screenWidth, bool smallScreen)
{
    return screenWidth * 13 / 18 + (smallScreen ? 55 : 40);
}

int SideColumnMinWidth(int screenWidth, bool smallScreen)
{
    // A window as wide as the screen keeps the table's full width: only a narrower one takes
    // the table's room for the side column.
    return std::clamp(screenWidth - TableColumnWidth(screenWidth, smallScreen) - kColumnSplitChrome, 0,
                      kSideColumnMinWidth);
}

CMainFrame::CMainFrame(CGameApp& app, IHttpClient* httpClient, QWidget* parent)
    : CGameFrameWnd(app, parent), m_httpClient(httpClient), m_notice(std::make_unique<CNoticeDownloader>(httpClient))
{
    setObjectName("mainFrame");
}

CMainFrame::~CMainFrame()
{
    CSlidePopupDlg::SetBaseLineSource({});
    if (CCardGameApp* cardApp = CardApp(); cardApp && cardApp->GetCardPanes() == this)
        cardApp->SetCardPanes(nullptr);
    // The table pane cleans the engine up through its host as it goes, so it goes while the
    // host still exists.
    delete m_tablePane;
    m_tablePane = nullptr;
    // No download thread may outlive the frame it reports to.
    m_notice->CancelAll();
    m_notice->JoinAll();
}

IGameChatPane* CMainFrame::GetChatPane()
{
    return m_chatPane;
}

IGamePlayerPane* CMainFrame::GetPlayerPane()
{
    return m_playerPane;
}

CCardGameApp* CMainFrame::CardApp()
{
    return dynamic_cast<CCardGameApp*>(&GetApp());
}

int CMainFrame::ScreenWidth() const
{
    if (m_screenWidth > 0)
        return m_screenWidth;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().width();
    return 1024;
}

bool CMainFrame::OnCreateClient()
{
    CGameApp& app = GetApp();
    const int screenWidth = ScreenWidth();
    const bool small = app.IsSmallScreen() || screenWidth < kSmallScreenWidth;

    // The dialog bar: a strip along the top, no height of its own.
    m_dialogBar = new QWidget(this);
    m_dialogBar->setObjectName("dialogBar");
    m_dialogBar->setProperty("controlId", kDialogBarId);
    m_dialogBar->setFixedHeight(0);

    m_leftSplitter = new CBitmapSplitterWnd(this);
    m_leftSplitter->setObjectName("leftSplitter");
    if (!m_leftSplitter->CreateStatic(1, 2))
        return false;
    const int tableWidth = TableColumnWidth(screenWidth, small);
    m_tablePane = new CQZGameTableView(app);
    m_tablePane->setObjectName("tablePane");
    if (!m_leftSplitter->SetPane(0, 0, m_tablePane, QSize(tableWidth, 0)))
        return false;

    m_rightSplitter = new CBitmapSplitterWnd;
    m_rightSplitter->setObjectName("rightSplitter");
    if (!m_rightSplitter->CreateStatic(4, 1) || !m_leftSplitter->SetPane(0, 1, m_rightSplitter))
        return false;
    m_leftSplitter->SetColumnInfo(1, 0, SideColumnMinWidth(screenWidth, small));

    m_operateBar = new COperateView2(app);
    m_operateBar->SetCommandSink([this](int id) { OnOperateCommand(id); });
    CCardGameApp* cardApp = CardApp();
    m_adPane = new CAdHistoryView(app, nullptr, m_httpClient);
    m_playerPane = new CPlayerView(app, cardApp ? &cardApp->GetCardConnection() : nullptr);
    const int playerHeight = small ? kSmallScreenPlayerPaneHeight : kPlayerPaneHeight;
    if (!m_rightSplitter->SetPane(0, 0, m_operateBar, QSize(0, kOperateBarHeight)) ||
        !m_rightSplitter->SetPane(1, 0, m_adPane, QSize(0, kAdPaneHeight)) ||
        !m_rightSplitter->SetPane(2, 0, m_playerPane, QSize(0, playerHeight)))
        return false;
    CGameFormView* chatRow = nullptr;
    if (m_chatAvailable) {
        m_chatPane = new CChatView(app);
        chatRow = m_chatPane;
    } else {
        ZrlLogWrite("the chat pane could not be made; a plain pane takes its place");
        chatRow = new CChatView2(app);
    }
    if (!m_rightSplitter->SetPane(3, 0, chatRow))
        return false;
    // In a window too low for every row at its height the advert pane gives way first: the bar
    // keeps its buttons, the player list its rows and the chat a few lines of its history.
    m_rightSplitter->SetRowInfo(0, kOperateBarHeight, kOperateBarHeight);
    m_rightSplitter->SetRowInfo(2, playerHeight, playerHeight);
    m_rightSplitter->SetRowInfo(3, 0, kChatPaneMinHeight);
    m_rightSplitter->RecalcLayout();

    if (m_chatPane) {
        // A line beginning with "/" goes to the table first (the engine's commands), then to
        // the game's own commands; the table is looked up at each line, as it may be replaced.
        m_chatPane->SetTableCommandHandler([this](const std::string& text) {
            CCardGameApp* game = CardApp();
            CCardTable* table = game ? game->GetTableObject() : nullptr;
            return table && table->OnChatCommand(text) != 0;
        });
        m_chatPane->SetCheckOnline([this] {
            CCardGameApp* game = CardApp();
            if (CCardTable* table = game ? game->GetTableObject() : nullptr)
                table->CheckOnline();
            else
                ZrlLogWrite("no card table: the presence check is skipped");
        });
        m_playerPane->SetChatInputSink([this](const std::string& text) { m_chatPane->OnSetInput(text); });
        m_playerPane->SetPermissionLineSink([this](int32_t player, int32_t looker, bool allowed) {
            m_chatPane->AddLookCardPermissionLine(player, looker, allowed);
        });
    }

    setMenuWidget(m_dialogBar);
    setCentralWidget(m_leftSplitter);
    // The skin button: our frame's caption is the system's, so the button sits in the frame's
    // own top right corner, over the operation bar's edge, drawn in the skin's frame colours.
    m_skinButton = new QToolButton(this);
    m_skinButton->setObjectName("skinButton");
    m_skinButton->setFixedSize(kSkinButtonWidth, kSkinButtonHeight);
    m_skinButton->setArrowType(Qt::DownArrow);
    m_skinButton->setAutoRaise(true);
    m_skinButton->setAutoFillBackground(true);
    m_skinButton->setBackgroundRole(QPalette::Window);
    m_skinButton->setFocusPolicy(Qt::NoFocus);
    m_skinButton->setToolTip(QString::fromUtf8("更换皮肤"));
    connect(m_skinButton, &QToolButton::clicked, this, [this] { OnSkinButtonClicked(); });
    PlaceSkinButton();
    // The initial updates, in the order the panes were made.
    AddPane(m_tablePane);
    AddPane(m_operateBar);
    AddPane(m_adPane);
    AddPane(m_playerPane);
    AddPane(chatRow);

    m_tablePane->SetInitOnUpdate(true);
    IHostedEngine* engine = nullptr;
    if (cardApp) {
        if (CCardTable* table = cardApp->GetTableObject()) {
            m_tableHost = std::make_unique<CEngineSystemHost>(*table);
            engine = m_tableHost.get();
        } else {
            engine = dynamic_cast<IHostedEngine*>(cardApp->GetCardTable());
        }
    }
    if (engine && !m_tablePane->AttachEngine(engine))
        ZrlLogWrite("the engine refused to start; the table stays empty");
    if (!engine)
        ZrlLogWrite("no card table to host; the table pane stays empty");
    if (cardApp)
        cardApp->SetCardPanes(this);
    CSlidePopupDlg::SetBaseLineSource([this] { return PopupBaseLine(); });
    OnSkinChanged();
    return true;
}

int CMainFrame::PopupBaseLine() const
{
    // The popups rise in the corner where the chat input lies: they stand above it, and never
    // below the window's own bottom edge.
    if (m_chatPane && m_chatPane->isVisible()) {
        QComboBox& input = m_chatPane->GetInputBox();
        if (input.isVisible())
            return input.mapToGlobal(QPoint(0, 0)).y() - kPopupGapAboveInput;
    }
    return mapToGlobal(QPoint(0, height())).y();
}

void CMainFrame::AddStartedLine(int32_t userId)
{
    if (m_chatPane)
        m_chatPane->AddStartedLine(userId);
}

void CMainFrame::AddLookCardPermissionLine(int32_t playerUserId, int32_t lookerOnUserId, bool allowed)
{
    if (m_chatPane)
        m_chatPane->AddLookCardPermissionLine(playerUserId, lookerOnUserId, allowed);
}

void CMainFrame::ShowLookCardAsk(int32_t askerUserId)
{
    if (m_playerPane)
        m_playerPane->ShowLookCardAsk(askerUserId);
}

void CMainFrame::ShowExitRequest(int32_t askerUserId, const std::string& reason)
{
    if (m_playerPane)
        m_playerPane->ShowExitRequest(askerUserId, reason);
}

void CMainFrame::ApplyRoundScores(std::span<const uint8_t> summary)
{
    if (m_playerPane)
        m_playerPane->ApplyRoundScores(summary);
}

void CMainFrame::SetSeatScore(int seat, int32_t value)
{
    if (m_adPane)
        m_adPane->SetScore(seat, value);
}

void CMainFrame::SetScoreBoard(std::span<const int32_t, 8> values)
{
    if (!m_adPane)
        return;
    std::array<int32_t, kScoreBoardSeats> lastRound{}, totals{};
    for (int seat = 0; seat < kScoreBoardSeats; ++seat) {
        lastRound[size_t(seat)] = values[size_t(seat)];
        totals[size_t(seat)] = values[size_t(seat + kScoreBoardSeats)];
    }
    m_adPane->SetScores(lastRound, totals);
}

void CMainFrame::ClearChat()
{
    if (m_chatPane)
        m_chatPane->ClearChat();
}

void CMainFrame::BringToFront()
{
    // The first time (the table's start) the table takes the keys, so that the first Space
    // presses 开始 on every launch: the chat input took the focus when it was made, and
    // whether the window manager activates the window before or after the input is shown must
    // not decide where the key goes. Later calls leave the focus where the player put it.
    if (!m_tableTookKeys && m_tablePane) {
        m_tableTookKeys = true;
        m_tablePane->setFocus(Qt::ActiveWindowFocusReason);
    }
    showMaximized();
    raise();
    activateWindow();
    update();
}

void CMainFrame::CloseMainWindow() { close(); }

void CMainFrame::DestroyMainWindow()
{
    // The window goes without a question, a leave request or a second report: whoever asks
    // for this has told the lobby already. As on the close path, the communication thread
    // stops before the window goes, so nothing is relayed to it any more. The frame itself
    // belongs to the program's run, which ends now and frees it.
    GetApp().StopCommThread();
    hide();
    QuitNow(0);
}

void CMainFrame::OnSkinChanged()
{
    const QPixmap vertical = skinppGetBitmapRes("SplitterVerBK");
    const QPixmap horizontal = skinppGetBitmapRes("SplitterHorBK");
    for (CBitmapSplitterWnd* splitter : {m_leftSplitter, m_rightSplitter}) {
        if (!splitter)
            continue;
        splitter->SetDrawMode(CBitmapSplitterWnd::kBarBitmaps);
        splitter->SetBarBitmaps(vertical, horizontal);
        splitter->RecalcLayout();
        splitter->update();
    }
    if (m_operateBar)
        m_operateBar->LoadSkin(GetApp().GetSkin());
}

void CMainFrame::OnGameEntered()
{
    CGameApp& app = GetApp();
    if (m_chatPane)
        m_chatPane->OnGameEntered();
    if (m_playerPane)
        m_playerPane->OnGameEntered();
    if (m_tablePane)
        m_tablePane->OnGameEntered();
    if (m_adPane) {
        m_adPane->OnGameEntered();
        for (int chair = 0; chair < kScoreBoardSeats; ++chair)
            m_adPane->SetPlayerName(chair, app.GetPlayerName(chair));
        m_adPane->OnAdvertUrl(GetAdvertUrl(app));
    }
}

void CMainFrame::OnTableDataRefreshed()
{
    CGameFrameWnd::OnTableDataRefreshed();
    if (m_adPane)
        for (int chair = 0; chair < kScoreBoardSeats; ++chair)
            m_adPane->SetPlayerName(chair, GetApp().GetPlayerName(chair));
}

void CMainFrame::OnShowPlayerDetail(const PlayerInfo& received)
{
    PlayerInfo player = received;
    // A looker-on's record names the player he watches.
    if (player.LookerOnFlag() != 0)
        player.SetWatchedName(GetApp().GetPlayerName(player.Chair()));
    if (!m_playerDetail) {
        m_detailHost = std::make_unique<CGameAppPlayerDetailHost>(GetApp());
        m_playerDetail = std::make_unique<CPlayerDetailDlg>(*m_detailHost, this);
    }
    if (m_playerPane && m_tablePane) {
        const QPoint playerTopLeft = m_playerPane->mapToGlobal(QPoint(0, 0));
        const QPoint tableTopLeft = m_tablePane->mapToGlobal(QPoint(0, 0));
        m_playerDetail->move(playerTopLeft.x() - m_playerDetail->width() - kPlayerDetailGap, tableTopLeft.y());
    }
    m_playerDetail->SetPlayer(player);
    m_playerDetail->show();
    m_playerDetail->raise();
    m_playerDetail->repaint();
}

void CMainFrame::ShowPlayerDetail(const PlayerInfo& player)
{
    OnShowPlayerDetail(player);
}

bool CMainFrame::RunExitRequestDialog(IExitRequestHost& host)
{
    CExitRequestDlg dialog(host, this);
    return dialog.exec() == QDialog::Accepted;
}

bool CMainFrame::ConfirmLeave()
{
    IExitRequestHost* host = m_exitHost;
    if (!host) {
        if (!m_ownExitHost) {
            if (CCardGameApp* cardApp = CardApp())
                m_ownExitHost = std::make_unique<CCardGameExitHost>(*cardApp);
        }
        host = m_ownExitHost.get();
    }
    if (host && host->GetExitRequestCount() < CExitRequestDlg::kMaxRequests) {
        PlayResourceSound(kLeaveSound);
        return RunExitRequestDialog(*host);
    }
    int seconds = kLeaveMessageSeconds;
    if (GetApp().IsLeaveForbidden()) {
        ShowGameMessage(GBK_TEXT("生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)"),
                        GBK_TEXT("确定"), GBK_TEXT("取消"), &seconds, kForbiddenLeaveStyle);
        return false;
    }
    return ShowGameMessage(GBK_TEXT("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？"), GBK_TEXT("确定"),
                           GBK_TEXT("取消"), &seconds, kLeaveQuestionStyle) != kGameMessageCancel;
}

void CMainFrame::OnOperateCommand(int commandId)
{
    switch (commandId) {
    case kOperateRulesId:
        OpenRulesPage();
        break;
    case kOperateSettingsId:
        OpenSettings();
        break;
    case kOperateExitId:
        close();
        break;
    default:
        // The spare command is accepted and ignored.
        break;
    }
}

std::string CMainFrame::PortalBase() const
{
    if (!m_portalBase.empty())
        return m_portalBase;
    CGameApp& app = const_cast<CMainFrame*>(this)->GetApp();
    std::string base = platform::GetProfileString("ADVERT", "Portal", "", kPortalMaxBytes, app.GetGameIniPath());
    TrimSpacesInPlace(base);
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base;
}

std::string CMainFrame::RulesPageUrl() const
{
    const std::string base = PortalBase();
    if (base.empty())
        return {};
    return base + "rules/" + const_cast<CMainFrame*>(this)->GetApp().GetShortName() + ".html";
}

void CMainFrame::OpenRulesPage()
{
    const std::string url = RulesPageUrl();
    if (url.empty()) {
        ZrlLogWrite("no portal address is set ([ADVERT] Portal); the rules page cannot be opened");
        // The player pressed a button: he is told why no page comes, not only the log.
        int seconds = kRulesMessageSeconds;
        ShowGameMessage(GBK_TEXT("没有设置游戏规则页面的地址，无法打开游戏规则。"), GBK_TEXT("确定"), "", &seconds,
                        kStyleInformation, 0, 0, true, true);
        return;
    }
    if (m_urlOpener) {
        m_urlOpener(url);
        return;
    }
    CGameApp& app = GetApp();
    app.SetWaitCursor(true);
    GetLinkOpener().OpenUrl(app, platform::TargetHandle(WindowHandle()), url);
    app.SetWaitCursor(false);
}

bool CMainFrame::RunSettingsDialog(GameSettings& settings)
{
    CGameSettingsDlg dialog(this);
    dialog.SetSettings(settings);
    if (dialog.DoModal() != QDialog::Accepted)
        return false;
    settings = dialog.GetSettings();
    return true;
}

void CMainFrame::OpenSettings()
{
    CCardGameApp* cardApp = CardApp();
    if (!cardApp) {
        ZrlLogWrite("the settings belong to the card game; no card game runs here");
        return;
    }
    GameSettings settings = cardApp->GetGameSettings();
    if (!RunSettingsDialog(settings))
        return;
    // Only what the dialog shows comes back: the table keeps running under the modal dialog
    // and may change the others meanwhile.
    GameSettings& kept = cardApp->GetGameSettings();
    kept.SoundEffect = settings.SoundEffect;
    kept.RejectKanPaiAsk = settings.RejectKanPaiAsk;
    if (m_tablePane)
        m_tablePane->Redraw();
    cardApp->ApplySoundSetting();
}

void CMainFrame::StartNoticeDownload()
{
    if (m_notice->Start(GetApp(), platform::TargetHandle(WindowHandle())) == 0)
        ZrlLogWrite("no notice to download for this room");
}

void CMainFrame::OnNoticeDone(platform::Message& message)
{
    std::string text;
    if (!m_notice->TakeNotice(message, text))
        return;
    if (m_chatPane)
        m_chatPane->ShowNotice(text);
}

void CMainFrame::OnUrlOpened(platform::Message& message)
{
    CLinkOpener::OnUrlOpened(GetApp(), message);
}

void CMainFrame::ApplySkin(const std::string& gbkSkinPath)
{
    if (CGameSkin* skin = GetApp().GetSkin()) {
        FrameApplySkin(*this, *skin, gbkSkinPath);
        return;
    }
    ZrlLogWrite("no skin object: the skin change is dropped");
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    CGameFrameWnd::resizeEvent(event);
    PlaceSkinButton();
}

void CMainFrame::PlaceSkinButton()
{
    if (!m_skinButton)
        return;
    m_skinButton->move(std::max(0, width() - kSkinButtonWidth), 0);
    m_skinButton->raise();
}

void CMainFrame::OnSkinButtonClicked()
{
    // The frame hears of the button as the skinning library's caption button would tell it:
    // the skin menu message with the button's rectangle in frame coordinates.
    const QRect at = m_skinButton->geometry();
    SkinButtonRect rect{at.x(), at.y(), at.x() + at.width(), at.y() + at.height()};
    if (!platform::PostMessage(platform::TargetHandle(WindowHandle()), WM_SKIN_MENU_BUTTON, 0, 0, platform::MakePayload<SkinButtonRect>(rect)))
        ZrlLogWrite("the skin menu message could not be posted");
}

void CMainFrame::OnSkinMenuButton(platform::Message& message)
{
    CGameSkin* skin = GetApp().GetSkin();
    if (!skin)
        return;
    const SkinButtonRect* rect = message.PayloadAs<SkinButtonRect>();
    if (!rect) {
        ZrlLogWrite("a skin menu message without the button's rectangle dropped");
        return;
    }
    const QRect button(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    FrameSkinMenuButton(*this, *skin, button);
}

void CMainFrame::OnSkinCommand(int64_t command)
{
    if (CGameSkin* skin = GetApp().GetSkin())
        FrameSkinCommand(*this, *skin, uint64_t(command));
}
