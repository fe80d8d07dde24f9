// Hostile ini files through the profile reads and a write-back.
//
// The file lives alone in a program folder of its own in memory (when the machine has one) and is
// named relative to it, so that the case-blind path lookup and the rename of a write-back stay
// cheap. Only the first sections are read one by one: each read looks for its section from the
// file's top, and later sections take the same road. The file is written anew for every input, so
// the first read of an input parses it and the reads after it take the kept copy, as the
// program's reads of an unchanged file do.
#include "FuzzSupport.h"
#include "platform/Profile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string native = fuzz_support::MakeProgramFolder("profile") + "game.ini";
    const std::string path = "game.ini";
    static bool quiet = [] {
        platform::SetProfileLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size > (1u << 16))
        return 0;
    fuzz_support::WriteInputFile(native, data, size);
    constexpr size_t kSectionsRead = 4;
    platform::GetProfileString("SYSTEM", "UniqueID", "", 32, path);
    platform::GetProfileInt("GAMESET", "Sound", 1, path);
    size_t read = 0;
    for (const std::string& section : platform::GetProfileSectionNames(path)) {
        if (read++ == kSectionsRead)
            break;
        platform::GetProfileSection(section, path);
    }
    platform::WriteProfileString("SYSTEM", "UniqueID", "0123456789abcdef", path);
    platform::DeleteProfileKey("GAMESET", "Sound", path);
    platform::DeleteProfileSection("SKIN", path);
    return 0;
}
