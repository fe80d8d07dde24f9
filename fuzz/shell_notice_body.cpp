// The room's notice as the server's web host sends it: an HTTP body, in pieces of any size and
// with any outcome of the transfer, through the download job, the local file, the cleaning of
// the text the frame takes from it and the chat markup the chat pane shows it with (links
// allowed). A notice
// is shown only when its body began with the notice tag and the transfer ended well; what is
// shown holds no NUL byte and no half GBK character at its end.
//
// Input: one byte of options (bits 0-5 the piece size, bits 6-7 the outcome of the transfer), the
// rest the body.
#include "FuzzSupport.h"
#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/HttpClient.h"
#include "shell/Notice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace {

// The chat pane's text limit while it shows a notice.
constexpr int32_t kNoticeTextSize = 3000;

constexpr HttpStatus kOutcomes[] = {HttpStatus::Ok, HttpStatus::Ok, HttpStatus::Failed, HttpStatus::TooLarge};

// Hands the body over in pieces of the chosen size, as the transfer brings it, and stops when the
// handler refuses a piece.
class CBodyClient : public IHttpClient
{
public:
    std::span<const uint8_t> body;
    size_t piece = 1;
    HttpStatus outcome = HttpStatus::Ok;

    HttpResponse Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece) override
    {
        HttpResponse response;
        response.finalUrl = request.url;
        response.httpCode = 200;
        response.status = outcome;
        if (body.size() > request.maxBodyBytes) {
            response.status = HttpStatus::TooLarge;
            return response;
        }
        for (size_t at = 0; at < body.size(); at += piece) {
            if (!onPiece(body.subspan(at, std::min(piece, body.size() - at)))) {
                response.status = HttpStatus::Cancelled;
                break;
            }
        }
        return response;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string tempDir = [] {
        ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no file
        const std::string folder = fuzz_support::MakeProgramFolder("notice");
        std::filesystem::create_directories(folder + "temp");
        return folder + "temp/";
    }();
    // The notice's file and where it lies on disk are the same for every input: the path is
    // resolved once, not again per input beside the download's own resolving.
    static const std::string localFile = BuildNoticeLocalFile(tempDir, 3, 7);
    static const std::string path = platform::NativePath(localFile);
    if (size < 1)
        return 0;
    CBodyClient client;
    client.piece = size_t(data[0] & 0x3F) + 1;
    client.outcome = kOutcomes[data[0] >> 6];
    client.body = std::span<const uint8_t>(data + 1, size - 1);
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    auto job = std::make_unique<NoticeJob>();
    job->host = "notice.example";
    job->path = BuildNoticePath(7);
    job->localFile = localFile;
    // The download thread's work, on this thread: a thread per input would cost more than the
    // rest of it. The frame then takes the text from the local file as the downloader does.
    DownloadNotice(*job, client);
    std::string text;
    bool shown = false;
    if (job->done.load() == 1) {
        std::string raw;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                raw.append(buffer, got);
            std::fclose(file);
        }
        CHECK(raw.size() <= kNoticeMaxBytes && raw == body);
        std::remove(path.c_str());
        text = CleanNoticeText(raw);
        shown = !text.empty();
    } else {
        std::error_code ignored;
        CHECK(!std::filesystem::exists(path, ignored));
    }
    if (!shown) {
        CHECK(text.empty());
        return 0;
    }
    CHECK(client.outcome == HttpStatus::Ok && HasNoticeTag(body));
    CHECK(!text.empty() && text.size() <= body.size() && text.find('\0') == std::string::npos);
    CHECK(body.substr(0, text.size()) == text);
    CHECK(text == CleanNoticeText(text));

    // The chat pane shows the notice with its markup and links.
    size_t covered = 0;
    for (const ChatSegment& segment : SplitChatMarkup(text)) {
        covered += segment.tag.size() + segment.text.size();
        if (segment.hasTag) {
            ChatTagFormat format = ParseChatTag(segment.tag, kNoticeTextSize, true);
            CHECK(format.size >= 1 && (format.color & 0xFF000000u) == 0);
        }
    }
    CHECK(covered == text.size());
    return 0;
}
