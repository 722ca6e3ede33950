// The bundle's generators, in the order they run. Add one line per generator.

#include <array>

#include "BundleBuilder.h"
#include "CarModel.h"
#include "DemoScene.h"
#include "FontMaker.h"
#include "PODWriter.h"

namespace bundle {

namespace {

// The demo model the engine demo screen draws.
bool makeDemo(const std::string&, BundleOutput& out, std::string* error) {
    std::vector<std::uint8_t> pod = writePod(demo::scene(), error);
    return !pod.empty() && out.put("demo.pod", pod, error) &&
           out.putPng("floor.png", demo::floorTexture(), error);
}

bool makeFonts(const std::string& assets, BundleOutput& out, std::string* error) {
    auto specials = readSpecialCharacters(assets + "/data/font.xml", error);
    if (!specials) {
        return false;
    }
    for (int i = 0; i < kFontCount; ++i) {
        auto font = makeFont(i, *specials, error);
        if (!font || !out.putPng(fontInfo(i).picture, font->picture, error)) {
            return false;
        }
    }
    return true;
}

bool makeCar(const std::string&, BundleOutput& out, std::string* error) {
    std::vector<std::uint8_t> pod = writePod(drivingScene(), error);
    if (pod.empty() || !out.put("j5_ingame_v02_big.POD", pod, error)) {
        return false;
    }
    for (const NamedPicture& p : carAndFloorPictures()) {
        if (!out.putPng(p.name, p.image, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<Generator>& generators() {
    static const std::vector<Generator> list = {
        {"demo", makeDemo},
        {"fonts", makeFonts},
        {"car", makeCar},
    };
    return list;
}

}  // namespace bundle
