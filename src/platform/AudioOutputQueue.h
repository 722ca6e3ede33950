#pragma once
// An audio output queue: buffers of PCM are enqueued, played in order on a streaming OpenAL
// source of the queue's own context, and handed back one by one to the output callback, which
// refills and enqueues them again. The callback and the is-running listeners run on the
// queue's own thread, never under a lock of the queue.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/AudioFormat.h"

typedef struct ALCcontext_struct ALCcontext;

namespace platform {

struct AudioQueueBuffer {
    std::uint32_t capacity = 0;  // bytes
    std::uint8_t* audioData = nullptr;
    std::uint32_t byteSize = 0;  // bytes of audio in audioData

  private:
    friend class AudioOutputQueue;
    std::vector<std::uint8_t> storage;
    unsigned alBuffer = 0;
    bool queued = false;
};

class AudioOutputQueue : public std::enable_shared_from_this<AudioOutputQueue> {
  public:
    using OutputCallback = std::function<void(AudioOutputQueue& queue, AudioQueueBuffer* buffer)>;
    using RunningListener = void (*)(void* data, AudioOutputQueue& queue);

    // A queue for linear PCM (8 or 16 bits, 1 or 2 channels, packed, little-endian or 8-bit).
    // kAudioOK with the queue, kAudioQueueBadFormat or kAudioQueueNoDevice.
    static int create(const AudioStreamDescription& format, OutputCallback callback,
                      std::shared_ptr<AudioOutputQueue>& out);
    ~AudioOutputQueue();
    AudioOutputQueue(const AudioOutputQueue&) = delete;
    AudioOutputQueue& operator=(const AudioOutputQueue&) = delete;

    int allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out);
    // Frees a buffer that is not queued.
    int freeBuffer(AudioQueueBuffer* buffer);
    // Appends byteSize bytes of the buffer to what plays. Packet descriptions are accepted
    // and unused (PCM only).
    int enqueueBuffer(AudioQueueBuffer* buffer, std::uint32_t packetDescriptionCount = 0,
                      const AudioPacketDescription* packetDescriptions = nullptr);

    // Starts, or continues after a pause, at once.
    int start();
    // Holds the sound; the queue still runs.
    int pause();
    // immediate: silence now, queued buffers are dropped (no callbacks). Otherwise the queue
    // plays what it holds and then stops; buffers it finishes meanwhile are not handed back
    // (asked before a start, this holds for the next start).
    int stop(bool immediate);
    // Stops the queue for good and frees its buffers. Safe from the queue's own thread (from
    // a callback or listener), where it takes effect when that call returns. The queue's
    // thread holds the queue until then: every queue made must be disposed of.
    int dispose();

    int setVolume(float gain);
    float volume() const;
    bool isRunning() const;
    int addIsRunningListener(RunningListener listener, void* data);
    int removeIsRunningListener(RunningListener listener, void* data);
    // Linear PCM has no cookie or layout: accepted and ignored.
    int setMagicCookie(const void* cookie, std::uint32_t size);
    int setChannelLayout(const void* layout, std::uint32_t size);

    // The output device's current time in seconds and its rate.
    int deviceTime(double& seconds) const;
    double deviceSampleRate() const;
    // Frames the queue has played since it was made.
    std::uint64_t framesPlayed() const;

  private:
    AudioOutputQueue() = default;
    void run(std::unique_ptr<AudioDevice::Pacer> pacer);
    void setRunning(bool running);  // with m_mutex held

    class ContextGuard;

    std::shared_ptr<AudioDevice> m_device;
    ALCcontext* m_context = nullptr;
    unsigned m_source = 0;
    int m_alFormat = 0;
    int m_rate = 0;
    std::uint32_t m_frameBytes = 0;
    OutputCallback m_callback;

    mutable std::mutex m_mutex;  // guards everything below and every OpenAL call
    std::vector<std::unique_ptr<AudioQueueBuffer>> m_buffers;
    std::deque<AudioQueueBuffer*> m_queued;  // in play order
    bool m_running = false;
    bool m_paused = false;
    bool m_stopping = false;  // stop at the end of what is queued
    bool m_disposed = false;
    float m_volume = 1.0f;
    std::uint64_t m_framesDone = 0;  // frames of buffers played to the end
    std::vector<std::pair<RunningListener, void*>> m_listeners;
    int m_runningEvents = 0;  // is-running changes not yet reported
    bool m_inListener = false;
    std::condition_variable m_listenerDone;
    std::thread m_thread;
    std::thread::id m_threadId;
};

}  // namespace platform
