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
