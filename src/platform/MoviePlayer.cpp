#include "platform/MoviePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Application.h"
#include "platform/AudioOutputQueue.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ReadBounds.h"
#include "platform/View.h"

namespace platform {
namespace {

constexpr int kWidth = 480;  // landscape points
constexpr int kHeight = 320;

std::mutex g_factoryMutex;
MoviePlayerFactory g_factory;
std::mutex g_gainMutex;
std::function<float()> g_gain;

// Films are MP4 files of MPEG-4 video and MP2 sound, as the bundle tool writes them; anything
// else is a film that cannot be played. The container tells MPEG audio as MP3.
constexpr const char* kFilmContainer = "mp4";
constexpr const char* kFilmCodecs = "mpeg4,mp2,mp2float,mp3,mp3float";
// What the demuxer may read before the film starts: the bundle's films need a few packets.
constexpr std::int64_t kProbeBytes = 1 << 20;
constexpr std::int64_t kProbeMicroseconds = 2'000'000;
constexpr int kProbeFrames = 10;
constexpr int kMaxStreams = 4;

// Every file a demuxer asks to open besides the film (a playlist's entries, a reference of the
// container) is refused.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// A film file opened within its bound and read by the demuxer through this input: the demuxer
// never opens the path itself (a FIFO would hold it), opens nothing else, and never reads past
// the bound (a file that grows while played). The demuxer must be closed before its input goes.
class FilmInput {
  public:
    FilmInput() = default;
    FilmInput(const FilmInput&) = delete;
    FilmInput& operator=(const FilmInput&) = delete;
    ~FilmInput() {
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // A demuxer on the file, or null: `why` then says why the file cannot be read, or stays
    // empty when the decoder cannot make a film of it.
    AVFormatContext* open(const std::string& path, std::string& why) {
        ReadFailure failure;
        m_fd = openFileForReading(path, bounds::kFilm, &failure);
        if (m_fd < 0) {
            why = failure.reason;
            return nullptr;
        }
        constexpr int kBuffer = 32768;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        m_io = buffer ? avio_alloc_context(buffer, kBuffer, 0, this, &FilmInput::read, nullptr,
                                           &FilmInput::seek)
                      : nullptr;
        AVFormatContext* format = m_io ? avformat_alloc_context() : nullptr;
        if (!format) {
            av_free(buffer);  // null when it went with the context
            return nullptr;
        }
        format->pb = m_io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* container = av_find_input_format(kFilmContainer);
        format->format_whitelist = container ? av_strdup(container->name) : nullptr;
        format->protocol_whitelist = av_strdup("");
        format->codec_whitelist = av_strdup(kFilmCodecs);
        format->io_open = &refuseNestedOpen;
        format->probesize = kProbeBytes;
        format->max_analyze_duration = kProbeMicroseconds;
        format->fps_probe_size = kProbeFrames;
        format->max_streams = kMaxStreams;
        format->interrupt_callback = {&FilmInput::interrupted, nullptr};
        if (!container || !format->format_whitelist || !format->protocol_whitelist ||
            !format->codec_whitelist) {
            avformat_free_context(format);
            return nullptr;
        }
        if (avformat_open_input(&format, path.c_str(), container, nullptr) < 0) {
            return nullptr;  // the context is freed by the failed open
        }
        return format;
    }

  private:
    // A quit ends the opening and every read.
    static int interrupted(void*) { return quitRequested() ? 1 : 0; }

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* in = static_cast<FilmInput*>(opaque);
        if (interrupted(nullptr)) {
            return AVERROR_EXIT;
        }
        const std::uint64_t left =
            in->m_at < bounds::kFilm.maxBytes ? bounds::kFilm.maxBytes - in->m_at : 0;
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(size, 0)), left));
        if (want == 0) {
            return AVERROR_EOF;
        }
        ssize_t n;
        do {
            n = ::read(in->m_fd, buffer, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return AVERROR(errno);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        in->m_at += static_cast<std::uint64_t>(n);
        return static_cast<int>(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* in = static_cast<FilmInput*>(opaque);
        if (whence == AVSEEK_SIZE) {
            struct stat info;
            if (::fstat(in->m_fd, &info) != 0) {
                return AVERROR(errno);
            }
            return std::min<std::int64_t>(info.st_size,
                                          static_cast<std::int64_t>(bounds::kFilm.maxBytes));
        }
        const off_t at = ::lseek(in->m_fd, offset, whence & ~AVSEEK_FORCE);
        if (at < 0) {
            return AVERROR(errno);
        }
        in->m_at = static_cast<std::uint64_t>(at);
        return at;
    }

    int m_fd = -1;
    std::uint64_t m_at = 0;
    AVIOContext* m_io = nullptr;
};

// The film's sound track, decoded by a demuxer of its own: the output queue's thread asks it for
// 16-bit interleaved samples (at most two channels) while the main thread shows the pictures.
class FilmSound {
  public:
    ~FilmSound() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        if (m_format) {
            avformat_close_input(&m_format);
        }
    }

    // Null when the file has no sound stream that can be decoded.
    static std::shared_ptr<FilmSound> open(const std::string& path) {
        auto s = std::make_shared<FilmSound>();
        std::string why;
        s->m_format = s->m_input.open(path, why);
        if (!s->m_format) {
            return nullptr;
        }
        const AVCodec* codec = nullptr;
        if (avformat_find_stream_info(s->m_format, nullptr) < 0 ||
            (s->m_stream = av_find_best_stream(s->m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec,
                                               0)) < 0 ||
            !codec) {
            return nullptr;
        }
        s->m_codec = avcodec_alloc_context3(codec);
        if (!s->m_codec || !(s->m_codec->codec_whitelist = av_strdup(kFilmCodecs)) ||
            avcodec_parameters_to_context(s->m_codec,
                                          s->m_format->streams[s->m_stream]->codecpar) < 0 ||
            avcodec_open2(s->m_codec, codec, nullptr) < 0) {
            log("movie player: cannot decode the sound of " + path + ": the film plays silent");
            return nullptr;
        }
        s->m_channels = std::clamp(s->m_codec->ch_layout.nb_channels, 0, 2);
        s->m_rate = s->m_codec->sample_rate;
        s->m_frame = av_frame_alloc();
        s->m_packet = av_packet_alloc();
        if (s->m_channels < 1 || s->m_rate < 1000 || s->m_rate > 192000 || !s->m_frame ||
            !s->m_packet) {
            return nullptr;
        }
        return s;
    }

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }

    // Fills the buffer with the next samples; false (nothing filled) at the end of the sound.
    bool fill(AudioQueueBuffer& buffer) {
        std::lock_guard lock(m_mutex);
        const std::size_t want = buffer.capacity / sizeof(std::int16_t);
        while (m_pending.size() - m_used < want && decode()) {
        }
        const std::size_t n = std::min(want, m_pending.size() - m_used) / std::size_t(m_channels) *
                              std::size_t(m_channels);
        if (n == 0) {
            return false;
        }
        std::memcpy(buffer.audioData, m_pending.data() + m_used, n * sizeof(std::int16_t));
        buffer.byteSize = static_cast<std::uint32_t>(n * sizeof(std::int16_t));
        m_used += n;
        if (m_used == m_pending.size()) {
            m_pending.clear();
            m_used = 0;
        }
        return true;
    }

  private:
    // Decodes one more frame onto m_pending; false at the end or on an error.
    bool decode() {
        for (;;) {
            const int r = avcodec_receive_frame(m_codec, m_frame);
            if (r == 0) {
                append();
                return true;
            }
            if (r != AVERROR(EAGAIN) || m_drained) {
                return false;
            }
            if (av_read_frame(m_format, m_packet) < 0) {
                avcodec_send_packet(m_codec, nullptr);
                m_drained = true;
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                avcodec_send_packet(m_codec, m_packet);
            }
            av_packet_unref(m_packet);
        }
    }

    // The frame's samples as 16-bit, interleaved, first m_channels channels.
    void append() {
        const auto format = AVSampleFormat(m_frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int have = m_frame->ch_layout.nb_channels;
        if (have < m_channels) {
            return;
        }
        for (int i = 0; i < m_frame->nb_samples; ++i) {
            for (int c = 0; c < m_channels; ++c) {
                const int plane = planar ? c : 0;
                const int index = planar ? i : i * have + c;
                const std::uint8_t* data = m_frame->extended_data[plane];
                double v = 0.0;
                switch (av_get_packed_sample_fmt(format)) {
                    case AV_SAMPLE_FMT_U8:
                        v = (data[index] - 128) / 128.0;
                        break;
                    case AV_SAMPLE_FMT_S16:
                        v = reinterpret_cast<const std::int16_t*>(data)[index] / 32768.0;
                        break;
                    case AV_SAMPLE_FMT_S32:
                        v = reinterpret_cast<const std::int32_t*>(data)[index] / 2147483648.0;
                        break;
                    case AV_SAMPLE_FMT_FLT:
                        v = reinterpret_cast<const float*>(data)[index];
                        break;
                    case AV_SAMPLE_FMT_DBL:
                        v = reinterpret_cast<const double*>(data)[index];
                        break;
                    default:
                        break;
                }
                m_pending.push_back(
                    static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
            }
        }
    }

    std::mutex m_mutex;  // the output queue's thread fills, the main thread primes
    FilmInput m_input;  // outlives the demuxer: declared before it
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_stream = -1;
    int m_channels = 0;
    int m_rate = 0;
    bool m_drained = false;
    std::vector<std::int16_t> m_pending;
    std::size_t m_used = 0;
};

class DecodingMoviePlayer : public MoviePlayer,
                            public ViewDelegate,
                            public std::enable_shared_from_this<DecodingMoviePlayer> {
  public:
    explicit DecodingMoviePlayer(std::string path) : m_path(std::move(path)) {}
    ~DecodingMoviePlayer() override {
        if (m_sound) {
            m_sound->dispose();
        }
        close();
    }

    void setScalingMode(int mode) override { m_scaling = mode; }
    void setMovieControlMode(int mode) override { m_control = mode; }
    void setVolume(float volume) override {
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        applyVolume();
    }
    void setFinishedHandler(std::function<void()> handler) override {
        m_handler = std::move(handler);
    }
    bool isPlaying() const override { return m_playing; }

    void play() override {
        if (m_playing || m_finished) {
            return;
        }
        if (!open()) {
            finish();
            return;
        }
        m_playing = true;
        m_start = clock().now();
        if (Display::initialized()) {
            // A landscape picture over the portrait root, turned as the game's own views are.
            const float w = 320, h = 480;
            m_view = std::make_shared<ImageView>();
            m_view->setFrame({-(h - w) / 2.0f, (h - w) / 2.0f, h, w});
            m_view->setTransform({0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f});
            Rect turned = m_view->frame();
            m_view->setTransform({0.0f, 1.0f, -1.0f, 0.0f, -turned.y, turned.x});
            m_view->setBackgroundColor({0, 0, 0, 1});
            m_view->setOpaque(true);
            m_view->setDelegate(this);
            Display::instance().rootView()->addSubview(m_view);
        }
        startSound();
        tick();
    }

    void stop() override { finish(); }

    // A tap on the film ends it.
    void viewTouchesEnded(View&, const TouchSet&, const TouchEventInfo&) override { finish(); }

  private:
    bool open() {
        m_input = std::make_unique<FilmInput>();
        std::string why;
        m_format = m_input->open(m_path, why);
        if (!m_format) {
            log("movie player: cannot open " + m_path + (why.empty() ? "" : " (" + why + ")") +
                ": counts as finished");
            return false;
        }
        if (avformat_find_stream_info(m_format, nullptr) < 0) {
            log("movie player: no streams in " + m_path + ": counts as finished");
            return false;
        }
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec) {
            log("movie player: no video in " + m_path + ": counts as finished");
            return false;
        }
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || !(m_codec->codec_whitelist = av_strdup(kFilmCodecs)) ||
            avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar) < 0 ||
            avcodec_open2(m_codec, codec, nullptr) < 0) {
            log("movie player: cannot decode " + m_path + ": counts as finished");
            return false;
        }
        m_timeBase = av_q2d(m_format->streams[m_stream]->time_base);
        AVRational rate = av_guess_frame_rate(m_format, m_format->streams[m_stream], nullptr);
        m_interval = rate.num > 0 && rate.den > 0 ? std::clamp(av_q2d(av_inv_q(rate)), 0.01, 0.2)
                                                  : 1.0 / 25.0;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        return m_frame && m_packet;
    }

    // Decodes the next frame into m_frame; false at the end or on an error.
    bool decodeNext() {
        for (;;) {
            int r = avcodec_receive_frame(m_codec, m_frame);
            if (r == 0) {
                return true;
            }
            if (r != AVERROR(EAGAIN) || m_drained) {
                return false;
            }
            r = av_read_frame(m_format, m_packet);
            if (r < 0) {
                avcodec_send_packet(m_codec, nullptr);  // drain
                m_drained = true;
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                avcodec_send_packet(m_codec, m_packet);
            }
            av_packet_unref(m_packet);
        }
    }

    void show() {
        if (m_scaling == ScalingAspectFill && m_frame->width > 0 && m_frame->height > 0) {
            // Crop the longer side so that the picture fills 480 x 320 without distortion.
            const double want = double(kWidth) / kHeight;
            const double have = double(m_frame->width) / m_frame->height;
            if (have > want) {
                int keep = int(m_frame->height * want);
                m_frame->crop_left = (m_frame->width - keep) / 2;
                m_frame->crop_right = m_frame->width - keep - m_frame->crop_left;
            } else if (have < want) {
                int keep = int(m_frame->width / want);
                m_frame->crop_top = (m_frame->height - keep) / 2;
                m_frame->crop_bottom = m_frame->height - keep - m_frame->crop_top;
            }
            av_frame_apply_cropping(m_frame, AV_FRAME_CROP_UNALIGNED);
        }
        m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                     AVPixelFormat(m_frame->format), kWidth, kHeight,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws || !m_view) {
            return;
        }
        auto picture = std::make_shared<Image>(kWidth, kHeight);
        std::uint8_t* dst[4] = {picture->pixels.data(), nullptr, nullptr, nullptr};
        int stride[4] = {kWidth * 4, 0, 0, 0};
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, stride);
        m_view->setContents(std::move(picture));
    }

    // The sound track on an output queue of its own, primed with three buffers of 0.1 s.
    void startSound() {
        auto sound = FilmSound::open(m_path);
        if (!sound) {
            return;
        }
        AudioStreamDescription format;
        format.sampleRate = sound->rate();
        format.formatID = kAudioFormatLinearPCM;
        format.formatFlags = kLinearPCMFlagIsSignedInteger | kLinearPCMFlagIsPacked;
        format.channelsPerFrame = std::uint32_t(sound->channels());
        format.bitsPerChannel = 16;
        format.bytesPerFrame = format.channelsPerFrame * 2;
        format.framesPerPacket = 1;
        format.bytesPerPacket = format.bytesPerFrame;
        auto refill = [sound](AudioOutputQueue& queue, AudioQueueBuffer* buffer) {
            if (sound->fill(*buffer)) {
                queue.enqueueBuffer(buffer);
            } else {
                queue.stop(false);  // the rest plays out
            }
        };
        std::shared_ptr<AudioOutputQueue> queue;
        if (AudioOutputQueue::create(format, refill, queue) != kAudioOK) {
            log("movie player: no sound output for " + m_path + ": the film plays silent");
            return;
        }
        const auto bytes = std::uint32_t(sound->rate() / 10) * format.bytesPerFrame;
        for (int i = 0; i < 3; ++i) {
            AudioQueueBuffer* buffer = nullptr;
            if (queue->allocateBuffer(bytes, &buffer) != kAudioOK || !sound->fill(*buffer)) {
                break;
            }
            queue->enqueueBuffer(buffer);
        }
        m_sound = std::move(queue);
        applyVolume();
        m_sound->start();
    }

    void applyVolume() {
        if (m_sound) {
            m_sound->setVolume(m_volume * movieSoundGain());
        }
    }

    // Shows the frame due now and plans the next tick; the end of the film finishes it.
    void tick() {
        if (!m_playing) {
            return;
        }
        applyVolume();  // the sound layer's master and mute may have changed
        const double elapsed = clock().now() - m_start;
        bool shown = false;
        for (;;) {
            if (!m_pending) {
                if (!decodeNext()) {
                    if (!shown) {
                        finish();
                        return;
                    }
                    break;
                }
                m_pending = true;
            }
            const double pts = m_frame->best_effort_timestamp == AV_NOPTS_VALUE
                                   ? m_lastPts + m_interval
                                   : double(m_frame->best_effort_timestamp) * m_timeBase;
            if (pts > elapsed + m_interval / 2 && (shown || m_shownAny)) {
                break;  // not due yet
            }
            m_lastPts = pts;
            show();
            m_pending = false;
            shown = m_shownAny = true;
            if (pts >= elapsed - m_interval) {
                break;
            }
        }
        std::weak_ptr<DecodingMoviePlayer> self = weak_from_this();
        m_timer = MainQueue::shared().postAfter(m_interval, [self] {
            if (auto p = self.lock()) {
                p->m_timer = 0;
                p->tick();
            }
        });
    }

    void finish() {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_playing = false;
        if (m_timer) {
            MainQueue::shared().cancelTimer(m_timer);
            m_timer = 0;
        }
        if (m_view) {
            m_view->setDelegate(nullptr);
            m_view->removeFromSuperview();
            m_view.reset();
        }
        if (m_sound) {
            m_sound->dispose();
            m_sound.reset();
        }
        close();
        // The notice comes from the main loop, never from inside play() or stop().
        auto handler = m_handler;
        MainQueue::shared().post([handler] {
            if (handler) {
                handler();
            }
        });
    }

    void close() {
        if (m_sws) {
            sws_freeContext(m_sws);
            m_sws = nullptr;
        }
        if (m_frame) {
            av_frame_free(&m_frame);
        }
        if (m_packet) {
            av_packet_free(&m_packet);
        }
        if (m_codec) {
            avcodec_free_context(&m_codec);
        }
        if (m_format) {
            avformat_close_input(&m_format);
        }
        m_input.reset();
    }

    std::string m_path;
    int m_scaling = ScalingAspectFit;
    int m_control = ControlDefault;
    float m_volume = 1.0f;
    std::shared_ptr<AudioOutputQueue> m_sound;
    std::function<void()> m_handler;
    bool m_playing = false;
    bool m_finished = false;
    double m_start = 0;
    double m_interval = 1.0 / 25.0;
    double m_timeBase = 0;
    double m_lastPts = 0;
    bool m_pending = false;
    bool m_shownAny = false;
    bool m_drained = false;
    std::uint64_t m_timer = 0;
    std::shared_ptr<ImageView> m_view;
    std::unique_ptr<FilmInput> m_input;  // outlives the demuxer: declared before it
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    int m_stream = -1;
};

}  // namespace

std::shared_ptr<MoviePlayer> makeMoviePlayer(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        if (g_factory) {
            if (auto player = g_factory(path)) {
                return player;
            }
        }
    }
    return std::make_shared<DecodingMoviePlayer>(path);
}

void setMoviePlayerFactory(MoviePlayerFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

void setMovieSoundGain(std::function<float()> gain) {
    std::lock_guard<std::mutex> lock(g_gainMutex);
    g_gain = std::move(gain);
}

float movieSoundGain() {
    std::lock_guard<std::mutex> lock(g_gainMutex);
    return g_gain ? std::clamp(g_gain(), 0.0f, 1.0f) : 1.0f;
}

}  // namespace platform
