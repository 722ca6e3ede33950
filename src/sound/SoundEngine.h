#pragma once
// The sound engine's flat interface: sound effects held whole in OpenAL buffers (OpenALObject,
// SoundEngineEffect) and the streamed background music (BackgroundTrackMgr).
//
// Results: 0 success, 1 no engine (no music player for the music functions), 2 no such effect,
// 3 the path is not usable, 4 unsupported sample format, 5 no output device, otherwise the
// code of the mixer or the audio-file service. Every failing step writes one console line.
// All functions may be called from any thread; one engine lock guards the engine, its effect
// table and the music player pointer.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/AudioFile.h"
#include "platform/AudioFormat.h"
#include "platform/AudioOutputQueue.h"

using OSStatus = std::int32_t;
using UInt32 = std::uint32_t;
using UInt64 = std::uint64_t;
using Float32 = float;
using Float64 = double;

enum SoundEngineResult : OSStatus {
    kSoundEngineNoError = 0,
    kSoundEngineErrUnitialized = 1,
    kSoundEngineErrInvalidID = 2,
    kSoundEngineErrFileNotFound = 3,
    kSoundEngineErrInvalidFileFormat = 4,
    kSoundEngineErrDeviceNotFound = 5,
};

// OpenAL source states as reported (initial, playing, paused, stopped).
constexpr UInt32 kSoundEngineStateInitial = 0x1011;
constexpr UInt32 kSoundEngineStatePlaying = 0x1012;
constexpr UInt32 kSoundEngineStatePaused = 0x1013;
constexpr UInt32 kSoundEngineStateStopped = 0x1014;

// Effects.
OSStatus SoundEngine_Initialize(Float32 mixerOutputRate);
OSStatus SoundEngine_Teardown();
OSStatus SoundEngine_LoadEffect(const char* path, UInt32* effectID);
OSStatus SoundEngine_UnloadEffect(UInt32 effectID);
OSStatus SoundEngine_StartEffect(UInt32 effectID);
OSStatus SoundEngine_StopEffect(UInt32 effectID, bool doDecay);
OSStatus SoundEngine_PauseEffect(UInt32 effectID);
OSStatus SoundEngine_ResumeEffect(UInt32 effectID);
OSStatus SoundEngine_SetEffectLevel(UInt32 effectID, Float32 level);
OSStatus SoundEngine_SetEffectPitch(UInt32 effectID, Float32 pitch);
OSStatus SoundEngine_SetEffectReplayTimes(UInt32 effectID, std::int32_t count);
OSStatus SoundEngine_GetEffectCurState(UInt32 effectID, UInt32* state);
OSStatus SoundEngine_GetEffectTrackLength(UInt32 effectID, Float64* seconds);
OSStatus SoundEngine_GetEffectCurTime(UInt32 effectID, Float64* seconds);
OSStatus SoundEngine_EffectJumpToTime(UInt32 effectID, Float64 seconds);
OSStatus SoundEngine_SetListenerPosition(Float32 x, Float32 y, Float32 z);
void SoundEngine_SetSoundEffectMasterVolume(Float32 gain);
Float32 SoundEngine_GetSoundEffectMasterVolume();
void SoundEngine_SetBackgroundMusicMasterVolume(Float32 gain);
Float32 SoundEngine_GetBackgroundMusicMasterVolume();

// Music.
OSStatus SoundEngine_LoadBackgroundMusicTrack(const char* path, bool addToQueue, bool loadAtOnce);
OSStatus SoundEngine_UnloadBackgroundMusicTrack();
OSStatus SoundEngine_StartBackgroundMusic();
OSStatus SoundEngine_StopBackgroundMusic(bool stopAtEnd);
OSStatus SoundEngine_PauseBackgroundMusic();
OSStatus SoundEngine_ResumeBackgroundMusic();
OSStatus SoundEngine_SetBackgroundMusicVolume(Float32 level);
void SoundEngine_SetBackgrounfMusicReplayTimes(std::int32_t count);
OSStatus SoundEngine_GetBackgroundMusicCurTime(Float64* seconds);
OSStatus SoundEngine_GetBackgroundMusicTrackLength(Float64* seconds);
using SoundEngineIsRunningListener = platform::AudioOutputQueue::RunningListener;
OSStatus SoundEngine_BackgroundMusicAddIsRunngingListener(SoundEngineIsRunningListener listener,
                                                          void* data);
OSStatus SoundEngine_BackgroundMusicRemoveIsRunngingListener(SoundEngineIsRunningListener listener,
                                                             void* data);
OSStatus SoundEngine_BackgroundMusicJumpToTime(Float64 seconds);

// Shared file functions. OpenFile: 3 for an empty path, otherwise the service's status.
OSStatus OpenFile(const char* path, std::unique_ptr<platform::AudioFile>& file);
OSStatus LoadFileDataInfo(const char* path, std::unique_ptr<platform::AudioFile>& file,
                          platform::AudioStreamDescription& format, UInt64& dataSize);

// Writes "<message>: <code>" (decimal or hexadecimal) to the console log.
void SoundEngine_LogError(const char* message, OSStatus code, bool hex = false);

// Engine state for tests: whether an engine object and a music player exist, and how many
// effects the engine holds.
bool SoundEngine_HasEngine();
bool SoundEngine_HasMusicPlayer();
std::size_t SoundEngine_EffectCount();

class BackgroundTrackMgr;
// The music player, for tests that look inside it (null when there is none).
BackgroundTrackMgr* SoundEngine_MusicPlayerForTests();
