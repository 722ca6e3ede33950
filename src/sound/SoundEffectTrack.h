#pragma once
// A short sound loaded whole into the effect engine. A file the bundle lacks, or one the
// engine refuses, leaves audioID 0: the track then only keeps its own fields.

#include <cstdint>
#include <string>

#include "sound/MediaTrack.h"

class SoundEffectTrack : public MediaTrack {
  public:
    explicit SoundEffectTrack(const std::string& name);
    ~SoundEffectTrack() override;

    void reload() override;
    void play() override;
    void resume() override;
    void pause() override;
    void stop() override;
    void jumpToTime(double seconds) override;
    double getCurTime() override;
    double getTracklength() override;
    void setPitch(float pitch) override;
    std::int32_t getMediaState() override;
    void setMediaStateByOpenALState();
    // Stores the percent; the level follows while the track is not muted.
    void setVolume(std::int32_t percent) override;
    void setIsMute(bool mute) override;
    void setIsEnable(bool enable) override;

    std::uint32_t audioID() const { return m_audioID.load(); }

  private:
    void load(const std::string& name);
    void applyLevel();

    std::atomic<std::uint32_t> m_audioID{0};
};
