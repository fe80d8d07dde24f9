// The chat markup: inline tags in angle brackets that set size, colour, face and emphasis of
// the text after them and insert emoticon pictures. Every text shown in the chat view is
// written in it. This is the Qt-free half: cutting a text into segments and reading a tag's
// settings; the chat view applies the result to its document. Works on GBK bytes: '<', '>',
// ',' and '=' never occur inside a double-byte character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Sizes are in twips (20 to a point).
constexpr int32_t kChatDefaultTextSize = 180;
constexpr int32_t kChatDefaultMaxTextSize = 2000;
constexpr uint32_t kChatDefaultColor = 0;
// The longest face name a character format holds (31 bytes and the terminator).
constexpr size_t kChatMaxFaceNameBytes = 31;
// A picture number is read from at most this many digits.
constexpr size_t kChatMaxFaceDigits = 3;

// The character-set code of the chat font (GB2312).
constexpr int32_t kChatCharSet = 134;

// The default face, "宋体" in GBK.
const std::string& ChatDefaultFace();

// One piece of a marked-up text: an optional tag ("<" through the first ">") and the text that
// follows it up to the next "<". Both views point into the text that was split.
struct ChatSegment
{
    bool hasTag = false;
    std::string_view tag;   // with its angle brackets; empty without a tag
    std::string_view text;  // the text shown; for a "<" without ">" the whole segment
};

// Cuts a text at every "<": the first segment is what comes before the first "<" (possibly
// empty); every further one starts at a "<". A segment without a ">" has no tag and is shown
// whole, "<" included.
std::vector<ChatSegment> SplitChatMarkup(std::string_view text);

// What a tag asks for. Missing keys leave the defaults of a plain "<>" tag.
struct ChatTagFormat
{
    int32_t size = kChatDefaultTextSize;  // twips, capped at the caller's maximum
    uint32_t color = kChatDefaultColor;   // 0x00BBGGRR
    std::string face = ChatDefaultFace();
    bool underline = false;
    bool bold = false;
    bool italic = false;
    bool link = false;
    int32_t faceNumber = -1;  // the emoticon to insert, -1 for none
};

// Reads the settings of a tag (with or without its brackets): each of s=, c=, f=, e= and z= is
// looked for anywhere in the tag (first occurrence), in any order.
//  s=  decimal size in twips, capped at maxTextSize; a value below 1 gives the default size
//  c=  decimal colour value (low 24 bits)
//  f=  face name up to the next comma; with no comma after it the name is empty
//  e=  each of the letters u, b, i, l anywhere after "e=" switches that effect on; l only
//      while links are allowed
//  z=  a picture number of up to three digits
ChatTagFormat ParseChatTag(std::string_view tag, int32_t maxTextSize, bool linksAllowed);

// Reads a decimal integer the way the settings are read: optional blanks and sign, then digits
// up to the first other character; no digits give 0. Saturates instead of overflowing.
int64_t ReadChatNumber(std::string_view text);

// Puts a text into the chat markup as plain text: every "<" becomes the full-width "＜", so a
// name or a line from outside shows as written and cannot open a tag; CR and LF become blanks,
// so it cannot start a line that looks like the system's own either.
std::string EscapeChatText(std::string_view text);
