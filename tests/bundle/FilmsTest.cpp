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

// What a pixel of a film frame shows.
enum class Shows {
    Car,     // the car's red body (not the orange or pink paints)
    Orange,  // orange paint on the floor
    Map,     // the navigation map's greens
};

bool shows(Shows what, int r, int g, int b) {
    switch (what) {
        case Shows::Car:
            return r > 80 && r * 2 > g * 5 && r * 2 > b * 5;
        case Shows::Orange:
            return r > 200 && g > 80 && g < 170 && b < 90;
        case Shows::Map:
            return g > r + 30 && g > b + 30;
    }
    return false;
}

// Pixels of frame `index` that show `what` (RGB decoded); -1 when not decoded.
int pixelsShowing(const std::string& path, int index, Shows what) {
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    int count = -1;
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
        while (count < 0 && av_read_frame(f, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(c, packet) >= 0) {
                while (count < 0 && avcodec_receive_frame(c, frame) == 0) {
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
                    count = 0;
                    for (std::size_t i = 0; i < rgb.size(); i += 3) {
                        count += shows(what, rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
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
    return count;
}

}  // namespace

// Every film is made from the driving scene and shows the bundle's red car (also on the first
// frame of a shot that jumps across the floor), the paint its tyres lay and the floors of the
// modes: the opening, the maker's ring, the media film's chase, side and high views, the
// tutorial's driving and colour parts, the colour and navigation intros, and each part of the
// full-length films.
TEST(Films, SceneFilmsShowTheCarAndWhatItPaints) {
    const struct {
        const char* film;
        int frame;
        Shows what;
        int atLeast;
    } cases[] = {{"j5_logo_opening.m4v", 60, Shows::Car, 1000},
                 {"trelklogo_fullscreen.m4v", 5, Shows::Car, 300},
                 {"trelklogo_fullscreen.m4v", 38, Shows::Orange, 3000},
                 {"qor_j5.m4v", 5, Shows::Car, 1000},
                 {"qor_j5.m4v", 40, Shows::Car, 500},
                 {"qor_j5.m4v", 70, Shows::Car, 300},
                 {"qorEN_tutorial.m4v", 45, Shows::Car, 1000},
                 {"qorDe_tutorial.m4v", 218, Shows::Car, 300},
                 {"color_ur_world.m4v", 0, Shows::Car, 400},
                 {"color_ur_world.m4v", 40, Shows::Car, 400},
                 {"traveling_j5_man.m4v", 0, Shows::Car, 800},
                 {"traveling_j5_man.m4v", 12, Shows::Map, 50000},
                 {"traveling_j5_man.m4v", 55, Shows::Orange, 800},
                 {"full_lenght_eng.m4v", 20, Shows::Car, 1000},
                 {"full_lenght_eng.m4v", 60, Shows::Car, 1000},
                 {"full_lenght_eng.m4v", 100, Shows::Car, 300},
                 {"full_lenght_eng.m4v", 140, Shows::Map, 50000},
                 {"full_lenght_ger.m4v", 130, Shows::Car, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.film) + " frame " + std::to_string(c.frame));
        EXPECT_GE(pixelsShowing(std::string(QORJ5_BUILT_BUNDLE) + "/" + c.film, c.frame, c.what),
                  c.atLeast);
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
