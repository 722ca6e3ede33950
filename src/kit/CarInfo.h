#pragma once
// The properties of one car, read from its car file. Nothing in the game reads the values: the
// car model's constants are fixed.

#include <optional>

#include "kit/CarProperties.h"

class CXMLElement;

class CarInfo {
  public:
    // initWithid: the record of "carinfo_<id>.xml"; zeros when the file cannot be read.
    explicit CarInfo(int id);
    // initWithProperties:
    explicit CarInfo(const CarProperties& properties) : carProperties(properties) {}

    int getTotalAcceleration() const { return carProperties.acceleration; }
    int getTotalTopSpeed() const { return carProperties.topSpeed; }
    int getTotalTurningSensitive() const { return carProperties.turningSensitive; }
    const CarProperties& getProperties() const { return carProperties; }
    void resetCar() {}
    void resetComponents() {}
    int changeSelectedRimWithIdPlayer(int, int) { return 0; }
    int changeSelectedCarRoofWithIdPlayer(int, int) { return 0; }
    int changeSelectedCarColorWithIdPlayer(int, int) { return 0; }

    // readCarXmlNode: the record from the text of the first child element of each of "id",
    // "profile_name", "acceleration", "top_speed", "turning_sensitive" and "color" (numbers by
    // their leading integer). Nothing, with a console line, when one of them is missing.
    static std::optional<CarProperties> readCarXmlNode(const CXMLElement& car);

  private:
    CarProperties carProperties;
};
