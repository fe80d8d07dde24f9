// Scanners of the text renderer's tag content (the bytes between '<' and '>'). Each reads from
// position and leaves position at the byte that ended the piece.
#pragma once

#include <cstddef>
#include <string_view>

// Skips leading blanks; the bytes up to stop, '>' or the end.
std::string_view ReadWord(std::string_view text, size_t& position, char stop);
// Skips leading blanks and ';'; the bytes up to '=', '>', ';' or the end (blanks inside or after a
// key belong to it).
std::string_view ReadKey(std::string_view text, size_t& position);
// Skips leading blanks and '='; the bytes up to ';', '>' or the end.
std::string_view ReadValue(std::string_view text, size_t& position);
