// The SDL2_mixer backend on SDL's dummy output: sample caps with replace-oldest, the system
// player that never interrupts itself, and the music stream.
#include "engine/SdlAudioBackend.h"
#include "platform/ByteView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 16-bit mono PCM wave of the given length, a quiet square tone.
std::vector<uint8_t> MakeWave(int milliseconds)
{
    const uint32_t rate = 22050;
    // The product is unsigned 32-bit, so it holds for lengths up to about 194 seconds. 100 ms
    // gives 2205 samples, or 4410 data bytes.
    const uint32_t samples = rate * uint32_t(milliseconds) / 1000;
    const uint32_t dataBytes = samples * 2;
    // The 44 bytes before the samples are 12 for the RIFF and WAVE tags, 24 for the format chunk
    // with its own header, and 8 for the data chunk's header.
    std::vector<uint8_t> wave(44 + dataBytes);
    platform::ByteWriter out(wave.data(), wave.size());
    out.PutBytes(0, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 8 bytes, hence 36 and not 44.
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
    // The sign flips every 50 samples, so one period is 100 samples, about 220 Hz at this rate.
    // The cast stores -2000 as its two's complement bits, which is what signed 16-bit PCM expects.
    for (uint32_t i = 0; i < samples; ++i)
        out.PutU16(44 + 2 * i, uint16_t((i / 50) % 2 ? 2000 : -2000));
    return wave;
}

class SdlAudioBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads this variable when its audio starts, so it must be set before a test makes a
        // backend. The last argument, 0, keeps a driver already chosen in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The process id keeps test processes that run side by side out of each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("sdlaudio_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    // Each test's backend is a local of the test body, so it is already destroyed when the folder
    // goes.
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string WriteWave(const std::string& name, int milliseconds)
    {
        std::vector<uint8_t> wave = MakeWave(milliseconds);
        std::string path = (m_Folder / name).string();
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed to the backend.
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
    // Three seconds is far longer than the loop below takes, so no playback ends by itself before
    // the count.
    std::vector<uint8_t> wave = MakeWave(3000);
    AudioSample sample = backend.LoadSampleMemory(wave, 3, true);
    ASSERT_NE(sample, 0u);
    // The fourth request, i = 3, goes over the cap of 3 and must still succeed, while the count
    // stays at 3.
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
    // With replacing off, the request over the cap is turned down and the three running playbacks
    // stay.
    EXPECT_FALSE(backend.PlaySample(sample, 50));
    EXPECT_EQ(backend.ActivePlaybacks(sample), 3);
}

TEST_F(SdlAudioBackendTest, SamplesFailBeforeTheLibraryStartsAndDieWithIt)
{
    CSdlAudioBackend backend;
    std::vector<uint8_t> wave = MakeWave(100);
    // The same bytes load once the library has started, so this failure comes from the missing
    // start and not from the wave.
    EXPECT_EQ(backend.LoadSampleMemory(wave, 3, true), 0u);
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    AudioSample sample = backend.LoadSampleMemory(wave, 3, true);
    ASSERT_NE(sample, 0u);
    backend.CloseLibrary();
    // The handle outlives the library here: using it after the close must give a plain refusal and
    // a count of 0.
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
    // The sample library is never opened in this test: the system player has to work without it.
    EXPECT_TRUE(backend.PlaySystemSoundFile(path));
    EXPECT_FALSE(backend.PlaySystemSoundFile(path));
    // Sound from memory is refused while a file still plays, so both entry points share the
    // one-at-a-time rule.
    EXPECT_FALSE(backend.PlaySystemSoundData(MakeWave(100)));
    EXPECT_FALSE(backend.PlaySystemSoundFile((m_Folder / "missing.wav").string()));
}

TEST_F(SdlAudioBackendTest, MusicOpensPlaysAndCloses)
{
    CSdlAudioBackend backend;
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::NotOpen);
    ASSERT_TRUE(backend.OpenMusic(WriteWave("music.wav", 3000)));
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::Stopped);
    // The bound sits below the real 3000 ms, which leaves room for a length that is not reported
    // exactly.
    EXPECT_GT(backend.MusicLengthMs(), 2500);
    EXPECT_TRUE(backend.PlayMusic());
    EXPECT_EQ(backend.GetMusicMode(), MusicMode::Playing);
    // Rewinding moves the position only: music that was playing goes on playing.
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

}  // namespace
