/*
 * Streams a list of audio files one after another through a single AudioOutputQueue, repeating the
 * list for a set number of passes. LoadTrack builds the list, and the first file of a list builds
 * the queue. Start primes buffers by calling the fill callback directly; after that the queue's
 * thread calls FillBuffer, which reads packets, moves to the next file at end of data and counts
 * passes. When the next file needs another format, FillBuffer stops the queue and QueueStoppedProc
 * rebuilds it. m_mutex guards the shared state.
 */
#include "sound/BackgroundTrackMgr.h"

#include <algorithm>

#include "kit/GCDebugLog.h"

using platform::AudioOutputQueue;
using platform::AudioQueueBuffer;

// Buffer size is packets per second times the largest packet, saturated at the UInt32 maximum and
// then held between kMinBufferSize and kMaxBufferSize. Example: 44100 Hz, 1152 frames per packet,
// 0.5 s and 1000-byte packets give about 19.14 packets and 19140 bytes, so 19 packets per read if
// 19140 is within the bounds. A zero maxPacketSize yields zero packets instead of a division by
// zero.
void CalculateBytesForTime(const AudioStreamDescription& format, UInt32 maxPacketSize,
                           Float64 seconds, UInt32* outBufferSize, UInt32* outNumPackets) {
    UInt32 size;
    if (format.framesPerPacket) {
        const Float64 packets = format.sampleRate / format.framesPerPacket * seconds;
        const Float64 bytes = packets * maxPacketSize;
        size = bytes >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(bytes);
    } else {
        size = std::max(maxPacketSize, kMaxBufferSize);
    }
    // Above the ceiling only when a single packet needs it.
    if (size > kMaxBufferSize && size > maxPacketSize) {
        size = kMaxBufferSize;
    } else if (size < kMinBufferSize) {
        size = kMinBufferSize;
    }
    *outBufferSize = size;
    *outNumPackets = maxPacketSize ? size / maxPacketSize : 0;
}

// Zero fields act as wildcards: a field differs only when both sides are nonzero and unequal.
// Flags are compared only when both IDs and both flag sets are nonzero, and by then the IDs are
// already known to be equal.
bool FormatIsEqual(const AudioStreamDescription& a, const AudioStreamDescription& b) {
    auto differs = [](auto x, auto y) { return x != 0 && y != 0 && x != y; };
    if (differs(a.sampleRate, b.sampleRate) || differs(a.formatID, b.formatID)) {
        return false;
    }
    if (a.formatID != 0 && a.formatFlags != 0 && b.formatFlags != 0 && b.formatID != 0) {
        std::uint32_t fa = a.formatFlags, fb = b.formatFlags;
        // For linear PCM, bits that cannot change the layout are cleared first. So two mono float
        // formats that differ only in the non-interleaved or signed-integer bit compare equal.
        if (a.formatID == platform::kAudioFormatLinearPCM) {
            fa &= ~platform::kLinearPCMFlagsAreAllClear;
            fb &= ~platform::kLinearPCMFlagsAreAllClear;
            if ((fa & platform::kLinearPCMFlagIsPacked) &&
                (fb & platform::kLinearPCMFlagIsPacked)) {
                fa &= ~platform::kLinearPCMFlagIsAlignedHigh;
                fb &= ~platform::kLinearPCMFlagIsAlignedHigh;
            }
            if ((fa & platform::kLinearPCMFlagIsFloat) && (fb & platform::kLinearPCMFlagIsFloat)) {
                fa &= ~platform::kLinearPCMFlagIsSignedInteger;
                fb &= ~platform::kLinearPCMFlagIsSignedInteger;
            }
            if (a.bitsPerChannel <= 8 && (fa & platform::kLinearPCMFlagIsPacked)) {
                fa &= ~platform::kLinearPCMFlagIsBigEndian;
            }
            if (b.bitsPerChannel <= 8 && (fb & platform::kLinearPCMFlagIsPacked)) {
                fb &= ~platform::kLinearPCMFlagIsBigEndian;
            }
            if (a.channelsPerFrame <= 1 && b.channelsPerFrame <= 1) {
                fa &= ~platform::kLinearPCMFlagIsNonInterleaved;
                fb &= ~platform::kLinearPCMFlagIsNonInterleaved;
            }
        }
        if (fa != fb) {
            return false;
        }
    }
    return !(differs(a.bytesPerPacket, b.bytesPerPacket) ||
             differs(a.framesPerPacket, b.framesPerPacket) ||
             differs(a.bytesPerFrame, b.bytesPerFrame) ||
             differs(a.channelsPerFrame, b.channelsPerFrame) ||
             differs(a.bitsPerChannel, b.bitsPerChannel));
}

BackgroundTrackMgr::~BackgroundTrackMgr() {
    Teardown();
}

// The file is opened before the list is touched, so a file that fails to open leaves the list and
// queue as they were.
OSStatus BackgroundTrackMgr::LoadTrack(const char* path, bool addToQueue, bool loadAtOnce) {
    auto info = std::make_unique<BG_FileInfo>();
    OSStatus result = LoadFileDataInfo(path, info->file, info->format, info->dataSize);
    if (result != 0) {
        SoundEngine_LogError("Error getting file data info", result);
        return result;
    }
    info->path = path;
    info->loadAtOnce = loadAtOnce;
    info->dataInQueue = false;

    std::shared_ptr<AudioOutputQueue> oldQueue;
    {
        std::lock_guard lock(m_mutex);
        // The old queue is moved out under the lock but disposed after release, since disposal
        // joins the queue thread, whose callbacks take this lock.
        if (!addToQueue) {
            // A new list gets a new queue.
            oldQueue = std::move(m_queue);
            m_files.clear();
            m_currentFile = 0;
            m_retiredBuffers.clear();
        }
    }
    if (oldQueue) {
        oldQueue->dispose();
    }
    std::lock_guard lock(m_mutex);
    BG_FileInfo* record = info.get();
    m_files.push_back(std::move(info));
    // Only the first file of a list builds the queue from its format; a failure removes the record
    // again.
    if (m_files.size() == 1) {
        result = SetupQueue(record);
        if (result != 0) {
            SoundEngine_LogError("Error setting up queue", result);
        }
    } else {
        record->file.reset();  // opened again when it becomes current
    }
    if (result != 0) {
        m_files.pop_back();
        return result;
    }
    return 0;
}

OSStatus BackgroundTrackMgr::SetupQueue(BG_FileInfo* info) {
    std::shared_ptr<AudioOutputQueue> queue;
    OSStatus result = AudioOutputQueue::create(
        info->format,
        [this](AudioOutputQueue& q, AudioQueueBuffer* b) { QueueCallback(this, q, b); }, queue);
    if (result != 0) {
        SoundEngine_LogError("Error creating queue", result);
        return result;
    }
    if (info->file && info->file->magicCookieSize() > 0) {
        queue->setMagicCookie(nullptr, 0);
    }
    if (info->file && info->file->channelLayoutSize() > 0) {
        queue->setChannelLayout(nullptr, 0);
    }
    // This listener turns FillBuffer's request for a new queue into a rebuilt queue. If
    // registration fails, the new queue is disposed and m_queue keeps its old value.
    result = queue->addIsRunningListener(&BackgroundTrackMgr::QueueStoppedProc, this);
    if (result != 0) {
        SoundEngine_LogError("Error adding isRunning property listener to queue", result);
        queue->dispose();
        return result;
    }
    m_queue = queue;
    m_needsNewQueue = false;
    // Effective volume is the stored level times the master volume; for example, 0.5 and 0.8 give
    // 0.4.
    return queue->setVolume(m_level * SoundEngine_GetBackgroundMusicMasterVolume());
}

OSStatus BackgroundTrackMgr::SetupBuffers(BG_FileInfo* info) {
    if (!info->file || !m_queue) {
        return platform::kAudioFileReadFailed;
    }
    const UInt32 maxPacketSize = info->file->packetSizeUpperBound();
    if (maxPacketSize == 0) {
        SoundEngine_LogError("Error getting packet upper bound size",
                             platform::kAudioFileNoSuchProperty);
        return platform::kAudioFileNoSuchProperty;
    }
    // A zero bytes-per-packet or frames-per-packet means packet sizes vary, so reads need one
    // packet description per packet.
    const bool variableRate = info->format.bytesPerPacket == 0 || info->format.framesPerPacket == 0;
    // Streamed files get half-second buffers across kBackgroundMusicBuffers slots; loadAtOnce
    // files get one buffer holding the whole file, read in one go.
    CalculateBytesForTime(info->format, maxPacketSize, 0.5, &m_bufferByteSize, &m_packetsPerRead);
    UInt32 buffers = kBackgroundMusicBuffers;
    if (info->loadAtOnce) {
        const UInt64 packets = info->file->audioDataPacketCount();
        if (packets == 0 || info->dataSize > 0x4000000) {  // a whole file of at most 64 MiB
            SoundEngine_LogError("Error getting packet count for file",
                                 platform::kAudioFileInvalid);
            return platform::kAudioFileInvalid;
        }
        m_packetsPerRead = static_cast<UInt32>(packets);
        m_bufferByteSize = static_cast<UInt32>(info->dataSize);
        buffers = 1;
    } else {
        m_packetsPerRead = m_bufferByteSize / maxPacketSize;
    }
    m_packetDescriptions.assign(variableRate ? m_packetsPerRead : 0, {});
    std::shared_ptr<AudioOutputQueue> queue = m_queue;
    // Each buffer is filled and enqueued at once through the callback, which takes m_mutex again
    // when the caller holds it. For loadAtOnce, the queued mark then lets FillBuffer replay the
    // buffer.
    for (UInt32 i = 0; i < buffers; ++i) {
        const OSStatus result = queue->allocateBuffer(m_bufferByteSize, &m_buffers[i]);
        if (result != 0) {
            SoundEngine_LogError("Error allocating buffer for queue", result);
            return result;
        }
        QueueCallback(this, *queue, m_buffers[i]);
        if (info->loadAtOnce) {
            info->dataInQueue = true;
        }
    }
    return 0;
}

void BackgroundTrackMgr::AttachNewCookie(BG_FileInfo* info) {
    if (info->file && info->file->magicCookieSize() > 0 && m_queue) {
        m_queue->setMagicCookie(nullptr, 0);
    }
}

// The next file needs a new queue when formats differ, and new buffers when one file streams and
// the other loads whole. Two streamed files need only a new cookie. Two whole files need new
// buffers only if next has more data. current's queued mark is cleared because its data is being
// replaced.
int BackgroundTrackMgr::GetQueueStateForNextBuffer(BG_FileInfo* current, BG_FileInfo* next) {
    current->dataInQueue = false;
    if (!FormatIsEqual(current->format, next->format)) {
        return kQueueStateNewQueue;
    }
    if (current->loadAtOnce != next->loadAtOnce) {
        return kQueueStateNewBuffers;
    }
    if (!current->loadAtOnce) {
        return kQueueStateNewCookie;
    }
    return next->dataSize > current->dataSize ? kQueueStateNewBuffers : kQueueStateSameBuffer;
}

void BackgroundTrackMgr::QueueCallback(BackgroundTrackMgr* self, AudioOutputQueue& queue,
                                       AudioQueueBuffer* buffer) {
    std::lock_guard lock(self->m_mutex);
    self->FillBuffer(queue, buffer);
}

// A retired buffer is freed when the queue hands it back, not refilled.
void BackgroundTrackMgr::FillBuffer(AudioOutputQueue& queue, AudioQueueBuffer* buffer) {
    auto retired = std::find(m_retiredBuffers.begin(), m_retiredBuffers.end(), buffer);
    if (retired != m_retiredBuffers.end()) {
        queue.freeBuffer(buffer);
        m_retiredBuffers.erase(retired);
        return;
    }
    if (m_files.empty() || m_currentFile >= m_files.size()) {
        return;
    }
    BG_FileInfo* current = m_files[m_currentFile].get();
    const auto* descriptions = m_packetDescriptions.empty() ? nullptr : m_packetDescriptions.data();
    const auto descriptionCount = [&](UInt32 packets) { return descriptions ? packets : 0u; };
    // A lone whole file already queued replays by enqueuing the same buffer again without reading.
    if (current->dataInQueue && m_files.size() == 1 && !m_stopAtEnd) {
        queue.enqueueBuffer(buffer, descriptionCount(m_packetsPerRead), descriptions);
        return;
    }
    for (;;) {
        if (!current->file) {
            return;
        }
        // Never more than the buffer holds (a file of another format may be current).
        const UInt32 packetBytes = std::max<UInt32>(current->file->packetSizeUpperBound(), 1);
        // Example: 19 packets per read, a 19140-byte buffer and a 2000-byte packet bound read only
        // 9 packets.
        UInt32 packets = std::min(m_packetsPerRead, buffer->capacity / packetBytes);
        UInt32 bytes = 0;
        OSStatus result = current->file->readPackets(
            m_currentPacket, packets, bytes, buffer->audioData,
            m_packetDescriptions.empty() ? nullptr : m_packetDescriptions.data());
        if (result == 0 && bytes > buffer->capacity) {
            result = platform::kAudioFileReadFailed;
        }
        if (result != 0) {
            SoundEngine_LogError("Error reading file data", result);
            queue.stop(false);  // let what is queued play out, then the queue stops
            return;
        }
        buffer->byteSize = bytes;
        if (packets > 0) {
            result = queue.enqueueBuffer(buffer, descriptionCount(packets), descriptions);
            if (result != 0) {
                SoundEngine_LogError("Error enqueuing new buffer", result);
            }
            if (current->loadAtOnce) {
                current->dataInQueue = true;
            }
            m_currentPacket += packets;
            m_packetsThisPass += packets;
            return;
        }
        // The current file is read to its end.
        m_fileStartTime += current->file->estimatedDuration();
        m_currentPacket = 0;
        UInt32 nextIndex = m_currentFile + 1;
        // Past the last file a pass ends. The queue stops after playing what is queued on
        // stopAtEnd, when passes reach m_replayCount, or when a whole pass read no packets, which
        // keeps a list of empty files from looping. A negative count is never reached by a count
        // that starts at zero and only grows.
        if (nextIndex >= m_files.size()) {
            ++m_passesPlayed;
            nextIndex = 0;
            const bool emptyPass = m_packetsThisPass == 0;
            m_packetsThisPass = 0;
            if (m_stopAtEnd || m_passesPlayed == m_replayCount || emptyPass) {
                if (const OSStatus stopped = queue.stop(false); stopped != 0) {
                    SoundEngine_LogError("Error stopping queue", stopped);
                }
                return;
            }
        }
        BG_FileInfo* next = m_files[nextIndex].get();
        const int state = GetQueueStateForNextBuffer(current, next);
        // With one file, next is current, so it stays open and is reread from packet 0; otherwise
        // the old file is closed and the next reopened.
        if (next != current) {
            current->file.reset();
            m_currentFile = nextIndex;
            result = LoadFileDataInfo(next->path.c_str(), next->file, next->format, next->dataSize);
            if (result != 0) {
                SoundEngine_LogError("Error opening file", result);
                queue.stop(false);
                return;
            }
        }
        current = next;
        // Same buffer and new cookie loop back to read the new file into this buffer. New buffers
        // retire this one and prime replacements. A new queue only sets the flag and stops;
        // QueueStoppedProc builds the replacement.
        switch (state) {
            case kQueueStateSameBuffer:
            case kQueueStateNewCookie:
                AttachNewCookie(current);
                break;
            case kQueueStateNewBuffers:
                m_retiredBuffers.push_back(buffer);
                if (SetupBuffers(current) != 0) {
                    queue.stop(false);
                    return;
                }
                break;
            default:
                m_needsNewQueue = true;
                queue.stop(false);
                return;
        }
    }
}

void BackgroundTrackMgr::QueueStoppedProc(void* data, AudioOutputQueue& queue) {
    auto* self = static_cast<BackgroundTrackMgr*>(data);
    std::lock_guard lock(self->m_mutex);
    // Ordinary stops and stale queues are ignored.
    if (queue.isRunning() || !self->m_needsNewQueue || self->m_queue.get() != &queue) {
        return;
    }
    // On this queue's own thread: it ends when this call returns.
    queue.dispose();
    self->m_queue.reset();
    self->m_retiredBuffers.clear();
    if (self->m_currentFile >= self->m_files.size()) {
        return;
    }
    // The current file was opened by FillBuffer and m_currentPacket was reset there. A failing
    // step is logged, and the rest are skipped.
    BG_FileInfo* current = self->m_files[self->m_currentFile].get();
    OSStatus result = self->SetupQueue(current);
    if (result != 0) {
        SoundEngine_LogError("Error setting up new queue", result);
        return;
    }
    result = self->SetupBuffers(current);
    if (result != 0) {
        SoundEngine_LogError("Error setting up new queue buffers", result);
        return;
    }
    result = self->m_queue->start();
    if (result != 0) {
        SoundEngine_LogError("Error starting queue", result);
    }
}

// Records the device time as the current file's start. A stopped queue is primed from packet 0,
// while a running one is only started. A priming error takes precedence over the start status.
OSStatus BackgroundTrackMgr::Start() {
    std::lock_guard lock(m_mutex);
    if (!m_queue) {
        return platform::kAudioQueueDisposed;
    }
    const bool running = m_queue->isRunning();
    m_fileStartTime = GetSampleTime();
    OSStatus result = 0;
    if (!running && m_currentFile < m_files.size()) {
        m_currentPacket = 0;
        m_packetsThisPass = 0;
        result = SetupBuffers(m_files[m_currentFile].get());
        if (result != 0) {
            debuglog("Error priming queue");
        }
    }
    m_passesPlayed = 0;
    const OSStatus started = m_queue->start();
    return result != 0 ? result : started;
}

OSStatus BackgroundTrackMgr::Stop(bool stopAtEnd) {
    std::lock_guard lock(m_mutex);
    m_fileStartTime = 0.0;
    // Stopping at the end only sets the flag, which FillBuffer honours at the end of the list;
    // otherwise a running queue stops at once.
    if (stopAtEnd) {
        m_stopAtEnd = true;
        return 0;
    }
    if (m_queue && m_queue->isRunning()) {
        return m_queue->stop(true);
    }
    return 0;
}

OSStatus BackgroundTrackMgr::Pause() {
    std::lock_guard lock(m_mutex);
    return m_queue ? m_queue->pause() : platform::kAudioQueueDisposed;
}

OSStatus BackgroundTrackMgr::Resume() {
    std::lock_guard lock(m_mutex);
    return m_queue ? m_queue->start() : platform::kAudioQueueDisposed;
}

OSStatus BackgroundTrackMgr::SetVolume(Float32 level) {
    std::lock_guard lock(m_mutex);
    m_level = level;
    return m_queue ? m_queue->setVolume(level * SoundEngine_GetBackgroundMusicMasterVolume()) : 0;
}

OSStatus BackgroundTrackMgr::UpdateVolume() {
    std::lock_guard lock(m_mutex);
    return m_queue ? m_queue->setVolume(m_level * SoundEngine_GetBackgroundMusicMasterVolume()) : 0;
}

void BackgroundTrackMgr::SetReplayTimes(std::int32_t count) {
    std::lock_guard lock(m_mutex);
    m_replayCount = count;
}

Float64 BackgroundTrackMgr::GetSampleTime() {
    std::lock_guard lock(m_mutex);
    double seconds = 0.0;
    if (m_queue) {
        m_queue->deviceTime(seconds);
    }
    return seconds;
}

OSStatus BackgroundTrackMgr::GetCurrentTime(Float64& seconds) {
    std::lock_guard lock(m_mutex);
    seconds = 0.0;
    if (!m_queue || !m_queue->isRunning()) {
        return 0;
    }
    // FillBuffer reads ahead, so m_fileStartTime can pass the device time while the previous file
    // still plays; the duration is then added. Example: a 30-second file looping alone, with start
    // moved to 30 at device time 29, gives -1 + 30 = 29.
    seconds = GetSampleTime() - m_fileStartTime;
    if (seconds < 0.0 && m_currentFile < m_files.size() && m_files[m_currentFile]->file) {
        seconds += m_files[m_currentFile]->file->estimatedDuration();
    }
    return 0;
}

OSStatus BackgroundTrackMgr::GetTrackLength(Float64& seconds) {
    std::lock_guard lock(m_mutex);
    if (m_files.empty() || m_currentFile >= m_files.size() || !m_files[m_currentFile]->file) {
        return kSoundEngineErrUnitialized;
    }
    seconds = m_files[m_currentFile]->file->estimatedDuration();
    return 0;
}

OSStatus BackgroundTrackMgr::AddIsRunningListener(SoundEngineIsRunningListener listener,
                                                  void* data) {
    // Listeners attach only to the present queue; one rebuilt by QueueStoppedProc does not carry
    // them.
    std::shared_ptr<AudioOutputQueue> queue = Queue();
    return queue ? queue->addIsRunningListener(listener, data) : platform::kAudioQueueDisposed;
}

OSStatus BackgroundTrackMgr::RemoveIsRunningListener(SoundEngineIsRunningListener listener,
                                                     void* data) {
    // Not under the lock: removal waits for a listener call in progress on the queue thread.
    std::shared_ptr<AudioOutputQueue> queue = Queue();
    return queue ? queue->removeIsRunningListener(listener, data) : platform::kAudioQueueDisposed;
}

OSStatus BackgroundTrackMgr::JumpToTime(Float64) {
    // Seeking within streamed music is not offered; the player's state stays as it is.
    return 0;
}

void BackgroundTrackMgr::Teardown() {
    std::shared_ptr<AudioOutputQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        queue = std::move(m_queue);
    }
    if (queue) {
        queue->dispose();  // joins the queue thread, which may be waiting for the lock
    }
    std::lock_guard lock(m_mutex);
    m_files.clear();
    m_packetDescriptions.clear();
    m_retiredBuffers.clear();
}

std::int32_t BackgroundTrackMgr::PassesPlayed() const {
    std::lock_guard lock(m_mutex);
    return m_passesPlayed;
}

UInt32 BackgroundTrackMgr::CurrentFileIndex() const {
    std::lock_guard lock(m_mutex);
    return m_currentFile;
}

std::size_t BackgroundTrackMgr::FileCount() const {
    std::lock_guard lock(m_mutex);
    return m_files.size();
}

UInt32 BackgroundTrackMgr::BufferByteSize() const {
    std::lock_guard lock(m_mutex);
    return m_bufferByteSize;
}

UInt32 BackgroundTrackMgr::PacketsPerRead() const {
    std::lock_guard lock(m_mutex);
    return m_packetsPerRead;
}

bool BackgroundTrackMgr::QueueRunning() const {
    std::shared_ptr<AudioOutputQueue> queue = Queue();
    return queue && queue->isRunning();
}

// A shared copy stays usable after the lock is released, even if m_queue is reset meanwhile.
std::shared_ptr<AudioOutputQueue> BackgroundTrackMgr::Queue() const {
    std::lock_guard lock(m_mutex);
    return m_queue;
}
