// The advert and score-board pane.
#include "game/ScoreBoardPane.h"

#include "comm/ZrlLog.h"
#include "platform/Gbk.h"
#include "shell/GameApp.h"
#include "shell/HtmlCtrl.h"
#include "shell/LinkOpener.h"
#include "shell/controls/ControlSupport.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace {

// The lowest byte is red, the reverse of the usual 0xRRGGBB order: 0x6B6B2E gives red 46, green
// 107, blue 107. The top byte is ignored.
QColor FromColorRef(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString FromGbk(const std::string& gbk)
{
    return QString::fromStdString(platform::GbkToUtf8(gbk));
}

// Guards the per-seat arrays; callers convert the seat to size_t only after this check, since a
// negative seat would otherwise become a huge index.
bool IsSeat(int seat)
{
    return seat >= 0 && seat < kScoreBoardSeats;
}

}  // namespace

// Builds the tab strip, page control and timer, but no tabs yet; OnInitialUpdate adds those. From
// then on m_nActiveTab decides what LayoutPage shows and what paintEvent draws. The strip is a
// member as well as a child widget: it is destroyed before the base class deletes its children,
// and so leaves the parent's list in time.
CAdHistoryView::CAdHistoryView(CGameApp& app, QWidget* parent, IHttpClient* client)
    : CGameFormView(app, parent), m_tabs(this), m_html(std::make_unique<CHtmlCtrl>(this, client))
{
    setObjectName("adPane");
    m_tabs.setObjectName("adTabs");
    m_tabs.setExpanding(false);
    m_tabs.setDrawBase(true);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { OnBoardTimer(); });
    // A page that opens a window of its own goes to the desktop's browser as the program's
    // other links do: the status text says so and the main window hears when it started.
    m_html->SetLinkHandler([this](const std::string& url) {
        // The frame is looked up at each link instead of being captured, and a missing frame gives
        // window handle 0.
        CGameApp& app = GetApp();
        const IGameFrame* frame = app.GetMainFrame();
        GetLinkOpener().OpenUrl(app, platform::TargetHandle(frame ? frame->WindowHandle() : 0), url);
    });
    m_boldFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_boldFont.setPixelSize(14);
    m_boldFont.setBold(true);
}

// Defined here because the unique_ptr needs the full CHtmlCtrl type to delete it, and the header
// only declares that class.
CAdHistoryView::~CAdHistoryView() = default;

void CAdHistoryView::OnInitialUpdate()
{
    // A second call must not add the tabs or connect the handlers again.
    if (m_tabs.count() == 0) {
        m_tabs.addTab(QStringLiteral("Velkora"));
        m_tabs.setTabData(0, 4);
        m_tabs.addTab(FromGbk(GBK_TEXT("积分榜")));
        m_tabs.setTabData(1, 5);
        // Connected after the tabs exist, so only real choices reach the handler.
        connect(&m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnTabSelected(index); });
        // currentChanged stays silent when the current tab is clicked, so this signal covers that
        // case. A click beside the tabs reports -1, which never matches the current index here.
        connect(&m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
            // Choosing the board again restarts its time.
            if (index == m_tabs.currentIndex())
                OnTabSelected(index);
        });
    }
    LoadBoardPicture();
    m_tabs.setCurrentIndex(kAdvertTab);
    // Set directly because setCurrentIndex sends no signal when the advert tab is already current.
    // The strip's geometry has to follow before LayoutPage, which reads its height.
    m_nActiveTab = kAdvertTab;
    m_tabs.setGeometry(0, 0, width(), m_tabs.sizeHint().height());
    LayoutPage();
}

void CAdHistoryView::OnAdvertUrl(const std::string& url)
{
    m_advertUrl = url;
    // An empty address is still stored, but the control is not told to navigate.
    if (url.empty()) {
        ZrlLogWrite("no advert page to show");
        return;
    }
    m_html->Navigate2(url);
}

// Adds to the total on every call, so one round must be reported once: 100 and then -30 leave a
// last round of -30 and a total of 70. SetScores replaces both values instead.
void CAdHistoryView::SetScore(int seat, int32_t value)
{
    if (!IsSeat(seat))
        return;
    m_lastRound[size_t(seat)] = value;
    // Wraps as the board's 32-bit totals do rather than overflowing.
    m_totals[size_t(seat)] = int32_t(uint32_t(m_totals[size_t(seat)]) + uint32_t(value));
    update();
}

void CAdHistoryView::SetScores(const std::array<int32_t, kScoreBoardSeats>& lastRound,
                               const std::array<int32_t, kScoreBoardSeats>& totals)
{
    m_lastRound = lastRound;
    m_totals = totals;
    update();
}

void CAdHistoryView::SetPlayerName(int seat, const std::string& gbkName)
{
    if (IsSeat(seat))
        m_names[size_t(seat)] = gbkName;
    update();
}

// A seat out of range reads as 0, which callers cannot tell from a real zero.
int32_t CAdHistoryView::LastRound(int seat) const
{
    return IsSeat(seat) ? m_lastRound[size_t(seat)] : 0;
}

int32_t CAdHistoryView::Total(int seat) const
{
    return IsSeat(seat) ? m_totals[size_t(seat)] : 0;
}

std::string CAdHistoryView::PlayerName(int seat) const
{
    return IsSeat(seat) ? m_names[size_t(seat)] : std::string();
}

bool CAdHistoryView::IsBoardTimerRunning() const
{
    return m_timer->isActive();
}

void CAdHistoryView::OnTabSelected(int index)
{
    // QTabBar reports -1 when it has no current tab.
    if (index < 0 || index >= kScoreBoardTabs)
        return;
    m_nActiveTab = index;
    LayoutPage();
    // Starting a running timer begins its five seconds anew. Going to the advert does not stop it;
    // OnBoardTimer then finds another tab active and does nothing.
    if (m_nActiveTab == kScoreBoardTab)
        m_timer->start(kScoreBoardShowMs);
}

// Keeps a picture that is already set, including one given through SetBoardPicture. After a failed
// load m_board stays null, so the next call tries again.
void CAdHistoryView::LoadBoardPicture()
{
    if (!m_board.isNull())
        return;
    SetBoardPicture(controls::LoadProgramPicture(kScoreBoardPictureId, "bitmap"));
    if (m_board.isNull())
        ZrlLogWrite("the score board picture is missing; the board is drawn plain");
}

void CAdHistoryView::OnBoardTimer()
{
    m_timer->stop();
    if (m_nActiveTab != kScoreBoardTab)
        return;
    LoadBoardPicture();
    // If the strip moves, this runs OnTabSelected at once, which does the same work as the two
    // lines below. They are still needed when the strip already stands on the advert and no signal
    // comes.
    m_tabs.setCurrentIndex(kAdvertTab);
    m_nActiveTab = kAdvertTab;
    LayoutPage();
}

void CAdHistoryView::OnSize(int32_t width, int32_t height, bool changed)
{
    CGameFormView::OnSize(width, height, changed);
    // The strip is sized first because LayoutPage places the page below its current height.
    m_tabs.setGeometry(0, 0, width, m_tabs.sizeHint().height());
    LayoutPage();
}

void CAdHistoryView::LayoutPage()
{
    // The advert page fills the pane below the tabs; the board hides it.
    const int tabHeight = m_tabs.height();
    if (m_nActiveTab == kAdvertTab) {
        m_html->setGeometry(0, tabHeight, width(), std::max(0, height() - tabHeight));
        m_html->show();
    } else {
        m_html->setGeometry(0, 0, 0, 0);
        m_html->hide();
    }
    update();
}

// The dots count towards the width. A twelve-character name is tried with 7, 2 and then 0
// characters left; the loop ends there, so a very narrow width still gives "...", even if that
// does not fit.
QString CAdHistoryView::FitName(const QString& name, int maxWidth, const QFontMetrics& metrics)
{
    if (metrics.horizontalAdvance(name) <= maxWidth)
        return name;
    const QString dots = QStringLiteral("...");
    QString text = name;
    QString shown = text + dots;
    while (metrics.horizontalAdvance(shown) > maxWidth && !text.isEmpty()) {
        text.chop(std::min<qsizetype>(5, text.size()));
        shown = text + dots;
    }
    return shown;
}

void CAdHistoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, FromColorRef(kScoreBoardBackground));
    const int tabHeight = m_tabs.height();
    // The page control covers this area, so the background is enough.
    if (m_nActiveTab == kAdvertTab)
        return;
    const QRect boardRect(0, tabHeight, client.width(), std::max(0, client.height() - tabHeight));
    if (!m_board.isNull())
        painter.drawPixmap(boardRect, m_board);
    // Horizontal places are given in the picture's own 339-pixel width: in a pane 678 wide the
    // scale is 2, and names start at x 30 with 190 pixels to fit in.
    const double scale = double(client.width()) / kScoreBoardPictureWidth;
    painter.setFont(m_boldFont);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(m_boldFont);
    const QString silver = FromGbk(GBK_TEXT("两"));
    // Takes the middle of the text and its top edge; drawText wants the left end and the baseline,
    // hence the half width and the ascent.
    auto centred = [&](double x, int y, const QString& text) {
        const int width = metrics.horizontalAdvance(text);
        painter.drawText(int(x) - width / 2, y + metrics.ascent(), text);
    };
    // The rows follow the picture when it is stretched to another height than its own, so that
    // they stay between its lines; at the picture's own height they stand at 45 + 32 i.
    const int boardHeight = boardRect.height() > 0 ? boardRect.height() : kScoreBoardPictureHeight;
    for (int i = 0; i < kScoreBoardSeats; ++i) {
        // Multiplies before dividing so that integer division loses less than a pixel. On a board
        // 344 high, row 1 stands at 77 * 344 / 172 = 154 below the tabs.
        const int y = tabHeight + (45 + 32 * i) * boardHeight / kScoreBoardPictureHeight;
        const QString name = FitName(FromGbk(m_names[size_t(i)]), int(scale * 95), metrics);
        painter.drawText(int(scale * 15), y + metrics.ascent(), name);
        centred(scale * 171, y, QString::number(m_lastRound[size_t(i)]));
        painter.drawText(int(scale * 205), y + metrics.ascent(), silver);
        centred(scale * 279, y, QString::number(m_totals[size_t(i)]));
        painter.drawText(int(scale * 310), y + metrics.ascent(), silver);
    }
}
