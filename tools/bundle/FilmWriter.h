#pragma once
// Short films for the platform's movie player: frames painted on the CPU, encoded as MPEG-4
// video in an MP4 (.m4v) file through libavcodec/libavformat, with a sound track in MPEG audio
// layer II (a fixed-point encoder). Bit-exact, so a rebuild writes the same bytes.

#include <functional>
#include <string>

#include "SoundWriter.h"
#include "platform/Image.h"

namespace bundle {

struct FilmRecipe {
    int width = 480;
    int height = 320;
    int fps = 20;
    int frames = 40;
    int bitRate = 800000;  // of the pictures, bits a second
    // Paints frame i (0 .. frames - 1) into the cleared picture.
    std::function<void(int frame, platform::Image& picture)> paint;
    // The sound track (16-bit, 1 or 2 channels at 22050 or 44100 Hz), cut or padded with
    // silence to the film's length; none when empty.
    PcmSound sound;
};

// Encodes the film into a file. False with a reason in error.
bool writeFilm(const std::string& path, const FilmRecipe& recipe, std::string* error);

}  // namespace bundle
