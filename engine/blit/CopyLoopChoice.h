// Which loop a large copy runs, chosen by what this processor does: the first copies of each size
// in use run every candidate in turn, timed, and the fastest runs from then on,
// timed again now and then, as other programs come to share the caches or leave them.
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
    // Each candidate is timed this many times before the choice, and the second shortest time
    // decides: other work on the machine and what the loop before left in the caches only ever
    // make a copy slower, and one lucky run sways nothing.
    static constexpr int kRounds = 5;
    // Each timed copy follows this many untimed ones of the same loop, so that it finds the
    // caches nearly as that loop leaves them when it runs copy after copy (after streaming stores
    // the target is no longer in the cache, which a plain copy would be charged for; one copy
    // after them was not always enough for a plain one to find it there again).
    static constexpr int kWarmUps = 2;
    static constexpr int kTrialCopies = kRounds * kLoops * (kWarmUps + 1);
    // After this many copies of a size with its loop chosen, the candidates are timed again, and
    // the choice follows that trial; each later trial waits twice as long, up to the longest
    // wait (a trial's slower loops and the caches they leave cost a small copy a tenth of its
    // time when it comes every thousand copies).
    static constexpr int kCopiesBeforeRetrial = 1000;
    static constexpr int kLongestWait = 64 * kCopiesBeforeRetrial;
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

    // The loop chosen for copies of this many source bytes; none while the candidates are first
    // timed.
    std::optional<CopyLoop> Chosen(size_t sourceBytes) const;

    // The fastest loop by each one's second shortest time (ties to the earlier, plainer loop).
    using Samples = std::array<std::array<uint64_t, kRounds>, kLoops>;
    static CopyLoop Fastest(const Samples& nanoseconds);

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
        int issued = 0;  // turns of the running trial handed out
        int recorded = 0;
        int wait = kCopiesBeforeRetrial;  // copies from the end of the next trial to the one after
        Samples nanoseconds{};
    };

    Clock m_clock;
    std::array<std::atomic<int8_t>, kClasses> m_chosen;
    std::array<std::atomic<int>, kClasses> m_untilTrial;  // copies left before the next trial
    std::mutex m_trialsLock;  // guards m_trials
    std::array<Trials, kClasses> m_trials{};
};
