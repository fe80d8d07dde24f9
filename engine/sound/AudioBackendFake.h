// A recording audio backend for tests: every call is written to a log, samples count their
// playbacks (the cap and replace-oldest rule are applied as the real device does), and the music
// ends when the test says so. Header-only, so the engine library carries no test code.
#pragma once

#include "engine/sound/AudioBackend.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Stands in for the sound device with plain state: no time passes, so playbacks pile up until they
// are replaced or the library closes, and music plays on until the test or a later music call
// changes it. Calls that are logged are logged before their checks, so refused ones show up too. A
// load succeeds only after OpenLibrary and then StartLibrary; its handle then goes to PlaySample.
// The switches are read at the time of each call, so a test may flip them midway.
class CRecordingAudioBackend : public CAudioBackend
{
public:
    struct Sample
    {
        std::string source;  // the path, or "memory:<size>"
        int maxPlaybacks = 1;
        bool replaceOldest = false;
        std::vector<int> playbacks;  // playback serials, oldest first
        int volume = -1;             // of the last playback
    };

    // What the test controls.
    bool libraryAvailable = true;
    bool volumePlayback = false;
    bool sampleLoadsFail = false;
    bool musicOpenFails = false;
    bool requireFiles = false;     // sample files that do not exist fail to load
    // Playing a system sound does not set this; the test does, and StopSystemSound clears it.
    bool systemSoundBusy = false;  // a system sound is still playing

    // What the test reads.
    std::vector<std::string> calls;
    std::map<AudioSample, Sample> samples;
    std::vector<std::string> systemSounds;  // paths, or "memory:<size>"
    std::string musicPath;
    MusicMode musicMode = MusicMode::NotOpen;
    int musicPlays = 0;
    int musicRewinds = 0;
    bool libraryOpen = false;
    bool libraryStarted = false;

    // The open music has played to its end.
    void EndMusic()
    {
        // Without the check, music that is not open would turn into Stopped, which means open.
        if (musicMode == MusicMode::Playing)
            musicMode = MusicMode::Stopped;
    }
    int TotalPlaybacks() const
    {
        int total = 0;
        for (const auto& [handle, sample] : samples)
            total += int(sample.playbacks.size());
        return total;
    }

    bool OpenLibrary() override
    {
        calls.push_back("OpenLibrary");
        if (!libraryAvailable)
            return false;
        libraryOpen = true;
        return true;
    }
    bool StartLibrary(int frequency) override
    {
        calls.push_back("StartLibrary " + std::to_string(frequency));
        // Starting without a successful OpenLibrary leaves this false, and Add then hands out 0.
        libraryStarted = libraryOpen;
        return libraryStarted;
    }
    void CloseLibrary() override
    {
        calls.push_back("CloseLibrary");
        // m_NextSample is not reset, so handles from before the close stay unknown afterwards
        // instead of naming new samples.
        samples.clear();
        libraryOpen = libraryStarted = false;
    }
    bool OffersVolumePlayback() const override { return volumePlayback; }

    AudioSample LoadSampleFile(const std::string& nativePath, int maxPlaybacks, bool replaceOldest) override
    {
        calls.push_back("LoadSampleFile " + nativePath);
        if (requireFiles && !std::filesystem::exists(nativePath))
            return 0;
        return Add(nativePath, maxPlaybacks, replaceOldest);
    }
    AudioSample LoadSampleMemory(std::span<const uint8_t> bytes, int maxPlaybacks, bool replaceOldest) override
    {
        // Only the size is kept: 1200 bytes become "memory:1200", so two blocks of equal size look
        // alike in the log.
        std::string source = "memory:" + std::to_string(bytes.size());
        calls.push_back("LoadSampleMemory " + source);
        return Add(source, maxPlaybacks, replaceOldest);
    }
    bool PlaySample(AudioSample handle, int volume) override
    {
        calls.push_back("PlaySample " + std::to_string(handle) + " " + std::to_string(volume));
        auto found = samples.find(handle);
        if (found == samples.end())
            return false;
        Sample& sample = found->second;
        // With a cap of 2 and serials {1, 2}, a third play gives {2, 3} when replaceOldest is set;
        // otherwise it is refused, and the list and volume stay as they were.
        if (int(sample.playbacks.size()) >= sample.maxPlaybacks) {
            if (!sample.replaceOldest)
                return false;
            sample.playbacks.erase(sample.playbacks.begin());
        }
        sample.playbacks.push_back(++m_Serial);
        sample.volume = volume;
        return true;
    }
    // Leaves no entry in calls, so a test that compares the log sees nothing of this query.
    int ActivePlaybacks(AudioSample handle) override
    {
        auto found = samples.find(handle);
        return found == samples.end() ? 0 : int(found->second.playbacks.size());
    }

    bool PlaySystemSoundFile(const std::string& nativePath) override
    {
        calls.push_back("PlaySystemSoundFile " + nativePath);
        if (systemSoundBusy)
            return false;
        systemSounds.push_back(nativePath);
        return true;
    }
    bool PlaySystemSoundData(std::span<const uint8_t> bytes) override
    {
        std::string source = "memory:" + std::to_string(bytes.size());
        calls.push_back("PlaySystemSoundData " + source);
        if (systemSoundBusy)
            return false;
        systemSounds.push_back(source);
        return true;
    }

    void StopSystemSound() override
    {
        calls.push_back("StopSystemSound");
        systemSoundBusy = false;
    }

    bool OpenMusic(const std::string& nativePath) override
    {
        calls.push_back("OpenMusic " + nativePath);
        // The path is recorded even when the open fails; musicMode tells whether a track is open.
        musicPath = nativePath;
        musicMode = musicOpenFails ? MusicMode::NotOpen : MusicMode::Stopped;
        return !musicOpenFails;
    }
    int MusicLengthMs() override
    {
        calls.push_back("MusicLengthMs");
        return musicMode == MusicMode::NotOpen ? 0 : 1000;
    }
    bool PlayMusic() override
    {
        calls.push_back("PlayMusic");
        if (musicMode == MusicMode::NotOpen)
            return false;
        musicMode = MusicMode::Playing;
        ++musicPlays;
        return true;
    }
    void RewindMusic() override
    {
        calls.push_back("RewindMusic");
        // Counted even with no music open, and musicMode is left alone.
        ++musicRewinds;
    }
    MusicMode GetMusicMode() override
    {
        calls.push_back("GetMusicMode");
        return musicMode;
    }
    void CloseMusic() override
    {
        calls.push_back("CloseMusic");
        musicPath.clear();
        musicMode = MusicMode::NotOpen;
    }

private:
    AudioSample Add(const std::string& source, int maxPlaybacks, bool replaceOldest)
    {
        if (!libraryStarted || sampleLoadsFail)
            return 0;
        AudioSample handle = ++m_NextSample;
        // A cap below 1 becomes 1, so the playback list is not empty when PlaySample erases its
        // front.
        samples[handle] = Sample{source, std::max(1, maxPlaybacks), replaceOldest, {}, -1};
        return handle;
    }

    // Incremented before use, so the first handle is 101 and 0 stays free for failure.
    AudioSample m_NextSample = 100;
    // One counter serves all samples, so serials also give the order of playbacks across different
    // samples.
    int m_Serial = 0;
};
