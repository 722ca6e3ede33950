/*
 * Builds the bundle's manifest once, as a single static value: the languages, the flat list of
 * file names, the POD models with their nodes, material nodes and parent links, the menus, the
 * .anu sprites, the fonts and the string keys. numbered and append assemble the name lists. make
 * fills one BundleManifest step by step, and some steps depend on the order they run in, because
 * later model entries copy fields of earlier ones. bundleManifest hands out the same const
 * reference on every call.
 */
#include "BundleManifest.h"

#include <cstdio>

#include "ColorWorld.h"
#include "Scenery.h"

namespace bundle {

namespace {

// Formats each number from first to last inclusive into a 32-byte buffer and puts the prefix
// before it. numbered("wheel_", 1, 5, "%03d.png") gives "wheel_001.png" to "wheel_005.png". When
// first > last the result is empty.
std::vector<std::string> numbered(const std::string& prefix, int first, int last,
                                  const char* format = "%d") {
    std::vector<std::string> out;
    char buf[32];
    for (int i = first; i <= last; ++i) {
        std::snprintf(buf, sizeof buf, format, i);
        out.push_back(prefix + buf);
    }
    return out;
}

// Appends copies of more to the end of to, keeping their order.
void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

BundleManifest make() {
    BundleManifest m;
    m.languages = {"en", "de"};
    m.files = {"font.xml",
               "backgroundMusic.xml",
               "carinfo_0.xml",
               "artworkMenu.xml",
               "PNGpackinglist.txt",
               "RMS.txt",
               "Info.plist",
               "en/Localizable.strings",
               "de/Localizable.strings",
               "j5_ingame_v02_big.POD",
               "j5_brake_light_on.png",
               "j5_reverse_light_on.png",
               "j5_upper_brake_light_on.png",
               "BG.png"};
    // Nine colour names give nine pictures, from "j5_arctic_512.png" to "j5_black_512.png".
    for (const char* word :
         {"arctic", "red", "graphite", "yellow", "blue", "lime", "violet", "orange", "black"}) {
        m.files.push_back(std::string("j5_") + word + "_512.png");
    }
    append(m.files, numbered("wheel_", 1, 5, "%03d.png"));
    // Gives "triangle1.shape" to "triangle57.shape". The width is unpadded because the format is
    // "%d".
    append(m.files, numbered("triangle", 1, 57, "%d.shape"));
    append(m.files, numbered("tsmap", 0, 2, "%d.png"));
    m.files.push_back("traveling_j5_man.m4v");
    // Gives "0_0.ts" to "2_9.ts": thirty names, ten per stage.
    for (int stage = 0; stage < 3; ++stage) {
        append(m.files, numbered(std::to_string(stage) + "_", 0, 9, "%d.ts"));
    }

    // The car's node names. Every model entry below starts its node list from this list.
    const std::vector<std::string> rig = {
        "j5body",           "Rightfrontwheel", "Leftfrontwheel", "Rightbackwheel",
        "Leftbackwheel",    "objdefault",      "objHood",        "sideandbackmirror",
        "objpolySurface42", "objpolySurface1", "Plane02",        "Plane01"};
    // PodEntry is filled by position: the file name, then the nodes, then the remaining fields,
    // which are set or grown by the lines below.
    PodEntry driving{"j5_ingame_v02_big.POD", rig, {}, {"18 - Default"}, {}};
    append(driving.nodes, {"Ground", "Ground01", "Canvas01", "Canvas02"});
    driving.nodesWithMaterial = {
        "j5body",  "Rightfrontwheel",  "Leftfrontwheel",  "Rightbackwheel", "Leftbackwheel",
        "objHood", "objpolySurface42", "objpolySurface1", "Ground",         "Canvas02"};
    // Nine of the twelve rig nodes are parented to j5body. j5body, objpolySurface42 and
    // objpolySurface1 get no parent entry.
    for (const char* child :
         {"Rightfrontwheel", "Leftfrontwheel", "Rightbackwheel", "Leftbackwheel", "objdefault",
          "objHood", "sideandbackmirror", "Plane02", "Plane01"}) {
        driving.parents.push_back({child, "j5body"});
    }
    // The configurator copies driving's material nodes and parents as they stand now, before the
    // scenery is added. Its third field is empty.
    PodEntry configurator{"j5_car_configurator_v02.POD", rig, driving.nodesWithMaterial, {},
                          driving.parents};
    // Ground and Canvas02 are not among the configurator's nodes, which are the rig alone, so they
    // are removed from its material list too.
    std::erase(configurator.nodesWithMaterial, "Ground");
    std::erase(configurator.nodesWithMaterial, "Canvas02");
    // The sky and the land round the arena, in every model the car drives in.
    append(driving.nodes, sceneryNodes());
    append(driving.nodesWithMaterial, sceneryNodes());
    m.models.push_back(driving);
    append(m.files, {"sky_ring.png", "surround_grass.png"});
    m.models.push_back(configurator);
    m.files.push_back("j5_turntable.png");
    // Builds "Level1.POD" to "Level5.POD". Each copies driving's material list, which by now
    // includes the scenery, and then drops Ground and Canvas02.
    for (int level = 1; level <= 5; ++level) {  // cone-challenge courses
        const std::string n = std::to_string(level);
        PodEntry course{"Level" + n + ".POD", rig, driving.nodesWithMaterial, {}, driving.parents};
        std::erase(course.nodesWithMaterial, "Ground");
        std::erase(course.nodesWithMaterial, "Canvas02");
        // Each course adds its collision boxes and Park01, plus the scenery nodes, on top of the
        // rig.
        append(course.nodes, {"CARCOLLISIONBOX", "COLLISIONBOX401", "Park01"});
        append(course.nodes, sceneryNodes());
        // CARCOLLISIONBOX is parented to j5body alongside the nine rig children copied from
        // driving.
        course.parents.push_back({"CARCOLLISIONBOX", "j5body"});
        m.models.push_back(course);
        append(m.files, {"coneDataLevel" + n + ".xml"});
    }
    append(m.files, {"cone_ground.png", "cone_kerb.png", "cone_park.png", "cone_pass.wav",
                     "hit_cone_correct.wav", "hit_cone.wav"});
    append(m.files, {"sn_login.png", "sn_logout.png", "sn_bg.png", "btn2.png", "noprofile.png",
                     "sn_icon.png"});

    m.menus = {
        {"mainMenuFULL.xml", {7, 0, 2, 0, 0, 0}},
        {"mainMenuSelectCar_0.xml", {0, 0, 0}},
        {"mainMenuSelectCar_1.xml", {0, 0}},
        {"ConeSlalom.xml", {5, 5, 0, 0, 0}},
        {"ColorYourWorld.xml", {2, 2, 0, 0}},
        {"TravellingJ5Man_new.xml", {30, 0}},
        {"aboutMenu.xml", {0, 0, 0}},
        {"optionMenu.xml", {2, 3, 0, 0, 0, 0}},
        {"leaderboardMenu.xml", {5, 5, 0}},
        {"makingOfMenu.xml", {0}},
        {"deleteMenu.xml", {2}},
        {"mediaMenu.xml", {11, 0, 0}},
        {"configuratorMenuFREE.xml", {2, 9, 5, 0, 0, 0, 0}},
        {"yesNo.xml", {0, 0}},
        {"ingameRetryYesNo.xml", {0, 0}},
        {"ingameMenu_Free.xml", {0, 6, 0, 0, 0}},
        {"ingameMenu_Artwork.xml", {0, 6, 0}},
        {"ingameMenu_Color.xml", {6, 0, 0, 0, 0}},
        {"ingameMenu_TJM.xml", {6, 0, 0}},
        {"ingameConeChallenge.xml", {6, 0, 0}},
        {"ingameConeChallengeResult.xml", {0, 0, 0}},
        {"ingameCCResultFailPass.xml", {0, 0}},
        {"ingameTimeUpMenuFree.xml", {0, 0, 0, 0, 0, 0}},
        {"ingameTimeUpMenuArtwork.xml", {0, 0, 0, 0, 0}},
        {"ingameArtwork.xml", {0, 0, 0}},
        {"TravellingJ5Man_0.xml", {0, 0}},
        {"TravellingJ5Man_1.xml", {0, 0}},
        {"artworkMenu.xml", {0, 0, 0}},
    };

    // The sprite file and the atlas picture here carry the same names that the "look" generator
    // writes.
    m.sprites.push_back({"QOR_menu.anu",
                         {"QOR_res_menu_v01.png"},
                         58,
                         {{1, 2},  {2, 2},  {4, 2},  {5, 2},  {6, 2},  {11, 2}, {12, 4}, {13, 2},
                          {14, 7}, {20, 2}, {27, 3}, {29, 6}, {30, 2}, {31, 2}, {36, 2}, {38, 2},
                          {42, 5}, {50, 4}, {51, 2}, {52, 2}, {53, 2}, {55, 2}, {57, 2}},
                         {{4, {0, 1}},
                          {5, {0, 1}},
                          {6, {0, 1}},
                          {11, {0, 1}},
                          {12, {0, 1, 2, 3}},
                          {13, {0, 1}},
                          {14, {0, 1, 2, 3, 4, 5, 6}},
                          {20, {0, 1}},
                          {27, {1, 2}},
                          {30, {0}},
                          {31, {0, 1}},
                          {36, {0, 1}},
                          {38, {0, 1}},
                          {45, {0}},
                          {50, {0, 1, 2, 3}},
                          {56, {0}},
                          {57, {0, 1}}}});
    // These three sprite entries have empty fourth and fifth fields, unlike the menu atlas entry
    // above.
    m.sprites.push_back({"mainMenuBg.anu", {"bgImage.png"}, 4, {}, {}});
    m.sprites.push_back({"tutorial_ingame.anu", {"tutorial.png"}, 14, {}, {}});
    m.sprites.push_back(
        {"media_picture.anu", {"media_picture01.jpg", "media_picture02.jpg"}, 11, {}, {}});
    append(m.files, {"QOR_loading_bg.png", "image_mo.jpg", "qor_j5.m4v",
                     "full_lenght_eng.m4v", "full_lenght_ger.m4v"});
    // The two lines give twelve different names: "text01.png" to "text06.png", then "text001.png"
    // to "text006.png".
    append(m.files, numbered("text", 1, 6, "%02d.png"));
    append(m.files, numbered("text", 1, 6, "%03d.png"));
    append(m.files, {"splash.jpg", "loading_splash.png", "QOR_loading_bg.jpg", "loading.png",
                     "loading_nos.png", "loading_gra.png", "background.png", "heading_bar.png",
                     "tap_to_start_en.png", "tap_to_start_de.png", "tsp_num.png"});

    append(m.files, {"Engine_button.png", "firstcam_BG.png", "firstcam_km_pin.png", "firstcam_power_01_pin.png", "firstcam_wheel.png", "map.png", "artwork_pic.png", "artwork_image04.png", "board2.png", "start_engine.wav"});
    append(m.files, {"artwork_image03.png"});
    append(m.files, {"select03.wav", "popup.wav", "list_on.wav", "select_fail.wav",
                     "drive_loop1.wav", "drive_loop2.wav", "DaR105_02_ErudezUrizoza.mp3"});
    append(m.files, {"ingame_track1.mp3", "ingame_track2.mp3"});

    append(m.files, {"QOR_logo_B.png", "trelk_logo.png", "mpobix.png", "btn.png", "c01.png", "c02.png", "c03.png"});
    // Each font picture name comes with two numbers, in the order the fields of the fonts entry
    // take them.
    m.fonts = {{"qor_TitleFonts.png", 48, 242},
               {"qor_ItemFonts.png", 20, 165},
               {"qor_EffectFonts.png", 186, 57},
               {"qor_Fonts_Result.png", 24, 170},
               {"qor_numFonts.png", 126, 12}};

    // The keys are the literal lookup texts, and their spelling is kept exactly as listed.
    m.stringKeys = {"Profile Name Exit",
                    "Reg Success",
                    "Connection Time Out",
                    "WiFi Fail",
                    "Your name is too long.",
                    "Invalid Name. Your name should within 20 characters and without space.",
                    "System error. Please try it later.",
                    "Driving Experiment SN Message",
                    "Art Experiment SN Message",
                    "Survival",
                    "Survival Title",
                    "Time Attack",
                    "Navigation Experiment SN Message",
                    "Success Upload Gallery",
                    "Album Desciption",
                    "Caption",
                    "Bubble Success",
                    "Bubble Fail",
                    "Good",
                    "Poor",
                    "Cone Success",
                    "Cone Fail",
                    "Awesome",
                    "Artwork",
                    "Captured Car",
                    "Main Menu",
                    "carImage",
                    "Enable sound",
                    "Out of boundary",
                    "Time's up",
                    "Are You Exit Game",
                    "Saving artwork",
                    "Save Complete",
                    "Save Failed",
                    "Result Title",
                    "Result Time Used",
                    "Result Penalty",
                    "Result Time Total",
                    "Are You Retry",
                    "Driving experience",
                    "Cone Objective",
                    "Cone Win Objective",
                    "Cone Winning content",
                    "Cone Gold Medal",
                    "Cone Silver Medal",
                    "Art experience",
                    "Time Attack Objective",
                    "Survival Objective",
                    "Result Score",
                    "Result Circle",
                    "Result Exploded",
                    "Result Time",
                    "TSP Win",
                    "TSP Lose",
                    "Finishing time",
                    "Best time",
                    "New record",
                    "Navigation experience",
                    "Traveling Objective",
                    "Winning content",
                    "TJM Bonus",
                    "Highest Scores",
                    "Get More Game",
                    "Brought to you",
                    "Trelk about",
                    "QOR about",
                    "Trelk website",
                    "QOR website",
                    "are you sure",
                    "Upload To Social Network",
                    "Picture Unavailable",
                    "Delete Failed",
                    "Capturing Car",
                    "Capture Complete",
                    "New Profile",
                    "Upload High Score",
                    "ON",
                    "OFF",
                    "Reset",
                    "Create",
                    "Reset Profile",
                    "Are You Sure Reset Profile",
                    "Valid Name Format",
                    "Name too long",
                    "Please log in first",
                    "Connection failed",
                    "No record"};
    // The prefix ends in a space, so this gives "Cone Level 1" to "Cone Level 5".
    append(m.stringKeys, numbered("Cone Level ", 1, 5));
    m.stringKeys.push_back("Loading");
    // The "%02d" format gives "Loading 01" to "Loading 08", next to the plain "Loading" key above.
    append(m.stringKeys, numbered("Loading ", 1, 8, "%02d"));
    // Each tutorial has a title and a content key for every index, so the ranges come in pairs:
    // six for cones, five for the other tutorial, four for colour.
    append(m.stringKeys, numbered("Cone tutorial title ", 0, 5));
    append(m.stringKeys, numbered("Cone tutorial content ", 0, 5));
    append(m.stringKeys, numbered("TJM tutorial title ", 0, 4));
    append(m.stringKeys, numbered("TJM tutorial content ", 0, 4));
    append(m.stringKeys, numbered("Color tutorial title ", 0, 3));
    append(m.stringKeys, numbered("Color tutorial content ", 0, 3));

    // Every key here also appears in stringKeys above.
    m.capitalsOnlyKeys = {"Bubble Success", "Bubble Fail", "Good",   "Poor",
                          "Cone Success",   "Cone Fail",   "Awesome"};
    // The German letters, matching the "de" language above.
    m.requiredSpecials = "ÄÖÜäöüß";
    append(m.files, {"tsp_dot.png", "sign_icon.png", "tsp_effect.png", "tjm_select.wav", "tjm_back.wav", "tjm_pass.wav", "tjm_fail.wav"});
    // sign_icon.png is both a listed file and this sprite's picture.
    m.sprites.push_back({"tsp_icon.anu", {"sign_icon.png"}, 1, {{0, 2}}, {{0, {0, 1}}}});
    m.sprites.push_back({"tsp_effect.anu", {"tsp_effect.png"}, 2, {{0, 2}, {1, 1}}, {}});
    // Called last, with the manifest passed by reference, so the colour-world entries come after
    // everything listed here.
    addColourWorldToManifest(m);
    return m;
}

}  // namespace

// A function-local static is built on the first call, and C++ makes that start-up safe across
// threads. Later calls return the same object without building it again.
const BundleManifest& bundleManifest() {
    static const BundleManifest manifest = make();
    return manifest;
}

}  // namespace bundle
