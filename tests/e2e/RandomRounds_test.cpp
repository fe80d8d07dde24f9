// Random legal rounds of both decks against the test server's own model: a fixed set of seeds
// per deck on every run, and a campaign of any number of seeds (tools/tableserver/campaign.py,
// which sets RANDOM_ROUNDS_SEEDS=FIRST:COUNT and RANDOM_ROUNDS_DECK). Each seed's round is dealt
// and driven by the server; the player bot acts on what the table shows; after every
// notification the program's table must be the server's model.
#include "support/RandomRoundFixture.h"

#include "game/CardGameAppQt.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

// The sanitizer build runs the program many times slower: fewer seeds there.
// A long-card round takes about four times a poker round (the banker flip, piao, continues).
#if defined(__SANITIZE_ADDRESS__)
#define RANDOM_ROUNDS_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RANDOM_ROUNDS_UNDER_SANITIZER 1
#endif
#endif
// The fixed seeds go in groups, one program and one ctest test per group (each within the
// test's time limit).
// Under the sanitizer the few seeds are those with the bao decisions and the steal phase.
#ifdef RANDOM_ROUNDS_UNDER_SANITIZER
constexpr int kLongCardGroups = 1, kLongCardSeedsPerGroup = 1, kLongCardFirstSeed = 3;
constexpr int kPokerGroups = 1, kPokerSeedsPerGroup = 2, kPokerFirstSeed = 4;
// The long-card seed whose round has the steal phase: the other seats steal in seed 3 (after
// the player's bao), the player and two other seats in seed 1.
constexpr int kLongCardStealSeed = 3;
#else
constexpr int kLongCardGroups = 3, kLongCardSeedsPerGroup = 2, kLongCardFirstSeed = 1;
constexpr int kPokerGroups = 6, kPokerSeedsPerGroup = 2, kPokerFirstSeed = 1;
constexpr int kLongCardStealSeed = 1;
#endif

// Server settings of the fixed seeds: every road, the player's own gang onto his exposed three
// among them. The poker seeds open with the steal phase now and then (the player steals in seed 4,
// the other seats in seeds 5, 8 and 10-12); the long-card seeds 3 and 6 have bao decisions (the
// player's bao in 3, another seat's in 6), and one long-card seed the steal phase (below).
const char* const kPokerSettings = "";
// The fixed seeds above sit the program at the table as the player from the start: their
// roads stay as they were. The roads of a player coming back (his table entering the running
// round, then rebuilt after a lost request) and of a looker-on (joining, asking, the permission
// granted and withdrawn) have fixed seeds of their own.
const char* const kSeatedSettings = " looker=0 join=0 rejoin=0";
const char* const kComingBackSettings = "looker=0 join=1 rejoin=1 lost-request=2";
const char* const kLookerSettings = "looker=1 join=1 permission-change-chance=0.15";
struct RoleSeeds
{
    const char* deck;
    const char* settings;
    int first;
    int count;
};
const RoleSeeds kRoleSeeds[] = {
    {"yorv", kComingBackSettings, 101, 2},
    {"yorv", kLookerSettings, 202, 1},
    {"zemb", kComingBackSettings, 107, 2},
    {"zemb", kLookerSettings, 202, 1},
};

// A long-card steal phase takes a continue for every card stolen, and most long-card hands hold
// kings: only one fixed seed plays it, the others keep the roads they had before it.
std::string LongCardSeedSettings(int seed)
{
    return seed == kLongCardStealSeed ? "" : "steal-chance=0";
}

template <class TApp>
class RandomRoundsTest : public CRandomRoundFixture<TApp>
{
protected:
    // Plays the seeds one after the other in one program, as a player (or a looker-on) stays for
    // the next round; one line per round for the campaign's summary. The seeds played: a round
    // that wants the program to sit otherwise at the table ends the run before it (the campaign
    // goes on from it in another program). perSeed, when given, adds each seed's own settings.
    int PlaySeeds(const std::string& deck, int first, int count, const std::string& settings,
                  std::string (*perSeed)(int seed) = nullptr)
    {
        for (int seed = first; seed < first + count; ++seed) {
            this->m_over = false;
            const std::string all = perSeed ? settings + " " + perSeed(seed) : settings;
            const auto outcome = this->PlayRandomRoundAs(deck, seed, all, seed == first);
            if (outcome == CRandomRoundFixture<TApp>::RoundOutcome::OtherProgram)
                return seed - first;
            const bool ok = outcome == CRandomRoundFixture<TApp>::RoundOutcome::Played;
            // The server's roads and the bot's own: how often it switched automatic play on.
            std::string roads = this->m_roads.size() > 2 ? this->m_roads : "{}";
            roads.insert(roads.size() - 1, std::string(roads.size() > 2 ? ", " : "") + "\"bot-auto-plays\": " +
                                               std::to_string(this->m_autoPlays) +
                                               ", \"end-checks\": " + std::to_string(this->m_endChecks) +
                                               ", \"bot-look-asks\": " + std::to_string(this->m_lookAsks));
            this->m_autoPlays = 0;
            this->m_endChecks = 0;
            this->m_lookAsks = 0;
            std::cout << "RANDOM-ROUND deck=" << deck << " seed=" << seed << " " << (ok ? "ok" : "FAIL")
                      << " checks=" << this->m_checks << " clock-waits=" << this->m_clockWaits << " roads=" << roads
                      << std::endl;
            if (!ok)
                return seed + 1 - first;
        }
        return count;
    }
public:
    int PlayRoleGroup(const RoleSeeds& seeds) { return PlaySeeds(seeds.deck, seeds.first, seeds.count, seeds.settings); }

protected:
    // The campaign's seeds from the environment (FIRST:COUNT), or none.
    static bool CampaignSeeds(const std::string& deck, int& first, int& count)
    {
        const char* seeds = std::getenv("RANDOM_ROUNDS_SEEDS");
        const char* wanted = std::getenv("RANDOM_ROUNDS_DECK");
        if (!seeds || (wanted && deck != wanted))
            return false;
        first = std::atoi(seeds);
        const char* colon = std::strchr(seeds, ':');
        count = colon ? std::atoi(colon + 1) : 1;
        return count > 0;
    }
    void Campaign(const std::string& deck, const std::string& settings)
    {
        int first = 0, count = 0;
        if (!CampaignSeeds(deck, first, count))
            GTEST_SKIP() << "RANDOM_ROUNDS_SEEDS not set";
        const char* extra = std::getenv("RANDOM_ROUNDS_SETTINGS");
        // RANDOM_ROUNDS_SPEED=N: the program's clock runs N times faster, and the server paces
        // the other seats as fast.
        const char* speed = std::getenv("RANDOM_ROUNDS_SPEED");
        const int factor = speed ? std::max(1, std::atoi(speed)) : 1;
        CFastClock fast{uint32_t(factor)};
        std::unique_ptr<platform::ScopedClock> useFast;
        std::string all = extra ? extra : settings;
        if (factor > 1) {
            useFast = std::make_unique<platform::ScopedClock>(fast);
            all += " pace=" + std::to_string(1.0 / factor);
        }
        PlaySeeds(deck, first, count, all);
    }
};

class LongCardRandomRoundsTest : public RandomRoundsTest<CCardGameApp>
{
};

class PokerRandomRoundsTest : public RandomRoundsTest<CPokerCardGameApp>
{
protected:
    int ClockSlot(CCardTable*) const override { return CPokerCardTable::kPokerTurnClockSlot; }
};

class LongCardRandomSeeds : public LongCardRandomRoundsTest, public ::testing::WithParamInterface<int>
{
};
class PokerRandomSeeds : public PokerRandomRoundsTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(LongCardRandomSeeds, RandomRounds_PlayerBot_ModelAgrees)
{
    PlaySeeds("yorv", kLongCardFirstSeed + GetParam() * kLongCardSeedsPerGroup, kLongCardSeedsPerGroup,
              kSeatedSettings, &LongCardSeedSettings);
}
INSTANTIATE_TEST_SUITE_P(FixedSeeds, LongCardRandomSeeds, ::testing::Range(0, kLongCardGroups));

TEST_P(PokerRandomSeeds, RandomRounds_PlayerBot_ModelAgrees)
{
    PlaySeeds("zemb", kPokerFirstSeed + GetParam() * kPokerSeedsPerGroup, kPokerSeedsPerGroup,
              std::string(kPokerSettings) + kSeatedSettings);
}
INSTANTIATE_TEST_SUITE_P(FixedSeeds, PokerRandomSeeds, ::testing::Range(0, kPokerGroups));

// [RejoinAndLookerOn] The player's table comes into a running round and, in the next round,
// is rebuilt from the game data after a lost request; a looker-on joins a running round, asks
// for the watched hand and has the permission granted and withdrawn. Every seed of a group is
// played in one program, and the model agrees after every rebuild and notification.
class LongCardRoleSeeds : public LongCardRandomRoundsTest, public ::testing::WithParamInterface<int>
{
};
class PokerRoleSeeds : public PokerRandomRoundsTest, public ::testing::WithParamInterface<int>
{
};
template <class TFixture>
void PlayRoleSeeds(TFixture& fixture, const std::string& deck, int index)
{
    int deckIndex = -1;
    for (const RoleSeeds& seeds : kRoleSeeds)
        if (seeds.deck == deck && ++deckIndex == index) {
            EXPECT_EQ(fixture.PlayRoleGroup(seeds), seeds.count) << "a seed of the group wants another program";
            return;
        }
}
TEST_P(LongCardRoleSeeds, RandomRounds_RejoinAndLookerOn_ModelAgrees)
{
    PlayRoleSeeds(*this, "yorv", GetParam());
}
INSTANTIATE_TEST_SUITE_P(FixedSeeds, LongCardRoleSeeds, ::testing::Range(0, 2));
TEST_P(PokerRoleSeeds, RandomRounds_RejoinAndLookerOn_ModelAgrees)
{
    PlayRoleSeeds(*this, "zemb", GetParam());
}
INSTANTIATE_TEST_SUITE_P(FixedSeeds, PokerRoleSeeds, ::testing::Range(0, 2));

TEST_F(LongCardRandomRoundsTest, RandomRounds_Campaign)
{
    Campaign("yorv", "");
}

TEST_F(PokerRandomRoundsTest, RandomRounds_Campaign)
{
    Campaign("zemb", "");
}

}  // namespace
