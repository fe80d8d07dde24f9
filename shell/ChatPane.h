// The chat pane of the main window: the read-only chat view above a one-line input box that
// keeps what was sent, and a small face button that opens the emoticon picker. It sends chat
// lines and emoticons to the server (one every two seconds at most), echoes them, and shows
// what the framework hands it: chat from others, calls, looker-ons coming and going, the
// welcome line and notices. The games' chat panes derive from it.
#pragma once

#include "shell/ChatRichEdit.h"
#include "shell/EmoticonPicker.h"
#include "shell/GameAppHooks.h"
#include "shell/GameFormView.h"
#include "shell/controls/ImageButton.h"

#include <QComboBox>
#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The pane's messages, kept with their numbers for the callers that name them.
constexpr uint32_t WM_CHAT_APPEND = 0x81C8;
constexpr uint32_t WM_CHAT_SETINPUT = 0x81C9;
constexpr uint32_t WM_FACE_CHOSEN = 0x81CA;
constexpr uint32_t WM_CHAT_LINK = 0x81CB;
constexpr uint32_t WM_CHAT_CLEAR = 0x816A;

// Control ids of the pane's own children.
constexpr int kChatInputId = 1;
constexpr int kChatFaceButtonId = 2;

// The shortest time between two sent lines or emoticons.
constexpr uint32_t kChatSendIntervalMs = 2000;
// The most of a typed line that is sent, in GBK bytes.
constexpr size_t kChatInputMaxBytes = 61;
// The height of the input row and the side of the face button.
constexpr int kChatInputHeight = 20;
// Max text sizes of the chat view: for chat, and while a notice is appended.
constexpr int32_t kChatMaxTextSize = 300;
constexpr int32_t kNoticeMaxTextSize = 3000;
// A phrase file's line is read up to this many bytes.
constexpr size_t kPhraseLineMaxBytes = 1023;

// Colours of the pane's lines (0x00BBGGRR).
constexpr uint32_t kChatLineColor = 8421440;
constexpr uint32_t kCallNameColor = 32768;
constexpr uint32_t kLookerLineColor = 2906200;
constexpr uint32_t kWelcomeRoomColor = 10715996;

class CGameChatView : public CGameFormView, public IGameChatPane
{
    Q_OBJECT

public:
    explicit CGameChatView(CGameApp& app, QWidget* parent = nullptr);
    ~CGameChatView() override;

    // Sends what is typed in the input box.
    virtual void SendChatLine();
    // Sends emoticon n.
    virtual void SendFace(int32_t number);
    // Appends a notice with larger sizes and links allowed while it is appended.
    virtual void ShowNotice(const std::string& text);
    void OnLookerJoined(const PlayerInfo& player) override;
    void OnLookerLeft(const PlayerInfo& player) override;
    void OnChatReceived(const ChatRecord& chat) override;
    void OnCalled(const CallRecord& call) override;
    virtual void SetMaxTextSize(int32_t twips) { m_chatView.SetMaxTextSize(twips); }
    // The face button's icon from the program's icon resources.
    virtual void SetFaceButtonIcon(int iconResourceId);
    // The emoticon folder (GBK, trailing backslash), for the picker and the chat view.
    virtual void SetFaceDir(const std::string& folder);
    // Fills the input box's list with the lines of a text file, each trimmed of spaces; empty
    // lines are left out. False when the file cannot be read.
    virtual bool LoadPhrases(const std::string& gbkPath);
    virtual void EnableLinks(bool enable);
    virtual void ShowFaceButton(bool show);

    // The pane's messages.
    void AppendMarkup(const std::string& text) override { OnChatAppend(text); }
    void OnChatAppend(const std::string& text);
    void OnSetInput(const std::string& text);
    void OnFaceChosen(int32_t number) { SendFace(number); }
    // A link in the chat view was clicked: its text goes to the browser when it is a web
    // address (http, https or www.); anything else is refused and logged.
    virtual void OnChatLink(const std::string& text);
    // Who opens a web address (GBK text, ASCII in practice); the platform's opener by default.
    void SetLinkOpener(std::function<void(const std::string&)> opener) { m_linkOpener = std::move(opener); }
    virtual void OnClearChat();
    // The face button's command.
    void OpenFacePicker();

    void OnInitialUpdate() override;
    void OnGameEntered() override;

    CChatRichEdit& GetChatView() { return m_chatView; }
    QComboBox& GetInputBox() { return m_inputBox; }
    CImageButton& GetFaceButton() { return m_faceButton; }
    CFaceWnd& GetFacePicker() { return m_facePicker; }
    bool IsFaceButtonShown() const { return m_bShowFaceButton != 0; }
    uint32_t GetLastSendTime() const { return m_dwLastSendTime; }
    // The typed text as the pane reads it: GBK, at most 61 bytes.
    std::string GetInputText() const;

protected:
    virtual void CreateChatFont();
    virtual void CreateInputCombo();
    virtual void CreateFaceButton();
    // The Enter key in the input box; the games' panes look at commands first.
    virtual void OnInputReturn() { SendChatLine(); }
    // The colour tag of a chat line by the user.
    std::string ChatColorTag(int32_t userId);
    // A display name as plain text inside a line.
    std::string NameText(int32_t userId);
    // True when the last send is less than the send interval ago.
    bool IsSendTooSoon() const;

    void OnSize(int32_t width, int32_t height, bool changed) override;
    void paintEvent(QPaintEvent* event) override;

    uint32_t m_dwLastSendTime = 0;
    int32_t m_bShowFaceButton = 1;
    CChatRichEdit m_chatView;
    int32_t m_nChatViewId = 0;
    QComboBox m_inputBox;
    CImageButton m_faceButton;
    CFaceWnd m_facePicker;
    QFont m_paneFont;

private:
    void Layout(int width, int height);
    bool m_created = false;
    std::function<void(const std::string&)> m_linkOpener;
};
