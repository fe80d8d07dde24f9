// The player-detail window: fields from the record, the rates worked out in floating point, the
// portrait or the default icon, and its two links.
#include "game/PlayerDetailDlg.h"

#include "shell/ClientUtil.h"
#include "shell/GameApp.h"
#include "shell/GameAppHooks.h"
#include "shell/SkinLibrary.h"
#include "shell/controls/ControlSupport.h"
#include "shell/controls/LinkLabel.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>

namespace {

// Shows one player's record in a fixed-size, modeless window that is reused from player to player.
// The constructor builds read-only edits from a placement table and files them by id; SetPlayer
// then copies a record, loads its portrait and writes the texts through that map. Texts are GBK
// strings inside the program and are converted where they meet the edits. The refresh link only
// asks the host to show the user in the lobby, so the fields change when SetPlayer is called
// again.
constexpr int kClientWidth = 330;
constexpr int kClientHeight = 262;
constexpr int kRowHeight = 24;
constexpr int kFieldHeight = 20;

std::string Number(int32_t value) { return std::to_string(value); }

// Expects a value already scaled to a hundred: 1 win in 3 games arrives as 33.333... and gives
// "33.33%". A text longer than the buffer would be cut, not overrun it.
std::string Percent(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

struct FieldPlace
{
    int id;
    const char* label;  // UTF-8; null for the name, which stands beside the portrait unlabelled
    // Column and row are grid positions counted from 0; the constructor turns them into pixels.
    int column;
    int row;
};

// The left column: who he is and what he holds; the right one: how he plays and who he is to me.
constexpr FieldPlace kFieldPlaces[] = {
    {CPlayerDetailDlg::kNickName, "昵称", 0, 0},
    {CPlayerDetailDlg::kWealthTitle, "财富等级", 0, 1},
    {CPlayerDetailDlg::kSilver, "银子", 0, 2},
    {CPlayerDetailDlg::kLevel, "级别", 0, 3},
    {CPlayerDetailDlg::kScore, "积分", 0, 4},
    {CPlayerDetailDlg::kExperience, "经验", 0, 5},
    {CPlayerDetailDlg::kDisconnectRate, "断线率", 0, 6},
    {CPlayerDetailDlg::kNetSpeed, "网速", 0, 7},
    {CPlayerDetailDlg::kWins, "赢", 1, 0},
    {CPlayerDetailDlg::kLosses, "输", 1, 1},
    {CPlayerDetailDlg::kDraws, "和", 1, 2},
    {CPlayerDetailDlg::kWinRate, "胜率", 1, 3},
    {CPlayerDetailDlg::kFriend, "我的好友", 1, 4},
    {CPlayerDetailDlg::kUnwelcome, "不受欢迎", 1, 5},
    {CPlayerDetailDlg::kWatching, "正在旁观", 1, 6},
};

}  // namespace

// --- the application's side ---

std::string CGameAppPlayerDetailHost::GetPortraitDir() { return m_app.GetPortraitDir(); }

void CGameAppPlayerDetailHost::ShowUserInLobby(int32_t userId)
{
    // Without a main frame the request is still posted, with 0 in place of the window handle.
    const IGameFrame* frame = m_app.GetMainFrame();
    m_app.PostToLobby(WM_LOBBY_SHOWUSER, frame ? frame->WindowHandle() : 0, userId);
}

// --- the dialog ---

CPlayerDetailDlg::CPlayerDetailDlg(IPlayerDetailHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(controls::FromGbk(GBK_TEXT("详细信息")));
    setModal(false);
    controls::SetFixedDialogFrame(*this);
    setFixedSize(kClientWidth, kClientHeight);
    // The skin paints the frame; the white client area and the portrait are the dialog's own.
    skinppSetDialogEraseBkgnd(this, 1);

    // The dialog owns each edit as its Qt parent; the map only points to it. An id used twice
    // would leave the first edit on screen but out of reach of SetField.
    auto makeField = [this](int id, int x, int y, int width) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setReadOnly(true);
        edit->setGeometry(x, y, width, kFieldHeight);
        m_fields[id] = edit;
    };
    makeField(kName, 50, 10, 160);
    for (const FieldPlace& place : kFieldPlaces) {
        // The win rate, column 1 and row 3, gets left 170 and top 118, and its edit spans x 232 to
        // 318 of the 330 available. Row 7 ends at y 234, just above the links at 238, so another
        // row would run into them.
        const int left = 10 + place.column * 160;
        const int top = 46 + place.row * kRowHeight;
        auto* label = new QLabel(QString::fromUtf8(place.label), this);
        label->setTextFormat(Qt::PlainText);
        // Drawn over the dialog's white background.
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setGeometry(left, top + 2, 60, kFieldHeight - 4);
        makeField(place.id, left + 62, top, 86);
    }

    m_refreshLabel = new CLinkLabel(this);
    m_refreshLabel->setObjectName(QString::number(kRefreshLabelId));
    m_refreshLabel->SetText(GBK_TEXT("刷新"));
    m_refreshLabel->setGeometry(kClientWidth - 90, kClientHeight - 24, 32, 16);
    m_closeLabel = new CLinkLabel(this);
    m_closeLabel->setObjectName(QString::number(kCloseLabelId));
    m_closeLabel->SetText(GBK_TEXT("关闭"));
    m_closeLabel->setGeometry(kClientWidth - 48, kClientHeight - 24, 32, 16);
    connect(m_refreshLabel, &CLinkLabel::clicked, this, [this] { OnRefresh(); });
    connect(m_closeLabel, &CLinkLabel::clicked, this, [this] { OnClose(); });
}

CPlayerDetailDlg::~CPlayerDetailDlg() = default;

void CPlayerDetailDlg::SetField(int fieldId, const std::string& gbkText)
{
    auto found = m_fields.find(fieldId);
    if (found != m_fields.end())
        found->second->setText(controls::FromGbk(gbkText));
}

std::string CPlayerDetailDlg::FieldText(int fieldId) const
{
    // An unknown id gives the same empty string as an empty field; FieldEdit tells the two apart
    // by returning null.
    auto found = m_fields.find(fieldId);
    return found == m_fields.end() ? std::string() : controls::ToGbk(found->second->text());
}

QLineEdit* CPlayerDetailDlg::FieldEdit(int fieldId) const
{
    auto found = m_fields.find(fieldId);
    return found == m_fields.end() ? nullptr : found->second;
}

void CPlayerDetailDlg::SetPlayer(const PlayerInfo& player)
{
    // Copied before anything else, because LoadPortrait takes the portrait number from m_player
    // and OnRefresh later takes the user id from it.
    m_player = player;
    LoadPortrait();

    SetField(kName, m_player.Name());
    SetField(kNickName, m_player.NickName());
    SetField(kWealthTitle, GetWealthTitle(m_player.Silver()));
    SetField(kSilver, Number(m_player.Silver()) + GBK_TEXT("两"));
    SetField(kLevel, m_player.LevelName());
    SetField(kScore, Number(m_player.Score()));
    SetField(kExperience, Number(m_player.Experience()));
    SetField(kNetSpeed, Number(m_player.NetSpeed()));
    SetField(kWins, Number(m_player.Wins()));
    SetField(kLosses, Number(m_player.Losses()));
    SetField(kDraws, Number(m_player.Draws()));

    // Summed wide: counts from the lobby may be anything, and their sum must not wrap.
    const int64_t games = int64_t(m_player.Wins()) + m_player.Losses() + m_player.Draws();
    // Guards the divisions below: a player without games shows fixed texts. With 3 wins, 1 loss,
    // no draws and 1 disconnect, games is 4 and the rates are 75.00% and 25.00%.
    if (games == 0) {
        SetField(kDisconnectRate, "0.00%");
        SetField(kWinRate, "100%");
    } else {
        SetField(kDisconnectRate, Percent(double(m_player.DisconnectCount()) / double(games) * 100.0));
        SetField(kWinRate, Percent(double(m_player.Wins()) / double(games) * 100.0));
    }
    // No is written as an empty text, not skipped, so that the mark of the player shown before is
    // cleared.
    SetField(kFriend, m_player.IsFriend() ? GBK_TEXT("是") : std::string());
    SetField(kUnwelcome, m_player.IsUnwelcome() ? GBK_TEXT("是") : std::string());
    SetField(kWatching, m_player.WatchedName());
    update();
}

void CPlayerDetailDlg::LoadPortrait()
{
    m_portrait = QPixmap();
    // Portrait 7 becomes "7_0.bmp" appended directly to the directory, which must therefore end in
    // its own separator.
    const std::string path = m_host.GetPortraitDir() + std::to_string(m_player.PortraitNo()) + "_0.bmp";
    QPixmap picture = controls::LoadPictureFile(path);
    if (!picture.isNull()) {
        // Masked before the scaling below: smooth scaling blends neighbouring pixels, and blended
        // edge pixels would no longer match the key colour.
        picture.setMask(picture.createMaskFromColor(controls::ToQColor(kPortraitMaskColour), Qt::MaskInColor));
    } else {
        picture = controls::LoadProgramPicture(kDefaultPortraitIcon, "icon");
        if (picture.isNull())
            WriteLog("player detail: no portrait %s and no default icon", path.c_str());
    }
    // Both sources are brought to the same square, stretched if need be. When neither loaded,
    // m_portrait stays null and paintEvent leaves the place white.
    if (!picture.isNull() && (picture.width() != kPortraitSide || picture.height() != kPortraitSide))
        picture = picture.scaled(kPortraitSide, kPortraitSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_portrait = picture;
}

void CPlayerDetailDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_portrait.isNull())
        painter.drawPixmap(10, 4, kPortraitSide, kPortraitSide, m_portrait);
}

void CPlayerDetailDlg::OnClose()
{
    // The grabber may be any widget of the application, not just one of this dialog; while it
    // holds the grab, the others get no mouse events.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    controls::PlayControlSound(kLinkSound);
    hide();
}

void CPlayerDetailDlg::OnRefresh()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    controls::PlayControlSound(kLinkSound);
    // User id 0 counts as no player: the click sounds, but nothing is asked of the lobby.
    if (m_player.UserId() != 0)
        m_host.ShowUserInLobby(m_player.UserId());
}

// Qt calls this for the Escape key, and closeEvent uses it too. QDialog::reject is not called, so
// no result is set and neither finished() nor rejected() is emitted.
void CPlayerDetailDlg::reject()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    hide();
}

void CPlayerDetailDlg::closeEvent(QCloseEvent* event)
{
    // Kept for the next record: the window is hidden, never destroyed, by its Close.
    event->ignore();
    // As the event stays ignored, QWidget::close() returns false even though the window
    // disappears.
    reject();
}
