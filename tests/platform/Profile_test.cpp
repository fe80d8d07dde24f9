/*
 * Checks the ini-file functions of the platform layer against real files. Each test writes exact
 * bytes into its own temporary folder, which the fixture installs as the program folder, calls the
 * functions with bare file names, and compares the returned values or the bytes left on disk. The
 * parameterised tests rerun two scenarios for each row of a table of disk changes, to show that a
 * parsed copy kept from an earlier read or write never outlives the file it came from. The program
 * folder and the log sink are process-wide settings, so the fixture puts both back after each
 * test.
 */
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives each test an empty program folder and collects the profile log lines in m_log, so a test
// can require that a refusal was logged.
class ProfileFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A parameterised test's name has a slash in it ("Name/0"), which would make the folder
        // one below a folder of the name that TearDown never removes.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id keeps test programs that run at the same time out of each other's
        // folders, and the test name separates the tests within one program.
        m_root = std::filesystem::temp_directory_path() / ("profile-" + std::to_string(::getpid()) + "-" + name);
        // A run that died before TearDown can leave a folder of the same name, and its files would
        // otherwise show up in tests that expect a missing file.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        platform::SetProgramDir(m_root.string());
        platform::SetProfileLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it has to be gone before the object is
        // destroyed.
        platform::SetProfileLogSink(nullptr);
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_root);
    }
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next call reads them. Binary mode keeps CR and LF exactly as given.
        std::ofstream(m_root / name, std::ios::binary) << bytes;
    }
    // Returns the raw bytes, line ends included. A file that can't be opened gives an empty
    // string, not a failure.
    std::string ReadFile(const std::string& name)
    {
        std::ifstream in(m_root / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_root;
    std::vector<std::string> m_log;
};

TEST_F(ProfileFileTest, GetString_IgnoresCaseTrimsBlanksAndOneQuotePair)
{
    // The file is created as "Game.INI" and read as "game.ini", so the file name has to match
    // without regard to case even on a case-sensitive file system. The value of Odd opens and
    // closes with different quote marks, which is no pair, so both stay.
    WriteFile("Game.INI", "; comment\r\n[GameSet]\r\n  Sound = 1 \r\nTitle=\"  spaced  \"\r\nOdd='x\"\r\n");
    EXPECT_EQ(platform::GetProfileString("GAMESET", "sound", "", 260, "game.ini"), "1");
    EXPECT_EQ(platform::GetProfileString("gameset", "TITLE", "", 260, "game.ini"), "  spaced  ");
    EXPECT_EQ(platform::GetProfileString("gameset", "odd", "", 260, "game.ini"), "'x\"");
}

TEST_F(ProfileFileTest, GetString_GivesDefaultTrimmedOnTheRightWhenMissing)
{
    WriteFile("a.ini", "[S]\nk=v\n");
    // The default loses its blanks on the right but keeps the one on the left, so " def  " comes
    // back as " def".
    EXPECT_EQ(platform::GetProfileString("S", "other", " def  ", 260, "a.ini"), " def");
    EXPECT_EQ(platform::GetProfileString("T", "k", "d", 260, "a.ini"), "d");
    EXPECT_EQ(platform::GetProfileString("S", "k", "d", 260, "missing.ini"), "d");
}

TEST_F(ProfileFileTest, GetString_CutsToBufferWithoutSplittingAGbkCharacter)
{
    const std::string wide = GBK_TEXT("主管");  // two double-byte characters
    WriteFile("a.ini", "[S]\nid=0123456789abcdef\nname=a" + wide + "\n");
    // The size counts the terminating zero, as for a C buffer: 8 leaves room for 7 characters, and
    // 0 leaves room for nothing.
    EXPECT_EQ(platform::GetProfileString("S", "id", "", 8, "a.ini"), "0123456");
    EXPECT_EQ(platform::GetProfileString("S", "id", "", 0, "a.ini"), "");
    // Size 3 leaves two bytes, which would be the 'a' and half of the first wide character, so
    // that half is dropped. Size 4 leaves three bytes and the whole character fits.
    EXPECT_EQ(platform::GetProfileString("S", "name", "", 3, "a.ini"), "a");
    EXPECT_EQ(platform::GetProfileString("S", "name", "", 4, "a.ini"), "a" + wide.substr(0, 2));

    char buffer[5];
    // The span overload returns the number of characters copied without the terminator: 4 for a
    // buffer of 5.
    EXPECT_EQ(platform::GetProfileString("S", "id", "", std::span<char>(buffer), "a.ini"), 4u);
    EXPECT_STREQ(buffer, "0123");
}

TEST_F(ProfileFileTest, GetString_LetterCaseOfGbkTrailBytesStillCounts)
{
    // 0x81 0x41 and 0x81 0x61 are different characters although 0x41/0x61 are 'A'/'a'.
    WriteFile("a.ini", "[S]\n\x81\x41=upper\n");
    EXPECT_EQ(platform::GetProfileString("S", "\x81\x41", "", 64, "a.ini"), "upper");
    // Folding case byte by byte would turn 0x41 into 0x61 and find the wrong key. The fold has to
    // step over both bytes of a double-byte character.
    EXPECT_EQ(platform::GetProfileString("S", "\x81\x61", "none", 64, "a.ini"), "none");
}

TEST_F(ProfileFileTest, GetInt_ReadsSignAndLeadingDigits)
{
    // Reading stops at the first character that is no digit, so "+8 9" gives 8. Text without
    // digits gives 0, but an empty value gives the default like a missing key. 4294967297 is 2^32
    // + 1 and wraps to 1 in 32 bits.
    WriteFile("n.ini", "[N]\na=42\nb=-17xyz\nc= +8 9\nd=abc\ne=\nf=4294967297\ng=\"12\"\n");
    struct Case
    {
        const char* key;
        int32_t expected;
    } cases[] = {{"a", 42}, {"b", -17}, {"c", 8}, {"d", 0}, {"e", 99}, {"f", 1}, {"g", 12}, {"missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::GetProfileInt("n", c.key, 99, "n.ini"), c.expected) << c.key;
}

TEST_F(ProfileFileTest, ReadsLfCrLfAndLoneCrLineEnds)
{
    // The three kinds of line end are mixed in one file: LF, CR LF, and a lone CR after "[B]". The
    // last line has no end at all and must still be read.
    WriteFile("a.ini", "[A]\nx=1\r\n[B]\ry=2\r\n[C]\r\nz=3");
    EXPECT_EQ(platform::GetProfileInt("A", "x", 0, "a.ini"), 1);
    EXPECT_EQ(platform::GetProfileInt("B", "y", 0, "a.ini"), 2);
    EXPECT_EQ(platform::GetProfileInt("C", "z", 0, "a.ini"), 3);
}

TEST_F(ProfileFileTest, LeadingUtf8MarkIsSkippedAndKept)
{
    // If the three mark bytes were taken as text, the first line would not start with '[' and
    // section A would not be found.
    WriteFile("a.ini", "\xEF\xBB\xBF[A]\nk=1\n");
    EXPECT_EQ(platform::GetProfileInt("A", "k", 0, "a.ini"), 1);
    ASSERT_TRUE(platform::WriteProfileString("A", "k", "2", "a.ini"));
    EXPECT_EQ(ReadFile("a.ini"), "\xEF\xBB\xBF[A]\nk=2\n");
}

TEST_F(ProfileFileTest, FirstSectionAndFirstKeyOfANameWin)
{
    // "[s]" is the same name as "[S]", and the two are not merged: the key "only" exists just in
    // the later one and so reads as missing.
    WriteFile("a.ini", "[S]\nk=first\nk=second\n[s]\nk=third\nonly=later\n");
    EXPECT_EQ(platform::GetProfileString("S", "k", "", 64, "a.ini"), "first");
    EXPECT_EQ(platform::GetProfileString("S", "only", "none", 64, "a.ini"), "none");
}

TEST_F(ProfileFileTest, HostileFile_NoCrashAndSensibleResults)
{
    std::string bytes = "[S]\n";
    bytes += "long=" + std::string(200000, 'x') + "\n";
    // The explicit length of 10 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end after "ab".
    bytes += std::string("nul=ab\0cd\n", 10);
    bytes += "[Broken\nafter=1\n";
    bytes += "noequals\n=novalue\n";
    bytes += "[T]\nlast=end";  // no final newline
    WriteFile("h.ini", bytes);
    EXPECT_EQ(platform::GetProfileString("S", "long", "", 260, "h.ini"), std::string(259, 'x'));
    EXPECT_EQ(platform::GetProfileString("S", "nul", "", 260, "h.ini"), "ab");
    // A header without ']' opens no section: its keys stay in the section before it.
    EXPECT_EQ(platform::GetProfileInt("S", "after", 0, "h.ini"), 1);
    EXPECT_EQ(platform::GetProfileString("Broken", "after", "none", 260, "h.ini"), "none");
    EXPECT_EQ(platform::GetProfileString("S", "noequals", "none", 260, "h.ini"), "none");
    EXPECT_EQ(platform::GetProfileString("T", "last", "", 260, "h.ini"), "end");
    // The key list leaves out both the line without '=' and the line with an empty name, and it
    // counts "after" among the keys of S.
    EXPECT_EQ(platform::GetProfileKeyNames("S", "h.ini"), (std::vector<std::string>{"long", "nul", "after"}));
}

TEST_F(ProfileFileTest, Write_CreatesFileSectionAndKeyWithCrLf)
{
    // The first write creates the file and the section, the second adds to the end of that
    // section, and the third opens a new section at the end of the file. A file with no line ends
    // to copy gets CR LF.
    ASSERT_TRUE(platform::WriteProfileString("SYSTEM", "UniqueID", "abc", "mqfo.ini"));
    ASSERT_TRUE(platform::WriteProfileString("SYSTEM", "ExePath", "C:\\x.exe", "mqfo.ini"));
    ASSERT_TRUE(platform::WriteProfileString("Other", "k", "v", "mqfo.ini"));
    EXPECT_EQ(ReadFile("mqfo.ini"), "[SYSTEM]\r\nUniqueID=abc\r\nExePath=C:\\x.exe\r\n[Other]\r\nk=v\r\n");
    EXPECT_EQ(platform::GetProfileString("system", "uniqueid", "", 32, "mqfo.ini"), "abc");
}

TEST_F(ProfileFileTest, Write_ChangesOnlyTheOneLineAndKeepsTheFilesLineEnds)
{
    const std::string gbk = GBK_TEXT("超级富豪");
    // The replaced line is built anew, so its indent, the blanks around '=' and "; odd", which was
    // part of the value, are gone, but the key keeps the file's spelling. The added key goes right
    // after the last entry, before the blank line that precedes "[B]". The unfinished last line
    // gets an LF before "c=2" follows it.
    WriteFile("a.ini", "; keep me\n[A]\n  key = old ; odd\nname=" + gbk + "\n\n[B]\nb=1");
    ASSERT_TRUE(platform::WriteProfileString("a", "KEY", "new", "a.ini"));
    ASSERT_TRUE(platform::WriteProfileString("A", "added", gbk, "a.ini"));
    ASSERT_TRUE(platform::WriteProfileString("B", "c", "2", "a.ini"));
    EXPECT_EQ(ReadFile("a.ini"),
              "; keep me\n[A]\nkey=new\nname=" + gbk + "\nadded=" + gbk + "\n\n[B]\nb=1\nc=2\n");
}

TEST_F(ProfileFileTest, Write_RefusesTextsThatWouldBreakTheFile)
{
    WriteFile("a.ini", "[A]\nk=v\n");
    // Each refused text would read back as something else: a line break starts a new line, '='
    // ends the key early, ']' ends the section name early, and a zero byte cuts the value. The
    // file must stay byte for byte the same.
    EXPECT_FALSE(platform::WriteProfileString("A", "k", "x\r\n[Injected]", "a.ini"));
    EXPECT_FALSE(platform::WriteProfileString("A", "k=j", "x", "a.ini"));
    EXPECT_FALSE(platform::WriteProfileString("A]", "k", "x", "a.ini"));
    EXPECT_FALSE(platform::WriteProfileString("A", "", "x", "a.ini"));
    EXPECT_FALSE(platform::WriteProfileString("A", "k", std::string("a\0b", 3), "a.ini"));
    EXPECT_EQ(ReadFile("a.ini"), "[A]\nk=v\n");
    EXPECT_FALSE(m_log.empty());
}

TEST_F(ProfileFileTest, Write_FailsWhenTheFolderIsMissing)
{
    // The backslash counts as a folder separator here, and a write does not create the folder it
    // names.
    EXPECT_FALSE(platform::WriteProfileString("A", "k", "v", "nofolder\\a.ini"));
    EXPECT_FALSE(m_log.empty());
}

TEST_F(ProfileFileTest, DeleteKeyAndSection)
{
    WriteFile("a.ini", "[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n; note\r\n[a]\r\nk=3\r\n");
    // Deleting a key touches the first section of that name, so "k=3" in the later "[a]" stays.
    ASSERT_TRUE(platform::DeleteProfileKey("a", "K", "a.ini"));
    EXPECT_EQ(ReadFile("a.ini"), "[A]\r\nj=2\r\n[B]\r\nx=1\r\n; note\r\n[a]\r\nk=3\r\n");
    // Deleting a section, unlike deleting a key, removes every section of that name. The "; note"
    // line stays because it lies within "[B]".
    ASSERT_TRUE(platform::DeleteProfileSection("A", "a.ini"));
    EXPECT_EQ(ReadFile("a.ini"), "[B]\r\nx=1\r\n; note\r\n");
    // Deleting what is not there counts as success, and it must not create the file as a side
    // effect.
    EXPECT_TRUE(platform::DeleteProfileKey("Z", "k", "a.ini"));
    EXPECT_TRUE(platform::DeleteProfileSection("Z", "missing.ini"));
    EXPECT_FALSE(std::filesystem::exists(m_root / "missing.ini"));
}

TEST_F(ProfileFileTest, ReadsWholeSectionsAndSectionNames)
{
    // Whole-section reads return values with their quotes, unlike GetProfileString, and skip
    // comment lines even when they contain '='. The second "[FACE]" adds no entries, and the name
    // list gives it once, in its first spelling.
    WriteFile("a.ini", "[Face]\nCount = 2\n1=\"smile\"\n;x=y\n[Other]\n[FACE]\nz=1\n");
    const auto entries = platform::GetProfileSection("face", "a.ini");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "Count");
    EXPECT_EQ(entries[0].value, "2");
    EXPECT_EQ(entries[1].value, "\"smile\"");
    EXPECT_EQ(platform::GetProfileSectionNames("a.ini"), (std::vector<std::string>{"Face", "Other"}));
}

// The parsed copy a read keeps must never hide a change on disk: a read after any change,
// however close after the last read and however like the old file the new one looks, sees the
// new text.
struct DiskChange
{
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything and must work
    // from the path alone.
    void (*change)(const std::filesystem::path& file);
    const char* value;  // what the key reads afterwards
};

// Sets the access and modification times to a whole second, so two files can be given exactly
// equal times. The ASSERT leaves just this helper on failure; the calling test goes on.
void SetModified(const std::filesystem::path& file, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Truncates and rewrites the existing file, so it stays the same file on disk, unlike a rename
// over it.
void Overwrite(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The rows take away the signs of a change one by one. "old" and "new" have the same length, so
// the size gives nothing away except in the first row, and 1000000000 is the time the first test
// below gives the old file.
const DiskChange kDiskChanges[] = {
    {"WrittenInPlaceLonger", [](const std::filesystem::path& file) { Overwrite(file, "[S]\nk=new!\n"); }, "new!"},
    {"WrittenInPlaceSameSizeSameTime",
     [](const std::filesystem::path& file) {
         Overwrite(file, "[S]\nk=new\n");
         SetModified(file, 1000000000);
     },
     "new"},
    {"WrittenInPlaceSameSizeOtherTime",
     [](const std::filesystem::path& file) {
         Overwrite(file, "[S]\nk=new\n");
         SetModified(file, 1000000001);
     },
     "new"},
    {"WrittenInPlaceSameSizeTimesKept",
     [](const std::filesystem::path& file) {
         // Saves the times before writing and puts them back with their nanoseconds, so neither
         // size nor modification time shows the change.
         struct stat before{};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         Overwrite(file, "[S]\nk=new\n");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
     },
     "new"},
    {"ReplacedBySameSizeSameTime",
     [](const std::filesystem::path& file) {
         // The new text arrives as a different file moved over the old name, with equal size and
         // time.
         const std::filesystem::path other = file.string() + ".new";
         Overwrite(other, "[S]\nk=new\n");
         SetModified(other, 1000000000);
         std::filesystem::rename(other, file);
     },
     "new"},
    {"RemovedAndWrittenAgain",
     [](const std::filesystem::path& file) {
         // The file system may give the new file the inode number of the removed one, so that
         // number alone does not prove it is the same file.
         std::filesystem::remove(file);
         Overwrite(file, "[S]\nk=new\n");
         SetModified(file, 1000000000);
     },
     "new"},
};

// googletest finds this by argument lookup, so it must stay in the namespace of DiskChange.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const DiskChange& change, std::ostream* out) { *out << change.name; }

class ProfileDiskChangeTest : public ProfileFileTest, public ::testing::WithParamInterface<DiskChange>
{
};

TEST_P(ProfileDiskChangeTest, ReadAfterTheChangeSeesTheNewText)
{
    const std::filesystem::path file = m_root / "a.ini";
    Overwrite(file, "[S]\nk=old\n");
    SetModified(file, 1000000000);
    // Several reads in a row give the reader the chance to serve later ones from its kept copy
    // before the file changes.
    for (int read = 0; read < 3; ++read)
        ASSERT_EQ(platform::GetProfileString("S", "k", "", 260, "a.ini"), "old");
    EXPECT_EQ(platform::GetProfileSectionNames("a.ini"), std::vector<std::string>{"S"});

    GetParam().change(file);
    EXPECT_EQ(platform::GetProfileString("S", "k", "", 260, "a.ini"), GetParam().value);
    // Both the single-value read and the whole-section read have to notice the change.
    const auto entries = platform::GetProfileSection("S", "a.ini");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value, GetParam().value);
}

// The same when the kept copy is the one a write-back wrote.
TEST_P(ProfileDiskChangeTest, ReadAfterAWriteBackAndTheChangeSeesTheNewText)
{
    const std::filesystem::path file = m_root / "a.ini";
    // Starts from "one" so that "old" can only come from the write. The file then carries the time
    // of that write, so the row that restores the times is the one where size and time both match.
    Overwrite(file, "[S]\nk=one\n");
    ASSERT_TRUE(platform::WriteProfileString("S", "k", "old", "a.ini"));
    ASSERT_EQ(platform::GetProfileString("S", "k", "", 260, "a.ini"), "old");

    GetParam().change(file);
    EXPECT_EQ(platform::GetProfileString("S", "k", "", 260, "a.ini"), GetParam().value);
    EXPECT_EQ(platform::GetProfileSection("S", "a.ini").at(0).value, GetParam().value);
}

// The row name becomes the part of the test name after the slash. googletest requires these names
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profile, ProfileDiskChangeTest, ::testing::ValuesIn(kDiskChanges),
                         [](const ::testing::TestParamInfo<DiskChange>& info) { return std::string(info.param.name); });

TEST_F(ProfileFileTest, ReadsAfterAWriteBackAndAfterTheFileWentAway)
{
    WriteFile("a.ini", "[S]\nk=1\nj=2\n");
    EXPECT_EQ(platform::GetProfileInt("S", "k", 0, "a.ini"), 1);
    ASSERT_TRUE(platform::WriteProfileString("S", "k", "7", "a.ini"));
    EXPECT_EQ(platform::GetProfileInt("S", "k", 0, "a.ini"), 7);
    ASSERT_TRUE(platform::DeleteProfileKey("S", "j", "a.ini"));
    EXPECT_EQ(platform::GetProfileString("S", "j", "gone", 260, "a.ini"), "gone");
    EXPECT_EQ(platform::GetProfileInt("S", "k", 0, "a.ini"), 7);
    // With the file gone, reads must fall back to the default; a kept copy would still answer 7.
    std::filesystem::remove(m_root / "a.ini");
    EXPECT_EQ(platform::GetProfileInt("S", "k", 0, "a.ini"), 0);
    EXPECT_TRUE(platform::GetProfileSectionNames("a.ini").empty());
}

TEST_F(ProfileFileTest, WriteBacksKeepTheFilesModeAndReadBackWhatTheyWrote)
{
    WriteFile("a.ini", "\xEF\xBB\xBF[S]\nk=1\n");
    ASSERT_EQ(::chmod((m_root / "a.ini").c_str(), 0600), 0);
    // Each step reads the file as the step before left it.
    ASSERT_TRUE(platform::WriteProfileString("S", "j", "2", "a.ini"));
    ASSERT_TRUE(platform::WriteProfileString("T", "k", "3", "a.ini"));
    ASSERT_TRUE(platform::DeleteProfileKey("S", "k", "a.ini"));
    ASSERT_TRUE(platform::WriteProfileString("s", "K", "4", "a.ini"));
    // The old "k" was deleted before the last write, so the key is added again at the end of its
    // section, spelled "K" as the call gave it. The mark at the start survives every step.
    EXPECT_EQ(ReadFile("a.ini"), "\xEF\xBB\xBF[S]\nj=2\nK=4\n[T]\nk=3\n");
    EXPECT_EQ(platform::GetProfileSectionNames("a.ini"), (std::vector<std::string>{"S", "T"}));
    EXPECT_EQ(platform::GetProfileInt("S", "k", 0, "a.ini"), 4);
    ASSERT_TRUE(platform::DeleteProfileSection("S", "a.ini"));
    EXPECT_EQ(ReadFile("a.ini"), "\xEF\xBB\xBF[T]\nk=3\n");
    EXPECT_EQ(platform::GetProfileInt("S", "k", 0, "a.ini"), 0);
    struct stat info{};
    ASSERT_EQ(::stat((m_root / "a.ini").c_str(), &info), 0);
    // A write-back must not widen the permissions of an existing file: 0600 stays 0600, while a
    // file the write itself creates gets 0644.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_TRUE(platform::WriteProfileString("S", "k", "1", "b.ini"));
    ASSERT_EQ(::stat((m_root / "b.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(ProfileFileTest, ManyFilesReadInTurnEachKeepTheirOwnText)
{
    // More files than the reads keep parsed, each read in turn several times over.
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i)
        WriteFile("f" + std::to_string(i) + ".ini", "[S]\nk=" + std::to_string(i) + "\n");
    // The default of -1 matches no file's value, so a failed lookup can't pass for a right answer.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(platform::GetProfileInt("S", "k", -1, "f" + std::to_string(i) + ".ini"), i);
}

}  // namespace
