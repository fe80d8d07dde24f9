// A non-blocking TCP socket that reaches its target through a proxy: it connects to the proxy
// and runs the SOCKS4, SOCKS4a, SOCKS5 or HTTP CONNECT negotiation from its socket events
// (OnConnect, OnReceive). The thread that owns it feeds it those events (CProxyConnector does).
#pragma once

#include "comm/ProxyProtocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CProxySocket
{
public:
    // Resolves a dotted address or a host name to an IPv4 address in network order.
    using Resolver = std::function<bool(const std::string& host, uint32_t& addressNet)>;

    CProxySocket();
    virtual ~CProxySocket();
    CProxySocket(const CProxySocket&) = delete;
    CProxySocket& operator=(const CProxySocket&) = delete;

    // A new non-blocking stream socket (closing any previous one).
    bool Create();
    // Clears the proxy error, drops the collected answer and the logon data, ends the
    // negotiation and closes the socket (unless it was detached).
    virtual void Close();
    // Refused with EWOULDBLOCK while a negotiation runs; else recv/send on the socket.
    virtual int Receive(void* buffer, int length);
    virtual int Send(const void* buffer, int length);

    // Kind 0: a plain connect to the address. Else connect to the proxy and negotiate a tunnel
    // to that address.
    virtual bool ConnectToAddress(uint32_t addressNet, uint16_t portNet);
    // Kind 0: a plain connect. Else the target is resolved here when it can be; a name that
    // cannot be resolved goes to the proxy (SOCKS4a, SOCKS5, HTTP) or fails with error 7 (SOCKS4).
    virtual bool Connect(const std::string& host, int port);

    // Bind through the proxy (SOCKS4 and SOCKS5): the proxy listens for a connection from the
    // given address; OnProxyBound tells where, OnAccept that it came. Kind 0 listens here.
    virtual bool ListenViaProxy(uint32_t addressNet, uint16_t portNet);
    virtual bool Listen();
    // Through a proxy the other socket takes over this one's handle; else a plain accept.
    virtual bool Accept(CProxySocket& other);

    // Called after a failed negotiation, when the socket has been closed.
    virtual void OnProxyFailed(int operation) = 0;
    // Called with the address a proxy bound for a bind; no sequence of the program binds.
    virtual void OnProxyBound(uint32_t addressNet, uint16_t portNet) = 0;

    void SetProxy(int kind);
    void SetProxy(int kind, const std::string& host, int port);
    // An empty user name means no logon.
    void SetProxy(int kind, const std::string& host, int port, const std::string& user, const std::string& password);

    // Socket events, from whoever watches the descriptor.
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnAccept(int error);
    // Feeds the events poll reported for the descriptor.
    void HandleSocketEvents(short revents);
    // The poll events to watch for: writable until connected, then readable.
    short WantedEvents() const { return m_connecting ? short(0x004) : short(0x001); }

    int GetSocket() const { return m_socket; }
    // Hands the socket over to a new owner; this object no longer closes it.
    int Detach();
    int GetProxyError() const { return m_proxyError; }
    int GetLastError() const { return m_lastError; }
    int GetProxyKind() const { return m_proxyKind; }
    bool IsNegotiating() const { return m_operation != PROXY_OP_NONE; }
    bool IsConnecting() const { return m_connecting; }
    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }

protected:
    // Ends a negotiation that failed: keeps the error, closes and tells OnProxyFailed.
    void Fail(int error);
    // The negotiation is done: the tunnel is up.
    void Succeed();
    // Ends a negotiation that succeeded (step and operation back to 0).
    void EndNegotiation();
    // Closes like Close but keeps the proxy error, so the caller can still say why.
    void CloseKeepingError();

private:
    bool ConnectSocket(uint32_t addressNet, uint16_t portNet);
    bool ConnectToProxy();
    bool SendRequest(const void* bytes, size_t n);
    // Reads up to total bytes into the collected answer; false when the connection failed.
    bool Collect(size_t total, bool& wouldBlock);
    void ReceiveSocks4();
    void ReceiveSocks5();
    void ReceiveHttp();
    bool Resolve(const std::string& host, uint32_t& addressNet);
    void ForgetLogon();

    int m_socket = -1;
    std::string m_targetHost;
    std::vector<uint8_t> m_receive;  // the binary answer being collected
    std::vector<uint8_t> m_bindAnswer;  // the last complete SOCKS5 answer, for a bind
    std::string m_httpAnswer;
    int m_step = 0;
    int m_operation = PROXY_OP_NONE;
    uint16_t m_targetPort = 0;     // network order
    uint32_t m_targetAddress = 0;  // network order; 0 = the proxy resolves the name
    int m_proxyError = 0;
    int m_proxyKind = PROXY_NONE;
    std::string m_proxyHost;
    int m_proxyPort = 0;
    uint32_t m_proxyAddress = 0;  // network order, once connected to the proxy
    std::string m_user;
    std::string m_password;
    int m_logon = 0;
    bool m_connecting = false;
    int m_lastError = 0;
    Resolver m_resolver;
};
