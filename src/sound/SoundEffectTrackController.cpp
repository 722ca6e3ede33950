/*
 * Maps one input index linearly onto pitch and volume for a shared track. The setters store the
 * bounds, centre the index and enable the control; the updates take the index's fraction of its
 * span and send the result.
 */
#include "sound/SoundEffectTrackController.h"

SoundEffectTrackController::SoundEffectTrackController(std::shared_ptr<SoundEffectTrack> track)
    : m_track(std::move(track)) {}

void SoundEffectTrackController::setPitchRangeWithMinMaxIndexMinIndexMax(float min, float max,
                                                                         float indexMin,
                                                                         float indexMax) {
    m_pitchRange[0] = min;
    m_pitchRange[1] = max;
    m_pitchIndexRange[0] = indexMin;
    m_pitchIndexRange[1] = indexMax;
    // Truncated to an integer: index range 0 to 5 stores 2.
    m_pitchIndex = static_cast<std::int32_t>(indexMin + (indexMax - indexMin) * 0.5f);
    m_isPitchEnabled = true;
}

void SoundEffectTrackController::setVolumeRangeWithMinMaxIndexMinIndexMax(float min, float max,
                                                                          float indexMin,
                                                                          float indexMax) {
    m_volumeRange[0] = min;
    m_volumeRange[1] = max;
    m_volumeIndexRange[0] = indexMin;
    m_volumeIndexRange[1] = indexMax;
    m_volumeIndex = indexMin + (indexMax - indexMin) * 0.5f;
    m_isVolumeEnabled = true;
}

void SoundEffectTrackController::updatePitchIndex(float index) {
    const float imin = m_pitchIndexRange[0], imax = m_pitchIndexRange[1];
    // A reversed index range (min > max) admits no index, so updates then never apply.
    if (!m_isPitchEnabled || !m_track || !(index >= imin && index <= imax)) {
        return;
    }
    m_pitchIndex = static_cast<std::int32_t>(index);
    const float span = imax - imin;
    // The fraction uses the truncated index. Example: pitch 0.5 to 2.0 over 0 to 200, index 150.7
    // keeps 150, t = 0.75, pitch 1.625.
    const float t = span > 0.0f ? (static_cast<float>(m_pitchIndex) - imin) / span : 0.0f;
    m_track->setPitch(m_pitchRange[0] + t * (m_pitchRange[1] - m_pitchRange[0]));
}

void SoundEffectTrackController::updateVolumeIndex(float index) {
    const float imin = m_volumeIndexRange[0], imax = m_volumeIndexRange[1];
    if (!m_isVolumeEnabled || !m_track || !(index >= imin && index <= imax)) {
        return;
    }
    m_volumeIndex = index;
    const float span = imax - imin;
    const float t = span > 0.0f ? (index - imin) / span : 0.0f;
    // Example: volume 20 to 100 over 0 to 10, index 2.5 gives t = 0.25 and 40 percent; the cast
    // truncates fractions.
    m_track->setVolume(
        static_cast<std::int32_t>(m_volumeRange[0] + t * (m_volumeRange[1] - m_volumeRange[0])));
}
