// The path rules of skins: folders of GBK paths, names that must stay inside a skin's folder,
// folder entries that may be skins, and the skin menu's walk order.
#include "shell/GameSkinPaths.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Pins the rules that keep skin paths inside the skins folder and the order in which the skin menu
// walks its entries. Most tests are pure text checks on GBK or UTF-8 names; only
// IsPathInsideFolder needs real folders and a symbolic link, because it follows them. A recurring
// trap is that the second byte of a GBK character can equal an ASCII backslash or letter.
TEST(GameSkinPaths, SkinFolderOf_StepsOverGbkTrailBytesThatLookLikeABackslash)
{
    // 0x5C is the second byte of this GBK character, not a separator.
    const std::string name = GBK_TEXT("乗");
    ASSERT_EQ(name.size(), 2u);
    ASSERT_EQ(name[1], '\\');
    EXPECT_EQ(SkinFolderOf("/p/skins\\" + name + "\\skin.ini"), "/p/skins\\" + name + "\\");
    // A plain search for the last backslash would find the second byte of the character and return
    // the whole string instead of "skins\".
    EXPECT_EQ(SkinFolderOf("skins\\" + name), "skins\\");
    EXPECT_EQ(SkinFolderOf("skin.ini"), "");
    EXPECT_EQ(SkinFolderOf(""), "");
}

TEST(GameSkinPaths, IsSkinRelativeName_RefusesNamesThatLeaveTheFolder)
{
    struct Case
    {
        std::string name;
        bool inside;
    };
    // Names are judged by whole components: ".." alone between separators is refused even where
    // the path would end inside, as in "sub\..", while "..a.bmp" and "a.." are ordinary names.
    // Leading separators and drive letters are refused, with or without a slash after the colon.
    const Case cases[] = {
        {"", true},
        {"a.bmp", true},
        {"sub\\a.bmp", true},
        {"sub/a.bmp", true},
        {"..a.bmp", true},
        {"a..\\b.bmp", true},
        {GBK_TEXT("乗") + "\\a.bmp", true},
        {"..", false},
        {"..\\a.bmp", false},
        {"../a.bmp", false},
        {"sub\\..\\..\\a.bmp", false},
        {"sub\\..", false},
        {"\\windows\\a.bmp", false},
        {"/etc/passwd", false},
        {"C:\\a.bmp", false},
        {"c:a.bmp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSkinRelativeName(c.name), c.inside) << c.name;
}

TEST(GameSkinPaths, IsSkinFolderName_TakesOnlyPlainNamesTheProgramCanSpell)
{
    EXPECT_TRUE(IsSkinFolderName("skin1"));
    // The name is plain UTF-8 here, as the file system gives it, unlike the GBK paths the other
    // rules take.
    EXPECT_TRUE(IsSkinFolderName("蓝色"));
    EXPECT_TRUE(IsSkinFolderName("..dots"));
    for (std::string_view name : {"", ".", "..", "a\\..\\b", "a:b", "a/b"})
        EXPECT_FALSE(IsSkinFolderName(name)) << name;
    // A character with no GBK form would name another folder once converted.
    EXPECT_FALSE(IsSkinFolderName("skin\xF0\x9F\x98\x80"));
    // 0xFF never occurs in UTF-8, so this name cannot be converted at all.
    EXPECT_FALSE(IsSkinFolderName("bad\xFF"));
}

TEST(GameSkinPaths, FoldSkinPathCase_FoldsAsciiLettersOnly)
{
    const std::string name = GBK_TEXT("皮肤");
    // A GBK trail byte can have the value of an ASCII capital, so folding has to step over whole
    // characters; lowering every byte would change such a character into another.
    EXPECT_EQ(FoldSkinPathCase("C:\\Skins\\" + name + "\\SKIN.INI"), "c:\\skins\\" + name + "\\skin.ini");
}

TEST(GameSkinPaths, IsPathInsideFolder_FollowsLinksAndDots)
{
    // The process id keeps test programs running at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("skin_paths_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "skins" / "one");
    fs::create_directories(root / "outside");
    std::ofstream(root / "skins" / "one" / "skin.ini") << "x";
    std::ofstream(root / "outside" / "skin.ini") << "x";
    fs::create_directory_symlink(root / "outside", root / "skins" / "link");
    // ProgramDirGbk is read on the next line, so the program folder has to be set first.
    platform::SetProgramDir(root.string() + "/");
    const std::string skins = platform::ProgramDirGbk() + "skins\\";
    EXPECT_TRUE(IsPathInsideFolder(skins + "one\\skin.ini", skins));
    // Letter case is ignored when the path is looked up, although the folder on disk is "one".
    EXPECT_TRUE(IsPathInsideFolder(skins + "ONE\\Skin.ini", skins));
    EXPECT_FALSE(IsPathInsideFolder(skins + "..\\outside\\skin.ini", skins));
    // The text stays under skins, but the link resolves to the outside folder, so comparing
    // prefixes alone would accept it.
    EXPECT_FALSE(IsPathInsideFolder(skins + "link\\skin.ini", skins));
    EXPECT_FALSE(IsPathInsideFolder(skins, skins));
    EXPECT_FALSE(IsPathInsideFolder("/etc/passwd", skins));
    fs::remove_all(root);
}

TEST(GameSkinPaths, SkinMenuWalkOrder_BucketsOfSixteenNewestFirst)
{
    std::map<int, std::string> index;
    // Sixteen consecutive indexes share a bucket: 0 to 15 fill the first and 16 to 19 the second.
    // Buckets are walked in order, each from its latest entry back.
    for (int i = 0; i < 20; ++i)
        index[i] = "x";
    std::vector<int> expected;
    for (int i = 15; i >= 0; --i)
        expected.push_back(i);
    for (int i = 19; i >= 16; --i)
        expected.push_back(i);
    EXPECT_EQ(SkinMenuWalkOrder(index), expected);
    // Index 272 shares the first bucket again, and comes first in it.
    index.clear();
    index[0] = "a";
    index[16] = "b";
    // 272 / 16 = 17, which wraps round to bucket 0, so there are 17 buckets. Being added after
    // index 0, it is walked before it.
    index[272] = "c";
    EXPECT_EQ(SkinMenuWalkOrder(index), (std::vector<int>{272, 0, 16}));
    EXPECT_TRUE(SkinMenuWalkOrder({}).empty());
}

}  // namespace
