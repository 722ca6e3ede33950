#include "kit/CarInfo.h"

#include <string>

#include "kit/CXMLElement.h"
#include "kit/GCDebugLog.h"
#include "kit/TextUtil.h"
#include "kit/XmlRWer.h"

CarInfo::CarInfo(int id) : carProperties(XmlRWer::readCarFromXML(id).value_or(CarProperties{})) {}

std::optional<CarProperties> CarInfo::readCarXmlNode(const CXMLElement& car) {
    CarProperties properties;
    const char* names[] = {"id",        "profile_name",      "acceleration",
                           "top_speed", "turning_sensitive", "color"};
    std::string texts[6];
    for (int i = 0; i < 6; ++i) {
        auto elements = car.elementsForName(names[i]);
        if (elements.empty()) {
            debuglog(std::string("car description without \"") + names[i] + "\"; not read");
            return std::nullopt;
        }
        texts[i] = elements.front()->stringValue().value_or("");
    }
    properties.carId = leadingInt(texts[0]);
    properties.profileName = texts[1];
    properties.acceleration = leadingInt(texts[2]);
    properties.topSpeed = leadingInt(texts[3]);
    properties.turningSensitive = leadingInt(texts[4]);
    properties.color = texts[5];
    return properties;
}
