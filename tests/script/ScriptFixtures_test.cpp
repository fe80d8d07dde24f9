// Every fixture script (GBK) is loaded, printed and run on the recorder, and the report must
// equal the fixture's expected text byte for byte. A fixture names its run on a first line
// "#run NAME ARGUMENTS", outside any script.
#include "script/ScriptRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(ScriptFixtures, ReportsMatchTheirExpectedText)
{
    const std::filesystem::path dir = std::filesystem::path(TEST_SOURCE_DIR) / "fixtures";
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".script")
            scripts.push_back(entry.path());
    ASSERT_GE(scripts.size(), 5u);
    for (const auto& script : scripts) {
        std::filesystem::path expected = script;
        expected.replace_extension(".expected");
        ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
        EXPECT_EQ(ScriptRunReport(ReadAll(script), std::string(), std::string()), ReadAll(expected))
            << script.filename();
    }
}

}  // namespace
