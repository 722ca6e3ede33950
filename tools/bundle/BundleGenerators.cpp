// The bundle's generators, in the order they run. Add one line per generator.

#include <algorithm>
#include <array>
#include <filesystem>

#include "AboutPictures.h"
#include "BundleBuilder.h"
#include "CarModel.h"
#include "ColorWorld.h"
#include "ConeLevels.h"
#include "FontMaker.h"
#include "FrontPictures.h"
#include "GalleryPictures.h"
#include "InGamePictures.h"
#include "MediaPictures.h"
#include "MenuAtlas.h"
#include "MenuBackdrops.h"
#include "NavigationLevels.h"
#include "NavigationSprites.h"
#include "NetPictures.h"
#include "PODWriter.h"
#include "SceneFilms.h"
#include "ShapeWriter.h"
#include "SoundWriter.h"
#include "TutorialPictures.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

namespace bundle {

namespace {

// The special characters are read once from data/font.xml and shared by all kFontCount fonts. Each
// font's picture is written under the name fontInfo gives for that index.
bool makeFonts(const std::string& assets, BundleOutput& out, std::string* error) {
    auto specials = readSpecialCharacters(assets + "/data/font.xml", error);
    if (!specials) {
        return false;
    }
    // Fonts are made and written one at a time, and the first font that fails to build or save
    // ends the step.
    for (int i = 0; i < kFontCount; ++i) {
        auto font = makeFont(i, *specials, error);
        if (!font || !out.putPng(fontInfo(i).picture, font->picture, error)) {
            return false;
        }
    }
    return true;
}

// The driving scene's POD, then every car and floor picture as a PNG. The assets folder is not
// read.
bool makeCar(const std::string&, BundleOutput& out, std::string* error) {
    // writePod signals failure with an empty byte vector and sets *error, so an empty result is
    // never written.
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

// The configurator's car on its turntable.
bool makeConfiguratorCar(const std::string&, BundleOutput& out, std::string* error) {
    // The && chain stops at the first failure, so the turntable picture is written only when the
    // POD was built and saved.
    std::vector<std::uint8_t> pod = writePod(configuratorScene(), error);
    return !pod.empty() && out.put("j5_car_configurator_v02.POD", pod, error) &&
           out.putPng("j5_turntable.png", turntablePicture(), error);
}

// The menu atlas with its animations, and the splash and loading pictures.
bool makeLook(const std::string&, BundleOutput& out, std::string* error) {
    // The atlas reports when the sprites do not fit. That case is refused before anything is
    // written, because writeAnu would otherwise get an incomplete layout.
    const MenuAtlas atlas = makeMenuAtlas();
    if (!atlas.fits) {
        *error = "the menu sprites do not fit in the atlas";
        return false;
    }
    // writeAnu returns empty bytes when the animations break a .anu rule, and *error then names
    // the rule.
    std::vector<std::uint8_t> anu = writeAnu(atlas.animations, error);
    if (anu.empty() || !out.put("QOR_menu.anu", anu, error) ||
        !out.putPng("QOR_res_menu_v01.png", atlas.picture, error)) {
        return false;
    }
    for (const FrontPicture& p : frontPictures()) {
        // Names ending in ".jpg" are JPEG-encoded and passed through put. Every other front
        // picture is written as a PNG.
        if (p.name.ends_with(".jpg")) {
            if (!out.put(p.name, platform::encodeJpeg(p.image, 92), error)) {
                return false;
            }
        } else if (!out.putPng(p.name, p.image, error)) {
            return false;
        }
    }
    return true;
}

// The sound writer's effects and music, made in a scratch folder and passed on file by file.
bool makeSounds(const std::string&, BundleOutput& out, std::string* error) {
    namespace fs = std::filesystem;
    // The scratch folder sits next to the output folder: an output dir "build/App" gives
    // "build/App.sounds".
    const fs::path scratch =
        fs::path(out.dir()).parent_path() / (fs::path(out.dir()).filename().string() + ".sounds");
    std::error_code ec;
    // Leftovers from an earlier run are cleared first. A failure to remove them is ignored,
    // because making the folders and writing the sounds follow.
    fs::remove_all(scratch, ec);
    if (!platform::makeDirectories(scratch.string()) || !writeMenuSounds(scratch.string(), error)) {
        return false;
    }
    std::vector<std::string> names;
    // The iterator is not recursive, so only the top-level entries of the scratch folder are
    // passed on.
    for (fs::directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        *error = "cannot list \"" + scratch.string() + "\": " + ec.message();
        fs::remove_all(scratch, ec);
        return false;
    }
    // Sorting fixes the order the sounds go into the bundle whatever order the folder lists them
    // in.
    std::sort(names.begin(), names.end());
    // A flag instead of an early return, so the scratch folder is removed after a failed copy as
    // well as after success.
    bool ok = true;
    for (const std::string& name : names) {
        auto bytes = platform::readFile((scratch / name).string(), platform::bounds::kBundleFile);
        if (!bytes || !out.put(name, *bytes, error)) {
            ok = false;
            break;
        }
    }
    fs::remove_all(scratch, ec);
    return ok;
}

// The triangle stroke templates.
bool makeShapes(const std::string&, BundleOutput& out, std::string* error) {
    // Shape numbers run from 1 to kTriangleShapeCount inclusive. Each shape is written as text
    // under the name triangleShapeName gives.
    for (int i = 1; i <= kTriangleShapeCount; ++i) {
        auto text = writeShape(triangleShape(i), error);
        if (!text || !out.putText(triangleShapeName(i), *text, error)) {
            return false;
        }
    }
    return true;
}

// The cone-challenge courses, their cone lists, pictures and sounds.
bool makeConeLevels(const std::string&, BundleOutput& out, std::string* error) {
    // Each course writes two files keyed by its level number: level 3 gives "Level3.POD" and
    // "coneDataLevel3.xml". The shared pictures and sounds follow after every course has been
    // written.
    for (const ConeCourse& course : coneCourses()) {
        const std::string n = std::to_string(course.level);
        std::vector<std::uint8_t> pod = writePod(coneLevelScene(course), error);
        if (pod.empty() || !out.put("Level" + n + ".POD", pod, error) ||
            !out.putText("coneDataLevel" + n + ".xml", coneLevelXml(course), error)) {
            return false;
        }
    }
    for (const ConeNamedPicture& p : coneLevelPictures()) {
        if (!out.putPng(p.name, p.image, error)) {
            return false;
        }
    }
    for (const NamedBytes& b : coneSounds()) {
        if (!out.put(b.name, b.bytes, error)) {
            return false;
        }
    }
    return true;
}

// The navigation puzzle's thirty levels and three stage maps.
bool makeNavigation(const std::string&, BundleOutput& out, std::string* error) {
    // Stages 0 to 2, each with levels 0 to 9, make thirty level files. A stage's map
    // "tsmap<stage>.png" is written after that stage's ten levels.
    for (int stage = 0; stage < 3; ++stage) {
        for (int level = 0; level < 10; ++level) {
            auto bytes = writeNavigationLevel(navigationLevel(stage, level), error);
            if (bytes.empty() || !out.put(navigationLevelName(stage, level), bytes, error)) {
                return false;
            }
        }
        if (!out.putPng("tsmap" + std::to_string(stage) + ".png", navigationMap(stage), error)) {
            return false;
        }
    }
    return true;
}

// The network pages' pictures.
bool makeNetPictures(const std::string&, BundleOutput& out, std::string* error) {
    for (const FrontPicture& p : netPictures()) {
        if (!out.putPng(p.name, p.image, error)) {
            return false;
        }
    }
    return true;
}

// The about pages' and the options' pictures.
bool makeAboutAndOptionPictures(const std::string&, BundleOutput& out, std::string* error) {
    for (const FrontPicture& p : aboutAndOptionPictures()) {
        if (!out.putPng(p.name, p.image, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The static list is built once, on the first call, and keeps its order. That order is the order
// buildBundle runs the generators in.
const std::vector<Generator>& generators() {
    static const std::vector<Generator> list = {
        {"fonts", makeFonts},
        {"car", makeCar},
        {"configurator car", makeConfiguratorCar},
        {"look", makeLook},
        {"sounds", makeSounds},
        {"shapes", makeShapes},
        {"colour world", makeColourWorld},
        {"cone levels", makeConeLevels},
        {"ingame", makeInGameAssets},
        {"navigation", makeNavigation},
        {"navigation sprites", makeNavigationSprites},
        {"scene films", makeSceneFilms},
        {"gallery", makeGalleryAssets},
        {"network pages", makeNetPictures},
        {"about and options", makeAboutAndOptionPictures},
        {"menu backgrounds", makeMenuBackgrounds},
        {"tutorial", makeTutorialPictures},
        {"media", makeMediaAssets},
    };
    return list;
}

}  // namespace bundle
