/*
 * Holds the configurator's rules: the paint and wheel tables, the starting car, the turntable
 * speed after a drag and after a frame, the camera's place as the menu bar slides, the numbering
 * of captured pictures, and storing the chosen car. Configurator3D calls the speed functions from
 * both its game-thread cycle and its main-thread drag handler. No function keeps state between
 * calls.
 */
#include "game/screens/ConfiguratorRules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "game/canvas/GameCanvas.h"
#include "kit/RMSManager.h"

namespace configurator {

const std::array<Look, 9> kPaints = {{
    {"j5_arctic_512.png", "Paint Arctic"},
    {"j5_red_512.png", "Paint Racing Red"},
    {"j5_graphite_512.png", "Paint Graphite"},
    {"j5_yellow_512.png", "Paint Sun Yellow"},
    {"j5_blue_512.png", "Paint Ocean Blue"},
    {"j5_lime_512.png", "Paint Lime"},
    {"j5_violet_512.png", "Paint Violet"},
    {"j5_orange_512.png", "Paint Orange"},
    {"j5_black_512.png", "Paint Black"},
}};

const std::array<Look, 5> kWheels = {{
    {"wheel_001.png", "Wheel Classic"},
    {"wheel_002.png", "Wheel Sport"},
    {"wheel_003.png", "Wheel Turbine"},
    {"wheel_004.png", "Wheel Star"},
    {"wheel_005.png", "Wheel Mesh"},
}};

CarChoice defaultCar() {
    // The default car has the second paint, the first wheel and a closed roof.
    return {kPaints[1].texture, kWheels[0].texture, kPaints[1].nameKey, kWheels[0].nameKey, false};
}

CarChoice startCar(const std::optional<std::string>& bodyTexture,
                   const std::optional<std::string>& rimTexture,
                   const std::optional<std::string>& bodyColorName,
                   const std::optional<std::string>& wheelName, bool softTop) {
    // The stored car is used only when all four strings are present; otherwise softTop is ignored
    // too.
    if (!bodyTexture || !rimTexture || !bodyColorName || !wheelName) {
        return defaultCar();
    }
    return {*bodyTexture, *rimTexture, *bodyColorName, *wheelName, softTop};
}

float spinAfterDrag(float speed, float dx, float dy) {
    // Only mostly horizontal drags count. For example, dx 50 with dy 10 adds 0.5 before clamping
    // to plus or minus kMaxSpin.
    if (std::fabs(dx) <= std::fabs(dy)) {
        return speed;
    }
    return std::clamp(speed + dx / 100.0f, -kMaxSpin, kMaxSpin);
}

float spinAfterFrame(float speed) {
    const float size = std::fabs(speed);
    // Each frame takes away 1% of the speed, but at least kMinSpin, and the car stops below
    // kMinSpin. For example, -10 becomes -9.9 when kMinSpin is under 0.1.
    const float next = size - std::max(size / 100.0f, kMinSpin);
    if (next < kMinSpin) {
        return 0.0f;
    }
    return speed < 0 ? -next : next;
}

float cameraT(float restX, float barX, float barWidth) {
    // Example: rest x 10 and width 90 give t 0 with the bar at x 10, and t 1 with the bar at x
    // -90. A zero span gives 0.
    const float span = restX + barWidth;
    return span != 0 ? (restX - barX) / span : 0.0f;
}

A3IVector3 cameraPosition(float t) {
    return kCameraRest + (kCameraClose - kCameraRest) * double(t);
}

namespace {

// The number after "carImage"; 0 for any other name.
int numberOf(const std::string& name) {
    static const std::string prefix = "carImage";
    // "carImage12" gives 12. "carImage", "carImage0", "carImage-3" and "carImage12a" give 0.
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) {
        return 0;
    }
    int n = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, n);
    return ec == std::errc() && end == last && n > 0 ? n : 0;
}

}  // namespace

int nextCaptureNumber(const std::vector<std::string>& capturedCars,
                      const std::function<bool(int)>& pictureExists) {
    int largest = 0;
    for (const std::string& name : capturedCars) {
        largest = std::max(largest, numberOf(name));
    }
    // Example: carImage3 and carImage7 in the index, with carImage8.jpg on disk, give 9. The
    // result stops at INT_MAX.
    int n = largest < INT_MAX ? largest + 1 : INT_MAX;
    while (pictureExists && n < INT_MAX && pictureExists(n)) {
        ++n;
    }
    return n;
}

std::string captureName(int n) {
    return "carImage" + std::to_string(n);
}

bool storeCar(GameCanvas& canvas, const CarChoice& car) {
    // The canvas is updated before the record store, so the choice lasts for this run even when
    // the store is missing or its save fails.
    canvas.carBodyTexture = car.bodyTexture;
    canvas.carRimTexture = car.wheelTexture;
    canvas.bodyColorName = car.bodyColorName;
    canvas.wheelName = car.wheelName;
    canvas.carSoftTop = car.roofOpen;
    RMSManager* rms = canvas.getRMSManager();
    if (!rms) {
        return false;
    }
    rms->insertRecordKey(RMSManager::Value(car.bodyTexture), "RMS_BT");
    rms->insertRecordKey(RMSManager::Value(car.wheelTexture), "RMS_RT");
    rms->insertRecordKey(RMSManager::Value(car.bodyColorName), "RMS_BCN");
    rms->insertRecordKey(RMSManager::Value(car.wheelName), "RMS_RN");
    rms->insertIntKey(car.roofOpen ? 1 : 0, "RMS_ST");
    return rms->saveIntoRMS();
}

}  // namespace configurator
