#pragma once
// The background music: a file streamed by the engine's music player. play, stop, pause and
// setIsEnable are serialised on the track's own lock; the is-running listener (on the music
// queue's thread) only writes the state.

#include <mutex>
#include <string>

#include "sound/MediaTrack.h"

namespace platform {
class AudioOutputQueue;
}

class BackgroundMusicTrack : public MediaTrack {
  public:
    explicit BackgroundMusicTrack(const std::string& name);
    ~BackgroundMusicTrack() override;

    void addSubTrack(const std::string& name) override;
    void play() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void jumpToTime(double seconds) override;
    double getCurTime() override;
    double getTracklength() override;
    void setVolume(std::int32_t percent) override;
    void setIsMute(bool mute) override;
    void setIsEnable(bool enable) override;

  private:
    void loadTrack(const std::string& name);
    void applyLevel();
    static void isRunningListener(void* track, platform::AudioOutputQueue& queue);

    std::recursive_mutex m_lock;
};
