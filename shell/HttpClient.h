// Fetching web content (notice texts, pages for the browser panes) over HTTP. Callers talk to
// IHttpClient so tests use a fake; CCurlHttpClient is the real one. Every fetch is bounded: only
// http and https, a time-out to connect and one for the whole exchange, a cap on the body, and a
// cancel flag that the caller may raise from another thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class HttpStatus
{
    Ok,             // a 2xx answer whose whole body was taken
    BadUrl,         // not an http or https address, or one with bytes an address cannot hold
    Failed,         // no connection, a broken exchange, or an answer outside 2xx
    TooLarge,       // the body passed the cap
    TimedOut,       // connecting or the whole exchange took too long
    Cancelled,      // the cancel flag was raised, or the piece handler refused a piece
};

struct HttpRequest
{
    std::string url;
    // Extra header lines ("Name: value"); a line holding CR or LF is refused as a bad request.
    std::vector<std::string> headers;
    // Sent as a POST body when set.
    bool post = false;
    std::string postData;
    size_t maxBodyBytes = 1 << 20;
    uint32_t connectTimeoutMs = 10000;
    uint32_t totalTimeoutMs = 20000;
    // Raised by the caller to stop the exchange early; may be null.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse
{
    HttpStatus status = HttpStatus::Failed;
    long httpCode = 0;
    // The address the body came from, after redirects.
    std::string finalUrl;
    // The answer's Content-Type, as sent.
    std::string contentType;
    std::string error;
};

// Called with each piece of the body as it arrives; false stops the exchange (Cancelled).
using HttpPieceHandler = std::function<bool(std::span<const uint8_t>)>;

class IHttpClient
{
public:
    virtual ~IHttpClient() = default;
    // Fetches the address; the body goes piece by piece to the handler. Safe to call from any
    // thread, several at once.
    virtual HttpResponse Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece) = 0;
};

// Fetches the whole body into a string (the same bounds apply).
HttpResponse FetchBody(IHttpClient& client, const HttpRequest& request, std::string& body);

// True for an http:// or https:// address with a host and no blanks, control bytes or
// backslashes, compared without regard to the scheme's letter case.
bool IsWebAddress(std::string_view url);

class CCurlHttpClient : public IHttpClient
{
public:
    HttpResponse Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece) override;
};

// The client the program uses unless a test installs another; never null.
IHttpClient& DefaultHttpClient();
// Installs a client for the whole program (not owned; null goes back to the libcurl one).
void SetDefaultHttpClient(IHttpClient* client);

const char* HttpStatusText(HttpStatus status);
