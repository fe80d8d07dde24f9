// The proxy exchanges as pure functions over bytes: the requests the connector sends and the
// checks of the answers it has collected so far. No sockets here, so they can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Proxy kinds (the lobby's proxy setting `Sock`).
constexpr int PROXY_NONE = 0;
constexpr int PROXY_SOCKS4 = 1;
constexpr int PROXY_SOCKS4A = 2;
constexpr int PROXY_SOCKS5 = 3;
constexpr int PROXY_HTTP = 4;

// Why the last negotiation failed.
constexpr int PROXYERROR_NOCONN = 1;           // the connection to the proxy could not be started
constexpr int PROXYERROR_REQUESTFAILED = 2;    // refused, wrong answer, short send, connection lost
constexpr int PROXYERROR_AUTHTYPEUNKNOWN = 3;  // SOCKS5: method answer not version 5, or method 0xFF
constexpr int PROXYERROR_AUTHNOTSUPPORTED = 4;  // SOCKS5: a method other than 0 or 2
constexpr int PROXYERROR_AUTHFAILED = 5;        // SOCKS5: user name and password rejected
constexpr int PROXYERROR_AUTHNOLOGON = 6;       // SOCKS5: logon asked for but none given
constexpr int PROXYERROR_CANTRESOLVEHOST = 7;   // SOCKS4: the target cannot be resolved here

constexpr int PROXY_OP_NONE = 0;
constexpr int PROXY_OP_CONNECT = 1;
constexpr int PROXY_OP_BIND = 2;

// The longest header block an HTTP proxy may answer with before we give up on it.
constexpr size_t kMaxHttpProxyAnswer = 8192;
// Longest host name, user name or password a proxy request can carry.
constexpr size_t kMaxProxyField = 255;

struct ProxyStep
{
    enum Kind { NeedMore, Done, Failed };
    Kind kind = NeedMore;
    size_t total = 0;  // bytes the whole answer takes (NeedMore: collect up to this many)
    int error = 0;     // a PROXYERROR_ code when Failed
    int method = -1;   // SOCKS5 method answer: the method chosen

    static ProxyStep More(size_t total) { return {NeedMore, total, 0, -1}; }
    static ProxyStep Ok(size_t total) { return {Done, total, 0, -1}; }
    static ProxyStep Fail(int error) { return {Failed, 0, error, -1}; }
};

// A host name the requests may carry: 1 to 255 bytes, no blanks, no control characters.
bool IsValidProxyHostName(std::string_view host);

// SOCKS4 and SOCKS4a: 4, command, port, address (0.0.0.1 with a name to resolve), an empty user
// id, then the name and a zero byte when the address is 0. Ports and addresses in network order.
std::vector<uint8_t> BuildSocks4Request(int command, uint16_t portNet, uint32_t addressNet, std::string_view host);
// 5, 2, 2, 0 with logon data, else 5, 1, 0.
std::vector<uint8_t> BuildSocks5Greeting(bool logon);
// 1, user length, user, password length, password; empty when a field is over 255 bytes.
std::vector<uint8_t> BuildSocks5Logon(std::string_view user, std::string_view password);
// 5, command, 0, type 1 and the address, or type 3 and the name; then the port. Empty when the
// name is over 255 bytes (it is refused, not cut).
std::vector<uint8_t> BuildSocks5Connect(int command, uint16_t portNet, uint32_t addressNet, std::string_view host);
// The CONNECT request, with both Basic credential lines when logon is set.
std::string BuildHttpConnect(std::string_view host, int port, bool logon, std::string_view user,
                             std::string_view password);

// Checks of the answers collected so far (the connector reads no more than total).
ProxyStep ParseSocks4Answer(std::span<const uint8_t> answer);
ProxyStep ParseSocks5MethodAnswer(std::span<const uint8_t> answer, bool logon);
ProxyStep ParseSocks5LogonAnswer(std::span<const uint8_t> answer);
// 5 bytes first; then 10 for an IPv4 address, 7 plus the length byte for a name, 22 for IPv6;
// any other address type is refused.
ProxyStep ParseSocks5ConnectAnswer(std::span<const uint8_t> answer);
// The header block so far, read byte by byte: Done at the blank line after a 2xx status line.
ProxyStep ParseHttpAnswer(std::string_view answer);
