// The OS flag word from a version record.
#include "platform/OsVersion.h"

#include <strings.h>

namespace platform {

// Turns a version record into one flag word, combining a version bit with, for NT, a product bit.
// The pre-NT bits add up to at most 15, so NT bits, from 0x10 up, stay distinguishable by size.
// QueryOsVersion supplies a fixed record for this system.
uint32_t OsVersionFlagsFrom(const OsVersionRecord& record)
{
    if (!record.available)
        return 0;
    uint32_t flags = 0;
    switch (record.platform) {
    case OsPlatform::Win32s:
        flags |= OsFlag::Win32s;
        break;
    case OsPlatform::Windows9x:
        // Major 4 is split by minor number: 4.0 gives 0x2, 4.10 gives 0x4 and 4.90 gives 0x8.
        if (record.major < 4 || (record.major == 4 && record.minor == 0))
            flags |= OsFlag::Windows95;
        else if (record.minor == 10)
            flags |= OsFlag::Windows98;
        else if (record.minor == 90)
            flags |= OsFlag::WindowsMe;
        break;
    case OsPlatform::WindowsNT:
        if (record.major <= 4)
            flags |= OsFlag::NT4;
        else if (record.major == 5 && record.minor == 0)
            flags |= OsFlag::NT50;
        else if (record.major == 5 && record.minor == 1)
            flags |= OsFlag::NT51;
        else if (record.major == 6 && record.minor == 0)
            flags |= OsFlag::NT60;
        else if (record.major == 6 && record.minor == 1)
            flags |= OsFlag::NT61;
        else if (record.major > 6)
            flags |= OsFlag::NTAbove6;
        // The registry string counts only without an extended record, and its case is ignored. NT
        // 4.0 with "winnt" gives 0x10 | 0x10000 = 0x10010; "SERVERNT" shares the Server bit with
        // the extended form.
        if (record.extended) {
            if (record.productType == OsProductType::Workstation)
                flags |= OsFlag::Workstation;
            else if (record.productType == OsProductType::Server)
                flags |= OsFlag::Server;
            else if (record.productType == OsProductType::DomainController)
                flags |= OsFlag::DomainController;
        } else if (strcasecmp(record.registryProductType.c_str(), "WINNT") == 0) {
            flags |= OsFlag::RegistryWinNT;
        } else if (strcasecmp(record.registryProductType.c_str(), "SERVERNT") == 0) {
            flags |= OsFlag::Server;
        }
        break;
    }
    return flags;
}

OsVersionRecord QueryOsVersion()
{
    OsVersionRecord record;
    record.available = true;
    record.platform = OsPlatform::WindowsNT;
    record.major = 10;
    record.minor = 0;
    // Makes OsVersionFlagsFrom use productType, so registryProductType can stay empty.
    record.extended = true;
    record.productType = OsProductType::Workstation;
    return record;
}

}  // namespace platform
