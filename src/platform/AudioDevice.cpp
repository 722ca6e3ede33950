#include "platform/AudioDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/OutputFile.h"

namespace platform {

struct AudioPacerSlot {
    std::uint64_t seenGeneration = 0;
    std::uint64_t seenPokes = 0;
    bool idle = false;
};

namespace {

std::atomic<AudioOutputMode> g_mode{AudioOutputMode::System};
std::mutex g_deviceMutex;
std::weak_ptr<AudioDevice> g_device;
std::atomic<void (*)()> g_releaseAtExit{nullptr};

const ALCint kLoopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                      ALC_STEREO_SOFT,
                                      ALC_FORMAT_TYPE_SOFT,
                                      ALC_SHORT_SOFT,
                                      ALC_FREQUENCY,
                                      AudioDevice::kLoopbackRate,
                                      0};

constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The whole sample frames to mix from `from` to `until` (seconds); `from` moves on by them. A jump
// of the clock skips ahead, mixing 10 s at most. Rounded, so a clock that moves by whole steps
// mixes whole steps.
std::size_t framesDue(double& from, double until, double rate) {
    const double frames = (until - from) * rate;
    if (frames > 10.0 * rate) {
        from = until;
        return static_cast<std::size_t>(10 * rate);
    }
    if (frames > 0.5) {
        const auto whole = static_cast<std::size_t>(std::llround(frames));
        from += static_cast<double>(whole) / rate;
        return whole;
    }
    return 0;
}
// One spare: the next film, music track or engine after a film reuses it, and no more than one
// context's buffers (about 3 MB) are kept unused.
constexpr std::size_t kMaxSpareContexts = 1;

// Puts a reused context's listener and world state back to OpenAL's defaults.
void resetContextState(ALCcontext* context) {
    ALCcontext* previous = alcGetThreadContext();
    alcSetThreadContext(context);
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, 1.0f);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alSpeedOfSound(343.3f);
    alGetError();
    alcSetThreadContext(previous);
}

std::mutex g_levelMutex;
std::string g_levelPath;
std::function<void()> g_levelFailed;  // told once when a write fails

// Appends the text to the levels file (opened as an output); false and why when it cannot.
bool appendLevels(const std::string& path, const std::string& text, std::string& why) {
    const int fd = openOutputFile(path, true, false, why);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing could be written";
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// Appends the peaks of whole 50 ms blocks of interleaved stereo output mixed from clock time
// `start`; a shorter tail counts as a block of its own. A failed write ends the log.
void logLevels(const std::int16_t* out, std::size_t frames, int rate, double start) {
    std::function<void()> failed;
    {
        std::lock_guard lock(g_levelMutex);
        if (g_levelPath.empty()) {
            return;
        }
        std::string text;
        const auto block = static_cast<std::size_t>(rate / 20);
        for (std::size_t first = 0; first < frames; first += block) {
            int peak = 0;
            for (std::size_t i = first * 2; i < std::min(frames, first + block) * 2; ++i) {
                peak = std::max(peak, std::abs(int(out[i])));
            }
            char line[64];
            std::snprintf(line, sizeof line, "%.3f %d\n", start + double(first) / rate, peak);
            text += line;
        }
        std::string why;
        if (appendLevels(g_levelPath, text, why)) {
            return;
        }
        logf("audio levels file %s cannot be written: %s", g_levelPath.c_str(), why.c_str());
        g_levelPath.clear();
        failed = std::move(g_levelFailed);
        g_levelFailed = nullptr;
    }
    if (failed) {
        failed();
    }
}

}  // namespace

void setAudioOutputMode(AudioOutputMode mode) {
    if (mode != AudioOutputMode::System) {
        // The mixer then probes no sound server or card (a user's own choice is kept). Takes
        // effect when OpenAL is first used, so set the mode before that, at start.
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    g_mode.store(mode);
}
AudioOutputMode audioOutputMode() {
    return g_mode.load();
}

bool setAudioLevelLog(const std::string& path, std::string& why, std::function<void()> onFailure) {
    std::lock_guard lock(g_levelMutex);
    g_levelPath.clear();
    g_levelFailed = nullptr;
    if (path.empty()) {
        return true;
    }
    const int fd = openOutputFile(path, false, true, why);  // a run's levels replace the last run's
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    g_levelPath = path;
    g_levelFailed = std::move(onFailure);
    return true;
}

bool setAudioLevelLog(const std::string& path) {
    std::string why;
    return setAudioLevelLog(path, why, {});
}

std::shared_ptr<AudioDevice> AudioDevice::current() {
    std::lock_guard lock(g_deviceMutex);
    return g_device.lock();
}

std::shared_ptr<AudioDevice> AudioDevice::acquire() {
    std::lock_guard lock(g_deviceMutex);
    if (auto open = g_device.lock()) {
        return open;
    }
    std::shared_ptr<AudioDevice> device(new AudioDevice());
    AudioOutputMode mode = g_mode.load();
    if (mode == AudioOutputMode::System) {
        device->m_device = alcOpenDevice(nullptr);
        if (device->m_device) {
            ALCint rate = 0;
            alcGetIntegerv(device->m_device, ALC_FREQUENCY, 1, &rate);
            device->m_rate = rate > 0 ? rate : kLoopbackRate;
        } else {
            log("no audio output device: sounds are mixed silently");
            mode = AudioOutputMode::Loopback;
        }
    }
    if (!device->m_device) {
        device->m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!device->m_device) {
            log("cannot open the loopback audio device");
            return nullptr;
        }
        device->m_rate = kLoopbackRate;
    }
    device->m_mode = mode;
    device->m_openedAt = clock().now();
    device->m_steppedTo = device->m_openedAt;
    // Registered after the clock exists: exit handlers and statics end in reverse order, so the
    // mixing thread stops before the clock it reads goes.
    static bool closeRegistered = false;
    if (!closeRegistered) {
        closeRegistered = std::atexit(&AudioDevice::closeAtExit) == 0;
    }
    if (mode == AudioOutputMode::Loopback) {
        device->m_pump = std::thread([raw = device.get()] { raw->pumpLoop(); });
    }
    g_device = device;
    return device;
}

AudioDevice::~AudioDevice() {
    close();
}

void AudioDevice::close() {
    {
        std::lock_guard lock(m_mutex);
        m_stopPump = true;
    }
    m_wake.notify_all();
    if (m_pump.joinable()) {
        m_pump.join();
    }
    std::lock_guard mixing(m_mixMutex);
    m_hasContext.store(false);
    for (ALCcontext* context : m_spareContexts) {
        if (alcGetCurrentContext() == context) {
            alcMakeContextCurrent(nullptr);
        }
        alcDestroyContext(context);
    }
    m_spareContexts.clear();
    if (m_device) {
        alcCloseDevice(m_device);  // also releases contexts left on it
        m_device = nullptr;
    }
}

void AudioDevice::setReleaseAtExit(void (*release)()) {
    g_releaseAtExit.store(release);
}

void AudioDevice::closeAtExit() {
    if (auto release = g_releaseAtExit.load()) {
        release();
    }
    std::shared_ptr<AudioDevice> device;
    {
        std::lock_guard lock(g_deviceMutex);
        device = g_device.lock();
    }
    if (device) {
        // Straight to stderr: log sinks may belong to objects already gone.
        std::fprintf(stderr, "audio device still open at exit: closing it\n");
        device->close();
    }
}

ALCcontext* AudioDevice::takeContext() {
    std::lock_guard mixing(m_mixMutex);  // a loopback device must not render meanwhile
    if (!m_spareContexts.empty()) {
        ALCcontext* context = m_spareContexts.back();
        m_spareContexts.pop_back();
        resetContextState(context);
        return context;
    }
    ALCcontext* context = alcCreateContext(m_device, contextAttributes());
    if (context) {
        m_hasContext.store(true);
    }
    return context;
}

void AudioDevice::giveBackContext(ALCcontext* context) {
    if (!context) {
        return;
    }
    std::lock_guard mixing(m_mixMutex);
    if (alcGetCurrentContext() == context) {
        alcMakeContextCurrent(nullptr);
    }
    if (alcGetThreadContext() == context) {
        alcSetThreadContext(nullptr);
    }
    if (m_spareContexts.size() < kMaxSpareContexts) {
        m_spareContexts.push_back(context);
    } else {
        alcDestroyContext(context);
    }
}

std::size_t AudioDevice::spareContexts() const {
    std::lock_guard mixing(m_mixMutex);
    return m_spareContexts.size();
}

const int* AudioDevice::contextAttributes() const {
    return isLoopback() ? kLoopbackAttributes : nullptr;
}

double AudioDevice::time() const {
    if (!isLoopback()) {
        return clock().now() - m_openedAt;
    }
    std::lock_guard lock(m_mutex);
    return static_cast<double>(m_mixedFrames) / m_rate;
}

void AudioDevice::mix(std::size_t frames, std::int16_t* out) {
    std::lock_guard lock(m_mixMutex);
    constexpr std::size_t kChunk = 4096;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(kChunk, frames - done);
        std::int16_t* target = out;
        if (target) {
            target += done * 2;
        } else {
            m_scratch.resize(kChunk * 2);
            target = m_scratch.data();
        }
        if (m_hasContext.load()) {
            alcRenderSamplesSOFT(m_device, target, static_cast<ALCsizei>(n));
        } else {
            std::fill(target, target + n * 2, std::int16_t(0));
        }
        done += n;
    }
}

void AudioDevice::render(std::size_t frames, std::int16_t* out) {
    if (m_mode != AudioOutputMode::ManualLoopback) {
        return;
    }
    mix(frames, out);
    std::unique_lock lock(m_mutex);
    m_mixedFrames += frames;
    ++m_generation;
    m_wake.notify_all();
    settle(lock, false);
}

void AudioDevice::settle(std::unique_lock<std::mutex>& lock, bool pokes) {
    m_settled.wait(lock, [this, pokes] {
        return std::all_of(m_slots.begin(), m_slots.end(), [this, pokes](const AudioPacerSlot* s) {
            return s->idle && s->seenGeneration == m_generation &&
                   (!pokes || s->seenPokes == m_pokes);
        });
    });
}

void AudioDevice::step(double until) {
    if (m_mode != AudioOutputMode::Stepped) {
        return;
    }
    std::unique_lock lock(m_mutex);
    settle(lock, true);
    const double start = m_steppedTo;
    const std::size_t whole = framesDue(m_steppedTo, until, m_rate);
    if (whole == 0) {
        return;
    }
    lock.unlock();
    m_levelBlock.resize(whole * 2);
    mix(whole, m_levelBlock.data());
    logLevels(m_levelBlock.data(), whole, m_rate, start);
    lock.lock();
    m_mixedFrames += whole;
    ++m_generation;
    m_wake.notify_all();
    settle(lock, true);
}

void AudioDevice::poke() {
    std::lock_guard lock(m_mutex);
    ++m_pokes;
    m_wake.notify_all();
}

void AudioDevice::pumpLoop() {
    double last = m_openedAt;  // mixing starts where the device opened
    std::unique_lock lock(m_mutex);
    while (!m_stopPump) {
        m_wake.wait_for(lock, kPollInterval, [this] { return m_stopPump; });
        if (m_stopPump) {
            break;
        }
        lock.unlock();
        const std::size_t whole = framesDue(last, clock().now(), m_rate);
        if (whole > 0) {
            bool logging;
            {
                std::lock_guard levels(g_levelMutex);
                logging = !g_levelPath.empty();
            }
            if (logging) {
                m_levelBlock.resize(whole * 2);
                mix(whole, m_levelBlock.data());
                logLevels(m_levelBlock.data(), whole, m_rate,
                          last - static_cast<double>(whole) / m_rate);
            } else {
                mix(whole, nullptr);
            }
        }
        lock.lock();
        if (whole > 0) {
            m_mixedFrames += whole;
            ++m_generation;
            m_wake.notify_all();
        }
    }
}

AudioDevice::Pacer::Pacer(std::shared_ptr<AudioDevice> device)
    : m_device(std::move(device)), m_slot(new AudioPacerSlot()) {
    std::lock_guard lock(m_device->m_mutex);
    m_slot->seenGeneration = m_device->m_generation;
    m_slot->seenPokes = m_device->m_pokes;
    m_device->m_slots.push_back(m_slot);
}

AudioDevice::Pacer::~Pacer() {
    {
        std::lock_guard lock(m_device->m_mutex);
        auto& slots = m_device->m_slots;
        slots.erase(std::remove(slots.begin(), slots.end(), m_slot), slots.end());
        m_device->m_settled.notify_all();
    }
    delete m_slot;
}

void AudioDevice::Pacer::wait() {
    AudioDevice& d = *m_device;
    std::unique_lock lock(d.m_mutex);
    m_slot->idle = true;
    d.m_settled.notify_all();
    auto moved = [&] {
        return d.m_generation != m_slot->seenGeneration || d.m_pokes != m_slot->seenPokes;
    };
    if (d.m_mode == AudioOutputMode::ManualLoopback || d.m_mode == AudioOutputMode::Stepped) {
        d.m_wake.wait(lock, moved);
    } else {
        d.m_wake.wait_for(lock, kPollInterval, moved);
    }
    m_slot->seenGeneration = d.m_generation;
    m_slot->seenPokes = d.m_pokes;
    m_slot->idle = false;
}

}  // namespace platform
