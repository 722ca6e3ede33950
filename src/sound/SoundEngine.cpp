/*
 * Implements the flat sound-engine functions over two process-wide objects, an effect engine and a
 * music player. Each is created on demand or by SoundEngine_Initialize, and deleted by teardown.
 * Effect calls go through withEffect and music calls through withMusic. These take the engine
 * lock, map a missing object to result 1 or a missing effect to 2, and run the operation while
 * still holding the lock. The two master gains are atomics, so their getters read them without the
 * lock.
 */
#include "sound/SoundEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdio>

#include "kit/GCDebugLog.h"
#include "platform/AudioDevice.h"
#include "sound/BackgroundTrackMgr.h"
#include "sound/OpenALObject.h"
#include "sound/SoundEngineEffect.h"

namespace {

// The engine lock: guards the two pointers below, the effect table and each call into them.
// Replay threads and the music queue's thread never take it.
std::recursive_mutex& engineMutex() {
    // A function-local static is built on first use, so calls made during static initialization
    // still find it; because it is recursive, a thread that already holds it may lock it again.
    static std::recursive_mutex m;
    return m;
}

OpenALObject* sOpenALObject = nullptr;
BackgroundTrackMgr* sBackgroundTrackMgr = nullptr;
std::atomic<Float32> gSoundEffectMasterVolumeGain{1.0f};
std::atomic<Float32> gBackgroundMusicMasterVolumeGain{1.0f};

using Lock = std::lock_guard<std::recursive_mutex>;

// Runs op on the effect, or returns 1 (no engine) / 2 (no such effect).
template <typename Op>
OSStatus withEffect(UInt32 effectID, Op op) {
    Lock lock(engineMutex());
    if (!sOpenALObject) {
        return kSoundEngineErrUnitialized;
    }
    SoundEngineEffect* effect = sOpenALObject->GetEffect(effectID);
    if (!effect) {
        return kSoundEngineErrInvalidID;
    }
    // The lock is still held here, so another thread cannot unload the effect while op runs.
    return op(*effect);
}

template <typename Op>
OSStatus withMusic(Op op) {
    Lock lock(engineMutex());
    if (!sBackgroundTrackMgr) {
        return kSoundEngineErrUnitialized;
    }
    return op(*sBackgroundTrackMgr);
}

// Leaves both pointers null, so a later call sees no engine rather than a freed one.
void destroyEngine() {
    delete sOpenALObject;
    sOpenALObject = nullptr;
    delete sBackgroundTrackMgr;
    sBackgroundTrackMgr = nullptr;
}

// An engine still alive when the program ends is torn down before the OpenAL library cleans up,
// so its device closes and its threads end first.
void tearDownAtExit() {
    // Registered each time an engine object or music player is created here.
    platform::AudioDevice::setReleaseAtExit([] { SoundEngine_Teardown(); });
}

}  // namespace

void SoundEngine_LogError(const char* message, OSStatus code, bool hex) {
    char line[256];
    // snprintf cuts the output to 255 characters.
    std::snprintf(line, sizeof line, hex ? "%s: %x" : "%s: %d", message, code);
    std::string text = line;
    // Messages that carry their own line break keep it before the code.
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) {
        text.erase(at, 1);
    }
    debuglog(text);
}

OSStatus OpenFile(const char* path, std::unique_ptr<platform::AudioFile>& file) {
    // A null or empty path returns 3 without a log line; other failures are logged with the
    // service's code.
    if (!path || !*path) {
        return kSoundEngineErrFileNotFound;
    }
    const int result = platform::AudioFile::open(path, file);
    if (result != 0) {
        SoundEngine_LogError("Error opening file", result);
    }
    return result;
}

OSStatus LoadFileDataInfo(const char* path, std::unique_ptr<platform::AudioFile>& file,
                          platform::AudioStreamDescription& format, UInt64& dataSize) {
    const OSStatus result = OpenFile(path, file);
    if (result != 0) {
        return result;
    }
    // format and dataSize are written only after a successful open.
    format = file->dataFormat();
    dataSize = file->audioDataByteCount();
    return 0;
}

OSStatus SoundEngine_Initialize(Float32 mixerOutputRate) {
    Lock lock(engineMutex());
    // Any existing engine and music player are deleted first; because effect ids are process-wide,
    // ids held from the old engine find nothing in the new one.
    destroyEngine();
    sOpenALObject = new OpenALObject(mixerOutputRate);
    sBackgroundTrackMgr = new BackgroundTrackMgr();
    tearDownAtExit();
    // The object stays even when device or context setup fails; later effect loads then return 5
    // through the Initialized check.
    return sOpenALObject->Initialize();
}

OSStatus SoundEngine_Teardown() {
    Lock lock(engineMutex());
    destroyEngine();
    return 0;
}

OSStatus SoundEngine_LoadEffect(const char* path, UInt32* effectID) {
    Lock lock(engineMutex());
    if (!sOpenALObject) {
        // Created lazily without a mixer rate; this path does not create a music player.
        sOpenALObject = new OpenALObject(0.0f);
        tearDownAtExit();
        const OSStatus result = sOpenALObject->Initialize();
        if (result != 0) {
            return result;
        }
    }
    // Reached when an earlier Initialize failed and left an object without a context.
    if (!sOpenALObject->Initialized()) {
        return kSoundEngineErrDeviceNotFound;
    }
    return sOpenALObject->LoadEffect(path, effectID);
}

OSStatus SoundEngine_UnloadEffect(UInt32 effectID) {
    Lock lock(engineMutex());
    if (!sOpenALObject) {
        return kSoundEngineErrUnitialized;
    }
    // Returns 0 for any id once an engine exists.
    return sOpenALObject->UnloadEffect(effectID);
}

OSStatus SoundEngine_StartEffect(UInt32 effectID) {
    return withEffect(effectID, [](SoundEngineEffect& e) { return e.Start(); });
}

OSStatus SoundEngine_StopEffect(UInt32 effectID, bool) {
    return withEffect(effectID, [](SoundEngineEffect& e) { return e.Stop(); });
}

OSStatus SoundEngine_PauseEffect(UInt32 effectID) {
    return withEffect(effectID, [](SoundEngineEffect& e) { return e.Pause(); });
}

OSStatus SoundEngine_ResumeEffect(UInt32 effectID) {
    return withEffect(effectID, [](SoundEngineEffect& e) { return e.Resume(); });
}

OSStatus SoundEngine_SetEffectLevel(UInt32 effectID, Float32 level) {
    return withEffect(effectID, [level](SoundEngineEffect& e) {
        // The master gain is read at call time: level 0.75 with master 0.8 sets gain 0.6.
        return e.SetGain(level * gSoundEffectMasterVolumeGain.load());
    });
}

OSStatus SoundEngine_SetEffectPitch(UInt32 effectID, Float32 pitch) {
    return withEffect(effectID, [pitch](SoundEngineEffect& e) { return e.SetPitch(pitch); });
}

OSStatus SoundEngine_SetEffectReplayTimes(UInt32 effectID, std::int32_t count) {
    return withEffect(effectID, [count](SoundEngineEffect& e) {
        e.SetReplayTimes(count);
        return OSStatus{0};
    });
}

OSStatus SoundEngine_GetEffectCurState(UInt32 effectID, UInt32* state) {
    return withEffect(effectID, [state](SoundEngineEffect& e) { return e.GetState(state); });
}

OSStatus SoundEngine_GetEffectTrackLength(UInt32 effectID, Float64* seconds) {
    return withEffect(effectID, [seconds](SoundEngineEffect& e) {
        *seconds = e.GetTrackLength();
        return OSStatus{0};
    });
}

OSStatus SoundEngine_GetEffectCurTime(UInt32 effectID, Float64* seconds) {
    return withEffect(effectID, [seconds](SoundEngineEffect& e) {
        *seconds = e.GetCurTime();
        return OSStatus{0};
    });
}

OSStatus SoundEngine_EffectJumpToTime(UInt32 effectID, Float64 seconds) {
    return withEffect(effectID, [seconds](SoundEngineEffect& e) {
        e.JumpToTime(seconds);
        return OSStatus{0};
    });
}

OSStatus SoundEngine_SetListenerPosition(Float32 x, Float32 y, Float32 z) {
    Lock lock(engineMutex());
    if (!sOpenALObject) {
        return kSoundEngineErrUnitialized;
    }
    // Clears any earlier error, so the returned code belongs to the listener call alone.
    alGetError();
    alListener3f(AL_POSITION, x, y, z);
    return alGetError();
}

void SoundEngine_SetSoundEffectMasterVolume(Float32 gain) {
    Lock lock(engineMutex());
    // Stored even without an engine, so later SetEffectLevel calls pick it up.
    gSoundEffectMasterVolumeGain.store(gain);
    if (sOpenALObject) {
        sOpenALObject->SetEffectsVolume(sOpenALObject->GetEffectsLevel());
    }
}

Float32 SoundEngine_GetSoundEffectMasterVolume() {
    return gSoundEffectMasterVolumeGain.load();
}

void SoundEngine_SetBackgroundMusicMasterVolume(Float32 gain) {
    Lock lock(engineMutex());
    gBackgroundMusicMasterVolumeGain.store(gain);
    if (sBackgroundTrackMgr) {
        sBackgroundTrackMgr->UpdateVolume();
    }
}

Float32 SoundEngine_GetBackgroundMusicMasterVolume() {
    return gBackgroundMusicMasterVolumeGain.load();
}

OSStatus SoundEngine_LoadBackgroundMusicTrack(const char* path, bool addToQueue, bool loadAtOnce) {
    Lock lock(engineMutex());
    if (!sBackgroundTrackMgr) {
        // Created lazily on the first music load, independent of the effect engine.
        sBackgroundTrackMgr = new BackgroundTrackMgr();
        tearDownAtExit();
    }
    return sBackgroundTrackMgr->LoadTrack(path, addToQueue, loadAtOnce);
}

OSStatus SoundEngine_UnloadBackgroundMusicTrack() {
    Lock lock(engineMutex());
    // Deletes the whole player, not one track; music calls then return 1 until the next load or
    // Initialize.
    delete sBackgroundTrackMgr;
    sBackgroundTrackMgr = nullptr;
    return 0;
}

OSStatus SoundEngine_StartBackgroundMusic() {
    return withMusic([](BackgroundTrackMgr& m) { return m.Start(); });
}

OSStatus SoundEngine_StopBackgroundMusic(bool stopAtEnd) {
    return withMusic([stopAtEnd](BackgroundTrackMgr& m) { return m.Stop(stopAtEnd); });
}

OSStatus SoundEngine_PauseBackgroundMusic() {
    return withMusic([](BackgroundTrackMgr& m) { return m.Pause(); });
}

OSStatus SoundEngine_ResumeBackgroundMusic() {
    return withMusic([](BackgroundTrackMgr& m) { return m.Resume(); });
}

OSStatus SoundEngine_SetBackgroundMusicVolume(Float32 level) {
    return withMusic([level](BackgroundTrackMgr& m) { return m.SetVolume(level); });
}

void SoundEngine_SetBackgrounfMusicReplayTimes(std::int32_t count) {
    // Without a player, the result 1 is dropped and nothing changes.
    withMusic([count](BackgroundTrackMgr& m) {
        m.SetReplayTimes(count);
        return OSStatus{0};
    });
}

OSStatus SoundEngine_GetBackgroundMusicCurTime(Float64* seconds) {
    return withMusic([seconds](BackgroundTrackMgr& m) { return m.GetCurrentTime(*seconds); });
}

OSStatus SoundEngine_GetBackgroundMusicTrackLength(Float64* seconds) {
    return withMusic([seconds](BackgroundTrackMgr& m) { return m.GetTrackLength(*seconds); });
}

OSStatus SoundEngine_BackgroundMusicAddIsRunngingListener(SoundEngineIsRunningListener listener,
                                                          void* data) {
    // Capturing by reference is enough because the lambda runs before withMusic returns.
    return withMusic([&](BackgroundTrackMgr& m) { return m.AddIsRunningListener(listener, data); });
}

OSStatus SoundEngine_BackgroundMusicRemoveIsRunngingListener(SoundEngineIsRunningListener listener,
                                                             void* data) {
    return withMusic(
        [&](BackgroundTrackMgr& m) { return m.RemoveIsRunningListener(listener, data); });
}

OSStatus SoundEngine_BackgroundMusicJumpToTime(Float64 seconds) {
    return withMusic([seconds](BackgroundTrackMgr& m) { return m.JumpToTime(seconds); });
}

bool SoundEngine_HasEngine() {
    Lock lock(engineMutex());
    return sOpenALObject != nullptr;
}

bool SoundEngine_HasMusicPlayer() {
    Lock lock(engineMutex());
    return sBackgroundTrackMgr != nullptr;
}

std::size_t SoundEngine_EffectCount() {
    Lock lock(engineMutex());
    return sOpenALObject ? sOpenALObject->EffectCount() : 0;
}

BackgroundTrackMgr* SoundEngine_MusicPlayerForTests() {
    Lock lock(engineMutex());
    return sBackgroundTrackMgr;
}
