// Small text helpers of the text markup and the resource names: a GBK-aware ASCII lower-caser,
// a decimal reader, quote stripping and comma lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lower-cases 'A'-'Z' in place up to the first 0 byte; a byte >= 0x80 starts a double-byte
// character whose second byte is left as it is.
void LowercaseAscii(char* text);
void LowercaseAscii(std::string& text);

// Leading blanks, an optional sign, then decimal digits up to the first non-digit; 0 when there
// are none. Values beyond 32 bits are clamped.
int ParseInt(std::string_view text);

// The text strictly between its first and last double quote when those are two different
// positions; otherwise the text unchanged.
std::string StripQuotes(std::string_view text);

// Appends the pieces between commas to list and returns the list's size; a comma at the very
// end adds no empty piece, two commas in a row add one.
int SplitList(std::string_view text, std::vector<std::string>& list);
