// The engine's log: one line per call appended to the shared daily file in the program folder,
// in the engine's own line format (the communication library writes the same file in another).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// printf-style; the message is cut to 1023 bytes. A file that cannot be opened drops the line.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a message that is already formatted (no '%' interpretation).
void WriteLogText(std::string_view message);

// Where lines go instead of the daily file (tests and fuzzers); an empty sink restores the file.
using EngineLogSink = std::function<void(std::string_view line)>;
void SetEngineLogSink(EngineLogSink sink);

// While set, every line is dropped before it is formatted: for runs that feed millions of hostile
// records, where writing the refusals would cost more than the code that refuses them.
void SetEngineLogDiscard(bool discard);
bool EngineLogDiscards();

// The daily file's GBK path for the current local date: program folder + "GameYYYYMMDD.log".
std::string EngineLogPath();
