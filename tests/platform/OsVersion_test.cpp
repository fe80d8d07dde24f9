/*
 * Checks how a Windows-style version record is turned into one word of flags, using a table of
 * records with their expected words, a record marked unavailable, and the record this system
 * reports. The mapping works on a plain record, so versions other than the running one can be
 * tested by filling in fields.
 */
#include "platform/OsVersion.h"

#include <gtest/gtest.h>

namespace {

using platform::OsPlatform;
using platform::OsProductType;
using platform::OsVersionRecord;

// One input record and its expected word. When extended is true the product comes from product;
// otherwise, for NT, from the registry text.
struct Row
{
    const char* what;
    OsPlatform platform;
    uint32_t major, minor;
    bool extended;
    OsProductType product;
    const char* registry;
    uint32_t flags;
};

// A word joins a version bit with a product bit: XP workstation is 0x40 | 0x20000. Either can be
// missing: 5.2 and 6.2 have no version bit, and the registry text LANMANNT adds no product bit. A
// workstation known from the registry gets 0x10000, but one from the extended record gets 0x20000.
const Row kRows[] = {
    {"Win32s", OsPlatform::Win32s, 3, 10, false, OsProductType::Unknown, "", 0x1},
    {"95", OsPlatform::Windows9x, 4, 0, false, OsProductType::Unknown, "", 0x2},
    {"older 9x", OsPlatform::Windows9x, 3, 95, false, OsProductType::Unknown, "", 0x2},
    {"98", OsPlatform::Windows9x, 4, 10, false, OsProductType::Unknown, "", 0x4},
    {"Me", OsPlatform::Windows9x, 4, 90, false, OsProductType::Unknown, "", 0x8},
    {"other 9x", OsPlatform::Windows9x, 4, 3, false, OsProductType::Unknown, "", 0x0},
    {"NT4 registry workstation", OsPlatform::WindowsNT, 4, 0, false, OsProductType::Unknown, "WINNT", 0x10 | 0x10000},
    {"NT4 registry server", OsPlatform::WindowsNT, 4, 0, false, OsProductType::Unknown, "ServerNT", 0x10 | 0x40000},
    {"NT4 registry other", OsPlatform::WindowsNT, 3, 51, false, OsProductType::Unknown, "LANMANNT", 0x10},
    {"2000 server", OsPlatform::WindowsNT, 5, 0, true, OsProductType::Server, "", 0x20 | 0x40000},
    {"XP", OsPlatform::WindowsNT, 5, 1, true, OsProductType::Workstation, "", 0x40 | 0x20000},
    {"2003 DC", OsPlatform::WindowsNT, 5, 2, true, OsProductType::DomainController, "", 0x80000},
    {"Vista", OsPlatform::WindowsNT, 6, 0, true, OsProductType::Workstation, "", 0x80 | 0x20000},
    {"7", OsPlatform::WindowsNT, 6, 1, true, OsProductType::Workstation, "", 0x100 | 0x20000},
    {"8", OsPlatform::WindowsNT, 6, 2, true, OsProductType::Workstation, "", 0x20000},
    {"10", OsPlatform::WindowsNT, 10, 0, true, OsProductType::Workstation, "", 0x10000000 | 0x20000},
    {"extended ignores registry", OsPlatform::WindowsNT, 6, 1, true, OsProductType::Unknown, "WINNT", 0x100},
};

TEST(OsVersion, FlagWordForEachVersion)
{
    for (const Row& row : kRows) {
        OsVersionRecord record;
        record.available = true;
        record.platform = row.platform;
        record.major = row.major;
        record.minor = row.minor;
        record.extended = row.extended;
        record.productType = row.product;
        record.registryProductType = row.registry;
        EXPECT_EQ(platform::OsVersionFlagsFrom(record), row.flags) << row.what;
    }
}

TEST(OsVersion, UnavailableRecord_GivesZero)
{
    // Available is left at its default, so the otherwise valid version 6.1 must be ignored.
    OsVersionRecord record;
    record.major = 6;
    record.minor = 1;
    EXPECT_EQ(platform::OsVersionFlagsFrom(record), 0u);
}

TEST(OsVersion, ThisSystem_ReportsModernWorkstation)
{
    uint32_t flags = platform::OsVersionFlagsFrom(platform::QueryOsVersion());
    // The same word as the table's row for 10.0 workstation: 0x10000000 | 0x20000.
    EXPECT_EQ(flags, 0x10020000u);
    EXPECT_GE(flags, 16u);
}

}  // namespace
