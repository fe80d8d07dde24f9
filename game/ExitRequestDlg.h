// The dialog a seated player sees when he leaves a running game: force the exit (at a cost in
// score, and not while the server locks it), keep playing, or ask the other players to let him
// go with a short reason (at most twice per game); and the popup in which another player
// answers such a request.
#pragma once

#include "shell/controls/AnswerPopupDlg.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CCardGameApp;
class CLinkLabel;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialog needs of the game; the card game's application provides it through
// CCardGameExitHost, tests through their own.
class IExitRequestHost
{
public:
    virtual ~IExitRequestHost() = default;
    // Exit requests already sent from my chair.
    virtual int32_t GetExitRequestCount() const = 0;
    virtual void CountExitRequest() = 0;
    // The game forbids a forced exit right now.
    virtual bool IsForcedExitLocked() const = 0;
    // The reason in GBK; the connection cuts it to what the request holds.
    virtual void SendExitRequest(const std::string& reason) = 0;
    virtual std::string GetMyUserName() const = 0;
    virtual void AppendChatText(const std::string& text) = 0;
};

// The card game's side: the request count of every chair (m_ExitRequestCount), the lock from
// the game snapshot, the request through the game connection and the line in the chat.
class CCardGameExitHost : public IExitRequestHost
{
public:
    static constexpr int kChairs = 8;

    explicit CCardGameExitHost(CCardGameApp& app);

    int32_t GetExitRequestCount() const override;
    void CountExitRequest() override;
    bool IsForcedExitLocked() const override;
    void SendExitRequest(const std::string& reason) override;
    std::string GetMyUserName() const override;
    void AppendChatText(const std::string& text) override;

    // The count of any chair; 0 for a chair outside the table.
    int32_t GetExitRequestCount(int32_t chair) const;
    // A new game starts with no requests sent.
    void ResetExitRequestCounts() { m_ExitRequestCount.fill(0); }

private:
    CCardGameApp& m_app;
    std::array<int32_t, kChairs> m_ExitRequestCount{};
};

class CExitRequestDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 291;
    static constexpr int kForceExitId = 1;  // IDOK
    static constexpr int kKeepPlayingId = 2;  // IDCANCEL
    static constexpr int kReasonEditId = 1911;
    static constexpr int kAskButtonId = 1912;
    static constexpr int kMaxRequests = 2;
    // 30 Chinese characters.
    static constexpr int kReasonMaxBytes = 60;
    // The colour of the chat line that tells the table about the request (0x00BBGGRR).
    static constexpr int32_t kRequestLineColour = 2906200;

    // The host must outlive the dialog.
    CExitRequestDlg(IExitRequestHost& host, QWidget* parent = nullptr);
    ~CExitRequestDlg() override;

    // Buttons by their template ids: Accepted for a forced exit, Rejected for staying.
    void OnForceExit();
    void OnKeepPlaying() { reject(); }
    void OnAsk();

    // The dialog's parts (tests, and the skin).
    QPushButton* ForceExitButton() const { return m_forceButton; }
    QPushButton* KeepPlayingButton() const { return m_keepButton; }
    QPushButton* AskButton() const { return m_askButton; }
    QLineEdit* ReasonEdit() const { return m_reasonEdit; }
    QLabel* NoticeLabel() const { return m_noticeLabel; }
    // The reason as it would go out, in GBK.
    std::string ReasonText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitDialog();
    void LimitReason();

    IExitRequestHost& m_host;
    QLabel* m_noticeLabel = nullptr;
    QLineEdit* m_reasonEdit = nullptr;
    QPushButton* m_askButton = nullptr;
    QPushButton* m_forceButton = nullptr;
    QPushButton* m_keepButton = nullptr;
    bool m_forceLocked = false;
    // Below the notice and the reason however tall the font makes them; 115 with the usual fonts.
    int m_buttonTop = 115;
};

// The answer's message number to the owner pane (asker's user id, 1 agree / 0 refuse).
constexpr uint32_t WM_EXIT_ANSWER = 0x8D20;

// Who asks to leave, as the player list knows him, and why.
struct ExitAsker
{
    int32_t userId = 0;
    std::string userName;     // GBK
    std::string portraitDir;  // the lobby's portrait folder, GBK, with its trailing separator
    int32_t portraitNumber = 0;
    std::string reason;       // GBK; kept to what the popup's field holds
};

class CExitAnswerPopup : public CAnswerPopupDlg
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 290;
    static constexpr int kDefaultPortraitResource = 162;
    static constexpr int kPortraitId = 1906;
    static constexpr int kAskLabelId = 1907;
    static constexpr int kNameLabelId = 1908;
    static constexpr int kAgreeLabelId = 1909;
    static constexpr int kRefuseLabelId = 1910;
    static constexpr int kReasonEditId = 1913;
    static constexpr size_t kReasonFieldSize = 64;
    // The look the player pane opens it with.
    static constexpr uint32_t kColour = 8421376;
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 105;
    static constexpr int kShowSeconds = 30;

    CExitAnswerPopup(QWidget* ownerPane, AnswerHandler onAnswer);
    ~CExitAnswerPopup() override;

    // Made with the pane's colours, size and show time and started; the popup deletes itself
    // once it has sunk. Null when it could not be started.
    static CExitAnswerPopup* Open(QWidget* ownerPane, const ExitAsker& asker, AnswerHandler onAnswer);

    // Set before Create; the reason is cut to the field on a whole character.
    void SetAsker(const ExitAsker& asker);
    int32_t AskerUserId() const override { return m_asker.userId; }
    const std::string& Reason() const { return m_asker.reason; }

    // The answer, 1 agree / 0 refuse, goes to the handler (asker's user id, answer).
    void OnAgree() { Answer(m_asker.userId, 1); }
    void OnRefuse() { Answer(m_asker.userId, 0); }

    // The popup's parts (tests, and the skin).
    CLinkLabel* NameLabel() const { return m_nameLabel; }
    CLinkLabel* AgreeLabel() const { return m_agreeLabel; }
    CLinkLabel* RefuseLabel() const { return m_refuseLabel; }
    QLabel* PortraitLabel() const { return m_portraitLabel; }
    QLabel* AskLabel() const { return m_askLabel; }
    QLineEdit* ReasonEdit() const { return m_reasonEdit; }

protected:
    void OnInitDialog() override;

private:
    ExitAsker m_asker;
    QLabel* m_portraitLabel = nullptr;
    QLabel* m_askLabel = nullptr;
    QLineEdit* m_reasonEdit = nullptr;
    CLinkLabel* m_nameLabel = nullptr;
    CLinkLabel* m_refuseLabel = nullptr;
    CLinkLabel* m_agreeLabel = nullptr;
};
