// The audio backend on SDL2_mixer: samples on mixer channels (at most a few playbacks per
// sample, the longest-playing one replaced by a further playback), the system effect player on
// a reserved channel, and music through the mixer's single music stream.
#pragma once

#include "engine/sound/AudioBackend.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Mix_Chunk;
struct _Mix_Music;

class CSdlAudioBackend : public CAudioBackend
{
public:
    CSdlAudioBackend() = default;
    ~CSdlAudioBackend() override;
    CSdlAudioBackend(const CSdlAudioBackend&) = delete;
    CSdlAudioBackend& operator=(const CSdlAudioBackend&) = delete;

    bool OpenLibrary() override;
    bool StartLibrary(int frequency) override;
    void CloseLibrary() override;
    bool OffersVolumePlayback() const override { return false; }
    // True once no real output could be opened and the silent one took its place.
    bool RunsWithoutSound() const { return m_Silent || m_NoAudio; }
    AudioSample LoadSampleFile(const std::string& nativePath, int maxPlaybacks, bool replaceOldest) override;
    AudioSample LoadSampleMemory(std::span<const uint8_t> bytes, int maxPlaybacks, bool replaceOldest) override;
    bool PlaySample(AudioSample sample, int volume) override;
    int ActivePlaybacks(AudioSample sample) override;

    bool PlaySystemSoundFile(const std::string& nativePath) override;
    bool PlaySystemSoundData(std::span<const uint8_t> bytes) override;
    void StopSystemSound() override;

    bool OpenMusic(const std::string& nativePath) override;
    int MusicLengthMs() override;
    bool PlayMusic() override;
    void RewindMusic() override;
    MusicMode GetMusicMode() override;
    void CloseMusic() override;

    // The mixer's thread wakes once a period even for silence, so the output is closed once no
    // sample, system sound or music has sounded for this long, and opened again for the next
    // sound (the samples, already in the output's format, stay loaded). Music that is open
    // keeps it open.
    static constexpr uint32_t kRestAfterSilenceMs = 5000;
    void RestWhenSilent(uint32_t nowMs) override;
    // The output is closed for the silence (the mixer's thread is gone).
    bool IsResting() const { return m_Resting; }

private:
    struct Sample
    {
        Mix_Chunk* chunk = nullptr;
        int maxPlaybacks = 1;
        bool replaceOldest = false;
    };
    struct Channel
    {
        AudioSample sample = 0;
        uint64_t started = 0;  // playback order: lower played longer
    };

    // The output device is opened once for the library, the system player and the music
    // together, and closed when the last of them lets go.
    bool AcquireDevice();
    bool OpenMixer();
    // After a failed open: one log line, then SDL's silent output; false when not even that
    // starts (every sound call then does nothing).
    bool FallBackToSilence(const std::string& cause);
    void ReleaseDevice();
    // Opens a resting output again before a sound or a load needs it; false when it no longer
    // opens (the silent output is then tried, as at the first open).
    bool WakeDevice();
    // Something sounds or is about to: the silence starts counting again.
    void NoteSound() { m_SilenceSeen = false; }
    AudioSample AddSample(Mix_Chunk* chunk, int maxPlaybacks, bool replaceOldest);
    bool PlaySystemChunk(Mix_Chunk* chunk);
    int FreeSampleChannel();

    bool m_SubsystemUp = false;
    bool m_Silent = false;   // running on the silent output
    bool m_NoAudio = false;  // not even that: nothing is opened again
    int m_DeviceUsers = 0;
    bool m_LibraryHoldsDevice = false;
    bool m_SystemHoldsDevice = false;
    bool m_MusicHoldsDevice = false;
    // The output is closed while nothing sounds; no mixer channel may be asked then.
    bool m_Resting = false;
    bool m_SilenceSeen = false;
    uint32_t m_SilentSince = 0;

    std::map<AudioSample, Sample> m_Samples;
    AudioSample m_NextSample = 1;
    std::vector<Channel> m_Channels;
    uint64_t m_PlaybackCounter = 0;

    Mix_Chunk* m_SystemChunk = nullptr;
    _Mix_Music* m_Music = nullptr;
};
