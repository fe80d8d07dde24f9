/*
 * Checks the random byte source and the network adapter list, each with the system's own source
 * and with one installed by the test. Installed sources are process-wide, so they are scoped or
 * reset.
 */
#include "platform/NetworkAdapters.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Random, SystemSource_FillsBytes)
{
    std::array<uint8_t, 64> a{}, b{};
    ASSERT_TRUE(platform::RandomBytes(a.data(), a.size()));
    ASSERT_TRUE(platform::RandomBytes(b.data(), b.size()));
    // Two equal runs of 64 random bytes are too unlikely to matter.
    EXPECT_NE(a, b);
}

TEST(Random, InstalledSource_IsRepeatableAndCanFail)
{
    platform::FakeRandom first(42), second(42);
    std::array<uint8_t, 16> a{}, b{};
    {
        platform::ScopedRandomSource scoped(first);
        ASSERT_TRUE(platform::RandomBytes(a.data(), a.size()));
    }
    // The second generator has the same seed but is called directly, so equal bytes show that
    // RandomBytes drew from the installed one.
    second.Fill(b.data(), b.size());
    EXPECT_EQ(a, b);
    second.SetFailing(true);
    platform::ScopedRandomSource scoped(second);
    EXPECT_FALSE(platform::RandomBytes(a.data(), a.size()));
}

TEST(NetworkAdapters, InjectedList_IsSortedByName)
{
    platform::SetNetworkAdapterSource([](std::vector<platform::NetworkAdapter>& list) {
        list.push_back({"wlan0", 1, {1, 2, 3, 4, 5, 6}});
        list.push_back({"eth0", 1, {6, 5, 4, 3, 2, 1}});
        list.push_back({"lo", 772, {0, 0, 0, 0, 0, 0}});
        return true;
    });
    std::vector<platform::NetworkAdapter> adapters;
    ASSERT_TRUE(platform::ListNetworkAdapters(adapters));
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].name, "eth0");
    EXPECT_EQ(adapters[1].name, "lo");
    EXPECT_EQ(adapters[2].name, "wlan0");
    platform::SetNetworkAdapterSource([](std::vector<platform::NetworkAdapter>&) { return false; });
    EXPECT_FALSE(platform::ListNetworkAdapters(adapters));
    // The list still held three adapters, so a failing source must also clear it.
    EXPECT_TRUE(adapters.empty());
    // Null brings back the system's source.
    platform::SetNetworkAdapterSource(nullptr);
    EXPECT_TRUE(platform::ListNetworkAdapters(adapters));  // the system's list, whatever it holds
}

}  // namespace
