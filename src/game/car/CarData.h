#pragma once
// One recorded tick of a drive. Every field is zero, false or the zero matrix until set.

#include "engine3d/A3IVector3.h"
#include "engine3d/MATRIXf.h"

class CarData {
  public:
    CarData() = default;

    void setDataId(int id) { dataId = id; }
    int getDataId() const { return dataId; }
    void setCarPosition(A3IVector3 pos) { carPos = pos; }
    A3IVector3 getCarPosition() const { return carPos; }
    void setCarRotation(MATRIXf m) { carRotation = m; }
    MATRIXf getCarRotation() const { return carRotation; }
    void setAxleRotation(MATRIXf m) { axleRotation = m; }
    MATRIXf getAxleRotation() const { return axleRotation; }

    double rotationalSpeed = 0.0;  // engine rpm
    double driftingRatio = 0.0;    // the car's getDriftingRatio
    double speedkmh = 0.0;         // ground speed, scene units per second
    float steerAngle = 0.0f;       // front-right wheel steering angle, degrees
    bool isShifting = false;
    bool shouldGas = false;
    bool isBrake = false;
    bool isCarHitBoundary = false;

  private:
    int dataId = 0;          // frame number given by the recorder
    MATRIXf axleRotation{};  // back-right rim rotation
    A3IVector3 carPos;
    MATRIXf carRotation{};  // left zero by the live recording
};
