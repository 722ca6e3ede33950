#pragma once
// One short sound held whole in memory and played by one OpenAL source, with its replay
// thread for counted and endless replays.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioDevice.h"
#include "sound/SoundEngine.h"

class OpenALThread;

class SoundEngineEffect {
  public:
    // Generates the source. `device` paces the replay threads.
    SoundEngineEffect(const char* path, std::shared_ptr<platform::AudioDevice> device);
    // Ends a running replay thread (waiting for it), stops and deletes the source, frees the
    // data and deletes the buffer.
    ~SoundEngineEffect();
    SoundEngineEffect(const SoundEngineEffect&) = delete;
    SoundEngineEffect& operator=(const SoundEngineEffect&) = delete;

    // Loads the file into a new buffer and attaches it to the source. 0 or the failing code.
    OSStatus AttachFilesToSource();

    OSStatus Start();
    OSStatus Stop();
    OSStatus Pause();
    OSStatus Resume();
    OSStatus SetGain(Float32 gain);
    OSStatus SetPitch(Float32 pitch);
    void SetReplayTimes(std::int32_t count);
    std::int32_t GetReplayTimes() const;
    OSStatus GetState(UInt32* state);
    Float64 GetTrackLength();
    Float64 GetCurTime();
    void JumpToTime(Float64 seconds);

    UInt32 GetSourceId() const { return m_sourceId; }
    UInt32 GetBufferId() const { return m_bufferId; }
    // OpenAL buffer format of the loaded data (0 before loading).
    int GetBufferFormat() const { return m_bufferFormat; }
    // Passes begun by the current start (1 after a start).
    std::int32_t GetCurrentPass() const;
    bool IsReplayThreadDone() const;

    static void PlaybackReplayProc(void* effect);

  private:
    OSStatus LoadFileData();
    // Asks a running replay thread to end and waits until it has (lock held).
    void EndReplayThread(std::unique_lock<std::mutex>& lock);

    UInt32 m_sourceId = 0;
    UInt32 m_bufferId = 0;
    const char* m_path;  // borrowed, used while loading
    std::vector<std::uint8_t> m_data;
    UInt32 m_dataSize = 0;
    int m_bufferFormat = 0;
    std::shared_ptr<platform::AudioDevice> m_device;

    mutable std::mutex m_mutex;  // replay state below; also orders stop against a replay
    std::condition_variable m_doneChanged;
    OpenALThread* m_replayThread = nullptr;  // only tells whether one was ever made
    std::unique_ptr<platform::AudioDevice::Pacer> m_replayPacer;  // handed to the next thread
    std::int32_t m_replayCount = 1;
    std::int32_t m_currentPass = 0;
    bool m_stop = false;
    bool m_done = true;
};
