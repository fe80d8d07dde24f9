// Background music that restarts whenever it has stopped, and short sound effects: through the
// audio library's samples when the library is switched on, else through the system's
// one-at-a-time effect player. One player belongs to each scene; the samples are the resource
// manager's and shared by every player.
#pragma once

#include "engine/sound/AudioBackend.h"

#include <cstdint>
#include <string>
#include <string_view>

class CSoundPlayer
{
public:
    CSoundPlayer() = default;
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // Music.
    // The folder of effect and music files, with its trailing backslash.
    void SetSoundDir(std::string_view folder) { m_SoundFolder.assign(folder); }
    void OpenMusic(std::string_view name);
    void PlayMusic();
    void CloseMusic();
    void RewindMusic();
    // Once per host timer tick: every pollPeriod calls the music's state is asked, and music
    // that has stopped is started again from its beginning.
    void PollMusic();

    // Effects.
    void SetMute(int on) { m_Mute = on; }
    bool EnableBass();
    void DisableBass() { m_LibraryOn = 0; }
    void PlayEffect(std::string_view name);
    void PlayEffectFile(std::string_view path);
    // A sound of the program's own resources, by number and resource type ("sound").
    void PlayEffectResource(int number, std::string_view type);
    void PlaySample(AudioSample sample);
    AudioSample GetFileSample(std::string_view path);
    AudioSample GetResourceSample(int number, std::string_view type);

    void SetVolume(int volume) { m_Volume = volume; }
    void SetPollPeriod(int period) { m_PollPeriod = period; }

    const std::string& GetReply() const { return m_Reply; }
    int IsMusicOpen() const { return m_MusicOpen; }
    int IsMusicPlaying() const { return m_MusicPlaying; }
    int IsMusicLooping() const { return m_MusicLoop; }
    int GetVolume() const { return m_Volume; }
    int GetPollPeriod() const { return m_PollPeriod; }
    int IsMuted() const { return m_Mute; }
    int IsBassOn() const { return m_LibraryOn; }
    const std::string& GetMusicPath() const { return m_MusicPath; }
    const std::string& GetSoundDir() const { return m_SoundFolder; }

private:
    std::string m_Reply;  // the answer to the last music state query
    int32_t m_MusicOpen = 0;
    int32_t m_MusicPlaying = 0;
    int32_t m_MusicLoop = 0;
    int32_t m_Volume = 50;  // for a library that plays samples at a chosen volume
    int32_t m_PollPeriod = 100;
    int32_t m_PollCountdown = 0;
    int32_t m_Mute = 0;
    std::string m_MusicPath;
    std::string m_SoundFolder;
    int32_t m_LibraryOn = 0;
};
