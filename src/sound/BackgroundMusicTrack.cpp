/*
 * Drives the sound engine's single background-music player as a MediaTrack. The constructor loads
 * the named file and registers isRunningListener with this track as its data, and the destructor
 * stops, removes that listener and unloads. play rebuilds the player from every recorded path
 * whenever the state is Stopped. The listener sets that state when the queue stops on its own.
 * Volume and mute are combined only in applyLevel.
 */
#include "sound/BackgroundMusicTrack.h"

#include "kit/GCDebugLog.h"
#include "platform/AudioOutputQueue.h"
#include "platform/Files.h"
#include "sound/SoundEngine.h"

BackgroundMusicTrack::BackgroundMusicTrack(const std::string& name) : MediaTrack(name) {
    addSubTrack(name);
    m_mediaState.store(MediaStateInitial);
    // Registered with this track as the data pointer; the destructor removes it before unloading,
    // and play removes and re-adds it around a reload.
    SoundEngine_BackgroundMusicAddIsRunngingListener(&BackgroundMusicTrack::isRunningListener,
                                                     this);
    m_replayTimes.store(-1);
    SoundEngine_SetBackgrounfMusicReplayTimes(-1);
}

BackgroundMusicTrack::~BackgroundMusicTrack() {
    stop();
    SoundEngine_BackgroundMusicRemoveIsRunngingListener(&BackgroundMusicTrack::isRunningListener,
                                                        this);
    SoundEngine_UnloadBackgroundMusicTrack();
}

void BackgroundMusicTrack::addSubTrack(const std::string& name) {
    addPath(name);
    loadTrack(name);
}

void BackgroundMusicTrack::loadTrack(const std::string& name) {
    // addSubTrack records the name before this runs, so a file missing from the bundle is only
    // logged.
    if (auto path = platform::bundlePath(name)) {
        SoundEngine_LoadBackgroundMusicTrack(path->c_str(), true, false);
    } else {
        debuglog("music not in the bundle: " + name);
    }
}

void BackgroundMusicTrack::applyLevel() {
    // Example: volume 75 unmuted gives 0.75; muted gives 0 whatever the stored volume.
    SoundEngine_SetBackgroundMusicVolume(
        m_isMute.load() ? 0.0f : static_cast<float>(m_volume.load()) / 100.0f);
}

void BackgroundMusicTrack::play() {
    std::lock_guard lock(m_lock);
    if (!m_isEnable.load()) {
        return;
    }
    if (m_mediaState.load() == MediaStatePlaying) {
        // stop takes m_lock again, which the recursive mutex allows, and sets the state to
        // Stopped. So playing while already playing takes the reload path below and starts from
        // the top.
        stop();
    }
    if (m_mediaState.load() == MediaStateStopped) {
        // A stopped queue is not restarted: a new music player plays the files from the top.
        SoundEngine_BackgroundMusicRemoveIsRunngingListener(
            &BackgroundMusicTrack::isRunningListener, this);
        SoundEngine_UnloadBackgroundMusicTrack();
        for (const std::string& name : mediaPathArray()) {
            loadTrack(name);
        }
        SoundEngine_BackgroundMusicAddIsRunngingListener(&BackgroundMusicTrack::isRunningListener,
                                                         this);
        applyLevel();  // the new player keeps the track's level and mute
    }
    SoundEngine_SetBackgrounfMusicReplayTimes(m_replayTimes.load());
    SoundEngine_StartBackgroundMusic();
    m_mediaState.store(MediaStatePlaying);
}

void BackgroundMusicTrack::stop() {
    std::lock_guard lock(m_lock);
    SoundEngine_StopBackgroundMusic(false);
    m_mediaState.store(MediaStateStopped);
}

void BackgroundMusicTrack::pause() {
    std::lock_guard lock(m_lock);
    SoundEngine_PauseBackgroundMusic();
    m_mediaState.store(MediaStatePaused);
}

void BackgroundMusicTrack::resume() {
    SoundEngine_ResumeBackgroundMusic();
    m_mediaState.store(MediaStatePlaying);
}

void BackgroundMusicTrack::jumpToTime(double seconds) {
    SoundEngine_BackgroundMusicJumpToTime(seconds);
}

double BackgroundMusicTrack::getCurTime() {
    Float64 seconds = 0.0;
    SoundEngine_GetBackgroundMusicCurTime(&seconds);
    return seconds;
}

double BackgroundMusicTrack::getTracklength() {
    Float64 seconds = 0.0;
    SoundEngine_GetBackgroundMusicTrackLength(&seconds);
    return seconds;
}

void BackgroundMusicTrack::setVolume(std::int32_t percent) {
    m_volume.store(percent);
    // While muted, the percent is only stored; setIsMute(false) applies it.
    if (!m_isMute.load()) {
        applyLevel();
    }
}

void BackgroundMusicTrack::setIsMute(bool mute) {
    m_isMute.store(mute);
    applyLevel();
}

void BackgroundMusicTrack::setIsEnable(bool enable) {
    std::lock_guard lock(m_lock);
    if (!enable) {
        // Stopped before the flag is cleared and under the same lock as play, so a concurrent play
        // either finishes first or sees the track disabled.
        stop();
    }
    m_isEnable.store(enable);
}

// Runs on the music queue's thread without m_lock and only marks the track Stopped once the queue
// has stopped, so the next play rebuilds the player.
void BackgroundMusicTrack::isRunningListener(void* track, platform::AudioOutputQueue& queue) {
    if (!queue.isRunning()) {
        static_cast<BackgroundMusicTrack*>(track)->setMediaState(MediaStateStopped);
    }
}
