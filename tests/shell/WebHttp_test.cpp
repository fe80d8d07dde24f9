// The libcurl client against a tiny HTTP server on the loopback: bodies, the body cap, the
// time-out, answers outside 2xx and the addresses it refuses before connecting.
#include "platform/FileSystem.h"
#include "shell/HttpClient.h"
#include "shell/Notice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Answers every connection with one fixed reply, or (silent) reads the request and says
// nothing until it is stopped.
class CLoopbackServer
{
public:
    // Binds to port 0, so the system picks a free port, and reads that port back for Url. The
    // socket already listens when the constructor returns, so a client may connect at once and
    // wait in the backlog until Run accepts it.
    explicit CLoopbackServer(std::string reply, bool silent = false)
        : m_reply(std::move(reply)), m_silent(silent)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because Run uses the listener straight away.
        m_thread = std::thread([this] { Run(); });
    }
    // Raises the stop flag, joins, then closes the listener. Closing it first would leave the
    // thread polling a descriptor that is gone.
    ~CLoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    std::string Url(const std::string& path = "/page.htm") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns a copy made under the lock, since the server thread may be storing the next request.
    std::string LastRequest() const
    {
        std::lock_guard guard(m_lock);
        return m_request;
    }

private:
    // Polls in slices of 5 ms so that a raised stop flag is noticed soon, even when no data comes.
    // True can also mean that the peer hung up; the recv that follows then returns 0 and ends the
    // caller's loop.
    bool WaitReadable(int fd)
    {
        while (!m_stop) {
            pollfd item{fd, POLLIN, 0};
            if (::poll(&item, 1, 5) > 0)
                return true;
        }
        return false;
    }
    // Serves one connection after another until WaitReadable reports the stop.
    void Run()
    {
        while (WaitReadable(m_listener)) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[2048];
            // Searches the whole text collected so far, because the blank line that ends the
            // headers may be split over two reads.
            while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(client)) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            {
                // Stored before the reply goes out, so a client that has its answer finds its own
                // request in LastRequest.
                std::lock_guard guard(m_lock);
                m_request = request;
            }
            if (m_silent) {
                // Holds the connection open until the client gives up or the server stops; closing
                // it would end the transfer early instead of letting it time out.
                while (!m_stop && WaitReadable(client)) {
                    if (::recv(client, buffer, sizeof buffer, 0) <= 0)
                        break;
                }
            } else {
                size_t sent = 0;
                while (sent < m_reply.size()) {
                    // One send may take part of a large reply, hence the loop. MSG_NOSIGNAL turns
                    // a client that hung up early, as in the cap test, into an error return
                    // instead of a signal that ends the process.
                    const ssize_t put = ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                    if (put <= 0)
                        break;
                    sent += size_t(put);
                }
            }
            ::close(client);
        }
    }

    std::string m_reply;
    bool m_silent = false;
    int m_listener = -1;
    uint16_t m_port = 0;
    // Written by the test's thread and read by the server's.
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::string m_request;
    std::thread m_thread;
};

// Content-Length is taken from the body, so the client can tell a whole answer from a cut one.
std::string Reply(const std::string& status, const std::string& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TEST(WebHttp, FetchesTheWholeBodyOverTheLoopback)
{
    const std::string body = "<notify>" + std::string(5000, 'x');
    CLoopbackServer server(Reply("200 OK", body));
    CCurlHttpClient client;
    HttpRequest request;
    // The doubled slash is deliberate: it must reach the server unmerged, as the request line
    // checked below shows.
    request.url = server.Url("//notify/game/7.txt");
    std::string got;
    const HttpResponse response = FetchBody(client, request, got);
    EXPECT_EQ(response.status, HttpStatus::Ok) << response.error;
    EXPECT_EQ(response.httpCode, 200);
    EXPECT_EQ(got, body);
    EXPECT_EQ(response.contentType, "text/plain");
    EXPECT_NE(server.LastRequest().find("GET //notify/game/7.txt HTTP/1.1"), std::string::npos);
}

TEST(WebHttp, StopsABodyAboveItsCap)
{
    CLoopbackServer server(Reply("200 OK", std::string(100000, 'y')));
    CCurlHttpClient client;
    HttpRequest request;
    request.url = server.Url();
    request.maxBodyBytes = 4096;
    std::string got;
    EXPECT_EQ(FetchBody(client, request, got).status, HttpStatus::TooLarge);
    // Part of the body may have been handed over before the stop, but no more than the cap.
    EXPECT_LE(got.size(), 4096u);
}

TEST(WebHttp, GivesUpOnAServerThatNeverAnswers)
{
    CLoopbackServer server("", true);
    CCurlHttpClient client;
    HttpRequest request;
    request.url = server.Url();
    // The connection itself succeeds, so the time runs out while waiting for the answer.
    request.totalTimeoutMs = 150;
    std::string got;
    EXPECT_EQ(FetchBody(client, request, got).status, HttpStatus::TimedOut);
    EXPECT_TRUE(got.empty());
}

TEST(WebHttp, AnErrorAnswerIsAFailureWithoutItsBody)
{
    CLoopbackServer server(Reply("404 Not Found", "<notify>missing"));
    CCurlHttpClient client;
    HttpRequest request;
    request.url = server.Url();
    std::string got;
    const HttpResponse response = FetchBody(client, request, got);
    EXPECT_EQ(response.status, HttpStatus::Failed);
    // The code is still reported, so a caller can tell a refused page from a lost connection.
    EXPECT_EQ(response.httpCode, 404);
    EXPECT_TRUE(got.empty());
}

TEST(WebHttp, APieceHandlerThatRefusesStopsTheTransfer)
{
    CLoopbackServer server(Reply("200 OK", std::string(3000, 'z')));
    CCurlHttpClient client;
    HttpRequest request;
    request.url = server.Url();
    // The refusal has its own status, apart from Failed and TimedOut.
    EXPECT_EQ(client.Fetch(request, [](std::span<const uint8_t>) { return false; }).status, HttpStatus::Cancelled);
}

TEST(WebHttp, RefusesAddressesThatAreNotWebAddresses)
{
    struct Case
    {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://example.org/a.htm", true},   {"HTTPS://example.org", true},
        {"file:///etc/passwd", false},        {"ftp://example.org/", false},
        {"http://", false},                   {"http:///path", false},
        {"http://exa mple.org/", false},      {"http://example.org/\r\nHost: x", false},
        {"http://example.org\\x", false},     {"-http://example.org", false},
        {"javascript:alert(1)", false},
    };
    CCurlHttpClient client;
    for (const Case& c : cases) {
        EXPECT_EQ(IsWebAddress(c.url), c.accepted) << c.url;
        if (!c.accepted) {
            HttpRequest request;
            request.url = c.url;
            // An empty handler will do, since no piece arrives for a refused address.
            EXPECT_EQ(client.Fetch(request, {}).status, HttpStatus::BadUrl) << c.url;
        }
    }
}

TEST(WebHttp, RefusesAHeaderLineThatCouldSplitTheRequest)
{
    CCurlHttpClient client;
    HttpRequest request;
    // No server is started here; BadUrl shows that the header is checked before the connection is
    // tried.
    request.url = "http://127.0.0.1:1/";
    request.headers = {"X-Test: a\r\nInjected: b"};
    EXPECT_EQ(client.Fetch(request, {}).status, HttpStatus::BadUrl);
}

TEST(WebHttp, ANoticeComesWholeThroughTheRealClient)
{
    const std::string body = "<Notify>" + std::string(2500, 'n');
    CLoopbackServer server(Reply("200 OK", body));
    const auto dir = std::filesystem::temp_directory_path() / ("web_http_notice_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::SetProgramDir(dir.string() + "/");
    NoticeJob job;
    const std::string url = server.Url();
    job.host = url.substr(7, url.find('/', 7) - 7);  // 127.0.0.1:port
    job.path = BuildNoticePath(4);
    job.localFile = "1_4.txt";
    CCurlHttpClient client;
    // Called directly, so the download runs on this thread and there is nothing to join.
    DownloadNotice(job, client);
    EXPECT_EQ(job.done.load(), 1);
    // The space after the name marks the end of the path in the request line.
    EXPECT_NE(server.LastRequest().find("GET //notify/game/4.txt "), std::string::npos);
    // Binary, so the bytes compared below are exactly those on disk.
    std::ifstream file(dir / "1_4.txt", std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), body);
    std::filesystem::remove_all(dir);
}
