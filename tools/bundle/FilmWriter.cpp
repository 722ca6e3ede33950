#include "FilmWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "BundleOutput.h"
#include "platform/Files.h"

namespace bundle {
namespace {

struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    bool headerWritten = false;
    ~Encoder() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
    // Sends a frame (or null to flush) and writes every packet that comes out.
    bool send(AVFrame* f) {
        if (avcodec_send_frame(codec, f) < 0) {
            return false;
        }
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }
};

}  // namespace

bool writeFilm(const std::string& path, const FilmRecipe& recipe, std::string* error) {
    if (recipe.width <= 0 || recipe.height <= 0 || recipe.fps <= 0 || recipe.frames <= 0 ||
        !recipe.paint) {
        *error = "bad film size";
        return false;
    }
    Encoder e;
    if (avformat_alloc_output_context2(&e.format, nullptr, "mp4", path.c_str()) < 0 || !e.format) {
        *error = "no MP4 muxer";
        return false;
    }
    e.format->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) {
        *error = "no MPEG-4 encoder";
        return false;
    }
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(codec);
    if (!e.stream || !e.codec) {
        *error = "out of memory";
        return false;
    }
    e.codec->width = recipe.width;
    e.codec->height = recipe.height;
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->time_base = AVRational{1, recipe.fps};
    e.codec->framerate = AVRational{recipe.fps, 1};
    e.codec->gop_size = recipe.fps;
    e.codec->bit_rate = 800000;
    e.codec->thread_count = 1;
    e.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) {
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(e.codec, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0) {
        *error = "cannot open the MPEG-4 encoder";
        return false;
    }
    e.stream->time_base = e.codec->time_base;
    if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        *error = "cannot write " + path;
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "+bitexact", 0);
    const int header = avformat_write_header(e.format, &options);
    av_dict_free(&options);
    if (header < 0) {
        *error = "cannot write the film header";
        return false;
    }
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    e.sws =
        sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGBA, recipe.width, recipe.height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!e.frame || !e.packet || !e.sws) {
        *error = "out of memory";
        return false;
    }
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = recipe.width;
    e.frame->height = recipe.height;
    if (av_frame_get_buffer(e.frame, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    platform::Image picture(recipe.width, recipe.height);
    for (int i = 0; i < recipe.frames; ++i) {
        picture.fill(0, 0, 0, 255);
        recipe.paint(i, picture);
        if (av_frame_make_writable(e.frame) < 0) {
            *error = "frame buffer busy";
            return false;
        }
        const std::uint8_t* src[1] = {picture.pixels.data()};
        const int stride[1] = {recipe.width * 4};
        sws_scale(e.sws, src, stride, 0, recipe.height, e.frame->data, e.frame->linesize);
        e.frame->pts = i;
        if (!e.send(e.frame)) {
            *error = "encoding failed at frame " + std::to_string(i);
            return false;
        }
    }
    if (!e.send(nullptr) || av_write_trailer(e.format) < 0) {
        *error = "cannot finish the film";
        return false;
    }
    return true;
}

namespace {

using platform::Image;

void fillRect(Image& p, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            std::uint8_t* d = p.at(x, y);
            d[0] = r, d[1] = g, d[2] = b, d[3] = 255;
        }
    }
}

void fillDisc(Image& p, float cx, float cy, float radius, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
    for (int y = std::max(0, int(cy - radius)); y < std::min(p.height, int(cy + radius) + 1); ++y) {
        for (int x = std::max(0, int(cx - radius)); x < std::min(p.width, int(cx + radius) + 1);
             ++x) {
            if (std::hypot(x - cx, y - cy) <= radius) {
                std::uint8_t* d = p.at(x, y);
                d[0] = r, d[1] = g, d[2] = b, d[3] = 255;
            }
        }
    }
}

// A red car crossing a road under a sky that brightens.
void paintOpening(int i, Image& p) {
    const float t = float(i) / 39.0f;
    for (int y = 0; y < p.height; ++y) {
        const float k = float(y) / float(p.height);
        const auto sky = static_cast<std::uint8_t>(90 + 120 * t * (1 - k));
        fillRect(p, 0, y, p.width, y + 1, sky / 2, sky,
                 static_cast<std::uint8_t>(std::min(255, sky + 40)));
    }
    fillRect(p, 0, 230, p.width, p.height, 45, 48, 58);
    for (int x = -40 + (i * 12) % 80; x < p.width; x += 80) {
        fillRect(p, x, 268, x + 40, 274, 235, 235, 235);
    }
    const int carX = int(-180 + t * 560);
    fillRect(p, carX, 180, carX + 170, 226, 214, 30, 36);
    fillRect(p, carX + 40, 156, carX + 120, 184, 214, 30, 36);
    fillRect(p, carX + 52, 162, carX + 112, 180, 30, 34, 48);
    fillDisc(p, carX + 38, 228, 22, 20, 20, 24);
    fillDisc(p, carX + 132, 228, 22, 20, 20, 24);
    fillDisc(p, carX + 38, 228, 9, 200, 204, 212);
    fillDisc(p, carX + 132, 228, 9, 200, 204, 212);
}

// The maker's mark: a ring that grows around an orange square on a dark ground.
void paintLogo(int i, Image& p) {
    fillRect(p, 0, 0, p.width, p.height, 18, 20, 28);
    const float t = float(i) / 39.0f;
    const float outer = 40 + 80 * t;
    fillDisc(p, 240, 160, outer, 240, 240, 245);
    fillDisc(p, 240, 160, outer - 8, 18, 20, 28);
    const int half = int(30 + 10 * std::sin(t * 6.28f));
    fillRect(p, 240 - half, 160 - half, 240 + half, 160 + half, 240, 120, 30);
}

// Four coloured panels sliding in turn: the tutorial films.
void paintTutorial(int i, Image& p, bool german) {
    static const std::uint8_t colours[4][3] = {
        {214, 30, 36}, {40, 120, 220}, {240, 180, 30}, {60, 170, 90}};
    fillRect(p, 0, 0, p.width, p.height, 245, 245, 248);
    const int step = i / 10;
    const int offset = (i % 10) * 48;
    for (int k = 0; k <= step && k < 4; ++k) {
        const auto& c = colours[german ? 3 - k : k];
        const int x = k == step ? p.width - offset : 0;
        fillRect(p, x + 20 + k * 10, 40 + k * 60, x + 460 - k * 10, 90 + k * 60, c[0], c[1], c[2]);
    }
}

}  // namespace

bool makeFilms(const std::string& assetsDir, BundleOutput& out, std::string* error) {
    (void)assetsDir;
    struct Film {
        const char* name;
        std::function<void(int, Image&)> paint;
    };
    const Film films[] = {
        {"j5_logo_opening.m4v", paintOpening},
        {"trelklogo_fullscreen.m4v", paintLogo},
        {"qorEN_tutorial.m4v", [](int i, Image& p) { paintTutorial(i, p, false); }},
        {"qorDe_tutorial.m4v", [](int i, Image& p) { paintTutorial(i, p, true); }},
    };
    for (const Film& film : films) {
        const std::string temp = out.path(std::string(film.name) + ".tmp");
        FilmRecipe recipe;
        recipe.paint = film.paint;
        if (!writeFilm(temp, recipe, error)) {
            *error = std::string(film.name) + ": " + *error;
            std::remove(temp.c_str());
            return false;
        }
        auto bytes = platform::readFile(temp);
        std::remove(temp.c_str());
        if (!bytes || !out.put(film.name, *bytes, error)) {
            if (!bytes) {
                *error = std::string(film.name) + ": cannot read the encoded film";
            }
            return false;
        }
    }
    return true;
}

}  // namespace bundle
