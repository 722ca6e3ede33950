#include "FilmWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace bundle {
namespace {

// One encoded stream of the film.
struct Track {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    ~Track() {
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

struct Encoder {
    AVFormatContext* format = nullptr;
    Track video, audio;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    ~Encoder() {
        sws_freeContext(sws);
        av_packet_free(&packet);
        if (format) {
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
    // Sends a frame (or null to flush) and writes every packet that comes out.
    bool send(Track& t, AVFrame* f) {
        if (avcodec_send_frame(t.codec, f) < 0) {
            return false;
        }
        for (;;) {
            int r = avcodec_receive_packet(t.codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                return false;
            }
            av_packet_rescale_ts(packet, t.codec->time_base, t.stream->time_base);
            packet->stream_index = t.stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }
    bool newTrack(Track& t, const AVCodec* codec) {
        t.stream = avformat_new_stream(format, nullptr);
        t.codec = avcodec_alloc_context3(codec);
        t.frame = av_frame_alloc();
        return t.stream && t.codec && t.frame;
    }
    bool openTrack(Track& t, const AVCodec* codec) {
        t.codec->flags |= AV_CODEC_FLAG_BITEXACT;
        t.codec->thread_count = 1;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(t.codec, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(t.stream->codecpar, t.codec) < 0) {
            return false;
        }
        t.stream->time_base = t.codec->time_base;
        return true;
    }
};

// The sound track's encoder: 16-bit samples in, layer II out.
bool openAudio(Encoder& e, const PcmSound& sound, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("mp2fixed");
    if (!codec) {
        *error = "no MPEG audio layer II encoder";
        return false;
    }
    if ((sound.sampleRate != 22050 && sound.sampleRate != 44100) || sound.channels < 1 ||
        sound.channels > 2) {
        *error = "film sound must be 1 or 2 channels at 22050 or 44100 Hz";
        return false;
    }
    if (!e.newTrack(e.audio, codec)) {
        *error = "out of memory";
        return false;
    }
    AVCodecContext* c = e.audio.codec;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = sound.sampleRate;
    av_channel_layout_default(&c->ch_layout, sound.channels);
    c->bit_rate = (sound.sampleRate == 44100 ? 64000 : 48000) * sound.channels;
    c->time_base = AVRational{1, sound.sampleRate};
    if (!e.openTrack(e.audio, codec)) {
        *error = "cannot open the MPEG audio encoder";
        return false;
    }
    return true;
}

// Encodes the sound's frames that start before `until` (in samples per channel), padding the
// sound with silence past its end; `next` is the first sample not yet sent.
bool sendAudio(Encoder& e, const PcmSound& sound, std::int64_t until, std::int64_t& next) {
    Track& t = e.audio;
    const int size = t.codec->frame_size;
    const int channels = sound.channels;
    const auto have = static_cast<std::int64_t>(sound.frames());
    while (next < until) {
        t.frame->format = AV_SAMPLE_FMT_S16;
        t.frame->nb_samples = size;
        t.frame->sample_rate = sound.sampleRate;
        av_channel_layout_copy(&t.frame->ch_layout, &t.codec->ch_layout);
        if (!t.frame->data[0] && av_frame_get_buffer(t.frame, 0) < 0) {
            return false;
        }
        if (av_frame_make_writable(t.frame) < 0) {
            return false;
        }
        auto* out = reinterpret_cast<std::int16_t*>(t.frame->data[0]);
        for (int i = 0; i < size; ++i) {
            const std::int64_t at = next + i;
            for (int c = 0; c < channels; ++c) {
                out[i * channels + c] =
                    at < have ? sound.samples[std::size_t(at * channels + c)] : std::int16_t(0);
            }
        }
        t.frame->pts = next;
        if (!e.send(t, t.frame)) {
            return false;
        }
        next += size;
    }
    return true;
}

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
    if (!e.newTrack(e.video, codec)) {
        *error = "out of memory";
        return false;
    }
    AVCodecContext* v = e.video.codec;
    v->width = recipe.width;
    v->height = recipe.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, recipe.fps};
    v->framerate = AVRational{recipe.fps, 1};
    v->gop_size = recipe.fps;
    v->bit_rate = recipe.bitRate;
    if (!e.openTrack(e.video, codec)) {
        *error = "cannot open the MPEG-4 encoder";
        return false;
    }
    const bool withSound = !recipe.sound.samples.empty();
    if (withSound && !openAudio(e, recipe.sound, error)) {
        return false;
    }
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
    e.packet = av_packet_alloc();
    e.sws =
        sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGBA, recipe.width, recipe.height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!e.packet || !e.sws) {
        *error = "out of memory";
        return false;
    }
    AVFrame* frame = e.video.frame;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = recipe.width;
    frame->height = recipe.height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    const std::int64_t rate = withSound ? recipe.sound.sampleRate : 0;
    std::int64_t nextSample = 0;
    platform::Image picture(recipe.width, recipe.height);
    for (int i = 0; i < recipe.frames; ++i) {
        picture.fill(0, 0, 0, 255);
        recipe.paint(i, picture);
        if (av_frame_make_writable(frame) < 0) {
            *error = "frame buffer busy";
            return false;
        }
        const std::uint8_t* src[1] = {picture.pixels.data()};
        const int stride[1] = {recipe.width * 4};
        sws_scale(e.sws, src, stride, 0, recipe.height, frame->data, frame->linesize);
        frame->pts = i;
        if (!e.send(e.video, frame)) {
            *error = "encoding failed at frame " + std::to_string(i);
            return false;
        }
        // The sound up to the end of this picture, so the two streams interleave.
        if (withSound && !sendAudio(e, recipe.sound, rate * (i + 1) / recipe.fps, nextSample)) {
            *error = "sound encoding failed at frame " + std::to_string(i);
            return false;
        }
    }
    if (!e.send(e.video, nullptr) || (withSound && !e.send(e.audio, nullptr)) ||
        av_write_trailer(e.format) < 0) {
        *error = "cannot finish the film";
        return false;
    }
    return true;
}

}  // namespace bundle
