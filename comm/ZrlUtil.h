// Small services of the communication library that the rest of the program uses too: the OS
// flag word, random bytes and ids, Ethernet addresses, and GBK-safe path and text helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Fills the OS flag word (see platform/OsVersion.h); false, with the word 0, when the
// version cannot be read.
bool GetOsVersionFlags(uint32_t& flags);

// n secure random bytes; false when the system cannot supply them.
bool GetRandomBytes(void* destination, size_t n);

// Only for an empty text: 30 lowercase hexadecimal digits of fresh random bytes; true.
// A non-empty text is left alone and the result is false.
bool MakeRandomHexId(std::string& text);

// Appends each byte as "%02x".
void AppendHexBytes(const void* bytes, size_t n, std::string& text);

// Copies the hardware address of every Ethernet adapter back to back into destination (the
// callers pass 128 bytes); an address that does not fit whole is not copied. Returns how many
// addresses were copied, or -1 when the adapter list cannot be read.
int GetEthernetMacs(std::span<uint8_t> destination);

// Sets count elements to -1; nothing for a count of 0 or less.
void FillMinusOne(int32_t* values, int count);

// The original's C-string copy: n == -1 copies the whole text with its terminator, otherwise
// at most n characters, without a terminator when the text is longer. The destination must
// hold what is copied; nothing happens when either pointer is null or n is below -1.
void CopyString(char* destination, const char* source, int n);

// Parts of a path for GetPathParts.
constexpr int PATH_DRIVE = 1;
constexpr int PATH_DIRECTORY = 2;  // with its trailing separator
constexpr int PATH_NAME = 4;
constexpr int PATH_EXTENSION = 8;  // with its dot
constexpr size_t kMaxPathChars = 259;

// Splits a GBK path ('\' or '/' separators) into drive, directory, name and extension and
// writes the concatenation of the chosen parts. A 0x5C or 0x2E byte that is the second byte of
// a double-byte character is not a separator. False (empty output) for a path over 259 bytes.
bool GetPathParts(std::string_view path, int parts, std::string& out);

// True when the GBK path names an existing file (wantDirectory 0) or directory (1).
bool PathExists(std::string_view path, int wantDirectory);

// The program's folder in GBK with its trailing separator.
std::string GetModuleDirectory();
