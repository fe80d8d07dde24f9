// scriptrun: loads a script text, prints every stored script's compiled text byte for byte,
// and runs a named script on a recording stand-in for the engine, printing the transcript.
//   scriptrun FILE [NAME [ARGUMENTS]] [--budget STEPS] [--utf8]
// The file and the output are GBK; NAME and ARGUMENTS are taken as UTF-8 from the command line,
// and --utf8 converts the output for reading on a terminal.
// Without NAME the file's first line "#run NAME ARGUMENTS" names the run, when there is one.
#include "platform/Gbk.h"
#include "script/ScriptRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    uint32_t budget = 0;
    bool utf8 = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--budget" && i + 1 < argc) {
            budget = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        if (arg == "--utf8") {
            utf8 = true;
            continue;
        }
        positional.push_back(arg);
    }
    if (positional.empty()) {
        std::cerr << "usage: scriptrun FILE [NAME [ARGUMENTS]] [--budget STEPS] [--utf8]\n";
        return 2;
    }
    std::ifstream file(positional[0], std::ios::binary);
    if (!file) {
        std::cerr << "scriptrun: cannot read " << positional[0] << "\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string name = positional.size() > 1 ? platform::Utf8ToGbk(positional[1]) : std::string();
    std::string arguments = positional.size() > 2 ? platform::Utf8ToGbk(positional[2]) : std::string();
    std::string report = ScriptRunReport(source, name, arguments, budget);
    if (utf8)
        report = platform::GbkToUtf8(report);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}
