// Proxy requests and answer checks.
#include "comm/ProxyProtocol.h"

#include "comm/Base64Codec.h"

#include <cstdio>

// Blanks and control characters are refused because a zero byte would end a SOCKS4 name early and
// a blank or line break would split the HTTP request line.
bool IsValidProxyHostName(std::string_view host)
{
    if (host.empty() || host.size() > kMaxProxyField)
        return false;
    // Unsigned, so that bytes from 0x80 up pass; as negative values they would fall under the 0x20
    // test.
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

namespace {

// The port is already in network order and must not be swapped again: 1080 goes out as 04 38.
void PutPort(std::vector<uint8_t>& out, uint16_t portNet)
{
    // Network order is the order of the bytes in memory.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&portNet);
    out.push_back(bytes[0]);
    out.push_back(bytes[1]);
}

void PutAddress(std::vector<uint8_t>& out, uint32_t addressNet)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&addressNet);
    out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

std::vector<uint8_t> BuildSocks4Request(int command, uint16_t portNet, uint32_t addressNet, std::string_view host)
{
    std::vector<uint8_t> out = {4, uint8_t(command)};
    PutPort(out, portNet);
    if (addressNet == 0) {
        if (!IsValidProxyHostName(host))
            return {};
        out.insert(out.end(), {0, 0, 0, 1});
    } else {
        PutAddress(out, addressNet);
    }
    out.push_back(0);  // empty user id
    if (addressNet == 0) {
        out.insert(out.end(), host.begin(), host.end());
        out.push_back(0);
    }
    return out;
}

// Version, number of methods, then the methods: 2 is user and password, 0 is no logon. Even with
// logon data 0 is offered, so a proxy that needs none can still be used.
std::vector<uint8_t> BuildSocks5Greeting(bool logon)
{
    if (logon)
        return {5, 2, 2, 0};
    return {5, 1, 0};
}

// The leading 1 is the version of the logon exchange, not of SOCKS. Each field follows its length
// in one byte: user ab and password xyz make 1 + 1 + 2 + 1 + 3 = 8 bytes. A field that is too long
// returns an empty vector.
std::vector<uint8_t> BuildSocks5Logon(std::string_view user, std::string_view password)
{
    if (user.size() > kMaxProxyField || password.size() > kMaxProxyField)
        return {};
    std::vector<uint8_t> out = {1, uint8_t(user.size())};
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(uint8_t(password.size()));
    out.insert(out.end(), password.begin(), password.end());
    return out;
}

// Type 1 carries a 4-byte address, type 3 a length byte and the name; the port comes last in both.
// An address gives 10 bytes, a name of four letters 11. An unusable name returns an empty vector.
std::vector<uint8_t> BuildSocks5Connect(int command, uint16_t portNet, uint32_t addressNet, std::string_view host)
{
    std::vector<uint8_t> out = {5, uint8_t(command), 0};
    if (addressNet != 0) {
        out.push_back(1);
        PutAddress(out, addressNet);
    } else {
        if (!IsValidProxyHostName(host))
            return {};
        out.push_back(3);
        out.push_back(uint8_t(host.size()));
        out.insert(out.end(), host.begin(), host.end());
    }
    PutPort(out, portNet);
    return out;
}

// An unusable host or a failed encoding returns an empty string, which callers must not send.
std::string BuildHttpConnect(std::string_view host, int port, bool logon, std::string_view user,
                             std::string_view password)
{
    if (!IsValidProxyHostName(host))
        return std::string();
    std::string hostText(host);
    char line[600];
    std::snprintf(line, sizeof line, "CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\n", hostText.c_str(), port,
                  hostText.c_str(), port);
    std::string request = line;
    if (logon) {
        std::string credentials = std::string(user) + ":" + std::string(password);
        std::string encoded;
        CBase64Codec base64;
        if (!base64.EncodeToString(credentials, encoded))
            return std::string();
        request += "Authorization: Basic " + encoded + "\r\n";
        request += "Proxy-Authorization: Basic " + encoded + "\r\n";
    }
    // The empty line ends the request head; without it the proxy would go on waiting for headers.
    request += "\r\n";
    return request;
}

// The number given to More is the total length needed, not what is missing: 3 bytes still answer
// 8. Code 90 means the request was granted.
ProxyStep ParseSocks4Answer(std::span<const uint8_t> answer)
{
    if (answer.size() < 8)
        return ProxyStep::More(8);
    if (answer[0] != 0 || answer[1] != 90)
        return ProxyStep::Fail(PROXYERROR_REQUESTFAILED);
    return ProxyStep::Ok(8);
}

// 0xFF is the proxy's refusal of the offered methods. Method 2 without logon data gets an error of
// its own, so it is tested before the general check for unknown methods.
ProxyStep ParseSocks5MethodAnswer(std::span<const uint8_t> answer, bool logon)
{
    if (answer.size() < 2)
        return ProxyStep::More(2);
    if (answer[0] != 5 || answer[1] == 0xFF)
        return ProxyStep::Fail(PROXYERROR_AUTHTYPEUNKNOWN);
    if (answer[1] == 2 && !logon)
        return ProxyStep::Fail(PROXYERROR_AUTHNOLOGON);
    if (answer[1] != 0 && answer[1] != 2)
        return ProxyStep::Fail(PROXYERROR_AUTHNOTSUPPORTED);
    ProxyStep step = ProxyStep::Ok(2);
    // Tells the caller what comes next: 2 calls for the logon exchange, 0 leads straight to the
    // connect request.
    step.method = answer[1];
    return step;
}

ProxyStep ParseSocks5LogonAnswer(std::span<const uint8_t> answer)
{
    if (answer.size() < 2)
        return ProxyStep::More(2);
    if (answer[1] != 0)
        return ProxyStep::Fail(PROXYERROR_AUTHFAILED);
    return ProxyStep::Ok(2);
}

// Five bytes are needed first because the fifth holds the length of a name. A refusal is reported
// from these alone, without waiting for the rest.
ProxyStep ParseSocks5ConnectAnswer(std::span<const uint8_t> answer)
{
    if (answer.size() < 5)
        return ProxyStep::More(5);
    if (answer[0] != 5 || answer[1] != 0)
        return ProxyStep::Fail(PROXYERROR_REQUESTFAILED);
    // Four leading bytes, the address and a 2-byte port: 4 + 4 + 2 = 10 for IPv4, 4 + 16 + 2 = 22
    // for IPv6. A name adds its length byte, so one of 9 letters gives 7 + 9 = 16.
    size_t total = 0;
    switch (answer[3]) {
    case 1:
        total = 10;
        break;
    case 3:
        total = 7 + size_t(answer[4]);
        break;
    case 4:
        total = 22;
        break;
    default:
        return ProxyStep::Fail(PROXYERROR_REQUESTFAILED);
    }
    if (answer.size() < total)
        return ProxyStep::More(total);
    return ProxyStep::Ok(total);
}

ProxyStep ParseHttpAnswer(std::string_view answer)
{
    static constexpr std::string_view kPrefix = "HTTP/";
    // Compares only as much as has arrived: HT may still become a valid answer, while a first byte
    // other than H fails at once.
    size_t common = answer.size() < kPrefix.size() ? answer.size() : kPrefix.size();
    if (answer.substr(0, common) != kPrefix.substr(0, common))
        return ProxyStep::Fail(PROXYERROR_REQUESTFAILED);
    size_t lineEnd = answer.find("\r\n");
    if (lineEnd != std::string_view::npos) {
        // The status is judged by the digit after the first blank, so HTTP/1.1 200 passes and 407
        // fails as soon as its line is complete.
        size_t blank = answer.find(' ');
        if (blank == std::string_view::npos || blank >= lineEnd || blank + 1 >= answer.size() || answer[blank + 1] != '2')
            return ProxyStep::Fail(PROXYERROR_REQUESTFAILED);
        if (answer.size() >= 4 && answer.substr(answer.size() - 4) == "\r\n\r\n")
            return ProxyStep::Ok(answer.size());
    }
    // Bounds the answer of a proxy that never ends its headers.
    if (answer.size() >= kMaxHttpProxyAnswer)
        return ProxyStep::Fail(PROXYERROR_REQUESTFAILED);
    // Asks for one byte more each time. A caller that reads just that much stops right at the
    // empty line and leaves the tunnel's first bytes unread.
    return ProxyStep::More(answer.size() + 1);
}
