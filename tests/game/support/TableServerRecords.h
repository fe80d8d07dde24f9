// The test table server's own record code (tools/tableserver/scenario.py) run over a few lines,
// so that a test can hold our record views against the records the server packs and the
// requests it reads, by field name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Runs tests/support/record_dump.py for the deck ("yorv" or "zemb") over the lines and returns
// its answers, one a line (empty when python3 could not run it).
std::vector<std::string> RunTableServerRecords(const std::string& deck, const std::vector<std::string>& lines);
// The record of a "NAME HEX" answer.
std::vector<uint8_t> AnswerRecord(const std::string& answer);
// The fields of a "NAME FIELD=VALUE ..." answer.
std::map<std::string, std::string> AnswerFields(const std::string& answer);
// The hex digits of a record, as the request lines take it.
std::string RecordHex(const std::vector<uint8_t>& record);
