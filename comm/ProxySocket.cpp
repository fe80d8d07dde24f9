// The proxy negotiation driven by socket events.
#include "comm/ProxySocket.h"

#include "comm/ZrlLog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SystemResolve(const std::string& host, uint32_t& addressNet)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) {
        addressNet = address.s_addr;
        return true;
    }
    if (!IsValidProxyHostName(host))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    // The hints ask for AF_INET alone, so the first entry can be read as a sockaddr_in. The
    // address is copied out before the list is freed.
    addressNet = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return addressNet != 0;
}

}  // namespace

CProxySocket::CProxySocket() : m_resolver(SystemResolve) {}

CProxySocket::~CProxySocket()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool CProxySocket::Create()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // SOCK_NONBLOCK is what the negotiation rests on: connect reports EINPROGRESS and recv reports
    // EAGAIN, so each step can return to the event loop instead of stalling the owning thread.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

// Leaves the proxy kind, host and port in place but wipes user name and password, so a later
// connection that needs a logon must get them again through SetProxy. The proxy error goes too,
// which is why Fail closes through CloseKeepingError.
void CProxySocket::Close()
{
    m_proxyError = 0;
    m_receive.clear();
    m_httpAnswer.clear();
    m_step = 0;
    m_operation = PROXY_OP_NONE;
    m_connecting = false;
    ForgetLogon();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

int CProxySocket::Detach()
{
    int socket = m_socket;
    m_socket = -1;
    return socket;
}

int CProxySocket::Receive(void* buffer, int length)
{
    m_proxyError = 0;
    // Bytes arriving now belong to the proxy's answer; handing them to the caller would leave the
    // parsers with a gap.
    if (m_operation != PROXY_OP_NONE) {
        m_lastError = EWOULDBLOCK;
        return -1;
    }
    ssize_t got = ::recv(m_socket, buffer, size_t(length < 0 ? 0 : length), 0);
    if (got < 0)
        m_lastError = errno;
    return int(got);
}

int CProxySocket::Send(const void* buffer, int length)
{
    m_proxyError = 0;
    if (m_operation != PROXY_OP_NONE) {
        m_lastError = EWOULDBLOCK;
        return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that could end the process. The count returned may be smaller than length.
    ssize_t sent = ::send(m_socket, buffer, size_t(length < 0 ? 0 : length), MSG_NOSIGNAL);
    if (sent < 0)
        m_lastError = errno;
    return int(sent);
}

void CProxySocket::SetProxy(int kind)
{
    m_proxyKind = kind;
    m_logon = 0;
}

void CProxySocket::SetProxy(int kind, const std::string& host, int port)
{
    m_proxyKind = kind;
    m_proxyHost = host;
    m_proxyPort = port;
    m_user.clear();
    m_password.clear();
    m_logon = 0;
}

void CProxySocket::SetProxy(int kind, const std::string& host, int port, const std::string& user,
                            const std::string& password)
{
    // Must come first: the three-argument form clears user, password and the logon flag, which are
    // then set again below.
    SetProxy(kind, host, port);
    // Logon data without a user name is no logon at all.
    if (!user.empty()) {
        m_user = user;
        m_password = password;
        m_logon = 1;
    }
}

// Zero counts as unresolved even when the resolver reports success, because a zero m_targetAddress
// is the sign that the proxy has to resolve the name.
bool CProxySocket::Resolve(const std::string& host, uint32_t& addressNet)
{
    addressNet = 0;
    return m_resolver && m_resolver(host, addressNet) && addressNet != 0;
}

bool CProxySocket::ConnectSocket(uint32_t addressNet, uint16_t portNet)
{
    if (m_socket < 0 && !Create())
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = portNet;
    address.sin_addr.s_addr = addressNet;
    // A connect that completes at once is treated like one in progress. Both wait for the writable
    // event, so OnConnect is reached from HandleSocketEvents and not from inside the caller's
    // Connect.
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS) {
        m_connecting = true;  // done when the socket turns writable
        return true;
    }
    m_lastError = errno;
    return false;
}

bool CProxySocket::ConnectToProxy()
{
    uint32_t proxyAddress = 0;
    // The range is tested before the cast to 16 bits, where 65536 would become port 0. The tests
    // run in order, so a bad port costs no lookup and a failed lookup opens no connection.
    if (m_proxyPort <= 0 || m_proxyPort > 0xFFFF || !Resolve(m_proxyHost, proxyAddress) ||
        !ConnectSocket(proxyAddress, htons(uint16_t(m_proxyPort)))) {
        m_proxyError = PROXYERROR_NOCONN;
        return false;
    }
    // Kept for a SOCKS4 bind, whose answer may give 0 as the listening address.
    m_proxyAddress = proxyAddress;
    return true;
}

bool CProxySocket::ConnectToAddress(uint32_t addressNet, uint16_t portNet)
{
    if (m_proxyKind == PROXY_NONE)
        return ConnectSocket(addressNet, portNet);
    m_targetHost.clear();
    m_targetAddress = addressNet;
    m_targetPort = portNet;
    if (!ConnectToProxy())
        return false;
    // Set only once the connection has been started. When ConnectToProxy fails, the caller learns
    // it from the return value and GetProxyError; OnProxyFailed is not called.
    m_operation = PROXY_OP_CONNECT;
    return true;
}

bool CProxySocket::Connect(const std::string& host, int port)
{
    if (port <= 0 || port > 0xFFFF)
        return false;
    uint16_t portNet = htons(uint16_t(port));
    uint32_t address = 0;
    // Tried for proxies as well. On failure address stays 0, and for SOCKS4a, SOCKS5 and HTTP that
    // zero travels on as the request to resolve the name at the proxy.
    bool resolved = Resolve(host, address);
    if (m_proxyKind == PROXY_NONE)
        return resolved && ConnectSocket(address, portNet);
    if (!resolved) {
        if (m_proxyKind == PROXY_SOCKS4) {
            m_proxyError = PROXYERROR_CANTRESOLVEHOST;
            m_lastError = EINVAL;
            return false;
        }
        // The proxy resolves the name; one it could not carry whole is refused, not cut.
        if (!IsValidProxyHostName(host)) {
            m_proxyError = PROXYERROR_REQUESTFAILED;
            m_lastError = EINVAL;
            return false;
        }
    }
    // The name is kept even when it was resolved; the HTTP request prefers it to the address.
    m_targetHost = host;
    m_targetAddress = address;
    m_targetPort = portNet;
    if (!ConnectToProxy())
        return false;
    m_operation = PROXY_OP_CONNECT;
    return true;
}

void CProxySocket::HandleSocketEvents(short revents)
{
    if (m_socket < 0 || revents == 0)
        return;
    if (m_connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        // A finished connect, good or bad, is learnt from SO_ERROR, since the event alone does not
        // tell them apart. Without an error and without a writable, error or hang-up event the
        // connect is still pending.
        if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error == 0 && !(revents & (POLLOUT | POLLERR | POLLHUP)))
            return;
        m_connecting = false;
        OnConnect(error);
        return;
    }
    // POLLIN goes before the error bits: a proxy that answers and closes at once can raise POLLIN
    // and POLLHUP together, and its last bytes must still be read. The end of the stream then
    // shows up in recv.
    if (revents & POLLIN)
        OnReceive(0);
    else if (revents & (POLLERR | POLLHUP | POLLNVAL))
        OnReceive(ECONNRESET);
}

// All or nothing: a short send counts as failure, as no remainder is kept for a later event. Zero
// bytes fail too, which catches the builders that return an empty request for a field that is too
// long.
bool CProxySocket::SendRequest(const void* bytes, size_t n)
{
    if (n == 0)
        return false;
    ssize_t sent = ::send(m_socket, bytes, n, MSG_NOSIGNAL);
    if (sent < 0)
        m_lastError = errno;
    return sent == ssize_t(n);
}

void CProxySocket::OnConnect(int error)
{
    if (error) {
        // The proxy (or a direct target) could not be reached: say so at once instead of
        // leaving the waiter to its time-out.
        m_lastError = error;
        // Fail hands the current operation to OnProxyFailed; a direct connection has none, so it
        // is reported as a connect.
        if (m_operation == PROXY_OP_NONE)
            m_operation = PROXY_OP_CONNECT;
        Fail(PROXYERROR_NOCONN);
        return;
    }
    // With nothing to negotiate, this single OnSend tells that the connection is up.
    if (m_proxyKind == PROXY_NONE || m_operation == PROXY_OP_NONE || m_step != 0) {
        OnSend(0);
        return;
    }
    m_receive.clear();
    m_httpAnswer.clear();
    bool sent = false;
    switch (m_proxyKind) {
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A: {
        std::vector<uint8_t> request =
            BuildSocks4Request(m_operation == PROXY_OP_BIND ? 2 : 1, m_targetPort, m_targetAddress, m_targetHost);
        sent = SendRequest(request.data(), request.size());
        break;
    }
    case PROXY_SOCKS5: {
        // The greeting only offers the logon methods. The target goes out later, from
        // ReceiveSocks5, once the proxy has chosen one.
        std::vector<uint8_t> request = BuildSocks5Greeting(m_logon != 0);
        sent = SendRequest(request.data(), request.size());
        break;
    }
    case PROXY_HTTP: {
        std::string host = m_targetHost;
        // The target was given by address through ConnectToAddress, so its dotted text stands in
        // for the name.
        if (host.empty()) {
            char dotted[INET_ADDRSTRLEN] = {};
            in_addr address{};
            address.s_addr = m_targetAddress;
            inet_ntop(AF_INET, &address, dotted, sizeof dotted);
            host = dotted;
        }
        std::string request = BuildHttpConnect(host, ntohs(m_targetPort), m_logon != 0, m_user, m_password);
        sent = SendRequest(request.data(), request.size());
        break;
    }
    default:
        break;
    }
    if (!sent) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    // Step 1 means that a request is out and an answer is due; OnReceive treats data at step 0 as
    // a failure.
    m_step = 1;
    OnSend(0);  // the socket is writable: the first of the two sends the connector counts
}

void CProxySocket::OnSend(int) {}

void CProxySocket::OnAccept(int) {}

// Setting the operation back to none is what opens Receive and Send to the caller again.
void CProxySocket::EndNegotiation()
{
    m_step = 0;
    m_operation = PROXY_OP_NONE;
    m_receive.clear();
    ForgetLogon();
}

bool CProxySocket::ListenViaProxy(uint32_t addressNet, uint16_t portNet)
{
    if (m_proxyKind == PROXY_NONE) {
        // No proxy: listen here on that address.
        if (m_socket < 0 && !Create())
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = portNet;
        address.sin_addr.s_addr = addressNet;
        if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            m_lastError = errno;
            return false;
        }
        return Listen();
    }
    // An HTTP proxy only tunnels outward.
    if (m_proxyKind == PROXY_HTTP)
        return false;
    m_targetHost.clear();
    m_targetAddress = addressNet;
    m_targetPort = portNet;
    if (!ConnectToProxy())
        return false;
    m_operation = PROXY_OP_BIND;
    return true;
}

bool CProxySocket::Listen()
{
    if (m_socket < 0 || ::listen(m_socket, 5) != 0) {
        // errno says something only if listen was really called; without a socket EBADF is stored
        // instead.
        m_lastError = m_socket < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool CProxySocket::Accept(CProxySocket& other)
{
    if (m_proxyKind != PROXY_NONE) {
        // Through a proxy the accepted connection is this very socket.
        if (m_socket < 0)
            return false;
        if (other.m_socket >= 0)
            ::close(other.m_socket);
        // Detach leaves this object without a handle, so the two objects never both close it. Only
        // the handle moves; the other object keeps its own proxy settings and state.
        other.m_socket = Detach();
        return true;
    }
    // On Linux an accepted socket does not inherit the non-blocking mode of the listener, so it is
    // asked for here.
    int accepted = ::accept4(m_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) {
        m_lastError = errno;
        return false;
    }
    if (other.m_socket >= 0)
        ::close(other.m_socket);
    other.m_socket = accepted;
    return true;
}

// True with wouldBlock set means the answer is still incomplete: the bytes so far stay in
// m_receive and the next event goes on from there. With 5 bytes held and a total of 10, at most 5
// more are read; with total already held, nothing is read.
bool CProxySocket::Collect(size_t total, bool& wouldBlock)
{
    wouldBlock = false;
    // Read no more than the answer takes, so nothing of what follows the tunnel is consumed.
    while (m_receive.size() < total) {
        uint8_t bytes[300];
        size_t want = total - m_receive.size();
        if (want > sizeof bytes)
            want = sizeof bytes;
        ssize_t got = ::recv(m_socket, bytes, want, 0);
        if (got > 0) {
            m_receive.insert(m_receive.end(), bytes, bytes + got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            wouldBlock = true;
            return true;
        }
        // recv returning 0 is an orderly close and sets no errno, so a reset is recorded in its
        // place.
        m_lastError = got == 0 ? ECONNRESET : errno;
        return false;
    }
    return true;
}

void CProxySocket::OnReceive(int error)
{
    if (m_operation == PROXY_OP_NONE)
        return;
    if (m_step == 0 || error) {
        m_lastError = error;
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    switch (m_proxyKind) {
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A:
        ReceiveSocks4();
        break;
    case PROXY_SOCKS5:
        ReceiveSocks5();
        break;
    case PROXY_HTTP:
        ReceiveHttp();
        break;
    default:
        Fail(PROXYERROR_REQUESTFAILED);
        break;
    }
}

// SOCKS4 answers have a fixed 8 bytes. A connect takes one of them, a bind two: step 1 waits for
// the listening address, step 2 for the peer's arrival.
void CProxySocket::ReceiveSocks4()
{
    bool wouldBlock = false;
    if (!Collect(8, wouldBlock)) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    if (wouldBlock)
        return;
    ProxyStep step = ParseSocks4Answer(m_receive);
    if (step.kind == ProxyStep::Failed) {
        Fail(step.error);
        return;
    }
    if (m_operation == PROXY_OP_CONNECT) {
        m_receive.clear();
        Succeed();
        return;
    }
    if (m_step == 1) {
        // Bind: the first answer names where the proxy listens for the other side.
        uint32_t address = 0;
        uint16_t port = 0;
        // Bytes 2 and 3 hold the port, 4 to 7 the address. They are copied as they stand, so both
        // remain in network order.
        std::memcpy(&port, m_receive.data() + 2, 2);
        std::memcpy(&address, m_receive.data() + 4, 4);
        m_receive.clear();
        // Step and buffer are moved on before the callback, so the second answer is collected from
        // its first byte. A zero address means the proxy's own.
        m_step = 2;
        OnProxyBound(address ? address : m_proxyAddress, port);
        return;
    }
    // The second answer: the other side has connected.
    m_receive.clear();
    EndNegotiation();
    OnAccept(0);
}

// Steps: 1 awaits the chosen method, 2 the logon result, 3 the answer to the connect or bind, 4
// the second answer of a bind. The outer loop goes on to the next step as long as bytes are there
// and returns when recv would block.
void CProxySocket::ReceiveSocks5()
{
    bool wouldBlock = false;
    for (;;) {
        // This restarts at the fixed part on each event, which loses nothing. With 7 bytes of a
        // 10-byte answer held, Collect(5) returns at once, the parser asks for 10, and Collect(10)
        // reads the missing 3.
        size_t total = m_step >= 3 ? 5 : 2;
        ProxyStep step;
        // Collect the fixed part, then as much more as the answer says it takes.
        for (;;) {
            if (!Collect(total, wouldBlock)) {
                // A connection lost while the logon is being judged is reported as a rejected
                // logon.
                Fail(m_step == 2 ? PROXYERROR_AUTHFAILED : PROXYERROR_REQUESTFAILED);
                return;
            }
            if (wouldBlock)
                return;
            if (m_step == 1)
                step = ParseSocks5MethodAnswer(m_receive, m_logon != 0);
            else if (m_step == 2)
                step = ParseSocks5LogonAnswer(m_receive);
            else
                step = ParseSocks5ConnectAnswer(m_receive);
            // Asking for no more than is already held also ends the loop; Collect would read
            // nothing and the same answer would be parsed forever.
            if (step.kind != ProxyStep::NeedMore || step.total <= m_receive.size())
                break;
            total = step.total;
        }
        if (step.kind == ProxyStep::Failed) {
            Fail(step.error);
            return;
        }
        // The finished answer moves aside for the bind code below. The swap brings the previous
        // answer back into m_receive, hence the clear before the next step collects.
        m_bindAnswer.swap(m_receive);
        m_receive.clear();
        if (m_step == 1 && step.method == 2) {
            std::vector<uint8_t> logon = BuildSocks5Logon(m_user, m_password);
            if (!SendRequest(logon.data(), logon.size())) {
                Fail(PROXYERROR_REQUESTFAILED);
                return;
            }
            m_step = 2;
            continue;  // the answer may already be there
        }
        // Reached from step 1 when no logon is needed, or from step 2 after it was accepted.
        if (m_step == 1 || m_step == 2) {
            std::vector<uint8_t> request =
                BuildSocks5Connect(m_operation == PROXY_OP_BIND ? 2 : 1, m_targetPort, m_targetAddress, m_targetHost);
            if (!SendRequest(request.data(), request.size())) {
                Fail(PROXYERROR_REQUESTFAILED);
                return;
            }
            m_step = 3;
            continue;
        }
        if (m_operation == PROXY_OP_CONNECT) {
            Succeed();
            return;
        }
        if (m_step == 3) {
            // Bind: where the proxy listens; the port is the answer's last two bytes.
            uint32_t address = 0;
            uint16_t port = 0;
            // Only address type 1 fits the IPv4 callback; for other types the address is passed as
            // 0. Such an answer has 10 bytes: 4 in front, 4 of address, and the port in bytes 8
            // and 9.
            if (m_bindAnswer.size() >= 10 && m_bindAnswer[3] == 1)
                std::memcpy(&address, m_bindAnswer.data() + 4, 4);
            if (m_bindAnswer.size() >= 2)
                std::memcpy(&port, m_bindAnswer.data() + m_bindAnswer.size() - 2, 2);
            m_bindAnswer.clear();
            m_step = 4;
            OnProxyBound(address, port);
            return;
        }
        m_bindAnswer.clear();
        EndNegotiation();
        OnAccept(0);
        return;
    }
}

void CProxySocket::ReceiveHttp()
{
    // One byte at a time, so nothing after the header block is consumed.
    for (;;) {
        char byte = 0;
        ssize_t got = ::recv(m_socket, &byte, 1, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0) {
            m_lastError = got == 0 ? ECONNRESET : errno;
            Fail(PROXYERROR_REQUESTFAILED);
            return;
        }
        m_httpAnswer += byte;
        // The whole text so far is parsed again after each byte. A header block cut off by a
        // would-block stays in m_httpAnswer until the next event.
        ProxyStep step = ParseHttpAnswer(m_httpAnswer);
        if (step.kind == ProxyStep::Failed) {
            Fail(step.error);
            return;
        }
        if (step.kind == ProxyStep::Done) {
            m_httpAnswer.clear();
            Succeed();
            return;
        }
    }
}

void CProxySocket::Fail(int error)
{
    // Saved first because closing resets it. The log line also has to precede the close, which
    // sets the step to 0.
    int operation = m_operation;
    ZrlLogPrintf("proxy negotiation failed: kind %d, step %d, error %d", m_proxyKind, m_step, error);
    m_proxyError = error;
    CloseKeepingError();
    // Comes last, so the handler finds the socket closed and the error still readable.
    OnProxyFailed(operation);
}

void CProxySocket::ForgetLogon()
{
    // The logon data serves one negotiation; do not keep the password around after it.
    for (auto* text : {&m_user, &m_password}) {
        // Writing through volatile keeps the compiler from dropping stores to text that is about
        // to be cleared; clear alone would leave the characters in memory.
        volatile char* bytes = text->data();
        for (size_t i = 0; i < text->size(); ++i)
            bytes[i] = 0;
        text->clear();
    }
}

void CProxySocket::CloseKeepingError()
{
    int error = m_proxyError;
    Close();
    m_proxyError = error;
}

void CProxySocket::Succeed()
{
    // Has to precede OnSend: an override that sends its first data from there would otherwise be
    // refused with EWOULDBLOCK.
    EndNegotiation();
    OnSend(0);  // the second send: the tunnel is up
}
