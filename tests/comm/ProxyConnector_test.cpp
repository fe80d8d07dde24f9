// The proxy connector against the scripted fake proxies of tools/peer/fakeproxy.py.
#include "comm/ProxyConnector.h"

#include "comm/ZrlLog.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Dotted addresses resolve; every name is unknown here, so the proxy must resolve it.
bool DottedOnly(const std::string& host, uint32_t& address)
{
    // inet_pton returns 1 just for a well formed dotted address, and s_addr is already in network
    // byte order. On failure address is left as it was.
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

// Runs fakeproxy.py as a child process and reads its output through a pipe: first the port it
// listens on, later what it saw. The child is left to end by itself, since both Finish and the
// destructor wait for it and neither stops it.
class FakeProxy
{
public:
    FakeProxy(const std::string& kind, const std::string& script, const std::string& user = "",
              const std::string& password = "")
    {
        // The words go to the shell unquoted, so they must be plain ones without blanks. An empty
        // user drops the password too, which keeps the arguments in their places.
        std::string command = "/usr/bin/python3 " PROJECT_SOURCE_DIR "/tools/peer/fakeproxy.py " + kind + " " + script;
        if (!user.empty())
            command += " " + user + " " + password;
        m_pipe = popen(command.c_str(), "r");
        std::string line;
        if (m_pipe && ReadLine(line) && line.rfind("PORT ", 0) == 0)
            m_port = std::stoi(line.substr(5));
    }
    ~FakeProxy()
    {
        if (m_pipe)
            pclose(m_pipe);
    }
    int Port() const { return m_port; }
    // Everything the fake printed after its port, once it has ended.
    std::vector<std::string> Finish()
    {
        std::vector<std::string> lines;
        std::string line;
        // Reads to the end of the pipe, so it returns when the fake has closed its output. A test
        // closes its tunnel socket first, or the fake may still be waiting for data and this would
        // block.
        while (ReadLine(line))
            lines.push_back(line);
        return lines;
    }

private:
    bool ReadLine(std::string& line)
    {
        char buffer[20000];
        if (!fgets(buffer, sizeof buffer, m_pipe))
            return false;
        line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return true;
    }
    FILE* m_pipe = nullptr;
    int m_port = 0;
};

// Reads exactly n bytes from a connected socket, waiting at most a few seconds.
std::string ReadExact(int socket, size_t n)
{
    std::string data;
    while (data.size() < n) {
        pollfd p{socket, POLLIN, 0};
        // The five seconds count for each wait, not for the whole read. Time-out, error and a
        // closed connection all end the loop, and the caller sees a result shorter than n.
        if (poll(&p, 1, 5000) != 1)
            break;
        char buffer[256];
        ssize_t got = recv(socket, buffer, std::min(sizeof buffer, n - data.size()), 0);
        if (got <= 0)
            break;
        data.append(buffer, size_t(got));
    }
    return data;
}

class ProxyConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "no /usr/bin/python3";
        ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no log file from the tests
        m_connector.SetResolver(DottedOnly);
    }

    CProxyConnector m_connector;
};

// One row of the negotiation table: what to ask of the connector, which script the fake plays, and
// what must come of it. error is the expected GetProxyError value, 0 when the tunnel comes up.
struct Exchange
{
    const char* kind;
    const char* script;
    int proxyKind;
    const char* target;
    const char* user;
    const char* password;
    bool tunnel;
    int error;
    std::vector<std::string> requests;  // hex of each request the fake received
};

std::string Http(const std::string& text) { return Hex(text); }

TEST_F(ProxyConnectorTest, NegotiatesWithEachKindOfProxy)
{
    const std::string basic = "YWI6eHl6";  // "ab:xyz"
    const Exchange exchanges[] = {
        {"socks4", "grant", PROXY_SOCKS4, "10.1.2.3", "", "", true, 0, {"04011f900a01020300"}},
        {"socks4", "grant", PROXY_SOCKS4A, "game.example", "", "", true, 0,
         {"04011f900000000100" + Hex("game.example") + "00"}},
        {"socks4", "refuse", PROXY_SOCKS4, "10.1.2.3", "", "", false, 2, {"04011f900a01020300"}},
        {"socks4", "badversion", PROXY_SOCKS4, "10.1.2.3", "", "", false, 2, {"04011f900a01020300"}},
        {"socks4", "close", PROXY_SOCKS4, "10.1.2.3", "", "", false, 2, {"04011f900a01020300"}},
        {"socks5", "noauth", PROXY_SOCKS5, "10.1.2.3", "", "", true, 0, {"050100", "050100010a0102031f90"}},
        {"socks5", "noauth", PROXY_SOCKS5, "game.example", "", "", true, 0,
         {"050100", "050100030c" + Hex("game.example") + "1f90"}},
        {"socks5", "drip", PROXY_SOCKS5, "10.1.2.3", "", "", true, 0, {"050100", "050100010a0102031f90"}},
        {"socks5", "auth", PROXY_SOCKS5, "10.1.2.3", "ab", "xyz", true, 0,
         {"05020200", "010261620378797a", "050100010a0102031f90"}},
        {"socks5", "auth", PROXY_SOCKS5, "10.1.2.3", "", "xyz", false, 6, {"050100"}},
        {"socks5", "authreject", PROXY_SOCKS5, "10.1.2.3", "ab", "xyz", false, 5, {"05020200", "010261620378797a"}},
        {"socks5", "noacceptable", PROXY_SOCKS5, "10.1.2.3", "", "", false, 3, {"050100"}},
        {"socks5", "method1", PROXY_SOCKS5, "10.1.2.3", "", "", false, 4, {"050100"}},
        {"socks5", "badversion", PROXY_SOCKS5, "10.1.2.3", "", "", false, 3, {"050100"}},
        {"socks5", "atyp3", PROXY_SOCKS5, "10.1.2.3", "", "", true, 0, {"050100", "050100010a0102031f90"}},
        {"socks5", "atyp4", PROXY_SOCKS5, "10.1.2.3", "", "", true, 0, {"050100", "050100010a0102031f90"}},
        {"socks5", "atyp9", PROXY_SOCKS5, "10.1.2.3", "", "", false, 2, {"050100", "050100010a0102031f90"}},
        {"socks5", "refused", PROXY_SOCKS5, "10.1.2.3", "", "", false, 2, {"050100", "050100010a0102031f90"}},
        {"http", "ok200", PROXY_HTTP, "10.1.2.3", "", "", true, 0,
         {Http("CONNECT 10.1.2.3:8080 HTTP/1.1\r\nHost: 10.1.2.3:8080\r\n\r\n")}},
        {"http", "drip", PROXY_HTTP, "10.1.2.3", "", "", true, 0,
         {Http("CONNECT 10.1.2.3:8080 HTTP/1.1\r\nHost: 10.1.2.3:8080\r\n\r\n")}},
        {"http", "ok200auth", PROXY_HTTP, "game.example", "ab", "xyz", true, 0,
         {Http("CONNECT game.example:8080 HTTP/1.1\r\nHost: game.example:8080\r\nAuthorization: Basic " + basic +
               "\r\nProxy-Authorization: Basic " + basic + "\r\n\r\n")}},
        {"http", "status407", PROXY_HTTP, "10.1.2.3", "", "", false, 2, {}},
        {"http", "garbage", PROXY_HTTP, "10.1.2.3", "", "", false, 2, {}},
        {"http", "huge", PROXY_HTTP, "10.1.2.3", "", "", false, 2, {}},
        {"http", "close", PROXY_HTTP, "10.1.2.3", "", "", false, 2, {}},
    };
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE(std::string(e.kind) + " " + e.script + " " + e.target);
        FakeProxy proxy(e.kind, e.script, e.user, e.password);
        ASSERT_GT(proxy.Port(), 0);
        CProxyConnector connector;
        connector.SetResolver(DottedOnly);
        bool up = connector.ConnectViaProxy(e.target, 8080, e.proxyKind, "127.0.0.1", proxy.Port(), e.user, e.password, 10);
        EXPECT_EQ(up, e.tunnel);
        EXPECT_EQ(connector.GetProxyError(), e.error);
        if (up) {
            int socket = connector.Detach();
            // The fake sends TUNNEL behind its answer. A connector that read past the end of the
            // answer would have swallowed some of it, so the six bytes must arrive whole.
            EXPECT_EQ(ReadExact(socket, 6), "TUNNEL");
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the whole test program.
            ASSERT_EQ(send(socket, "ping", 4, MSG_NOSIGNAL), 4);
            EXPECT_EQ(ReadExact(socket, 4), "ping");
            close(socket);
        } else {
            EXPECT_LT(connector.GetSocket(), 0);
        }
        std::vector<std::string> received;
        for (const std::string& line : proxy.Finish()) {
            if (line.rfind("RECV ", 0) == 0)
                received.push_back(line.substr(5));
        }
        // HTTP rows with an empty list are judged by their outcome alone. SOCKS rows are compared
        // in full, so a request too many fails as well: with a password but no user, 050100 must
        // be all that was sent.
        if (!e.requests.empty() || e.proxyKind != PROXY_HTTP) {
            EXPECT_EQ(received, e.requests);
        }
    }
}

TEST_F(ProxyConnectorTest, UnknownKind_FailsAtOnce)
{
    EXPECT_FALSE(m_connector.ConnectViaProxy("10.1.2.3", 8080, 5, "127.0.0.1", 1080, "", "", 10));
    EXPECT_LT(m_connector.GetSocket(), 0);
}

TEST_F(ProxyConnectorTest, Socks4_UnresolvableTarget_Error7BeforeConnecting)
{
    // Plain SOCKS4 carries a numeric address, so the name has to be resolved here, and DottedOnly
    // refuses it. No fake is started: the resolve error, not PROXYERROR_NOCONN, shows that the
    // connector gave up before it tried the proxy.
    EXPECT_FALSE(m_connector.ConnectViaProxy("game.example", 8080, PROXY_SOCKS4, "127.0.0.1", 1, "", "", 10));
    EXPECT_EQ(m_connector.GetProxyError(), PROXYERROR_CANTRESOLVEHOST);
    EXPECT_EQ(m_connector.GetLastError(), EINVAL);
}

TEST_F(ProxyConnectorTest, OverlongHostName_IsRefusedNotCut)
{
    // SOCKS5 gives a name's length in one byte, so 255 is the most and 256 is the first length
    // refused.
    std::string longName(256, 'a');
    EXPECT_FALSE(m_connector.ConnectViaProxy(longName, 8080, PROXY_SOCKS5, "127.0.0.1", 1, "", "", 10));
    EXPECT_EQ(m_connector.GetProxyError(), PROXYERROR_REQUESTFAILED);
    EXPECT_FALSE(m_connector.ConnectViaProxy("bad\r\nhost", 8080, PROXY_HTTP, "127.0.0.1", 1, "", "", 10));
}

// A loopback port with nobody listening.
int ClosedPort()
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname then reports. The socket never
    // listens and is closed again, so a connection to that port is refused at once.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    close(listener);
    return ntohs(address.sin_port);
}

TEST_F(ProxyConnectorTest, UnreachableProxy_FailsWithoutWaitingOutTheTimeout)
{
    EXPECT_FALSE(m_connector.ConnectViaProxy("10.1.2.3", 8080, PROXY_SOCKS5, "127.0.0.1", ClosedPort(), "", "", 60));
    EXPECT_EQ(m_connector.GetProxyError(), PROXYERROR_NOCONN);
    EXPECT_FALSE(m_connector.ConnectViaProxy("10.1.2.3", 8080, PROXY_SOCKS5, "no.such.proxy", 1080, "", "", 60));
    EXPECT_EQ(m_connector.GetProxyError(), PROXYERROR_NOCONN);
}

TEST_F(ProxyConnectorTest, KindNone_ConnectsDirectly)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes a connection into the backlog by itself, so the connect below succeeds
    // with no accept call.
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    EXPECT_TRUE(m_connector.ConnectViaProxy("127.0.0.1", ntohs(address.sin_port), PROXY_NONE, "", 0, "", "", 10));
    EXPECT_GE(m_connector.GetSocket(), 0);
    close(listener);
}

TEST_F(ProxyConnectorTest, QuitMessageDuringWait_ClosesAndFails)
{
    FakeProxy proxy("socks5", "silent");
    ASSERT_GT(proxy.Port(), 0);
    // The quit message is already queued on this thread when the wait begins. The fake stays
    // silent, so that message is what ends the attempt.
    platform::PostQuitMessage(0);
    EXPECT_FALSE(m_connector.ConnectViaProxy("10.1.2.3", 8080, PROXY_SOCKS5, "127.0.0.1", proxy.Port(), "", "", 10));
    EXPECT_LT(m_connector.GetSocket(), 0);
}

TEST_F(ProxyConnectorTest, SilentProxy_WaitEndsAtDeadlineDespiteMessages)
{
    FakeProxy proxy("socks5", "silent");
    ASSERT_GT(proxy.Port(), 0);
    std::atomic<int> handled{0};
    platform::MessageTarget target([&](platform::Message&) { return int64_t(++handled); });
    std::atomic<bool> stop{false};
    // Messages keep arriving; each used to start the time-out again.
    std::thread poster([&] {
        while (!stop) {
            platform::PostMessage(target.Handle(), platform::kUserMessage);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The poster stops only after this call returns. A wait that began anew with each message, one
    // about every 5 ms, would never reach its limit and the test would hang.
    EXPECT_FALSE(m_connector.ConnectViaProxy("10.1.2.3", 8080, PROXY_SOCKS5, "127.0.0.1", proxy.Port(), "", "", 1));
    stop = true;
    // The thread uses target and stop by reference, so it must end before they go out of scope.
    poster.join();
    EXPECT_GT(handled, 0);  // the wait handled the thread's messages
}

// Records what a bind reports; the test feeds it its socket events.
class BindSocket : public CProxySocket
{
public:
    void OnProxyFailed(int) override { failed = true; }
    // Both values are in network byte order; the test compares them with inet_addr and htons
    // results without converting.
    void OnProxyBound(uint32_t addressNet, uint16_t portNet) override
    {
        boundAddress = addressNet;
        boundPort = portNet;
    }
    void OnAccept(int) override { accepted = true; }
    // Feeds socket events until the bind is accepted or failed, a few seconds at most.
    void Run()
    {
        platform::Deadline deadline(5000);
        while (!accepted && !failed && GetSocket() >= 0 && !deadline.Expired()) {
            // The wanted events are asked for on every turn because they can change as the
            // negotiation goes on. Polling in slices of 100 ms lets the loop look at the deadline
            // even when nothing arrives.
            pollfd p{GetSocket(), WantedEvents(), 0};
            if (poll(&p, 1, 100) == 1)
                HandleSocketEvents(p.revents);
        }
    }
    uint32_t boundAddress = 0;
    uint16_t boundPort = 0;
    bool accepted = false;
    bool failed = false;
};

TEST_F(ProxyConnectorTest, BindThroughSocks_ReportsBoundAddressThenAccepts)
{
    struct Case
    {
        const char* kind;
        int proxyKind;
        const char* bound;
        const char* request;
    } cases[] = {
        {"socks4", PROXY_SOCKS4, "127.0.0.1", "04021f900a01020300"},  // address 0: the proxy's own
        {"socks5", PROXY_SOCKS5, "127.0.0.2", "050200010a0102031f90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FakeProxy proxy(c.kind, "bind");
        ASSERT_GT(proxy.Port(), 0);
        BindSocket socket;
        socket.SetResolver(DottedOnly);
        socket.SetProxy(c.proxyKind, "127.0.0.1", proxy.Port());
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.ListenViaProxy(inet_addr("10.1.2.3"), htons(8080)));
        socket.Run();
        EXPECT_TRUE(socket.accepted);
        EXPECT_EQ(socket.boundAddress, inet_addr(c.bound));
        EXPECT_EQ(socket.boundPort, htons(0x1234));
        EXPECT_FALSE(socket.IsNegotiating());
        BindSocket other;
        // Accepting makes no second connection: the one to the proxy becomes the tunnel and moves
        // to other, which leaves socket without a handle.
        ASSERT_TRUE(socket.Accept(other));
        EXPECT_LT(socket.GetSocket(), 0);
        EXPECT_EQ(ReadExact(other.GetSocket(), 6), "TUNNEL");
        other.Close();
        std::vector<std::string> lines = proxy.Finish();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("DONE tunnel"));
        bool sawRequest = false;
        for (const std::string& line : lines)
            sawRequest = sawRequest || line.find(c.request) != std::string::npos;
        EXPECT_TRUE(sawRequest);
    }
    BindSocket http;
    // HTTP CONNECT has no counterpart to bind, so the call must be refused.
    http.SetProxy(PROXY_HTTP, "127.0.0.1", 1);
    EXPECT_FALSE(http.ListenViaProxy(inet_addr("10.1.2.3"), htons(8080)));
}

}  // namespace
