#pragma once
// The full-screen movie player: decodes a film file (libavformat/libavcodec) into a picture view
// laid over the whole window, at the film's own pace on the platform clock. A tap on the film
// ends it. The finish notice comes exactly once, on the main thread, after the last frame, after
// stop(), or at once when the file is missing or cannot be decoded. No sound is played.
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
};

using MoviePlayerFactory = std::function<std::shared_ptr<MoviePlayer>(const std::string& path)>;

// A player for the file (main thread). Never null: a file that cannot be played finishes at once.
std::shared_ptr<MoviePlayer> makeMoviePlayer(const std::string& path);
// Replaces the factory (tests); an empty one restores the decoding player.
void setMoviePlayerFactory(MoviePlayerFactory factory);

}  // namespace platform
