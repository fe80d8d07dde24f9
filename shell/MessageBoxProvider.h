// The program's own message box as the rest of the program sees it, without Qt: a request
// (texts, captions, countdown, style), the answer, and the provider that shows it. The Qt
// dialog (GameMessageBox.h) is the provider unless another is installed; tests install a
// recording one that answers by itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Answers, as the original platform's dialog results.
constexpr int kGameMessageOk = 1;
constexpr int kGameMessageCancel = 2;

// Message-box styles the callers pass (the values of the original platform's flags).
constexpr int kStyleInformation = 0;
constexpr int kStyleStop = 16;
constexpr int kStyleQuestion = 33;
constexpr int kStyleExclamation = 48;
constexpr int kStyleInformationCancel = 65;

enum class GameMessageIcon { None, Information, Stop, Question, Exclamation };

GameMessageIcon IconForStyle(int style);
// False for the styles whose Cancel button and Close command are disabled (0, 16 and 48).
bool IsCancelEnabledForStyle(int style);
// The answer of a box left alone until its countdown ran out.
inline int UnansweredResult(int style) { return IsCancelEnabledForStyle(style) ? kGameMessageCancel : kGameMessageOk; }

struct GameMessageRequest
{
    std::string text;           // GBK
    std::string okCaption;      // GBK; empty keeps "确定"
    std::string cancelCaption;  // GBK; empty keeps "取消"
    std::string windowTitle;    // GBK; the application's window title
    int countdownSeconds = 10;
    int style = kStyleInformation;
    int extraHeight = 0;
    int extraWidth = 0;
    bool hideCancel = false;
    bool focusOk = false;
};

struct GameMessageAnswer
{
    int result = kGameMessageOk;
    int secondsLeft = 0;
};

class IMessageBoxProvider
{
public:
    virtual ~IMessageBoxProvider() = default;
    // Shows the box modally on the calling thread and returns how it ended.
    virtual GameMessageAnswer Show(const GameMessageRequest& request) = 0;
};

// Installs the provider for the whole program (nullptr restores the Qt dialog). Not owned.
void SetMessageBoxProvider(IMessageBoxProvider* provider);
// The title every box carries (the application sets its window title at start).
void SetGameMessageWindowTitle(const std::string& gbkTitle);

// Shows the request's box as it stands (an empty title takes the program's) and how it ended.
GameMessageAnswer ShowGameMessageRequest(GameMessageRequest request);
// Shows the program's message box and returns kGameMessageOk or kGameMessageCancel. The
// countdown (seconds, in and out) is required: the seconds left when the box closed are
// written back. Captions may be empty to keep the box's own.
int ShowGameMessage(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                    int* countdownSeconds, int style, int extraHeight = 0, int extraWidth = 0,
                    bool hideCancel = false, bool focusOk = false);

// A provider for tests: records every request and answers with the queued answers in turn,
// then as an unanswered box would (after its whole countdown).
class CRecordingMessageBoxProvider : public IMessageBoxProvider
{
public:
    GameMessageAnswer Show(const GameMessageRequest& request) override
    {
        requests.push_back(request);
        if (!answers.empty()) {
            GameMessageAnswer answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        return GameMessageAnswer{UnansweredResult(request.style), 0};
    }
    std::vector<GameMessageRequest> requests;
    std::vector<GameMessageAnswer> answers;
};
