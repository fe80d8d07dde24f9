// Opening a web address in the desktop's browser on a short-lived thread, so a slow opener
// never holds the UI thread: the status dialog says what is being opened, the thread starts the
// browser and posts the URL record back to the main window, which frees it and hides the text.
#pragma once

#include "platform/MessageQueue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CGameApp;

// The frame's message once the browser was started; the payload is the OpenUrlParam.
constexpr uint32_t kUrlOpenedMessage = 0x9056;
// A URL longer than this many bytes is cut.
constexpr size_t kOpenUrlMaxBytes = 259;
// How much of the URL the status text shows, and for how long.
constexpr size_t kOpenUrlStatusBytes = 32;
constexpr int kOpenUrlStatusSeconds = 20;

struct OpenUrlParam
{
    platform::TargetHandle window = 0;  // the main window, or 0 when there is none
    std::string url;
    bool opened = false;  // the opener accepted the address
};

// "正在打开%s..." with the first 32 bytes of the URL (cut on a character boundary).
std::string OpeningStatusText(std::string_view url);

class CLinkOpener
{
public:
    // Starts the browser for an address; false when it refused it. Runs on the thread.
    using Opener = std::function<bool(const std::string& url)>;

    // Without an opener, the platform's (http and https only).
    explicit CLinkOpener(Opener opener = {});
    ~CLinkOpener();
    CLinkOpener(const CLinkOpener&) = delete;
    CLinkOpener& operator=(const CLinkOpener&) = delete;

    // Shows the status text (with the wait cursor while it is set up), makes the parameter
    // record and starts the thread. An empty URL does nothing.
    void OpenUrl(CGameApp& app, platform::TargetHandle window, std::string_view url);
    // The main window's side: frees the record and hides the status text. True when the
    // message carried a record of ours.
    static bool OnUrlOpened(CGameApp& app, platform::Message& message);
    // Waits for every link thread to end.
    void JoinAll();

private:
    void ReapFinished();

    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    Opener m_opener;
    std::mutex m_lock;
    std::vector<Worker> m_workers;
};

// The program's one link opener (the chat's links, the more-skins page, the rules page).
CLinkOpener& GetLinkOpener();
