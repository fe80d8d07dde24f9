// The table's pictures are decoded once and held once, through the program with the skin the
// build installs: once the table is set up every decoded picture is held by exactly one
// resource entry and no other copy lives, and over three rounds played against the test table
// server nothing is decoded twice and what is held stays as it was after the first round.
#include "support/ScenarioRoundFixture.h"

#include "engine/resource/ResourceManager.h"
#include "game/CardGameAppQt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace card_program_test;

class TablePicturesTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    // How often the round has taken the step ("await ready", "over", ...).
    int StepCount(const std::string& step)
    {
        int count = 0;
        for (const std::string& line : RoundLines()) {
            const size_t space = line.find(' ');
            if (line == step || (space != std::string::npos && line.compare(space + 1, step.size(), step) == 0))
                ++count;
        }
        return count;
    }
    // Presses the button until the round has taken the step the given number of times.
    bool PressUntilCount(int32_t controlId, const std::string& step, int times)
    {
        CCardTable* table = app.GetTableObject();
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (table->IsShown(controlId))
                if (CEntity* entity = table->GetControlEntity(controlId))
                    ClickEntity(entity->GetId());
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            RunUntil([&] { return StepCount(step) >= times || std::chrono::steady_clock::now() >= until; });
            if (StepCount(step) >= times)
                return true;
        }
        return false;
    }
    // The draw scenario's round, the n-th time: start, no piao, the clocks play the rest. The
    // server plays a file once: from the second round on it is given the file again.
    bool PlayDrawRound(int n)
    {
        CCardTable* table = app.GetTableObject();
        return (n == 1 || session.ServerCommand("round draw")) &&
               RunUntil([&] { return table->IsShown(table->m_StartButton); }) &&
               PressUntilCount(table->m_StartButton, "await ready", n) &&
               PressUntilCount(table->m_NoPiaoButton, "await piao", n) &&
               RunUntil([&] { return StepCount("over") >= n; });
    }
    int Live() const { return CResourceManager::LivePictureCount() - liveBefore; }
    int Decoded() const { return CResourceManager::DecodedPictureCount() - decodedBefore; }

    int liveBefore = 0;
    int decodedBefore = 0;
};

TEST_F(TablePicturesTest, PicturesLoadedOnce_TableSetUpAndThreeRoundsDecodeEachPictureOnce)
{
    ASSERT_TRUE(UseProgramFolder("yorv")) << "the yorv program folder is not built";
    liveBefore = CResourceManager::LivePictureCount();
    decodedBefore = CResourceManager::DecodedPictureCount();
    CCardTable* table = EnterScenario("yorv", "draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    CResourceManager& resources = CResourceManager::Instance();

    // Set up: every picture the table decoded is held once, by its own entry.
    const int held = resources.HeldPictureCount();
    EXPECT_GT(held, 40);
    EXPECT_EQ(Decoded(), held);
    EXPECT_EQ(Live(), held);

    runBound = std::chrono::seconds(40);
    int heldBefore = held;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(PlayDrawRound(round)) << Where() << "\n" << session.Transcript();
        // The pictures a round shows for the first time (the draw picture, the round's digits)
        // come in once each; nothing is decoded again and no copy outlives its entry.
        const int heldNow = resources.HeldPictureCount();
        EXPECT_EQ(Decoded(), heldNow);
        EXPECT_EQ(Live(), heldNow);
        EXPECT_GE(heldNow, heldBefore);
        // Once a round has shown everything, another adds nothing.
        if (round == 3) {
            EXPECT_EQ(heldNow, heldBefore);
        }
        heldBefore = heldNow;
    }
    for (const std::string& line : RoundLines())
        EXPECT_TRUE(line.rfind("mismatch", 0) != 0 && line.rfind("error", 0) != 0) << line;
}

}  // namespace
