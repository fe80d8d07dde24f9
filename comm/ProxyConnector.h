// Opens the game connection through a proxy and blocks its caller until the tunnel is up,
// the negotiation fails, or an absolute deadline passes, handling the thread's messages
// meanwhile. The connected socket then goes to CZrlSocket::Attach (take it with Detach).
#pragma once

#include "comm/ProxySocket.h"

#include "platform/Event.h"

#include <string>

class CProxyConnector : public CProxySocket
{
public:
    CProxyConnector() = default;
    ~CProxyConnector() override = default;

    // Kinds 0 to 4 (0 connects directly and succeeds once connected); any other kind fails at
    // once. A user passed for kinds 3 and 4 means logon data (an empty one means none).
    virtual bool ConnectViaProxy(const std::string& targetHost, int targetPort, int proxyKind,
                                 const std::string& proxyHost, int proxyPort, const std::string& user,
                                 const std::string& password, int timeoutSeconds);

    void OnSend(int error) override;
    void OnProxyFailed(int operation) override;
    void OnProxyBound(uint32_t, uint16_t) override {}

    bool IsTunnelUp() const { return m_tunnelUp; }

private:
    platform::Event m_tunnelEvent{platform::Event::Mode::AutoReset};
    int m_sendCount = 0;
    bool m_tunnelUp = false;
    bool m_failed = false;
};
