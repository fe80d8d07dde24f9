// System random bytes and the repeatable test source.
#include "platform/Random.h"

#include <atomic>
#include <cerrno>
#include <sys/random.h>

namespace platform {

namespace {

class SystemRandom : public IRandomSource
{
public:
    bool Fill(void* destination, size_t n) override
    {
        auto* out = static_cast<uint8_t*>(destination);
        size_t done = 0;
        while (done < n) {
            ssize_t got = getrandom(out + done, n - done, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += size_t(got);
        }
        return true;
    }
};

SystemRandom g_system;
std::atomic<IRandomSource*> g_source{nullptr};

}  // namespace

IRandomSource& RandomSource()
{
    IRandomSource* source = g_source.load();
    return source ? *source : g_system;
}

void SetRandomSource(IRandomSource* source) { g_source = source; }

bool FakeRandom::Fill(void* destination, size_t n)
{
    if (m_failing)
        return false;
    auto* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < n; ++i) {
        // xorshift64*: repeatable, not secure, for tests only.
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        out[i] = uint8_t((m_state * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return true;
}

}  // namespace platform
