/*
 * Plays PCM buffers through one OpenAL source on a context taken from an AudioDevice. The client
 * allocates buffers, fills and enqueues them. A background thread started by create polls the
 * source, unqueues buffers that have played, calls the output callback for each so it can be
 * refilled, and reports running changes to listeners. One mutex guards the queue's state, and the
 * OpenAL calls run under a ContextGuard. The thread holds a shared reference, so the queue lives
 * until dispose ends the loop; a Pacer times each pass, and poke follows changes the loop must act
 * on.
 */
#include "platform/AudioOutputQueue.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "platform/Log.h"

namespace platform {

// Makes the queue's context current on the calling thread for OpenAL calls, then restores.
class AudioOutputQueue::ContextGuard {
  public:
    // Uses the thread-local context so the context current elsewhere is not disturbed; the
    // destructor puts back whatever was current before.
    explicit ContextGuard(ALCcontext* context) : m_previous(alcGetThreadContext()) {
        alcSetThreadContext(context);
    }
    ~ContextGuard() { alcSetThreadContext(m_previous); }

  private:
    ALCcontext* m_previous;
};

// Accepts only interleaved integer PCM of 8 or 16 bits in one or two channels. Big-endian data is
// allowed only at 8 bits, where byte order does not matter. The rate must lie between 1 and 384000
// Hz.
int AudioOutputQueue::create(const AudioStreamDescription& format, OutputCallback callback,
                             std::shared_ptr<AudioOutputQueue>& out) {
    out.reset();
    const bool pcm =
        format.formatID == kAudioFormatLinearPCM &&
        (format.formatFlags & kLinearPCMFlagIsFloat) == 0 &&
        (format.formatFlags & kLinearPCMFlagIsNonInterleaved) == 0 &&
        ((format.formatFlags & kLinearPCMFlagIsBigEndian) == 0 || format.bitsPerChannel == 8);
    ALenum alFormat = 0;
    if (pcm && format.channelsPerFrame == 1 && format.bitsPerChannel == 8) {
        alFormat = AL_FORMAT_MONO8;
    } else if (pcm && format.channelsPerFrame == 2 && format.bitsPerChannel == 8) {
        alFormat = AL_FORMAT_STEREO8;
    } else if (pcm && format.channelsPerFrame == 1 && format.bitsPerChannel == 16) {
        alFormat = AL_FORMAT_MONO16;
    } else if (pcm && format.channelsPerFrame == 2 && format.bitsPerChannel == 16) {
        alFormat = AL_FORMAT_STEREO16;
    }
    if (alFormat == 0 || format.sampleRate < 1.0 || format.sampleRate > 384000.0) {
        return kAudioQueueBadFormat;
    }
    std::shared_ptr<AudioOutputQueue> queue(new AudioOutputQueue());
    queue->m_device = AudioDevice::acquire();
    if (!queue->m_device) {
        // On these early returns, the partly built queue is released right here, because no thread
        // holds it yet.
        return kAudioQueueNoDevice;
    }
    queue->m_context = queue->m_device->takeContext();
    if (!queue->m_context) {
        return kAudioQueueNoDevice;
    }
    {
        ContextGuard guard(queue->m_context);
        alGetError();
        alGenSources(1, &queue->m_source);
        if (alGetError() != AL_NO_ERROR) {
            // The context is given back and cleared, so the destructor does not touch a source
            // that was never made.
            queue->m_device->giveBackContext(queue->m_context);
            queue->m_context = nullptr;
            return kAudioQueueOpenALError;
        }
    }
    queue->m_alFormat = alFormat;
    // The rate is truncated to whole hertz for alBufferData. m_frameBytes is, for example, 4 for
    // 16-bit stereo and 1 for 8-bit mono.
    queue->m_rate = static_cast<int>(format.sampleRate);
    queue->m_frameBytes = format.channelsPerFrame * format.bitsPerChannel / 8;
    queue->m_callback = std::move(callback);
    auto pacer = std::make_unique<AudioDevice::Pacer>(queue->m_device);
    // The thread captures its own shared_ptr, which keeps the queue alive while run is going. The
    // pacer is moved in, so that thread owns it.
    queue->m_thread =
        std::thread([self = queue, p = std::move(pacer)]() mutable { self->run(std::move(p)); });
    {
        // Set under the lock because the thread may already be running callbacks that call dispose
        // or removeIsRunningListener, which compare against this id.
        std::lock_guard lock(queue->m_mutex);
        queue->m_threadId = queue->m_thread.get_id();
    }
    out = std::move(queue);
    return kAudioOK;
}

AudioOutputQueue::~AudioOutputQueue() {
    // The thread holds a reference while it runs, so it has ended (or was never started).
    if (m_thread.joinable()) {
        m_thread.detach();
    }
    if (m_context) {
        {
            ContextGuard guard(m_context);
            alSourceStop(m_source);
            // All buffers are detached from the source before they are deleted, because OpenAL
            // will not delete a buffer that is still queued.
            alSourcei(m_source, AL_BUFFER, 0);
            alDeleteSources(1, &m_source);
            for (auto& b : m_buffers) {
                alDeleteBuffers(1, &b->alBuffer);
            }
        }
        m_device->giveBackContext(m_context);
    }
}

// m_buffers owns the AudioQueueBuffer; the caller gets a raw pointer that stays valid until
// freeBuffer. audioData points into storage, which is sized to capacity. If alGenBuffers fails,
// nothing is added and out is left untouched.
int AudioOutputQueue::allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out) {
    std::lock_guard lock(m_mutex);
    if (m_disposed) {
        return kAudioQueueDisposed;
    }
    auto buffer = std::make_unique<AudioQueueBuffer>();
    {
        ContextGuard guard(m_context);
        alGetError();
        alGenBuffers(1, &buffer->alBuffer);
        if (alGetError() != AL_NO_ERROR) {
            return kAudioQueueOpenALError;
        }
    }
    buffer->storage.resize(capacity);
    buffer->capacity = capacity;
    buffer->audioData = buffer->storage.data();
    *out = buffer.get();
    m_buffers.push_back(std::move(buffer));
    return kAudioOK;
}

int AudioOutputQueue::freeBuffer(AudioQueueBuffer* buffer) {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_buffers.begin(), m_buffers.end(),
                           [buffer](const auto& b) { return b.get() == buffer; });
    // Refuses a buffer still queued on the source, since its OpenAL buffer is in use; the pointer
    // lookup also rejects buffers of another queue. This works after dispose too.
    if (it == m_buffers.end() || buffer->queued) {
        return kAudioQueueInvalidBuffer;
    }
    {
        ContextGuard guard(m_context);
        alDeleteBuffers(1, &buffer->alBuffer);
    }
    m_buffers.erase(it);
    return kAudioOK;
}

// Uploads the buffer's bytes to its OpenAL buffer and appends it to the source; packet
// descriptions and the packet count are ignored.
int AudioOutputQueue::enqueueBuffer(AudioQueueBuffer* buffer, std::uint32_t,
                                    const AudioPacketDescription*) {
    std::lock_guard lock(m_mutex);
    if (m_disposed) {
        return kAudioQueueDisposed;
    }
    const bool ours = std::any_of(m_buffers.begin(), m_buffers.end(),
                                  [buffer](const auto& b) { return b.get() == buffer; });
    if (!ours || buffer->queued || buffer->byteSize == 0 || buffer->byteSize > buffer->capacity) {
        return kAudioQueueInvalidBuffer;
    }
    // Trims to whole frames; for example, 1027 bytes of 16-bit stereo send 1024, and less than one
    // frame is refused.
    const std::uint32_t bytes = buffer->byteSize - buffer->byteSize % m_frameBytes;
    if (bytes == 0) {
        return kAudioQueueInvalidBuffer;
    }
    ContextGuard guard(m_context);
    alGetError();
    alBufferData(buffer->alBuffer, m_alFormat, buffer->audioData, static_cast<ALsizei>(bytes),
                 m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer->alBuffer);
    if (alGetError() != AL_NO_ERROR) {
        return kAudioQueueOpenALError;
    }
    // m_queued keeps the order of enqueueing, which is the order the source plays buffers and the
    // order the run loop unqueues them.
    buffer->queued = true;
    m_queued.push_back(buffer);
    // Restarts a source that ran dry or has not played yet, but not while paused or before start.
    if (m_running && !m_paused) {
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            alSourcePlay(m_source);
        }
    }
    return kAudioOK;
}

// Counts every change, so the run loop calls listeners once per change even if the state flips
// back before it looks. Callers hold m_mutex.
void AudioOutputQueue::setRunning(bool running) {
    if (m_running != running) {
        m_running = running;
        ++m_runningEvents;
    }
}

int AudioOutputQueue::start() {
    {
        std::lock_guard lock(m_mutex);
        if (m_disposed) {
            return kAudioQueueDisposed;
        }
        m_paused = false;
        setRunning(true);  // a stop at the end asked for before the start still holds
        // With nothing queued, playing is left to enqueueBuffer, which starts the source when the
        // first buffer arrives.
        if (!m_queued.empty()) {
            ContextGuard guard(m_context);
            alSourcePlay(m_source);
        }
    }
    m_device->poke();
    return kAudioOK;
}

int AudioOutputQueue::pause() {
    std::lock_guard lock(m_mutex);
    if (m_disposed) {
        return kAudioQueueDisposed;
    }
    // Only a running, unpaused queue pauses; start resumes it, since alSourcePlay continues a
    // paused source.
    if (m_running && !m_paused) {
        m_paused = true;
        ContextGuard guard(m_context);
        alSourcePause(m_source);
    }
    return kAudioOK;
}

int AudioOutputQueue::stop(bool immediate) {
    {
        std::lock_guard lock(m_mutex);
        if (m_disposed) {
            return kAudioQueueDisposed;
        }
        // An immediate stop before start also clears any pending draining stop.
        if (!m_running) {
            // Before a start (while priming): the queue will stop once what it holds is played.
            m_stopping = !immediate;
            return kAudioOK;
        }
        // With nothing left to drain, a draining stop acts the same as an immediate one.
        if (immediate || m_queued.empty()) {
            ContextGuard guard(m_context);
            ALint offset = 0;
            // The offset into the current buffer is added before the stop resets it, so
            // framesPlayed keeps counting across stops. Stopped buffers go back to the client
            // unqueued, without any callback.
            alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
            m_framesDone += static_cast<std::uint64_t>(std::max(offset, 0));
            alSourceStop(m_source);
            alSourcei(m_source, AL_BUFFER, 0);
            for (AudioQueueBuffer* b : m_queued) {
                b->queued = false;
            }
            m_queued.clear();
            m_paused = false;
            m_stopping = false;
            setRunning(false);
        } else {
            // The run loop ends the run once the last queued buffer has played; buffers that
            // finish in the meantime get no callback.
            m_stopping = true;
        }
    }
    m_device->poke();
    return kAudioOK;
}

// Marks the queue disposed, which makes allocateBuffer, enqueueBuffer, start, pause and stop
// return kAudioQueueDisposed and ends the loop. Called from another thread, it waits for the
// queue's thread; called on that thread from a callback, it detaches instead. A second call does
// nothing.
int AudioOutputQueue::dispose() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (m_disposed) {
            return kAudioOK;
        }
        m_disposed = true;
        {
            ContextGuard guard(m_context);
            alSourceStop(m_source);
        }
        if (std::this_thread::get_id() == m_threadId) {
            m_thread.detach();  // the loop ends when the current call returns
        } else {
            // The thread is joined after the lock is released, since the loop needs the mutex to
            // see m_disposed and finish.
            thread = std::move(m_thread);
        }
    }
    m_device->poke();
    if (thread.joinable()) {
        thread.join();
    }
    return kAudioOK;
}

int AudioOutputQueue::setVolume(float gain) {
    std::lock_guard lock(m_mutex);
    // Out-of-range gains are clamped; for example, 1.5 becomes 1 and -0.2 becomes 0.
    m_volume = std::clamp(gain, 0.0f, 1.0f);
    ContextGuard guard(m_context);
    alSourcef(m_source, AL_GAIN, m_volume);
    return kAudioOK;
}

float AudioOutputQueue::volume() const {
    std::lock_guard lock(m_mutex);
    return m_volume;
}

bool AudioOutputQueue::isRunning() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

// The same listener and data may be added more than once; each copy is called, and each remove
// takes out one copy.
int AudioOutputQueue::addIsRunningListener(RunningListener listener, void* data) {
    std::lock_guard lock(m_mutex);
    m_listeners.emplace_back(listener, data);
    return kAudioOK;
}

int AudioOutputQueue::removeIsRunningListener(RunningListener listener, void* data) {
    std::unique_lock lock(m_mutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), std::make_pair(listener, data));
    if (it != m_listeners.end()) {
        m_listeners.erase(it);
    }
    // Once this returns the listener is not running and will not be called again.
    if (std::this_thread::get_id() != m_threadId) {
        // On the queue's own thread it does not wait, because the listener being run may be the
        // caller itself.
        m_listenerDone.wait(lock, [this] { return !m_inListener; });
    }
    return kAudioOK;
}

// Cookies and channel layouts are accepted and ignored, since PCM needs neither.
int AudioOutputQueue::setMagicCookie(const void*, std::uint32_t) {
    return kAudioOK;
}
int AudioOutputQueue::setChannelLayout(const void*, std::uint32_t) {
    return kAudioOK;
}

int AudioOutputQueue::deviceTime(double& seconds) const {
    seconds = m_device->time();
    return kAudioOK;
}

double AudioOutputQueue::deviceSampleRate() const {
    return m_device->sampleRate();
}

// Counts frames from unqueued and stopped buffers plus the source's offset into the current one.
// With nothing queued, the offset counts as 0.
std::uint64_t AudioOutputQueue::framesPlayed() const {
    std::lock_guard lock(m_mutex);
    ALint offset = 0;
    if (!m_queued.empty()) {
        ContextGuard guard(m_context);
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    }
    return m_framesDone + static_cast<std::uint64_t>(std::max(offset, 0));
}

// Each pass, under the lock, unqueues played buffers front first, restarts a source that ran dry,
// finishes a draining stop and takes the count of running changes. Then, without the lock, it
// calls listeners once per change and the output callback for each finished buffer, and waits on
// the pacer. A dispose seen at any of these checks ends the loop.
void AudioOutputQueue::run(std::unique_ptr<AudioDevice::Pacer> pacer) {
    for (;;) {
        std::vector<AudioQueueBuffer*> finished;
        std::vector<std::pair<RunningListener, void*>> listeners;
        int events = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_disposed) {
                break;
            }
            if (m_running && !m_paused && !m_queued.empty()) {
                ContextGuard guard(m_context);
                ALint processed = 0;
                alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
                // OpenAL unqueues in play order, which matches m_queued, so the front entry is the
                // buffer just taken off.
                while (processed-- > 0 && !m_queued.empty()) {
                    AudioQueueBuffer* b = m_queued.front();
                    ALuint name = 0;
                    alSourceUnqueueBuffers(m_source, 1, &name);
                    m_queued.pop_front();
                    b->queued = false;
                    // The division drops any partial frame in byteSize, matching what
                    // enqueueBuffer actually sent.
                    m_framesDone += b->byteSize / m_frameBytes;
                    if (!m_stopping) {
                        finished.push_back(b);
                    }
                }
                ALint state = 0;
                alGetSourcei(m_source, AL_SOURCE_STATE, &state);
                if (!m_queued.empty() && state != AL_PLAYING) {
                    alSourcePlay(m_source);  // ran dry and got more
                }
            }
            // This also runs when the loop above has just unqueued the last buffer, so a draining
            // stop ends on the same pass.
            if (m_running && m_stopping && m_queued.empty()) {
                m_stopping = false;
                setRunning(false);
            }
            events = m_runningEvents;
            m_runningEvents = 0;
            if (events > 0) {
                listeners = m_listeners;
            }
        }
        // The listener list is a copy, so a listener may add or remove listeners while it is being
        // called.
        for (int i = 0; i < events; ++i) {
            for (auto& entry : listeners) {
                {
                    std::lock_guard lock(m_mutex);
                    // A listener removed (or a queue disposed of) meanwhile is not called.
                    if (m_disposed || std::find(m_listeners.begin(), m_listeners.end(), entry) ==
                                          m_listeners.end()) {
                        continue;
                    }
                    // m_inListener lets removeIsRunningListener on another thread wait until this
                    // call returns.
                    m_inListener = true;
                }
                entry.first(entry.second, *this);
                {
                    std::lock_guard lock(m_mutex);
                    m_inListener = false;
                }
                m_listenerDone.notify_all();
            }
        }
        for (AudioQueueBuffer* b : finished) {
            {
                std::lock_guard lock(m_mutex);
                if (m_disposed) {
                    break;
                }
            }
            // The callback runs without the lock, so it may refill and enqueue the buffer or call
            // other queue methods.
            m_callback(*this, b);
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_disposed) {
                break;
            }
        }
        pacer->wait();
    }
    // The pacer is released on this thread before run returns and the lambda drops its reference
    // to the queue.
    pacer.reset();
}

}  // namespace platform
