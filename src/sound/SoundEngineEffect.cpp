/*
 * Plays one sound file from memory through a single OpenAL source. The constructor makes the
 * source, and AttachFilesToSource makes a buffer, has LoadFileData read and check the whole file,
 * then binds the buffer to the source. Start plays one pass and, unless the replay count is
 * exactly 1, starts a thread running PlaybackReplayProc, which turns on looping or restarts the
 * source pass by pass. m_mutex guards the replay fields shared with that thread: Stop and the
 * destructor set m_stop and poke the device to wake it, and m_doneChanged reports its end. Time
 * queries convert between seconds and byte offsets using the buffer's size, bits, channels and
 * frequency.
 */
#include "sound/SoundEngineEffect.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

#include "sound/OpenALThread.h"

using platform::AudioStreamDescription;

SoundEngineEffect::SoundEngineEffect(const char* path,
                                     std::shared_ptr<platform::AudioDevice> device)
    : m_path(path), m_device(std::move(device)) {
    // Clears any pending error so the check below sees only alGenSources's own.
    alGetError();
    alGenSources(1, &m_sourceId);
    if (alGetError() != AL_NO_ERROR) {
        // A zero id marks the failure, and AttachFilesToSource refuses to load when it sees it.
        m_sourceId = 0;
    }
}

SoundEngineEffect::~SoundEngineEffect() {
    {
        std::unique_lock lock(m_mutex);
        // The replay thread uses the source and this object, so it must have ended before the
        // source goes below.
        EndReplayThread(lock);
    }
    if (m_sourceId) {
        alSourceStop(m_sourceId);
        // The buffer is detached and the source deleted before the buffer, because OpenAL will not
        // delete a buffer still attached to a source.
        alSourcei(m_sourceId, AL_BUFFER, 0);
        alDeleteSources(1, &m_sourceId);
    }
    if (m_bufferId) {
        alDeleteBuffers(1, &m_bufferId);
    }
}

void SoundEngineEffect::EndReplayThread(std::unique_lock<std::mutex>& lock) {
    // m_done starts true, so there is nothing to wait for when no thread was made or the last one
    // has already finished.
    if (!m_replayThread || m_done) {
        return;
    }
    m_stop = true;
    // The lock is released around the poke so the woken thread can take m_mutex and see m_stop.
    lock.unlock();
    m_device->poke();
    lock.lock();
    // PlaybackReplayProc sets m_done under the lock and notifies as its last step.
    m_doneChanged.wait(lock, [this] { return m_done; });
}

OSStatus SoundEngineEffect::LoadFileData() {
    std::unique_ptr<platform::AudioFile> file;
    AudioStreamDescription format;
    UInt64 bytes = 0;
    OSStatus result = LoadFileDataInfo(m_path, file, format, bytes);
    if (result != 0) {
        SoundEngine_LogError("Error loading file info", result);
        return result;
    }
    m_dataSize = static_cast<UInt32>(bytes);
    m_data.assign(m_dataSize, 0);
    UInt32 read = m_dataSize;
    result = file->readBytes(0, read, m_data.data());
    // A short read counts as a failure even when readBytes itself returned 0.
    if (result == 0 && read != m_dataSize) {
        result = platform::kAudioFileReadFailed;
    }
    if (result != 0) {
        SoundEngine_LogError("Error reading file data", result);
        m_data.clear();
        m_data.shrink_to_fit();
        return result;
    }
    // Only little-endian (or 8-bit) integer PCM of 8 or 16 bits in 1 or 2 channels plays.
    const bool pcm = format.formatID == platform::kAudioFormatLinearPCM &&
                     (format.formatFlags & platform::kLinearPCMFlagIsFloat) == 0 &&
                     (format.formatFlags & platform::kLinearPCMFlagIsNonInterleaved) == 0;
    const bool bigEndian = (format.formatFlags & platform::kLinearPCMFlagIsBigEndian) != 0;
    // Byte order matters only for 16-bit samples, so 8-bit big-endian data passes. For example,
    // 16-bit stereo little-endian becomes AL_FORMAT_STEREO16, while float or 24-bit data is
    // rejected.
    const bool supported = pcm && (format.bitsPerChannel == 8 || format.bitsPerChannel == 16) &&
                           (!bigEndian || format.bitsPerChannel == 8) &&
                           (format.channelsPerFrame == 1 || format.channelsPerFrame == 2);
    if (!supported) {
        m_data.clear();
        m_data.shrink_to_fit();
        return kSoundEngineErrInvalidFileFormat;
    }
    if (format.channelsPerFrame == 1) {
        m_bufferFormat = format.bitsPerChannel == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    } else {
        m_bufferFormat = format.bitsPerChannel == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    }
    alGetError();
    // m_bufferId must already exist, so AttachFilesToSource has to generate it before calling
    // here.
    alBufferData(m_bufferId, m_bufferFormat, m_data.data(), static_cast<ALsizei>(m_dataSize),
                 static_cast<ALsizei>(format.sampleRate));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        SoundEngine_LogError("Error attaching data to buffer\n", error, true);
        m_data.clear();
        m_data.shrink_to_fit();
        return error;
    }
    return 0;
}

OSStatus SoundEngineEffect::AttachFilesToSource() {
    if (m_sourceId == 0) {
        SoundEngine_LogError("Error generating source", AL_INVALID_OPERATION, true);
        return AL_INVALID_OPERATION;
    }
    alGetError();
    alGenBuffers(1, &m_bufferId);
    ALenum error = alGetError();
    OSStatus result = 0;
    if (error != AL_NO_ERROR) {
        m_bufferId = 0;
        SoundEngine_LogError("Error generating buffer\n", error, true);
        result = error;
    } else {
        result = LoadFileData();
    }
    if (result != 0) {
        SoundEngine_LogError("Error loading looping file info", result);
        return result;
    }
    // Runs only after the buffer was created and filled without error.
    alSourcei(m_sourceId, AL_BUFFER, static_cast<ALint>(m_bufferId));
    error = alGetError();
    if (error != AL_NO_ERROR) {
        SoundEngine_LogError("Error attaching file data to effect", error, true);
        return error;
    }
    return 0;
}

OSStatus SoundEngineEffect::Start() {
    std::unique_lock lock(m_mutex);
    // Read under the lock. Zero or a negative count wraps to a large unsigned value (-1 becomes
    // 4294967295), so it passes the count <= 1 test and gets a thread, which runs the endless
    // replay.
    const auto count = static_cast<std::uint32_t>(m_replayCount);
    EndReplayThread(lock);  // at most one replay thread per effect; a new start ends the old
    alGetError();
    // Looping is the endless replay's to set; every other start plays a pass at a time.
    alSourcei(m_sourceId, AL_LOOPING, AL_FALSE);
    // Start itself plays pass 1, and the thread counts the passes after it.
    m_currentPass = 1;
    alSourcePlay(m_sourceId);
    // A count of 1 plays once with no thread.
    if (count <= 1) {
        return alGetError();
    }
    m_done = false;
    m_stop = false;
    // The pacer is handed over through m_replayPacer, and the thread takes it under the lock
    // before it starts working.
    m_replayPacer = std::make_unique<platform::AudioDevice::Pacer>(m_device);
    m_replayThread =
        new OpenALThread(&SoundEngineEffect::PlaybackReplayProc, this, 31, false, true);
    m_replayThread->Start();
    return alGetError();
}

void SoundEngineEffect::PlaybackReplayProc(void* argument) {
    auto* self = static_cast<SoundEngineEffect*>(argument);
    std::unique_ptr<platform::AudioDevice::Pacer> pacer;
    std::int32_t count;
    {
        std::lock_guard lock(self->m_mutex);
        pacer = std::move(self->m_replayPacer);
        count = self->m_replayCount;
    }
    // Zero or negative means endless: OpenAL looping does the work, and the thread ends at once.
    if (count <= 0) {
        std::lock_guard lock(self->m_mutex);
        if (!self->m_stop) {
            alSourcei(self->m_sourceId, AL_LOOPING, AL_TRUE);
            // A pass still playing just goes on looping, and a pause taken since the start
            // stays: playing again would restart the one and undo the other.
            ALint state = 0;
            alGetSourcei(self->m_sourceId, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING && state != AL_PAUSED) {
                alSourcePlay(self->m_sourceId);
            }
        }
    } else {
        // Each round checks the source under the lock, then sleeps on the pacer, which a poke from
        // Stop or EndReplayThread cuts short.
        for (;;) {
            {
                // Checked under the lock that Stop takes, so a stop is never taken for the
                // end of a pass.
                std::lock_guard lock(self->m_mutex);
                if (self->m_stop || self->m_currentPass >= count) {
                    break;
                }
                ALint state = 0;
                alGetSourcei(self->m_sourceId, AL_SOURCE_STATE, &state);
                const Float64 position = self->GetCurTime();
                const Float64 length = self->GetTrackLength();
                // The end of a pass is seen either as the stopped state or as a position within
                // 0.1 s of the end. For example, with a 2.0 s track, a position of 1.95 s restarts
                // the source and counts pass 2.
                if (state == AL_STOPPED || position >= length - 0.1) {
                    ++self->m_currentPass;
                    alSourcePlay(self->m_sourceId);
                    // With count 3, the passes are 1 (from Start), 2 and 3. After starting pass 3
                    // the thread leaves and lets that pass play out.
                    if (self->m_currentPass >= count) {
                        break;
                    }
                }
            }
            pacer->wait();
        }
    }
    // The pacer is released before m_done is set, so any waiter resumes only after the pacer has
    // gone.
    pacer.reset();
    std::lock_guard lock(self->m_mutex);
    self->m_done = true;
    // Clearing m_stop here lets the next Start begin from a clean state.
    self->m_stop = false;
    self->m_doneChanged.notify_all();
}

OSStatus SoundEngineEffect::Stop() {
    bool poke = false;
    ALenum error;
    {
        std::lock_guard lock(m_mutex);
        // Stop only flags the thread and does not wait for it to end.
        if (m_replayThread && !m_done) {
            m_stop = true;  // a stop ends the replay too
            poke = true;
        }
        alGetError();
        alSourceStop(m_sourceId);
        error = alGetError();
    }
    if (poke) {
        // The poke is made outside the lock, so the woken thread can take the lock at once.
        m_device->poke();
    }
    if (error != AL_NO_ERROR) {
        SoundEngine_LogError("Error stopping source", error, true);
    }
    return error;
}

OSStatus SoundEngineEffect::Pause() {
    std::lock_guard lock(m_mutex);
    alGetError();
    ALint state = 0;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    // Only a playing source is paused, so Resume acts only on a pause taken here.
    if (state == AL_PLAYING) {
        alSourcePause(m_sourceId);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        SoundEngine_LogError("Error stopping source", error, true);
    }
    return error;
}

OSStatus SoundEngineEffect::Resume() {
    std::lock_guard lock(m_mutex);
    alGetError();
    ALint state = 0;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    // Only a paused source is played, so Resume never restarts a stopped source from the
    // beginning.
    if (state == AL_PAUSED) {
        alSourcePlay(m_sourceId);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        SoundEngine_LogError("Error stopping source", error, true);
    }
    return error;
}

OSStatus SoundEngineEffect::SetGain(Float32 gain) {
    alGetError();
    alSourcef(m_sourceId, AL_GAIN, gain);
    return alGetError();
}

OSStatus SoundEngineEffect::SetPitch(Float32 pitch) {
    alGetError();
    alSourcef(m_sourceId, AL_PITCH, pitch);
    return alGetError();
}

void SoundEngineEffect::SetReplayTimes(std::int32_t count) {
    std::lock_guard lock(m_mutex);
    m_replayCount = count;
}

std::int32_t SoundEngineEffect::GetReplayTimes() const {
    std::lock_guard lock(m_mutex);
    return m_replayCount;
}

std::int32_t SoundEngineEffect::GetCurrentPass() const {
    std::lock_guard lock(m_mutex);
    return m_currentPass;
}

bool SoundEngineEffect::IsReplayThreadDone() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

// Writes the raw OpenAL source state and always returns 0.
OSStatus SoundEngineEffect::GetState(UInt32* state) {
    ALint value = 0;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &value);
    *state = static_cast<UInt32>(value);
    return 0;
}

namespace {
struct BufferShape {
    ALint frequency = 0, size = 0, bits = 0, channels = 0;
    // Rejects zero fields that would divide by zero below. A size of 0 is allowed and gives a
    // length of 0.
    bool valid() const { return frequency > 0 && bits > 0 && channels > 0; }
};
BufferShape shapeOf(ALuint buffer) {
    BufferShape s;
    alGetBufferi(buffer, AL_FREQUENCY, &s.frequency);
    alGetBufferi(buffer, AL_SIZE, &s.size);
    alGetBufferi(buffer, AL_BITS, &s.bits);
    alGetBufferi(buffer, AL_CHANNELS, &s.channels);
    return s;
}
}  // namespace

Float64 SoundEngineEffect::GetTrackLength() {
    const BufferShape s = shapeOf(m_bufferId);
    if (!s.valid()) {
        return 0.0;
    }
    // Bytes times 8 gives bits, which is divided by bits per sample, rate and channels. For
    // example, 88200 bytes of 16-bit mono at 44100 Hz gives 88200 * 8 / 16 / 44100 / 1 = 1.0 s.
    return static_cast<Float64>(s.size) * 8.0 / s.bits / s.frequency / s.channels;
}

Float64 SoundEngineEffect::GetCurTime() {
    const BufferShape s = shapeOf(m_bufferId);
    if (!s.valid()) {
        return 0.0;
    }
    ALfloat offset = 0.0f;
    alGetSourcef(m_sourceId, AL_BYTE_OFFSET, &offset);
    // Uses the same formula as GetTrackLength, applied to the current byte offset.
    return static_cast<Float64>(offset) * 8.0 / s.bits / s.frequency / s.channels;
}

void SoundEngineEffect::JumpToTime(Float64 seconds) {
    const BufferShape s = shapeOf(m_bufferId);
    // The negated test also rejects NaN.
    if (!s.valid() || !(seconds >= 0.0)) {
        return;
    }
    // Rounded down to a whole sample frame.
    const double frameBytes = s.channels * s.bits * 0.125;
    double offset = s.channels * seconds * s.frequency * s.bits * 0.125;
    // For example, 1.5 s of 8-bit mono at 11025 Hz gives 16537.5 bytes, and with 1-byte frames
    // this floors to 16537.
    offset = std::floor(offset / frameBytes) * frameBytes;
    alSourcef(m_sourceId, AL_BYTE_OFFSET, static_cast<ALfloat>(offset));
}
