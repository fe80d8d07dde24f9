// The base of the notification dispatcher: turns the framework's pushed notifications (chat,
// calls, scores, players and looker-ons leaving, the table ending for lack of silver or score)
// into calls on the panes and the application. The games handle their own ids first and pass
// the rest here. Every handler takes the data with its length and reads nothing past it.
#pragma once

#include "shell/ClientUtil.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CGameApp;

constexpr int32_t NTF_CALL_PLAYER = 201200;
constexpr int32_t NTF_CHAT = 201210;
constexpr int32_t NTF_PLAYER_LEFT = 211000;
constexpr int32_t NTF_LOOKER_LEFT = 211020;
constexpr int32_t NTF_LOBBY_FORWARD = 211025;
constexpr int32_t NTF_SCORES = 211030;
constexpr int32_t NTF_OUT_OF_SILVER = 211110;
constexpr int32_t NTF_OUT_OF_SCORE = 211130;
constexpr int32_t NTF_SCORE_OVER_LIMIT = 211132;

constexpr int32_t kCalledSoundId = 29012;
constexpr int kTableOverCountdownSeconds = 5;
constexpr int kTableOverMessageStyle = 0;

// Chat text from another player made safe to show in the chat markup: the emoticon form
// "<><z=N>" (N of 1 to 3 digits) is kept, every other "<" becomes a full-width "＜" so no tag
// can be forged, and line breaks and other control characters become blanks so no line
// (a system line among them) can be forged. Double-byte characters are kept whole.
std::string MakeChatTextSafe(std::string_view text);

class CGameNotifyHandler
{
public:
    explicit CGameNotifyHandler(CGameApp& app) : m_app(app) {}
    virtual ~CGameNotifyHandler() = default;
    CGameNotifyHandler(const CGameNotifyHandler&) = delete;
    CGameNotifyHandler& operator=(const CGameNotifyHandler&) = delete;

    // Calls the handler of the id; false for an id this dispatcher does not know.
    virtual bool Dispatch(int32_t notificationId, std::span<const uint8_t> data);

    virtual void OnScores(std::span<const uint8_t> data);
    virtual void OnPlayerLeft(std::span<const uint8_t> data);
    virtual void OnChat(std::span<const uint8_t> data);
    virtual void OnCall(std::span<const uint8_t> data);
    virtual void OnLobbyForward(std::span<const uint8_t> data);
    virtual void OnLookerLeft(std::span<const uint8_t> data);
    virtual void OnOutOfSilver(std::span<const uint8_t> data);
    virtual void OnOutOfScore(std::span<const uint8_t> data);
    virtual void OnScoreOverLimit(std::span<const uint8_t> data);

protected:
    CGameApp& GetApp() { return m_app; }
    // Shows a table-over message about the user named in the data, then closes the window.
    void EndTable(std::span<const uint8_t> data, const std::string& format, const char* what);

private:
    CGameApp& m_app;
};
