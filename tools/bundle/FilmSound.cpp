#include "FilmSound.h"

#include <algorithm>
#include <cmath>

#include "ColorWorld.h"
#include "NavigationSprites.h"

namespace bundle {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sound as mono samples at the track's rate (linear interpolation), -1..1.
std::vector<double> monoAtRate(const PcmSound& s) {
    std::vector<double> mono(s.frames());
    for (std::size_t i = 0; i < mono.size(); ++i) {
        double v = 0;
        for (int c = 0; c < s.channels; ++c) {
            v += s.samples[i * std::size_t(s.channels) + std::size_t(c)];
        }
        mono[i] = v / (32768.0 * s.channels);
    }
    if (s.sampleRate == FilmSoundTrack::kRate || mono.empty()) {
        return mono;
    }
    const double step = double(s.sampleRate) / FilmSoundTrack::kRate;
    std::vector<double> out(std::size_t(double(mono.size()) / step));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double at = double(i) * step;
        const auto k = std::size_t(at);
        const double f = at - double(k);
        out[i] = mono[k] * (1 - f) + mono[std::min(k + 1, mono.size() - 1)] * f;
    }
    return out;
}

}  // namespace

FilmSoundTrack::FilmSoundTrack(double seconds)
    : m_mix(std::size_t(std::max(0.0, seconds) * kRate)) {}

void FilmSoundTrack::music(const PcmSound& loop, double level, double from, double to,
                           double fade) {
    const std::vector<double> src = monoAtRate(loop);
    if (src.empty()) {
        return;
    }
    const auto first = std::size_t(std::max(0.0, from) * kRate);
    const auto last = std::min(m_mix.size(), std::size_t(std::max(0.0, to) * kRate));
    const double length = double(last - std::min(first, last)) / kRate;
    for (std::size_t i = first; i < last; ++i) {
        const double t = double(i - first) / kRate;
        const double env = fade > 0 ? std::clamp(std::min(t, length - t) / fade, 0.0, 1.0) : 1.0;
        m_mix[i] += level * env * src[(i - first) % src.size()];
    }
}

void FilmSoundTrack::engine(double from, double to, const std::function<double(double)>& rate,
                            double level) {
    const auto first = std::size_t(std::max(0.0, from) * kRate);
    const auto last = std::min(m_mix.size(), std::size_t(std::max(0.0, to) * kRate));
    double phase = 0;
    std::uint32_t noise = 0x2468ace1u;
    double rough = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double t = double(i) / kRate;
        const double f = std::max(5.0, rate(t));
        phase += 2.0 * kPi * f / kRate;
        double v = 0.35 * std::sin(phase * 0.5);  // the uneven beat of the cylinders
        for (int k = 1; k <= 10; ++k) {
            v += std::sin(phase * k) / std::pow(k, 0.9);
        }
        noise = noise * 1664525u + 1013904223u;
        rough += 0.2 * ((double(noise >> 8) / 8388607.5 - 1.0) - rough);
        v = v * (0.65 + 0.35 * std::sin(phase)) + 0.8 * rough;
        const double env = std::clamp(std::min(t - from, to - t) / 0.15, 0.0, 1.0);
        m_mix[i] += level * 0.18 * env * v;
    }
}

void FilmSoundTrack::effect(const PcmSound& sound, double at, double level) {
    const std::vector<double> src = monoAtRate(sound);
    const auto first = std::size_t(std::max(0.0, at) * kRate);
    for (std::size_t i = 0; i < src.size() && first + i < m_mix.size(); ++i) {
        m_mix[first + i] += level * src[i];
    }
}

void FilmSoundTrack::chime(double at, double hz, double level, double decay) {
    const auto first = std::size_t(std::max(0.0, at) * kRate);
    const auto count = std::size_t(decay * 5 * kRate);
    for (std::size_t i = 0; i < count && first + i < m_mix.size(); ++i) {
        const double t = double(i) / kRate;
        const double env = std::min(1.0, t / 0.003) * std::exp(-t / decay);
        const double v = std::sin(2 * kPi * hz * t) + 0.4 * std::sin(2 * kPi * hz * 2.76 * t) *
                                                          std::exp(-t / (decay * 0.3));
        m_mix[first + i] += level * env * v;
    }
}

PcmSound FilmSoundTrack::finish() const {
    double top = 0;
    for (double v : m_mix) {
        top = std::max(top, std::fabs(v));
    }
    const double gain = top > 0 ? 0.8 / top : 0;
    PcmSound s;
    s.sampleRate = kRate;
    s.channels = 1;
    s.samples.resize(m_mix.size());
    for (std::size_t i = 0; i < m_mix.size(); ++i) {
        s.samples[i] = std::int16_t(std::lround(std::clamp(m_mix[i] * gain, -1.0, 1.0) * 32767));
    }
    return s;
}

PcmSound filmSound(const std::string& film, double seconds) {
    FilmSoundTrack track(seconds);
    const double end = seconds;
    if (film == "trelklogo_fullscreen.m4v") {
        // The maker's mark: the car draws its ring and leaves, then a rising four-note chime.
        track.music(menuMusic(8.0, FilmSoundTrack::kRate), 0.25, 0, end, 0.6);
        track.engine(0, std::min(end, 1.5), [](double t) { return 40 + 40 * t; }, 0.7);
        const double notes[] = {523.25, 659.25, 783.99, 1046.5};
        for (int i = 0; i < 4; ++i) {
            track.chime(1.15 + i * 0.15, notes[i], 0.5);
        }
    } else if (film == "qorEN_tutorial.m4v" || film == "qorDe_tutorial.m4v") {
        // Four parts of a quarter each: driving, cones, colours (two balls burst, a loop of
        // half a part each), navigation.
        const double part = end / 4;
        track.music(menuMusic(16.0, FilmSoundTrack::kRate), 0.35, 0, end, 1.0);
        track.engine(0, 3 * part, [](double t) { return 42 + 10 * std::sin(t * 1.3); }, 0.5);
        for (double loop : {0.485, 0.97}) {
            track.effect(splashSuccess(), 2 * part + loop * part, 0.7);
        }
        const PcmSound pick = navigationSound("tjm_select.wav");
        for (double at = 3 * part + 0.6; at < end - 0.4; at += 0.6) {
            track.effect(pick, at, 0.4);
        }
    } else if (film == "color_ur_world.m4v") {
        // A loop of 1.4 s round a ball, which bursts as it closes; then the title.
        track.music(drivingMusic(0, FilmSoundTrack::kRate), 0.5, 0, end, 0.4);
        track.engine(0, end, [](double t) { return 40 + 12 * std::sin(t * 2.1); }, 0.6);
        track.effect(splashSuccess(), 1.36, 0.8);
        track.chime(1.6, 659.25, 0.35);
    } else if (film == "traveling_j5_man.m4v") {
        // The round trip over the map, then the title.
        track.music(menuMusic(12.0, FilmSoundTrack::kRate), 0.6, 0, end, 0.5);
        track.engine(0, 2.5, [](double t) { return 38 + 30 * std::sin(3.14159 * t / 2.5); }, 0.5);
        track.effect(navigationSound("tjm_pass.wav"), 2.2, 0.5);
    } else if (film == "j5_logo_opening.m4v") {
        // The car comes up, passes and goes: the engine rises and falls.
        track.engine(0, end, [end](double t) { return 35 + 45 * std::sin(kPi * t / end); }, 1.0);
        track.chime(end * 0.55, 392.0, 0.4, 0.8);
    } else if (film == "full_lenght_eng.m4v" || film == "full_lenght_ger.m4v") {
        // Four modes of 2 2/3 s (the colour balls burst at 1.16 s and 2.33 s of the third),
        // then the car's name.
        const double part = 8.0 / 3;
        track.music(drivingMusic(film == "full_lenght_ger.m4v" ? 1 : 0, FilmSoundTrack::kRate),
                    0.6, 0, end, 0.6);
        track.engine(0, 4 * part, [](double t) { return 45 + 15 * std::sin(t * 1.3); }, 0.5);
        for (double at : {1.16, 2.33}) {
            track.effect(splashSuccess(), 2 * part + at, 0.7);
        }
        track.chime(4 * part + 0.2, 523.25, 0.4, 0.9);
        track.chime(4 * part + 0.45, 783.99, 0.4, 0.9);
    } else {
        // The media film: driving music with the car.
        track.music(drivingMusic(0, FilmSoundTrack::kRate), 0.6, 0, end, 0.4);
        track.engine(0, end, [](double t) { return 45 + 15 * std::sin(t * 1.3); }, 0.5);
    }
    return track.finish();
}

}  // namespace bundle
