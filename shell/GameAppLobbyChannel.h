// The application's lobby channel over the lobby link: reports and messages to the lobby go
// out as datagrams, and "the lobby window exists" means "the link is open".
#pragma once

#include "platform/LobbyLink.h"
#include "shell/GameAppHooks.h"

class CLobbyLinkChannel : public ILobbyChannel
{
public:
    // The link is not owned; it must outlive the channel.
    explicit CLobbyLinkChannel(platform::LobbyLink& link) : m_link(link) {}

    bool IsAlive() override { return m_link.IsOpen(); }
    bool SendMessageTimeout(uint32_t number, int64_t wParam, int64_t lParam, uint32_t timeoutMs) override
    {
        return m_link.SendMessageTimeout(number, wParam, lParam, timeoutMs);
    }
    bool SendCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data, uint32_t timeoutMs) override
    {
        return m_link.SendCopyData(kind, wParam, data, timeoutMs);
    }
    bool PostMessage(uint32_t number, int64_t wParam, int64_t lParam) override
    {
        return m_link.PostMessage(number, wParam, lParam);
    }

private:
    platform::LobbyLink& m_link;
};
