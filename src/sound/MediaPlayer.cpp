/*
 * Implements the audio facade on one map from key to track, where the key is the file name
 * followed by the sub-key. Every keyed, bulk and release call takes the recursive lock before it
 * touches the map, so the alloc-with-volume and alloc-with-replay helpers can lock and then call
 * the plain alloc, which locks again. The background music is also held in m_backgroundMusicTrack
 * with its key, which lets the "SoundEffect" calls, releases and engine resets skip it. Atomic
 * mute and enable flags are the defaults copied into each new track. Vibration runs on its own
 * thread, which the destructor stops and joins.
 */
#include "sound/MediaPlayer.h"

#include "kit/GCDebugLog.h"
#include "platform/AudioDevice.h"
#include "platform/AudioSession.h"
#include "platform/Clock.h"
#include "platform/MoviePlayer.h"
#include "sound/SoundEngine.h"

using Lock = std::lock_guard<std::recursive_mutex>;

MediaPlayer::MediaPlayer() {
    SoundEffectTrack::initClass();
    initSoundEngine();
    // Films sound as music does: at the music master volume, silent while music is muted or off.
    platform::setMovieSoundGain([this] {
        // The flags are atomics, so the callback reads them without taking m_mutex. Because the
        // lambda captures this, the destructor must remove the callback before anything else is
        // torn down.
        if (m_isBackgroundMusicTrackMuted.load() || !m_isBackgroundMusicTrackEnabled.load()) {
            return 0.0f;
        }
        return SoundEngine_GetBackgroundMusicMasterVolume();
    });
}

// Order matters: the movie gain callback is cleared first, then the tracks are dropped. The loop
// is told to stop before the join, because a std::thread still joinable at destruction calls
// std::terminate.
MediaPlayer::~MediaPlayer() {
    platform::setMovieSoundGain(nullptr);
    releaseAllMediaTrack();
    stopVibrate();
    joinVibrateThread();
}

// Shared by the constructor and resetAudioSessionToPlayback, so a rebuilt engine gets the same
// listener position as the first one.
void MediaPlayer::initSoundEngine() {
    SoundEngine_Initialize(0.0f);
    SoundEngine_SetListenerPosition(0.0f, 0.0f, 1.0f);
}

void MediaPlayer::acquireAudioSession() {
    // The player is passed as user data, but interruptionListener ignores it and acts only on the
    // shared session.
    platform::AudioSession::shared().initialize(&MediaPlayer::interruptionListener, this);
}

void MediaPlayer::setAudioSessionToPlayback() {
    auto& session = platform::AudioSession::shared();
    session.setCategory(platform::AudioSession::kCategoryMediaPlayback);
    session.setActive(true);
}

void MediaPlayer::resetAudioSessionToPlayback() {
    platform::AudioSession::shared().setActive(true);
    Lock lock(m_mutex);
    // The device stays open across the new engine, which then reuses the old one's context.
    const auto device = platform::AudioDevice::current();
    SoundEngine_Teardown();
    initSoundEngine();
    // Only the effect tracks are reloaded; the music track is skipped and keeps its own state. A
    // track with no reload override does nothing, because the base reload is empty.
    for (auto& [key, track] : m_mediaTrackList) {
        if (!(m_hasBackgroundMusicKey && key == m_backgroundMusicKey)) {
            track->reload();
        }
    }
}

void MediaPlayer::disableAudioSession() {
    platform::AudioSession::shared().setActive(false);
}

void MediaPlayer::movieFinishedCallBack() {
    platform::AudioSession::shared().setActive(true);
}

void MediaPlayer::interruptionListener(void*, std::uint32_t state) {
    debuglog("Callback Interrupted. ");
    // Any other state value is logged and otherwise ignored.
    if (state == platform::AudioSession::kBeginInterruption) {
        debuglog("Interrupted. Stopping playback or recording.");
        platform::AudioSession::shared().setActive(false);
    } else if (state == platform::AudioSession::kEndInterruption) {
        debuglog("Interrupted. Continue playback or recording.");
        platform::AudioSession::shared().setActive(true);
    }
}

std::string MediaPlayer::trackKey(const std::string& name, const std::string& subKey) {
    // There is no separator, so name "hit" with sub-key "2" gives "hit2", the same key as name
    // "hit2" with an empty sub-key.
    return name + subKey;
}

template <typename Track>
std::shared_ptr<Track> MediaPlayer::find(const std::string& key) {
    // Does not lock; its one caller, getTrackWithSubKey, holds m_mutex. It returns null both for a
    // missing key and for a track that is not a Track.
    auto it = m_mediaTrackList.find(key);
    return it == m_mediaTrackList.end() ? nullptr : std::dynamic_pointer_cast<Track>(it->second);
}

template <typename Op>
void MediaPlayer::withTrack(const std::string& key, Op op) {
    Lock lock(m_mutex);
    auto it = m_mediaTrackList.find(key);
    if (it != m_mediaTrackList.end()) {
        op(*it->second);
    }
}

template <typename Op>
void MediaPlayer::forEach(bool skipMusic, Op op) {
    Lock lock(m_mutex);
    for (auto& [key, track] : m_mediaTrackList) {
        // Only the single entry under the music key is skipped; every other track gets op while
        // the lock is held.
        if (skipMusic && m_hasBackgroundMusicKey && key == m_backgroundMusicKey) {
            continue;
        }
        op(*track);
    }
}

// Track creation.

std::shared_ptr<SoundEffectTrack> MediaPlayer::allocSoundEffectTrackWithSubKey(
    const std::string& name, const std::string& subKey) {
    const std::string key = trackKey(name, subKey);
    Lock lock(m_mutex);
    m_mediaTrackList.erase(key);  // the old track stops and unloads its effect
    // The new track starts from the player's current effect defaults, so earlier setIsAll... calls
    // apply to it too.
    auto track = std::make_shared<SoundEffectTrack>(name);
    track->setIsMute(m_isSoundEffectTrackMuted);
    track->setIsEnable(m_isSoundEffectTrackEnabled);
    m_mediaTrackList[key] = track;
    return track;
}

std::shared_ptr<SoundEffectTrack> MediaPlayer::allocSoundEffectTrack(const std::string& name) {
    return allocSoundEffectTrackWithSubKey(name, "");
}

std::shared_ptr<SoundEffectTrack> MediaPlayer::allocSoundEffectTrackWithSubKeyWithVolume(
    const std::string& name, const std::string& subKey, std::int32_t volume) {
    // The lock is held across creation and setup, so no other call through the player reaches the
    // new track before its volume is set. The inner alloc locks the recursive mutex a second time.
    Lock lock(m_mutex);
    auto track = allocSoundEffectTrackWithSubKey(name, subKey);
    track->setVolume(volume);
    return track;
}

std::shared_ptr<SoundEffectTrack> MediaPlayer::allocSoundEffectTrackWithSubKeyWithReplayTimes(
    const std::string& name, const std::string& subKey, std::int32_t replayTimes) {
    Lock lock(m_mutex);
    // As with the volume form, the track is stored and configured under one lock hold.
    auto track = allocSoundEffectTrackWithSubKey(name, subKey);
    track->setReplayTimes(replayTimes);
    return track;
}

std::shared_ptr<SoundEffectTrack>
MediaPlayer::allocSoundEffectTrackWithSubKeyWithVolumeWithReplayTimes(const std::string& name,
                                                                      const std::string& subKey,
                                                                      std::int32_t volume,
                                                                      std::int32_t replayTimes) {
    Lock lock(m_mutex);
    auto track = allocSoundEffectTrackWithSubKey(name, subKey);
    track->setVolume(volume);
    track->setReplayTimes(replayTimes);
    return track;
}

std::shared_ptr<BackgroundMusicTrack> MediaPlayer::allocBackgroundMusicTrackWithSubKey(
    const std::string& name, const std::string& subKey) {
    const std::string key = trackKey(name, subKey);
    Lock lock(m_mutex);
    // Only one music track exists at a time: the previous one loses both its member pointer and
    // its map entry before the new key is recorded.
    if (m_backgroundMusicTrack) {
        m_backgroundMusicTrack.reset();
        if (m_hasBackgroundMusicKey) {
            m_mediaTrackList.erase(m_backgroundMusicKey);  // stops and deletes the old music
        }
        m_hasBackgroundMusicKey = false;
        m_backgroundMusicKey.clear();
    }
    m_backgroundMusicKey = key;
    m_hasBackgroundMusicKey = true;
    // Whatever already sits under the new key, effect or music, is removed before the new music is
    // stored.
    m_mediaTrackList.erase(key);
    auto track = std::make_shared<BackgroundMusicTrack>(name);
    // The music takes the music defaults, not the effect ones.
    track->setIsMute(m_isBackgroundMusicTrackMuted);
    track->setIsEnable(m_isBackgroundMusicTrackEnabled);
    m_mediaTrackList[key] = track;
    m_backgroundMusicTrack = track;
    return track;
}

std::shared_ptr<BackgroundMusicTrack> MediaPlayer::allocBackgroundMusicTrack(
    const std::string& name) {
    return allocBackgroundMusicTrackWithSubKey(name, "");
}

std::shared_ptr<BackgroundMusicTrack> MediaPlayer::allocBackgroundMusicTrackWithSubKeyWithVolume(
    const std::string& name, const std::string& subKey, std::int32_t volume) {
    Lock lock(m_mutex);
    auto track = allocBackgroundMusicTrackWithSubKey(name, subKey);
    track->setVolume(volume);
    return track;
}

std::shared_ptr<BackgroundMusicTrack>
MediaPlayer::allocBackgroundMusicTrackWithSubKeyWithReplayTimes(const std::string& name,
                                                                const std::string& subKey,
                                                                std::int32_t replayTimes) {
    Lock lock(m_mutex);
    auto track = allocBackgroundMusicTrackWithSubKey(name, subKey);
    track->setReplayTimes(replayTimes);
    return track;
}

std::shared_ptr<BackgroundMusicTrack>
MediaPlayer::allocBackgroundMusicTrackWithSubKeyWithVolumeWithReplayTimes(
    const std::string& name, const std::string& subKey, std::int32_t volume,
    std::int32_t replayTimes) {
    Lock lock(m_mutex);
    auto track = allocBackgroundMusicTrackWithSubKey(name, subKey);
    track->setVolume(volume);
    track->setReplayTimes(replayTimes);
    return track;
}

// Keyed operations.

std::shared_ptr<MediaTrack> MediaPlayer::getTrackWithSubKey(const std::string& name,
                                                            const std::string& subKey) {
    Lock lock(m_mutex);
    // A missing key yields null. The returned shared_ptr keeps the track alive after a later
    // release removes it from the map.
    return find<MediaTrack>(trackKey(name, subKey));
}

std::shared_ptr<MediaTrack> MediaPlayer::getTrack(const std::string& name) {
    return getTrackWithSubKey(name, "");
}

void MediaPlayer::playTrackWithSubKey(const std::string& name, const std::string& subKey) {
    withTrack(trackKey(name, subKey), [](MediaTrack& t) { t.play(); });
}
void MediaPlayer::playTrack(const std::string& name) {
    playTrackWithSubKey(name, "");
}

void MediaPlayer::resumeTrackWithSubKey(const std::string& name, const std::string& subKey) {
    withTrack(trackKey(name, subKey), [](MediaTrack& t) { t.resume(); });
}
void MediaPlayer::resumeTrack(const std::string& name) {
    resumeTrackWithSubKey(name, "");
}

void MediaPlayer::pauseTrackWithSubKey(const std::string& name, const std::string& subKey) {
    withTrack(trackKey(name, subKey), [](MediaTrack& t) { t.pause(); });
}
void MediaPlayer::pauseTrack(const std::string& name) {
    pauseTrackWithSubKey(name, "");
}

void MediaPlayer::stopTrackWithSubKey(const std::string& name, const std::string& subKey) {
    withTrack(trackKey(name, subKey), [](MediaTrack& t) { t.stop(); });
}
void MediaPlayer::stopTrack(const std::string& name) {
    stopTrackWithSubKey(name, "");
}

std::int32_t MediaPlayer::getTrackMediaStateWithSubKey(const std::string& name,
                                                       const std::string& subKey) {
    // -1 is not a MediaState value, so it signals that the key has no track.
    std::int32_t state = -1;
    withTrack(trackKey(name, subKey), [&state](MediaTrack& t) { state = t.getMediaState(); });
    return state;
}
std::int32_t MediaPlayer::getTrackMediaState(const std::string& name) {
    return getTrackMediaStateWithSubKey(name, "");
}

void MediaPlayer::setTrackVolumeWithSubKeyWithVolume(const std::string& name,
                                                     const std::string& subKey,
                                                     std::int32_t volume) {
    withTrack(trackKey(name, subKey), [volume](MediaTrack& t) { t.setVolume(volume); });
}
void MediaPlayer::setTrackVolumeWithVolume(const std::string& name, std::int32_t volume) {
    setTrackVolumeWithSubKeyWithVolume(name, "", volume);
}

void MediaPlayer::setTrackReplayTimesWithSubKeyWithReplayTimes(const std::string& name,
                                                               const std::string& subKey,
                                                               std::int32_t replayTimes) {
    withTrack(trackKey(name, subKey),
              [replayTimes](MediaTrack& t) { t.setReplayTimes(replayTimes); });
}
void MediaPlayer::setTrackReplayTimesWithReplayTimes(const std::string& name,
                                                     std::int32_t replayTimes) {
    setTrackReplayTimesWithSubKeyWithReplayTimes(name, "", replayTimes);
}

std::shared_ptr<BackgroundMusicTrack> MediaPlayer::getBackgroundMusicTrack() {
    Lock lock(m_mutex);
    // Null when no music is allocated or after a release.
    return m_backgroundMusicTrack;
}

std::vector<std::string> MediaPlayer::getTracksKeyWithState(std::int32_t state) {
    Lock lock(m_mutex);
    std::vector<std::string> keys;
    // Keys come back in the map's sorted order, and the music track is included.
    for (auto& [key, track] : m_mediaTrackList) {
        if (track->getMediaState() == state) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Many tracks.

void MediaPlayer::playAllTrack() {
    forEach(false, [](MediaTrack& t) { t.play(); });
}
void MediaPlayer::playAllSoundEffectTrack() {
    forEach(true, [](MediaTrack& t) { t.play(); });
}
void MediaPlayer::pauseAllTrack() {
    forEach(false, [](MediaTrack& t) { t.pause(); });
}
void MediaPlayer::pauseAllSoundEffectTrack() {
    forEach(true, [](MediaTrack& t) { t.pause(); });
}
void MediaPlayer::resumeAllTrack() {
    forEach(false, [](MediaTrack& t) { t.resume(); });
}
void MediaPlayer::resumeAllSoundEffectTrack() {
    forEach(true, [](MediaTrack& t) { t.resume(); });
}
void MediaPlayer::stopAllTrack() {
    forEach(false, [](MediaTrack& t) { t.stop(); });
}
void MediaPlayer::stopAllSoundEffectTrack() {
    forEach(true, [](MediaTrack& t) { t.stop(); });
}

void MediaPlayer::setIsAllTrackMute(bool mute) {
    forEach(false, [mute](MediaTrack& t) { t.setIsMute(mute); });
    // The defaults are stored after the loop, so both the existing tracks and tracks allocated
    // later end up muted or unmuted.
    m_isSoundEffectTrackMuted = mute;
    m_isBackgroundMusicTrackMuted = mute;
}

void MediaPlayer::setIsAllSoundEffectTrackMute(bool mute) {
    forEach(true, [mute](MediaTrack& t) { t.setIsMute(mute); });
    // The music default is left alone, so the next music track keeps its own mute setting.
    m_isSoundEffectTrackMuted = mute;
}

void MediaPlayer::setIsAllTrackEnable(bool enable) {
    forEach(false, [enable](MediaTrack& t) { t.setIsEnable(enable); });
    m_isSoundEffectTrackEnabled = enable;
    m_isBackgroundMusicTrackEnabled = enable;
}

void MediaPlayer::setIsAllSoundEffectTrackEnable(bool enable) {
    forEach(true, [enable](MediaTrack& t) { t.setIsEnable(enable); });
    m_isSoundEffectTrackEnabled = enable;
}

void MediaPlayer::setIsBackgrounfMusicTrackMute(bool mute) {
    Lock lock(m_mutex);
    // With no music track, nothing changes, not even the default for the next music track.
    if (m_backgroundMusicTrack) {
        m_backgroundMusicTrack->setIsMute(mute);
        m_isBackgroundMusicTrackMuted = mute;
    }
}

void MediaPlayer::setIsBackgroundMusicTrackEnable(bool enable) {
    Lock lock(m_mutex);
    if (m_backgroundMusicTrack) {
        m_backgroundMusicTrack->setIsEnable(enable);
    }
    // Unlike the mute call, the default is stored even when there is no music track.
    m_isBackgroundMusicTrackEnabled = enable;
}

// Release.

void MediaPlayer::releaseSoundEffectTrackWithSubKey(const std::string& name,
                                                    const std::string& subKey) {
    Lock lock(m_mutex);
    m_mediaTrackList.erase(trackKey(name, subKey));
}

void MediaPlayer::releaseSoundEffectTrack(const std::string& name) {
    releaseSoundEffectTrackWithSubKey(name, "");
}

void MediaPlayer::releaseAllSoundEffectTrack() {
    Lock lock(m_mutex);
    // The keys are copied first: erasing the entry the range-for is standing on would invalidate
    // its iterator.
    std::vector<std::string> keys;
    for (auto& entry : m_mediaTrackList) {
        keys.push_back(entry.first);
    }
    for (const std::string& key : keys) {
        if (!(m_hasBackgroundMusicKey && key == m_backgroundMusicKey)) {
            m_mediaTrackList.erase(key);
        }
    }
}

void MediaPlayer::releaseBackgroundMusicTrack() {
    Lock lock(m_mutex);
    // Without a music track this returns early; the key fields are cleared only when a track was
    // held.
    if (!m_backgroundMusicTrack) {
        return;
    }
    if (m_hasBackgroundMusicKey) {
        m_mediaTrackList.erase(m_backgroundMusicKey);
    }
    m_backgroundMusicTrack.reset();
    m_backgroundMusicKey.clear();
    m_hasBackgroundMusicKey = false;
}

void MediaPlayer::releaseAllMediaTrack() {
    Lock lock(m_mutex);
    // Called by the destructor; each map entry goes with clear(), the music included.
    m_backgroundMusicTrack.reset();
    m_backgroundMusicKey.clear();
    m_hasBackgroundMusicKey = false;
    m_mediaTrackList.clear();
}

std::size_t MediaPlayer::trackCount() const {
    Lock lock(m_mutex);
    // The count includes the music track.
    return m_mediaTrackList.size();
}

// Master volumes.

void MediaPlayer::setSoundEffectMasterVolume(std::int32_t percent) {
    Lock lock(m_mutex);
    // Percent becomes a 0..1 gain: 75 gives 0.75.
    SoundEngine_SetSoundEffectMasterVolume(static_cast<float>(percent) / 100.0f);
}

std::int32_t MediaPlayer::getSoundEffectMasterVolume() const {
    // The cast truncates toward zero, so a gain of 0.755 reads back as 75.
    return static_cast<std::int32_t>(SoundEngine_GetSoundEffectMasterVolume() * 100.0f);
}

void MediaPlayer::setBackgroundMusicMasterVolume(std::int32_t percent) {
    Lock lock(m_mutex);
    SoundEngine_SetBackgroundMusicMasterVolume(static_cast<float>(percent) / 100.0f);
}

std::int32_t MediaPlayer::getBackgroundMusicMasterVolume() const {
    return static_cast<std::int32_t>(SoundEngine_GetBackgroundMusicMasterVolume() * 100.0f);
}

// Vibration.

void MediaPlayer::vibrateWithTimeWithFrequency(std::int32_t mode, float time, float frequency) {
    // A request is dropped while vibration is off, and also while an earlier loop is still
    // running.
    if (!m_isVirbrateOn || !m_vibrateStopped) {
        return;
    }
    if (mode == 1 && !(frequency > 0.0f)) {
        return;  // no rate to buzz at
    }
    m_shouldVibrateStop = false;
    // Mode 0 buzzes every 0.33 s, so time 1.0 gives 1.0 / 0.33 = 3.03, which becomes 3 buzzes.
    // Mode 1 buzzes at the given frequency, so time 2 at 4 Hz gives 8. In any other mode the
    // previous count stays.
    if (mode == 0) {
        m_vibrateTimes = static_cast<std::int32_t>(time / 0.33f);
    } else if (mode == 1) {
        m_vibrateTimes = static_cast<std::int32_t>(time / (1.0f / frequency));
    }
    m_curVibrateMode = mode;
    m_vibrateFreq = frequency;
    // The previous loop has already set m_vibrateStopped, so the join returns promptly. It is
    // needed because assigning to a joinable std::thread calls std::terminate.
    joinVibrateThread();
    // The flag is set before the thread starts, so a second call made right away is refused.
    m_vibrateStopped = false;
    m_vibrateThread = std::thread([this] { vibrateLoop(); });
}

void MediaPlayer::vibrateLoop() {
    m_vibrateStopped = false;
    for (std::int32_t i = 0; !m_shouldVibrateStop; ++i) {
        const std::int32_t times = m_vibrateTimes;
        // A count of zero or less does not end the loop; in mode 0 that happens with a time under
        // 0.33 s, and then only stopVibrate stops it.
        if (times > 0 && i >= times) {
            break;
        }
        platform::playVibrateSystemSound();
        const std::int32_t mode = m_curVibrateMode;
        if (mode == 0) {
            platform::clock().sleepFor(0.33);
        } else if (mode == 1) {
            // A stop request takes effect only after the current sleep, which is up to 0.33 s or
            // 1/frequency.
            platform::clock().sleepFor(1.0 / m_vibrateFreq);
        } else {
            break;  // nothing paces other modes: end rather than spin
        }
    }
    m_vibrateStopped = true;
}

void MediaPlayer::stopVibrate() {
    // Only raises the flag; the destructor does the join.
    m_shouldVibrateStop = true;
}

void MediaPlayer::joinVibrateThread() {
    if (m_vibrateThread.joinable()) {
        m_vibrateThread.join();
    }
}
