/*
 * Synthesises the bundle's menu and driving sounds in code and writes them as WAV or MP3 files.
 * Each generator mixes into plain double buffers, mostly through addPluck and the seeded Noise
 * source, then fromFloats scales the mix to a chosen peak and rounds it to 16-bit samples.
 * encodeWav lays out a PCM RIFF file by hand and encodeMp3 runs the samples through LAME; both
 * pass their bytes to writeBytes, which treats an empty result as failure. writeMenuSounds
 * produces the fixed set of files in order and stops at the first that fails.
 */
#include "SoundWriter.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Files.h"

namespace bundle {

// The menu music's file name, shared so other code can refer to the same file that writeMenuSounds
// writes.
const char* const kMenuMusicFile = "DaR105_02_ErudezUrizoza.mp3";

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source.
struct Noise {
    // A fixed seed makes every generated sound identical from run to run.
    std::uint32_t state = 0x12345678u;
    double next() {  // -1..1
        state = state * 1664525u + 1013904223u;
        // The top 24 bits give 0 to 16777215; dividing by half of that and subtracting 1 maps them
        // onto -1 to 1.
        return static_cast<double>(state >> 8) / 8388607.5 - 1.0;
    }
};

// Normalises the loudest sample of the mix to `peak`, whatever the mix's own level. For example a
// top of 2.5 with peak 0.8 gives gain 0.32. A silent mix gets gain 0 and stays silent instead of
// dividing by zero.
PcmSound fromFloats(const std::vector<double>& mix, int rate, int channels, double peak) {
    double top = 0.0;
    for (double v : mix) {
        top = std::max(top, std::fabs(v));
    }
    const double gain = top > 0.0 ? peak / top : 0.0;
    PcmSound sound;
    sound.sampleRate = rate;
    sound.channels = channels;
    sound.samples.resize(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        sound.samples[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(mix[i] * gain, -1.0, 1.0) * 32767.0));
    }
    return sound;
}

// Adds a decaying tone (frequency may glide from f0 to f1) starting at `start` seconds.
void addPluck(std::vector<double>& mono, int rate, double start, double length, double f0,
              double f1, double decay, double level, int harmonics = 1) {
    // Start and length are rounded down to whole samples; samples past the buffer's end are
    // dropped, not wrapped.
    const auto first = static_cast<std::size_t>(start * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < mono.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = f0 + (f1 - f0) * (t / length);
        // Phase is accumulated sample by sample so a glide changes pitch smoothly; computing
        // sin(2*pi*f*t) with a moving f would jump.
        phase += 2.0 * kPi * f / rate;
        // A 2 ms rise and a 4 ms fall at the ends keep the tone from clicking; between them it
        // decays exponentially with time constant `decay`.
        const double attack = std::min(1.0, t / 0.002);
        const double release = std::min(1.0, (length - t) / 0.004);
        const double env = attack * release * std::exp(-t / decay);
        double v = 0.0;
        // Only odd harmonics at 1/h strength, so larger counts approach a square wave; harmonics =
        // 1 is a plain sine.
        for (int h = 1; h <= harmonics; h += 2) {
            v += std::sin(phase * h) / h;
        }
        // Adds into the buffer, so several plucks can overlap in one mix.
        mono[first + i] += level * env * v;
    }
}

// Little-endian, as RIFF requires.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
void putText(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text; ++text) {
        out.push_back(static_cast<std::uint8_t>(*text));
    }
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

bool writeBytes(const std::vector<std::uint8_t>& bytes, const std::string& path,
                std::string* error) {
    // An empty byte vector counts as failure, which is how encodeMp3's empty result surfaces here.
    if (bytes.empty() || !platform::writeFileAtomically(path, bytes.data(), bytes.size())) {
        // An earlier, more specific message (such as the encoder's) is kept rather than replaced.
        if (error && error->empty()) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}

}  // namespace

// Writes a canonical 44-byte header, a format chunk and one data chunk. Any bits value other than
// 8 is written as 16-bit.
std::vector<std::uint8_t> encodeWav(const PcmSound& sound, int bits) {
    const int bytesPerSample = bits == 8 ? 1 : 2;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(sound.samples.size()) *
                                   static_cast<std::uint32_t>(bytesPerSample);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataSize + 1);
    putText(out, "RIFF");
    // The RIFF size covers everything after its own 8 bytes, including the pad byte an odd data
    // size needs.
    put32(out, 36 + dataSize + (dataSize & 1u));
    putText(out, "WAVEfmt ");
    // Format chunk of 16 bytes, format tag 1 for integer PCM.
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(sound.channels));
    put32(out, static_cast<std::uint32_t>(sound.sampleRate));
    const auto blockAlign = static_cast<std::uint16_t>(sound.channels * bytesPerSample);
    // Byte rate: for example 22050 Hz mono 16-bit gives 22050 * 2 = 44100 bytes a second.
    put32(out, static_cast<std::uint32_t>(sound.sampleRate) * blockAlign);
    put16(out, blockAlign);
    put16(out, static_cast<std::uint16_t>(bits == 8 ? 8 : 16));
    putText(out, "data");
    put32(out, dataSize);
    for (std::int16_t s : sound.samples) {
        if (bits == 8) {
            // 8-bit WAV is unsigned: the high byte is offset by 128, so -32768 becomes 0 and 32767
            // becomes 255.
            out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
        } else {
            put16(out, static_cast<std::uint16_t>(s));
        }
    }
    // RIFF chunks are padded to even length; this can only happen with 8-bit samples and an odd
    // sample count.
    if (dataSize & 1u) {
        out.push_back(0);
    }
    return out;
}

bool writeWavFile(const PcmSound& sound, const std::string& path, int bits, std::string* error) {
    return writeBytes(encodeWav(sound, bits), path, error);
}

// Encodes the whole sound in one call to LAME at a constant bit rate and returns the MP3 bytes, or
// an empty vector with *error set when error is given.
std::vector<std::uint8_t> encodeMp3(const PcmSound& sound, int kbps, std::string* error) {
    if (sound.channels < 1 || sound.channels > 2 || sound.frames() == 0) {
        if (error) {
            *error = "MP3 needs 1 or 2 channels and some samples";
        }
        return {};
    }
    lame_t lame = lame_init();
    if (!lame) {
        if (error) {
            *error = "lame_init failed";
        }
        return {};
    }
    lame_set_in_samplerate(lame, sound.sampleRate);
    // The same input and output rate keeps LAME from resampling.
    lame_set_out_samplerate(lame, sound.sampleRate);
    lame_set_num_channels(lame, sound.channels);
    lame_set_mode(lame, sound.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 5);
    // Asks LAME to reserve an info frame at the start of the stream; it is filled in after the
    // flush.
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        if (error) {
            *error = "the encoder refused the parameters";
        }
        return {};
    }
    const int frames = static_cast<int>(sound.frames());
    // LAME's worst-case output estimate is 1.25 times the frame count plus 7200 bytes; this
    // doubles it and adds margin, so the whole encode and flush fit in one buffer.
    std::vector<unsigned char> out(static_cast<std::size_t>(1.25 * frames + 7200) * 2 + 16384);
    // LAME takes non-const short pointers, so the samples are copied into a buffer it may use.
    std::vector<short> pcm(sound.samples.begin(), sound.samples.end());
    int used;
    if (sound.channels == 2) {
        used = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(),
                                              static_cast<int>(out.size()));
    } else {
        // Mono passes no right channel.
        used = lame_encode_buffer(lame, pcm.data(), nullptr, frames, out.data(),
                                  static_cast<int>(out.size()));
    }
    // The flush writes the frames still held inside the encoder, right after those already
    // produced; it is skipped once encoding has failed.
    int tail = used >= 0
                   ? lame_encode_flush(lame, out.data() + used, static_cast<int>(out.size()) - used)
                   : -1;
    if (used < 0 || tail < 0) {
        lame_close(lame);
        if (error) {
            *error = "the encoder failed";
        }
        return {};
    }
    out.resize(static_cast<std::size_t>(used + tail));
    // The first frame holds the gapless information (encoder delay and padding).
    unsigned char tag[2880];
    // Overwrites the reserved first frame with the finished info frame, only when LAME produced
    // one that fits in the output.
    const std::size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tagSize > 0 && tagSize <= out.size()) {
        std::memcpy(out.data(), tag, tagSize);
    }
    lame_close(lame);
    return {out.begin(), out.end()};
}

bool writeMp3File(const PcmSound& sound, const std::string& path, int kbps, std::string* error) {
    return writeBytes(encodeMp3(sound, kbps, error), path, error);
}

// Writes the sine straight to 16-bit samples with no normalising, so amplitude is the final level,
// clamped at full scale.
PcmSound sineTone(double hz, double seconds, int sampleRate, int channels, double amplitude,
                  bool seamless) {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<double> mix(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        double env = 1.0;
        if (!seamless) {
            const double t = static_cast<double>(i) / sampleRate;
            // Without seamless, 5 ms fades in and out stop the ends from clicking; a seamless tone
            // keeps full level throughout.
            env = std::min({1.0, t / 0.005, (seconds - t) / 0.005});
        }
        const double v = amplitude * env * std::sin(2.0 * kPi * hz * i / sampleRate);
        for (int c = 0; c < channels; ++c) {
            mix[i * channels + c] = v;
        }
    }
    PcmSound sound;
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    sound.samples.resize(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        sound.samples[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0));
    }
    return sound;
}

PcmSound selectClick() {
    const int rate = 22050;
    // 0.07 s at 22050 Hz is 1543 samples.
    std::vector<double> mono(static_cast<std::size_t>(0.07 * rate));
    Noise noise;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // A noise burst dying within a few milliseconds gives the attack before the tone.
        mono[i] = 0.5 * noise.next() * std::exp(-t / 0.002);  // the contact
    }
    addPluck(mono, rate, 0.0, 0.07, 2400.0, 2200.0, 0.012, 1.0);  // the ring of the key
    return fromFloats(mono, rate, 1, 0.8);
}

PcmSound popupPop() {
    const int rate = 22050;
    std::vector<double> mono(static_cast<std::size_t>(0.14 * rate));
    // A pluck sliding up from 280 to 1100 Hz over its length.
    addPluck(mono, rate, 0.0, 0.14, 280.0, 1100.0, 0.045, 1.0);  // a bubble rising
    addPluck(mono, rate, 0.0, 0.03, 1800.0, 2600.0, 0.006, 0.25);
    return fromFloats(mono, rate, 1, 0.8);
}

PcmSound listOnTick() {
    const int rate = 22050;
    std::vector<double> mono(static_cast<std::size_t>(0.11 * rate));
    // Two short ticks 50 ms apart, the second a fourth higher.
    addPluck(mono, rate, 0.0, 0.04, 1320.0, 1300.0, 0.008, 1.0, 3);
    addPluck(mono, rate, 0.05, 0.05, 1760.0, 1740.0, 0.009, 1.0, 3);
    return fromFloats(mono, rate, 1, 0.7);
}

PcmSound selectFail() {
    const int rate = 22050;
    std::vector<double> mono(static_cast<std::size_t>(0.36 * rate));
    // Nine harmonics allowed means odd harmonics 1 to 9, giving the buzz.
    addPluck(mono, rate, 0.0, 0.15, 220.0, 210.0, 0.12, 1.0, 9);   // square-ish buzz
    addPluck(mono, rate, 0.19, 0.17, 165.0, 150.0, 0.12, 1.0, 9);  // lower, falling
    return fromFloats(mono, rate, 1, 0.75);
}

PcmSound engineLoop(int firingHz, int seconds, int sampleRate) {
    // Every partial is a whole number of hertz, so a loop of whole seconds joins seamlessly.
    const auto frames = static_cast<std::size_t>(seconds) * static_cast<std::size_t>(sampleRate);
    std::vector<double> mono(frames);
    Noise noise;
    struct Partial {
        double hz, level, phase;
    };
    std::vector<Partial> partials;
    // Half the firing rate, rounded down but at least 1 Hz, stays a whole number of hertz. For
    // example firingHz 60 gives 30 Hz and harmonics at 60, 120, ..., 840 Hz.
    const int half = std::max(1, firingHz / 2);
    partials.push_back({double(half), 0.35, 0.0});  // the uneven beat of the cylinders
    for (int k = 1; k <= 14; ++k) {
        // Harmonic k has level 1/k^0.9 and a random but repeatable starting phase between 0 and
        // 2*pi.
        partials.push_back(
            {double(firingHz * k), 1.0 / std::pow(k, 0.9), (noise.next() + 1.0) * kPi});
    }
    // A rough, breathy layer: many close partials around the intake roar.
    for (int k = 0; k < 40; ++k) {
        // Frequencies fall between 300 and 1500 Hz and are truncated to whole hertz, so the loop
        // still joins.
        const int hz = 300 + static_cast<int>((noise.next() + 1.0) * 600.0);
        partials.push_back({double(hz), 0.02, (noise.next() + 1.0) * kPi});
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Each firing is a pressure pulse: modulate by the firing rate.
        const double pulse = 0.65 + 0.35 * std::sin(2.0 * kPi * firingHz * t);
        double v = 0.0;
        for (const Partial& p : partials) {
            v += p.level * std::sin(2.0 * kPi * p.hz * t + p.phase);
        }
        mono[i] = v * pulse;
    }
    return fromFloats(mono, sampleRate, 1, 0.7);
}

PcmSound tyreSkid(int seconds, int sampleRate) {
    // Whole-hertz partials and a whole-hertz vibrato: every second is the same, so it loops.
    const auto frames = static_cast<std::size_t>(seconds) * static_cast<std::size_t>(sampleRate);
    std::vector<double> mono(frames);
    Noise noise;
    struct Partial {
        double hz, level, phase;
    };
    std::vector<Partial> hiss;
    for (int k = 0; k < 90; ++k) {
        // Ninety whole-hertz partials between 1400 and 4400 Hz make the hiss.
        const int hz = 1400 + static_cast<int>((noise.next() + 1.0) * 1500.0);
        hiss.push_back({double(hz), 0.03, (noise.next() + 1.0) * kPi});
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double wobble = 2.0 * kPi * 6.0 * t;
        double v = 0.0;
        for (int h = 1; h <= 3; ++h) {  // the squeal, its pitch wavering by a few per cent
            // The 6 Hz vibrato with index 2.2*h swings partial h by about 13*h Hz around 830*h Hz,
            // roughly 1.6 per cent.
            v += (0.6 / h) * std::sin(2.0 * kPi * 830.0 * h * t + 2.2 * h * std::sin(wobble));
        }
        // A 3 Hz swell between 0.5 and 1.0 of the level, also whole hertz.
        v *= 0.75 + 0.25 * std::sin(2.0 * kPi * 3.0 * t);  // and its loudness, more slowly
        for (const Partial& p : hiss) {
            v += p.level * std::sin(2.0 * kPi * p.hz * t + p.phase);
        }
        mono[i] = v;
    }
    return fromFloats(mono, sampleRate, 1, 0.7);
}

PcmSound gearShift(int sampleRate) {
    std::vector<double> mono(static_cast<std::size_t>(0.32 * sampleRate));
    Noise noise;
    // The three plucks all start within the first 45 ms; the noise below enters at 60 ms.
    addPluck(mono, sampleRate, 0.0, 0.12, 95.0, 70.0, 0.03, 1.0, 7);      // the lever's clunk
    addPluck(mono, sampleRate, 0.0, 0.03, 1900.0, 1700.0, 0.005, 0.3);   // metal on metal
    addPluck(mono, sampleRate, 0.045, 0.08, 140.0, 120.0, 0.02, 0.5, 5);  // the gear taking hold
    double low = 0.0;
    for (std::size_t i = 0; i < mono.size(); ++i) {  // air let out, softened
        const double t = static_cast<double>(i) / sampleRate - 0.06;
        // A one-pole low-pass on the noise: each sample moves a quarter of the way towards the new
        // noise value, taking off the hiss.
        low += 0.25 * (noise.next() - low);
        if (t > 0.0) {
            // 20 ms rise, then decay with a 70 ms time constant, counted from 60 ms into the
            // sound.
            mono[i] += 0.35 * low * std::min(1.0, t / 0.02) * std::exp(-t / 0.07);
        }
    }
    return fromFloats(mono, sampleRate, 1, 0.75);
}

PcmSound menuMusic(double seconds, int sampleRate) {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<double> left(frames), right(frames);
    // MIDI note to hertz: note 69 is 440 Hz and each step is a semitone, so 60 gives about 261.6
    // Hz.
    auto midi = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    // C major, A minor, F major, G major: one chord per quarter of the loop.
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    // Each chord fills a quarter of the length and is split into eight beats.
    const double chordLength = seconds / 4.0;
    const double beat = chordLength / 8.0;
    for (int c = 0; c < 4; ++c) {
        const double start = c * chordLength;
        // Pad: soft sines with gentle fades at the chord's ends.
        for (int n = 0; n < 3; ++n) {
            const double f = midi(chords[c][n]);
            const auto first = static_cast<std::size_t>(start * sampleRate);
            const auto count = static_cast<std::size_t>(chordLength * sampleRate);
            for (std::size_t i = 0; i < count && first + i < frames; ++i) {
                const double t = static_cast<double>(i) / sampleRate;
                const double env = std::min({1.0, t / 0.3, (chordLength - t) / 0.3});
                const double v =
                    0.08 * env *
                    (std::sin(2.0 * kPi * f * t) + 0.3 * std::sin(2.0 * kPi * 2.0 * f * t));
                // The root leans left and the fifth leans right; the third is even on both sides.
                left[first + i] += v * (n == 0 ? 1.0 : 0.8);
                right[first + i] += v * (n == 2 ? 1.0 : 0.8);
            }
        }
        // Bass on every other beat, arpeggio on every beat.
        std::vector<double> bass(frames), arp(frames);
        for (int b = 0; b < 8; ++b) {
            if (b % 2 == 0) {
                // The bass plays two octaves below the root, ringing for almost two beats.
                const double f = midi(chords[c][0] - 24);
                addPluck(bass, sampleRate, start + b * beat, beat * 1.9, f, f, 0.5, 0.5, 5);
            }
            const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
            // The arpeggio plays one octave up, in a fixed eight-step order through the chord.
            const double f = midi(chords[c][pattern[b]] + 12);
            addPluck(arp, sampleRate, start + b * beat, beat * 0.95, f, f, 0.18, 0.22, 3);
        }
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] += bass[i] + arp[i] * 0.7;
            // The arpeggio sits further to the right; the bass is centred.
            right[i] += bass[i] + arp[i] * 1.0;
        }
    }
    std::vector<double> mix(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        mix[2 * i] = left[i];
        mix[2 * i + 1] = right[i];
    }
    return fromFloats(mix, sampleRate, 2, 0.8);
}

PcmSound drivingMusic(int variant, int sampleRate) {
    // 0: major, 120 beats a minute; 1: minor, 128. Eight bars of four beats, two per chord.
    const bool night = variant == 1;
    const double bpm = night ? 128.0 : 120.0;
    const double beat = 60.0 / bpm;
    // 32 beats: at 120 bpm a beat is 0.5 s and the loop 16 s; at 128 bpm 0.46875 s and 15 s.
    const double seconds = 32 * beat;
    const auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    // Sounds that ring past the end are rendered into a tail and folded onto the start, so the
    // loop joins without a gap or a click.
    const std::size_t tail = static_cast<std::size_t>(2 * sampleRate);
    std::vector<double> kick(frames + tail), snare(frames + tail), hat(frames + tail);
    std::vector<double> bass(frames + tail), lead(frames + tail), pad(frames + tail);
    auto midi = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    const int sunny[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};  // C G Am F
    const int dark[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {52, 56, 59}};   // Am F C E
    // Points at one of the two chord tables; each row is a chord of three MIDI notes.
    const int(*chords)[3] = night ? dark : sunny;
    Noise noise;
    auto burst = [&](std::vector<double>& out, double start, double length, double decay,
                     double level, bool bright) {
        const auto first = static_cast<std::size_t>(start * sampleRate);
        double last = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * sampleRate); ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double n = noise.next();
            // A difference of successive noise values boosts the highs, which suits the hats; the
            // snare keeps plain noise.
            const double v = bright ? n - last : n;  // a difference brightens the hiss
            last = n;
            out[first + i] += level * v * std::exp(-t / decay);
        }
    };
    for (int b = 0; b < 32; ++b) {
        const double t = b * beat;
        // Each chord lasts eight beats, two bars, so the four chords fill the 32-beat loop once.
        const int* chord = chords[(b / 8) % 4];
        // Drums: kick on 1 and 3 (every beat at night), snare on 2 and 4, hats on the eighths.
        if (night || b % 2 == 0) {
            addPluck(kick, sampleRate, t, 0.3, 120.0, 42.0, 0.09, 1.0);
        }
        if (b % 2 == 1) {
            burst(snare, t, 0.22, 0.05, 0.45, false);
            addPluck(snare, sampleRate, t, 0.12, 200.0, 180.0, 0.04, 0.35);
        }
        for (int e = 0; e < 2; ++e) {
            burst(hat, t + e * beat / 2, 0.06, 0.012, e == 1 ? 0.3 : 0.2, true);
        }
        // Bass: the root on the eighths, an octave up on the off-beats at night.
        for (int e = 0; e < 2; ++e) {
            const int note = chord[0] - 24 + (night && e == 1 ? 12 : 0);
            addPluck(bass, sampleRate, t + e * beat / 2, beat / 2 * 0.9, midi(note), midi(note),
                     0.18, 0.5, 5);
        }
        // Lead: an arpeggio on the sixteenths, climbing through the chord.
        const int pattern[4] = {0, 1, 2, 1};
        for (int q = 0; q < 4; ++q) {
            // Pattern steps cycle 0, 1, 2, 1, offset by the beat number, two octaves up by day and
            // one at night.
            const int note = chord[pattern[(q + b) % 4]] + (night ? 12 : 24);
            addPluck(lead, sampleRate, t + q * beat / 4, beat / 4 * 0.9, midi(note), midi(note),
                     0.08, 0.14, 3);
        }
        // Pad: the chord held over the two bars, entering softly.
        if (b % 8 == 0) {
            for (int n = 0; n < 3; ++n) {
                const double f = midi(chord[n]);
                const auto first = static_cast<std::size_t>(t * sampleRate);
                const double length = 8 * beat;
                // The pad rises over 0.25 s and fades over its last 0.3 s, with a slightly detuned
                // second partial that beats slowly against the octave.
                for (std::size_t i = 0; i < static_cast<std::size_t>(length * sampleRate); ++i) {
                    const double u = static_cast<double>(i) / sampleRate;
                    const double env = std::min({1.0, u / 0.25, (length - u) / 0.3});
                    pad[first + i] += 0.05 * env *
                                      (std::sin(2.0 * kPi * f * u) +
                                       0.25 * std::sin(2.0 * kPi * 2.01 * f * u));
                }
            }
        }
    }
    std::vector<double> mix(frames * 2);
    for (std::size_t i = 0; i < frames + tail; ++i) {
        // Samples past the loop's end wrap onto its start, so notes still ringing at the end sound
        // again as the loop begins.
        const std::size_t at = i % frames;
        const double centre = kick[i] * 0.9 + snare[i] * 0.7 + bass[i] * 0.8;
        // Kick, snare and bass sit in the centre; hats and lead lean right, the pad slightly left.
        mix[2 * at] += centre + hat[i] * 0.35 + lead[i] * 0.8 + pad[i];
        mix[2 * at + 1] += centre + hat[i] * 0.55 + lead[i] * 1.0 + pad[i] * 0.9;
    }
    return fromFloats(mix, sampleRate, 2, 0.85);
}

// Each write runs only after the previous one succeeds; the first failure stops the chain and
// leaves its message in *error.
bool writeMenuSounds(const std::string& dir, std::string* error) {
    const std::string base = dir + "/";
    return writeWavFile(selectClick(), base + "select03.wav", 16, error) &&
           writeWavFile(popupPop(), base + "popup.wav", 16, error) &&
           writeWavFile(listOnTick(), base + "list_on.wav", 16, error) &&
           writeWavFile(selectFail(), base + "select_fail.wav", 16, error) &&
           writeWavFile(engineLoop(60, 1), base + "drive_loop1.wav", 16, error) &&
           writeWavFile(engineLoop(30, 1), base + "drive_loop2.wav", 16, error) &&
           writeWavFile(tyreSkid(), base + "skid4.wav", 16, error) &&
           writeWavFile(gearShift(), base + "shift01.wav", 16, error) &&
           writeMp3File(menuMusic(), base + kMenuMusicFile, 128, error) &&
           writeMp3File(drivingMusic(0), base + "ingame_track1.mp3", 128, error) &&
           writeMp3File(drivingMusic(1), base + "ingame_track2.mp3", 128, error);
}

}  // namespace bundle
