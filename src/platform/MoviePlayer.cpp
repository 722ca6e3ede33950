#include "platform/MoviePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/View.h"

namespace platform {
namespace {

constexpr int kWidth = 480;  // landscape points
constexpr int kHeight = 320;

std::mutex g_factoryMutex;
MoviePlayerFactory g_factory;

class DecodingMoviePlayer : public MoviePlayer,
                            public ViewDelegate,
                            public std::enable_shared_from_this<DecodingMoviePlayer> {
  public:
    explicit DecodingMoviePlayer(std::string path) : m_path(std::move(path)) {}
    ~DecodingMoviePlayer() override { close(); }

    void setScalingMode(int mode) override { m_scaling = mode; }
    void setMovieControlMode(int mode) override { m_control = mode; }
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
        tick();
    }

    void stop() override { finish(); }

    // A tap on the film ends it.
    void viewTouchesEnded(View&, const TouchSet&, const TouchEventInfo&) override { finish(); }

  private:
    bool open() {
        if (avformat_open_input(&m_format, m_path.c_str(), nullptr, nullptr) < 0) {
            log("movie player: cannot open " + m_path + ": counts as finished");
            m_format = nullptr;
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
        if (!m_codec ||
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

    // Shows the frame due now and plans the next tick; the end of the film finishes it.
    void tick() {
        if (!m_playing) {
            return;
        }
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
    }

    std::string m_path;
    int m_scaling = ScalingAspectFit;
    int m_control = ControlDefault;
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

}  // namespace platform
