// Which loop a large copy runs, chosen by what this processor does: the first copies of each size
// in use run every candidate in turn, timed, and the fastest by its middle time runs from then on.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// The loops a large copy may run.
enum class CopyLoop : uint8_t
{
    kPlain,             // plain loads and stores through the caches, asking for both ahead
    kPlainUnprefetched, // the same, leaving the asking to the processor's own prefetcher
    kStreaming,         // stores around the caches, half the source's lines read through them
    kStreamingAround,   // stores and the whole source around the caches
};

class CCopyLoopChoice
{
public:
    static constexpr int kLoops = 4;
    // Each candidate runs this many times before the choice; the middle time decides, so that a
    // burst of other work on the machine, or the first touch of a fresh buffer, sways nothing.
    static constexpr int kRounds = 5;
    // Each timed copy follows this many untimed ones of the same loop, so that it finds the
    // caches as that loop leaves them when it runs copy after copy (after streaming stores the
    // target is no longer in the cache, which a plain copy would be charged for).
    static constexpr int kWarmUps = 1;
    static constexpr int kTrialCopies = kRounds * kLoops * (kWarmUps + 1);
    // Copies of fewer source bytes run the plain loop untimed: source and target stay in the
    // caches of every processor the programs run on, where plain stores win.
    static constexpr size_t kSmallestTimed = size_t(1) << 20;

    using Clock = std::function<uint64_t()>;  // nanoseconds, never going back

    // One copy's turn: the loop it runs and, while the candidates are timed, its start.
    struct Turn
    {
        CopyLoop loop = CopyLoop::kPlain;
        int sizeClass = -1;  // -1: not timed
        int round = 0;
        uint64_t started = 0;
    };

    explicit CCopyLoopChoice(Clock clock = ThreadNanoseconds);

    // The loop for a copy of this many source bytes; End(turn) once it is done.
    Turn Begin(size_t sourceBytes);
    void End(const Turn& turn);

    // The loop chosen for copies of this many source bytes; none while the candidates are timed.
    std::optional<CopyLoop> Chosen(size_t sourceBytes) const;

    // The fastest loop by the middle of each one's times (ties to the earlier, plainer loop).
    static CopyLoop Fastest(const std::array<std::array<uint64_t, kRounds>, kLoops>& nanoseconds);

    // Sizes within a quarter of an octave of each other share one choice.
    static int SizeClass(size_t sourceBytes);

    // The processor time the calling thread has run: a copy that other programs interrupt is
    // not charged with their time.
    static uint64_t ThreadNanoseconds();

private:
    static constexpr int kClasses = 4 * 44;  // from 1 MiB on, a quarter octave each
    static constexpr int8_t kUndecided = -1;

    struct Trials
    {
        int issued = 0;  // turns handed out
        int recorded = 0;
        std::array<std::array<uint64_t, kRounds>, kLoops> nanoseconds{};
    };

    Clock m_clock;
    std::array<std::atomic<int8_t>, kClasses> m_chosen;
    std::mutex m_trialsLock;  // guards m_trials
    std::array<Trials, kClasses> m_trials{};
};
