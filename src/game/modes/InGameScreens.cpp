#include "game/modes/InGameScreens.h"

namespace ingame {

namespace {

// clang-format off
const ScreenRow kRows[] = {
    // screen, menus, last load step, state after load, film first, driving controls,
    // camera cycle, roll, full tilt in options, camera while paused, start-up grey,
    // touches ignored while, base language switch, veil, menu by title, tab frames,
    // state after objective, start-up camera place
    {Screen::Driving, {"ingameMenu_Free.xml", "ingameMenu_Artwork.xml"}, 80, 0, false, true,
     {0, 1, 2}, 3, false, true, true, 0.5f,
     kWhilePaused, false, 0.9f, false, true, -1, true},
    {Screen::Cone, {"ingameConeChallenge.xml", "ingameConeChallenge.xml"}, 90, 13, false, true,
     {1, 2, 0}, 2, true, false, false, 0.0f,
     kWhilePaused | kWhileLeaving, true, 0.9f, false, true, 0, true},
    {Screen::Colour, {"ingameMenu_Color.xml", "ingameMenu_Color.xml"}, 80, 13, true, true,
     {0, 1, 2}, 3, true, true, true, 0.5f,
     kWhilePaused | kWhileFilm | kWhileLoading, true, 0.9f, false, false, 0, false},
    {Screen::Navigation, {"ingameMenu_TJM.xml", "ingameMenu_TJM.xml"}, 80, 13, true, false,
     {0, 0, 0}, 0, false, false, false, -1.0f,
     kWhilePaused | kWhileFilm | kWhileLoading | kWhileCountingTour, true, 0.8f, true, false, 1,
     false},
};
// clang-format on

}  // namespace

int ScreenRow::nextCamera(int current) const {
    if (cameraCount <= 0)
        return current;
    for (int i = 0; i < cameraCount; ++i)
        if (cameraCycle[std::size_t(i)] == current)
            return cameraCycle[std::size_t((i + 1) % cameraCount)];
    return cameraCycle[0];
}

const ScreenRow& screenRow(Screen screen) {
    for (const ScreenRow& row : kRows)
        if (row.screen == screen)
            return row;
    return kRows[0];
}

}  // namespace ingame
