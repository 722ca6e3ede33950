#pragma once
// Films made from the game's own 3D scene: the bundle's car model driving on the driving floor,
// drawn off screen by the 3D engine (headless GL) and handed to the film writer frame by frame.
// The film set adds to the floor what the modes put on it: cones, colour balls, the colour
// floor, the navigation map with its cities, and the paint the car's tyres lay.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Raster.h"
#include "platform/Image.h"

namespace bundle {

class BundleOutput;

struct CarShot {
    float carX = 0, carZ = 0, heading = 0;  // the car on the floor; heading 0 faces +z
    float wheelTurn = 0;                     // radians the wheels have rolled
    float eye[3] = {6, 1.2f, 0};             // the camera
    float target[3] = {0, 0.8f, 0};          // and where it looks
};

// Nodes of the film set, all hidden until placed.
constexpr int kFilmCones = 10;       // "filmCone0" ..
constexpr int kFilmBalls = 5;        // "filmBall0" .. in the colours of filmBallColour
constexpr int kFilmCities = 16;      // "filmCity0" ..
constexpr float kFilmMapScale = 0.1f;  // world units a map pixel measures on "filmMap"
Rgba filmBallColour(int ball);

// Draws the film set with the bundle in `bundleDir` (its pictures must be there).
class SceneFilmRenderer {
  public:
    // Null with a reason when there is no headless GL or the set does not load.
    static std::unique_ptr<SceneFilmRenderer> open(const std::string& bundleDir,
                                                   std::string* error);
    ~SceneFilmRenderer();
    // The 480 x 320 picture of the shot (top row first).
    bool render(const CarShot& shot, platform::Image& picture);

    // Shows a node of the set ("filmCone0", "filmMap", "Ground", ...) at (x, z), or hides it;
    // only cones, balls and cities move.
    void place(const std::string& node, bool shown, float x = 0, float z = 0);
    // Hides every cone, ball, city, the map and the colour floor, shows the driving floor
    // ("Ground", "Ground01") and its "Walls" under the usual sky colour; clears the paint.
    void clearSet();
    // Shows or hides the driving floor with its walls, the sky and the land round it.
    void showDrivingFloor(bool shown);
    // The colour where nothing is drawn, until the next clearSet.
    void setBackground(Rgba colour);
    // Continues the tracks of the two rear tyres to the car at (x, z) with its heading.
    void paint(float x, float z, float heading, Rgba colour);
    // Ends the tracks: the next paint starts new ones.
    void liftPaint();
    // A splat of paint of the size (world units) on the floor.
    void splat(float x, float z, float size, Rgba colour);

  private:
    SceneFilmRenderer() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The words of the films told in each language (the tutorial and the full-length film).
struct FilmTexts {
    struct Caption {
        std::string head, line;
    };
    Caption tutorial[4];  // its parts: driving, cones, colours, navigation
    std::string brake, gas;  // the tutorial's pedals
    std::string modes[4];    // the full-length film's parts, in the same order
    std::string slogan;      // its end, under the game's name
};
FilmTexts filmTexts(bool german);
// Every text a player of the language sees in the films, those of the one-language-for-all
// films (names only; the colour intro's title is a paint mark) included.
std::vector<std::string> filmWords(bool german);

// Every film of the bundle: "j5_logo_opening.m4v" (the car comes down the road and stops),
// "trelklogo_fullscreen.m4v" (the car draws the maker's ring and the name comes up),
// "qor_j5.m4v" (the car driven round the floor from chase, side and high cameras),
// "qorEN_tutorial.m4v" and "qorDe_tutorial.m4v" (how each mode is played),
// "color_ur_world.m4v" (the car circles two colour balls, which burst),
// "traveling_j5_man.m4v" (the car drives the round trip over the map), and
// "full_lenght_eng.m4v" and "full_lenght_ger.m4v" (a tour of the modes).
bool makeSceneFilms(const std::string& assetsDir, BundleOutput& out, std::string* error);

}  // namespace bundle
