// The timed choice of a large copy's loop. Which loop wins depends on more than the size of the
// caches: on an Intel Xeon with 35.8 MiB of last-level cache plain stores asking ahead won at
// every size the table is drawn at, streaming ones taking two to three times as long; on an AMD
// EPYC with 32 MiB plain stores won asking for nothing, and a 1920x1080 copy, which a rule of
// half the cache kept in it, was faster streamed.
#include "engine/blit/CopyLoopChoice.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <utility>

CCopyLoopChoice::CCopyLoopChoice(Clock clock) : m_clock(std::move(clock))
{
    for (std::atomic<int8_t>& chosen : m_chosen)
        chosen.store(kUndecided, std::memory_order_relaxed);
    for (std::atomic<int>& until : m_untilTrial)
        until.store(0, std::memory_order_relaxed);
}

uint64_t CCopyLoopChoice::ThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

int CCopyLoopChoice::SizeClass(size_t sourceBytes)
{
    if (sourceBytes < kSmallestTimed)
        return -1;
    const int octave = std::bit_width(sourceBytes) - 1;  // 20 or more
    const int quarter = int((sourceBytes >> (octave - 2)) & 3);
    return std::min((octave - 20) * 4 + quarter, kClasses - 1);
}

CopyLoop CCopyLoopChoice::Fastest(const Samples& nanoseconds)
{
    int best = 0;
    uint64_t bestTime = 0;
    for (int loop = 0; loop < kLoops; ++loop) {
        std::array<uint64_t, kRounds> sorted = nanoseconds[size_t(loop)];
        std::sort(sorted.begin(), sorted.end());
        const uint64_t time = sorted[1];
        if (loop == 0 || time < bestTime) {
            best = loop;
            bestTime = time;
        }
    }
    return CopyLoop(best);
}

CCopyLoopChoice::Turn CCopyLoopChoice::Begin(size_t sourceBytes)
{
    Turn turn;
    const int sizeClass = SizeClass(sourceBytes);
    if (sizeClass < 0)
        return turn;
    const int8_t chosen = m_chosen[size_t(sizeClass)].load(std::memory_order_acquire);
    if (chosen != kUndecided) {
        turn.loop = CopyLoop(chosen);
        if (m_untilTrial[size_t(sizeClass)].fetch_sub(1, std::memory_order_relaxed) > 0)
            return turn;
    }
    {
        std::lock_guard<std::mutex> lock(m_trialsLock);
        Trials& trials = m_trials[size_t(sizeClass)];
        // Copies on other threads while the last turns are still running go the chosen loop, or
        // plainly before the first choice, untimed.
        if (trials.issued >= kTrialCopies)
            return turn;
        const int issued = trials.issued++;
        constexpr int kRunsOfALoop = kWarmUps + 1;
        turn.round = issued / (kLoops * kRunsOfALoop);
        const int inRound = issued % (kLoops * kRunsOfALoop);
        // Each round starts one loop later, so that none always follows the same one.
        turn.loop = CopyLoop((inRound / kRunsOfALoop + turn.round) % kLoops);
        if (inRound % kRunsOfALoop != kWarmUps)
            return turn;
        turn.sizeClass = sizeClass;
    }
    turn.started = m_clock();
    return turn;
}

void CCopyLoopChoice::End(const Turn& turn)
{
    if (turn.sizeClass < 0)
        return;
    const uint64_t ended = m_clock();
    std::lock_guard<std::mutex> lock(m_trialsLock);
    Trials& trials = m_trials[size_t(turn.sizeClass)];
    trials.nanoseconds[size_t(turn.loop)][size_t(turn.round)] = ended >= turn.started ? ended - turn.started : 0;
    if (++trials.recorded < kRounds * kLoops)
        return;
    trials.issued = trials.recorded = 0;
    const CopyLoop fastest = Fastest(trials.nanoseconds);
    m_untilTrial[size_t(turn.sizeClass)].store(trials.wait, std::memory_order_relaxed);
    trials.wait = std::min(2 * trials.wait, kLongestWait);
    m_chosen[size_t(turn.sizeClass)].store(int8_t(fastest), std::memory_order_release);
}

std::optional<CopyLoop> CCopyLoopChoice::Chosen(size_t sourceBytes) const
{
    const int sizeClass = SizeClass(sourceBytes);
    if (sizeClass < 0)
        return CopyLoop::kPlain;
    const int8_t chosen = m_chosen[size_t(sizeClass)].load(std::memory_order_acquire);
    if (chosen == kUndecided)
        return std::nullopt;
    return CopyLoop(chosen);
}
