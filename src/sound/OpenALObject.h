#pragma once
// The effect engine: the output device, its context and the table of loaded effects.

#include <cstdint>
#include <memory>

#include "platform/AudioDevice.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineEffectMap.h"

typedef struct ALCcontext_struct ALCcontext;
class SoundEngineEffect;

class OpenALObject {
  public:
    explicit OpenALObject(Float32 mixerOutputRate);
    ~OpenALObject();  // Teardown
    OpenALObject(const OpenALObject&) = delete;
    OpenALObject& operator=(const OpenALObject&) = delete;

    // Opens the device, makes a context and makes it current. 0, 5 or the mixer's error.
    OSStatus Initialize();
    // Destroys every effect, the context, and lets go of the device.
    void Teardown();
    // Loads the file as a new effect; its id (never 0, never given before in this process,
    // whichever engine gave it) goes to *effectID.
    OSStatus LoadEffect(const char* path, UInt32* effectID);
    // 0 whether or not the id was loaded.
    OSStatus UnloadEffect(UInt32 effectID);
    SoundEngineEffect* GetEffect(UInt32 effectID) const { return m_effects->Get(effectID); }
    // Every effect's gain = level x effect master gain; stops at the first error.
    OSStatus SetEffectsVolume(Float32 level);
    Float32 GetEffectsLevel() const { return m_effectsLevel; }
    std::size_t EffectCount() const { return m_effects ? m_effects->size() : 0; }
    bool Initialized() const { return m_context != nullptr; }

  private:
    Float32 m_mixerOutputRate;
    Float32 m_effectsLevel = 1.0f;
    ALCcontext* m_context = nullptr;
    std::shared_ptr<platform::AudioDevice> m_device;
    std::unique_ptr<SoundEngineEffectMap> m_effects;
};
