// Text scanners of the script language: they read statement words, names and operand texts out
// of source or compiled text. Each returns a text value (type 5), or an empty value (type 0) on
// failure, and says how many bytes it consumed. The text ends at its end or at a NUL byte.
#pragma once

#include "engine/ScriptValue.h"

#include <array>
#include <cstddef>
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

// Blank, CR or LF. A tab is an ordinary byte.
bool ScriptIsBlank(char c);
// NUL, blank, "(", ")", ",", ";", "=".
bool ScriptIsDelimiter(char c);

// The statement word at the start of the text: "{" or "}" alone, else up to a CR, LF, blank, "(",
// ";" or "{"; a trailing blank or ";" is consumed too. A word of more than 16 bytes reads as an
// empty value that consumed nothing.
CScriptValue ScriptReadWord(std::string_view text, size_t& consumed);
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
