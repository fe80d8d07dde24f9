// Notice downloads with a fake HTTP client: the tag in any case, long notices in several
// pieces, hostile bodies, the room's host checked, the done message and its one-time use, and
// cancelled jobs ignored. Links: the record travels to the window and back.
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "shell/GameApp.h"
#include "shell/HttpClient.h"
#include "shell/LinkOpener.h"
#include "shell/Notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Hands out a fixed body in pieces of a given size, recording the addresses asked for.
class CFakeHttpClient : public IHttpClient
{
public:
    std::string body;
    // Tests lower this to split the body at awkward places.
    size_t pieceBytes = 100;
    // Any value but Ok is returned at once, without handing out the body.
    HttpStatus status = HttpStatus::Ok;

    HttpResponse Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece) override
    {
        {
            // Fetch runs on the downloader's threads. Tests read the list without the lock, but
            // after the threads are joined or when none was started.
            std::lock_guard guard(m_lock);
            urls.push_back(request.url);
        }
        HttpResponse response;
        response.status = status;
        if (status != HttpStatus::Ok)
            return response;
        for (size_t at = 0; at < body.size(); at += pieceBytes) {
            // Compares what is left of the body with what is left of the cap; the min keeps the
            // unsigned subtraction from wrapping. A body one byte above the cap already fails at
            // position 0, so no piece is handed out, while one of exactly the cap goes through.
            if (body.size() - at > request.maxBodyBytes - std::min(at, request.maxBodyBytes)) {
                response.status = HttpStatus::TooLarge;
                return response;
            }
            const auto* data = reinterpret_cast<const uint8_t*>(body.data() + at);
            // The last piece is shortened to what remains, and an empty handler is passed over.
            if (onPiece && !onPiece({data, std::min(pieceBytes, body.size() - at)})) {
                response.status = HttpStatus::Cancelled;
                return response;
            }
        }
        return response;
    }
    std::vector<std::string> urls;

private:
    std::mutex m_lock;
};

// Gives each test its own program directory and a message target that stands in for the game
// window. Worker threads post to the target's handle; the handler runs on the test's thread when
// Pump dispatches, so the recording vectors need no lock.
class WebNotice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep tests apart, also when they run in
        // parallel.
        m_dir = std::filesystem::temp_directory_path() /
                ("web_notice_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        platform::SetProgramDir(m_dir.string() + "/");
        m_target = std::make_unique<platform::MessageTarget>([this](platform::Message& message) {
            received.push_back(message.wParam);
            numbers.push_back(message.number);
            // Null for messages that carry no link record, such as the notice's done message.
            if (auto* param = message.PayloadAs<OpenUrlParam>())
                openedUrls.push_back(param->url);
            return 0;
        });
    }
    void TearDown() override
    {
        // Has to come before the target goes, so that queued messages still find it.
        Pump();  // nothing of this test is left queued for the next
        m_target.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Builds a job as for notice 3 of game 12. The backslash in the local name is turned into a
    // folder on disk, where LocalFileExists looks for it.
    std::unique_ptr<NoticeJob> MakeJob(std::string host = "notice.example.org")
    {
        auto job = std::make_unique<NoticeJob>();
        job->window = m_target->Handle();
        job->host = std::move(host);
        job->path = BuildNoticePath(12);
        job->localFile = "temp\\3_12.txt";
        // Made here so that a missing folder cannot be the reason why no file appears.
        std::filesystem::create_directories(m_dir / "temp");
        return job;
    }
    // Empties this thread's queue without waiting. Call JoinAll first when a download's message is
    // expected, or it may not have been posted yet.
    void Pump()
    {
        platform::Message message;
        while (platform::MessageQueue::Current().Peek(message))
            platform::DispatchMessage(message);
    }
    bool LocalFileExists() const { return std::filesystem::exists(m_dir / "temp" / "3_12.txt"); }

    std::filesystem::path m_dir;
    std::unique_ptr<platform::MessageTarget> m_target;
    // The wParam of each message in order of arrival; for a finished notice it is the job's
    // serial.
    std::vector<uint64_t> received;
    std::vector<uint32_t> numbers;
    std::vector<std::string> openedUrls;
};

}  // namespace

TEST_F(WebNotice, BuildsThePathFileAndUrlOfTheRoom)
{
    EXPECT_EQ(BuildNoticePath(12), "/notify/game/12.txt");
    EXPECT_EQ(BuildNoticeLocalFile("C:/x/temp\\", 3, 12), "C:/x/temp\\3_12.txt");
    // The address joins host and path with a slash of its own, and the path already begins with
    // one, hence the two.
    EXPECT_EQ(BuildNoticeUrl("n.example.org", "/notify/game/12.txt"), "http://n.example.org//notify/game/12.txt");
}

TEST_F(WebNotice, ALongNoticeInCapitalsIsWrittenInPiecesAndShownWhole)
{
    CFakeHttpClient client;
    // 8 + 3000 + 10 bytes make 3018, so pieces of 7 give 432 of them, the last a single byte.
    client.body = "<NOTIFY>" + std::string(3000, 'a') + "<c=255>end";
    client.pieceBytes = 7;  // the tag arrives split over two pieces
    CNoticeDownloader downloader(&client);
    const uint64_t serial = downloader.Start(MakeJob());
    // Zero is what Start returns for a job it refuses.
    ASSERT_NE(serial, 0u);
    downloader.JoinAll();
    Pump();
    ASSERT_EQ(received, std::vector<uint64_t>{serial});
    EXPECT_EQ(numbers.front(), kNoticeDoneMessage);
    EXPECT_EQ(client.urls.front(), "http://notice.example.org//notify/game/12.txt");
    platform::Message done;
    // The serial alone leads TakeNotice to the job, so a message made by hand does.
    done.wParam = serial;
    std::string text;
    ASSERT_TRUE(downloader.TakeNotice(done, text));
    EXPECT_EQ(text, client.body);
    // TakeNotice removes the file once its text has been read.
    EXPECT_FALSE(LocalFileExists());
    // A second message for the same job shows nothing.
    EXPECT_FALSE(downloader.TakeNotice(done, text));
}

TEST_F(WebNotice, BodiesThatAreNoNoticeShowNothing)
{
    struct Case
    {
        std::string body;
        HttpStatus status;
    };
    // In turn: nothing, a tag cut short, a tag that is not at the start, binary bytes before the
    // tag, a body 8 bytes above the cap, and two good bodies whose transfer failed. The binary one
    // needs its length given, as its first byte is zero and would otherwise end the string.
    const Case cases[] = {
        {"", HttpStatus::Ok},
        {"<notif", HttpStatus::Ok},
        {"<html><notify>", HttpStatus::Ok},
        {std::string("\x00\x01\xff\xfe<notify>", 12), HttpStatus::Ok},
        {"<notify>" + std::string(kNoticeMaxBytes, 'b'), HttpStatus::Ok},
        {"<notify>fine", HttpStatus::Failed},
        {"<notify>fine", HttpStatus::TimedOut},
    };
    for (const Case& c : cases) {
        CFakeHttpClient client;
        client.body = c.body;
        client.status = c.status;
        CNoticeDownloader downloader(&client);
        const uint64_t serial = downloader.Start(MakeJob());
        downloader.JoinAll();
        Pump();
        // The job stays on record after a failure, and the next line dereferences it.
        ASSERT_NE(downloader.FindJob(serial), nullptr);
        EXPECT_EQ(downloader.FindJob(serial)->done.load(), 0) << c.body.size();
        platform::Message done;
        done.wParam = serial;
        std::string text;
        EXPECT_FALSE(downloader.TakeNotice(done, text));
        EXPECT_FALSE(LocalFileExists());
    }
}

TEST_F(WebNotice, BinaryAndBrokenGbkAreCutToWhatTheChatCanShow)
{
    CFakeHttpClient client;
    // 10 bytes of text, the zero byte and 6 more make 17; the count carries the text past the
    // zero.
    client.body = std::string("<notify>ok\x00hidden", 17);
    CNoticeDownloader downloader(&client);
    uint64_t serial = downloader.Start(MakeJob());
    downloader.JoinAll();
    platform::Message done;
    done.wParam = serial;
    std::string text;
    ASSERT_TRUE(downloader.TakeNotice(done, text));
    EXPECT_EQ(text, "<notify>ok");
    // C4 E3 is one whole two-byte character; the last C4 is a lead byte with nothing after it and
    // is dropped.
    EXPECT_EQ(CleanNoticeText("<notify>\xc4\xe3\xc4"), "<notify>\xc4\xe3");
}

TEST_F(WebNotice, ACancelledJobOrAnUnknownSerialShowsNothing)
{
    CFakeHttpClient client;
    client.body = "<notify>hello";
    CNoticeDownloader downloader(&client);
    const uint64_t serial = downloader.Start(MakeJob());
    downloader.JoinAll();
    // The download has already finished here, so cancelling also has to hold back a result that is
    // ready.
    downloader.CancelAll();
    platform::Message done;
    done.wParam = serial;
    std::string text;
    EXPECT_FALSE(downloader.TakeNotice(done, text));
    // A serial this downloader has not handed out.
    done.wParam = serial + 100;
    EXPECT_FALSE(downloader.TakeNotice(done, text));
}

TEST_F(WebNotice, AGoneFrameGetsNoMessageAndTheJobIsStillFreedSafely)
{
    CFakeHttpClient client;
    client.body = "<notify>hello";
    auto downloader = std::make_unique<CNoticeDownloader>(&client);
    auto job = MakeJob();
    // The job keeps the handle of a target that no longer exists, and the worker will still try to
    // tell it.
    m_target.reset();
    downloader->Start(std::move(job));
    downloader.reset();  // joins the thread before the job goes
    Pump();
    EXPECT_TRUE(received.empty());
}

TEST_F(WebNotice, OnlyAPlainHostFromTheRoomIsFetched)
{
    struct Case
    {
        const char* host;
        bool accepted;
    };
    // Name or address with an optional port, and nothing else. A path, a user part, a space, a
    // leading dash or a line break is refused, and so is 99999999, far above the highest port,
    // 65535.
    const Case cases[] = {
        {"notice.example.org", true}, {"10.0.0.5:8080", true}, {"[::1]:80", true},
        {"", false},                  {"evil.org/x?", false},  {"user@evil.org", false},
        {"a b", false},               {"-x.org", false},       {"host:99999999", false},
        {"h\r\nX: y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNoticeHost(c.host), c.accepted) << c.host;
    CFakeHttpClient client;
    CNoticeDownloader downloader(&client);
    // Refused before any job or thread is made, so the count stays 0 and the client is not asked.
    EXPECT_EQ(downloader.Start(MakeJob("evil.org/x?")), 0u);
    EXPECT_EQ(downloader.JobCount(), 0u);
    EXPECT_TRUE(client.urls.empty());
}

namespace {

// Fills in what a real game start would provide: the game id from the hand-over and the room's
// fields at their fixed offsets. The two host texts have 64 bytes each and lie back to back, 84 +
// 64 = 148.
class CRoomApp : public CGameApp
{
public:
    CRoomApp() : CGameApp("yorv", 22382, 1, 1)
    {
        m_handOver.gameId = 7;
        m_room.SetInt(12, 3);  // notice id
        m_room.SetText(84, "ad.example.org", 64);
        m_room.SetText(148, "notice.example.org:8080", 64);
    }
};

}  // namespace

TEST_F(WebNotice, TheJobComesFromTheRoomAndHandOver)
{
    CFakeHttpClient client;
    client.body = "<notify>room";
    CNoticeDownloader downloader(&client);
    // No table data yet: the room names no host.
    CGameApp bare("yorv", 22382, 1, 1);
    EXPECT_EQ(downloader.Start(bare, m_target->Handle()), 0u);

    CRoomApp app;
    EXPECT_EQ(GetNoticeHost(app), "notice.example.org:8080");
    const uint64_t serial = downloader.Start(app, m_target->Handle());
    ASSERT_NE(serial, 0u);
    downloader.JoinAll();
    ASSERT_EQ(client.urls.size(), 1u);
    // The page is named after the game id, 7, while the file below carries the notice id first:
    // 3_7.
    EXPECT_EQ(client.urls.front(), "http://notice.example.org:8080//notify/game/7.txt");
    EXPECT_EQ(downloader.FindJob(serial)->localFile, app.GetTempDir() + "3_7.txt");
    // The file is still there because TakeNotice was not called. MakeJob was not used either, so
    // the temp folder is not the fixture's doing.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "temp" / "3_7.txt"));
}

TEST_F(WebNotice, TheAdvertUrlIsTheSettingTrimmedElseTheRoomsPage)
{
    CRoomApp app;
    // There is no ini file yet, so the address is built from the room's advert host and the game
    // id.
    EXPECT_EQ(GetAdvertUrl(app), "http://ad.example.org/advert/window/7/qz.htm");
    // The stream closes with the statement. The same app object sees the new value, so the setting
    // is read again at each call.
    std::ofstream(m_dir / "yorv.ini") << "[ADVERT]\nWWW3=   http://www.example.org/ad.htm   \n";
    EXPECT_EQ(GetAdvertUrl(app), "http://www.example.org/ad.htm");
}

namespace {

// Keeps status texts as strings to compare: a timed one gets its seconds after a slash, a hidden
// one becomes a fixed mark.
class CStatusRecordingApp : public CGameApp
{
public:
    CStatusRecordingApp() : CGameApp("yorv", 22382, 1, 1) {}
    void ShowStatusText(const std::string& text, bool show) override { texts.push_back(show ? text : "<hidden>"); }
    void ShowStatusTextFor(const std::string& text, int seconds) override
    {
        texts.push_back(text + "/" + std::to_string(seconds));
    }
    std::vector<std::string> texts;
};

}  // namespace

TEST_F(WebNotice, ALinkIsOpenedOnItsThreadAndItsRecordComesBackToTheWindow)
{
    std::mutex lock;
    std::vector<std::string> opened;
    // Takes the place of the platform's opener, so no browser starts. It runs on the opener's
    // thread, hence the lock.
    CLinkOpener opener([&](const std::string& url) {
        std::lock_guard guard(lock);
        opened.push_back(url);
        return true;
    });
    CStatusRecordingApp app;
    // 19 + 400 = 419 bytes, to show both cuts: the opener gets at most kOpenUrlMaxBytes, the
    // status text the first 32 and three dots.
    const std::string longUrl = "http://example.org/" + std::string(400, 'p');
    opener.OpenUrl(app, m_target->Handle(), longUrl);
    opener.JoinAll();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), longUrl.substr(0, kOpenUrlMaxBytes));
    ASSERT_EQ(app.texts.size(), 1u);
    EXPECT_EQ(app.texts.front(), GBK_TEXT("正在打开") + longUrl.substr(0, 32) + ".../20");

    platform::Message message;
    // Takes messages without dispatching them, so the record is still in the message for
    // OnUrlOpened. If the queue runs dry first, the check of the number below fails.
    while (platform::MessageQueue::Current().Peek(message) && message.number != kUrlOpenedMessage) {
    }
    ASSERT_EQ(message.number, kUrlOpenedMessage);
    ASSERT_NE(message.PayloadAs<OpenUrlParam>(), nullptr);
    EXPECT_TRUE(CLinkOpener::OnUrlOpened(app, message));
    // OnUrlOpened takes the record out of the message, so it cannot be used a second time.
    EXPECT_EQ(message.payload, nullptr);
    EXPECT_EQ(app.texts.back(), "<hidden>");
}

TEST_F(WebNotice, TheProgramsOpenerRefusesOtherSchemes)
{
    CLinkOpener opener;  // the platform's opener
    CStatusRecordingApp app;
    // A command that does nothing and succeeds, so the test cannot start a browser.
    platform::SetUrlOpener("/bin/true");
    opener.OpenUrl(app, m_target->Handle(), "file:///etc/passwd");
    opener.JoinAll();
    Pump();
    // The record returns to the window for this address too, so whoever waits for it is not left
    // waiting.
    ASSERT_EQ(openedUrls.size(), 1u);
    // Set back by hand for later tests, because this fixture's TearDown does not touch the opener.
    platform::SetUrlOpener("xdg-open");
}
