// The output queue stand-in on the manual loopback device.

#define AL_ALEXT_PROTOTYPES

#include <atomic>
#include <cstring>
#include <thread>

#include "SoundTestSupport.h"
#include "platform/AudioDevice.h"
#include "platform/AudioOutputQueue.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

using namespace soundtest;
using platform::AudioOutputQueue;
using platform::AudioQueueBuffer;

namespace {

platform::AudioStreamDescription stereo16() {
    platform::AudioStreamDescription d;
    d.sampleRate = kRate;
    d.formatID = platform::kAudioFormatLinearPCM;
    d.formatFlags = platform::kLinearPCMFlagIsSignedInteger | platform::kLinearPCMFlagIsPacked;
    d.bytesPerPacket = d.bytesPerFrame = 4;
    d.framesPerPacket = 1;
    d.channelsPerFrame = 2;
    d.bitsPerChannel = 16;
    return d;
}

class AudioOutputQueueTest : public SoundFixture {
  protected:
    struct Events {
        std::atomic<int> callbacks{0};
        std::atomic<int> runningChanges{0};
        std::atomic<int> stops{0};
        std::atomic<bool> onOtherThread{true};
        std::atomic<bool> refill{true};
        std::thread::id testThread = std::this_thread::get_id();
    };
    // 0.1 s buffers of a quiet tone; the callback refills while asked to.
    std::shared_ptr<AudioOutputQueue> makeQueue(Events& events) {
        std::shared_ptr<AudioOutputQueue> queue;
        EXPECT_EQ(AudioOutputQueue::create(
                      stereo16(),
                      [&events](AudioOutputQueue& q, AudioQueueBuffer* b) {
                          ++events.callbacks;
                          if (std::this_thread::get_id() == events.testThread) {
                              events.onOtherThread = false;
                          }
                          if (events.refill) {
                              b->byteSize = b->capacity;
                              q.enqueueBuffer(b);
                          }
                      },
                      queue),
                  platform::kAudioOK);
        queue->addIsRunningListener(&AudioOutputQueueTest::listener, &events);
        for (int i = 0; i < 3; ++i) {
            AudioQueueBuffer* b = nullptr;
            EXPECT_EQ(queue->allocateBuffer(4410 * 4, &b), platform::kAudioOK);
            std::memset(b->audioData, 0, b->capacity);
            b->byteSize = b->capacity;
            EXPECT_EQ(queue->enqueueBuffer(b), platform::kAudioOK);
        }
        return queue;
    }
    static void listener(void* data, AudioOutputQueue& queue) {
        auto* events = static_cast<Events*>(data);
        ++events->runningChanges;
        if (!queue.isRunning()) {
            ++events->stops;
        }
    }
};

TEST_F(AudioOutputQueueTest, BuffersComeBackOnTheQueueThreadAsTheyArePlayed) {
    Events events;
    auto queue = makeQueue(events);
    render(0.5);
    EXPECT_EQ(events.callbacks.load(), 0);  // not started
    EXPECT_EQ(queue->framesPlayed(), 0u);
    ASSERT_EQ(queue->start(), platform::kAudioOK);
    render(1.0);
    EXPECT_NEAR(events.callbacks.load(), 10, 1);
    EXPECT_TRUE(events.onOtherThread.load());
    EXPECT_NEAR(double(queue->framesPlayed()) / kRate, 1.0, 0.011);
    EXPECT_EQ(events.runningChanges.load(), 1);
    // Paused: nothing plays, the queue still runs.
    queue->pause();
    const auto played = queue->framesPlayed();
    render(0.5);
    EXPECT_EQ(queue->framesPlayed(), played);
    EXPECT_TRUE(queue->isRunning());
    queue->start();
    render(0.2);
    EXPECT_GT(queue->framesPlayed(), played);
    double seconds = 0;
    queue->deviceTime(seconds);
    EXPECT_NEAR(seconds, 2.2, 1e-9);
    EXPECT_EQ(queue->dispose(), platform::kAudioOK);
    EXPECT_EQ(queue->start(), platform::kAudioQueueDisposed);
}

TEST_F(AudioOutputQueueTest, StopAtTheEndPlaysWhatIsQueuedThenTellsTheListeners) {
    Events events;
    auto queue = makeQueue(events);
    queue->start();
    render(0.15);
    events.refill = false;
    queue->stop(false);
    const int callbacks = events.callbacks.load();
    render(0.1);
    EXPECT_TRUE(queue->isRunning());
    const double ended = renderUntil([&] { return !queue->isRunning(); }, 1.0);
    EXPECT_GT(ended, 0.0);
    EXPECT_LT(ended, 0.3);
    render(0.02);
    EXPECT_EQ(events.stops.load(), 1);
    EXPECT_EQ(events.callbacks.load(), callbacks);  // nothing handed back while stopping
    queue->dispose();
}

TEST_F(AudioOutputQueueTest, StopAtOnceDropsTheBuffers) {
    Events events;
    auto queue = makeQueue(events);
    queue->start();
    render(0.05);
    queue->stop(true);
    EXPECT_FALSE(queue->isRunning());
    const int callbacks = events.callbacks.load();
    const auto played = queue->framesPlayed();
    render(0.5);
    EXPECT_EQ(events.callbacks.load(), callbacks);
    EXPECT_EQ(queue->framesPlayed(), played);
    EXPECT_EQ(events.stops.load(), 1);
    queue->dispose();
}

TEST_F(AudioOutputQueueTest, RefusesWhatItCannotPlay) {
    std::shared_ptr<AudioOutputQueue> queue;
    auto floats = stereo16();
    floats.formatFlags = platform::kLinearPCMFlagIsFloat;
    floats.bitsPerChannel = 32;
    auto bigEndian = stereo16();
    bigEndian.formatFlags |= platform::kLinearPCMFlagIsBigEndian;
    auto noRate = stereo16();
    noRate.sampleRate = 0;
    for (const auto& format : {floats, bigEndian, noRate}) {
        EXPECT_EQ(AudioOutputQueue::create(format, nullptr, queue), platform::kAudioQueueBadFormat);
        EXPECT_EQ(queue, nullptr);
    }
    Events events;
    queue = makeQueue(events);
    AudioQueueBuffer* b = nullptr;
    queue->allocateBuffer(16, &b);
    b->byteSize = 0;
    EXPECT_EQ(queue->enqueueBuffer(b), platform::kAudioQueueInvalidBuffer);
    b->byteSize = 17;
    EXPECT_EQ(queue->enqueueBuffer(b), platform::kAudioQueueInvalidBuffer);
    AudioQueueBuffer foreign;
    EXPECT_EQ(queue->enqueueBuffer(&foreign), platform::kAudioQueueInvalidBuffer);
    EXPECT_EQ(queue->freeBuffer(b), platform::kAudioOK);
    queue->dispose();
}

// Contexts are costly to make (the mixer's buffers): one given back is the next one taken, with
// OpenAL's default listener and world state, whatever its last holder left.
TEST_F(AudioOutputQueueTest, AGivenBackContextIsReusedWithDefaultState) {
    auto device = platform::AudioDevice::acquire();
    ASSERT_TRUE(device);
    ALCcontext* first = device->takeContext();
    ASSERT_NE(first, nullptr);
    ALCcontext* previous = alcGetThreadContext();
    alcSetThreadContext(first);
    alListener3f(AL_POSITION, 5.0f, 6.0f, 7.0f);
    alListenerf(AL_GAIN, 0.25f);
    alDistanceModel(AL_NONE);
    alDopplerFactor(3.0f);
    alcSetThreadContext(previous);
    device->giveBackContext(first);
    EXPECT_EQ(device->spareContexts(), 1u);

    ALCcontext* again = device->takeContext();
    EXPECT_EQ(again, first);
    EXPECT_EQ(device->spareContexts(), 0u);
    alcSetThreadContext(again);
    ALfloat x = -1, y = -1, z = -1, gain = -1;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 1.0f);
    alcSetThreadContext(previous);

    // A queue takes the spare one too, and gives it back when it goes.
    device->giveBackContext(again);
    Events events;
    auto queue = makeQueue(events);
    EXPECT_EQ(device->spareContexts(), 0u);
    queue->dispose();
    queue.reset();
    EXPECT_EQ(device->spareContexts(), 1u);

    // One is kept; the rest are destroyed.
    std::vector<ALCcontext*> taken;
    for (int i = 0; i < 3; ++i) {
        taken.push_back(device->takeContext());
        ASSERT_NE(taken.back(), nullptr);
    }
    for (ALCcontext* context : taken) {
        device->giveBackContext(context);
    }
    EXPECT_EQ(device->spareContexts(), 1u);
}

}  // namespace
