// SDL2_mixer implementation of the audio backend.
#include "engine/sound/SdlAudioBackend.h"

#include "engine/core/EngineLog.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// Channel 0 is the system player's; samples use the others.
constexpr int kSystemChannel = 0;
constexpr int kInitialChannels = 32;
constexpr int kMaxChannels = 256;
constexpr int kMixerPeriodFrames = 2048;

// ALSA's library reports every step of a failed probe on stderr (a screen of lines on a
// machine without a sound card). Its reports are dropped: a device that does not open is told
// once in the log instead.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        // The same library SDL loads; it stays loaded so the handler stays in force.
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(library, "snd_lib_error_set_handler"));
        if (setHandler)
            setHandler(&IgnoreAlsaMessage);
    });
}

}  // namespace

CSdlAudioBackend::~CSdlAudioBackend()
{
    CloseMusic();
    CloseLibrary();
    if (m_SystemChunk) {
        if (!m_Resting)
            Mix_HaltChannel(kSystemChannel);
        Mix_FreeChunk(m_SystemChunk);
        m_SystemChunk = nullptr;
    }
    if (m_SystemHoldsDevice) {
        m_SystemHoldsDevice = false;
        ReleaseDevice();
    }
    if (m_SubsystemUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemUp = false;
    }
}

bool CSdlAudioBackend::OpenLibrary()
{
    if (m_NoAudio)
        return false;
    if (!m_SubsystemUp) {
        QuietAlsaMessages();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return FallBackToSilence(SDL_GetError());
        m_SubsystemUp = true;
    }
    return true;
}

bool CSdlAudioBackend::FallBackToSilence(const std::string& cause)
{
    if (m_Silent || m_NoAudio) {
        m_NoAudio = true;
        return false;
    }
    m_Silent = true;
    WriteLog("no sound device could be opened (%s); the program runs without sound", cause.c_str());
    if (m_SubsystemUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemUp = false;
    }
    // SDL's silent output takes every sound call, so the game plays on unchanged; it is chosen
    // over whatever the environment names, which has just failed.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_NoAudio = true;
        return false;
    }
    m_SubsystemUp = true;
    return true;
}

bool CSdlAudioBackend::OpenMixer()
{
    // Decoders that are not installed are simply not offered; their files then fail to load.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_MID);
    // The mixer's thread wakes once a period whether anything plays or not (a paused device
    // still runs it, writing silence): 2048 frames, about 46 ms, half the wake-ups of 1024 at
    // an idle table, and still short enough that an effect starts with its click.
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kMixerPeriodFrames) == 0)
        return true;
    Mix_Quit();
    return false;
}

bool CSdlAudioBackend::AcquireDevice()
{
    if (!OpenLibrary())
        return false;
    if (m_DeviceUsers == 0) {
        if (!OpenMixer()) {
            // A failed device is not asked again on every sound: once it fails, the silent one.
            if (!FallBackToSilence(SDL_GetError()) || !OpenMixer()) {
                m_NoAudio = true;
                return false;
            }
        }
        Mix_AllocateChannels(kInitialChannels);
        Mix_ReserveChannels(1);
        m_Channels.assign(kInitialChannels, Channel{});
    }
    ++m_DeviceUsers;
    return true;
}

void CSdlAudioBackend::ReleaseDevice()
{
    if (m_DeviceUsers <= 0)
        return;
    if (--m_DeviceUsers == 0) {
        if (!m_Resting) {
            Mix_HaltChannel(-1);
            Mix_CloseAudio();
        }
        m_Resting = false;
        Mix_Quit();
        m_Channels.clear();
    }
}

bool CSdlAudioBackend::WakeDevice()
{
    NoteSound();
    if (!m_Resting)
        return m_DeviceUsers > 0;
    if (m_NoAudio)
        return false;
    if (!OpenMixer() && (!FallBackToSilence(SDL_GetError()) || !OpenMixer())) {
        // Nothing opens any more: every sound call does nothing from now on, as after a first
        // open that failed.
        m_NoAudio = true;
        return false;
    }
    m_Resting = false;
    // A fresh mixer has its default channels: the ones the samples had before, the first still
    // the system player's.
    Mix_AllocateChannels(int(m_Channels.size()));
    Mix_ReserveChannels(1);
    return true;
}

void CSdlAudioBackend::RestWhenSilent(uint32_t nowMs)
{
    if (m_Resting || m_DeviceUsers == 0 || m_Music || Mix_Playing(-1) > 0) {
        m_SilenceSeen = false;
        return;
    }
    if (!m_SilenceSeen) {
        m_SilenceSeen = true;
        m_SilentSince = nowMs;
        return;
    }
    if (nowMs - m_SilentSince < kRestAfterSilenceMs)
        return;
    Mix_CloseAudio();
    m_Resting = true;
    m_SilenceSeen = false;
}

bool CSdlAudioBackend::StartLibrary(int frequency)
{
    (void)frequency;  // the mixer resamples every sample to the device's own rate
    if (m_LibraryHoldsDevice)
        return true;
    if (!AcquireDevice())
        return false;
    m_LibraryHoldsDevice = true;
    return true;
}

void CSdlAudioBackend::CloseLibrary()
{
    for (auto& [handle, sample] : m_Samples)
        Mix_FreeChunk(sample.chunk);  // halts the channels that play it
    m_Samples.clear();
    for (Channel& channel : m_Channels)
        channel = Channel{};
    if (m_LibraryHoldsDevice) {
        m_LibraryHoldsDevice = false;
        ReleaseDevice();
    }
}

AudioSample CSdlAudioBackend::AddSample(Mix_Chunk* chunk, int maxPlaybacks, bool replaceOldest)
{
    if (!chunk)
        return 0;
    if (m_NextSample == 0)
        m_NextSample = 1;
    AudioSample handle = m_NextSample++;
    m_Samples[handle] = Sample{chunk, std::max(1, maxPlaybacks), replaceOldest};
    return handle;
}

AudioSample CSdlAudioBackend::LoadSampleFile(const std::string& nativePath, int maxPlaybacks, bool replaceOldest)
{
    if (!m_LibraryHoldsDevice || !WakeDevice())
        return 0;
    return AddSample(Mix_LoadWAV(nativePath.c_str()), maxPlaybacks, replaceOldest);
}

AudioSample CSdlAudioBackend::LoadSampleMemory(std::span<const uint8_t> bytes, int maxPlaybacks, bool replaceOldest)
{
    if (!m_LibraryHoldsDevice || bytes.empty() || bytes.size() > size_t(INT32_MAX) || !WakeDevice())
        return 0;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!source)
        return 0;
    // The mixer decodes into a buffer of its own, so the bytes may go once this returns.
    return AddSample(Mix_LoadWAV_RW(source, 1), maxPlaybacks, replaceOldest);
}

int CSdlAudioBackend::FreeSampleChannel()
{
    int channel = Mix_GroupAvailable(-1);
    if (channel >= 0 && channel != kSystemChannel)
        return channel;
    for (int i = 1; i < int(m_Channels.size()); ++i)
        if (!Mix_Playing(i))
            return i;
    if (int(m_Channels.size()) >= kMaxChannels)
        return -1;
    int grown = std::min(kMaxChannels, int(m_Channels.size()) * 2);
    int first = int(m_Channels.size());
    Mix_AllocateChannels(grown);
    m_Channels.resize(size_t(grown));
    return first;
}

bool CSdlAudioBackend::PlaySample(AudioSample handle, int volume)
{
    auto found = m_Samples.find(handle);
    if (found == m_Samples.end() || m_Channels.empty() || !WakeDevice())
        return false;
    const Sample& sample = found->second;

    int busy = 0;
    int oldest = -1;
    for (int i = 1; i < int(m_Channels.size()); ++i) {
        if (m_Channels[size_t(i)].sample != handle || !Mix_Playing(i))
            continue;
        ++busy;
        if (oldest < 0 || m_Channels[size_t(i)].started < m_Channels[size_t(oldest)].started)
            oldest = i;
    }
    int channel = -1;
    if (busy >= sample.maxPlaybacks) {
        if (!sample.replaceOldest)
            return false;
        channel = oldest;
        Mix_HaltChannel(channel);
    } else {
        channel = FreeSampleChannel();
    }
    if (channel < 0)
        return false;
    Mix_Volume(channel, volume < 0 ? MIX_MAX_VOLUME : std::min(volume, 100) * MIX_MAX_VOLUME / 100);
    if (Mix_PlayChannel(channel, sample.chunk, 0) < 0)
        return false;
    m_Channels[size_t(channel)] = Channel{handle, ++m_PlaybackCounter};
    return true;
}

int CSdlAudioBackend::ActivePlaybacks(AudioSample handle)
{
    if (m_Resting)
        return 0;
    int busy = 0;
    for (int i = 1; i < int(m_Channels.size()); ++i)
        if (m_Channels[size_t(i)].sample == handle && Mix_Playing(i))
            ++busy;
    return busy;
}

bool CSdlAudioBackend::PlaySystemChunk(Mix_Chunk* chunk)
{
    if (!chunk)
        return false;
    m_SystemChunk = chunk;
    return Mix_PlayChannel(kSystemChannel, chunk, 0) >= 0;
}

bool CSdlAudioBackend::PlaySystemSoundFile(const std::string& nativePath)
{
    if (!m_SystemHoldsDevice) {
        if (!AcquireDevice())
            return false;
        m_SystemHoldsDevice = true;
    }
    if (!WakeDevice())
        return false;
    // A sound still playing is not interrupted.
    if (Mix_Playing(kSystemChannel))
        return false;
    if (m_SystemChunk) {
        Mix_FreeChunk(m_SystemChunk);
        m_SystemChunk = nullptr;
    }
    return PlaySystemChunk(Mix_LoadWAV(nativePath.c_str()));
}

bool CSdlAudioBackend::PlaySystemSoundData(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX))
        return false;
    if (!m_SystemHoldsDevice) {
        if (!AcquireDevice())
            return false;
        m_SystemHoldsDevice = true;
    }
    if (!WakeDevice())
        return false;
    if (Mix_Playing(kSystemChannel))
        return false;
    if (m_SystemChunk) {
        Mix_FreeChunk(m_SystemChunk);
        m_SystemChunk = nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!source)
        return false;
    return PlaySystemChunk(Mix_LoadWAV_RW(source, 1));
}

void CSdlAudioBackend::StopSystemSound()
{
    if (m_SystemHoldsDevice && !m_Resting && Mix_Playing(kSystemChannel))
        Mix_HaltChannel(kSystemChannel);
}

bool CSdlAudioBackend::OpenMusic(const std::string& nativePath)
{
    CloseMusic();
    if (!AcquireDevice())
        return false;
    m_MusicHoldsDevice = true;
    if (!WakeDevice())
        return false;
    m_Music = Mix_LoadMUS(nativePath.c_str());
    return m_Music != nullptr;
}

int CSdlAudioBackend::MusicLengthMs()
{
    if (!m_Music)
        return 0;
    double seconds = Mix_MusicDuration(m_Music);
    if (!(seconds > 0) || seconds > 2.0e6)
        return 0;
    return int(seconds * 1000.0);
}

bool CSdlAudioBackend::PlayMusic()
{
    if (!m_Music)
        return false;
    if (Mix_PlayingMusic()) {
        if (Mix_PausedMusic())
            Mix_ResumeMusic();
        return true;
    }
    return Mix_PlayMusic(m_Music, 0) == 0;
}

void CSdlAudioBackend::RewindMusic()
{
    if (m_Music && Mix_PlayingMusic())
        Mix_RewindMusic();
    // A stopped track starts from its beginning on the next play anyway.
}

MusicMode CSdlAudioBackend::GetMusicMode()
{
    if (!m_Music)
        return MusicMode::NotOpen;
    if (Mix_PlayingMusic())
        return MusicMode::Playing;
    return MusicMode::Stopped;
}

void CSdlAudioBackend::CloseMusic()
{
    if (m_Music) {
        Mix_HaltMusic();
        Mix_FreeMusic(m_Music);
        m_Music = nullptr;
    }
    if (m_MusicHoldsDevice) {
        m_MusicHoldsDevice = false;
        ReleaseDevice();
    }
}
