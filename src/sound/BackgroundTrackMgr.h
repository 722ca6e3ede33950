#pragma once
// Streams background music through one audio output queue: a list of files played in order,
// a given number of passes through the list, three rotating buffers of about 0.5 s each, and a
// new queue when the next file's format needs one.
//
// The output callback and the is-running listener run on the queue's thread (priming runs the
// callback on the caller's). One recursive lock guards the player's fields; it is never held
// while the queue is disposed of from another thread, so the queue thread can always finish.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioFile.h"
#include "platform/AudioOutputQueue.h"
#include "sound/SoundEngine.h"

using platform::AudioStreamDescription;

constexpr UInt32 kBackgroundMusicBuffers = 3;
constexpr UInt32 kMaxBufferSize = 0x10000;
constexpr UInt32 kMinBufferSize = 0x4000;

// Queue-change states when one file ends and the next begins.
enum BackgroundQueueState : int {
    kQueueStateSameBuffer = 1,
    kQueueStateNewCookie = 2,
    kQueueStateNewBuffers = 3,
    kQueueStateNewQueue = 4,
};

// Buffer byte size and packets per read for `seconds` of the format (see the .cpp for the
// clamping to 16..64 KiB).
void CalculateBytesForTime(const AudioStreamDescription& format, UInt32 maxPacketSize,
                           Float64 seconds, UInt32* outBufferSize, UInt32* outNumPackets);
// Two formats match when every field that is non-zero in both agrees (linear PCM flags are
// normalised first).
bool FormatIsEqual(const AudioStreamDescription& a, const AudioStreamDescription& b);

class BackgroundTrackMgr {
  public:
    struct BG_FileInfo {
        std::string path;
        std::unique_ptr<platform::AudioFile> file;  // open while current
        AudioStreamDescription format;
        UInt64 dataSize = 0;
        bool loadAtOnce = false;
        bool dataInQueue = false;
    };

    BackgroundTrackMgr() = default;
    ~BackgroundTrackMgr();
    BackgroundTrackMgr(const BackgroundTrackMgr&) = delete;
    BackgroundTrackMgr& operator=(const BackgroundTrackMgr&) = delete;

    OSStatus LoadTrack(const char* path, bool addToQueue, bool loadAtOnce);
    OSStatus Start();
    OSStatus Stop(bool stopAtEnd);
    OSStatus Pause();
    OSStatus Resume();
    OSStatus SetVolume(Float32 level);
    // Queue volume = level x master gain.
    OSStatus UpdateVolume();
    void SetReplayTimes(std::int32_t count);
    OSStatus GetCurrentTime(Float64& seconds);
    OSStatus GetTrackLength(Float64& seconds);
    Float64 GetSampleTime();
    OSStatus AddIsRunningListener(SoundEngineIsRunningListener listener, void* data);
    OSStatus RemoveIsRunningListener(SoundEngineIsRunningListener listener, void* data);
    OSStatus JumpToTime(Float64 seconds);
    void Teardown();

    static int GetQueueStateForNextBuffer(BG_FileInfo* current, BG_FileInfo* next);

    // State for tests.
    std::int32_t PassesPlayed() const;
    UInt32 CurrentFileIndex() const;
    std::size_t FileCount() const;
    UInt32 BufferByteSize() const;
    UInt32 PacketsPerRead() const;
    bool QueueRunning() const;
    // The queue now in use (replaced by a rebuild).
    std::shared_ptr<platform::AudioOutputQueue> Queue() const;

  private:
    OSStatus SetupQueue(BG_FileInfo* info);
    OSStatus SetupBuffers(BG_FileInfo* info);
    void AttachNewCookie(BG_FileInfo* info);
    void FillBuffer(platform::AudioOutputQueue& queue, platform::AudioQueueBuffer* buffer);
    static void QueueCallback(BackgroundTrackMgr* self, platform::AudioOutputQueue& queue,
                              platform::AudioQueueBuffer* buffer);
    static void QueueStoppedProc(void* self, platform::AudioOutputQueue& queue);

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<platform::AudioOutputQueue> m_queue;
    platform::AudioQueueBuffer* m_buffers[kBackgroundMusicBuffers] = {};
    UInt32 m_bufferByteSize = 0;
    std::int64_t m_currentPacket = 0;
    UInt32 m_packetsPerRead = 0;
    Float32 m_level = 1.0f;
    std::vector<platform::AudioPacketDescription> m_packetDescriptions;  // variable rate only
    std::vector<std::unique_ptr<BG_FileInfo>> m_files;
    UInt32 m_currentFile = 0;
    bool m_needsNewQueue = false;
    bool m_stopAtEnd = false;
    std::vector<platform::AudioQueueBuffer*> m_retiredBuffers;
    Float64 m_fileStartTime = 0.0;
    std::int32_t m_replayCount = -1;
    std::int32_t m_passesPlayed = 0;
    std::uint64_t m_packetsThisPass = 0;  // a pass that reads nothing ends the music
};
