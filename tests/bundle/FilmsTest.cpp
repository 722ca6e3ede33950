// The bundle's films: each has pictures and a sound track of the same length.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <vector>

#include <string>

#include "RequiredFiles.h"

namespace {

struct Streams {
    double video = -1, audio = -1;  // seconds
    int audioRate = 0;
};

Streams probe(const std::string& path) {
    Streams s;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) {
        return s;
    }
    if (avformat_find_stream_info(f, nullptr) >= 0) {
        for (unsigned i = 0; i < f->nb_streams; ++i) {
            const AVStream* st = f->streams[i];
            const double seconds = double(st->duration) * av_q2d(st->time_base);
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                s.video = seconds;
            } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                s.audio = seconds;
                s.audioRate = st->codecpar->sample_rate;
            }
        }
    }
    avformat_close_input(&f);
    return s;
}

// Pixels of frame `index` that are the car's red paint (RGB decoded); -1 when not decoded.
int redPixels(const std::string& path, int index) {
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    int red = -1;
    const AVCodec* codec = nullptr;
    AVCodecContext* c = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int stream = avformat_find_stream_info(f, nullptr) < 0
                           ? -1
                           : av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream >= 0 && (c = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(c, f->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(c, codec, nullptr) >= 0) {
        int n = 0;
        while (red < 0 && av_read_frame(f, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(c, packet) >= 0) {
                while (red < 0 && avcodec_receive_frame(c, frame) == 0) {
                    if (n++ != index) {
                        continue;
                    }
                    const int w = frame->width, h = frame->height;
                    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
                    SwsContext* sws = sws_getContext(w, h, AVPixelFormat(frame->format), w, h,
                                                     AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                                     nullptr, nullptr);
                    std::uint8_t* dst[1] = {rgb.data()};
                    const int stride[1] = {w * 3};
                    sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
                    sws_freeContext(sws);
                    red = 0;
                    for (std::size_t i = 0; i < rgb.size(); i += 3) {
                        red += rgb[i] > rgb[i + 1] + 60 && rgb[i] > rgb[i + 2] + 60 ? 1 : 0;
                    }
                }
            }
            av_packet_unref(packet);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&f);
    return red;
}

}  // namespace

// The films made from the driving scene show the bundle's red car: the opening, the media
// film's chase, side and high views, the tutorial's driving and colour parts.
TEST(Films, SceneFilmsShowTheCar) {
    const struct {
        const char* film;
        int frame, atLeast;
    } cases[] = {{"j5_logo_opening.m4v", 60, 1000}, {"qor_j5.m4v", 5, 1000},
                 {"qor_j5.m4v", 40, 500}, {"qor_j5.m4v", 70, 300},
                 {"qorEN_tutorial.m4v", 45, 1000}, {"qorDe_tutorial.m4v", 218, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.film) + " frame " + std::to_string(c.frame));
        EXPECT_GE(redPixels(std::string(QORJ5_BUILT_BUNDLE) + "/" + c.film, c.frame), c.atLeast);
    }
}

TEST(Films, EveryFilmHasASoundTrackAsLongAsItsPictures) {
    int films = 0;
    for (const std::string& name : bundle::requiredBundleFiles()) {
        if (!name.ends_with(".m4v")) {
            continue;
        }
        ++films;
        SCOPED_TRACE(name);
        const Streams s = probe(std::string(QORJ5_BUILT_BUNDLE) + "/" + name);
        EXPECT_GT(s.video, 1.0);
        EXPECT_NEAR(s.audio, s.video, 0.1);
        EXPECT_EQ(s.audioRate, 22050);
    }
    EXPECT_EQ(films, 9);
}
