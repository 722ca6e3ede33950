#pragma once
// The full-screen movie player: decodes a film file (libavformat/libavcodec) into a picture view
// laid over the whole window, at the film's own pace on the platform clock, and plays the film's
// sound track, started with the first picture, on an audio output queue of the shared device.
// A tap on the film ends it. The finish notice comes exactly once, on the main thread, after
// the last frame, after stop(), or at once when the file is missing or cannot be decoded.
//
// Made, played and stopped on the main thread. Tests replace the factory.

#include <functional>
#include <memory>
#include <string>

namespace platform {

class MoviePlayer {
  public:
    enum ScalingMode {
        ScalingNone = 0,
        ScalingAspectFit = 1,
        ScalingAspectFill = 2,
        ScalingFill = 3
    };
    enum ControlMode { ControlDefault = 0, ControlVolumeOnly = 1, ControlHidden = 2 };

    virtual ~MoviePlayer() = default;
    virtual void setScalingMode(int mode) = 0;
    virtual void setMovieControlMode(int mode) = 0;
    // The did-finish notice (main thread), called once.
    virtual void setFinishedHandler(std::function<void()> handler) = 0;
    virtual void play() = 0;
    // Ends the film; the finish notice follows.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The film's own volume, 0..1 (1 at creation); its sound plays at this volume times the
    // movie sound gain below. Players without sound ignore it.
    virtual void setVolume(float volume) { (void)volume; }
};

using MoviePlayerFactory = std::function<std::shared_ptr<MoviePlayer>(const std::string& path)>;

// A player for the file (main thread). Never null: a file that cannot be played finishes at once.
std::shared_ptr<MoviePlayer> makeMoviePlayer(const std::string& path);
// Replaces the factory (tests); an empty one restores the decoding player.
void setMoviePlayerFactory(MoviePlayerFactory factory);

// The gain (0..1) every film's sound takes besides its own volume, asked while films play (on
// the main thread); set by the sound layer (its master volume and mute). Empty: 1.
void setMovieSoundGain(std::function<float()> gain);
float movieSoundGain();

}  // namespace platform
