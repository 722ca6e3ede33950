/*
 * Binds a MediaTrack to one engine effect by id, which load sets and reload replaces. Playback
 * calls forward to the engine and then record the matching media state themselves; getMediaState
 * refreshes that state from the engine. An id of 0 names no effect, so with a missing file the
 * engine calls fail and only the track's own fields change.
 */
#include "sound/SoundEffectTrack.h"

#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "sound/SoundEngine.h"

SoundEffectTrack::SoundEffectTrack(const std::string& name) : MediaTrack(name) {
    // Recorded so reload can find the file again through mediaPathArray.
    addPath(name);
    load(name);
    m_mediaState.store(MediaStateInitial);
    // A new track plays once.
    m_replayTimes.store(1);
    SoundEngine_SetEffectReplayTimes(m_audioID.load(), 1);
}

SoundEffectTrack::~SoundEffectTrack() {
    stop();
    // Unloading stops the source and ends a replay thread, so no grace period is needed.
    SoundEngine_UnloadEffect(m_audioID.load());
}

void SoundEffectTrack::load(const std::string& name) {
    UInt32 id = 0;
    if (auto path = platform::bundlePath(name)) {
        // A refused file leaves the track at id 0, whatever the engine wrote.
        if (SoundEngine_LoadEffect(path->c_str(), &id) != 0) {
            id = 0;
        }
    } else {
        debuglog("sound effect not in the bundle: " + name);
    }
    m_audioID.store(id);
}

void SoundEffectTrack::applyLevel() {
    // Example: 75 percent unmuted gives 0.75, which the engine then scales by the effect master
    // gain; muted gives 0.
    const float level = m_isMute.load() ? 0.0f : static_cast<float>(m_volume.load()) / 100.0f;
    SoundEngine_SetEffectLevel(m_audioID.load(), level);
}

void SoundEffectTrack::reload() {
    SoundEngine_UnloadEffect(m_audioID.load());
    const auto paths = mediaPathArray();
    load(paths.empty() ? std::string() : paths.front());
    m_mediaState.store(MediaStateInitial);
    applyLevel();  // a reloaded effect keeps its level and mute
}

void SoundEffectTrack::play() {
    if (!m_isEnable.load()) {
        return;
    }
    const UInt32 id = m_audioID.load();
    if (m_mediaState.load() == MediaStatePlaying) {
        SoundEngine_StopEffect(id, false);
    }
    // Sent before every start, so a count changed since the last play takes effect.
    SoundEngine_SetEffectReplayTimes(id, m_replayTimes.load());
    SoundEngine_StartEffect(id);
    m_mediaState.store(MediaStatePlaying);
}

void SoundEffectTrack::stop() {
    // The state is recorded even when the engine call fails, for example with id 0.
    SoundEngine_StopEffect(m_audioID.load(), false);
    m_mediaState.store(MediaStateStopped);
}

void SoundEffectTrack::pause() {
    SoundEngine_PauseEffect(m_audioID.load());
    m_mediaState.store(MediaStatePaused);
}

void SoundEffectTrack::resume() {
    SoundEngine_ResumeEffect(m_audioID.load());
    m_mediaState.store(MediaStatePlaying);
}

void SoundEffectTrack::setVolume(std::int32_t percent) {
    m_volume.store(percent);
    if (!m_isMute.load()) {
        applyLevel();
    }
}

void SoundEffectTrack::setIsMute(bool mute) {
    m_isMute.store(mute);
    applyLevel();
}

void SoundEffectTrack::setIsEnable(bool enable) {
    // Disabling stops the sound first; while disabled, play returns at once.
    if (!enable) {
        stop();
    }
    m_isEnable.store(enable);
}

void SoundEffectTrack::setPitch(float pitch) {
    SoundEngine_SetEffectPitch(m_audioID.load(), pitch);
}

double SoundEffectTrack::getCurTime() {
    // Stays 0 when the engine call fails.
    Float64 seconds = 0.0;
    SoundEngine_GetEffectCurTime(m_audioID.load(), &seconds);
    return seconds;
}

double SoundEffectTrack::getTracklength() {
    Float64 seconds = 0.0;
    SoundEngine_GetEffectTrackLength(m_audioID.load(), &seconds);
    return seconds;
}

void SoundEffectTrack::jumpToTime(double seconds) {
    SoundEngine_EffectJumpToTime(m_audioID.load(), seconds);
}

void SoundEffectTrack::setMediaStateByOpenALState() {
    UInt32 state = 0;
    // On failure the last recorded state is kept; an unknown engine state also leaves it
    // unchanged.
    if (SoundEngine_GetEffectCurState(m_audioID.load(), &state) != 0) {
        return;
    }
    switch (state) {
        case kSoundEngineStateInitial:
            m_mediaState.store(MediaStateInitial);
            break;
        case kSoundEngineStatePlaying:
            m_mediaState.store(MediaStatePlaying);
            break;
        case kSoundEngineStatePaused:
            m_mediaState.store(MediaStatePaused);
            break;
        case kSoundEngineStateStopped:
            m_mediaState.store(MediaStateStopped);
            break;
        default:
            break;
    }
}

std::int32_t SoundEffectTrack::getMediaState() {
    setMediaStateByOpenALState();
    return m_mediaState.load();
}
