// The audio device as the engine sees it: the sample library that plays short effects (decoded
// once, a few playbacks of each at a time), the system's one-at-a-time effect player used when
// the library is not there, and one streamed music track. One backend serves the whole process;
// tests install a recording one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Sample handle of the library; 0 means none.
using AudioSample = uint32_t;

enum class MusicMode
{
    NotOpen,
    Stopped,  // open and not playing: never started, or played to its end
    Playing,
};

class CAudioBackend
{
public:
    virtual ~CAudioBackend() = default;

    // --- sample library ---
    // Loads the library; false when it is not available on this machine. Loading twice is
    // harmless.
    virtual bool OpenLibrary() = 0;
    // Opens the default output at the given rate and starts it; callers ignore the result, a
    // library that could not start simply fails to load samples.
    virtual bool StartLibrary(int frequency) = 0;
    // Stops all output and frees every sample; the handles die with it.
    virtual void CloseLibrary() = 0;
    // True when the library plays a sample at a volume of the caller's choice (the older call
    // set); false when it always plays a sample at the sample's own volume.
    virtual bool OffersVolumePlayback() const = 0;

    // A sample from a native file path or from bytes in memory (the library keeps its own copy).
    // At most maxPlaybacks playbacks of it sound at once; with replaceOldest a further playback
    // replaces the one that has played longest, otherwise it is refused. 0 on failure.
    virtual AudioSample LoadSampleFile(const std::string& nativePath, int maxPlaybacks, bool replaceOldest) = 0;
    virtual AudioSample LoadSampleMemory(std::span<const uint8_t> bytes, int maxPlaybacks, bool replaceOldest) = 0;
    // Starts one playback from the sample's beginning; volume 0-100, or -1 for the sample's own.
    virtual bool PlaySample(AudioSample sample, int volume) = 0;
    // Playbacks of the sample sounding now.
    virtual int ActivePlaybacks(AudioSample sample) = 0;

    // --- system effect player ---
    // Plays a sound file (or the bytes of one) asynchronously unless a system sound is still
    // playing, which is not interrupted: then nothing is played and the result is false.
    virtual bool PlaySystemSoundFile(const std::string& nativePath) = 0;
    virtual bool PlaySystemSoundData(std::span<const uint8_t> bytes) = 0;
    // Cuts a system sound that is still playing short, so the next one plays.
    virtual void StopSystemSound() {}

    // --- music ---
    // Opens a music file, closing any open one; false when it cannot be opened.
    virtual bool OpenMusic(const std::string& nativePath) = 0;
    // Length in milliseconds of the open music, 0 when unknown.
    virtual int MusicLengthMs() = 0;
    // Plays the open music once from its current position.
    virtual bool PlayMusic() = 0;
    virtual void RewindMusic() = 0;
    virtual MusicMode GetMusicMode() = 0;
    virtual void CloseMusic() = 0;

    // --- output at rest ---
    // Asked now and then with the engine clock: a backend whose output costs time even while it
    // plays nothing may close it after a long silence, and opens it again for the next sound.
    virtual void RestWhenSilent(uint32_t nowMs) { (void)nowMs; }
};

// The backend in force: the SDL2_mixer one unless another was installed.
CAudioBackend& AudioBackend();
// Installs a backend for the whole process (nullptr restores the default). Install before any
// sample or music is open: handles of the old backend mean nothing to the new one.
void SetAudioBackend(std::unique_ptr<CAudioBackend> backend);
