// The SDL2_mixer backend on SDL's dummy output: sample caps with replace-oldest, the system
// player that never interrupts itself, and the music stream; on a machine whose sound output
// does not open, one log line, no noise on stderr, and every sound call harmless.
#include "engine/core/EngineLog.h"
#include "engine/sound/SdlAudioBackend.h"
#include "platform/ByteView.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 16-bit mono PCM wave of the given length, a quiet square tone.
std::vector<uint8_t> MakeWave(int milliseconds)
{
    const uint32_t rate = 22050;
    const uint32_t samples = rate * uint32_t(milliseconds) / 1000;
    const uint32_t dataBytes = samples * 2;
    std::vector<uint8_t> wave(44 + dataBytes);
    platform::ByteWriter out(wave.data(), wave.size());
    out.PutBytes(0, "RIFF", 4);
    out.PutU32(4, 36 + dataBytes);
    out.PutBytes(8, "WAVEfmt ", 8);
    out.PutU32(16, 16);
    out.PutU16(20, 1);  // PCM
    out.PutU16(22, 1);  // mono
    out.PutU32(24, rate);
    out.PutU32(28, rate * 2);
    out.PutU16(32, 2);
    out.PutU16(34, 16);
    out.PutBytes(36, "data", 4);
    out.PutU32(40, dataBytes);
    for (uint32_t i = 0; i < samples; ++i)
        out.PutU16(44 + 2 * i, uint16_t((i / 50) % 2 ? 2000 : -2000));
    return wave;
}

class SdlAudioBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        m_Folder = std::filesystem::temp_directory_path() / ("sdlaudio_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string WriteWave(const std::string& name, int milliseconds)
    {
        std::vector<uint8_t> wave = MakeWave(milliseconds);
        std::string path = (m_Folder / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
        return path;
    }

    std::filesystem::path m_Folder;
};

TEST_F(SdlAudioBackendTest, SampleKeepsAtMostThreePlaybacksReplacingTheOldest)
{
    CSdlAudioBackend backend;
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    std::vector<uint8_t> wave = MakeWave(3000);
    AudioSample sample = backend.LoadSampleMemory(wave, 3, true);
    ASSERT_NE(sample, 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(backend.PlaySample(sample, -1)) << i;
    EXPECT_EQ(backend.ActivePlaybacks(sample), 3);
}

TEST_F(SdlAudioBackendTest, SampleWithoutReplaceRefusesTheFourthPlayback)
{
    CSdlAudioBackend backend;
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    AudioSample sample = backend.LoadSampleFile(WriteWave("a.wav", 3000), 3, false);
    ASSERT_NE(sample, 0u);
    EXPECT_TRUE(backend.PlaySample(sample, 50));
    EXPECT_TRUE(backend.PlaySample(sample, 50));
    EXPECT_TRUE(backend.PlaySample(sample, 50));
    EXPECT_FALSE(backend.PlaySample(sample, 50));
    EXPECT_EQ(backend.ActivePlaybacks(sample), 3);
}

TEST_F(SdlAudioBackendTest, SamplesFailBeforeTheLibraryStartsAndDieWithIt)
{
    CSdlAudioBackend backend;
    std::vector<uint8_t> wave = MakeWave(100);
    EXPECT_EQ(backend.LoadSampleMemory(wave, 3, true), 0u);
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    AudioSample sample = backend.LoadSampleMemory(wave, 3, true);
    ASSERT_NE(sample, 0u);
    backend.CloseLibrary();
    EXPECT_FALSE(backend.PlaySample(sample, -1));
    EXPECT_EQ(backend.ActivePlaybacks(sample), 0);
}

TEST_F(SdlAudioBackendTest, BrokenSampleBytesGiveNoSample)
{
    CSdlAudioBackend backend;
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    std::vector<uint8_t> wave = MakeWave(100);
    wave.resize(30);  // header cut inside the format chunk
    EXPECT_EQ(backend.LoadSampleMemory(wave, 3, true), 0u);
    EXPECT_EQ(backend.LoadSampleMemory({}, 3, true), 0u);
    EXPECT_EQ(backend.LoadSampleFile((m_Folder / "missing.wav").string(), 3, true), 0u);
}

TEST_F(SdlAudioBackendTest, SystemSoundDoesNotInterruptOneStillPlaying)
{
    CSdlAudioBackend backend;
    std::string path = WriteWave("long.wav", 3000);
    EXPECT_TRUE(backend.PlaySystemSoundFile(path));
    EXPECT_FALSE(backend.PlaySystemSoundFile(path));
    EXPECT_FALSE(backend.PlaySystemSoundData(MakeWave(100)));
    EXPECT_FALSE(backend.PlaySystemSoundFile((m_Folder / "missing.wav").string()));
}

TEST_F(SdlAudioBackendTest, MusicOpensPlaysAndCloses)
{
    CSdlAudioBackend backend;
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::NotOpen);
    ASSERT_TRUE(backend.OpenMusic(WriteWave("music.wav", 3000)));
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::Stopped);
    EXPECT_GT(backend.MusicLengthMs(), 2500);
    EXPECT_TRUE(backend.PlayMusic());
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::Playing);
    backend.RewindMusic();
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::Playing);
    backend.CloseMusic();
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::NotOpen);
    EXPECT_FALSE(backend.PlayMusic());
}

TEST_F(SdlAudioBackendTest, MusicThatDoesNotOpenStaysClosed)
{
    CSdlAudioBackend backend;
    EXPECT_FALSE(backend.OpenMusic((m_Folder / "missing.mid").string()));
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::NotOpen);
    EXPECT_FALSE(backend.PlayMusic());
    EXPECT_EQ(backend.MusicLengthMs(), 0);
}

// The output is closed after a long silence (SDL's mixer thread wakes every period even for
// silence) and opened again for the next sound; the samples stay loaded and play as before.
TEST_F(SdlAudioBackendTest, OutputRestsAfterALongSilenceAndWakesForTheNextSound)
{
    CSdlAudioBackend backend;
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    std::vector<uint8_t> wave = MakeWave(3000);
    AudioSample sample = backend.LoadSampleMemory(wave, 3, true);
    ASSERT_NE(sample, 0u);
    int frequency = 0, channels = 0;
    uint16_t format = 0;
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
    const int openFrequency = frequency, openChannels = channels;
    const uint16_t openFormat = format;

    const uint32_t start = 0xFFFFF000u;  // the engine clock may wrap during the silence
    backend.RestWhenSilent(start);
    backend.RestWhenSilent(start + CSdlAudioBackend::kRestAfterSilenceMs - 1);
    EXPECT_FALSE(backend.IsResting());
    backend.RestWhenSilent(start + CSdlAudioBackend::kRestAfterSilenceMs);
    ASSERT_TRUE(backend.IsResting());
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0) << "the output is closed";
    EXPECT_EQ(backend.ActivePlaybacks(sample), 0);
    backend.StopSystemSound();

    // The next sound opens the same output again and plays at once, capped as before.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(backend.PlaySample(sample, 50)) << i;
    EXPECT_FALSE(backend.IsResting());
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
    EXPECT_EQ(frequency, openFrequency);
    EXPECT_EQ(format, openFormat);
    EXPECT_EQ(channels, openChannels);
    EXPECT_EQ(backend.ActivePlaybacks(sample), 3);

    // While anything sounds the output stays open, however long it has been.
    backend.RestWhenSilent(start);
    backend.RestWhenSilent(start + 10 * CSdlAudioBackend::kRestAfterSilenceMs);
    EXPECT_FALSE(backend.IsResting());
}

// Every road to the output wakes it: a load, a system sound and music; open music keeps it
// open; what was loaded can be let go while it rests.
TEST_F(SdlAudioBackendTest, RestingOutputWakesForLoadsSystemSoundsAndMusic)
{
    const auto rest = [](CSdlAudioBackend& backend) {
        backend.RestWhenSilent(1000);
        backend.RestWhenSilent(1000 + CSdlAudioBackend::kRestAfterSilenceMs);
        return backend.IsResting();
    };
    CSdlAudioBackend backend;
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    ASSERT_TRUE(rest(backend));
    const std::vector<uint8_t> wave = MakeWave(3000);
    AudioSample loaded = backend.LoadSampleMemory(wave, 3, true);
    EXPECT_NE(loaded, 0u);
    EXPECT_FALSE(backend.IsResting());

    ASSERT_TRUE(rest(backend));
    EXPECT_NE(backend.LoadSampleFile(WriteWave("b.wav", 100), 3, true), 0u);
    EXPECT_FALSE(backend.IsResting());

    ASSERT_TRUE(rest(backend));
    EXPECT_TRUE(backend.PlaySystemSoundData(wave));
    EXPECT_FALSE(backend.IsResting());
    EXPECT_FALSE(rest(backend)) << "the system sound still plays";
    backend.StopSystemSound();

    ASSERT_TRUE(rest(backend));
    ASSERT_TRUE(backend.OpenMusic(WriteWave("music.wav", 100)));
    EXPECT_FALSE(backend.IsResting());
    EXPECT_FALSE(rest(backend)) << "open music holds the output";
    backend.CloseMusic();

    ASSERT_TRUE(rest(backend));
    backend.CloseLibrary();
    EXPECT_FALSE(backend.PlaySample(loaded, -1));
    EXPECT_TRUE(backend.PlaySystemSoundFile(WriteWave("c.wav", 100)));
}

// A machine whose sound output cannot be opened: the driver the environment names does not
// exist, or ALSA has no device at all (its configuration names none).
struct NoSoundCase
{
    const char* name;
    const char* driver;
    bool emptyAlsaConfig;
};

class SdlAudioWithoutSoundTest : public SdlAudioBackendTest, public ::testing::WithParamInterface<NoSoundCase>
{
};

TEST_P(SdlAudioWithoutSoundTest, RunsSilentlyWithOneLogLineAndNoNoise)
{
    const NoSoundCase& testCase = GetParam();
    setenv("SDL_AUDIODRIVER", testCase.driver, 1);
    if (testCase.emptyAlsaConfig) {
        const std::string config = (m_Folder / "asound.conf").string();
        std::ofstream(config).put('\n');
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }
    std::vector<std::string> lines;
    SetEngineLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // What the probe writes on stderr goes to a file for the time of the calls.
    const std::string errorsPath = (m_Folder / "stderr.txt").string();
    std::fflush(stderr);
    const int savedError = dup(2);
    std::FILE* errors = std::fopen(errorsPath.c_str(), "w");
    ASSERT_NE(errors, nullptr);
    dup2(fileno(errors), 2);

    bool opened = false, started = false, played = false, systemPlayed = false, musicOpened = false;
    AudioSample sample = 0;
    {
        CSdlAudioBackend backend;
        opened = backend.OpenLibrary();
        started = backend.StartLibrary(44100);
        sample = backend.LoadSampleMemory(MakeWave(100), 3, true);
        played = backend.PlaySample(sample, -1);
        systemPlayed = backend.PlaySystemSoundFile(WriteWave("effect.wav", 100));
        musicOpened = backend.OpenMusic(WriteWave("music.wav", 200));
        backend.PlayMusic();
        EXPECT_TRUE(backend.RunsWithoutSound());
        backend.CloseMusic();
        backend.CloseLibrary();
    }

    std::fflush(stderr);
    dup2(savedError, 2);
    close(savedError);
    std::fclose(errors);
    SetEngineLogSink({});
    std::ifstream written(errorsPath);
    const std::string noise((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());

    EXPECT_EQ(noise.find("ALSA"), std::string::npos) << noise;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("runs without sound"), std::string::npos) << lines.front();
    // The silent output takes every call as a real one would.
    EXPECT_TRUE(opened);
    EXPECT_TRUE(started);
    EXPECT_NE(sample, 0u);
    EXPECT_TRUE(played);
    EXPECT_TRUE(systemPlayed);
    EXPECT_TRUE(musicOpened);
}

INSTANTIATE_TEST_SUITE_P(Machines, SdlAudioWithoutSoundTest,
                         ::testing::Values(NoSoundCase{"UnknownDriver", "no-such-driver", false},
                                           NoSoundCase{"AlsaWithoutDevice", "alsa", true}),
                         [](const ::testing::TestParamInfo<NoSoundCase>& info) { return info.param.name; });

}  // namespace
