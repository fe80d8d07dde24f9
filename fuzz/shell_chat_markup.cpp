// Chat texts from other players and from the server through the chat markup: cutting into
// segments, reading each tag's settings, making a received line safe and escaping a plain text.
// The segments must cover the text exactly and every setting must stay in its range.
//
// Input: one byte of options (maximum size, links allowed), the rest the text.
#include "FuzzSupport.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/GameNotifyHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kMaxSizes[] = {kChatDefaultMaxTextSize, 1, 0, -5, 180, 400, 0x7FFFFFFF, 20};

bool Inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckFormat(const ChatTagFormat& format, int32_t maxTextSize, bool linksAllowed)
{
    CHECK(format.size >= 1);
    CHECK(format.size <= std::max(maxTextSize, kChatDefaultTextSize));
    CHECK((format.color & 0xFF000000u) == 0);
    CHECK(format.face.size() <= kChatMaxFaceNameBytes);
    CHECK(format.faceNumber >= -1 && format.faceNumber <= 999);
    CHECK(linksAllowed || !format.link);
}

// Whether position i of a safe text starts the emoticon form "<><z=N>".
bool IsFaceTagAt(std::string_view text, size_t i)
{
    std::string_view rest = text.substr(i);
    if (rest.substr(0, 5) != "<><z=")
        return false;
    size_t j = 5;
    while (j < rest.size() && j < 8 && rest[j] >= '0' && rest[j] <= '9')
        ++j;
    return j > 5 && j < rest.size() && rest[j] == '>';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t maxTextSize = kMaxSizes[data[0] & 7];
    const bool linksAllowed = (data[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view view(text);

    std::vector<ChatSegment> segments = SplitChatMarkup(view);
    CHECK(!segments.empty());
    // The segments follow one another and cover the text, tags included.
    size_t covered = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const ChatSegment& segment = segments[i];
        CHECK(Inside(segment.tag, view) && Inside(segment.text, view));
        CHECK(segment.hasTag == !segment.tag.empty());
        if (segment.hasTag) {
            CHECK(segment.tag.front() == '<' && segment.tag.back() == '>');
            CHECK(segment.tag.data() == view.data() + covered);
            covered += segment.tag.size();
            CheckFormat(ParseChatTag(segment.tag, maxTextSize, linksAllowed), maxTextSize, linksAllowed);
            CheckFormat(ParseChatTag(segment.tag.substr(1, segment.tag.size() - 2), maxTextSize, linksAllowed),
                        maxTextSize, linksAllowed);
        }
        CHECK(segment.text.empty() || segment.text.data() == view.data() + covered);
        covered += segment.text.size();
        if (i > 0)
            CHECK(segment.hasTag || segment.text.front() == '<');
    }
    CHECK(covered == view.size());
    CheckFormat(ParseChatTag(view, maxTextSize, linksAllowed), maxTextSize, linksAllowed);
    ReadChatNumber(view);

    // A received line keeps only emoticon tags and no control characters.
    const std::string safe = MakeChatTextSafe(view);
    for (size_t i = 0; i < safe.size(); ++i) {
        auto c = static_cast<unsigned char>(safe[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < safe.size()) {
            ++i;
            continue;
        }
        CHECK(c >= 0x20 && c != 0x7F);
        if (c == '<') {
            CHECK(IsFaceTagAt(safe, i));
            i += 6;  // past "<><z=" and the first digit; the rest of the tag holds no "<"
        }
    }
    for (const ChatSegment& segment : SplitChatMarkup(safe))
        if (segment.hasTag)
            CheckFormat(ParseChatTag(segment.tag, maxTextSize, linksAllowed), maxTextSize, linksAllowed);

    // An escaped text opens no tag at all.
    const std::string escaped = EscapeChatText(view);
    std::vector<ChatSegment> plain = SplitChatMarkup(escaped);
    for (const ChatSegment& segment : plain)
        CHECK(!segment.hasTag);
    return 0;
}
