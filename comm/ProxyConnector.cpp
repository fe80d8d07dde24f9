// The blocking wait for a proxy tunnel.
#include "comm/ProxyConnector.h"

#include "comm/ZrlLog.h"
#include "platform/MessageQueue.h"

#include <poll.h>

void CProxyConnector::OnSend(int)
{
    // The first send comes with the connection to the proxy, the second when the tunnel is up.
    if (++m_sendCount == 2) {
        m_tunnelUp = true;
        m_tunnelEvent.Set();
    }
}

void CProxyConnector::OnProxyFailed(int)
{
    // The event is shared by success and failure; this flag tells the woken wait which one it was.
    m_failed = true;
    m_tunnelEvent.Set();
}

// Sets the proxy, connects, then loops: handle queued messages, test the flags, wait for the
// event, the socket or a message, and pass socket events on. OnSend and OnProxyFailed report the
// outcome through the flags.
bool CProxyConnector::ConnectViaProxy(const std::string& targetHost, int targetPort, int proxyKind,
                                      const std::string& proxyHost, int proxyPort, const std::string& user,
                                      const std::string& password, int timeoutSeconds)
{
    switch (proxyKind) {
    case PROXY_NONE:
        SetProxy(proxyKind);
        break;
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A:
        SetProxy(proxyKind, proxyHost, proxyPort);
        break;
    case PROXY_SOCKS5:
    case PROXY_HTTP:
        SetProxy(proxyKind, proxyHost, proxyPort, user, password);
        break;
    default:
        ZrlLogPrintf("proxy kind %d is not known", proxyKind);
        return false;
    }
    if (!Create())
        return false;
    // Cleared before Connect, so a result reported by a callback from there on is not wiped out,
    // and a repeated call does not see the last one's state.
    m_tunnelEvent.Reset();
    m_sendCount = 0;
    m_tunnelUp = false;
    m_failed = false;
    if (!Connect(targetHost, targetPort)) {
        CloseKeepingError();
        return false;
    }
    if (proxyKind == PROXY_NONE)
        m_sendCount = 1;  // a direct connect has no negotiation: connected means done

    // One deadline for the whole wait, however often messages wake it.
    int seconds = timeoutSeconds < 0 ? 0 : (timeoutSeconds > 86400 ? 86400 : timeoutSeconds);
    // The limit of 86400 seconds gives 86,400,000 ms, which fits 32 bits; a negative timeout
    // counts as 0.
    platform::Deadline deadline(uint32_t(seconds) * 1000u);
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    for (;;) {
        platform::Message message;
        // Handlers run here may change the flags or close the socket, so both are tested only
        // after the queue is empty.
        while (queue.Peek(message)) {
            if (message.number == platform::kQuitMessage) {
                CProxySocket::Close();
                return false;
            }
            platform::DispatchMessage(message);
        }
        if (m_tunnelUp)
            return true;
        if (m_failed || GetSocket() < 0)
            return false;
        // Built anew on each pass because the socket's wanted events change during the
        // negotiation. The order matters: result 0 is the event, 1 the socket.
        platform::WaitItem items[] = {platform::WaitItem::ForEvent(m_tunnelEvent),
                                      platform::WaitItem::ForFd(GetSocket(), WantedEvents())};
        int ready = queue.WaitWithQueue(items, deadline.RemainingMs());
        if (ready == platform::kWaitTimeout || ready == platform::kWaitFailed) {
            ZrlLogPrintf("proxy wait ended without a tunnel");
            m_failed = true;
            CProxySocket::Close();
            return false;
        }
        // The event resets itself when the wait returns, so the flags hold the answer. If neither
        // is set, the loop waits on.
        if (ready == 0) {
            if (m_tunnelUp)
                return true;
            if (m_failed)
                return false;
        }
        if (ready == 1) {
            // The wait tells only that the socket is ready; this poll with no timeout finds out
            // for what. An error or hang-up is reported even though it was not asked for.
            pollfd socketState{GetSocket(), WantedEvents(), 0};
            if (::poll(&socketState, 1, 0) == 1)
                HandleSocketEvents(socketState.revents);
        }
    }
}
