/*
 * Tests GameCanvas against a fake panel handler, a temporary documents folder that holds the
 * record store "RMS.txt", a test bundle and a captured log. Screen events go in through
 * handleUnknownEvent. The canvas looks up the class registered for the event's name and calls its
 * factory with decoded arguments. It then has the handler remove the sender and add the new panel,
 * which becomes current. Other tests cover pause and resume forwarding, what preLoad reads from
 * the store and bundle, localised strings and their special characters, record saving and range
 * checks, small figure helpers and the font glyph tables. The last test runs only when the real
 * bundle has been built.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <tuple>

#include "TempDir.h"
#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/GameFontTables.h"
#include "game/screens/MainMenuPanel.h"
#include "kit/GCCanvasHandler.h"
#include "kit/GCLoadingPanel.h"
#include "kit/RMSManager.h"
#include "net/SNSettings.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/StringsTable.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundEngine.h"

namespace {

// QORJ5_TEST_DATA comes from the build. The bundle holds the strings tables, "font.xml" and the
// music list that preLoad reads.
const std::string kBundle = std::string(QORJ5_TEST_DATA) + "/game/bundle";

// The controller as the canvas sees it: records removals and additions.
class FakeHandler : public GCCanvasHandler {
  public:
    GCEnv& getEnv() override { return env; }
    void start() override {}
    void stop() override {}
    void pause() override {}
    void run() override {}
    // A name already present is refused, so the canvas's handling of taken panel names can be
    // observed.
    bool addPanel(const std::shared_ptr<GCPanel>& panel) override {
        if (panels.count(panel->name()))
            return false;
        panels[panel->name()] = panel;
        added.push_back(panel->name());
        return true;
    }
    // The name is recorded even when no panel of that name exists, so a test can see which sender
    // the canvas asked to remove.
    void removePanel(const std::string& name) override {
        removed.push_back(name);
        panels.erase(name);
    }
    void removeAllPanels() override { panels.clear(); }
    void pausePanel(const std::shared_ptr<GCPanel>&) override {}
    void resumePanel(const std::shared_ptr<GCPanel>&) override {}
    std::shared_ptr<GCPanel> getPanel(const std::string& name) override {
        auto it = panels.find(name);
        return it == panels.end() ? nullptr : it->second;
    }
    // Always empty; the canvas's current panel is checked through currentpanel() instead.
    std::vector<std::string> getCurrentPanels() override { return {}; }

    GCEnv env;
    // Tests seed senders and taken names here directly. addPanel and removePanel then change this
    // map as the canvas works.
    std::map<std::string, std::shared_ptr<GCPanel>> panels;
    std::vector<std::string> added, removed;
};

// A screen that takes the canvas's suspend and resume.
class ScreenPanel : public GCPanel, public CanvasScreen {
  public:
    using GCPanel::GCPanel;
    // Calls are kept in order, so the test can check that pause came before resume.
    void pauseApp() override { calls.push_back("pauseApp"); }
    void resumeApp() override { calls.push_back("resumeApp"); }
    void showPopupContent(const std::string&, const std::string&) override {}
    std::vector<std::string> calls;
};

class GameCanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The canvas's media player mixes nothing until asked (no sound card needed).
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        platform::setBundleDir(kBundle);
        platform::setDocumentsDir(docs.path());
        // Every test starts with English as the system language unless it sets another.
        platform::setPreferredLanguages({"en-US"});
        // The mutex guards the captured lines against the reads made by logged().
        platform::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
        // With stderr off, log lines go only to the sink that the tests search.
        platform::setLogToStderr(false);
        // The handler must be set before any event is posted, so the canvas's panel additions and
        // removals reach FakeHandler.
        canvas->setHandler(&handler);
    }
    void TearDown() override {
        // The handler is detached and the canvas destroyed before the sound engine is torn down,
        // because the canvas's media player uses that engine.
        canvas->setHandler(nullptr);
        canvas.reset();
        SoundEngine_Teardown();
        // The sink, stderr and language settings are global, so they are reset for the tests that
        // follow.
        platform::setLogSink({});
        platform::setLogToStderr(true);
        platform::setPreferredLanguages({});
    }
    // Matches a substring of any captured line, so tests can give just the fixed part of a
    // message.
    bool logged(const std::string& text) {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& l : log)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Registers every class of the screen table; each records what it was built with.
    void registerAll() {
        for (const char* cls :
             {"MainMenuPanel", "SplashPanel", "Configurator3D", "RacePanel", "MakingOfPanel",
              "SavedArtworkPanel", "MediaPanel", "OptionPanel", "AboutPanel", "ConeChallengePanel",
              "ColorPanel", "TravelingSalesmanPanel", "PreSplash"}) {
            std::string c = cls;
            // Each factory records its class name and the arguments it got. It returns a
            // ScreenPanel under the requested name, so the handler's map and the canvas's current
            // panel can be compared.
            canvas->registerScreen(c, [this, c](const GameScreenArgs& a) {
                built.push_back({c, a});
                return std::make_shared<ScreenPanel>(a.name);
            });
        }
    }
    // Sends a non-immediate event with no targets, under the given sender name.
    void post(const std::string& name, std::any data = {}, const std::string& sender = "old") {
        canvas->handleUnknownEvent(GCEvent::initWithSenderImmediateTypeNameDataTargets(
            sender, false, std::nullopt, name, std::move(data)));
    }
    // The store file exists only once something has been saved. Tests use this to show when a step
    // wrote nothing.
    bool storeFileExists() { return platform::fileExists(docs.file("RMS.txt")); }

    TempDir docs;
    FakeHandler handler;
    // A fresh canvas for each test, released in TearDown after the handler is detached.
    std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
    std::vector<std::pair<std::string, GameScreenArgs>> built;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(GameCanvasTest, InitSetsFrameRateAndTilt) {
    EXPECT_EQ(canvas->frameRate(), 20.0);
    EXPECT_TRUE(canvas->isAccelerometer());
}

// Every name of the screen table: the class built, the panel's name and the decoded data; the
// sender is removed and the new panel added and current.
TEST_F(GameCanvasTest, ScreenTable) {
    registerAll();
    // The car is a std::any holding a string, so carType can be checked with any_cast after
    // decoding.
    std::any car = std::string("car-object");
    struct Case {
        std::string event;
        std::any data;
        std::string cls;
        std::string namePrefix;
        int mode, level, time;
        std::string car;
    } cases[] = {
        {"mainMenu", {}, "MainMenuPanel", "mainMenu", 0, 0, 0, ""},
        {"videosplash", {}, "SplashPanel", "splashPanel", 0, 0, 0, ""},
        {"customize", {}, "Configurator3D", "customize", 0, 0, 0, ""},
        {"artworkdrive", car, "RacePanel", "artworkdrive", 1, 0, 0, "car-object"},
        {"freedrive", car, "RacePanel", "freedrive", 0, 0, 0, "car-object"},
        {"makingof", {}, "MakingOfPanel", "makingof", 0, 0, 0, ""},
        {"gallery", {}, "SavedArtworkPanel", "gallery", 0, 0, 0, ""},
        {"media", {}, "MediaPanel", "media", 0, 0, 0, ""},
        {"option", {}, "OptionPanel", "option", 0, 0, 0, ""},
        {"about", {}, "AboutPanel", "about", 0, 0, 0, ""},
        {"cone", std::vector<std::any>{3, car}, "ConeChallengePanel", "conechallenge", 0, 3, 0,
         "car-object"},
        {"cone", std::vector<std::any>{std::string("4"), car}, "ConeChallengePanel",
         "conechallenge", 0, 4, 0, "car-object"},
        {"color", std::vector<std::any>{car, std::string("2")}, "ColorPanel", "colorpanel", 2, 0,
         180, "car-object"},
        {"color", std::vector<std::any>{car, 3.0}, "ColorPanel", "colorpanel", 3, 0, -1,
         "car-object"},
        {"tjm", std::vector<std::any>{std::string("12")}, "TravelingSalesmanPanel", "tjm", 1, 12, 0,
         "default car"},
    };
    // Each case uses a new sender name, so every removal can be traced to its own case.
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.event);
        std::string sender = "sender" + std::to_string(n++);
        // The sender is seeded in the handler so that its removal shows up in handler.removed.
        handler.panels[sender] = std::make_shared<GCPanel>(sender);
        built.clear();
        post(c.event, c.data, sender);
        ASSERT_EQ(built.size(), 1u);
        const auto& [cls, args] = built[0];
        EXPECT_EQ(cls, c.cls);
        // rfind with position 0 checks that the name starts with the prefix. The cone, colour and
        // navigation panels get a longer, per-build name; the others must match exactly.
        EXPECT_EQ(args.name.rfind(c.namePrefix, 0), 0u) << args.name;
        if (c.namePrefix == "conechallenge" || c.namePrefix == "colorpanel" ||
            c.namePrefix == "tjm")
            EXPECT_GT(args.name.size(), c.namePrefix.size());
        else
            EXPECT_EQ(args.name, c.namePrefix);
        EXPECT_EQ(args.gameMode, c.mode);
        EXPECT_EQ(args.gameLevel, c.level);
        EXPECT_EQ(args.gameTime, c.time);
        EXPECT_EQ(args.canvas, canvas.get());
        if (!c.car.empty()) {
            ASSERT_TRUE(std::any_cast<std::string>(&args.carType));
            EXPECT_EQ(std::any_cast<std::string>(args.carType), c.car);
        }
        EXPECT_EQ(handler.removed.back(), sender);
        EXPECT_EQ(handler.added.back(), args.name);
        EXPECT_EQ(canvas->currentpanel(), handler.panels[args.name]);
    }
    // Only the "mainMenu" event among the cases changes loadingCount.
    EXPECT_EQ(canvas->loadingCount, 1);  // set by "mainMenu"
}

// "tutorial", unknown names, a colour mode other than 2 or 3 and data that is not an array:
// nothing is built or removed and the current screen stays.
TEST_F(GameCanvasTest, IgnoredEventsChangeNothing) {
    registerAll();
    // The events below use the default sender "old", which is also the current screen, so any
    // removal would show.
    auto current = std::make_shared<GCPanel>("old");
    handler.panels["old"] = current;
    canvas->setCurrentpanel(current);
    post("tutorial");
    post("nosuchscreen");
    // Colour mode 1 is neither 2 nor 3, so it is ignored. The cone data below is a string, not an
    // array, and the tjm array is empty.
    post("color", std::vector<std::any>{std::string("car"), 1});
    post("cone", std::string("not an array"));
    post("tjm", std::vector<std::any>{});
    EXPECT_TRUE(built.empty());
    EXPECT_TRUE(handler.removed.empty());
    EXPECT_TRUE(handler.added.empty());
    EXPECT_EQ(canvas->currentpanel(), current);
}

// A screen class not registered is refused with a console line; the sender stays.
TEST_F(GameCanvasTest, UnregisteredScreenIsRefusedWithAConsoleLine) {
    // registerAll is not called, so no class has a factory and the canvas can only log.
    handler.panels["old"] = std::make_shared<GCPanel>("old");
    post("gallery");
    EXPECT_TRUE(logged("canvas: screen SavedArtworkPanel is not built yet: gallery not opened"));
    EXPECT_TRUE(handler.removed.empty());
    EXPECT_TRUE(handler.added.empty());
}

// Two "cone" events in a row build two panels of different names; a fixed name that still
// exists is refused before the sender is removed, and the current panel stays.
TEST_F(GameCanvasTest, RetriesGetNewNamesAndTakenNamesKeepTheScreen) {
    registerAll();
    // The cone level is given as an int here, where the ScreenTable test also uses a string.
    std::any data = std::vector<std::any>{1, std::string("car")};
    post("cone", data, "a");
    post("cone", data, "b");
    ASSERT_EQ(handler.added.size(), 2u);
    // Different names mean the second build does not collide with the first in the handler, which
    // refuses duplicates.
    EXPECT_NE(handler.added[0], handler.added[1]);

    auto current = canvas->currentpanel();
    // Seeding "gallery" makes the fixed name taken, so the event must be refused without removing
    // sender "x".
    handler.panels["gallery"] = std::make_shared<GCPanel>("gallery");
    handler.removed.clear();
    post("gallery", {}, "x");
    EXPECT_TRUE(handler.removed.empty());
    EXPECT_EQ(canvas->currentpanel(), current);
}

// A screen event that opens nothing gives the posting screen its touches back: the main menu
// stays usable. One that opens a screen removes the sender as before.
TEST_F(GameCanvasTest, RefusedScreenEventsLeaveTheSenderUsable) {
    registerAll();
    // The factory returns an empty pointer, standing for a level the class cannot make.
    canvas->registerScreen("ConeChallengePanel",
                           [](const GameScreenArgs&) { return std::shared_ptr<GCPanel>(); });
    handler.panels["gallery"] = std::make_shared<GCPanel>("gallery");
    // A real MainMenuPanel is used, so its release flag shows whether the canvas gave the sender
    // its touches back.
    auto menu = std::make_shared<MainMenuPanel>("mainMenu", canvas.get());
    handler.panels["mainMenu"] = menu;
    const struct {
        const char* event;
        std::any data;
    } refused[] = {
        {"nosuchscreen", {}},
        {"tutorial", {}},
        {"cone", std::vector<std::any>{}},                                 // no level
        {"cone", std::vector<std::any>{9, std::string("default car")}},    // not made
        {"color", std::vector<std::any>{std::string("default car"), 7}},  // no such game
        {"tjm", std::vector<std::any>{}},
        {"gallery", {}},  // the panel exists
    };
    for (const auto& c : refused) {
        // The flag is set before each post, so clearing it can only come from the refused event.
        menu->setIsGoingToRelease(true);
        post(c.event, c.data, "mainMenu");
        EXPECT_FALSE(menu->isGoingToRelease()) << c.event;
        EXPECT_EQ(handler.panels.count("mainMenu"), 1u) << c.event;
    }
    // Now the gallery class exists but builds nothing. With the name free, the refusal comes from
    // the factory alone.
    canvas->registerScreen("SavedArtworkPanel",
                           [](const GameScreenArgs&) { return std::shared_ptr<GCPanel>(); });
    handler.panels.erase("gallery");
    menu->setIsGoingToRelease(true);
    post("gallery", {}, "mainMenu");  // the class cannot make its screen
    EXPECT_FALSE(menu->isGoingToRelease());

    menu->setIsGoingToRelease(true);
    // The accepted path: the release flag stays set, the menu is removed and "freedrive" is added.
    post("freedrive", std::string("default car"), "mainMenu");
    EXPECT_TRUE(menu->isGoingToRelease());
    EXPECT_EQ(handler.panels.count("mainMenu"), 0u);
    EXPECT_EQ(handler.panels.count("freedrive"), 1u);
}

TEST_F(GameCanvasTest, PauseAndResumeReachTheCurrentScreen) {
    // With no current screen there is nothing to forward to.
    canvas->pauseApp();  // no screen yet: nothing but the log
    auto screen = std::make_shared<ScreenPanel>("s");
    canvas->setCurrentpanel(screen);
    canvas->pauseApp();
    canvas->resumeApp();
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"pauseApp", "resumeApp"}));
    // Dropping the last outside reference empties currentpanel(), so the canvas does not keep the
    // screen alive.
    screen.reset();
    EXPECT_EQ(canvas->currentpanel(), nullptr);  // a screen that went is not called
    canvas->pauseApp();
}

// First start with an empty store: every default, nothing written.
TEST_F(GameCanvasTest, PreLoadFromAnEmptyStoreGivesTheDefaultsAndWritesNothing) {
    // The test bundle supplies the music list and the English strings; the empty documents folder
    // supplies the defaults.
    canvas->preLoad();
    GameCanvas& c = *canvas;
    EXPECT_EQ(c.soundVolume, 100);
    EXPECT_EQ(c.musicVolume, 100);
    EXPECT_EQ(c.accelSensitivity, 5);
    EXPECT_FLOAT_EQ(c.calibrationAngle, 0.5f);
    EXPECT_FALSE(c.isAutoUploadScore());
    EXPECT_FALSE(c.profileName().has_value());
    EXPECT_EQ(c.userid, -1);
    EXPECT_EQ(c.currentSocialId, -1);
    EXPECT_EQ(c.coneChallengeCurLevel, 1);
    EXPECT_EQ(c.backgroundMusicID, 0);
    EXPECT_FALSE(c.isFullAccelerationControl);
    EXPECT_FALSE(c.carSoftTop);
    EXPECT_FALSE(c.carBodyTexture.has_value());
    EXPECT_FALSE(c.isIntroPlayed);
    EXPECT_FALSE(c.isBonusClaimed());
    EXPECT_EQ(c.tjmStage + c.tjmLevel + c.tjmTime + c.tjmOpenedLevel, 0);
    for (double r : c.coneChallengeTimeRecords)
        EXPECT_EQ(r, -1.0);
    for (int t : c.tjmTimeRecords)
        EXPECT_EQ(t, 0);
    EXPECT_EQ(c.normalScoreRecord, std::vector<int>(5, 0));
    EXPECT_EQ(c.advancedScoreRecord, std::vector<int>(5, 0));
    EXPECT_EQ(c.survivalScoreRecord, std::vector<int>(5, 0));
    EXPECT_EQ(c.survivalTimeRecord, std::vector<double>(5, -1.0));
    for (bool f : c.uploadFlag)
        EXPECT_FALSE(f);
    // -1000 stands for no previous game in a fresh start.
    EXPECT_EQ(c.previousGame(), -1000);
    EXPECT_EQ(c.loadingCount, 0);
    EXPECT_TRUE(c.isSoundOn);
    EXPECT_FALSE(c.isMenuMusicPlaying);
    // 99 is the rank index before any rank has been read.
    EXPECT_EQ(c.snRankTable.rankIndex, 99);
    EXPECT_EQ(c.allLevelRankTalbeVector.size(), 5u);
    ASSERT_TRUE(c.trackInfo);
    EXPECT_EQ(c.musicPathList, (std::vector<std::string>{"track_a.mp3", "track_b.mp3"}));
    EXPECT_EQ(c.preferredLangCode(), "en");
    EXPECT_EQ(c.nameExistString, "That name exists.");
    EXPECT_EQ(c.successRegString, "Registered!");
    EXPECT_EQ(c.timeoutString, "Connection Time Out");  // no entry: the key
    // Reading the defaults must not create the store file.
    EXPECT_FALSE(storeFileExists());
    // PreSplash is not registered in this test, so the first screen is refused and no screen
    // becomes current.
    EXPECT_TRUE(logged("canvas: screen PreSplash is not built yet: presplash not opened"));
    EXPECT_EQ(c.currentpanel(), nullptr);
}

// The first screen, with the loading screen, is "presplash" and current after start-up.
TEST_F(GameCanvasTest, PreLoadQueuesTheFirstScreenBehindTheLoadingScreen) {
    registerAll();
    auto loadingScreen = std::make_shared<GCLoadingPanel>();
    // The loading screen factory is called during preLoad, and its panel is passed to the first
    // screen's factory.
    canvas->registerLoadingScreen([&](GameCanvas&) { return loadingScreen; });
    canvas->preLoad();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].first, "PreSplash");
    EXPECT_EQ(built[0].second.name, "presplash");
    EXPECT_EQ(built[0].second.loading, loadingScreen);
    // Only the first screen goes to the handler; the loading screen is not added as a panel.
    EXPECT_EQ(handler.added, (std::vector<std::string>{"presplash"}));
    EXPECT_EQ(canvas->currentpanel(), handler.panels["presplash"]);
    EXPECT_EQ(canvas->getLoadingPanel(), loadingScreen);
}

// Stored values: "RMS_AUS" 2 is off, only exactly 1 is on; the saved language wins over the
// system's; the system language is matched by prefix and anything else is English.
TEST_F(GameCanvasTest, StoredSettingsAndLanguage) {
    // Cases: "fr-FR" has no match and gives English; "de-DE" matches "de" by prefix. A saved "de"
    // beats the system's "en-GB". The unknown saved "xx" falls back to the system's "de". An empty
    // list is set as "C", which matches nothing.
    struct Case {
        std::vector<std::string> system;
        std::optional<std::string> saved;
        std::string expected;
    } cases[] = {
        {{"fr-FR"}, std::nullopt, "en"},   {{"de"}, std::nullopt, "de"},
        {{"de-DE"}, std::nullopt, "de"},   {{"en-GB"}, std::string("de"), "de"},
        {{"de"}, std::string("xx"), "de"}, {{}, std::nullopt, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        {
            RMSManager rms("RMS.txt");
            // 2 is stored to show that only exactly 1 turns auto-upload on.
            rms.insertIntKey(2, "RMS_AUS");
            rms.insertIntKey(1, "RMS_GC");
            // The angle is stored as text and must be parsed into a float.
            rms.insertRecordKey(RMSManager::Value(std::string("0.75")), "RMS_CALIA");
            // When no language is saved, the key is stored with no value.
            rms.insertRecordKey(c.saved ? std::optional<RMSManager::Value>(*c.saved) : std::nullopt,
                                "RMS_LANG");
            ASSERT_TRUE(rms.saveIntoRMS());
        }
        platform::setPreferredLanguages(c.system.empty() ? std::vector<std::string>{"C"}
                                                         : c.system);
        // A new canvas for each case, since preLoad reads the store and languages once.
        auto fresh = GameCanvas::init();
        fresh->preLoad();
        EXPECT_FALSE(fresh->isAutoUploadScore());
        EXPECT_TRUE(fresh->isFullAccelerationControl);
        EXPECT_FLOAT_EQ(fresh->calibrationAngle, 0.75f);
        EXPECT_EQ(fresh->preferredLangCode(), c.expected);
    }
}

// Strings are trimmed; the characters of "font.xml" map to 128, 129, 130 in their order; an
// unlisted character of 128 or more stays; a missing key gives the key; UTF-16 tables read.
TEST_F(GameCanvasTest, LocalisedStringsAreTrimmedAndMapSpecialCharacters) {
    canvas->preLoad();
    // The three characters of "font.xml", in file order. The same number of replacement codes is
    // built for them.
    ASSERT_EQ(canvas->mutiLangKey, (std::vector<std::string>{"ü", "ß", "ö"}));
    ASSERT_EQ(canvas->replaceKey.size(), 3u);
    EXPECT_EQ(canvas->getString("Padded"), "Hello there");
    // ü, ß and ö become codes 128, 129 and 130, following their order in the list.
    EXPECT_EQ(canvas->getString("Umlauts"), "Gr\u0080\u0081e aus K\u0082ln");
    // é is not listed, so it stays as it is, although its code is above 128.
    EXPECT_EQ(canvas->getString("Unlisted"), "Café");
    EXPECT_EQ(canvas->getString("No such key"), "No such key");
    // The German table is read for later lookups, and its special characters map the same way.
    canvas->setPreferredLanguage("de");
    EXPECT_EQ(canvas->getString("Reg Success"), "Registriert!");
    EXPECT_EQ(canvas->getString("Umlauts"), "Gr\u0080\u0081e");
    // With no French table, every lookup gives back its key.
    canvas->setPreferredLanguage("fr");  // no table: keys
    EXPECT_EQ(canvas->getString("Reg Success"), "Reg Success");
}

TEST_F(GameCanvasTest, RecordOperations) {
    canvas->preLoad();
    GameCanvas& c = *canvas;
    // Index 24 is the last slot in use. Index 25 and negative indexes read as -1111 and are not
    // written.
    c.setConeRecordValue(24, 300012.5);
    EXPECT_EQ(c.getConeRecord(24), 300012.5);
    EXPECT_EQ(c.getConeRecord(25), -1111.0);
    EXPECT_EQ(c.getConeRecord(-1), -1111.0);
    c.setConeRecordValue(25, 1.0);  // out of range: nothing
    // A time of 0 counts as an empty slot. After that a time is kept only when it is lower: 90,
    // then 120 rejected, then 60.
    c.setTJMRecordValue(3, 90);     // empty slot takes any time
    c.setTJMRecordValue(3, 120);    // a slower one is not kept
    c.setTJMRecordValue(3, 60);
    EXPECT_EQ(c.tjmTimeRecords[3], 60);
    // Index 30 is out of range and changes nothing.
    c.setTJMRecordValue(30, 1);

    // Colour records are not written by this call, so the store file stays absent.
    c.saveGameRecord(GameRecordColor);  // writes nothing
    EXPECT_FALSE(storeFileExists());
    c.isProfileNeedSave = true;
    c.saveProfileToRMS();  // no name: nothing written, flag cleared
    EXPECT_FALSE(c.isProfileNeedSave);
    EXPECT_FALSE(storeFileExists());

    // Upload slot 2 is marked here and saved with the cone record that follows; the reload below
    // finds it set.
    c.setIsUploadRecord(2);
    c.coneChallengeCurLevel = 3;
    c.saveGameRecord(GameRecordCone);
    ASSERT_TRUE(storeFileExists());
    c.tjmStage = 1;
    c.tjmLevel = 4;
    c.tjmOpenedLevel = 9;
    c.saveGameRecord(GameRecordNavigation);
    // Stage 1, level 4 raises the opened level from 9 to 14. The later save with stage 0 does not
    // lower it.
    EXPECT_EQ(c.tjmOpenedLevel, 14);
    c.tjmStage = 0;
    c.saveGameRecord(GameRecordNavigation);
    EXPECT_EQ(c.tjmOpenedLevel, 14);
    c.soundVolume = 40;
    // Saved with two decimals, the angle reads back as 1.23, and "1.23" is the stored text.
    c.calibrationAngle = 1.234f;
    c.setSoundOnOff(false);  // keeps the volumes
    EXPECT_FALSE(c.isSoundOn);
    EXPECT_EQ(c.soundVolume, 40);
    c.saveOptionToRms();
    c.setProfileName(std::string("Player"));
    c.userid = 77;
    c.saveProfileToRMS();
    // The upload flag saved without a write is lost; the flags of the last write come back.
    c.uploadFlag[2] = false;
    c.saveUploadFlag();

    // A second canvas reads the same store, showing what each save step actually wrote.
    auto again = GameCanvas::init();
    again->preLoad();
    EXPECT_EQ(again->getConeRecord(24), 300012.5);
    EXPECT_EQ(again->coneChallengeCurLevel, 3);
    EXPECT_TRUE(again->uploadFlag[2]);
    EXPECT_EQ(again->tjmTimeRecords[3], 60);
    EXPECT_EQ(again->tjmOpenedLevel, 14);
    EXPECT_EQ(again->soundVolume, 40);
    EXPECT_FLOAT_EQ(again->calibrationAngle, 1.23f);
    EXPECT_EQ(again->profileName(), std::optional<std::string>("Player"));
    EXPECT_EQ(again->userid, 77);
    RMSManager rms("RMS.txt");
    rms.loadFromRMS();
    auto angle = rms.getRecordByKey("RMS_CALIA");
    ASSERT_TRUE(angle && angle->string());
    EXPECT_EQ(*angle->string(), "1.23");
}

// Every number of the store is read within its range: the largest and the smallest int and a
// text without a number, for each key (an element of each list). The value used, and a log line
// naming the key and the value read.
TEST_F(GameCanvasTest, StoredNumbersOutOfRangeAreReadWithinTheirRanges) {
    using V = RMSManager::Value;
    // Wraps one value in a one-element array, the form used for list keys.
    auto list = [](V v) { return V(V::Array{std::move(v)}); };
    const V big(INT_MAX), small(INT_MIN), garbage("lots");
    struct Case {
        const char* key;
        bool isList;
        std::function<double(GameCanvas&)> used;
        double atMax, atMin, atGarbage;
    };
    auto flag = [](bool b) { return b ? 1.0 : 0.0; };
    // Each case gives a key, whether it is a list, how to read the loaded value, and the expected
    // value for INT_MAX, INT_MIN and text. For example, the sound volume gives 100, 0 and the
    // default 100. Sensitivity is held to 1..10 with 5 as the default. For the bonus flag any
    // number counts as claimed and text does not.
    const Case cases[] = {
        {"RMS_SUI", false, [](GameCanvas& c) { return double(c.userid); }, INT_MAX, -1, -1},
        {"RMS_SNI", false, [](GameCanvas& c) { return double(c.currentSocialId); }, INT_MAX, -1,
         -1},
        {"RMS_SV", false, [](GameCanvas& c) { return double(c.soundVolume); }, 100, 0, 100},
        {"RMS_BV", false, [](GameCanvas& c) { return double(c.musicVolume); }, 100, 0, 100},
        {"RMS_AS", false, [](GameCanvas& c) { return double(c.accelSensitivity); }, 10, 1, 5},
        {"RMS_MU", false, [](GameCanvas& c) { return double(c.backgroundMusicID); }, 1, 0, 0},
        {"RMS_CALIA", false, [](GameCanvas& c) { return double(c.calibrationAngle); }, 4.4f, 0,
         0.5},
        {"RMS_GC", false, [&](GameCanvas& c) { return flag(c.isFullAccelerationControl); }, 0, 0,
         0},
        {"RMS_AUS", false, [&](GameCanvas& c) { return flag(c.isAutoUploadScore()); }, 0, 0, 0},
        {"RMS_ST", false, [&](GameCanvas& c) { return flag(c.carSoftTop); }, 0, 0, 0},
        {"RMS_CCL", false, [](GameCanvas& c) { return double(c.coneChallengeCurLevel); }, 5, 1,
         1},
        {"RMS_TJM_STAGE", false, [](GameCanvas& c) { return double(c.tjmStage); }, 2, 0, 0},
        {"RMS_TJM_LEVEL", false, [](GameCanvas& c) { return double(c.tjmLevel); }, 9, 0, 0},
        {"RMS_TJM_TIME", false, [](GameCanvas& c) { return double(c.tjmTime); }, INT_MAX, 0, 0},
        {"RMS_TJM_OPENED_LEVEL", false, [](GameCanvas& c) { return double(c.tjmOpenedLevel); },
         29, 0, 0},
        {"RMS_TJM_BONUS", false, [&](GameCanvas& c) { return flag(c.isBonusClaimed()); }, 1, 1,
         0},
        {"RMS_CR", true, [](GameCanvas& c) { return c.coneChallengeTimeRecords[0]; }, 399999.99,
         -1, -1},
        {"RMS_UPFL", true, [&](GameCanvas& c) { return flag(c.uploadFlag[0]); }, 1, 1, 0},
        {"RMS_TJM_RECORD_TIME", true, [](GameCanvas& c) { return double(c.tjmTimeRecords[0]); },
         INT_MAX, 0, 0},
        {"RMS_CNSR", true, [](GameCanvas& c) { return double(c.normalScoreRecord[0]); }, INT_MAX,
         0, 0},
        {"RMS_CASR", true, [](GameCanvas& c) { return double(c.advancedScoreRecord[0]); },
         INT_MAX, 0, 0},
        {"RMS_CSSR", true, [](GameCanvas& c) { return double(c.survivalScoreRecord[0]); },
         INT_MAX, 0, 0},
        {"RMS_CSTR", true, [](GameCanvas& c) { return c.survivalTimeRecord[0]; }, 99999.99, -1,
         -1},
    };
    for (const Case& c : cases) {
        for (const auto& [stored, expected, shown] :
             {std::tuple{big, c.atMax, std::string("2147483647")},
              std::tuple{small, c.atMin, std::string("-2147483648")},
              std::tuple{garbage, c.atGarbage, std::string("\"lots\"")}}) {
            SCOPED_TRACE(std::string(c.key) + " holding " + shown);
            {
                RMSManager rms("RMS.txt");
                // Each run holds only the key under test, plus the cone-score list where needed,
                // so other keys take their defaults.
                rms.insertRecordKey(c.isList ? list(stored) : stored, c.key);
                // The colour lists are read only with the first of them.
                if (std::string(c.key) != "RMS_CNSR") {
                    // The colour lists are read only when "RMS_CNSR" is present. A one-element
                    // list is added so that the other colour keys are read too.
                    rms.insertRecordKey(list(V(7)), "RMS_CNSR");
                }
                ASSERT_TRUE(rms.saveIntoRMS());
            }
            {
                std::lock_guard<std::mutex> lock(logMutex);
                // The log is cleared so that only this load's range messages are checked.
                log.clear();
            }
            auto fresh = GameCanvas::init();
            fresh->preLoad();
            EXPECT_EQ(c.used(*fresh), expected);
            const std::string key = c.isList ? std::string(c.key) + "[0]" : c.key;
            // Only INT_MAX on a key that allows it is in range and logs nothing. Every other run
            // must log a line such as `canvas: record RMS_SUI read "lots", `, and list keys are
            // named with "[0]".
            const bool inRange = expected == double(INT_MAX) && stored == big;
            EXPECT_EQ(logged("canvas: record " + key + " read " + shown + ", "), !inRange);
        }
    }
}

// Colour lists of a store that holds fewer than five entries are filled up to five.
TEST_F(GameCanvasTest, ShortColourListsAreFilledToFive) {
    {
        RMSManager rms("RMS.txt");
        // Only two normal scores are stored. The remaining three default to 0, and the survival
        // times, absent entirely, stay at -1.
        rms.insertRecordKey(RMSManager::Value(RMSManager::Value::Array{5, 3}), "RMS_CNSR");
        ASSERT_TRUE(rms.saveIntoRMS());
    }
    canvas->preLoad();
    EXPECT_EQ(canvas->normalScoreRecord, (std::vector<int>{5, 3, 0, 0, 0}));
    EXPECT_EQ(canvas->survivalTimeRecord, std::vector<double>(5, -1.0));
}

TEST(GameCanvasFigures, ProcessAngle) {
    struct Case {
        double x, z;
        float angle;
    } cases[] = {
        {0.0, -1.0, 0.1f}, {0.5, 0.0, 3.3000002f},           {0.5, -0.5, 3.3000002f + 0.5f},
        {-0.3, 0.2, 1.3f}, {0.2, 0.4, (1.1f - 0.4f) + 2.2f},
    };
    for (const auto& c : cases) {
        // y is fixed at 0.7 in every case, and only x and z vary. The 1e-6 tolerance allows for
        // float rounding in the sums.
        GCAcceleration a = GCAcceleration::initWithTimestampXYZ(0.0, c.x, 0.7, c.z);
        EXPECT_NEAR(GameCanvas::processAngle(a), c.angle, 1e-6) << c.x << " " << c.z;
    }
}

TEST(GameCanvasFigures, CounterDigits) {
    EXPECT_EQ(GameCanvas::counterDigits(7), (std::array<int, 3>{0, 0, 7}));
    // Only the last three decimal digits are kept: 1234 gives 2, 3, 4.
    EXPECT_EQ(GameCanvas::counterDigits(1234), (std::array<int, 3>{2, 3, 4}));
    EXPECT_EQ(GameCanvas::counterDigits(0), (std::array<int, 3>{0, 0, 0}));
    // Negative counts show as zeros.
    EXPECT_EQ(GameCanvas::counterDigits(-5), (std::array<int, 3>{0, 0, 0}));
}

// The glyph rows the fonts must have, and the characters each font has.
TEST(GameCanvasFigures, GlyphTables) {
    // Tables start at code 33 ('!'), so a code's row is at code minus 33. 155 rows cover codes 33
    // to 187.
    auto row = [](int font, int code) { return gameFontGlyphTable(font)[code - 33]; };
    using R = GlyphRow;
    EXPECT_EQ(row(TitleFont, '!'), (R{0, 0, 4}));
    EXPECT_EQ(row(TitleFont, '0'), (R{0, 22, 11}));
    EXPECT_EQ(row(TitleFont, 'A'), (R{18, 44, 13}));
    EXPECT_EQ(row(TitleFont, 'a'), (R{38, 88, 10}));
    // Code 128 is the first slot for special characters, the slot that getString maps listed
    // characters to.
    EXPECT_EQ(row(TitleFont, 128), (R{0, 132, 13}));
    EXPECT_EQ(row(TitleFont, 187), (R{35, 220, 11}));
    EXPECT_EQ(row(ItemFont, '!'), (R{0, 0, 2}));
    EXPECT_EQ(row(ItemFont, '0'), (R{0, 15, 6}));
    EXPECT_EQ(row(ItemFont, 'A'), (R{12, 30, 8}));
    EXPECT_EQ(row(ItemFont, 128), (R{0, 90, 8}));
    EXPECT_EQ(row(EffectFont, '!'), (R{186, 38, 5}));  // its own cell; the space's advance
    EXPECT_EQ(row(EffectFont, '+'), (R{148, 38, 15}));
    EXPECT_EQ(row(EffectFont, '-'), (R{163, 38, 23}));
    EXPECT_EQ(row(EffectFont, '0'), (R{0, 38, 15}));
    EXPECT_EQ(row(EffectFont, 'A'), (R{0, 0, 14}));
    EXPECT_EQ(row(EffectFont, 'O'), (R{0, 19, 13}));
    EXPECT_EQ(row(ResultFont, '0'), (R{0, 17, 9}));
    EXPECT_EQ(row(ResultFont, 'A'), (R{14, 34, 11}));
    EXPECT_EQ(row(ResultFont, 128), (R{0, 102, 0}));
    EXPECT_EQ(row(ResultFont, 182), (R{94, 153, -1}));
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(row(NumberFont, '0' + d), (R{9 * d, 0, 9}));
    // After the ten digits come 'X', '+', '-' and ':', continuing the same 9-pixel steps.
    EXPECT_EQ(row(NumberFont, 'X'), (R{90, 0, 9}));
    EXPECT_EQ(row(NumberFont, '+'), (R{99, 0, 9}));
    EXPECT_EQ(row(NumberFont, '-'), (R{108, 0, 9}));
    EXPECT_EQ(row(NumberFont, ':'), (R{117, 0, 9}));
    // Filled rows per font: all 155, all 155, 39, all 155 (one of width 0), 14.
    int expected[5] = {155, 155, 39, 155, 14};
    for (int f = 0; f < 5; ++f) {
        int filled = 0;
        for (const auto& r : gameFontGlyphTable(f))
            filled += r != R{0, 0, 0};
        EXPECT_EQ(filled, expected[f]) << f;
        // Every font has no extra spacing and a space width of 1.
        EXPECT_EQ(gameFontInfo(f).spacing, 0);
        EXPECT_EQ(gameFontInfo(f).spaceWidth, 1);
    }
    // Every row lies on one of its font's lines.
    for (int f = 0; f < 5; ++f)
        for (const auto& r : gameFontGlyphTable(f))
            EXPECT_EQ(r[1] % gameFontInfo(f).height, 0);
}

}  // namespace

namespace {

// The built bundle's tables, special characters and music list serve the canvas.
TEST_F(GameCanvasTest, TheBuiltBundleServesTheCanvas) {
    // QORJ5_BUILD_DIR comes from the build. Without a built "font.xml" the test is skipped rather
    // than failed.
    const std::string bundle = std::string(QORJ5_BUILD_DIR) + "/bundle";
    if (!platform::fileExists(bundle + "/font.xml"))
        GTEST_SKIP() << "the bundle is not built";
    platform::setBundleDir(bundle);
    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        platform::setPreferredLanguages({lang});
        // A new canvas per language, since the language is chosen during preLoad.
        auto c = GameCanvas::init();
        c->preLoad();
        EXPECT_EQ(c->preferredLangCode(), lang);
        EXPECT_FALSE(c->musicPathList.empty());
        // Every special character of the built font list has its own replacement code.
        EXPECT_EQ(c->mutiLangKey.size(), c->replaceKey.size());
        EXPECT_FALSE(c->mutiLangKey.empty());
        for (const char* key :
             {"Profile Name Exit", "Reg Success", "Connection Time Out", "WiFi Fail"})
            EXPECT_NE(c->getString(key), key);
        // A refused registration reads as given in English and is translated in German.
        const std::pair<const std::string*, const char*> refusals[] = {
            {&c->nameTooLongString, GameCanvas::kNameTooLongText},
            {&c->invalidNameString, GameCanvas::kInvalidNameText},
            {&c->systemErrorString, GameCanvas::kSystemErrorText}};
        for (const auto& [text, english] : refusals) {
            // The refusal strings are looked up by their English text. They stay English only when
            // the language is "en".
            EXPECT_EQ(*text, c->getString(english));
            EXPECT_EQ(*text == english, std::string(lang) == "en") << *text;
        }
        // The social network's pages are asked for in the game's language.
        EXPECT_EQ(SNSettings::language(), lang);
        // A problem reading a strings table would show up as a log line containing this text.
        EXPECT_FALSE(logged("strings table"));
    }
    // Sounds and menu music on the built bundle's files.
    canvas->preLoad();
    MediaPlayer* player = canvas->getMediaPlayer();
    ASSERT_TRUE(player);
    // Every menu sound must be loaded as a track.
    for (const char* sound : GameCanvas::kMenuSounds)
        EXPECT_TRUE(player->getTrack(sound)) << sound;
    // Turning sound off sets both master volumes to 0. Turning it on again restores the kept
    // volumes of 100.
    canvas->setSoundOnOff(false);
    EXPECT_EQ(player->getBackgroundMusicMasterVolume(), 0);
    EXPECT_EQ(player->getSoundEffectMasterVolume(), 0);
    canvas->setSoundOnOff(true);  // the volumes were kept
    EXPECT_EQ(player->getBackgroundMusicMasterVolume(), 100);
    EXPECT_EQ(player->getSoundEffectMasterVolume(), 100);
    canvas->loadAndPlayMenuBackgroundMusic();
    // The second call must not restart or reload the music.
    canvas->loadAndPlayMenuBackgroundMusic();  // once only
    EXPECT_TRUE(canvas->isMenuMusicPlaying);
    // The track's state is 1 while playing; pauseApp changes it to 2 and resumeApp back to 1.
    EXPECT_EQ(player->getTrackMediaState(GameCanvas::kMenuMusic), 1);
    canvas->pauseApp();
    EXPECT_EQ(player->getTrackMediaState(GameCanvas::kMenuMusic), 2);
    canvas->resumeApp();
    EXPECT_EQ(player->getTrackMediaState(GameCanvas::kMenuMusic), 1);
    canvas->stopAndUnloadMenuBackgroundMusic();
    EXPECT_FALSE(canvas->isMenuMusicPlaying);
    // Unloading clears the background track as well as the playing flag.
    EXPECT_EQ(player->getBackgroundMusicTrack(), nullptr);
}

}  // namespace
