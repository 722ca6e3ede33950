/*
 * Paints in code the media page's pictures and writes them into the bundle with its text pictures.
 * makeMediaAtlas draws one photograph per entry of kScenes onto white 1024 × 1024 atlases, six to
 * an atlas, and describes each photograph as an ANU clip, a frame and a one-frame animation.
 * makeMediaAssets encodes the atlases as JPEG along with the backdrop and the workbench picture.
 * It then writes one wrapped text picture for each making-of entry in each language, stopping at
 * the first failed write. The helpers share only the constant scenes and sizes.
 */
#include "MediaPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Raster.h"
#include "platform/Jpeg.h"

namespace bundle {

namespace {

// Side length of each atlas. Six 480 × 320 photographs with 4-px gaps take 964 × 968 of it.
constexpr int kSide = 1024;
constexpr int kW = 480, kH = 320;
const Rgba kDark{0.11f, 0.13f, 0.18f, 1};
const Rgba kWhite{1, 1, 1, 1};

struct Scene {
    Rgba skyTop, skyBottom, ground, car;
    int hills;  // 0 flat, 1 hills, 2 city
};

// One scene per photograph, in order: sky gradient, ground, car paint and the backdrop kind. Entry
// i is photograph number i + 1.
const Scene kScenes[kMediaPhotographs] = {
    {{0.35f, 0.6f, 0.9f, 1}, {0.8f, 0.9f, 0.98f, 1}, {0.4f, 0.62f, 0.3f, 1}, {0.84f, 0.12f, 0.14f, 1}, 1},
    {{0.95f, 0.55f, 0.3f, 1}, {0.99f, 0.85f, 0.55f, 1}, {0.5f, 0.42f, 0.35f, 1}, {0.95f, 0.77f, 0.2f, 1}, 1},
    {{0.2f, 0.25f, 0.45f, 1}, {0.45f, 0.5f, 0.7f, 1}, {0.3f, 0.3f, 0.34f, 1}, {0.2f, 0.5f, 0.9f, 1}, 2},
    {{0.6f, 0.8f, 0.95f, 1}, {0.9f, 0.95f, 1, 1}, {0.9f, 0.85f, 0.65f, 1}, {0.2f, 0.65f, 0.3f, 1}, 0},
    {{0.75f, 0.78f, 0.82f, 1}, {0.93f, 0.94f, 0.95f, 1}, {0.55f, 0.56f, 0.6f, 1}, {0.1f, 0.1f, 0.12f, 1}, 0},
    {{0.4f, 0.65f, 0.85f, 1}, {0.85f, 0.92f, 0.97f, 1}, {0.95f, 0.96f, 0.98f, 1}, {0.84f, 0.12f, 0.14f, 1}, 1},
    {{0.3f, 0.55f, 0.8f, 1}, {0.75f, 0.85f, 0.95f, 1}, {0.36f, 0.38f, 0.42f, 1}, {0.96f, 0.48f, 0.1f, 1}, 0},
    {{0.5f, 0.7f, 0.9f, 1}, {0.88f, 0.93f, 0.97f, 1}, {0.62f, 0.5f, 0.35f, 1}, {0.45f, 0.3f, 0.7f, 1}, 1},
    {{0.25f, 0.45f, 0.7f, 1}, {0.6f, 0.75f, 0.9f, 1}, {0.35f, 0.5f, 0.3f, 1}, {0.78f, 0.8f, 0.84f, 1}, 1},
    {{0.55f, 0.75f, 0.95f, 1}, {0.9f, 0.95f, 1, 1}, {0.4f, 0.42f, 0.46f, 1}, {0.05f, 0.09f, 0.89f, 1}, 2},
    {{0.85f, 0.5f, 0.6f, 1}, {0.98f, 0.8f, 0.75f, 1}, {0.3f, 0.3f, 0.35f, 1}, {0.98f, 0.89f, 0.01f, 1}, 2},
};

// A small car from the side, its nose to the right.
void sideCar(Raster& r, float x, float y, float s, Rgba paint) {
    r.rect(x, y + 30 * s, 200 * s, 50 * s, 18 * s, paint);
    r.rect(x + 40 * s, y, 110 * s, 48 * s, 20 * s, paint);
    r.rect(x + 52 * s, y + 8 * s, 40 * s, 28 * s, 6 * s, Rgba{0.7f, 0.85f, 0.95f, 1});
    r.rect(x + 98 * s, y + 8 * s, 40 * s, 28 * s, 6 * s, Rgba{0.7f, 0.85f, 0.95f, 1});
    for (float wx : {45.0f, 155.0f}) {
        r.circle(x + wx * s, y + 80 * s, 22 * s, kDark);
        r.circle(x + wx * s, y + 80 * s, 10 * s, Rgba{0.78f, 0.8f, 0.84f, 1});
    }
    r.rect(x + 186 * s, y + 40 * s, 12 * s, 8 * s, 3 * s, Rgba{1, 0.95f, 0.7f, 1});
}

// One photograph, drawn on its own so that nothing of it reaches a neighbour in the atlas.
void photograph(Raster& r, const Scene& scene, int index) {
    // The origin is zero, because each photograph is drawn into its own image and place then moves
    // it into the atlas.
    const float ox = 0, oy = 0;
    r.rectGradient(ox, oy, kW, kH, 0, scene.skyTop, scene.skyBottom);
    if (scene.hills == 1) {
        r.circle(ox + 120, oy + 330, 150, mix(scene.ground, kWhite, 0.25f));
        r.circle(ox + 380, oy + 350, 180, mix(scene.ground, kWhite, 0.15f));
    } else if (scene.hills == 2) {
        for (int b = 0; b < 9; ++b) {
            // The building heights are 60 + (b × 37) % 90, a fixed pseudo-random skyline: b = 0
            // gives 60, 1 gives 97, 2 gives 134 and 3 gives 81.
            const float h = 60 + float((b * 37) % 90);
            r.rect(ox + float(b) * 54, oy + 220 - h, 46, h, 2, mix(scene.skyTop, kDark, 0.5f));
        }
    }
    // The ground and road are drawn after the hills and buildings, so they cut off the circles'
    // lower parts at y 220.
    r.rect(ox, oy + 220, kW, 100, 0, scene.ground);
    r.rect(ox, oy + 248, kW, 40, 0, Rgba{0.3f, 0.31f, 0.34f, 1});
    for (int d = 0; d < 8; ++d) {
        r.rect(ox + 10 + float(d) * 62, oy + 266, 34, 4, 1, kWhite);
    }
    // The car moves 40 px to the right with index % 4, starting at x 70, 110, 150 and 190. This
    // keeps neighbouring photographs from looking identical.
    sideCar(r, ox + 70 + float(index % 4) * 40, oy + 168, 1.0f, scene.car);
    // The caption at the top right (the menu tab stands at the top left of the media page and
    // the brand badge at the bottom right): the name and the photograph's number, the same in
    // every language.
    char caption[32];
    // The number is index + 1 padded to two digits, so the first photograph reads 01.
    std::snprintf(caption, sizeof caption, "QOR J5 \u00b7 %02d", index + 1);
    // The plate is the caption's width plus 20; its right edge is 12 px from the photograph's
    // edge, and the text starts 10 px inside it.
    const float w = float(Raster::textWidth(caption, 18)) + 20;
    r.rect(ox + kW - 12 - w, oy + 12, w, 30, 8, Rgba{1, 1, 1, 0.75f});
    r.text(ox + kW - 2 - w, oy + 33, caption, 18, kDark);
}

// Copies a photograph into the atlas at (x, y) with its edge pixels repeated `pad` pixels
// around it, so that filtering at its border reads its own colours.
void place(platform::Image& atlas, const platform::Image& picture, int x, int y, int pad) {
    // Each texel in the padded area reads the nearest texel of the picture, through the clamps.
    // With pad 2 and the 4-px gap in makeMediaAtlas, slot 0 covers x -2 to 481 and slot 1 covers x
    // 482 to 965, so neighbouring pads meet without overlapping.
    for (int j = -pad; j < picture.height + pad; ++j) {
        for (int i = -pad; i < picture.width + pad; ++i) {
            const int ax = x + i, ay = y + j;
            // Padding that falls outside the atlas, such as the slots at x 0 or y 0, is skipped
            // instead of written.
            if (ax < 0 || ay < 0 || ax >= atlas.width || ay >= atlas.height) {
                continue;
            }
            const std::uint8_t* from = picture.at(std::clamp(i, 0, picture.width - 1),
                                                  std::clamp(j, 0, picture.height - 1));
            std::copy(from, from + 4, atlas.at(ax, ay));
        }
    }
}

// Text wrapped to a width in pixels.
std::vector<std::string> wrap(const std::string& text, int width, int pixels) {
    std::vector<std::string> lines;
    std::string line, word;
    // flush adds the current word to the line, or starts a new line when the joined text would
    // exceed width. An empty word is ignored, so runs of spaces act as one.
    auto flush = [&] {
        if (word.empty()) {
            return;
        }
        const std::string trial = line.empty() ? word : line + " " + word;
        // A word is never split. A word wider than width starts its own line and stays there, even
        // though it overflows.
        if (!line.empty() && Raster::textWidth(trial, pixels, false) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = trial;
        }
        word.clear();
    };
    // Only spaces separate words; other whitespace stays inside a word.
    for (char c : text) {
        if (c == ' ') {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    // Empty text gives no lines at all.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

platform::Image workbenchPicture() {
    platform::Image img(400, 250);
    Raster r(img);
    r.rectGradient(0, 0, 400, 250, 0, Rgba{0.16f, 0.2f, 0.28f, 1}, Rgba{0.08f, 0.1f, 0.14f, 1});
    const Rgba grid{0.3f, 0.4f, 0.55f, 1};
    // Grid lines every 25 px, including both edges: 17 vertical lines and 11 horizontal ones.
    for (int x = 0; x <= 400; x += 25) {
        r.line(float(x), 0, float(x), 250, 1, grid);
    }
    for (int y = 0; y <= 250; y += 25) {
        r.line(0, float(y), 400, float(y), 1, grid);
    }
    // A wire model of the car.
    const Rgba wire{0.5f, 0.9f, 1, 1};
    // A closed outline of the body; the last point repeats the first, so the seven segments close
    // the shape.
    const float pts[][2] = {{60, 170}, {90, 120}, {150, 95}, {250, 95}, {300, 125},
                            {345, 135}, {350, 170}, {60, 170}};
    for (int i = 0; i + 1 < 8; ++i) {
        r.line(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 2, wire);
    }
    r.line(150, 95, 150, 170, 1.5f, wire);
    r.line(250, 95, 250, 170, 1.5f, wire);
    r.line(90, 120, 300, 125, 1.5f, wire);
    r.ring(115, 172, 26, 2, wire);
    r.ring(295, 172, 26, 2, wire);
    // The model's nodes, marked (no words: the picture serves every language).
    for (int i = 0; i + 1 < 8; ++i) {
        // The node loop stops before the repeated last point, so each corner is marked once.
        r.circle(pts[i][0], pts[i][1], 4, kWhite);
    }
    for (float x : {150.0f, 250.0f}) {
        r.circle(x, 170, 4, kWhite);
    }
    for (float x : {115.0f, 295.0f}) {
        r.circle(x, 172, 4, kWhite);
    }
    return img;
}

namespace {

platform::Image backdrop() {
    platform::Image img(kW, kH);
    Raster r(img);
    // Five wide, faint bands slope from the left edge, just beyond it at x -20, to x 500, rising
    // 40 px at the top and 10 px lower down across the width.
    r.rectGradient(0, 0, kW, kH, 0, Rgba{0.93f, 0.95f, 0.97f, 1}, Rgba{0.82f, 0.86f, 0.9f, 1});
    for (int i = 0; i < 5; ++i) {
        r.line(-20, 60 + float(i) * 55, 500, 20 + float(i) * 70, 18,
               Rgba{0.75f, 0.8f, 0.88f, 0.35f});
    }
    return img;
}

}  // namespace

MediaAtlas makeMediaAtlas() {
    MediaAtlas out;
    // Two atlases are filled opaque white, so any gaps between photographs stay white in the JPEG.
    for (int i = 0; i < 2; ++i) {
        out.pictures.emplace_back(kSide, kSide);
        out.pictures.back().fill(255, 255, 255, 255);
    }
    AnuFile& file = out.animations;
    AnuImage images[2] = {{kSide, kSide, {}}, {kSide, kSide, {}}};
    int clip = 0;
    for (int i = 0; i < kMediaPhotographs; ++i) {
        // Photographs 0 to 5 go on the first atlas and 6 onward on the second. Slot % 2 picks the
        // column and slot / 2 the row, so photograph 7 lands at x 484, y 0 of the second atlas.
        const int image = i / 6, slot = i % 6;
        const int x = (slot % 2) * (kW + 4), y = (slot / 2) * (kH + 4);
        platform::Image picture(kW, kH);
        Raster r(picture);
        photograph(r, kScenes[i], i);
        // The picture is placed with a 2-px padding of its own edge colours, and the clip records
        // only the unpadded 480 × 320 area.
        place(out.pictures[std::size_t(image)], picture, x, y, 2);
        images[image].clips.push_back({x, y, kW, kH});
        AnuFrame frame;
        // The clip counter is not reset between atlases, so photograph i uses clip number i. The
        // image id steps by 8 per atlas from kAnuImage.
        frame.clips.push_back({clip++, 0, 0, kAnuImage + 8 * image});
        file.frames.push_back(frame);
        // Each photograph adds one animation frame that points at the frame just added, and one
        // animation whose two fields both hold that entry's index.
        file.animationFrames.push_back({int(file.frames.size() - 1), 1, 0, 0});
        const int n = int(file.animationFrames.size()) - 1;
        file.animations.push_back({n, n});
    }
    file.images.push_back(images[0]);
    file.images.push_back(images[1]);
    return out;
}

std::vector<std::pair<std::string, std::string>> makingOfTexts(const std::string& language) {
    // Any language other than "de" gets the English texts; both lists hold six title and body
    // pairs in the same order.
    if (language == "de") {
        return {
            {"So entstand das Spiel",
             "Jedes Bild, jedes Modell, jeder Klang und jeder Film dieses Spiels entsteht beim "
             "Bauen des Spiels aus kleinen Programmen. Nichts davon ist von Hand gezeichnet."},
            {"Das Auto",
             "Das Auto ist ein Modell aus Kästen und Rädern, mit Lackierungen in neun Farben und "
             "fünf Felgen. Seine Fahrphysik rechnet fünfzehn Schritte in der Sekunde."},
            {"Die Strecken",
             "Die Pylonen-Parcours, die Farbwelt und die Karten der Liefertouren werden angelegt "
             "und geprüft, wenn das Spiel gebaut wird."},
            {"Die Fotos",
             "Die Fotos auf dieser Seite sind Punkt für Punkt gemalt: Himmel, Straße und Auto, "
             "jedes ein wenig anders. Tippe ein Foto an, um es groß zu sehen."},
            {"Klang und Filme",
             "Motor- und Menüklänge werden berechnet, die Filme Bild für Bild gemalt und als "
             "MPEG-4 gespeichert."},
            {"Auf dem Computer",
             "Die Maus ersetzt den Finger, die Pfeiltasten das Neigen des Geräts. Ein "
             "Neigungssensor funktioniert ebenfalls."},
        };
    }
    return {
        {"How this game was made",
         "Every picture, model, sound and film in this game is made by small programs when the "
         "game is built. None of it is drawn by hand."},
        {"The car",
         "The car is a model of boxes and wheels, with paint in nine colours and five wheel "
         "styles. Its physics takes fifteen steps a second."},
        {"The tracks",
         "The cone courses, the colour world and the delivery maps are laid out and checked "
         "when the game is built."},
        {"The photographs",
         "The photographs on this page are painted pixel by pixel: sky, road and car, each one a "
         "little different. Tap a photograph to see it large."},
        {"Sound and films",
         "Engine and menu sounds are computed, and the films are painted frame by frame and "
         "stored as MPEG-4."},
        {"Playing on a computer",
         "The mouse stands in for a finger and the arrow keys for tilting the device. A tilt "
         "sensor works too."},
    };
}

platform::Image textPicture(const std::string& title, const std::string& body) {
    const auto lines = wrap(body, 400, 15);
    // Height is a 40-px title area, 21 px per body line and a 14-px margin; three lines give 40 +
    // 63 + 14 = 117.
    const int height = 40 + int(lines.size()) * 21 + 14;
    platform::Image img(kW, height);
    img.fill(255, 255, 255, 0);
    Raster r(img);
    r.text(35, 28, title, 20, kDark);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        r.text(35, float(52 + int(i) * 21), lines[i], 15, kDark, false);
    }
    return img;
}

bool makeMediaAssets(const std::string&, BundleOutput& out, std::string* error) {
    const MediaAtlas atlas = makeMediaAtlas();
    std::vector<std::uint8_t> anu = writeAnu(atlas.animations, error);
    // An empty ANU result counts as a failure. The calls short-circuit in order, so nothing after
    // the first failure is written.
    if (anu.empty() || !out.put("media_picture.anu", anu, error) ||
        !out.put("media_picture01.jpg", platform::encodeJpeg(atlas.pictures[0], 90), error) ||
        !out.put("media_picture02.jpg", platform::encodeJpeg(atlas.pictures[1], 90), error) ||
        !out.putPng("QOR_loading_bg.png", backdrop(), error) ||
        !out.put("image_mo.jpg", platform::encodeJpeg(workbenchPicture(), 90), error)) {
        return false;
    }
    for (const char* lang : {"en", "de"}) {
        const auto texts = makingOfTexts(lang);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            char name[32];
            // English names use two digits (text01.png) and German names three (text001.png), so
            // the two languages' pictures never share a name.
            std::snprintf(name, sizeof name,
                          std::string(lang) == "de" ? "text%03d.png" : "text%02d.png", int(i + 1));
            if (!out.putPng(name, textPicture(texts[i].first, texts[i].second), error)) {
                return false;
            }
        }
    }
    // The page's films are made from the driving scene (SceneFilms).
    return true;
}

}  // namespace bundle
