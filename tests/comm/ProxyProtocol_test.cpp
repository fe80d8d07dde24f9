/*
 * Checks the proxy negotiation one message at a time, with no sockets: builders turn a target and
 * logon into request bytes, and parsers judge an answer from the bytes received so far. A builder
 * returns an empty result where it refuses its input. A parser returns a ProxyStep that says
 * whether to read more, go on or give up, with the error and, for SOCKS5, the chosen method or the
 * total length. The Base64 codec checked first supplies the form in which the HTTP request carries
 * the logon.
 */
#include "comm/Base64Codec.h"
#include "comm/ProxyProtocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> B(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> out;
    for (int b : bytes)
        out.push_back(uint8_t(b));
    return out;
}

TEST(Base64, EncodesWithPaddingAndNoLineBreaks)
{
    CBase64Codec codec;
    struct Case
    {
        std::string in, out;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"ab:xyz", "YWI6eHl6"}};
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(codec.EncodeToString(c.in, out));
        EXPECT_EQ(out, c.out);
    }
    std::string out;
    // Twenty groups of three bytes make 80 characters, past the 76 at which a MIME encoder would
    // break the line.
    codec.EncodeToString(std::string(60, 'x'), out);
    EXPECT_EQ(out.size(), 80u);
    EXPECT_EQ(out.find('\n'), std::string::npos);
}

TEST(Base64, DecodeSkipsBlanksStopsAtPaddingRejectsOthers)
{
    CBase64Codec codec;
    std::string out;
    EXPECT_TRUE(codec.DecodeString("YW\r\nI6 eH\tl6", out));
    EXPECT_EQ(out, "ab:xyz");
    // Decoding ends at the first equals sign, so the junk and its ! are never looked at. The *
    // below comes before any padding: it fails the call and clears the text left from here.
    EXPECT_TRUE(codec.DecodeString("YQ==junk!", out));
    EXPECT_EQ(out, "a");
    EXPECT_FALSE(codec.DecodeString("YW*I", out));
    EXPECT_TRUE(out.empty());
}

TEST(ProxyProtocol, Socks4Requests)
{
    uint16_t port = htons(8080);
    uint32_t address = inet_addr("10.1.2.3");
    EXPECT_EQ(BuildSocks4Request(1, port, address, "ignored"), B({4, 1, 0x1f, 0x90, 10, 1, 2, 3, 0}));
    std::vector<uint8_t> named = BuildSocks4Request(1, port, 0, "ab");
    EXPECT_EQ(named, B({4, 1, 0x1f, 0x90, 0, 0, 0, 1, 0, 'a', 'b', 0}));
    EXPECT_EQ(named.size(), 10u + 2u);
    EXPECT_TRUE(BuildSocks4Request(1, port, 0, std::string(256, 'a')).empty());
}

TEST(ProxyProtocol, Socks5Requests)
{
    EXPECT_EQ(BuildSocks5Greeting(false), B({5, 1, 0}));
    EXPECT_EQ(BuildSocks5Greeting(true), B({5, 2, 2, 0}));
    EXPECT_EQ(BuildSocks5Logon("ab", "xyz"), B({1, 2, 'a', 'b', 3, 'x', 'y', 'z'}));
    EXPECT_TRUE(BuildSocks5Logon(std::string(256, 'u'), "p").empty());
    uint16_t port = htons(80);
    EXPECT_EQ(BuildSocks5Connect(1, port, inet_addr("1.2.3.4"), ""), B({5, 1, 0, 1, 1, 2, 3, 4, 0, 80}));
    EXPECT_EQ(BuildSocks5Connect(1, port, 0, "ab"), B({5, 1, 0, 3, 2, 'a', 'b', 0, 80}));
    // 262 is 4 head bytes, 1 length byte, 255 for the name and 2 for the port.
    EXPECT_EQ(BuildSocks5Connect(1, port, 0, std::string(255, 'h')).size(), 262u);
    EXPECT_TRUE(BuildSocks5Connect(1, port, 0, std::string(256, 'h')).empty());  // refused, not cut
}

TEST(ProxyProtocol, HttpRequest_RefusesHostsThatCouldChangeIt)
{
    // The port is in host byte order here, while the SOCKS builders take it in network order.
    EXPECT_EQ(BuildHttpConnect("game.example", 22382, false, "", ""),
              "CONNECT game.example:22382 HTTP/1.1\r\nHost: game.example:22382\r\n\r\n");
    EXPECT_EQ(BuildHttpConnect("h", 1, true, "ab", "xyz"),
              "CONNECT h:1 HTTP/1.1\r\nHost: h:1\r\nAuthorization: Basic YWI6eHl6\r\n"
              "Proxy-Authorization: Basic YWI6eHl6\r\n\r\n");
    EXPECT_EQ(BuildHttpConnect("evil\r\nX: 1", 1, false, "", ""), "");
    EXPECT_EQ(BuildHttpConnect("a b", 1, false, "", ""), "");
    EXPECT_EQ(BuildHttpConnect("", 1, false, "", ""), "");
}

TEST(ProxyProtocol, Socks4Answer)
{
    EXPECT_EQ(ParseSocks4Answer(B({0, 90, 0})).kind, ProxyStep::NeedMore);
    EXPECT_EQ(ParseSocks4Answer(B({0, 90, 0, 0, 0, 0, 0, 0})).kind, ProxyStep::Done);
    EXPECT_EQ(ParseSocks4Answer(B({0, 91, 0, 0, 0, 0, 0, 0})).error, PROXYERROR_REQUESTFAILED);
    EXPECT_EQ(ParseSocks4Answer(B({4, 90, 0, 0, 0, 0, 0, 0})).error, PROXYERROR_REQUESTFAILED);
}

TEST(ProxyProtocol, Socks5MethodAndLogonAnswers)
{
    struct Case
    {
        std::vector<uint8_t> answer;
        bool logon;
        ProxyStep::Kind kind;
        int error;
        int method;
    } cases[] = {
        {B({5}), false, ProxyStep::NeedMore, 0, -1},
        {B({5, 0}), false, ProxyStep::Done, 0, 0},
        {B({5, 2}), true, ProxyStep::Done, 0, 2},
        {B({5, 2}), false, ProxyStep::Failed, PROXYERROR_AUTHNOLOGON, -1},
        {B({5, 0xFF}), true, ProxyStep::Failed, PROXYERROR_AUTHTYPEUNKNOWN, -1},
        {B({4, 0}), false, ProxyStep::Failed, PROXYERROR_AUTHTYPEUNKNOWN, -1},
        {B({5, 1}), true, ProxyStep::Failed, PROXYERROR_AUTHNOTSUPPORTED, -1},
    };
    for (const Case& c : cases) {
        ProxyStep step = ParseSocks5MethodAnswer(c.answer, c.logon);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.error, c.error);
        EXPECT_EQ(step.method, c.method);
    }
    EXPECT_EQ(ParseSocks5LogonAnswer(B({1, 0})).kind, ProxyStep::Done);
    EXPECT_EQ(ParseSocks5LogonAnswer(B({1, 1})).error, PROXYERROR_AUTHFAILED);
}

TEST(ProxyProtocol, Socks5ConnectAnswer_LengthByAddressType)
{
    // Five bytes are enough to work out the length: 4 head bytes, 1 for the name's length, 9 for
    // the name and 2 for the port make 16. An IPv4 answer comes to 4+4+2 = 10 and an IPv6 one to
    // 4+16+2 = 22.
    ProxyStep head = ParseSocks5ConnectAnswer(B({5, 0, 0, 3, 9}));
    EXPECT_EQ(head.kind, ProxyStep::NeedMore);
    EXPECT_EQ(head.total, 16u);
    std::vector<uint8_t> named = B({5, 0, 0, 3, 9, 'p', 'r', 'o', 'x', 'y', 'h', 'o', 's', 't', 0x1f, 0x90});
    EXPECT_EQ(ParseSocks5ConnectAnswer(named).kind, ProxyStep::Done);
    EXPECT_EQ(ParseSocks5ConnectAnswer(B({5, 0, 0, 1, 1})).total, 10u);
    EXPECT_EQ(ParseSocks5ConnectAnswer(B({5, 0, 0, 4, 0})).total, 22u);
    EXPECT_EQ(ParseSocks5ConnectAnswer(B({5, 0, 0, 9, 0})).kind, ProxyStep::Failed);
    EXPECT_EQ(ParseSocks5ConnectAnswer(B({5, 1, 0, 1, 0})).error, PROXYERROR_REQUESTFAILED);
    EXPECT_EQ(ParseSocks5ConnectAnswer(B({5, 0})).total, 5u);
}

TEST(ProxyProtocol, HttpAnswer)
{
    // A short answer is compared as far as it goes: H can still become HTTP, X cannot.
    EXPECT_EQ(ParseHttpAnswer("H").kind, ProxyStep::NeedMore);
    EXPECT_EQ(ParseHttpAnswer("X").kind, ProxyStep::Failed);
    EXPECT_EQ(ParseHttpAnswer("HTTP/1.1 200 OK\r\n").kind, ProxyStep::NeedMore);
    EXPECT_EQ(ParseHttpAnswer("HTTP/1.1 200 OK\r\n\r\n").kind, ProxyStep::Done);
    EXPECT_EQ(ParseHttpAnswer("HTTP/1.0 204 x\r\nA: b\r\n\r\n").kind, ProxyStep::Done);
    // A refusal is final once the status line is complete, while success waits for the blank line
    // that ends the headers, so that no header bytes are left to be taken for tunnel data.
    EXPECT_EQ(ParseHttpAnswer("HTTP/1.1 407 Auth\r\n").kind, ProxyStep::Failed);
    EXPECT_EQ(ParseHttpAnswer("HTTP/1.1\r\n").kind, ProxyStep::Failed);
    EXPECT_EQ(ParseHttpAnswer("HTTP/1.1 \r\n").kind, ProxyStep::Failed);
    // Without the limit, an answer with no blank line would be NeedMore for ever.
    std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(kMaxHttpProxyAnswer, 'a');
    EXPECT_EQ(ParseHttpAnswer(endless).kind, ProxyStep::Failed);
}

}  // namespace
