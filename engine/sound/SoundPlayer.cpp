// Music and effects of one scene.
#include "engine/sound/SoundPlayer.h"

#include "engine/resource/ResourceManager.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <cstdio>
#include <optional>

namespace {

// Turns one scene's sound requests into calls on the audio backend and the resource manager. Music
// is opened, played and closed under three flags, and PollMusic, called on a regular tick,
// restarts it once the backend reports it stopped. Effects pass the mute check first, then play as
// a cached or newly loaded sample, or through the system player while the library is off.
std::string ResourceSampleKey(int number, std::string_view type)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    return GBK_TEXT("系统音效") + digits + std::string(type) + ".sound";
}

}  // namespace

void CSoundPlayer::OpenMusic(std::string_view name)
{
    if (m_MusicOpen)
        CloseMusic();
    m_MusicPath = m_SoundFolder + std::string(name);
    CAudioBackend& backend = AudioBackend();
    // Like the original device, a file that fails to open still counts as open; later commands
    // to it simply do nothing.
    if (backend.OpenMusic(platform::NativePath(m_MusicPath)))
        m_Reply = std::to_string(backend.MusicLengthMs());
    else
        m_Reply.clear();
    m_MusicOpen = 1;
}

void CSoundPlayer::PlayMusic()
{
    if (!m_MusicOpen)
        return;
    // The result is not looked at: the flags are set even when the backend refuses, and a poll
    // answered with NotOpen then only clears the reply.
    AudioBackend().PlayMusic();
    m_MusicPlaying = 1;
    m_MusicLoop = 1;
    m_PollCountdown = m_PollPeriod;
}

void CSoundPlayer::CloseMusic()
{
    if (!m_MusicOpen)
        return;
    AudioBackend().CloseMusic();
    m_MusicPlaying = 0;
    m_MusicOpen = 0;
    m_MusicLoop = 0;
}

void CSoundPlayer::RewindMusic()
{
    if (m_MusicOpen)
        AudioBackend().RewindMusic();
}

void CSoundPlayer::PollMusic()
{
    // Polled every tick: the backend's chance to let a long-silent output rest.
    AudioBackend().RestWhenSilent(platform::TickCount());
    if (!m_MusicPlaying || !m_MusicLoop)
        return;
    // With a period of 100, a hundred calls count down to 0 and the next one asks the backend.
    if (m_PollCountdown > 0) {
        --m_PollCountdown;
        return;
    }
    m_PollCountdown = m_PollPeriod;
    switch (AudioBackend().GetMusicMode()) {
    case MusicMode::Stopped:
        m_Reply = "stopped";
        break;
    case MusicMode::Playing:
        m_Reply = "playing";
        break;
    case MusicMode::NotOpen:
        m_Reply.clear();
        break;
    }
    if (m_Reply == "stopped") {
        // Rewinding must come before playing so that the music restarts from its beginning;
        // PlayMusic then sets the playing flag and the countdown again.
        m_MusicPlaying = 0;
        RewindMusic();
        PlayMusic();
    }
}

bool CSoundPlayer::EnableBass()
{
    bool loaded = CResourceManager::Instance().LoadBass();
    if (loaded)
        m_LibraryOn = 1;
    return loaded;
}

void CSoundPlayer::PlaySample(AudioSample sample)
{
    if (!sample)
        return;
    // Without the volume flag the backend gets -1 in place of the stored volume. Mute is tested in
    // the PlayEffect methods, not here.
    bool volumePlayback = (CResourceManager::Instance().GetSoundFlags() & kAudioVolumePlayback) != 0;
    AudioBackend().PlaySample(sample, volumePlayback ? m_Volume : -1);
}

AudioSample CSoundPlayer::GetFileSample(std::string_view path)
{
    if (!m_LibraryOn)
        return 0;
    CResourceManager& manager = CResourceManager::Instance();
    AudioSample sample = manager.FindSample(path);
    return sample ? sample : manager.LoadSampleFromFile(path);
}

AudioSample CSoundPlayer::GetResourceSample(int number, std::string_view type)
{
    if (!m_LibraryOn)
        return 0;
    // Number 12 with type "sound" gives a key ending in "12sound.sound"; the lookup and the load
    // must use the same key.
    std::string key = ResourceSampleKey(number, type);
    CResourceManager& manager = CResourceManager::Instance();
    AudioSample sample = manager.FindSample(key);
    return sample ? sample : manager.LoadSampleFromResource(number, key, type);
}

void CSoundPlayer::PlayEffect(std::string_view name) { PlayEffectFile(m_SoundFolder + std::string(name)); }

void CSoundPlayer::PlayEffectFile(std::string_view path)
{
    if (m_Mute)
        return;
    // A sample that cannot be had comes back as 0 and PlaySample drops it; the system player is
    // not tried instead.
    if (m_LibraryOn) {
        PlaySample(GetFileSample(path));
        return;
    }
    AudioBackend().PlaySystemSoundFile(platform::NativePath(path));
}

void CSoundPlayer::PlayEffectResource(int number, std::string_view type)
{
    if (m_Mute)
        return;
    if (m_LibraryOn) {
        PlaySample(GetResourceSample(number, type));
        return;
    }
    // The span handed on points into this local string, so its bytes last only until the method
    // returns.
    std::optional<std::string> bytes = CResourceManager::Instance().FindProgramResource(number, type);
    if (bytes && !bytes->empty())
        AudioBackend().PlaySystemSoundData(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}
