#include "game/car/CarRecorder.h"

CarRecorder::CarRecorder(int carId, int trackId) : carId(carId), trackId(trackId) {}

void CarRecorder::addInputSequenceWithCarData(std::unique_ptr<CarData> data) {
    if (!data) {
        return;
    }
    if (sequenceIndex <= kCapacity - 1) {
        recorderState = CarRecorderRecording;
        data->setDataId(sequenceIndex);
        inputSequence.push_back(std::move(data));
        ++sequenceIndex;
    } else {
        recorderState = CarRecorderFull;
    }
}

const CarData* CarRecorder::popCarData() {
    if (playBackCount >= sequenceIndex - 2) {
        recorderState = CarRecorderEnded;
    }
    if (recorderState != CarRecorderPlaying || playBackCount >= int(inputSequence.size())) {
        return nullptr;
    }
    return inputSequence[playBackCount++].get();
}

void CarRecorder::resetRecorder() {
    inputSequence.clear();
    sequenceIndex = 0;
    playBackCount = 0;
    recorderState = CarRecorderIdle;
}
