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
    // The state in a local: a byte stored through out could be the state itself, so the member
    // would be read and written again for every byte.
    uint64_t state = m_state;
    for (size_t i = 0; i < n; ++i) {
        // xorshift64*: repeatable, not secure, for tests only.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        out[i] = uint8_t((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
    m_state = state;
    return true;
}

}  // namespace platform
