// The bundle's films: each has pictures and a sound track of the same length.

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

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

}  // namespace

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
