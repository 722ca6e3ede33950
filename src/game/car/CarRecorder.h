#pragma once
// A drive kept in memory frame by frame, oldest first, and handed back one frame at a time for a
// replay. At most kCapacity frames; later ones are dropped and the state turns "full".

#include <memory>
#include <vector>

#include "game/car/CarData.h"

enum CarRecorderState {
    CarRecorderRecording = 0,
    CarRecorderFull = 2,
    CarRecorderPlaying = 3,
    CarRecorderEnded = 5,
    CarRecorderIdle = 6,
};

class CarRecorder {
  public:
    static constexpr int kCapacity = 150000;  // 10000 s at 15 ticks per second

    CarRecorder(int carId, int trackId);  // initWithCarId:TrackId:

    // Takes the frame over; numbers it and appends it while there is room.
    void addInputSequenceWithCarData(std::unique_ptr<CarData> data);
    // The next frame while playing, none otherwise; ends two frames before the last one.
    const CarData* popCarData();
    void resetRecorder();
    void resetPlayBackCounter() { playBackCount = 0; }

    int getRecorderState() const { return recorderState; }
    void setRecorderState(int state) { recorderState = state; }
    int getSequenceIndex() const { return sequenceIndex; }
    int getPlayBackCount() const { return playBackCount; }
    int getCarId() const { return carId; }
    int getTrackId() const { return trackId; }
    const CarData* frame(int i) const {
        return i >= 0 && i < int(inputSequence.size()) ? inputSequence[i].get() : nullptr;
    }

  private:
    int carId;
    int trackId;
    int recorderState = CarRecorderIdle;
    std::vector<std::unique_ptr<CarData>> inputSequence;
    int sequenceIndex = 0;  // frames recorded, and the id of the next one
    int playBackCount = 0;  // next frame to replay
};
