// The room's notice text: downloaded over HTTP when the game is entered and again at the room's
// notice interval, each download on a short-lived thread of its own with one NoticeJob record,
// and handed to the chat pane once the frame hears that the job is done. The downloader owns
// every job and joins every thread before a job is freed, so no thread outlives its record.
#pragma once

#include "platform/MessageQueue.h"
#include "shell/HttpClient.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CGameApp;

// The frame's message for a finished download; wParam is the job's serial.
constexpr uint32_t kNoticeDoneMessage = 0x9054;
// A notice body is read in pieces of this size; the first must begin with the notice tag.
constexpr size_t kNoticePieceBytes = 1023;
// The most of a notice that is taken; a longer body is dropped whole.
constexpr size_t kNoticeMaxBytes = 64 * 1024;
constexpr uint32_t kNoticeConnectTimeoutMs = 10000;
constexpr uint32_t kNoticeTotalTimeoutMs = 30000;
constexpr size_t kNoticeHostBytes = 64;
constexpr size_t kNoticePathBytes = 260;

struct NoticeJob
{
    platform::TargetHandle window = 0;  // the main frame; receives the done message
    std::atomic<int32_t> cancel{0};     // nonzero: the frame ignores the result
    std::atomic<int32_t> done{0};       // 1 once a complete notice was written
    std::string host;                   // the room's notice host
    std::string path;                   // "/notify/game/%d.txt"
    std::string localFile;              // "%s%d_%d.txt" in the program's temp folder
    uint64_t serial = 0;                // names the job in the done message
};

// "/notify/game/%d.txt".
std::string BuildNoticePath(int32_t gameId);
// "%s%d_%d.txt" of the temp folder, the room's notice id and the game id.
std::string BuildNoticeLocalFile(std::string_view tempDir, int32_t noticeId, int32_t gameId);
// The scheme, the host, a "/" and the path (which begins with "/" itself).
std::string BuildNoticeUrl(std::string_view host, std::string_view path);
// A host name, IPv4 or bracketed IPv6 address with an optional port; nothing that could
// carry a path, credentials or a second address.
bool IsNoticeHost(std::string_view host);
// True when the body begins with "<notify>", in any letter case.
bool HasNoticeTag(std::string_view body);
// A downloaded notice as the chat may show it: up to the first NUL byte and never ending in
// half a GBK character.
std::string CleanNoticeText(std::string_view raw);

// The advert page: [ADVERT] WWW3 of the program's ini file (at most 259 bytes, blanks
// trimmed), else "/advert/window/%d/qz.htm" with the game id on the room's advert host; empty
// when neither gives a usable address.
std::string GetAdvertUrl(const CGameApp& app);
// The room's notice host.
std::string GetNoticeHost(const CGameApp& app);

// The download thread's work on one job: fetch, check the tag, write the local file, set done.
// It posts nothing; the downloader does that once this returns. Raising stop ends it early.
void DownloadNotice(NoticeJob& job, IHttpClient& client, const std::atomic<bool>* stop = nullptr);

class CNoticeDownloader
{
public:
    // The client is not owned; null means the program's default client.
    explicit CNoticeDownloader(IHttpClient* client = nullptr);
    ~CNoticeDownloader();
    CNoticeDownloader(const CNoticeDownloader&) = delete;
    CNoticeDownloader& operator=(const CNoticeDownloader&) = delete;

    // Makes one job from the application's room and hand-over data and starts its thread; the
    // job's serial, or 0 when the room names no usable notice host (logged, nothing started).
    uint64_t Start(CGameApp& app, platform::TargetHandle window);
    // Starts a job made by the caller (tests, and Start itself).
    uint64_t Start(std::unique_ptr<NoticeJob> job);
    // The done message: true with the notice text when that job wrote a complete notice and
    // was not cancelled. The local file is read and deleted; a job is shown at most once.
    bool TakeNotice(const platform::Message& message, std::string& text);
    // Marks every job cancelled and stops their transfers early.
    void CancelAll();
    // Waits for every download thread to end (the jobs stay).
    void JoinAll();
    size_t JobCount() const;
    const NoticeJob* FindJob(uint64_t serial) const;

private:
    struct Entry;
    void ReapFinished();

    IHttpClient* m_client;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Entry>> m_jobs;
    uint64_t m_nextSerial = 1;
};
