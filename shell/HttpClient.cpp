// The libcurl client behind IHttpClient, and the checks every address passes first.
#include "shell/HttpClient.h"


#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Null means that no client is installed and DefaultHttpClient falls back to the libcurl one.
// Atomic because fetching threads may read it while another thread installs a client.
std::atomic<IHttpClient*> g_installedClient{nullptr};

void EnsureCurlReady()
{
    // Fetches may start on several threads at once; call_once makes the late ones wait until
    // libcurl's global set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The casts are needed because tolower is undefined for negative values, which a plain
        // char above 0x7F can be.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Bytes above 0x7F (a GBK page name, say) go out percent-encoded, as a browser sends them.
std::string EncodeHighBytes(std::string_view url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            out += '%';
            // The high half goes first: byte 0xC4 gives 0xC4 >> 4 = 12 and 0xC4 & 15 = 4, so
            // "%C4".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The state of one Fetch, shared with both libcurl callbacks through their user pointer. It lives
// on Fetch's stack for the whole transfer, and the two flags keep the reason for a stop, which
// libcurl's own code does not tell.
struct Transfer
{
    const HttpRequest* request = nullptr;
    const HttpPieceHandler* onPiece = nullptr;
    size_t received = 0;
    bool tooLarge = false;
    bool refused = false;
};

size_t OnBodyPiece(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Compares with the room left rather than adding, so the sum cannot overflow; the min keeps
    // the subtraction from wrapping. With a cap of 1000 and 900 received, a piece of 100 is taken
    // and one of 101 stops the transfer.
    if (length > transfer.request->maxBodyBytes - std::min(transfer.received, transfer.request->maxBodyBytes)) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.received += length;
    // An empty handler is allowed: the body is then counted against the cap and dropped.
    if (*transfer.onPiece &&
        !(*transfer.onPiece)(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), length))) {
        transfer.refused = true;
        // Returning a count other than the piece's length makes libcurl break off with a write
        // error.
        return 0;
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& transfer = *static_cast<Transfer*>(user);
    const std::atomic<bool>* cancel = transfer.request->cancel;
    // A nonzero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which Fetch
    // reports as Cancelled.
    return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

bool IsWebAddress(std::string_view url)
{
    size_t hostStart = 0;
    if (StartsWithNoCase(url, "http://"))
        hostStart = 7;
    else if (StartsWithNoCase(url, "https://"))
        hostStart = 8;
    else
        return false;
    for (char c : url) {
        // Bytes above 0x7F pass this check; Fetch percent-encodes them before the address reaches
        // libcurl.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '\\')
            return false;
    }
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    const std::string_view host = url.substr(hostStart, hostEnd == std::string_view::npos ? url.npos : hostEnd - hostStart);
    return !host.empty() && host.find_first_not_of(":@.[]") != std::string_view::npos;
}

HttpResponse FetchBody(IHttpClient& client, const HttpRequest& request, std::string& body)
{
    // Cleared before the fetch, so old content never mixes with new. After a failure the string
    // may hold the pieces that came before it, so callers go by the status.
    body.clear();
    return client.Fetch(request, [&body](std::span<const uint8_t> piece) {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return true;
    });
}

HttpResponse CCurlHttpClient::Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece)
{
    HttpResponse response;
    if (!IsWebAddress(request.url)) {
        response.status = HttpStatus::BadUrl;
        response.error = "not an http or https address";
        return response;
    }
    for (const std::string& header : request.headers) {
        // A CR or LF inside a line would start a further header of its own, so the whole request
        // is refused before anything is sent.
        if (header.find_first_of("\r\n") != std::string::npos || header.find(':') == std::string::npos) {
            response.status = HttpStatus::BadUrl;
            response.error = "a header line is malformed";
            return response;
        }
    }
    EnsureCurlReady();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        response.error = "no transfer handle";
        return response;
    }
    struct curl_slist* headerList = nullptr;
    for (const std::string& header : request.headers)
        headerList = curl_slist_append(headerList, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList, &curl_slist_free_all);

    Transfer transfer;
    transfer.request = &request;
    transfer.onPiece = &onPiece;
    const std::string url = EncodeHighBytes(request.url);
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // IsWebAddress saw only the first address; this holds redirects to the same two schemes.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its time-outs, which would not work with fetches on
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // An answer of 400 or above ends with an error code, so the text of an error page is not
    // passed to the piece handler as if it were content.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // The loopback is never reached through a configured proxy.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBodyPiece);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only when this is 0; without it the cancel flag would
    // have no effect.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (headerList)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    if (request.post) {
        // The explicit size lets the data hold zero bytes. libcurl does not copy the data set by
        // CURLOPT_POSTFIELDS, so the request must stay unchanged until the transfer ends.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postData.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.postData.data());
    }

    const CURLcode code = curl_easy_perform(handle);
    // Read whatever the result was, so a failed response can still carry its code and final
    // address. The strings below belong to the handle and are copied before it is freed.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.httpCode);
    char* finalUrl = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl)
        response.finalUrl = finalUrl;
    char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = contentType;

    // The flags come before the libcurl code, because a passed cap and a refused piece both end in
    // the same write error.
    if (transfer.tooLarge) {
        response.status = HttpStatus::TooLarge;
        response.error = "the body passed its cap";
    } else if (transfer.refused || code == CURLE_ABORTED_BY_CALLBACK) {
        response.status = HttpStatus::Cancelled;
        response.error = "stopped by the caller";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        response.status = HttpStatus::TimedOut;
        response.error = curl_easy_strerror(code);
    } else if (code != CURLE_OK) {
        response.status = HttpStatus::Failed;
        response.error = curl_easy_strerror(code);
    } else if (response.httpCode < 200 || response.httpCode > 299) {
        // Reached by answers below 400 that libcurl counts as success, such as 304.
        response.status = HttpStatus::Failed;
        response.error = "answer " + std::to_string(response.httpCode);
    } else {
        response.status = HttpStatus::Ok;
    }
    return response;
}

IHttpClient& DefaultHttpClient()
{
    static CCurlHttpClient curlClient;
    // Callers receive a plain reference, so an installed client must outlive every fetch begun
    // through it, even after another has been installed.
    IHttpClient* installed = g_installedClient.load();
    return installed ? *installed : curlClient;
}

void SetDefaultHttpClient(IHttpClient* client) { g_installedClient.store(client); }

const char* HttpStatusText(HttpStatus status)
{
    switch (status) {
    case HttpStatus::Ok:
        return "ok";
    case HttpStatus::BadUrl:
        return "bad address";
    case HttpStatus::Failed:
        return "failed";
    case HttpStatus::TooLarge:
        return "body too large";
    case HttpStatus::TimedOut:
        return "timed out";
    case HttpStatus::Cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new status lacks its text.
    return "unknown";
}
