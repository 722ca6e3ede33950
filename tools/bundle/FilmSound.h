#pragma once
// Sound tracks for the films, mixed from the bundle's own sounds and synthesised voices: music
// beds, an engine whose firing rate follows the picture, effects at given moments. Mono at
// 22050 Hz, deterministic.

#include <functional>
#include <string>
#include <vector>

#include "SoundWriter.h"

namespace bundle {

class FilmSoundTrack {
  public:
    static constexpr int kRate = 22050;
    explicit FilmSoundTrack(double seconds);

    // The loop repeated over [from, to) at the level, faded in and out over `fade` seconds.
    void music(const PcmSound& loop, double level, double from = 0, double to = 1e9,
               double fade = 0.5);
    // An engine from `from` to `to` whose firing rate (Hz) at film time t is rate(t).
    void engine(double from, double to, const std::function<double(double)>& rate, double level);
    // A sound placed at `at` seconds.
    void effect(const PcmSound& sound, double at, double level = 1.0);
    // A struck bell-like note (for titles and logos).
    void chime(double at, double hz, double level, double decay = 0.6);

    // The mix, normalised to a peak of 0.8.
    PcmSound finish() const;

  private:
    std::vector<double> m_mix;
};

// The sound track of one of the game's films, as long as the film.
PcmSound filmSound(const std::string& film, double seconds);

}  // namespace bundle
