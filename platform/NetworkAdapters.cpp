// Link-layer interfaces from getifaddrs (AF_PACKET entries).
#include "platform/NetworkAdapters.h"

#include <algorithm>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>
#include <sys/socket.h>

namespace platform {

namespace {

// Lists adapters through a replaceable source, falling back to the system's interface list, and
// sorts the result by name. The lock guards only the stored source.
std::mutex g_lock;
NetworkAdapterSource g_source;

bool SystemAdapters(std::vector<NetworkAdapter>& adapters)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may have no address, and an interface also appears once per IP address; keeping
        // AF_PACKET entries avoids those repeats.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkAdapter adapter;
        adapter.name = entry->ifa_name;
        adapter.hardwareType = link->sll_hatype;
        // Bounds the copy by the 8-byte sll_addr: a stated length of 6 copies 6 bytes, 20 copies
        // 8.
        size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        adapter.address.assign(link->sll_addr, link->sll_addr + length);
        adapters.push_back(std::move(adapter));
    }
    freeifaddrs(list);
    return true;
}

}  // namespace

bool ListNetworkAdapters(std::vector<NetworkAdapter>& adapters)
{
    adapters.clear();
    NetworkAdapterSource source;
    {
        std::lock_guard lock(g_lock);
        // Copied so the source runs unlocked and may itself call SetNetworkAdapterSource.
        source = g_source;
    }
    bool ok = source ? source(adapters) : SystemAdapters(adapters);
    if (!ok) {
        // Discards whatever a failing source had already added.
        adapters.clear();
        return false;
    }
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.name < b.name; });
    return true;
}

void SetNetworkAdapterSource(NetworkAdapterSource source)
{
    std::lock_guard lock(g_lock);
    g_source = std::move(source);
}

}  // namespace platform
