// Shared pieces of the loopback tests: a client socket connected to the wire peer, with the
// test thread as its owner thread.
#pragma once

#include "PeerProcess.h"
#include "comm/ZrlSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// The greeting the shell sends: its text and the terminating zero byte.
inline const char kTestGreeting[] = "Hello! Nimbrel Oska.";

class LoopbackTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects m_socket to the peer and waits until the peer saw the greeting.
    bool ConnectToPeer();
    // The next owner message within timeoutMs.
    std::optional<ZrlReceived> NextOwnerMessage(int timeoutMs = 5000);
    // True when no owner message arrives within timeoutMs.
    bool NoOwnerMessage(int timeoutMs = 100);
    // A request with the shell's settings: the socket's codec, CRC 1, the first peer.
    bool Request(int32_t type, const std::string& data, bool wait, ZrlMessage& reply, int& timedOut,
                 uint32_t timeoutMs = 5000);

    std::unique_ptr<PeerProcess> m_peer;
    std::unique_ptr<CZrlSocket> m_socket;
};
