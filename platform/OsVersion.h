// The OS flag word: which family and version of the original platform the program runs on.
// Callers only compare it with 16 (below: a pre-NT system, or the version is unknown). This
// system reports itself as a modern NT workstation: NT 10.0 gives 0x10000000 | 0x20000.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class OsPlatform { Win32s = 0, Windows9x = 1, WindowsNT = 2 };
enum class OsProductType { Unknown = 0, Workstation = 1, DomainController = 2, Server = 3 };

struct OsVersionRecord
{
    bool available = false;  // false: both forms of the version query were refused
    OsPlatform platform = OsPlatform::WindowsNT;
    uint32_t major = 0;
    uint32_t minor = 0;
    bool extended = false;  // the extended record (with a product type) was available
    OsProductType productType = OsProductType::Unknown;
    std::string registryProductType;  // "WINNT", "SERVERNT", ... when not extended
};

namespace OsFlag {
constexpr uint32_t Win32s = 0x1;
constexpr uint32_t Windows95 = 0x2;
constexpr uint32_t Windows98 = 0x4;
constexpr uint32_t WindowsMe = 0x8;
constexpr uint32_t NT4 = 0x10;
constexpr uint32_t NT50 = 0x20;
constexpr uint32_t NT51 = 0x40;
constexpr uint32_t NT60 = 0x80;
constexpr uint32_t NT61 = 0x100;
constexpr uint32_t NTAbove6 = 0x10000000;
constexpr uint32_t Workstation = 0x20000;
constexpr uint32_t Server = 0x40000;
constexpr uint32_t DomainController = 0x80000;
constexpr uint32_t RegistryWinNT = 0x10000;
}  // namespace OsFlag

// The flag word of a version record; 0 when it is not available.
uint32_t OsVersionFlagsFrom(const OsVersionRecord& record);
// The record this system reports: NT 10.0, extended, workstation.
OsVersionRecord QueryOsVersion();

}  // namespace platform
