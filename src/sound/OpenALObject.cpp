/*
 * Owns one output device, its OpenAL context and a table of loaded effects keyed by number.
 * Initialize must succeed before LoadEffect, which needs both the context and the table. Teardown
 * releases the effects first, then the context, then the device. Numbers come from one
 * process-wide counter, so a number from a destroyed instance never names an effect of a later
 * one.
 */
#include "sound/OpenALObject.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>

#include "sound/SoundEngineEffect.h"

namespace {

// Effect ids are unique for the process, not per engine: a track holding an id from an engine
// that was replaced (after a film) must never name, or unload, an effect of the new engine.
UInt32 nextEffectId() {
    // Shared by every instance; fetch_add is atomic, so concurrent loads get distinct values.
    static std::atomic<UInt32> next{1};
    UInt32 id = next.fetch_add(1);
    // After 2^32 - 1 the counter wraps to 0, which is skipped.
    while (id == 0) {  // 0 names no effect
        id = next.fetch_add(1);
    }
    return id;
}

}  // namespace

OpenALObject::OpenALObject(Float32 mixerOutputRate)
    : m_mixerOutputRate(mixerOutputRate), m_effects(std::make_unique<SoundEngineEffectMap>()) {}

OpenALObject::~OpenALObject() {
    Teardown();
}

OSStatus OpenALObject::Initialize() {
    m_device = platform::AudioDevice::acquire();
    if (!m_device) {
        return kSoundEngineErrDeviceNotFound;
    }
    ALCdevice* device = m_device->alcDevice();
    if (m_mixerOutputRate != 0.0f) {
        using MixerRateProc = ALvoid (*)(const ALdouble);
        // Looked up once per process; if the library lacks this extension, the rate is not
        // applied.
        static auto proc =
            reinterpret_cast<MixerRateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
        if (proc) {
            proc(static_cast<ALdouble>(m_mixerOutputRate));
        }
    }
    m_context = m_device->takeContext();
    if (!m_context) {
        ALCenum error = alcGetError(device);
        // Some failures record no ALC error; substituting an invalid-context code keeps a failure
        // from returning 0.
        if (error == ALC_NO_ERROR) {
            error = ALC_INVALID_CONTEXT;
        }
        SoundEngine_LogError("Error creating OpenAL context", error, true);
        return error;
    }
    alcMakeContextCurrent(m_context);
    const ALCenum error = alcGetError(device);
    if (error != ALC_NO_ERROR) {
        SoundEngine_LogError("Error setting current OpenAL context", error, true);
        return error;
    }
    return 0;
}

void OpenALObject::Teardown() {
    // Each entry is unlinked before its object is deleted. A second call, as the destructor makes
    // after an explicit one, finds everything already null.
    if (m_effects) {
        while (!m_effects->empty()) {
            const UInt32 id = m_effects->firstId();
            SoundEngineEffect* effect = m_effects->Get(id);
            m_effects->Remove(id);
            delete effect;
        }
        m_effects.reset();
    }
    if (m_context) {
        m_device->giveBackContext(m_context);  // every effect's source is gone
        m_context = nullptr;
    }
    m_device.reset();
}

OSStatus OpenALObject::LoadEffect(const char* path, UInt32* effectID) {
    if (!m_effects || !m_context) {
        return kSoundEngineErrUnitialized;
    }
    // A failed attach frees the effect here and uses up no id.
    auto effect = std::make_unique<SoundEngineEffect>(path, m_device);
    const OSStatus result = effect->AttachFilesToSource();
    if (result != 0) {
        return result;
    }
    const UInt32 id = nextEffectId();
    m_effects->Add(id, effect.release());
    *effectID = id;
    return 0;
}

OSStatus OpenALObject::UnloadEffect(UInt32 effectID) {
    if (!m_effects) {
        return 0;
    }
    SoundEngineEffect* effect = m_effects->Get(effectID);
    if (effect) {
        m_effects->Remove(effectID);
        delete effect;
    }
    return 0;
}

OSStatus OpenALObject::SetEffectsVolume(Float32 level) {
    if (!m_effects) {
        return 0;
    }
    // Example: level 0.5 with master 0.8 gives every effect gain 0.4.
    const Float32 gain = level * SoundEngine_GetSoundEffectMasterVolume();
    for (std::size_t i = 0;; ++i) {
        SoundEngineEffect* effect = m_effects->GetEffectByIndex(i);
        if (!effect) {
            break;
        }
        const OSStatus result = effect->SetGain(gain);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}
