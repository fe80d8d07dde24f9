// Hostile lobby datagrams through the decoder and through the receive side of a live link.
#include "platform/LobbyLink.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::LobbyDatagram datagram;
    platform::DecodeLobbyDatagram(std::span<const uint8_t>(data, size), datagram);

    // The initializer runs once per process, so the discarding log sink is set on the first input
    // only.
    static bool quiet = [] {
        platform::LobbyLink::SetLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::unique_ptr<platform::LobbyLink> lobby, game;
    // Up to 16 bytes beyond a full header and data still go to the link, so it meets oversized
    // datagrams too; empty or longer inputs get only the direct decode, before a pair is created.
    if (size == 0 || size > platform::kLobbyHeaderSize + platform::kMaxLobbyData + 16 ||
        !platform::LobbyLink::CreatePair(lobby, game))
        return 0;
    ::send(lobby->Fd(), data, size, MSG_DONTWAIT);
    game->Pump([](const platform::LobbyMessage& message) { return int64_t(message.data.size()); });
    return 0;
}
