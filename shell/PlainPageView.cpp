// The plain-text page view: fetching on a worker thread, decoding, showing, and clicks.
#include "shell/PlainPageView.h"

#include "comm/ZrlLog.h"
#include "platform/Gbk.h"

#include <QMetaObject>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cctype>

// Fetches a page on a worker thread and shows it as rich or plain text. Load stops earlier
// fetches, takes a new serial and starts a thread, which queues OnLoaded to the view's thread; a
// result whose serial is no longer current is dropped there. Each thread has one of these records,
// reads it through a raw pointer, and so must be joined before the record leaves m_loads. The
// view's other state is plain data, used on the view's own thread.
struct CPlainPageView::Fetch
{
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
};

namespace {

std::string Lowered(std::string_view text)
{
    std::string out(text);
    // Taken as unsigned char because tolower is undefined for negative values, which GBK bytes can
    // give as plain char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A stated content type settles it, so text/plain stays plain even if the body holds "<html". Only
// without a type are the first 512 bytes searched.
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

CPlainPageView::CPlainPageView(Owner owner, IHttpClient* client, QWidget* parent)
    : QTextBrowser(parent), m_owner(std::move(owner)), m_client(client)
{
    // With this off, a click only emits anchorClicked; otherwise the browser would follow the link
    // itself and bypass the owner.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QTextBrowser::anchorClicked, this, &CPlainPageView::OnLinkClicked);
}

CPlainPageView::~CPlainPageView()
{
    // Every fetch ends before the view goes; a result posted meanwhile dies with the view.
    for (auto& load : m_loads)
        load->stop.store(true);
    // Joined only after every stop flag is up, so the fetches wind down together, not one after
    // another.
    for (auto& load : m_loads) {
        if (load->thread.joinable())
            load->thread.join();
    }
}

QString CPlainPageView::DecodePage(std::string_view body, std::string_view contentType)
{
    const std::string type = Lowered(contentType);
    const std::string head = Lowered(body.substr(0, 2048));
    // A charset in the content type outranks the page's own: with "charset=gbk" there, a UTF-8
    // mark in the first 2048 bytes is ignored.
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

void CPlainPageView::Load(HttpRequest request)
{
    Stop();
    ReapLoads();
    request.maxBodyBytes = kHtmlPageMaxBytes;
    request.connectTimeoutMs = kHtmlConnectTimeoutMs;
    request.totalTimeoutMs = kHtmlTotalTimeoutMs;
    m_url = request.url;
    m_busy = true;
    // If load 4 is still busy, Stop has made the serial 5 and this makes it 6, so a late result
    // for 4 no longer matches.
    const uint64_t serial = ++m_loadSerial;
    auto load = std::make_unique<Fetch>();
    Fetch* raw = load.get();
    IHttpClient& client = m_client ? *m_client : DefaultHttpClient();
    raw->thread = std::thread([this, raw, serial, &client, request = std::move(request)]() mutable {
        // Points into the heap record, so Stop and the destructor can reach the running request.
        request.cancel = &raw->stop;
        std::string body;
        HttpResponse response = FetchBody(client, request, body);
        if (!raw->stop.load()) {
            // Widgets may be touched only on their own thread, so the result is queued there, and
            // Qt discards the call if the view is destroyed first.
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

// Does not wait: the threads end by themselves and are joined by a later ReapLoads. The stop flag
// alone is not enough, as a worker may already have queued its result; the new serial voids that
// one.
void CPlainPageView::Stop()
{
    for (auto& load : m_loads)
        load->stop.store(true);
    if (m_busy) {
        m_busy = false;
        ++m_loadSerial;  // a result still on its way is for an old page
    }
}

void CPlainPageView::OnLoaded(uint64_t serial, HttpResponse response, std::string body)
{
    // Runs before the serial check, so stale results also clear ended threads. The posting worker
    // may not have set finished yet; its record then waits for the next pass.
    ReapLoads();
    if (serial != m_loadSerial)
        return;
    m_busy = false;
    if (response.status != HttpStatus::Ok) {
        ZrlLogWrite(("page " + m_url + ": " + HttpStatusText(response.status) + " " + response.error).c_str());
        clear();
        if (m_owner.loaded)
            m_owner.loaded(false);
        return;
    }
    const QString text = DecodePage(body, response.contentType);
    if (LooksLikeHtml(body, response.contentType))
        setHtml(text);
    else
        setPlainText(text);
    if (m_owner.loaded)
        m_owner.loaded(true);
}

void CPlainPageView::ReapLoads()
{
    std::erase_if(m_loads, [](const std::unique_ptr<Fetch>& load) {
        if (!load->finished.load())
            return false;
        load->thread.join();
        return true;
    });
}

QVariant CPlainPageView::loadResource(int, const QUrl&) { return {}; }

void CPlainPageView::OnLinkClicked(const QUrl& link)
{
    // Makes a relative link whole: on page a/b/1.htm, "2.htm" becomes a/b/2.htm. The stored
    // address is GBK, hence the conversion before QUrl and back for the owner.
    const QUrl resolved = m_url.empty() ? link : QUrl(QString::fromStdString(platform::GbkToUtf8(m_url))).resolved(link);
    if (m_owner.linkClicked)
        m_owner.linkClicked(platform::Utf8ToGbk(resolved.toString().toStdString()));
}
