#pragma once
// A stand-in menu atlas ("QOR_res_menu_v01.png" with "QOR_menu.anu") of solid colours, written
// with the bundle tool's writer, and a small menu file; for the menu bar and panel tests.

#include <array>
#include <cstdint>
#include <string>

#include "AnuWriter.h"
#include "platform/Image.h"

namespace menufixture {

struct Sprite {
    int animation, width, height;
    std::array<std::uint8_t, 3> colour0, colour1;  // frame 0 and frame 1 (when two frames)
    bool twoFrames, hitArea;
};

// A light bar (item texts are black), title pitch 50, bar 140 x 320, separator 2 high, knob 8 x 30,
// tab 40 x 40 with a hit area.
inline const Sprite kSprites[] = {
    {0, 140, 320, {235, 235, 235}, {}, false, false},           // bar background
    {1, 140, 50, {255, 128, 0}, {128, 128, 128}, true, false},  // title: selected, other
    {2, 14, 16, {60, 60, 60}, {255, 255, 255}, true, false},    // arrow
    {26, 130, 2, {150, 150, 150}, {}, false, false},            // separator
    {28, 8, 30, {0, 255, 0}, {}, false, false},                 // scroll knob
    {30, 40, 40, {255, 0, 0}, {200, 0, 200}, true, true},       // menu tab
    {39, 300, 60, {255, 0, 255}, {255, 0, 255}, true, false},   // banner
    {41, 30, 36, {255, 255, 0}, {}, false, false},              // lock
};

// The picture: each sprite frame a solid block, packed in rows of a 512 x 512 picture.
inline void write(const std::string& pictureFile, const std::string& anuFile) {
    platform::Image picture(512, 512);
    bundle::AnuFile f;
    f.images.push_back({512, 512, {}});
    f.hitAreas = {{40, 40}};
    int x = 0, y = 0, rowHeight = 0;
    auto place = [&](int w, int h, std::array<std::uint8_t, 3> c) {
        if (x + w > 512) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) {
                std::uint8_t* p = picture.at(xx, yy);
                p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
            }
        f.images[0].clips.push_back({x, y, w, h});
        x += w;
        rowHeight = std::max(rowHeight, h);
        return int(f.images[0].clips.size()) - 1;
    };
    const int filler = place(4, 4, {30, 30, 30});
    for (int a = 0; a <= 41; ++a) {
        const Sprite* s = nullptr;
        for (const Sprite& k : kSprites)
            if (k.animation == a)
                s = &k;
        const int first = int(f.animationFrames.size());
        const int frames = s && s->twoFrames ? 2 : 1;
        for (int k = 0; k < frames; ++k) {
            bundle::AnuFrame frame;
            const int clip = s ? place(s->width, s->height, k ? s->colour1 : s->colour0) : filler;
            frame.clips.push_back({clip, 0, 0, bundle::kAnuImage});
            if (s && s->hitArea)
                frame.clips.push_back({0, 0, 0, bundle::kAnuHitArea});
            f.animationFrames.push_back({int(f.frames.size()), 1});
            f.frames.push_back(frame);
        }
        f.animations.push_back({first, first + frames - 1});
    }
    platform::writePng(picture, pictureFile);
    std::string error;
    bundle::writeAnuFile(f, anuFile, &error);
}

// Five titles: 0 "Options" with six items, 1 "Gallery" without items, 2 "Play" with four items,
// 3 "Captured Car" with gallery names, 4 "Back".
inline const char* kMenu = R"(<?xml version="1.0" encoding="UTF-8"?>
<Menu>
  <Title index="0"><Titletext>Options</Titletext>
    <Subtitlelevel1 index="0"><Subtitlelevel1text>Volume</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="1"><Subtitlelevel1text>Music</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="2"><Subtitlelevel1text>Sensitivity</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="3"><Subtitlelevel1text>Calibration</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="4"><Subtitlelevel1text>Control</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="5"><Subtitlelevel1text>Language</Subtitlelevel1text></Subtitlelevel1>
  </Title>
  <Title index="1"><Titletext>Gallery</Titletext></Title>
  <Title index="2"><Titletext>Play</Titletext>
    <Subtitlelevel1 index="0"><Subtitlelevel1text>Cone</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="1"><Subtitlelevel1text>Colour</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="2"><Subtitlelevel1text>Navigation</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="3"><Subtitlelevel1text>Free</Subtitlelevel1text></Subtitlelevel1>
  </Title>
  <Title index="3"><Titletext>Captured Car</Titletext>
    <Subtitlelevel1 index="0"><Subtitlelevel1text>carImage12</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="1"><Subtitlelevel1text>carImage7</Subtitlelevel1text></Subtitlelevel1>
    <Subtitlelevel1 index="2"><Subtitlelevel1text>plain</Subtitlelevel1text></Subtitlelevel1>
  </Title>
  <Title index="4"><Titletext>Back</Titletext></Title>
</Menu>
)";

}  // namespace menufixture
