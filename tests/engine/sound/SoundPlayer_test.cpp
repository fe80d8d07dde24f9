// The scene's sound player over a recording audio backend: music that restarts after it ends,
// effects through the library's samples or the system player, muting, and the samples the
// resource manager keeps for the whole process.
#include "engine/sound/SoundPlayer.h"

#include "engine/resource/ResourceManager.h"
#include "engine/sound/AudioBackendFake.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each case drives a CSoundPlayer whose calls land in a recording backend, so the expectations
// read call strings, sample records and music state instead of listening. Samples live in the
// CResourceManager singleton and are shared by players, which is why the fixture clears it between
// cases. Most sound files named here are never created, because the fake accepts a path without a
// file unless requireFiles is set. Settings on m_Audio such as libraryAvailable or volumePlayback
// are made before the player call they should influence.
class SoundPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Cases within one process reuse the same path, so TearDown has to delete it.
        m_Folder = std::filesystem::temp_directory_path() / ("sound_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        platform::SetProgramDir(m_Folder.string());
        auto backend = std::make_unique<CRecordingAudioBackend>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        // m_Audio only observes the backend and must not be used once TearDown has replaced it.
        m_Audio = backend.get();
        SetAudioBackend(std::move(backend));
        m_Player.SetSoundDir(Dir());
    }
    void TearDown() override
    {
        // Releasing the manager closes the library through the backend, so it comes before the
        // backend is taken away.
        CResourceManager& manager = CResourceManager::Instance();
        // The source belongs to the process-wide manager and would otherwise still answer in the
        // next case.
        manager.SetProgramResourceSource(nullptr);
        manager.ReleaseAll();
        SetAudioBackend(nullptr);
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_Folder);
    }

    // Engine paths are GBK text and end in a slash, so a case can append a file name directly.
    std::string Dir() const { return platform::Utf8ToGbk(m_Folder.string()) + "/"; }
    // This is the form the backend records. Sample keys and GetMusicPath keep the Dir() form, so
    // the two must not be mixed in expectations.
    std::string Native(const std::string& name) const { return platform::NativePath(Dir() + name); }
    int Count(const std::string& call) const { return int(std::count(m_Audio->calls.begin(), m_Audio->calls.end(), call)); }
    // Counts calls whatever their arguments: "LoadSample" matches both LoadSampleFile and
    // LoadSampleMemory. rfind with position 0 can only match at the start of the string.
    int CountPrefix(const std::string& prefix) const
    {
        return int(std::count_if(m_Audio->calls.begin(), m_Audio->calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::filesystem::path m_Folder;
    CRecordingAudioBackend* m_Audio = nullptr;
    CSoundPlayer m_Player;
};

TEST_F(SoundPlayerTest, StartsWithTheSceneDefaults)
{
    // A new player is needed because SetUp has already given m_Player a sound folder.
    CSoundPlayer player;
    EXPECT_EQ(player.GetVolume(), 50);
    EXPECT_EQ(player.GetPollPeriod(), 100);
    EXPECT_EQ(player.IsMuted(), 0);
    EXPECT_EQ(player.IsBassOn(), 0);
    EXPECT_EQ(player.IsMusicOpen(), 0);
    EXPECT_EQ(player.GetSoundDir(), "");
}

TEST_F(SoundPlayerTest, WithoutTheLibraryEffectsGoToTheSystemPlayer)
{
    m_Audio->libraryAvailable = false;
    EXPECT_FALSE(m_Player.EnableBass());
    EXPECT_EQ(m_Player.IsBassOn(), 0);
    EXPECT_EQ(CResourceManager::Instance().GetSoundFlags(), 0u);
    // PlayEffect puts the sound folder before the name, while PlayEffectFile takes a whole path.
    // Both must reach the system player in native form.
    m_Player.PlayEffect(GBK_TEXT("接触到牌.wav"));
    m_Player.PlayEffectFile(Dir() + "b.wav");
    ASSERT_EQ(m_Audio->systemSounds.size(), 2u);
    EXPECT_EQ(m_Audio->systemSounds[0], Native(GBK_TEXT("接触到牌.wav")));
    EXPECT_EQ(m_Audio->systemSounds[1], Native("b.wav"));
    EXPECT_EQ(CountPrefix("LoadSample"), 0);
}

TEST_F(SoundPlayerTest, WithoutTheLibraryResourceEffectsPlayTheProgramsOwnSound)
{
    m_Player.PlayEffectResource(29010, "sound");  // no program resources: nothing
    CResourceManager::Instance().SetProgramResourceSource([](int number, std::string_view type) {
        return number == 29010 && type == "sound" ? std::optional<std::string>("RIFF....") : std::nullopt;
    });
    m_Player.PlayEffectResource(29010, "sound");
    m_Player.PlayEffectResource(29011, "sound");
    // Of three calls only the second finds bytes: the first had no source and 29011 is unknown to
    // it. "RIFF...." is eight bytes long, hence "memory:8".
    ASSERT_EQ(m_Audio->systemSounds.size(), 1u);
    EXPECT_EQ(m_Audio->systemSounds[0], "memory:8");
}

TEST_F(SoundPlayerTest, MuteSilencesEveryEffectButNotTheMusic)
{
    // This source answers every number, so the silence below comes from the mute and not from a
    // missing resource.
    CResourceManager::Instance().SetProgramResourceSource(
        [](int, std::string_view) { return std::optional<std::string>("RIFF"); });
    m_Player.OpenMusic("BkSound0.mid");
    m_Player.PlayMusic();
    m_Player.SetMute(1);
    // The order matters: the first pass runs with the library off and covers the system player,
    // the second switches it on and covers samples.
    for (bool library : {false, true}) {
        if (library) {
            ASSERT_TRUE(m_Player.EnableBass());
        }
        m_Player.PlayEffect("a.wav");
        m_Player.PlayEffectFile(Dir() + "a.wav");
        m_Player.PlayEffectResource(7, "sound");
    }
    EXPECT_TRUE(m_Audio->systemSounds.empty());
    EXPECT_EQ(m_Audio->TotalPlaybacks(), 0);
    EXPECT_EQ(m_Audio->musicMode, MusicMode::Playing);
}

TEST_F(SoundPlayerTest, LibraryDecodesAnEffectOnceAndKeepsThreePlaybacks)
{
    ASSERT_TRUE(m_Player.EnableBass());
    EXPECT_EQ(m_Player.IsBassOn(), 1);
    EXPECT_EQ(CResourceManager::Instance().GetSoundFlags(), kAudioReady);
    EXPECT_EQ(Count("StartLibrary 44100"), 1);
    // Four plays are one more than the limit of three: the file is loaded once, PlaySample is
    // called four times, and the fourth playback replaces the oldest, leaving three active.
    for (int i = 0; i < 4; ++i)
        m_Player.PlayEffect("deal.wav");
    EXPECT_EQ(Count("LoadSampleFile " + Native("deal.wav")), 1);
    // Samples are looked up by the engine path, not by the native path given to the backend.
    AudioSample sample = CResourceManager::Instance().FindSample(Dir() + "deal.wav");
    ASSERT_NE(sample, 0u);
    EXPECT_EQ(m_Audio->samples[sample].maxPlaybacks, 3);
    EXPECT_TRUE(m_Audio->samples[sample].replaceOldest);
    EXPECT_EQ(CountPrefix("PlaySample "), 4);
    EXPECT_EQ(m_Audio->ActivePlaybacks(sample), 3);
    EXPECT_EQ(m_Audio->samples[sample].volume, -1);  // the sample's own volume
    EXPECT_TRUE(m_Audio->systemSounds.empty());
}

TEST_F(SoundPlayerTest, PlayersShareOneLibraryAndItsSamples)
{
    CSoundPlayer other;
    other.SetSoundDir(Dir());
    ASSERT_TRUE(m_Player.EnableBass());
    ASSERT_TRUE(other.EnableBass());
    // The second EnableBass finds the library already loaded and only switches its own player on.
    EXPECT_EQ(Count("StartLibrary 44100"), 1);
    m_Player.PlayEffect("deal.wav");
    other.PlayEffect("deal.wav");
    // Both players use the same folder, so the name gives the same key and the second play reuses
    // the first one's sample.
    EXPECT_EQ(CountPrefix("LoadSampleFile "), 1);
    EXPECT_EQ(m_Audio->TotalPlaybacks(), 2);
}

TEST_F(SoundPlayerTest, LibraryWithVolumePlaybackPlaysAtThePlayersVolume)
{
    m_Audio->volumePlayback = true;
    ASSERT_TRUE(m_Player.EnableBass());
    EXPECT_EQ(CResourceManager::Instance().GetSoundFlags(), kAudioReady | kAudioVolumePlayback);
    m_Player.PlayEffect("deal.wav");
    AudioSample sample = CResourceManager::Instance().FindSample(Dir() + "deal.wav");
    // 50 is the volume a new player starts with; without the volume flag the sample would have
    // kept -1.
    EXPECT_EQ(m_Audio->samples[sample].volume, 50);
}

TEST_F(SoundPlayerTest, OnlyLowerCaseSoundExtensionsLoadAndFailuresAreTriedAgain)
{
    ASSERT_TRUE(m_Player.EnableBass());
    // The extension check is case-sensitive, so ".WAV" is turned away before the backend is asked,
    // just like ".txt".
    m_Player.PlayEffect("deal.WAV");
    m_Player.PlayEffect("readme.txt");
    EXPECT_EQ(CountPrefix("LoadSample"), 0);
    m_Audio->sampleLoadsFail = true;
    m_Player.PlayEffect("deal.ogg");
    m_Player.PlayEffect("deal.ogg");
    // A failed load leaves nothing behind that would block the next try, so two plays make two
    // attempts.
    EXPECT_EQ(Count("LoadSampleFile " + Native("deal.ogg")), 2);
    EXPECT_EQ(m_Audio->TotalPlaybacks(), 0);
}

TEST_F(SoundPlayerTest, ResourceEffectIsStoredUnderItsSystemKey)
{
    CResourceManager::Instance().SetProgramResourceSource(
        [](int number, std::string_view) { return number == 5 ? std::optional<std::string>("RIFFWAVE") : std::nullopt; });
    ASSERT_TRUE(m_Player.EnableBass());
    m_Player.PlayEffectResource(5, "sound");
    m_Player.PlayEffectResource(5, "sound");
    m_Player.PlayEffectResource(6, "sound");
    EXPECT_EQ(Count("LoadSampleMemory memory:8"), 1);
    // The key joins a fixed prefix, the number 5, the type "sound" and the ending ".sound".
    EXPECT_NE(CResourceManager::Instance().FindSample(GBK_TEXT("系统音效5sound.sound")), 0u);
    // Three calls give two playbacks, because number 6 has no bytes and so no sample.
    EXPECT_EQ(m_Audio->TotalPlaybacks(), 2);
    EXPECT_EQ(m_Player.GetResourceSample(6, "sound"), 0u);
}

TEST_F(SoundPlayerTest, SoundWithoutAFileFallsBackToItsRegisteredEntry)
{
    CResourceManager& manager = CResourceManager::Instance();
    // The temporary stream closes at the end of the statement, so all eight bytes are on disk
    // before the file is registered.
    std::ofstream(platform::NativePath(Dir() + "win.wav"), std::ios::binary) << "RIFF1234";
    int32_t id = manager.RegisterResource(Dir() + "win.wav", "win", ".sound", false, 0);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(m_Player.EnableBass());
    // From here the fake refuses paths without a file; otherwise "win.sound" would load as a file
    // and the fallback would not be reached.
    m_Audio->requireFiles = true;
    // "win.sound" does not exist as a file: the registered entry's bytes are used instead.
    AudioSample sample = m_Player.GetFileSample(Dir() + "win.sound");
    ASSERT_NE(sample, 0u);
    EXPECT_EQ(m_Audio->samples[sample].source, "memory:8");
    // The sample is kept under the path that was asked for, not under that of the registered
    // "win.wav".
    EXPECT_EQ(manager.FindSample(Dir() + "win.sound"), sample);
    // The entry stays registered without its bytes.
    EXPECT_EQ(manager.FindResourceId("win.sound"), id);
    // With neither a file nor an entry the result is zero, whereas the bare name "win" below still
    // resolves.
    EXPECT_EQ(m_Player.GetFileSample(Dir() + "nothing"), 0u);
    AudioSample byTitle = m_Player.GetFileSample(Dir() + "win");
    EXPECT_NE(byTitle, 0u);
    manager.RemoveEntry(id);
}

TEST_F(SoundPlayerTest, SwitchingTheLibraryOffLeavesItLoaded)
{
    ASSERT_TRUE(m_Player.EnableBass());
    // This switches off only the player: its effects return to the system player and GetFileSample
    // gives zero, while the manager's ready flag stays set.
    m_Player.DisableBass();
    m_Player.PlayEffect("a.wav");
    EXPECT_EQ(m_Audio->systemSounds.size(), 1u);
    EXPECT_TRUE(CResourceManager::Instance().GetSoundFlags() & kAudioReady);
    EXPECT_EQ(m_Player.GetFileSample(Dir() + "a.wav"), 0u);
}

TEST_F(SoundPlayerTest, LastReleaseUnloadsTheLibraryAndForgetsItsSamples)
{
    ASSERT_TRUE(m_Player.EnableBass());
    m_Player.PlayEffect("a.wav");
    CResourceManager& manager = CResourceManager::Instance();
    EXPECT_EQ(manager.SampleCount(), 1);
    manager.ReleaseAll();
    EXPECT_EQ(Count("CloseLibrary"), 1);
    EXPECT_EQ(manager.SampleCount(), 0);
    EXPECT_FALSE(manager.GetSoundFlags() & kAudioReady);
    EXPECT_EQ(manager.FindSample(Dir() + "a.wav"), 0u);
    // A player still switched on loads the library again on its next EnableBass.
    ASSERT_TRUE(m_Player.EnableBass());
    m_Player.PlayEffect("a.wav");
    // One playback, not two: the sample played before the release went with the library, and only
    // the play after reloading counts.
    EXPECT_EQ(m_Audio->TotalPlaybacks(), 1);
}

TEST_F(SoundPlayerTest, MusicThatEndsIsStartedAgainWithinThePollPeriod)
{
    m_Player.OpenMusic("BkSound1.mid");
    EXPECT_EQ(m_Player.IsMusicOpen(), 1);
    EXPECT_EQ(m_Player.GetMusicPath(), Dir() + "BkSound1.mid");
    EXPECT_EQ(m_Audio->musicPath, Native("BkSound1.mid"));
    EXPECT_EQ(m_Player.GetReply(), "1000");
    m_Player.PlayMusic();
    EXPECT_EQ(m_Player.IsMusicPlaying(), 1);
    EXPECT_EQ(m_Player.IsMusicLooping(), 1);
    m_Audio->EndMusic();
    int calls = 0;
    // The limit of 1000 ends the loop if the music never restarts, so the case fails instead of
    // hanging.
    while (m_Audio->musicPlays < 2 && calls < 1000) {
        m_Player.PollMusic();
        ++calls;
    }
    EXPECT_EQ(calls, 101);  // 100 quiet ticks, then the query
    EXPECT_EQ(m_Audio->musicRewinds, 1);
    EXPECT_EQ(Count("GetMusicMode"), 1);
    // The reply still holds the answer that caused the restart; rewinding and playing did not
    // overwrite it.
    EXPECT_EQ(m_Player.GetReply(), "stopped");
    EXPECT_EQ(m_Player.IsMusicPlaying(), 1);
    // Music still playing is left alone.
    for (int i = 0; i < 101; ++i)
        m_Player.PollMusic();
    // The tick count began anew after the first query, so 101 more ticks reach exactly one more,
    // which finds the music playing.
    EXPECT_EQ(m_Player.GetReply(), "playing");
    EXPECT_EQ(m_Audio->musicPlays, 2);
}

TEST_F(SoundPlayerTest, ClosedMusicIsNotStartedAgain)
{
    // With a period of 0 the next poll would query at once, so a single PollMusic is enough to
    // show that closed music is left alone.
    m_Player.SetPollPeriod(0);
    m_Player.OpenMusic("BkSound1.mid");
    m_Player.PlayMusic();
    m_Player.CloseMusic();
    EXPECT_EQ(m_Player.IsMusicOpen(), 0);
    EXPECT_EQ(m_Player.IsMusicPlaying(), 0);
    EXPECT_EQ(m_Player.IsMusicLooping(), 0);
    m_Player.PollMusic();
    m_Player.PlayMusic();  // nothing open: nothing happens
    EXPECT_EQ(Count("GetMusicMode"), 0);
    EXPECT_EQ(m_Audio->musicPlays, 1);
}

TEST_F(SoundPlayerTest, OpeningAnotherMusicClosesTheFirst)
{
    m_Player.OpenMusic("BkSound1.mid");
    m_Player.PlayMusic();
    m_Player.OpenMusic("BkSound2.mid");
    auto& calls = m_Audio->calls;
    // Both iterators point into the same call list, so comparing them compares the order of the
    // calls.
    auto close = std::find(calls.begin(), calls.end(), "CloseMusic");
    auto second = std::find(calls.begin(), calls.end(), "OpenMusic " + Native("BkSound2.mid"));
    ASSERT_NE(close, calls.end());
    ASSERT_NE(second, calls.end());
    EXPECT_LT(close, second);
    // Opening does not start playback, and the playing state of the first music is not carried
    // over.
    EXPECT_EQ(m_Player.IsMusicPlaying(), 0);
    EXPECT_EQ(m_Player.IsMusicOpen(), 1);
}

TEST_F(SoundPlayerTest, MusicThatFailsToOpenStillCountsAsOpenAndDoesNothing)
{
    m_Audio->musicOpenFails = true;
    m_Player.SetPollPeriod(0);
    m_Player.OpenMusic("missing.mid");
    // The open flag follows the request and not its outcome, so later calls must cope with music
    // the backend never opened.
    EXPECT_EQ(m_Player.IsMusicOpen(), 1);
    m_Player.PlayMusic();
    m_Player.PollMusic();
    EXPECT_EQ(m_Player.GetReply(), "");
    EXPECT_EQ(m_Audio->musicRewinds, 0);
}

}  // namespace
