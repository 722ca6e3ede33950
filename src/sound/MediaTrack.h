/*
 * Defines the base class of the player's tracks. Every playback hook is an empty virtual, so a
 * subclass overrides only what it supports. State, volume, mute, enable and replay count are
 * atomics, which any thread may read or set without a lock. Only the path list needs m_pathMutex.
 */
#pragma once
// A named sound of the media player: a sound effect or the background music.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// These are the values getMediaState returns; MediaPlayer uses -1 for a key that has no track.
enum MediaState : std::int32_t {
    MediaStateInitial = 0,
    MediaStatePlaying = 1,
    MediaStatePaused = 2,
    MediaStateStopped = 3,
};

class MediaTrack {
  public:
    // Makes the empty path list; volume 100, not muted, enabled, replay count 0.
    explicit MediaTrack(const std::string& name);
    virtual ~MediaTrack();
    MediaTrack(const MediaTrack&) = delete;
    MediaTrack& operator=(const MediaTrack&) = delete;

    static void initClass() {}

    virtual void reload() {}
    virtual void play() {}
    virtual void resume() {}
    virtual void pause() {}
    virtual void stop() {}
    virtual void addSubTrack(const std::string&) {}
    virtual void jumpToTime(double) {}
    virtual double getCurTime() { return 0.0; }
    virtual double getTracklength() { return 0.0; }
    virtual void setPitch(float) {}

    // The getter is virtual, so a subclass may report a computed state, while the setter only
    // stores the value.
    virtual std::int32_t getMediaState() { return m_mediaState.load(); }
    void setMediaState(std::int32_t state) { m_mediaState.store(state); }
    // The setters are virtual so that a subclass can apply the change to its sound as well as
    // storing it.
    virtual void setVolume(std::int32_t percent) { m_volume.store(percent); }
    std::int32_t volume() const { return m_volume.load(); }
    virtual void setIsMute(bool mute) { m_isMute.store(mute); }
    bool isMute() const { return m_isMute.load(); }
    virtual void setIsEnable(bool enable) { m_isEnable.store(enable); }
    bool isEnable() const { return m_isEnable.load(); }
    virtual void setReplayTimes(std::int32_t count) { m_replayTimes.store(count); }
    std::int32_t replayTimes() const { return m_replayTimes.load(); }
    // Returns a copy made under the lock, so the caller may iterate it while another thread adds
    // paths.
    std::vector<std::string> mediaPathArray() const;

  protected:
    void addPath(const std::string& name);

    std::atomic<std::int32_t> m_mediaState{MediaStateInitial};
    std::atomic<std::int32_t> m_volume{100};
    std::atomic<bool> m_isMute{false};
    std::atomic<bool> m_isEnable{true};
    std::atomic<std::int32_t> m_replayTimes{0};

  private:
    mutable std::mutex m_pathMutex;
    std::vector<std::string> m_mediaPathArray;
};
