// The copy's loop follows what the candidates took on this processor, size by size: processors
// of both makers, their times given to the choice through its clock, and nothing timed for real.
#include "engine/blit/CopyLoopChoice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLoops = CCopyLoopChoice::kLoops, kRounds = CCopyLoopChoice::kRounds;
constexpr int kTrialCopies = CCopyLoopChoice::kTrialCopies;

// Source bytes of the three whole-frame copies the table is drawn at.
constexpr size_t kTable = size_t(1000) * 700 * 4, kWide = size_t(1280) * 720 * 4, kFull = size_t(1920) * 1080 * 4;

// Microseconds each loop takes (plain, plain unprefetched, streaming, streaming around) at one
// size.
struct SizeTimes
{
    size_t bytes;
    std::array<uint64_t, kLoops> microseconds;
    CopyLoop expected;
};

struct Processor
{
    const char* name;
    std::vector<SizeTimes> sizes;
};

// A clock that a copy moves on by what its loop takes at its size, and that counts its reads.
struct FakeCopies
{
    uint64_t now = 0;
    int reads = 0;
    CCopyLoopChoice choice{[this] {
        ++reads;
        return now;
    }};

    // Runs one copy of this many bytes.
    CopyLoop Copy(size_t bytes, const std::array<uint64_t, kLoops>& microseconds)
    {
        const CCopyLoopChoice::Turn turn = choice.Begin(bytes);
        now += microseconds[size_t(turn.loop)] * 1000;
        choice.End(turn);
        return turn.loop;
    }
};

// Each size is timed by itself, every candidate as often as the others, and from then on its
// copies run the fastest, untimed, whichever maker's processor gave the times.
TEST(CopyLoopChoiceTest, EachSizeRunsTheLoopThatWasFastestThere_CopyAnyProcessor)
{
    const Processor processors[] = {
        // Intel Xeon, 35.8 MiB of last-level cache: asking ahead pays, streaming stores take two
        // to three times as long.
        {"xeon", {{kTable, {560, 640, 1400, 1500}, CopyLoop::kPlain},
                  {kWide, {780, 850, 1900, 2000}, CopyLoop::kPlain},
                  {kFull, {1900, 2100, 3900, 3600}, CopyLoop::kPlain}}},
        // AMD EPYC, 32 MiB: the processor's own prefetcher does better alone, and the
        // full-screen copy, within half the cache, is faster streamed.
        {"epyc", {{kTable, {420, 330, 700, 760}, CopyLoop::kPlainUnprefetched},
                  {kWide, {600, 470, 900, 950}, CopyLoop::kPlainUnprefetched},
                  {kFull, {2600, 2900, 1500, 1400}, CopyLoop::kStreamingAround}}},
        // A small cache: only the smallest stays plain, the middle keeps half its source.
        {"small cache", {{kTable, {900, 950, 1000, 1100}, CopyLoop::kPlain},
                         {kWide, {1500, 1500, 1100, 1300}, CopyLoop::kStreaming},
                         {kFull, {3200, 3300, 2000, 1700}, CopyLoop::kStreamingAround}}},
    };
    for (const Processor& processor : processors) {
        FakeCopies copies;
        for (const SizeTimes& size : processor.sizes) {
            std::map<CopyLoop, int> ran;
            std::vector<CopyLoop> order;
            const int readsBefore = copies.reads;
            for (int copy = 0; copy < kTrialCopies; ++copy) {
                EXPECT_FALSE(copies.choice.Chosen(size.bytes).has_value()) << processor.name << " copy " << copy;
                order.push_back(copies.Copy(size.bytes, size.microseconds));
                ++ran[order.back()];
            }
            for (int loop = 0; loop < kLoops; ++loop)
                EXPECT_EQ(ran[CopyLoop(loop)], kTrialCopies / kLoops) << processor.name << " loop " << loop;
            // Each timed copy (a start and an end read) follows untimed ones of its own loop.
            EXPECT_EQ(copies.reads - readsBefore, 2 * kRounds * kLoops) << processor.name;
            constexpr size_t kRunsOfALoop = CCopyLoopChoice::kWarmUps + 1;
            for (size_t copy = 0; copy < order.size(); ++copy)
                EXPECT_EQ(order[copy], order[copy - copy % kRunsOfALoop]) << processor.name << " copy " << copy;
            EXPECT_EQ(copies.choice.Chosen(size.bytes), size.expected) << processor.name << " " << size.bytes;
            const int reads = copies.reads;
            for (int copy = 0; copy < 20; ++copy)
                EXPECT_EQ(copies.Copy(size.bytes, size.microseconds), size.expected) << processor.name;
            EXPECT_EQ(copies.reads, reads) << processor.name << ": a chosen loop is not timed again";
        }
        // Each size kept its own choice while the others were timed.
        for (const SizeTimes& size : processor.sizes)
            EXPECT_EQ(copies.choice.Chosen(size.bytes), size.expected) << processor.name << " " << size.bytes;
    }
}

// A thousand copies after the choice the candidates are timed again, the old choice holding
// until the trial ends; the choice then follows the new times, as other programs come to fill
// the shared cache or leave it. The trial after waits twice as long.
TEST(CopyLoopChoiceTest, TimedAgainAfterAThousandCopiesTheChoiceFollowsTheMachineNow_CopyAnyProcessor)
{
    const std::array<uint64_t, kLoops> quiet{600, 500, 900, 950}, loaded{1400, 1500, 900, 950};
    FakeCopies copies;
    for (int copy = 0; copy < kTrialCopies; ++copy)
        copies.Copy(kWide, quiet);
    ASSERT_EQ(copies.choice.Chosen(kWide), CopyLoop::kPlainUnprefetched);
    const int readsAfterTrial = copies.reads;
    for (int copy = 0; copy < CCopyLoopChoice::kCopiesBeforeRetrial; ++copy)
        EXPECT_EQ(copies.Copy(kWide, loaded), CopyLoop::kPlainUnprefetched) << copy;
    EXPECT_EQ(copies.reads, readsAfterTrial);
    std::map<CopyLoop, int> ran;
    for (int copy = 0; copy < kTrialCopies; ++copy) {
        EXPECT_EQ(copies.choice.Chosen(kWide), CopyLoop::kPlainUnprefetched) << copy;
        ++ran[copies.Copy(kWide, loaded)];
    }
    for (int loop = 0; loop < kLoops; ++loop)
        EXPECT_EQ(ran[CopyLoop(loop)], kTrialCopies / kLoops) << "loop " << loop;
    EXPECT_EQ(copies.reads - readsAfterTrial, 2 * kRounds * kLoops);
    EXPECT_EQ(copies.choice.Chosen(kWide), CopyLoop::kStreaming);
    // The next trial waits twice as long.
    const int readsAfterRetrial = copies.reads;
    for (int copy = 0; copy < 2 * CCopyLoopChoice::kCopiesBeforeRetrial; ++copy)
        EXPECT_EQ(copies.Copy(kWide, loaded), CopyLoop::kStreaming) << copy;
    EXPECT_EQ(copies.reads, readsAfterRetrial);
    for (int copy = 0; copy < kTrialCopies; ++copy)
        copies.Copy(kWide, quiet);
    EXPECT_EQ(copies.reads - readsAfterRetrial, 2 * kRounds * kLoops);
    EXPECT_EQ(copies.choice.Chosen(kWide), CopyLoop::kPlainUnprefetched);
}

// The second shortest time decides: one slow run of the fastest loop (the first touch of a fresh
// target, another program's burst) and one fast run of a slower one change nothing.
TEST(CopyLoopChoiceTest, OneOddRunOfALoopDoesNotSwayTheChoice_CopyAnyProcessor)
{
    struct Odd
    {
        std::array<uint64_t, kLoops> microseconds;
        int oddCopy;         // which of the trial copies is odd
        int64_t oddExtra;    // microseconds added to it (negative: taken off)
        CopyLoop expected;
    };
    // The copies of a round are each loop three times, the third time timed; round r starts
    // with loop r.
    const Odd cases[] = {
        {{600, 700, 900, 950}, 2, 20000, CopyLoop::kPlain},              // the first timed copy, cold
        {{600, 700, 900, 950}, 11, -800, CopyLoop::kPlain},              // one lucky run around the caches
        {{2600, 2900, 1500, 1400}, 20, 30000, CopyLoop::kStreamingAround},
        {{2600, 2900, 1500, 1400}, 32, -2000, CopyLoop::kStreamingAround},  // one lucky plain run
        {{800, 800, 800, 800}, 23, 5000, CopyLoop::kPlain},              // a tie goes to the plainest
    };
    for (const Odd& odd : cases) {
        FakeCopies copies;
        for (int copy = 0; copy < kTrialCopies; ++copy) {
            std::array<uint64_t, kLoops> microseconds = odd.microseconds;
            if (copy == odd.oddCopy)
                for (uint64_t& time : microseconds)
                    time = uint64_t(int64_t(time) + odd.oddExtra);
            copies.Copy(kWide, microseconds);
        }
        EXPECT_EQ(copies.choice.Chosen(kWide), odd.expected) << "odd copy " << odd.oddCopy;
    }
}

// Copies too small to leave any cache run the plain loop without reading the clock; sizes a
// quarter octave apart are timed apart, and neighbours within one share the choice.
TEST(CopyLoopChoiceTest, SmallCopiesStayPlainUntimedAndSizesShareOnlyTheirOwnClass_CopyAnyProcessor)
{
    FakeCopies copies;
    for (const size_t bytes : {size_t(0), size_t(4), size_t(64) << 10, CCopyLoopChoice::kSmallestTimed - 4}) {
        EXPECT_EQ(copies.Copy(bytes, {100, 1, 1, 1}), CopyLoop::kPlain) << bytes;
        EXPECT_EQ(copies.choice.Chosen(bytes), CopyLoop::kPlain) << bytes;
    }
    EXPECT_EQ(copies.reads, 0);
    for (int copy = 0; copy < kTrialCopies; ++copy)
        copies.Copy(kFull, {2600, 2900, 1500, 1400});
    EXPECT_EQ(copies.choice.Chosen(kFull), CopyLoop::kStreamingAround);
    EXPECT_EQ(copies.choice.Chosen(kFull - kFull / 16), CopyLoop::kStreamingAround);  // a little narrower
    EXPECT_FALSE(copies.choice.Chosen(kWide).has_value());
    EXPECT_FALSE(copies.choice.Chosen(kFull * 2).has_value());
    EXPECT_NE(CCopyLoopChoice::SizeClass(kTable), CCopyLoopChoice::SizeClass(kWide));
    EXPECT_NE(CCopyLoopChoice::SizeClass(kWide), CCopyLoopChoice::SizeClass(kFull));
}

}  // namespace
