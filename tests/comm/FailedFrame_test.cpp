// A frame that fails its checks fails the read it arrived in: the owner is told of the error
// before any message of the frames behind it, which stay buffered and are delivered, in order,
// by the next read. The wire peer sends the failing frame and a good one in one write.
#include "tests/comm/support/SocketFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FailedFrameTest = LoopbackTest;

TEST_F(FailedFrameTest, FailedFrameErrorFirst_ThenTheFramesBehindItInOrder)
{
    // The failing frame: a CRC that does not match, and a chunk length that disagrees with the
    // frame's length.
    for (const char* fault : {"badcrc", "chunk-mismatch"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(ConnectToPeer());
        ASSERT_EQ(m_peer->Command("hold"), "ok");
        ASSERT_EQ(m_peer->Command(std::string("fault ") + fault), "ok");
        ASSERT_EQ(m_peer->Command("push 211001 01"), "ok");
        ASSERT_EQ(m_peer->Command("push 211002 02"), "ok");
        ASSERT_EQ(m_peer->Command("release"), "ok");

        auto first = NextOwnerMessage();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->message.type, ZRL_MSG_SOCKET_ERROR);
        // The good frame waits in the buffer; the connection is still up.
        EXPECT_TRUE(NoOwnerMessage(200));
        EXPECT_TRUE(m_socket->IsConnected());

        // The next read delivers it first, then what arrived with that read.
        ASSERT_EQ(m_peer->Command("push 211003 03"), "ok");
        auto second = NextOwnerMessage();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->message.type, 211002);
        auto third = NextOwnerMessage();
        ASSERT_TRUE(third);
        EXPECT_EQ(third->message.type, 211003);
        EXPECT_TRUE(NoOwnerMessage(50));
        m_socket->Close();
    }
}

}  // namespace
