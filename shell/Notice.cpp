// Notice downloads on their own threads, and the frame's side of a finished one.
#include "shell/Notice.h"

#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/GameApp.h"
#include "shell/GameRecords.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Fetches a room's notice on a thread per job, stores it in a local file and hands out its text
// once. Start checks the host, gives the job a serial and launches the thread; DownloadNotice
// fetches, checks the tag, writes the file and raises done. The thread then posts the serial, by
// which TakeNotice finds the job, reads the file and deletes it. The job list is guarded by
// m_lock, while a running thread and its owner signal each other through atomics.
constexpr std::string_view kNoticeTag = "<notify>";

void LogNotice(const std::string& text) { ZrlLogWrite(("notice: " + text).c_str()); }

bool IsHostByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool IsPort(std::string_view text)
{
    // Empty text fails too, so a host ending in a bare colon is refused.
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

}  // namespace

std::string BuildNoticePath(int32_t gameId) { return "/notify/game/" + std::to_string(gameId) + ".txt"; }

std::string BuildNoticeLocalFile(std::string_view tempDir, int32_t noticeId, int32_t gameId)
{
    return std::string(tempDir) + std::to_string(noticeId) + "_" + std::to_string(gameId) + ".txt";
}

std::string BuildNoticeUrl(std::string_view host, std::string_view path)
{
    return "http://" + std::string(host) + "/" + std::string(path);
}

// Works by allowed characters: a slash, an at sign or a blank is in neither accepted set, so the
// host cannot spill into another part of the URL built from it.
bool IsNoticeHost(std::string_view host)
{
    if (host.empty() || host.size() >= kNoticeHostBytes)
        return false;
    std::string_view name = host;
    std::string_view port;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        // At least two characters must stand between the brackets: "[::]" has its bracket at 3 and
        // passes, "[:]" has it at 2 and fails.
        if (close == std::string_view::npos || close < 3)
            return false;
        for (char c : host.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        }
        const std::string_view after = host.substr(close + 1);
        if (after.empty())
            return true;
        return after.front() == ':' && IsPort(after.substr(1));
    }
    // Splits at the first colon, so a second one lands in the port text and fails there: "a:80:90"
    // gives the port "80:90".
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!IsPort(port))
            return false;
    }
    if (name.empty() || name.front() == '-' || name.front() == '.')
        return false;
    for (char c : name) {
        if (!IsHostByte(c))
            return false;
    }
    return true;
}

bool HasNoticeTag(std::string_view body)
{
    if (body.size() < kNoticeTag.size())
        return false;
    for (size_t i = 0; i < kNoticeTag.size(); ++i) {
        // Only the body's byte is lowered, so kNoticeTag itself must stay in lower case.
        if (std::tolower(static_cast<unsigned char>(body[i])) != kNoticeTag[i])
            return false;
    }
    return true;
}

std::string CleanNoticeText(std::string_view raw)
{
    const size_t nul = raw.find('\0');
    if (nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    return std::string(GbkPrefix(raw, raw.size()));
}

std::string GetAdvertUrl(const CGameApp& app)
{
    std::string url = platform::GetProfileString("ADVERT", "WWW3", "", 260, app.GetGameIniPath());
    TrimSpacesInPlace(url);
    // A WWW3 of blanks alone is empty after trimming and falls through to the room's host.
    if (!url.empty())
        return url;
    const std::string host = app.GetRoom().AdvertHost();
    if (!IsNoticeHost(host)) {
        if (!host.empty())
            LogNotice("the room's advert host is not a plain host");
        return {};
    }
    return "http://" + host + "/advert/window/" + std::to_string(app.GetGameId()) + "/qz.htm";
}

std::string GetNoticeHost(const CGameApp& app) { return app.GetRoom().NoticeHost(); }

// Each early return leaves done at 0, which makes TakeNotice refuse the job. The flag is raised
// only after the rename, so whoever reads 1 knows the whole file had been put in place.
void DownloadNotice(NoticeJob& job, IHttpClient& client, const std::atomic<bool>* stop)
{
    HttpRequest request;
    request.url = BuildNoticeUrl(job.host, job.path);
    request.maxBodyBytes = kNoticeMaxBytes;
    request.connectTimeoutMs = kNoticeConnectTimeoutMs;
    request.totalTimeoutMs = kNoticeTotalTimeoutMs;
    request.cancel = stop;

    // The body is gathered in the pieces the file is written in; the tag is judged on the
    // first piece once it holds enough bytes (or the body ended).
    std::string body;
    bool tagChecked = false;
    bool tagMissing = false;
    const HttpResponse response = client.Fetch(request, [&](std::span<const uint8_t> piece) {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        // The tag has 8 bytes. With pieces of 5 and 5 bytes the first leaves the body at 5, too
        // short to judge; the second brings it to 10 and the check runs, once.
        if (!tagChecked && body.size() >= kNoticeTag.size()) {
            tagChecked = true;
            tagMissing = !HasNoticeTag(body);
        }
        return !tagMissing;
    });
    // A missing tag is tested before the status, because a transfer refused by the callback need
    // not end as Ok. The second half catches an Ok body under 8 bytes, which the callback never
    // judged.
    if (tagMissing || (response.status == HttpStatus::Ok && !HasNoticeTag(body))) {
        LogNotice("the body of " + request.url + " is not a notice");
        return;
    }
    if (response.status != HttpStatus::Ok) {
        LogNotice(request.url + ": " + HttpStatusText(response.status) + " " + response.error);
        return;
    }

    // Written beside the notice file and moved over it whole, so two downloads of the same
    // notice never interleave their pieces in one file.
    const std::string target = platform::NativePath(job.localFile);
    const std::string part = target + ".part" + std::to_string(job.serial);
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        if (!file) {
            LogNotice("cannot write " + part);
            return;
        }
        // A body of 2500 bytes goes out as 1023, 1023 and 454.
        for (size_t at = 0; at < body.size(); at += kNoticePieceBytes)
            file.write(body.data() + at, std::streamsize(std::min(kNoticePieceBytes, body.size() - at)));
        // Closed before the test, so that a failure while flushing the last bytes shows in the
        // stream's state, and before the rename moves the file.
        file.close();
        if (!file) {
            LogNotice("cannot write " + part);
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            return;
        }
    }
    // The error_code form reports a failed move without throwing; an exception leaving the
    // thread's function would end the program.
    std::error_code error;
    std::filesystem::rename(part, target, error);
    if (error) {
        LogNotice("cannot move the notice to " + target + ": " + error.message());
        std::filesystem::remove(part, error);
        return;
    }
    job.done.store(1);
}

// One job with its thread and flags. The thread keeps a raw pointer to the entry, so it sits on
// the heap, where a growing m_jobs does not move it, and may be freed only after the join. The
// atomics cross between threads; taken and answered are touched under m_lock.
struct CNoticeDownloader::Entry
{
    std::unique_ptr<NoticeJob> job;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    bool taken = false;
    // The frame has had the job's done message: nothing will ask for the job again.
    bool answered = false;
};

CNoticeDownloader::CNoticeDownloader(IHttpClient* client) : m_client(client) {}

CNoticeDownloader::~CNoticeDownloader()
{
    // Cancelling first lets the joins wait for stopped transfers instead of full ones. Without the
    // joins, destroying a joinable std::thread would terminate the program.
    CancelAll();
    JoinAll();
}

// Copies what the job needs out of the application here, so the download thread never touches the
// application object.
uint64_t CNoticeDownloader::Start(CGameApp& app, platform::TargetHandle window)
{
    auto job = std::make_unique<NoticeJob>();
    job->window = window;
    job->host = app.GetRoom().NoticeHost();
    job->path = BuildNoticePath(app.GetGameId());
    job->localFile = BuildNoticeLocalFile(app.GetTempDir(), app.GetNoticeId(), app.GetGameId());
    return Start(std::move(job));
}

uint64_t CNoticeDownloader::Start(std::unique_ptr<NoticeJob> job)
{
    if (!job || !IsNoticeHost(job->host)) {
        LogNotice("the room names no usable notice host; nothing is fetched");
        // 0 cannot be mistaken for a job, since serials start at 1.
        return 0;
    }
    // Must come before the guard: ReapFinished takes m_lock itself, and std::mutex cannot be
    // locked twice by one thread.
    ReapFinished();
    std::lock_guard guard(m_lock);
    auto entry = std::make_unique<Entry>();
    job->serial = m_nextSerial++;
    entry->job = std::move(job);
    Entry* raw = entry.get();
    IHttpClient& client = m_client ? *m_client : DefaultHttpClient();
    const uint64_t serial = raw->job->serial;
    // m_lock is held until the entry is listed, so a TakeNotice for a very quick download waits
    // and then finds its job.
    raw->thread = std::thread([raw, &client] {
        DownloadNotice(*raw->job, client, &raw->stop);
        // Posted only while the frame's target exists; a post to a gone target fails quietly.
        platform::PostMessage(raw->job->window, kNoticeDoneMessage, raw->job->serial, 0);
        // Set as the thread's last step, so a join made after seeing it waits hardly at all.
        raw->finished.store(true);
    });
    m_jobs.push_back(std::move(entry));
    return serial;
}

bool CNoticeDownloader::TakeNotice(const platform::Message& message, std::string& text)
{
    text.clear();
    std::string localFile;
    {
        std::lock_guard guard(m_lock);
        Entry* found = nullptr;
        for (const auto& entry : m_jobs) {
            if (entry->job->serial == message.wParam)
                found = entry.get();
        }
        // Marked even when the job is refused below, so failed and cancelled jobs can be reaped as
        // well.
        if (found)
            found->answered = true;
        if (!found || found->taken || found->job->done.load() != 1 || found->job->cancel.load() != 0)
            return false;
        // Claimed under the lock, so a repeated done message delivers nothing; the file is then
        // read without holding the lock.
        found->taken = true;
        localFile = found->job->localFile;
    }
    const std::string path = platform::NativePath(localFile);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        LogNotice("the notice file " + path + " is gone");
        return false;
    }
    std::string raw(kNoticeMaxBytes, '\0');
    file.read(raw.data(), std::streamsize(raw.size()));
    // Cuts the full-size buffer to the bytes really read: a 700-byte file leaves 700.
    raw.resize(size_t(file.gcount()));
    file.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    text = CleanNoticeText(raw);
    return !text.empty();
}

// The two flags serve different readers: cancel makes TakeNotice refuse a result already written,
// stop is what the HTTP request watches. Jobs started later are not affected.
void CNoticeDownloader::CancelAll()
{
    std::lock_guard guard(m_lock);
    for (const auto& entry : m_jobs) {
        entry->job->cancel.store(1);
        entry->stop.store(true);
    }
}

// Collects the threads under the lock but joins them outside it, so JobCount or FindJob is not
// blocked for the length of a download. A joined thread is no longer joinable, so a second call
// skips it.
void CNoticeDownloader::JoinAll()
{
    std::vector<std::thread*> threads;
    {
        std::lock_guard guard(m_lock);
        for (const auto& entry : m_jobs) {
            if (entry->thread.joinable())
                threads.push_back(&entry->thread);
        }
    }
    // Entries are only added or removed on the owner's thread, so the pointers stay valid.
    for (std::thread* thread : threads)
        thread->join();
}

void CNoticeDownloader::ReapFinished()
{
    // A job whose thread has ended and whose done message the frame has had is freed; the others
    // stay until then, or the message would find no job.
    std::lock_guard guard(m_lock);
    std::erase_if(m_jobs, [](const std::unique_ptr<Entry>& entry) {
        if (!entry->finished.load())
            return false;
        if (entry->thread.joinable())
            entry->thread.join();
        // A finished job still awaiting its message is joined now but kept; the joinable test lets
        // the next pass skip that join.
        return entry->answered;
    });
}

size_t CNoticeDownloader::JobCount() const
{
    std::lock_guard guard(m_lock);
    return m_jobs.size();
}

// The pointer is good only while the job is listed; a later Start may reap it.
const NoticeJob* CNoticeDownloader::FindJob(uint64_t serial) const
{
    std::lock_guard guard(m_lock);
    for (const auto& entry : m_jobs) {
        if (entry->job->serial == serial)
            return entry->job.get();
    }
    return nullptr;
}
