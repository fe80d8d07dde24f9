// The page browser: fetching on a worker thread, decoding, showing, and clicks.
#include "shell/FixHtmlView.h"

#include "comm/ZrlLog.h"
#include "platform/Gbk.h"
#include "platform/Process.h"

#include <QMetaObject>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cctype>

struct CFixHtmlView::Load
{
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
};

namespace {

std::string Lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool LooksLikeHtml(std::string_view body, std::string_view contentType)
{
    const std::string type = Lowered(contentType);
    if (type.find("text/html") != std::string::npos)
        return true;
    if (!type.empty())
        return false;
    const std::string head = Lowered(body.substr(0, 512));
    return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos ||
           head.find("<body") != std::string::npos;
}

}  // namespace

CFixHtmlView::CFixHtmlView(QWidget* parent, IHttpClient* client) : QTextBrowser(parent), m_client(client)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, &CFixHtmlView::OnLinkClicked);
}

CFixHtmlView::~CFixHtmlView()
{
    // Every fetch ends before the view goes; a result posted meanwhile dies with the view.
    for (auto& load : m_loads)
        load->stop.store(true);
    for (auto& load : m_loads) {
        if (load->thread.joinable())
            load->thread.join();
    }
}

QString CFixHtmlView::DecodePage(std::string_view body, std::string_view contentType)
{
    const std::string type = Lowered(contentType);
    const std::string head = Lowered(body.substr(0, 2048));
    const bool utf8 = type.find("charset=utf-8") != std::string::npos ||
                      (type.find("charset=") == std::string::npos &&
                       (head.find("charset=utf-8") != std::string::npos ||
                        head.find("charset=\"utf-8\"") != std::string::npos));
    // A NUL ends the text, as it would have in the page's original reader.
    const size_t nul = body.find('\0');
    if (nul != std::string_view::npos)
        body = body.substr(0, nul);
    if (utf8)
        return QString::fromUtf8(body.data(), qsizetype(body.size()));
    return QString::fromStdString(platform::GbkToUtf8(body));
}

void CFixHtmlView::Navigate2(const std::string& url, uint32_t, const std::string&, const std::string& headers,
                             const std::string& postData, size_t postLength)
{
    bool cancel = false;
    OnBeforeNavigate2(url, cancel);
    if (cancel)
        return;
    Stop();
    ReapLoads();

    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = kHtmlPageMaxBytes;
    request.connectTimeoutMs = kHtmlConnectTimeoutMs;
    request.totalTimeoutMs = kHtmlTotalTimeoutMs;
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        if (end > start)
            request.headers.push_back(headers.substr(start, end - start));
        start = end + 2;
    }
    if (!postData.empty()) {
        request.post = true;
        request.postData = postData.substr(0, postLength ? std::min(postLength, postData.size()) : postData.size());
    }

    m_locationUrl = url;
    m_busy = true;
    const uint64_t serial = ++m_loadSerial;
    auto load = std::make_unique<Load>();
    Load* raw = load.get();
    IHttpClient& client = m_client ? *m_client : DefaultHttpClient();
    raw->thread = std::thread([this, raw, serial, &client, request = std::move(request)]() mutable {
        request.cancel = &raw->stop;
        std::string body;
        HttpResponse response = FetchBody(client, request, body);
        if (!raw->stop.load()) {
            QMetaObject::invokeMethod(
                this,
                [this, serial, response = std::move(response), body = std::move(body)]() mutable {
                    OnLoaded(serial, std::move(response), std::move(body));
                },
                Qt::QueuedConnection);
        }
        raw->finished.store(true);
    });
    m_loads.push_back(std::move(load));
}

void CFixHtmlView::Stop()
{
    for (auto& load : m_loads)
        load->stop.store(true);
    if (m_busy) {
        m_busy = false;
        ++m_loadSerial;  // a result still on its way is for an old page
    }
}

void CFixHtmlView::OnLoaded(uint64_t serial, HttpResponse response, std::string body)
{
    ReapLoads();
    if (serial != m_loadSerial)
        return;
    m_busy = false;
    if (response.status != HttpStatus::Ok) {
        ZrlLogWrite(("page " + m_locationUrl + ": " + HttpStatusText(response.status) + " " + response.error).c_str());
        clear();
        OnDocumentComplete(m_locationUrl, false);
        return;
    }
    const QString text = DecodePage(body, response.contentType);
    if (LooksLikeHtml(body, response.contentType))
        setHtml(text);
    else
        setPlainText(text);
    OnDocumentComplete(m_locationUrl, true);
}

void CFixHtmlView::ReapLoads()
{
    std::erase_if(m_loads, [](const std::unique_ptr<Load>& load) {
        if (!load->finished.load())
            return false;
        load->thread.join();
        return true;
    });
}

void CFixHtmlView::OnBeforeNavigate2(const std::string&, bool&) {}

void CFixHtmlView::OnDocumentComplete(const std::string&, bool) {}

QVariant CFixHtmlView::loadResource(int, const QUrl&) { return {}; }

void CFixHtmlView::OnLinkClicked(const QUrl& link)
{
    const QUrl resolved = m_locationUrl.empty() ? link : QUrl(QString::fromStdString(platform::GbkToUtf8(m_locationUrl))).resolved(link);
    const std::string url = platform::Utf8ToGbk(resolved.toString().toStdString());
    bool cancel = false;
    OnBeforeNavigate2(url, cancel);
    if (cancel)
        return;
    if (m_linkHandler)
        m_linkHandler(url);
    else if (!platform::OpenUrl(url))
        ZrlLogWrite(("link not opened: " + url).c_str());
}
