#pragma once
// The game's audio facade: named tracks (a file name, optionally followed by a sub-key, so one
// file can be loaded several times as a pool of voices), the defaults new tracks take, master
// volumes, the audio session and the vibrator.
//
// Callable from the main thread and the game thread: one lock guards the dictionary and every
// call into a track made through the player.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/BackgroundMusicTrack.h"
#include "sound/MediaTrack.h"
#include "sound/SoundEffectTrack.h"

class MediaPlayer {
  public:
    MediaPlayer();
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Session and engine.
    void initSoundEngine();
    void acquireAudioSession();
    void setAudioSessionToPlayback();
    // After a full-screen movie: a new engine, every effect track reloaded (state 0).
    void resetAudioSessionToPlayback();
    void disableAudioSession();
    void movieFinishedCallBack();
    static void interruptionListener(void* userData, std::uint32_t state);

    // The key of a file name and sub-key: plain concatenation.
    static std::string trackKey(const std::string& name, const std::string& subKey);

    // Track creation (an existing track under the key is replaced).
    std::shared_ptr<SoundEffectTrack> allocSoundEffectTrack(const std::string& name);
    std::shared_ptr<SoundEffectTrack> allocSoundEffectTrackWithSubKey(const std::string& name,
                                                                      const std::string& subKey);
    std::shared_ptr<SoundEffectTrack> allocSoundEffectTrackWithSubKeyWithVolume(
        const std::string& name, const std::string& subKey, std::int32_t volume);
    std::shared_ptr<SoundEffectTrack> allocSoundEffectTrackWithSubKeyWithReplayTimes(
        const std::string& name, const std::string& subKey, std::int32_t replayTimes);
    std::shared_ptr<SoundEffectTrack> allocSoundEffectTrackWithSubKeyWithVolumeWithReplayTimes(
        const std::string& name, const std::string& subKey, std::int32_t volume,
        std::int32_t replayTimes);
    std::shared_ptr<BackgroundMusicTrack> allocBackgroundMusicTrack(const std::string& name);
    std::shared_ptr<BackgroundMusicTrack> allocBackgroundMusicTrackWithSubKey(
        const std::string& name, const std::string& subKey);
    std::shared_ptr<BackgroundMusicTrack> allocBackgroundMusicTrackWithSubKeyWithVolume(
        const std::string& name, const std::string& subKey, std::int32_t volume);
    std::shared_ptr<BackgroundMusicTrack> allocBackgroundMusicTrackWithSubKeyWithReplayTimes(
        const std::string& name, const std::string& subKey, std::int32_t replayTimes);
    std::shared_ptr<BackgroundMusicTrack>
    allocBackgroundMusicTrackWithSubKeyWithVolumeWithReplayTimes(const std::string& name,
                                                                 const std::string& subKey,
                                                                 std::int32_t volume,
                                                                 std::int32_t replayTimes);

    // Keyed operations; a key without a track does nothing (getTrackMediaState: -1).
    std::shared_ptr<MediaTrack> getTrack(const std::string& name);
    std::shared_ptr<MediaTrack> getTrackWithSubKey(const std::string& name,
                                                   const std::string& subKey);
    void playTrack(const std::string& name);
    void playTrackWithSubKey(const std::string& name, const std::string& subKey);
    void resumeTrack(const std::string& name);
    void resumeTrackWithSubKey(const std::string& name, const std::string& subKey);
    void pauseTrack(const std::string& name);
    void pauseTrackWithSubKey(const std::string& name, const std::string& subKey);
    void stopTrack(const std::string& name);
    void stopTrackWithSubKey(const std::string& name, const std::string& subKey);
    std::int32_t getTrackMediaState(const std::string& name);
    std::int32_t getTrackMediaStateWithSubKey(const std::string& name, const std::string& subKey);
    void setTrackVolumeWithVolume(const std::string& name, std::int32_t volume);
    void setTrackVolumeWithSubKeyWithVolume(const std::string& name, const std::string& subKey,
                                            std::int32_t volume);
    void setTrackReplayTimesWithReplayTimes(const std::string& name, std::int32_t replayTimes);
    void setTrackReplayTimesWithSubKeyWithReplayTimes(const std::string& name,
                                                      const std::string& subKey,
                                                      std::int32_t replayTimes);

    std::shared_ptr<BackgroundMusicTrack> getBackgroundMusicTrack();
    std::vector<std::string> getTracksKeyWithState(std::int32_t state);

    // Many tracks ("SoundEffect" forms skip the music).
    void playAllTrack();
    void playAllSoundEffectTrack();
    void pauseAllTrack();
    void pauseAllSoundEffectTrack();
    void resumeAllTrack();
    void resumeAllSoundEffectTrack();
    void stopAllTrack();
    void stopAllSoundEffectTrack();
    void setIsAllTrackMute(bool mute);
    void setIsAllSoundEffectTrackMute(bool mute);
    void setIsAllTrackEnable(bool enable);
    void setIsAllSoundEffectTrackEnable(bool enable);
    void setIsBackgrounfMusicTrackMute(bool mute);
    void setIsBackgroundMusicTrackEnable(bool enable);

    // Defaults for tracks made later.
    void setIsSoundEffectTrackMuted(bool v) { m_isSoundEffectTrackMuted = v; }
    bool isSoundEffectTrackMuted() const { return m_isSoundEffectTrackMuted; }
    void setIsBackgroundMusicTrackMuted(bool v) { m_isBackgroundMusicTrackMuted = v; }
    bool isBackgroundMusicTrackMuted() const { return m_isBackgroundMusicTrackMuted; }
    void setIsSoundEffectTrackEnabled(bool v) { m_isSoundEffectTrackEnabled = v; }
    bool isSoundEffectTrackEnabled() const { return m_isSoundEffectTrackEnabled; }
    void setIsBackgroundMusicTrackEnabled(bool v) { m_isBackgroundMusicTrackEnabled = v; }
    bool isBackgroundMusicTrackEnabled() const { return m_isBackgroundMusicTrackEnabled; }
    void setIsVirbrateOn(bool v) { m_isVirbrateOn = v; }
    bool isVirbrateOn() const { return m_isVirbrateOn; }

    // Release.
    void releaseSoundEffectTrack(const std::string& name);
    void releaseSoundEffectTrackWithSubKey(const std::string& name, const std::string& subKey);
    void releaseAllSoundEffectTrack();
    void releaseBackgroundMusicTrack();
    void releaseAllMediaTrack();

    // Master volumes in percent.
    void setSoundEffectMasterVolume(std::int32_t percent);
    std::int32_t getSoundEffectMasterVolume() const;
    void setBackgroundMusicMasterVolume(std::int32_t percent);
    std::int32_t getBackgroundMusicMasterVolume() const;

    // Vibration (a desktop has no vibrator; the loop still runs its count).
    void vibrateWithTimeWithFrequency(std::int32_t mode, float time, float frequency);
    void stopVibrate();
    bool vibrateStopped() const { return m_vibrateStopped; }

    std::size_t trackCount() const;

  private:
    template <typename Track>
    std::shared_ptr<Track> find(const std::string& key);
    // Runs op on the track under the key (lock held), if there is one.
    template <typename Op>
    void withTrack(const std::string& key, Op op);
    template <typename Op>
    void forEach(bool skipMusic, Op op);
    void vibrateLoop();
    void joinVibrateThread();

    mutable std::recursive_mutex m_mutex;
    std::map<std::string, std::shared_ptr<MediaTrack>> m_mediaTrackList;
    std::shared_ptr<BackgroundMusicTrack> m_backgroundMusicTrack;
    std::string m_backgroundMusicKey;
    bool m_hasBackgroundMusicKey = false;

    std::atomic<bool> m_isSoundEffectTrackEnabled{true};
    std::atomic<bool> m_isBackgroundMusicTrackEnabled{true};
    std::atomic<bool> m_isSoundEffectTrackMuted{false};
    std::atomic<bool> m_isBackgroundMusicTrackMuted{false};
    std::atomic<bool> m_isVirbrateOn{true};
    std::atomic<bool> m_shouldVibrateStop{false};
    std::atomic<bool> m_vibrateStopped{true};
    std::atomic<std::int32_t> m_vibrateTimes{1};
    std::atomic<float> m_vibrateFreq{0.0f};
    std::atomic<std::int32_t> m_curVibrateMode{0};
    std::thread m_vibrateThread;
};
