// Synthesis of the generated effects, voices and music.
#include "tools/assetgen/Sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace assetgen {

namespace {

// Turns one manifest entry into the bytes of a sound file, with the file's extension choosing the
// path. WAV sounds are added up as doubles in one growing sample buffer, where tones, noise and
// syllables may overlap, and are then scaled and rounded to 16-bit samples. MIDI music is a list
// of notes worked out from a seed, and MP3 tones go to the encoder with their values clamped. The
// noise and the melody come from integer generators started from the entry's seed, so the same
// entry gives the same sound again.
constexpr double kPi = 3.14159265358979323846;

struct Mix
{
    // Mono samples at kSoundRate. Each generator adds to what is already there, so the sum may
    // pass 1.0 until Pcm scales it.
    std::vector<double> samples;

    // Grows the buffer with silence and never shortens it, so a short late layer cannot cut off a
    // longer earlier one.
    void Ensure(size_t count)
    {
        if (samples.size() < count)
            samples.resize(count, 0.0);
    }
    // A note with a short attack and an exponential decay; the wave is sine, square or
    // triangle, and the pitch may glide to a second frequency.
    void Tone(double startMs, double lengthMs, double fromHz, double toHz, double level, const std::string& wave, double decay)
    {
        // Milliseconds become sample positions: 80 ms is 80 * 22050 / 1000 = 1764 samples.
        const auto start = size_t(startMs * kSoundRate / 1000);
        const auto count = size_t(lengthMs * kSoundRate / 1000);
        Ensure(start + count);
        double phase = 0;
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / double(count);
            const double hz = fromHz + (toHz - fromHz) * t;
            // The phase is summed step by step instead of being computed from the time, so a
            // gliding pitch bends without jumps in the wave.
            phase += 2 * kPi * hz / kSoundRate;
            double value = std::sin(phase);
            // The square is held at 0.6, which brings its RMS near a full sine's 0.707. For the
            // triangle, asin(sin) folds the phase into straight slopes between -pi/2 and pi/2, and
            // 2/pi scales them to -1..1.
            if (wave == "square")
                value = value >= 0 ? 0.6 : -0.6;
            else if (wave == "triangle")
                value = 2.0 / kPi * std::asin(std::sin(phase));
            // The level rises over the first 4 ms, about 88 samples, because a wave starting at
            // full level would click. The decay works on t, the share of the note played, so a
            // decay of 4 ends near e^-4 = 0.018 whatever the length.
            const double attack = std::min(1.0, double(i) / (kSoundRate * 0.004));
            const double envelope = attack * std::exp(-decay * t);
            samples[start + i] += value * level * envelope;
        }
    }
    // Filtered noise: clicks, shuffles and thuds.
    void Noise(double startMs, double lengthMs, double level, double smoothing, uint32_t seed)
    {
        const auto start = size_t(startMs * kSoundRate / 1000);
        const auto count = size_t(lengthMs * kSoundRate / 1000);
        Ensure(start + count);
        uint32_t state = seed * 2654435761u + 1;
        double low = 0;
        for (size_t i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state are used, as the low bits of such a generator repeat
            // quickly. They map to -1 up to just below 1.
            const double white = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
            // A one-pole low-pass: a smoothing of 1 passes the white noise unchanged, while
            // smaller values follow it more slowly and sound duller.
            low += (white - low) * smoothing;
            const double t = double(i) / double(count);
            samples[start + i] += low * level * std::exp(-5.0 * t);
        }
    }
    // A sung syllable: a buzz at the pitch shaped by two vowel resonances.
    void Syllable(double startMs, double lengthMs, double pitchHz, double formant1, double formant2, double level)
    {
        const auto start = size_t(startMs * kSoundRate / 1000);
        const auto count = size_t(lengthMs * kSoundRate / 1000);
        Ensure(start + count);
        double phase = 0;
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / double(count);
            // The pitch falls through the syllable from 1.06 to 0.94 times pitchHz, as in speech.
            const double hz = pitchHz * (1.0 + 0.12 * (0.5 - t));
            phase += 2 * kPi * hz / kSoundRate;
            double value = 0;
            for (int harmonic = 1; harmonic <= 30; ++harmonic) {
                const double f = hz * harmonic;
                // The cut at about 10023 Hz stays under half the sample rate, 11025 Hz, above
                // which harmonics would fold back as false tones.
                if (f > kSoundRate / 2.2)
                    break;
                const double g1 = 1.0 / (1.0 + std::pow((f - formant1) / 120.0, 2));
                const double g2 = 0.6 / (1.0 + std::pow((f - formant2) / 180.0, 2));
                value += (g1 + g2) * std::sin(phase * harmonic) / std::sqrt(double(harmonic));
            }
            // Fades in over the first twelfth and out over the last sixth, so neighbouring
            // syllables join without clicks.
            const double envelope = std::min(1.0, t * 12) * std::min(1.0, (1.0 - t) * 6);
            samples[start + i] += value * level * 0.35 * envelope;
        }
    }

    // Scales down only when the peak is above 0.95: a peak of 1.9 gets a gain of 0.5, while a
    // quieter mix keeps its level. Full scale is 32000, inside the int16_t range.
    std::vector<int16_t> Pcm() const
    {
        double peak = 0;
        for (double s : samples)
            peak = std::max(peak, std::fabs(s));
        const double gain = peak > 0.95 ? 0.95 / peak : 1.0;
        std::vector<int16_t> pcm(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = int16_t(std::lround(std::clamp(samples[i] * gain, -1.0, 1.0) * 32000.0));
        return pcm;
    }
};

// "C5", "F#4", "A3" to a MIDI key number.
int KeyNumber(const std::string& name)
{
    static const int offsets[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        return -1;
    int key = offsets[name[0] - 'A'];
    size_t i = 1;
    if (i < name.size() && name[i] == '#') {
        ++key;
        ++i;
    } else if (i < name.size() && name[i] == 'b') {
        --key;
        ++i;
    }
    if (i >= name.size() || name[i] < '0' || name[i] > '8')
        return -1;
    // Octaves start at C, so "A4" gives 9 + 12 * 5 = 69, the key KeyHz tunes to 440 Hz. The lowest
    // result, for "Cb0", is 11, which leaves 0 free to mean a rest in ParseNotes.
    return key + 12 * (name[i] - '0' + 1);
}

double KeyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// "C5:80,E5:80,-:40,G5:160": notes (or rests) with their lengths in milliseconds.
bool ParseNotes(const std::string& text, std::vector<std::pair<int, int>>& notes)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = item.find(':');
        if (colon == std::string::npos)
            return false;
        const std::string name = item.substr(0, colon);
        // atoi gives 0 for text that is no number, and the range check below then refuses the
        // item.
        const int length = std::atoi(item.substr(colon + 1).c_str());
        const int key = name == "-" ? 0 : KeyNumber(name);
        if (key < 0 || length <= 0 || length > 10000)
            return false;
        notes.emplace_back(key, length);
    }
    return !notes.empty();
}

bool MakeWav(const ManifestEntry& entry, Bytes& out, std::string& error)
{
    Mix mix;
    const std::string wave = entry.Text("wave", "sine");
    const double level = entry.Int("level", 70) / 100.0;
    const int ms = entry.Int("ms", 200);
    // Checked for every look, also for "notes", which takes its lengths from its own list.
    if (ms <= 0 || ms > 10000) {
        error = "ms must be 1 to 10000";
        return false;
    }
    if (entry.look == "tone") {
        const int hz = entry.Int("hz", 880);
        mix.Tone(0, ms, hz, entry.Int("to", hz), level, wave, entry.Int("decay", 4));
    } else if (entry.look == "notes") {
        std::vector<std::pair<int, int>> notes;
        if (!ParseNotes(entry.Text("notes"), notes)) {
            error = "notes must read like C5:80,E5:120";
            return false;
        }
        // Each tone rings for 1.6 times its length and overlaps the next. In "C5:80,E5:80" the
        // first sounds from 0 to 128 ms and the second starts at 80 ms. A rest only moves the time
        // on.
        double at = 0;
        for (const auto& [key, length] : notes) {
            if (key)
                mix.Tone(at, length * 1.6, KeyHz(key), KeyHz(key), level, wave, entry.Int("decay", 5));
            at += length;
        }
    } else if (entry.look == "noise") {
        mix.Noise(0, ms, level, entry.Int("smooth", 40) / 100.0, uint32_t(entry.Int("seed", 1)));
        if (entry.Has("hz"))
            mix.Tone(0, ms, entry.Int("hz", 200), entry.Int("to", entry.Int("hz", 200)), level * 0.6, wave, 8);
    } else if (entry.look == "voice") {
        // Syllables of a made-up voice: one per vowel letter of "vowels" (a, e, i, o, u).
        const std::string vowels = entry.Text("vowels", "a");
        const double pitch = entry.Int("pitch", 140);
        // The time is shared evenly among the letters, and max keeps an empty text from dividing
        // by zero. With ms=200 and two vowels each gets 100 ms, of which 95 sound, and every
        // second one is 6% higher.
        const double each = double(ms) / double(std::max<size_t>(1, vowels.size()));
        for (size_t i = 0; i < vowels.size(); ++i) {
            double f1 = 750, f2 = 1200;
            switch (vowels[i]) {
            case 'e': f1 = 500; f2 = 1800; break;
            case 'i': f1 = 300; f2 = 2300; break;
            case 'o': f1 = 500; f2 = 900; break;
            case 'u': f1 = 320; f2 = 800; break;
            default: break;
            }
            mix.Syllable(i * each, each * 0.95, pitch * (1.0 + 0.06 * double(i % 2)), f1, f2, level);
        }
    } else {
        error = "unknown sound look '" + entry.look + "'";
        return false;
    }
    const std::vector<int16_t> pcm = mix.Pcm();
    out = EncodeWav(pcm, kSoundRate);
    return true;
}

// Background music: a slow progression with a melody over it, chosen by the seed.
bool MakeMidi(const ManifestEntry& entry, Bytes& out, std::string&)
{
    const int seed = entry.Int("seed", 0);
    const int bars = std::clamp(entry.Int("bars", 16), 4, 64);
    const int quarter = 96;
    static const int progressions[3][4] = {{0, 5, 3, 4}, {0, 3, 4, 0}, {0, 9, 5, 7}};
    static const int scale[] = {0, 2, 4, 7, 9};  // pentatonic
    const int root = 57 + seed % 5;              // A3 and up
    std::vector<MidiNote> notes;
    uint32_t state = uint32_t(seed) * 2654435761u + 7;
    for (int bar = 0; bar < bars; ++bar) {
        // Seed 4 takes progression 4 % 3 = 1 and root 57 + 4 = 61. Bar 6 uses step 6 % 4 = 2, so
        // the chord is 65 and its notes, an octave lower, are 53, 57 and 60.
        const int chord = root + progressions[seed % 3][bar % 4];
        const int start = bar * 4 * quarter;
        for (int voice : {0, 4, 7})
            notes.push_back({start, 4 * quarter - 4, 0, chord + voice - 12, 60});
        for (int beat = 0; beat < 4; ++beat) {
            // One step of the generator per beat supplies degree, octave and length from different
            // bits. A further step in this loop would change the melody for every seed.
            state = state * 1664525u + 1013904223u;
            const int degree = int((state >> 16) % 5);
            const int octave = int((state >> 24) % 2);
            const int length = (state >> 12) % 3 == 0 ? quarter / 2 : quarter;
            notes.push_back({start + beat * quarter, length, 1, root + 12 + scale[degree] + 12 * octave, 80});
            // A half-length note is followed by a second one two scale steps up, wrapping round:
            // degree 4 leads to (4 + 2) % 5 = 1. The pair fills the beat.
            if (length < quarter)
                notes.push_back({start + beat * quarter + quarter / 2, quarter / 2, 1, root + 12 + scale[(degree + 2) % 5], 75});
        }
    }
    out = EncodeMidi(notes, quarter, 600000 + 50000 * (seed % 3), {{0, 48 + seed % 4}, {1, 73 + seed % 3}});
    return true;
}

}  // namespace

// The look matters for .wav alone; .mid and .mp3 go by their parameters.
bool MakeSound(const ManifestEntry& entry, Bytes& out, std::string& error)
{
    const std::string extension = entry.Extension();
    if (extension == ".wav")
        return MakeWav(entry, out, error);
    if (extension == ".mid")
        return MakeMidi(entry, out, error);
    if (extension == ".mp3") {
        // Out-of-range values are clamped here, where MakeWav refuses a bad length. Without "to"
        // the tone stays at "hz".
        out = EncodeToneMp3(std::clamp(entry.Int("ms", 1000), 30, 10000), std::clamp(entry.Int("hz", 660), 40, 15000),
                            std::clamp(entry.Int("to", entry.Int("hz", 660)), 40, 15000));
        return true;
    }
    error = "no sound is made for '" + extension + "'";
    return false;
}

}  // namespace assetgen
