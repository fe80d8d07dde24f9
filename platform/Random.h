// Secure random bytes from the system (getrandom), replaceable for tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class IRandomSource
{
public:
    virtual ~IRandomSource() = default;
    // Fills n bytes; false when the source cannot supply them.
    virtual bool Fill(void* destination, size_t n) = 0;
};

// The source in force: the system's unless a test installed another.
IRandomSource& RandomSource();
// Installs a source (not owned) for the whole process; nullptr restores the system source.
void SetRandomSource(IRandomSource* source);
inline bool RandomBytes(void* destination, size_t n) { return RandomSource().Fill(destination, n); }

// A repeatable source: a simple generator from a seed; can be told to fail.
class FakeRandom : public IRandomSource
{
public:
    explicit FakeRandom(uint64_t seed = 1) : m_state(seed ? seed : 1) {}
    bool Fill(void* destination, size_t n) override;
    void SetFailing(bool failing) { m_failing = failing; }

private:
    uint64_t m_state;
    bool m_failing = false;
};

class ScopedRandomSource
{
public:
    explicit ScopedRandomSource(IRandomSource& source) { SetRandomSource(&source); }
    ~ScopedRandomSource() { SetRandomSource(nullptr); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};

}  // namespace platform
