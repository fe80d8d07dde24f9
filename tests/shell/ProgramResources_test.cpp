// Program resources come from res/<type>/<number>.* in a folder; odd types and big files find
// nothing.
#include "shell/ProgramResources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class ProgramResourcesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("progres_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "sound");
        std::filesystem::create_directories(dir / "icon");
        Write(dir / "sound" / "29010.wav", "RIFFwave");
        Write(dir / "icon" / "300.png", "png");
        Write(dir / "icon" / "3000.png", "other");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path dir;
};

TEST_F(ProgramResourcesTest, FindsByNumberAndTypeInAnyLetterCase)
{
    auto source = ProgramResourceFolder(dir.string());
    EXPECT_EQ(source(29010, "sound").value_or(""), "RIFFwave");
    EXPECT_EQ(source(29010, "SOUND").value_or(""), "RIFFwave");
    EXPECT_EQ(source(300, "icon").value_or(""), "png");
    EXPECT_FALSE(source(30, "icon").has_value());
    EXPECT_FALSE(source(29011, "sound").has_value());
    EXPECT_FALSE(source(162, "bitmap").has_value());
}

TEST_F(ProgramResourcesTest, TypesThatCouldLeaveTheFolderFindNothing)
{
    auto source = ProgramResourceFolder((dir / "icon").string());
    for (const char* type : {"..", "../sound", "sound/..", "", "a b", "/etc"})
        EXPECT_FALSE(source(29010, type).has_value()) << type;
    EXPECT_FALSE(source(-1, "icon").has_value());
}

}  // namespace
