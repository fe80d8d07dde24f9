// Conversion between the program's GBK byte strings and UTF-8, used only at the edges
// (Qt, the file system, our tools). Bytes that do not convert become '?' rather than failing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// True when the byte starts a GBK double-byte character.
constexpr bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace platform

// A program text written as UTF-8 in source and kept as GBK at run time: converted once per
// use site on first use. GBK_TEXT("无法连接游戏服务器，请稍后再试。") is a const std::string&.
#define GBK_TEXT(utf8)                                                                           \
    ([]() -> const std::string& {                                                                \
        static const std::string converted = ::platform::Utf8ToGbk(utf8);                       \
        return converted;                                                                        \
    }())
