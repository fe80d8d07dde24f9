// Text scanners of the script language: they read statement words, names and operand texts out
// of source or compiled text. Each returns a text value (type 5), or an empty value (type 0) on
// failure, and says how many bytes it consumed. The text ends at its end or at a NUL byte.
#pragma once

#include "script/ScriptValue.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

// A table of the given bytes, for the scanners that test every byte of a text.
constexpr std::array<bool, 256> ScriptByteSet(std::string_view bytes)
{
    std::array<bool, 256> set{};
    for (char c : bytes)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

// Word-wise byte scans. The scanners test every byte of the rest of a script, and under the
// fuzzing instrumentation every indexed read and every comparison of a byte is a call of its
// own; these read eight bytes at once and test them with plain arithmetic, one branch per eight.
namespace script_scan {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = kOnes * 0x7F;
constexpr uint64_t kHigh = kOnes * 0x80;

// 0x80 in each byte of the word that equals the byte, 0 in the others (exact, no carries).
constexpr uint64_t EqualBytes(uint64_t word, unsigned char byte)
{
    const uint64_t x = word ^ (kOnes * byte);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The first index at or after from at which hits (of a word, 0x80 in each byte it stops at)
// stops, reading the part of a word past the end as the fill byte; the size of the text when
// it stops nowhere, or from when that lies past the end.
template <class Hits>
size_t ScanWords(std::string_view text, size_t from, unsigned char fill, Hits hits)
{
    const char* data = text.data();
    const size_t size = text.size();
    for (size_t i = from; i < size; i += 8) {
        uint64_t word = kOnes * fill;
        if (size - i >= 8)
            std::memcpy(&word, data + i, 8);
        else
            std::memcpy(&word, data + i, size - i);
        if (const uint64_t stops = hits(word); stops != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(stops) : std::countl_zero(stops);
            return i + size_t(bit / 8);
        }
    }
    return from > size ? from : size;
}

// A byte that is none of the given ones.
template <char... Bytes>
constexpr unsigned char FillByte()
{
    for (unsigned c = 1; c < 256; ++c)
        if (((c != static_cast<unsigned char>(Bytes)) && ...))
            return static_cast<unsigned char>(c);
    return 0;
}

// The first index at or after from whose byte is (kAmong) or is not (!kAmong) one of the bytes.
// The fill is none of them, so it stops a scan for a byte that is not one at the end.
template <bool kAmong, char... Bytes>
size_t Scan(std::string_view text, size_t from)
{
    return ScanWords(text, from, FillByte<Bytes...>(), [](uint64_t word) {
        const uint64_t among = (EqualBytes(word, static_cast<unsigned char>(Bytes)) | ...);
        return kAmong ? among : among ^ kHigh;
    });
}

}  // namespace script_scan

// The first index at or after from of one of the bytes, else the size of the text.
template <char... Bytes>
size_t ScriptFindAnyOf(std::string_view text, size_t from)
{
    return script_scan::Scan<true, Bytes...>(text, from);
}

// The first index at or after from of a byte that is none of the bytes, else the size.
template <char... Bytes>
size_t ScriptSkipAllOf(std::string_view text, size_t from)
{
    return script_scan::Scan<false, Bytes...>(text, from);
}

// The first index at or after from that is not a blank, else the size of the text.
inline size_t ScriptSkipBlanks(std::string_view text, size_t from) { return ScriptSkipAllOf<' ', '\r', '\n'>(text, from); }

// Blank, CR or LF. A tab is an ordinary byte.
bool ScriptIsBlank(char c);
// NUL, blank, "(", ")", ",", ";", "=".
bool ScriptIsDelimiter(char c);
// The first delimiter at or after from, else the size of the text.
inline size_t ScriptFindDelimiter(std::string_view text, size_t from)
{
    return ScriptFindAnyOf<'\0', ' ', '(', ')', ',', ';', '='>(text, from);
}
// The first delimiter or blank at or after from, else the size; and the first byte that is
// neither.
inline size_t ScriptFindSeparator(std::string_view text, size_t from)
{
    return ScriptFindAnyOf<'\0', ' ', '(', ')', ',', ';', '=', '\r', '\n'>(text, from);
}
inline size_t ScriptSkipSeparators(std::string_view text, size_t from)
{
    return ScriptSkipAllOf<'\0', ' ', '(', ')', ',', ';', '=', '\r', '\n'>(text, from);
}
// The first delimiter at or after from that lies outside double quotes, else the size; inside
// says whether from lies within quotes, and is kept up to date over the quotes passed.
size_t ScriptFindDelimiterOutsideQuotes(std::string_view text, size_t from, bool& inside);

// The statement word at the start of the text: "{" or "}" alone, else up to a CR, LF, blank, "(",
// ";" or "{"; a trailing blank or ";" is consumed too. A word of more than 16 bytes reads as an
// empty value that consumed nothing.
CScriptValue ScriptReadWord(std::string_view text, size_t& consumed);
// The same word as a view of the text; false (an empty word that consumed nothing) when too long.
bool ScriptReadWordView(std::string_view text, size_t& consumed, std::string_view& word);
// A script or function name, up to a delimiter; more than 32 bytes fails with "函数名超长:%s".
CScriptValue ScriptReadName(std::string_view text, size_t& consumed, std::string& error);
// The text before the first "=" or ";", trailing blanks dropped, the stop byte consumed; stop
// receives the stop byte (0 at the end). An empty prefix is an empty value. More than 256 bytes
// fails with "前缀超长:%s".
CScriptValue ScriptReadPrefix(std::string_view text, size_t& consumed, std::string& error, char* stop = nullptr);
// The text up to the first ";" outside double quotes, trailing blanks dropped, the ";" consumed.
// More than 1024 bytes fails with "后缀超长:%s".
CScriptValue ScriptReadSuffix(std::string_view text, size_t& consumed, std::string& error);
// Entries of a comma list, commas inside brackets or quotes not counted.
int ScriptCountParams(std::string_view text);

// The text cut at its first NUL byte, as the fixed texts of the script language are read.
std::string_view ScriptCutAtNul(std::string_view text);
// First index at or after start of the byte outside double quotes, or npos.
size_t ScriptFindOutsideQuotes(std::string_view text, char byte, size_t start);
// Fills the "%s" and "%d" fields of a fixed text in order; the arguments are never read as
// formats themselves.
std::string ScriptFormat(std::string_view format, std::initializer_list<std::string_view> args);
