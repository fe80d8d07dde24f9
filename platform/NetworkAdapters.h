// The machine's network adapters with their hardware addresses, in a stable order (by
// interface name), replaceable for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

constexpr int kHardwareTypeEthernet = 1;  // ARPHRD_ETHER

struct NetworkAdapter
{
    std::string name;
    int hardwareType = 0;          // ARPHRD_* of the link layer
    std::vector<uint8_t> address;  // hardware address, usually 6 bytes
};

// Every link-layer interface (loopback included; callers choose by type), sorted by name.
// False when the system's list cannot be read.
bool ListNetworkAdapters(std::vector<NetworkAdapter>& adapters);

using NetworkAdapterSource = std::function<bool(std::vector<NetworkAdapter>&)>;
// Replaces the system's list for the whole process; an empty function restores it.
void SetNetworkAdapterSource(NetworkAdapterSource source);

}  // namespace platform
