// The popup in which a looker-on asks to see my cards: his portrait and name, "请求 看牌", and
// two clickable captions, allow and refuse. The answer goes to the owner pane once, queued
// behind the click; a popup that is never answered sinks by itself and answers nothing.
#pragma once

#include "shell/controls/AnswerPopupDlg.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class CLinkLabel;
class QLabel;

// The answer's message number to the owner pane (user id, 1 allow / 0 refuse).
constexpr uint32_t WM_LOOKCARD_ANSWER = 0x8D1E;

// Who asks, as the player list knows him.
struct LookCardAsker
{
    int32_t userId = 0;
    std::string userName;     // GBK
    std::string portraitDir;  // the lobby's portrait folder, GBK, with its trailing separator
    int32_t portraitNumber = 0;
};

class CLookCardAskDlg : public CAnswerPopupDlg
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 148;
    static constexpr int kDefaultPortraitResource = 162;
    static constexpr int kNameLabelId = 1015;
    static constexpr int kPortraitId = 1016;
    static constexpr int kAllowLabelId = 1017;
    static constexpr int kRefuseLabelId = 1018;

    CLookCardAskDlg(QWidget* ownerPane, AnswerHandler onAnswer);
    ~CLookCardAskDlg() override;

    // Set before Create.
    void SetAsker(const LookCardAsker& asker) { m_asker = asker; }
    int32_t AskerUserId() const override { return m_asker.userId; }

    // The answer, 1 allow / 0 refuse, goes to the handler (asker's user id, answer).
    void OnAllow() { Answer(m_asker.userId, 1); }
    void OnRefuse() { Answer(m_asker.userId, 0); }

    // The popup's parts (tests, and the skin).
    CLinkLabel* NameLabel() const { return m_nameLabel; }
    CLinkLabel* AllowLabel() const { return m_allowLabel; }
    CLinkLabel* RefuseLabel() const { return m_refuseLabel; }
    QLabel* PortraitLabel() const { return m_portraitLabel; }
    QLabel* AskLabel() const { return m_askLabel; }

protected:
    void OnInitDialog() override;

private:
    LookCardAsker m_asker;
    QLabel* m_portraitLabel = nullptr;
    QLabel* m_askLabel = nullptr;
    CLinkLabel* m_nameLabel = nullptr;
    CLinkLabel* m_refuseLabel = nullptr;
    CLinkLabel* m_allowLabel = nullptr;
};
