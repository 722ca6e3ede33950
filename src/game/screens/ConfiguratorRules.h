#pragma once
// The configurator's figures and tables without GL: the paints and wheel styles of the menu, the
// car a visit starts with, the spin of the turntable, the view camera's glide with the menu bar,
// the number of the next car picture and the stored car.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"

class GameCanvas;

namespace configurator {

// One menu choice: its texture file and the key of its display name.
struct Look {
    const char* texture;
    const char* nameKey;
};
// Codes 101-109 and 201-205, in menu order.
extern const std::array<Look, 9> kPaints;
extern const std::array<Look, 5> kWheels;

struct CarChoice {
    std::string bodyTexture, wheelTexture, bodyColorName, wheelName;
    bool roofOpen = false;
    bool operator==(const CarChoice&) const = default;
};

// The second paint, the first wheel style, the roof closed.
CarChoice defaultCar();
// The stored car when all four texts are set, else the default car.
CarChoice startCar(const std::optional<std::string>& bodyTexture,
                   const std::optional<std::string>& rimTexture,
                   const std::optional<std::string>& bodyColorName,
                   const std::optional<std::string>& wheelName, bool softTop);

// Spin speed in degrees per frame.
constexpr float kMaxSpin = 5.0f;
constexpr float kMinSpin = 0.02f;
// A drag step of (dx, dy) screen points: horizontal steps add dx / 100, within +-5; others
// leave the speed.
float spinAfterDrag(float speed, float dx, float dy);
// One frame of slowing down: |s| falls by max(|s| / 100, 0.02), sign kept; 0 below 0.02.
float spinAfterFrame(float speed);

// The view camera: at rest B with the bar in its place, close A with the bar slid out by its
// width plus its resting x.
inline const A3IVector3 kCameraRest{-1.7f, 3.2f, 10.0f};
inline const A3IVector3 kCameraClose{0.0f, 1.65f, 6.0f};
constexpr float kCameraPitch = -10.0f;
// t = (restX - barX) / (restX + barWidth).
float cameraT(float restX, float barX, float barWidth);
A3IVector3 cameraPosition(float t);

// Picture number of the next car: one more than the largest number among the "carImage<n>"
// names (other names count as 0), moved on past numbers whose picture file exists.
int nextCaptureNumber(const std::vector<std::string>& capturedCars,
                      const std::function<bool(int)>& pictureExists);
std::string captureName(int n);  // "carImage<n>"

// The canvas's five car fields and the record store keys "RMS_BT", "RMS_RT", "RMS_BCN",
// "RMS_RN" (texts) and "RMS_ST" (1 roof open, 0 closed); the store is written. False when
// there is no store or it was not written.
bool storeCar(GameCanvas& canvas, const CarChoice& car);

}  // namespace configurator
