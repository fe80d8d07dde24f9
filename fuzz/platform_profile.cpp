// Hostile ini files through the profile reads and a write-back.
#include "platform/Profile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz_profile_" + std::to_string(::getpid()) + ".ini";
    static bool quiet = [] {
        platform::SetProfileLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size > (1u << 16))
        return 0;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    platform::GetProfileString("SYSTEM", "UniqueID", "", 32, path);
    platform::GetProfileInt("GAMESET", "Sound", 1, path);
    for (const std::string& section : platform::GetProfileSectionNames(path))
        platform::GetProfileSection(section, path);
    platform::WriteProfileString("SYSTEM", "UniqueID", "0123456789abcdef", path);
    platform::DeleteProfileKey("GAMESET", "Sound", path);
    platform::DeleteProfileSection("SKIN", path);
    return 0;
}
