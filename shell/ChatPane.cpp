// The chat pane: sending, echoing and showing the framework's lines.
#include "shell/ChatPane.h"

#include "comm/ZrlLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "shell/ClientUtil.h"
#include "shell/GameApp.h"
#include "shell/GameConnection.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameRecords.h"
#include "shell/LinkOpener.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <fstream>

namespace {

QString ToQt(std::string_view gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

std::string ToGbk(const QString& text) { return platform::Utf8ToGbk(text.toStdString()); }

// The colour is written in decimal because ParseChatTag reads it so: 255 gives "<c=255>", which is
// red in the 0x00BBGGRR order.
std::string ColorTag(uint32_t color) { return "<c=" + std::to_string(color) + ">"; }

// Only web addresses leave the program for the browser; anything else a link might say
// (a local file, another program's scheme) is refused.
bool IsWebAddress(const std::string& text)
{
    if (text.empty() || text.size() > 2048)
        return false;
    // Blanks, control characters and every byte outside ASCII are refused, so an address
    // containing GBK characters does not pass.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F)
            return false;
    // Only this copy is lowered for the prefix test; the caller's text keeps its case, which can
    // matter in a path.
    std::string lower(text.size(), '\0');
    std::transform(text.begin(), text.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("www.");
}

}  // namespace

// The child widgets are members with this pane as parent. Members are destroyed before the QWidget
// base, so they have left its child list by the time the base deletes what remains there.
CGameChatView::CGameChatView(CGameApp& app, QWidget* parent)
    : CGameFormView(app, parent), m_chatView(this), m_inputBox(this), m_faceButton(this), m_facePicker(this)
{
    m_inputBox.hide();
    m_faceButton.hide();
    m_facePicker.hide();
    m_chatView.SetLinkHandler([this](const std::string& text) { OnChatLink(text); });
    m_facePicker.SetFaceChosenHandler([this](int32_t number) { OnFaceChosen(number); });
}

CGameChatView::~CGameChatView() = default;

void CGameChatView::OnInitialUpdate()
{
    CGameFormView::OnInitialUpdate();
    // The controls are set up once even if this runs again: a second connect would call
    // OnInputReturn twice for one key press. The settings below are applied on each run.
    if (!m_created) {
        m_created = true;
        CreateChatFont();
        CreateFaceButton();
        CreateInputCombo();
    }
    m_chatView.setReadOnly(true);
    m_chatView.SetMaxTextSize(kChatMaxTextSize);
    m_chatView.SetChatFont();
    m_chatView.AllowLinks(false);
    m_inputBox.setFont(m_paneFont);
    m_faceButton.setFont(m_paneFont);
    m_inputBox.setFocus();
    SetFaceDir(GetApp().GetLobbyDir() + "Share/Image/face/");
    Layout(width(), height());
}

void CGameChatView::CreateChatFont() { m_paneFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

void CGameChatView::CreateInputCombo()
{
    // Must come before lineEdit() is used, since a combo box that is not editable has none and
    // returns null.
    m_inputBox.setEditable(true);
    // Return must not add the text by itself; SendChatLine adds a line to the list only after it
    // was sent.
    m_inputBox.setInsertPolicy(QComboBox::NoInsert);
    m_inputBox.setMaxVisibleItems(200 / kChatInputHeight);
    m_inputBox.setObjectName(QStringLiteral("ChatInput%1").arg(kChatInputId));
    connect(m_inputBox.lineEdit(), &QLineEdit::returnPressed, this, [this] { OnInputReturn(); });
}

void CGameChatView::CreateFaceButton()
{
    m_faceButton.SetCaption("");
    m_faceButton.setObjectName(QStringLiteral("ChatFaceButton%1").arg(kChatFaceButtonId));
    connect(&m_faceButton, &QPushButton::clicked, this, [this] { OpenFacePicker(); });
    m_faceButton.show();
}

void CGameChatView::SetFaceButtonIcon(int iconResourceId) { m_faceButton.SetIcons(iconResourceId, 0); }

void CGameChatView::SetFaceDir(const std::string& folder)
{
    m_facePicker.SetFaceDir(folder);
    m_chatView.SetFaceDir(folder);
}

void CGameChatView::EnableLinks(bool enable)
{
    m_chatView.AllowLinks(enable);
    m_chatView.SetAutoUrlDetect(enable);
}

void CGameChatView::ShowFaceButton(bool show)
{
    m_bShowFaceButton = show ? 1 : 0;
    Layout(width(), height());
}

std::string CGameChatView::GetInputText() const
{
    // Converted first because the limit counts GBK bytes, not characters: a Chinese character
    // takes two of them.
    std::string text = ToGbk(m_inputBox.currentText());
    return std::string(GbkPrefix(text, kChatInputMaxBytes));
}

bool CGameChatView::IsSendTooSoon() const
{
    // Zero means that nothing has been sent yet, so the first send is never held back.
    if (m_dwLastSendTime == 0)
        return false;
    return platform::TickCount() - m_dwLastSendTime < kChatSendIntervalMs;
}

std::string CGameChatView::ChatColorTag(int32_t userId)
{
    // A highlighted user's text is red, bold and 300 twips (15 points) high, subject to the view's
    // size cap. The e= setting reads all letters after it, but ",s=300" holds none of u, b, i or
    // l.
    if (GetApp().IsHighlighted(userId))
        return "<c=255,e=b,s=300>";
    return ColorTag(kChatLineColor);
}

std::string CGameChatView::NameText(int32_t userId)
{
    // Names come from outside, so they are escaped here: a "<" in a name is shown and cannot open
    // a tag.
    return EscapeChatText(GetApp().GetUserDisplayName(userId));
}

// Sends the input line, then echoes it locally, adds it to the drop-down list and clears the box.
// An empty or too early line is ignored without a message and stays in the box.
void CGameChatView::SendChatLine()
{
    const std::string text = GetInputText();
    if (text.empty() || IsSendTooSoon())
        return;
    CGameConnection* connection = GetApp().GetConnection();
    if (!connection || !connection->SendChat(text)) {
        // The line stays in the box so that it can be sent again.
        ZrlLogWrite("chat line could not be sent");
        return;
    }
    // The text is echoed unescaped, as OnChatReceived does with chat.text, so tags in it take
    // effect. The closing "<>" returns to the default format.
    OnChatAppend(GBK_TEXT(" 我说: ") + ChatColorTag(GetApp().GetMyUserId()) + text + "<>\r\n");
    m_inputBox.addItem(ToQt(text));
    m_inputBox.clearEditText();
    m_dwLastSendTime = platform::TickCount();
    // Zero is kept for "nothing sent yet", so a send at tick 0 is recorded as 1 and the interval
    // still applies.
    if (m_dwLastSendTime == 0)
        m_dwLastSendTime = 1;
}

void CGameChatView::SendFace(int32_t number)
{
    // Lines and emoticons share m_dwLastSendTime, so sending either one delays the other as well.
    if (IsSendTooSoon())
        return;
    // Number 12 gives "<><z=12>": the empty tag resets the format and the second one names the
    // picture. ParseChatTag reads at most three digits, so 1234 would show as 123.
    const std::string tag = "<><z=" + std::to_string(number) + ">";
    CGameConnection* connection = GetApp().GetConnection();
    if (!connection || !connection->SendChat(tag)) {
        ZrlLogWrite("emoticon could not be sent");
        return;
    }
    OnChatAppend(GBK_TEXT(" 我说：") + tag + "\n");
    m_dwLastSendTime = platform::TickCount();
    if (m_dwLastSendTime == 0)
        m_dwLastSendTime = 1;
}

// Appends a notice as markup under its own size cap and with links on. Both are set back
// afterwards, so later chat lines get the chat limits; links end up off whatever their state was
// before.
void CGameChatView::ShowNotice(const std::string& text)
{
    SetMaxTextSize(kNoticeMaxTextSize);
    EnableLinks(true);
    OnChatAppend(text);
    EnableLinks(false);
    SetMaxTextSize(kChatMaxTextSize);
}

void CGameChatView::OnLookerJoined(const PlayerInfo& player)
{
    // Highlighted players come and go as onlookers without a line in the chat.
    if (player.IsHighlighted())
        return;
    OnChatAppend(" " + ColorTag(kLookerLineColor) + EscapeChatText(player.DisplayName()) + GBK_TEXT("进入旁观 \n"));
}

void CGameChatView::OnLookerLeft(const PlayerInfo& player)
{
    if (player.IsHighlighted())
        return;
    OnChatAppend(" " + ColorTag(kLookerLineColor) + EscapeChatText(player.DisplayName()) + GBK_TEXT("退出旁观 \n"));
}

void CGameChatView::OnChatReceived(const ChatRecord& chat)
{
    const int32_t sender = chat.header.userId;
    // Only the sender's name is escaped; the chat text keeps its tags, and without them it takes
    // the format ChatColorTag chose for the sender.
    OnChatAppend(" " + NameText(sender) + GBK_TEXT("说: ") + ChatColorTag(sender) + chat.text + "\n");
}

void CGameChatView::OnCalled(const CallRecord& call)
{
    OnChatAppend(" " + NameText(call.header.userId) + GBK_TEXT("呼叫 ") + ColorTag(kCallNameColor) +
                 NameText(call.calledUserId) + "\n");
}

void CGameChatView::OnChatAppend(const std::string& text) { m_chatView.AppendMarkup(text); }

void CGameChatView::OnSetInput(const std::string& text) { m_inputBox.setEditText(ToQt(text)); }

void CGameChatView::OnChatLink(const std::string& text)
{
    if (!IsWebAddress(text)) {
        ZrlLogWrite("chat link is not a web address; not opened");
        return;
    }
    std::string address = text;
    if (address.size() >= 4 && (address[0] == 'w' || address[0] == 'W'))
        address = "http://" + address;
    // A handler set in m_linkOpener takes the place of the program's own link opener.
    if (m_linkOpener) {
        m_linkOpener(address);
        return;
    }
    // The program's link opener says what it opens and keeps the UI thread free.
    const IGameFrame* frame = GetApp().GetMainFrame();
    GetLinkOpener().OpenUrl(GetApp(), platform::TargetHandle(frame ? frame->WindowHandle() : 0), address);
}

void CGameChatView::OnClearChat()
{
    m_chatView.setReadOnly(false);
    m_chatView.ClearChat();
    m_chatView.setReadOnly(true);
}

void CGameChatView::OpenFacePicker()
{
    // The picker is placed by the button's screen rectangle, so the position is mapped out of the
    // button's own coordinates.
    const QRect anchor(m_faceButton.mapToGlobal(QPoint(0, 0)), m_faceButton.size());
    m_facePicker.OpenAbove(anchor);
}

void CGameChatView::OnGameEntered()
{
    m_inputBox.show();
    CGameApp& app = GetApp();
    // The table number is stored from 0 and shown from 1, so table 0 reads as 1. Room and area
    // names are escaped, and the "<>" between them ends the bold, coloured room name.
    OnChatAppend(GBK_TEXT(" 欢迎来到") + "<s=180,c=" + std::to_string(kWelcomeRoomColor) + ",e=b>" +
                 EscapeChatText(app.GetRoomName()) + "\n<>" + GBK_TEXT(" 您的位置： ") +
                 EscapeChatText(app.GetAreaName()) + " " + GBK_TEXT("第") + std::to_string(app.GetTableNo() + 1) +
                 GBK_TEXT("桌") + "\r\n");
    // The cast gives null when there is no main frame or it is of another class; then no notice is
    // downloaded.
    if (auto* frame = dynamic_cast<CGameFrameWnd*>(app.GetMainFrame()))
        frame->StartNoticeDownload();
}

// Adds one drop-down entry per non-blank line, after whatever the list already holds. Returns
// false only when the file cannot be opened; an empty file is a success.
bool CGameChatView::LoadPhrases(const std::string& gbkPath)
{
    std::ifstream file(platform::NativePath(gbkPath), std::ios::binary);
    if (!file) {
        ZrlLogWrite("phrase file cannot be read");
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        // The file is opened in binary mode, so the CR of a CR LF line end is still there and has
        // to be removed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The length limit is applied before trimming, so leading blanks use up part of it.
        std::string phrase(TrimSpaces(GbkPrefix(line, kPhraseLineMaxBytes)));
        if (!phrase.empty())
            m_inputBox.addItem(ToQt(phrase));
    }
    return true;
}

void CGameChatView::OnSize(int32_t width, int32_t height, bool changed)
{
    CGameFormView::OnSize(width, height, changed);
    Layout(width, height);
}

// Gives the chat view everything above a bottom row of kChatInputHeight. The input box fills that
// row, less a square at its right end when the face button is shown.
void CGameChatView::Layout(int width, int height)
{
    // A pane lower than the input row would give a negative height, so the view shrinks to zero
    // instead.
    m_chatView.setGeometry(0, 0, width, std::max(0, height - kChatInputHeight));
    m_inputBox.hide();
    m_faceButton.hide();
    if (m_bShowFaceButton) {
        m_inputBox.setGeometry(0, height - kChatInputHeight, std::max(0, width - kChatInputHeight), kChatInputHeight);
        m_faceButton.setGeometry(width - kChatInputHeight, height - kChatInputHeight, kChatInputHeight,
                                 kChatInputHeight);
    } else {
        m_inputBox.setGeometry(0, height - kChatInputHeight, width, kChatInputHeight);
        // The button is shown again below in either case, so it is hidden by giving it no size and
        // moving it to the corner.
        m_faceButton.setGeometry(width, height, 0, 0);
    }
    // A resize may arrive before OnInitialUpdate has set up the controls; until then both stay
    // hidden.
    if (m_created) {
        m_inputBox.show();
        m_faceButton.show();
    }
}

void CGameChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
