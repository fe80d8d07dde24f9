// Scanners of the text renderer's tag content (the bytes between '<' and '>'). Each reads from
// position and leaves position at the byte that ended the piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Skips leading blanks; the bytes up to stop, '>' or the end.
std::string_view ReadWord(std::string_view text, size_t& position, char stop);
// Skips leading blanks and ';'; the bytes up to '=', '>', ';' or the end (blanks inside or after a
// key belong to it).
std::string_view ReadKey(std::string_view text, size_t& position);
// Skips leading blanks and '='; the bytes up to ';', '>' or the end.
std::string_view ReadValue(std::string_view text, size_t& position);

// Puts a text from outside (a player's name) into the markup as plain text that shows as written:
// every '<' is followed by an empty comment tag, so the '<' finds that tag's '>' first, is refused
// as a tag and drawn as itself, and the comment draws nothing. Characters are read the way the
// renderer reads them (a byte above 0x80 takes the next byte with it). CR and LF become blanks.
std::string EscapeEngineText(std::string_view text);
