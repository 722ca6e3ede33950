#pragma once
// The OpenAL output device shared by the sound-effect engine and the music queue, and the
// pacing of the audio threads.
//
// Without a sound card (CI, a headless run) the device is OpenAL Soft's loopback device, mixed
// by a thread of ours that follows platform::clock(), so sounds still end and queues still
// drain. A headless run on the virtual clock mixes at each game frame's end instead (step()),
// so the same run mixes the same output. Tests use the manual loopback: nothing is mixed until
// they call render(), which returns only once every audio thread has looked at the new state.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace platform {

struct AudioPacerSlot;

enum class AudioOutputMode {
    System,          // the default output device; the loopback below when there is none
    Loopback,        // loopback mixed in step with platform::clock() (--headless)
    Stepped,         // loopback mixed by step() at each game frame's end (--headless --fast)
    ManualLoopback,  // loopback mixed only by render() (tests)
};

// Read when a device is opened; the open device keeps its mode. Set it at start, before
// other threads run (a loopback mode also keeps the mixer from probing sound servers).
void setAudioOutputMode(AudioOutputMode mode);
AudioOutputMode audioOutputMode();

// Loopback and stepped modes: every 50 ms of mixed output appends a line "<clock seconds> <peak>"
// (peak: the largest absolute 16-bit sample of both channels) to the file; empty: none. Set at
// start: the file is made empty first. False (and no log) when it cannot be written as an output
// (a regular file or a new one), with why. A later write that fails is told in the console, ends
// the log and calls onFailure (on the thread that mixed).
bool setAudioLevelLog(const std::string& path, std::string& why, std::function<void()> onFailure);
bool setAudioLevelLog(const std::string& path);

class AudioDevice {
  public:
    static constexpr int kLoopbackRate = 44100;

    // The open device, opening one when there is none; null (with a console line) when even
    // the loopback device cannot be opened. The device closes when the last holder lets go.
    static std::shared_ptr<AudioDevice> acquire();
    // The open device, or null.
    static std::shared_ptr<AudioDevice> current();
    // Called at exit, before a device still open is closed: the owner of the audio objects
    // lets them go in order there.
    static void setReleaseAtExit(void (*release)());

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    ALCdevice* alcDevice() const { return m_device; }
    bool isLoopback() const { return m_mode != AudioOutputMode::System; }
    AudioOutputMode mode() const { return m_mode; }
    // Attribute list every context on this device is made with (null for a system device).
    const int* contextAttributes() const;
    int sampleRate() const { return m_rate; }
    // Seconds since the device opened: mixed frames / rate on a loopback device, the
    // platform clock otherwise.
    double time() const;

    // Manual loopback only: mixes `frames` stereo 16-bit frames into `out` (interleaved, may
    // be null), advances the device time, then waits until every audio thread has acted on
    // the new state. Not from an audio thread.
    void render(std::size_t frames, std::int16_t* out = nullptr);

    // Stepped only: once every audio thread has acted on what it was told, mixes from where the
    // last step ended (the first: where the device opened) to clock time `until` (10 s at most),
    // logging its levels, then waits until every audio thread has acted on the new state. Not
    // from an audio thread.
    void step(double until);

    // Wakes every audio thread waiting in a Pacer (a flag it watches has changed).
    void poke();

    // A context on this device with OpenAL's default listener and world state: one given
    // back earlier when there is one (making a context is costly: the mixer's buffers), else a
    // new one. Null when OpenAL refuses.
    ALCcontext* takeContext();
    // Gives back a context from takeContext. The caller has deleted every source it made on
    // it; it is kept for the next takeContext, or destroyed when enough are kept.
    void giveBackContext(ALCcontext* context);
    std::size_t spareContexts() const;

    // An audio thread's place in the device's rhythm. Made by the thread that starts the
    // audio thread (so a render right after the start waits for its first look), used and
    // destroyed on the audio thread.
    class Pacer {
      public:
        explicit Pacer(std::shared_ptr<AudioDevice> device);
        ~Pacer();
        Pacer(const Pacer&) = delete;
        Pacer& operator=(const Pacer&) = delete;
        // Blocks until the device has mixed more, poke() was called, or (unless manual) about
        // 10 ms have passed. Never spins.
        void wait();
        AudioDevice& device() { return *m_device; }

      private:
        std::shared_ptr<AudioDevice> m_device;
        AudioPacerSlot* m_slot;
    };

  private:
    AudioDevice() = default;
    // At exit, before the OpenAL library cleans up: a device some holder never let go of is
    // stopped and closed, so no mixing thread outlives the program's own code.
    static void closeAtExit();
    void close();
    void pumpLoop();
    void mix(std::size_t frames, std::int16_t* out);
    // With m_mutex held: waits until every audio thread waits in its Pacer having seen the
    // last mix (and, with pokes, the last poke).
    void settle(std::unique_lock<std::mutex>& lock, bool pokes);

    ALCdevice* m_device = nullptr;
    AudioOutputMode m_mode = AudioOutputMode::System;
    int m_rate = kLoopbackRate;
    double m_openedAt = 0.0;

    mutable std::mutex m_mutex;         // guards everything below
    std::condition_variable m_wake;     // waiters: a new generation or a poke
    std::condition_variable m_settled;  // render(): every slot has looked
    std::vector<AudioPacerSlot*> m_slots;
    std::uint64_t m_generation = 0;  // counts mixes
    std::uint64_t m_pokes = 0;
    std::uint64_t m_mixedFrames = 0;
    double m_steppedTo = 0.0;  // Stepped: the clock time the last step mixed up to
    bool m_stopPump = false;
    std::thread m_pump;
    mutable std::mutex m_mixMutex;  // one mix at a time; guards the spare contexts
    // A context exists on the device: a loopback device has its output format only from then
    // on, and renders silence before.
    std::atomic<bool> m_hasContext{false};
    std::vector<ALCcontext*> m_spareContexts;
    std::vector<std::int16_t> m_scratch;
    std::vector<std::int16_t> m_levelBlock;  // the pump's output while levels are logged
};

}  // namespace platform
