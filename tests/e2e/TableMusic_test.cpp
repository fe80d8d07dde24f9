// The table's music in the running program stops with the table's scene: the music command
// starts it, and closing the window, which clears the scene, closes it.
#include "support/CardProgramFixture.h"

#include "engine/scene/SceneMessage.h"
#include "engine/sound/AudioBackendFake.h"
#include "game/CardTable.h"
#include "game/CardTableCommands.h"

#include <gtest/gtest.h>

namespace {

using namespace card_program_test;

using TableMusicTest = CCardProgramFixture<CCardGameApp>;

TEST_F(TableMusicTest, SceneClearStopsMusic_ClosingTheWindowEndsTheTablesMusic)
{
    UseTestSkin();
    ASSERT_NE(EnterTable(), nullptr);
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    auto* audio = dynamic_cast<CRecordingAudioBackend*>(&AudioBackend());
    ASSERT_NE(audio, nullptr);

    SceneMessage music;
    music.id = CMD_MUSIC;
    table->OnCommand(std::move(music));
    ASSERT_EQ(audio->musicMode, MusicMode::Playing);

    // The window goes as it does at the program's end: the table pane cleans the engine up.
    app.SetMainFrame(nullptr);
    frame.reset();
    EXPECT_EQ(audio->musicMode, MusicMode::NotOpen);
    EXPECT_EQ(table->Scene().GetSoundPlayer().IsMusicOpen(), 0);
    EXPECT_EQ(table->Scene().GetSoundPlayer().IsBassOn(), 0);
}

}  // namespace
