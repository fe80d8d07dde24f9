// The communication library's log writer: one time-stamped line per call, appended to the
// daily file "<name>YYYYMMDD.log" in the program folder, which the engine's log shares.
#pragma once

#include <cstdint>
#include <string>

// Flag bits the writer reads; other bits are carried without effect.
constexpr uint32_t ZRL_LOG_CRLF = 0x8;       // end every line with "\r\n"
constexpr uint32_t ZRL_LOG_TO_FILE = 0x80000;  // write lines to the file
constexpr uint32_t ZRL_LOG_DEFAULT_FLAGS = ZRL_LOG_CRLF | ZRL_LOG_TO_FILE;

// A given name replaces the default "ZRLLog"; non-zero flags replace the default flag word.
void ZrlLogInit(const char* name, uint32_t flags);
// Formats (at most 4095 characters) and writes one line, serialised with the other callers.
void ZrlLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds and writes one line of the given text.
void ZrlLogWrite(const char* text);
void ZrlLogClose();

// What the writer would produce, for callers and tests that check the format.
// The line as built (date, time, text, optional "\r\n"), cut at 4095 characters.
std::string ZrlLogFormatLine(const char* text, uint32_t flags);
// The bytes that reach the disk: the file is written in the original platform's text mode,
// where every line feed goes out as a carriage return and a line feed, so "\r\n" becomes CR CR LF.
std::string ZrlLogTextModeBytes(const std::string& line);
// Name of today's file, e.g. "Game20260307.log".
std::string ZrlLogFileName();
