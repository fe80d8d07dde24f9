// Our codec against the independent Python implementation of the stages in tools/peer.
#include "comm/ZrlCodec.h"
#include "comm/ZrlKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// TEST_SESSION_KEY of tools/peer/stages.py.
const std::string kKey(kZrlTestSessionKey.begin(), kZrlTestSessionKey.end());

// Two lower-case digits per byte, for the key on the command line and for readable mismatches. The
// loop variable is unsigned because a negative char would index before the digits: 0xF3 gives
// "f3".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each test gets its own temporary folder, through which Python() trades bytes with the script in
// the files "in" and "out".
class CodecCrossCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "no /usr/bin/python3";
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/codeccross_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The folder name is still empty when SetUp skipped the test or could not make the folder;
        // TearDown runs in those cases too.
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    // Runs stages.py over input; false when it reports a stage error.
    bool Python(const std::string& verb, bool compress, bool encrypt, const std::string& input, std::string& output)
    {
        std::string in = m_dir + "/in", out = m_dir + "/out";
        // The temporary stream is closed at the end of this statement, so the whole input is on
        // disk before the script starts.
        std::ofstream(in, std::ios::binary) << input;
        std::string command = "/usr/bin/python3 " PROJECT_SOURCE_DIR "/tools/peer/stages.py " + verb + " " +
                              (compress ? "1" : "0") + " " + (encrypt ? "1" : "0") + " " + Hex(kKey) + " < " + in +
                              " > " + out + " 2>/dev/null";
        // The output is read even after a failure, so callers must look at the returned bool
        // before they use it.
        int status = std::system(command.c_str());
        std::ifstream result(out, std::ios::binary);
        std::stringstream s;
        s << result.rdbuf();
        output = s.str();
        return status == 0;
    }

    std::string m_dir;
};

// A repeatable pattern that also contains zero bytes. The i / 100 term shifts it every 100 bytes,
// so it does not simply repeat every 256: byte 100 is (3100 + 1) & 0xFF = 29.
std::string Message(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char((i * 31 + i / 100) & 0xFF);
    return bytes;
}

TEST_F(CodecCrossCheck, BothSidesEncodeAlikeAndDecodeEachOther)
{
    const auto* key = reinterpret_cast<const uint8_t*>(kKey.data());
    for (size_t n : {size_t(28), size_t(4001), size_t(70000)}) {
        for (int combination = 0; combination < 4; ++combination) {
            // Bit 0 is compression and bit 1 encryption, so 0 to 3 cover all four pairs; 2 is
            // encryption alone.
            bool compress = combination & 1, encrypt = combination & 2;
            std::string message = Message(n);
            CDataBuffer buffer;
            buffer.Append(message.data(), int(message.size()));
            CZrlCodec codec(key, 128, encrypt ? ZRL_CIPHER_AES : 0, compress ? ZRL_COMPRESS_ZLIB : 0);
            ASSERT_TRUE(codec.Transform(buffer, CZrlCodec::kSend));
            std::string ours(buffer.View());

            std::string theirs;
            ASSERT_TRUE(Python("encode", compress, encrypt, message, theirs));
            EXPECT_EQ(Hex(ours), Hex(theirs)) << n << " combination " << combination;

            std::string decoded;
            // Both flags are off even when the data was compressed or encrypted: a decoder has to
            // learn the stages from the encoded bytes. The receiver below is built with zeros for
            // the same reason.
            ASSERT_TRUE(Python("decode", false, false, ours, decoded));
            EXPECT_EQ(decoded, message);

            CDataBuffer back;
            back.Append(theirs.data(), int(theirs.size()));
            CZrlCodec receiver(key, 128, 0, 0);
            ASSERT_TRUE(receiver.Transform(back, CZrlCodec::kReceive));
            EXPECT_EQ(std::string(back.View()), message);
        }
    }
}

TEST_F(CodecCrossCheck, LobbyKeyMatchesThePeers)
{
    std::string lobby(kZrlTestLobbyKey.begin(), kZrlTestLobbyKey.end());
    // The keys are pasted into Python byte literals inside a double-quoted shell argument, so they
    // must not contain quotes, backslashes or shell characters.
    std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" PROJECT_SOURCE_DIR
                          "/tools/peer'); import stages; sys.exit(0 if stages.TEST_LOBBY_KEY == b'" +
                          lobby + "' and stages.TEST_SESSION_KEY == b'" + kKey + "' else 1)\"";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(CodecCrossCheck, PeerRefusesWhatWeRefuse)
{
    std::string encoded;
    ASSERT_TRUE(Python("encode", false, true, Message(28), encoded));
    encoded[4] = char(0x7F);  // input length far above the payload length
    std::string decoded;
    // Python() also returns false if the script cannot run at all; the asserted encode above shows
    // that it does run.
    EXPECT_FALSE(Python("decode", false, false, encoded, decoded));
    CDataBuffer buffer;
    buffer.Append(encoded.data(), int(encoded.size()));
    CZrlCodec receiver(reinterpret_cast<const uint8_t*>(kKey.data()), 128, 0, 0);
    EXPECT_FALSE(receiver.Transform(buffer, CZrlCodec::kReceive));
}

}  // namespace
