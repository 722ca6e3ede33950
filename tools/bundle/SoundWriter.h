#pragma once
// Synthesised sounds for the bundle: WAV effects (16- or 8-bit little-endian PCM) and MP3
// music (libmp3lame). Every sound is made from oscillators and envelopes, so it is the same on
// every run and sounds like what it names.

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

// Interleaved 16-bit PCM.
struct PcmSound {
    int sampleRate = 22050;
    int channels = 1;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

// RIFF WAVE bytes; bits 8 (unsigned) or 16 (signed little-endian).
std::vector<std::uint8_t> encodeWav(const PcmSound& sound, int bits = 16);
bool writeWavFile(const PcmSound& sound, const std::string& path, int bits = 16,
                  std::string* error = nullptr);
// MP3 bytes at the given bit rate (kbit/s), with the encoder's gapless tag; empty with *error
// set on failure.
std::vector<std::uint8_t> encodeMp3(const PcmSound& sound, int kbps = 128,
                                    std::string* error = nullptr);
bool writeMp3File(const PcmSound& sound, const std::string& path, int kbps = 128,
                  std::string* error = nullptr);

// A sine tone (amplitude 0..1) with 5 ms fades at both ends unless `seamless`.
PcmSound sineTone(double hz, double seconds, int sampleRate = 22050, int channels = 1,
                  double amplitude = 0.5, bool seamless = false);

// The menu sounds.
PcmSound selectClick();  // "select03.wav": a short bright click
PcmSound popupPop();     // "popup.wav": a quick rising pop
PcmSound listOnTick();   // "list_on.wav": two light ascending ticks
PcmSound selectFail();   // "select_fail.wav": a low descending double buzz
// An engine running at the given firing rate (Hz), exactly `seconds` long and seamless when
// looped (every partial completes whole cycles).
PcmSound engineLoop(int firingHz, int seconds, int sampleRate = 22050);
// Tyres sliding on tarmac ("skid4.wav"): a wavering squeal over a hiss, exactly `seconds`
// long and seamless when looped.
PcmSound tyreSkid(int seconds = 1, int sampleRate = 22050);
// A gear change ("shift01.wav"): the clunk of the lever, a click, and a short breath of air.
PcmSound gearShift(int sampleRate = 22050);
// A calm stereo loop: pad chords, a bass line and an arpeggio over a four-chord progression;
// its end leads back into its start.
PcmSound menuMusic(double seconds = 16.0, int sampleRate = 44100);
// Driving music, a seamless loop of eight bars with drums, bass, an arpeggio and a pad: 0 a
// bright major groove ("ingame_track1.mp3"), 1 a darker minor one ("ingame_track2.mp3").
PcmSound drivingMusic(int variant, int sampleRate = 44100);

// The menu music's file name in the bundle.
extern const char* const kMenuMusicFile;

// Writes the menu sounds, the engine loops, the menu music and the driving music into `dir`. False with *error
// set when a file cannot be written.
bool writeMenuSounds(const std::string& dir, std::string* error = nullptr);

}  // namespace bundle
