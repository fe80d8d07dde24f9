// The chat markup's segments and tag settings.
#include "shell/ChatMarkup.h"

#include "platform/Gbk.h"
#include "shell/GameRecords.h"

#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text after the first occurrence of key in the tag, or no data when the key is absent.
std::string_view AfterKey(std::string_view tag, std::string_view key)
{
    size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    return tag.substr(at + key.size());
}

bool HasKey(std::string_view tag, std::string_view key) { return tag.find(key) != std::string_view::npos; }

}  // namespace

const std::string& ChatDefaultFace() { return GBK_TEXT("宋体"); }

std::vector<ChatSegment> SplitChatMarkup(std::string_view text)
{
    std::vector<ChatSegment> segments;
    size_t open = text.find('<');
    // What comes before the first "<" is the first segment, even when it is empty.
    segments.push_back(ChatSegment{false, {}, text.substr(0, open)});
    while (open != std::string_view::npos) {
        size_t next = text.find('<', open + 1);
        std::string_view piece = text.substr(open, next == std::string_view::npos ? next : next - open);
        ChatSegment segment;
        size_t close = piece.find('>');
        if (close != std::string_view::npos) {
            segment.hasTag = true;
            segment.tag = piece.substr(0, close + 1);
            segment.text = piece.substr(close + 1);
        } else {
            segment.text = piece;
        }
        segments.push_back(segment);
        open = next;
    }
    return segments;
}

int64_t ReadChatNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
        ++i;
    }
    return negative ? -value : value;
}

ChatTagFormat ParseChatTag(std::string_view tag, int32_t maxTextSize, bool linksAllowed)
{
    ChatTagFormat format;
    if (HasKey(tag, "s=")) {
        int64_t size = ReadChatNumber(AfterKey(tag, "s="));
        // Only the upper cap is asked for; a size below one twip cannot be drawn, so it reads
        // as the plain size.
        if (size > maxTextSize)
            size = maxTextSize;
        format.size = size >= 1 ? int32_t(size) : kChatDefaultTextSize;
    }
    if (HasKey(tag, "c="))
        format.color = uint32_t(ReadChatNumber(AfterKey(tag, "c="))) & 0x00FFFFFFu;
    if (HasKey(tag, "f=")) {
        std::string_view rest = AfterKey(tag, "f=");
        size_t comma = rest.find(',');
        format.face = comma == std::string_view::npos ? std::string()
                                                      : std::string(GbkPrefix(rest.substr(0, comma), kChatMaxFaceNameBytes));
    }
    if (HasKey(tag, "e=")) {
        // Every letter after "e=" counts, also those of a later setting such as a face name.
        std::string_view rest = AfterKey(tag, "e=");
        format.underline = rest.find('u') != std::string_view::npos;
        format.bold = rest.find('b') != std::string_view::npos;
        format.italic = rest.find('i') != std::string_view::npos;
        format.link = linksAllowed && rest.find('l') != std::string_view::npos;
    }
    if (HasKey(tag, "z=")) {
        std::string_view rest = AfterKey(tag, "z=");
        int32_t number = 0;
        size_t digits = 0;
        while (digits < rest.size() && digits < kChatMaxFaceDigits && IsDigit(rest[digits])) {
            number = number * 10 + (rest[digits] - '0');
            ++digits;
        }
        if (digits > 0)
            format.faceNumber = number;
    }
    return format;
}

std::string EscapeChatText(std::string_view text)
{
    const std::string& fullWidthLess = GBK_TEXT("＜");
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < text.size()) {
            auto trail = static_cast<unsigned char>(text[i + 1]);
            if (trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
                out.append(text.substr(i, 2));
                ++i;
            } else {
                // A lead byte without its second half must not carry a "<" (or anything
                // after it) past the escape unseen.
                out.push_back('?');
            }
        } else if (c == '<') {
            out += fullWidthLess;
        } else if (c == '\r' || c == '\n') {
            out.push_back(' ');
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}
