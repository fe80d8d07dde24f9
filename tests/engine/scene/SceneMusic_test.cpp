// The scene's music and audio library: music started in a scene stops when the scene is cleared
// and when it is destroyed, and the scene's player stops using the library; the library itself
// and its samples stay with the resource manager.
#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/sound/AudioBackendFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

class SceneMusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<CRecordingAudioBackend>();
        audio = backend.get();
        SetAudioBackend(std::move(backend));
        scene = std::make_unique<CScene>();
        CSoundPlayer& player = scene->GetSoundPlayer();
        player.SetSoundDir("sound/");
        ASSERT_TRUE(player.EnableBass());
        player.OpenMusic("BkSound1.mid");
        player.PlayMusic();
        ASSERT_EQ(audio->musicMode, MusicMode::Playing);
        ASSERT_EQ(player.IsBassOn(), 1);
    }
    void TearDown() override
    {
        scene.reset();
        CResourceManager::Instance().ReleaseAll();
        SetAudioBackend(nullptr);
    }
    int Count(const std::string& call) const { return int(std::count(audio->calls.begin(), audio->calls.end(), call)); }

    CRecordingAudioBackend* audio = nullptr;
    std::unique_ptr<CScene> scene;
};

TEST_F(SceneMusicTest, SceneClearStopsMusic_AndTheLibraryIsNoLongerUsed)
{
    scene->Clear();
    const CSoundPlayer& player = scene->GetSoundPlayer();
    EXPECT_EQ(audio->musicMode, MusicMode::NotOpen);
    EXPECT_EQ(Count("CloseMusic"), 1);
    EXPECT_EQ(player.IsMusicOpen(), 0);
    EXPECT_EQ(player.IsMusicPlaying(), 0);
    EXPECT_EQ(player.IsBassOn(), 0);
    // An effect now goes to the system player, not to the library's samples.
    scene->GetSoundPlayer().PlayEffect("click.wav");
    EXPECT_EQ(audio->TotalPlaybacks(), 0);
    EXPECT_EQ(audio->systemSounds.size(), 1u);
    // The library stays loaded until the resource manager releases everything.
    EXPECT_TRUE(audio->libraryOpen);
    EXPECT_EQ(Count("CloseLibrary"), 0);
    // The music poll after the clear does not start it again.
    for (int i = 0; i < 500; ++i)
        scene->GetSoundPlayer().PollMusic();
    EXPECT_EQ(audio->musicMode, MusicMode::NotOpen);
}

TEST_F(SceneMusicTest, SceneClearStopsMusic_WhenTheSceneIsDestroyed)
{
    scene.reset();
    EXPECT_EQ(audio->musicMode, MusicMode::NotOpen);
    EXPECT_EQ(Count("CloseMusic"), 1);
    EXPECT_TRUE(audio->libraryOpen);
}

}  // namespace
