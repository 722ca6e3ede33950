#pragma once
// Where the four game screens differ inside the in-game frame: one row per screen. The frame
// reads its row wherever it branches; the screens read the columns that act in their own code
// (load steps, the state after loading, the menu dispatch).

#include <array>

namespace ingame {

enum class Screen { Driving, Cone, Colour, Navigation };

// Conditions under which a screen drops touches (a set of bits).
enum TouchGate : unsigned {
    kWhilePaused = 1u << 0,
    kWhileLeaving = 1u << 1,  // the leave event has been posted
    kWhileFilm = 1u << 2,     // the intro film plays
    kWhileLoading = 1u << 3,
    kWhileCountingTour = 1u << 4,  // a closed tour is being counted up
};

struct ScreenRow {
    Screen screen;
    // The in-game menu file by game mode; a screen with one file has it at both places.
    std::array<const char*, 2> inGameMenus;
    int lastLoadStep;     // load steps run 10 to this
    int stateAfterLoad;   // 0 start-up, 13 objective popup
    bool filmFirst;       // the intro film comes before stateAfterLoad
    bool drivingControls; // pedals, stability and camera buttons, tilt steering
    // The cameras the camera button steps through, in order (cameraCount of them; 0: none).
    std::array<int, 3> cameraCycle;
    int cameraCount;
    bool cameraRoll;              // tilt rolls the camera
    bool fullTiltInOptions;       // full tilt works the pedals while the options page is open
    bool cameraMovesWhilePaused;  // the camera glides in states 9, 11 and 12
    float startUpGrey;            // clear colour before the engine start; negative: none
    unsigned touchesIgnoredWhile; // TouchGate bits
    bool baseSwitchLanguage;      // a language switch also renews the banners' words
    float veilLimit;              // the white veil's top in states 8 and 12
    bool menuByTitleIndex;        // the in-game menu is dispatched on the title index
    bool menuTabFrames;           // the menu tab's frame is set on entering 1 and 9
    int stateAfterObjective;      // negative: no objective popup
    bool startUpCameraPlace;      // entering 0 puts the chase camera at its start-up place

    const char* inGameMenu(int mode) const { return inGameMenus[mode == 1 ? 1 : 0]; }
    // The camera the button switches to from the current one.
    int nextCamera(int current) const;
};

const ScreenRow& screenRow(Screen screen);

}  // namespace ingame
