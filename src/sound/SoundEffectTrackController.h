#pragma once
// Drives the pitch and the volume of one looping effect track from one number (such as the
// engine's speed): an index range mapped linearly onto a pitch range and a volume range.

#include <cstdint>
#include <memory>

#include "sound/SoundEffectTrack.h"

class SoundEffectTrackController {
  public:
    // The track may be null (updates then do nothing).
    explicit SoundEffectTrackController(std::shared_ptr<SoundEffectTrack> track);

    // Pitch min/max over index min/max; turns pitch control on. Sends nothing to the track.
    void setPitchRangeWithMinMaxIndexMinIndexMax(float min, float max, float indexMin,
                                                 float indexMax);
    // Volume min/max (percent) over index min/max; turns volume control on.
    void setVolumeRangeWithMinMaxIndexMinIndexMax(float min, float max, float indexMin,
                                                  float indexMax);
    // An index outside [min, max] (or not a number) changes nothing. An empty index range
    // (min == max) gives the low end of the pitch or volume range.
    void updatePitchIndex(float index);
    void updateVolumeIndex(float index);

    std::int32_t pitchIndex() const { return m_pitchIndex; }
    float volumeIndex() const { return m_volumeIndex; }
    bool isPitchEnabled() const { return m_isPitchEnabled; }
    bool isVolumeEnabled() const { return m_isVolumeEnabled; }
    const std::shared_ptr<SoundEffectTrack>& track() const { return m_track; }

  private:
    std::shared_ptr<SoundEffectTrack> m_track;
    float m_pitchRange[2] = {0.0f, 0.0f};
    float m_pitchIndexRange[2] = {0.0f, 0.0f};
    std::int32_t m_pitchIndex = 0;
    float m_volumeRange[2] = {0.0f, 0.0f};
    float m_volumeIndexRange[2] = {0.0f, 0.0f};
    float m_volumeIndex = 0.0f;
    bool m_isPitchEnabled = false;
    bool m_isVolumeEnabled = false;
};
