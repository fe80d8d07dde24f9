// Runs the table server's record code as a child process through a file of lines.
#include "tests/game/support/TableServerRecords.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

// Writes the lines to a temporary file, feeds it to the script as standard input and splits what
// the script prints into lines. The file avoids writing to and reading from the child at once,
// which popen does not offer.
std::vector<std::string> RunTableServerRecords(const std::string& deck, const std::vector<std::string>& lines)
{
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("record_dump_" + std::to_string(getpid()) + "_" + deck + ".txt");
    {
        // The inner block closes the stream, so the lines are flushed to disk before the child
        // opens the file.
        std::ofstream file(input);
        for (const std::string& line : lines)
            file << line << "\n";
    }
    const std::string command = "/usr/bin/python3 '" PROJECT_SOURCE_DIR "/tests/support/record_dump.py' " + deck +
                                " < '" + input.string() + "'";
    std::vector<std::string> answers;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe) {
        std::string line;
        for (int c = fgetc(pipe.get()); c != EOF; c = fgetc(pipe.get())) {
            // An answer is stored when its newline arrives; the newline itself is not kept.
            if (c == '\n') {
                answers.push_back(line);
                line.clear();
            } else {
                line.push_back(char(c));
            }
        }
    }
    std::filesystem::remove(input);
    return answers;
}

std::vector<uint8_t> AnswerRecord(const std::string& answer)
{
    const size_t space = answer.find(' ');
    std::vector<uint8_t> record;
    if (space == std::string::npos)
        return record;
    const std::string hex = answer.substr(space + 1);
    // Two digits make one byte: "NAME 0aff" gives 0x0a, 0xff. A lone last digit is ignored;
    // std::stoi throws if a pair does not start with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        record.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return record;
}

std::map<std::string, std::string> AnswerFields(const std::string& answer)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(answer);
    std::string word;
    words >> word;  // the record's name
    // Splits at the first '=', so "A=b=c" gives "b=c" for A. Words without one are skipped, and a
    // repeated name keeps its last value.
    while (words >> word)
        if (const size_t equals = word.find('='); equals != std::string::npos)
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    return fields;
}

std::string RecordHex(const std::vector<uint8_t>& record)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : record) {
        // High half first, so 0x3f becomes "3f", the order AnswerRecord reads.
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}
