// The options pages (bars, music list, calibration, control mode, language, page picks) and the
// about pages' link question, on the headless GL with the built bundle's menu atlas, a canvas
// without sound, and a fake browser.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "engine2d/M2DSpriteMotion.h"
#include "game/canvas/GameCanvas.h"
#include "kit/RMSManager.h"
#include "game/screens/AboutPanelObject.h"
#include "game/screens/OptionPanel.h"
#include "game/screens/OptionPanelPlugin.h"
#include "kit/GCEventSender.h"
#include "game/ui/UIBasePanel.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/WebBrowser.h"
#include "sound/SoundEngine.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Rules without drawing

TEST(OptionRules, BarFramesMapToPercentagesAndBack) {
    // A bar 160 wide of 11 frames: steps of 14 points; the ends give 0 and 10.
    const struct {
        float x;
        int frame;
    } rows[] = {{250, 0}, {285, 0}, {298.9f, 0}, {299, 1}, {355, 5}, {424, 9}, {439, 10},
                {444, 10}, {600, 10}};
    // Each row is a touch x on a bar running from 285 to 445 with 11 frames. The expected frames
    // fit steps of 14 points from the start: 355 gives (355 - 285) / 14 = 5, and 298.9 stays at 0.
    // Points left of the start give 0. At 439 the step count reaches 11, so the frame is held at
    // the last one, 10.
    for (const auto& r : rows) {
        EXPECT_EQ(OptionPanelPlugin::volumeSettingWithStartXWithEndX(r.x, 285, 445, 11), r.frame)
            << r.x;
    }
    // With 11 frames, frame i and volume i x 10 map to each other both ways, so every stored
    // multiple of 10 comes back unchanged.
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(OptionPanelPlugin::volumeForFrame(i, 11), i * 10);
        EXPECT_EQ(OptionPanelPlugin::frameForVolume(i * 10, 11), i);
    }
    // Only the n values i x 100 / (n - 1) exist; a stored value rounds down to its frame.
    EXPECT_EQ(OptionPanelPlugin::volumeForFrame(1, 4), 33);
    // Four frames give the volumes 0, 33, 66 and 100. A stored 65 is below 66, so it shows on
    // frame 1, not the nearer frame 2.
    EXPECT_EQ(OptionPanelPlugin::frameForVolume(65, 4), 1);
    // A volume above 100 stays on the last frame instead of indexing past the bar.
    EXPECT_EQ(OptionPanelPlugin::frameForVolume(250, 11), 10);
    // Broken bars neither divide by zero nor leave the frames.
    EXPECT_EQ(OptionPanelPlugin::volumeSettingWithStartXWithEndX(300, 285, 290, 11), 0);
    // A bar with zero frames gives frame 0.
    EXPECT_EQ(OptionPanelPlugin::volumeSettingWithStartXWithEndX(300, 285, 445, 0), 0);
    // With one frame, n - 1 is 0; that single frame stands for full volume.
    EXPECT_EQ(OptionPanelPlugin::volumeForFrame(0, 1), 100);
    EXPECT_EQ(OptionPanelPlugin::frameForVolume(50, 1), 0);
}

TEST(OptionRules, CalibrationAngleFromTheTilt) {
    const struct {
        double x, z;
        float degrees;
    } rows[] = {
        {-0.5, 0.0, 0.0f},     // upright, screen to the player: 1.1 -> 0 degrees
        {0.5, 0.0, -90.0f},    // 3.3 -> a = 4.4, not wrapped
        {-0.5, 0.5, -20.45f},  // 1.6 -> a = 2.7
        {0.5, -0.5, 69.55f},   // 3.8 -> a = 4.9, wrapped to 0.5
    };
    for (const auto& r : rows) {
        // Only the x and z parts of the acceleration are set; processAngle turns them into the
        // stored calibration setting, and calibrationDrawAngle turns that into degrees.
        const float setting = GameCanvas::processAngle(GCAcceleration(0, r.x, 0, r.z));
        EXPECT_NEAR(OptionPanelPlugin::calibrationDrawAngle(setting), r.degrees, 0.01f)
            << r.x << ", " << r.z;
    }
}

TEST(OptionRules, MusicListStartsCentredOnTheCurrentTrackWithinItsRange) {
    // Rows 54 apart, 20 of them: room to scroll 800.
    EXPECT_EQ(OptionPanelPlugin::initialMusicOffset(0, 54, 800), 0);
    // Row 5 starts 5 x 54 = 270 down; adding 133 gives -137, which lies within 0..-800.
    EXPECT_EQ(OptionPanelPlugin::initialMusicOffset(5, 54, 800), -137);  // -270 + 133
    // Row 19 would give -(19 x 54) + 133 = -893, past the scroll room, so the expected result is
    // held at -800.
    EXPECT_EQ(OptionPanelPlugin::initialMusicOffset(19, 54, 800), -800);
    // With no scroll room every index starts at 0.
    EXPECT_EQ(OptionPanelPlugin::initialMusicOffset(3, 54, 0), 0);  // a list that fits
}

// ---------------------------------------------------------------------------------------------
// The plug-in on the built bundle

class RecordingPlugin : public OptionPanelPlugin {
  public:
    using OptionPanelPlugin::OptionPanelPlugin;
    // Track files the plug-in asked to play, in order; nothing reaches the audio device.
    std::vector<std::string> played;
    // Each master volume change in order, tagged so one list shows how music and sound changes
    // interleave.
    std::vector<std::pair<char, int>> masters;  // 'm' music, 's' sound

  protected:
    // The three overrides record the request instead of playing sound, so tests can assert the
    // order and values.
    void playMusicTrack(const std::string& file) override { played.push_back(file); }
    void setMusicMasterVolume(int percent) override { masters.push_back({'m', percent}); }
    void setSoundMasterVolume(int percent) override { masters.push_back({'s', percent}); }
};

// Stands in for the network set's connection pages. It records each call's name into a vector
// owned by the fixture, so the fixture must outlive the plug-in holding it.
class FakeConnectionPages : public OptionConnectionPages {
  public:
    std::vector<std::string>* calls;
    explicit FakeConnectionPages(std::vector<std::string>* c) : calls(c) {}
    void setCurrentPanel(UIBasePanel*) override { calls->push_back("setCurrentPanel"); }
    void initShowSettingPage() override { calls->push_back("settings"); }
    void initShowProfileDisplayPage() override { calls->push_back("profile"); }
    void cycle() override { calls->push_back("cycle"); }
    void drawConnectPage() override { calls->push_back("draw"); }
    void touchesEnded(const platform::TouchSet&, const platform::TouchEventInfo&) override {
        calls->push_back("touchesEnded");
    }
    void layoutSubviews(GCView*) override { calls->push_back("layout"); }
    // The pick is recorded as "pick t,s" so a test can tell a forwarded pick from a page the
    // plug-in opened itself.
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int t, int s,
                                                        const std::string&) override {
        calls->push_back("pick " + std::to_string(t) + "," + std::to_string(s));
    }
    void reloadText() override { calls->push_back("reloadText"); }
};

// A bare panel that holds the plug-in. The file names the menu bar it shows; the tests pass
// yesNo.xml or aboutMenu.xml, and the plug-in's routing depends on that name.
class HostPanel : public UIBasePanel {
  public:
    HostPanel(std::optional<std::string> file, GameCanvas* canvas)
        : UIBasePanel("host", nullptr, std::move(file), canvas) {}
};

class BundlePagesTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        // The base fixture may have skipped the test, for example when there is no headless GL;
        // nothing else is set up then.
        if (IsSkipped())
            return;
        // Both the menu atlas and the button picture must come from the built bundle; without them
        // the test is skipped rather than failed.
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/QOR_menu.anu") ||
            !platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/btn.png")) {
            GTEST_SKIP() << "the bundle is not built";
        }
        // The canvas's media player mixes nothing until asked (no sound card needed).
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        // The bundle and documents folders are set before GameCanvas::init. The record store is
        // therefore written into the temporary folder, where later tests read RMS.txt.
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setDocumentsDir(docs.path());
        canvas = GameCanvas::init();
        canvas->setPreferredLanguage("en");
        // Known starting values that the tests check against. Music 50 shows on frame 5, sound 100
        // on frame 10, sensitivity 3 on frame 3, and -7 is the calibration angle that must stay
        // until a new one is confirmed.
        canvas->musicPathList = {"one.mp3", "two.mp3"};
        canvas->musicVolume = 50;
        canvas->soundVolume = 100;
        canvas->accelSensitivity = 3;
        canvas->calibrationAngle = -7.0f;
    }

    void TearDown() override {
        // The canvas goes before the sound engine so that nothing still uses the audio device when
        // its thread ends.
        canvas.reset();
        SoundEngine_Teardown();  // the audio device's thread ends with the test
        Headless2DDrawTest::TearDown();
    }

    // Builds the plug-in on a 330 x 320 area at x 150. The fake connection pages are attached
    // before load(), and the page set is chosen after it: true gives the network set, false the
    // in-game set. The language handler only records the requested code.
    std::unique_ptr<RecordingPlugin> makePlugin(bool network) {
        auto p = std::make_unique<RecordingPlugin>("OptionPanelPlugin", canvas.get(),
                                                   platform::Rect{150, 0, 330, 320});
        p->setConnectionPages(std::make_unique<FakeConnectionPages>(&connectionCalls));
        p->load();
        p->setNetworkOption(network);
        p->setLanguageHandler([this](const std::string& code) { languages.push_back(code); });
        return p;
    }

    // The middle of the sprite's drawn frame, not of its hit area; the tests use it for bars, rows
    // and buttons whose frames take touches.
    static platform::Point centre(const M2DSpriteMotion* s) {
        return {s->getPosition().x + float(s->getFrameWidth()) / 2,
                s->getPosition().y + float(s->getFrameHeight()) / 2};
    }
    // The middle of the sprite's first hit area (which may lie apart from its frame).
    static platform::Point hitCentre(M2DSpriteMotion* s) {
        // When the sprite has no hit areas, the frame centre is used instead.
        const auto* areas = s->getCollisionRectsWithIndex(-1);
        if (!areas || areas->empty()) {
            return centre(s);
        }
        const platform::Rect r = (*areas)[0]->rect;
        return {s->getPosition().x + r.x + r.width / 2, s->getPosition().y + r.y + r.height / 2};
    }

    // The documents folder for this test alone; it is removed with the fixture.
    TempDir docs;
    std::shared_ptr<GameCanvas> canvas;
    // Filled by every FakeConnectionPages the fixture makes.
    std::vector<std::string> connectionCalls;
    // Language codes the plug-in asked to switch to, in order.
    std::vector<std::string> languages;
};

TEST_F(BundlePagesTest, LoadReadsTheTracksAndShowsTheStoredSettings) {
    auto p = makePlugin(true);
    EXPECT_EQ(p->page(), OptionPanelPlugin::PageNone);
    // The display names differ from the file names in musicPathList, so they are read from the
    // bundle's data for those tracks.
    EXPECT_EQ(p->musicNameList, (std::vector<std::string>{"Sunny Boulevard", "Night Circuit"}));
    EXPECT_EQ(p->numOfMusic, 2);
    ASSERT_TRUE(p->musicBar() && p->soundBar() && p->sensitivityBar());
    EXPECT_EQ(p->musicBar()->getFrameCount(), 11);
    EXPECT_EQ(p->musicBar()->getCurrentFrame(), 5);
    EXPECT_EQ(p->soundBar()->getCurrentFrame(), 10);
    EXPECT_EQ(p->sensitivityBar()->getCurrentFrame(), 3);
    // Two rows fit the viewport: nothing to scroll, the list starts at the top.
    EXPECT_EQ(p->musicSelectMaxOffsetY, 0);
    EXPECT_EQ(p->musicSelectOffsetY, 0);
}

TEST_F(BundlePagesTest, PicksOpenPagesInBothPageSets) {
    auto net = makePlugin(true);
    const struct {
        int t, s, page;
    } network[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {1, 2, 4}, {2, -1, 5},
                   {3, -1, 6}, {4, -1, 7}, {1, 3, 7}, {5, -1, 7}, {-1, -1, 8}, {0, -1, 8}};
    // In the network set, titles 0 and 1 open pages through their sub-menus. Titles 2 to 4 open
    // pages 5 to 7. A pick with no page behind it, such as (1,3) or (5,-1), leaves the open page
    // as it was, and so does (0,-1) after the list is closed with -1.
    for (const auto& r : network) {
        net->selectedTitleIndexWithSubMenuIndexWithMenuName(r.t, r.s, "optionMenu.xml");
        EXPECT_EQ(net->page(), r.page) << r.t << ", " << r.s;
    }
    // Only opening pages 6 and 7 reached the connection pages, each time as a panel change
    // followed by its page's setup. The repeated page-7 picks did not set that page up again.
    EXPECT_EQ(connectionCalls,
              (std::vector<std::string>{"setCurrentPanel", "settings", "setCurrentPanel", "profile"}));
    // Opening the music page, page 1, plays the current track, which is index 0; that happens once
    // in the whole table.
    EXPECT_EQ(net->played, (std::vector<std::string>{"one.mp3"}));

    auto game = makePlugin(false);
    // In the in-game set, title 1 with sub-menu s opens page s for s from 0 to 5.
    for (int s = 0; s <= 5; ++s) {
        game->selectedTitleIndexWithSubMenuIndexWithMenuName(1, s, "ingameMenu_Free.xml");
        EXPECT_EQ(game->page(), s);
    }
    game->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "ingameMenu_Free.xml");
    // A title of 0 and sub-menu 6 have no page in this set, so page 5 stays open.
    game->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 6, "ingameMenu_Free.xml");
    EXPECT_EQ(game->page(), 5);
    game->selectedTitleIndexWithSubMenuIndexWithMenuName(-1, -1, "ingameMenu_Free.xml");
    EXPECT_EQ(game->page(), 8);
    EXPECT_EQ(game->played, (std::vector<std::string>{"one.mp3"}));
}

// Routing depends on the host's menu file. While it is yesNo.xml, the network set forwards every
// pick unchanged to the connection pages and opens nothing itself.
TEST_F(BundlePagesTest, WhileTheHostAsksYesOrNoEveryPickGoesToTheConnectionPages) {
    auto host = std::make_shared<HostPanel>(std::string("yesNo.xml"), canvas.get());
    auto p = makePlugin(true);
    p->setCurrentPanel(host.get());
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(3, -1, "optionMenu.xml");
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "yesNo.xml");
    // The page stays at 8, the value a -1 title gives in the table above.
    EXPECT_EQ(p->page(), 8);
    EXPECT_EQ(connectionCalls, (std::vector<std::string>{"pick 3,-1", "pick 0,-1"}));
    // The in-game set has no connection pages: its picks open pages as usual.
    auto game = makePlugin(false);
    game->setCurrentPanel(host.get());
    game->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 2, "yesNo.xml");
    EXPECT_EQ(game->page(), 2);
}

TEST_F(BundlePagesTest, VolumeBarsFollowTheFingerAndSetTheMasterVolumesAtOnce) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "optionMenu.xml");
    const auto music = centre(p->musicBarBg());
    const auto sound = centre(p->soundBarBg());
    // Touch x values stay inside the bar's frame, 1 point in from the left end and 2 from the
    // right end, so they land on the first and last frames.
    const float left = p->musicBarBg()->getPosition().x + 1;
    const float right = left + float(p->musicBarBg()->getFrameWidth()) - 3;
    p->touchBeganAt({left, music.y});
    // A touch-down sets the volume at once, without waiting for a move or a release.
    EXPECT_EQ(canvas->musicVolume, 0);
    EXPECT_TRUE(p->istouchMusicBar);
    p->touchMovedAt({right, music.y});
    EXPECT_EQ(canvas->musicVolume, 100);
    EXPECT_EQ(p->musicBar()->getCurrentFrame(), 10);
    p->cycle();
    // The background's frame follows the touch only once cycle() runs.
    EXPECT_EQ(p->musicBarBg()->getCurrentFrame(), 1);  // highlighted while touched
    // Sliding off the bar keeps the last value and drops the highlight.
    p->touchMovedAt({right, 20});
    EXPECT_EQ(canvas->musicVolume, 100);
    EXPECT_FALSE(p->istouchMusicBar);
    p->touchEndedAt({right, 20});
    p->cycle();
    // After release and a cycle the background shows frame 2, the resting look.
    EXPECT_EQ(p->musicBarBg()->getCurrentFrame(), 2);
    p->touchBeganAt({sound.x, sound.y});
    p->touchEndedAt({sound.x, sound.y});
    // The sound bar's centre maps to 50, and both the touch-down and the release passed it to the
    // master volume; that is why 's', 50 appears twice.
    EXPECT_EQ(canvas->soundVolume, 50);
    EXPECT_FALSE(p->istouchSoundBar);
    EXPECT_EQ(p->masters, (std::vector<std::pair<char, int>>{
                              {'m', 0}, {'m', 100}, {'s', 50}, {'s', 50}}));
    // Every value the bars give is a multiple of 10.
    for (float x = left - 20; x < right + 20; x += 3) {
        p->touchBeganAt({x, sound.y});
        EXPECT_EQ(canvas->soundVolume % 10, 0) << x;
    }
}

TEST_F(BundlePagesTest, SensitivityNeverDropsBelowOne) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, "optionMenu.xml");
    // The sensitivity page is (1,0). These touches use the bar's own frame, 12 points down from
    // its top.
    const float y = p->sensitivityBar()->getPosition().y + 12;
    const float left = p->sensitivityBar()->getPosition().x + 1;
    p->touchBeganAt({left, y});
    // The leftmost frame gives sensitivity 1, not 0.
    EXPECT_EQ(canvas->accelSensitivity, 1);
    EXPECT_EQ(p->sensitivityBar()->getCurrentFrame(), 1);
    // 155 points to the right lands on the last frame, sensitivity 10.
    p->touchMovedAt({left + 155, y});
    EXPECT_EQ(canvas->accelSensitivity, 10);
    p->touchEndedAt({left + 155, y});
    EXPECT_FALSE(p->isTouchSensitivityBar);
    // Touches on the volume page's bars do nothing here.
    p->touchBeganAt(centre(p->musicBarBg()));
    EXPECT_EQ(canvas->musicVolume, 50);
}

// Settings far out of range in the record store are read within their ranges: the pages show
// them on the bars and draw every page (no overflow in a frame index).
TEST_F(BundlePagesTest, StoredSettingsOutOfRangeShowAtTheEndsOfTheBars) {
    {
        // The store is written and closed inside this block, so preLoad() reads the values from
        // the file.
        RMSManager rms("RMS.txt");
        for (const char* key : {"RMS_AS", "RMS_SV", "RMS_BV", "RMS_MU", "RMS_CALIA"}) {
            // INT_MAX in every key shows that each setting is clamped when read, not only when a
            // bar is touched.
            rms.insertIntKey(INT_MAX, key);
        }
        ASSERT_TRUE(rms.saveIntoRMS());
    }
    canvas->preLoad();
    EXPECT_EQ(canvas->accelSensitivity, GameCanvas::kMaxAccelSensitivity);
    auto p = makePlugin(false);
    ASSERT_TRUE(p->musicBar() && p->soundBar() && p->sensitivityBar());
    EXPECT_EQ(p->sensitivityBar()->getCurrentFrame(), GameCanvas::kMaxAccelSensitivity);
    EXPECT_EQ(p->musicBar()->getCurrentFrame(), 10);
    EXPECT_EQ(p->soundBar()->getCurrentFrame(), 10);
    // Opening, cycling and drawing all six in-game pages with the clamped values exercises every
    // frame index they use.
    for (int page = 0; page <= 5; ++page) {
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, page, "ingameMenu_Free.xml");
        ASSERT_EQ(p->page(), page);
        p->cycle();
        p->draw();
    }
}

TEST_F(BundlePagesTest, MusicRowsAreChosenByATapWithoutMoveOnOneRow) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 1, "optionMenu.xml");
    ASSERT_TRUE(p->musicRow(0) && p->musicRow(1));
    const auto row0 = centre(p->musicRow(0));
    const auto row1 = centre(p->musicRow(1));
    // Down on one row, up on the other: nothing.
    p->touchBeganAt(row0);
    p->touchEndedAt(row1);
    EXPECT_EQ(p->musicTouchDownIndex, -1);
    // Down, a move, up on the same row: nothing.
    p->touchBeganAt(row1);
    // Any move between down and up cancels the choice, even one that stays on the same row.
    p->touchMovedAt(row1);
    p->touchEndedAt(row1);
    EXPECT_EQ(canvas->backgroundMusicID, 0);
    // A tap: the track is chosen and plays.
    p->touchBeganAt(row1);
    p->touchEndedAt(row1);
    EXPECT_EQ(canvas->backgroundMusicID, 1);
    EXPECT_EQ(p->currentSelectedMusic, 1);
    // Opening the page played track 0; the tap then played track 1.
    EXPECT_EQ(p->played, (std::vector<std::string>{"one.mp3", "two.mp3"}));
    // A track index the list does not have (a stored one, say) plays nothing.
    canvas->backgroundMusicID = 7;
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 1, "optionMenu.xml");
    EXPECT_EQ(p->played.size(), 2u);
}

TEST_F(BundlePagesTest, TheListScrollsOnlyRightOfTheBarAndWithinItsRange) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 1, "optionMenu.xml");
    // Two rows give no scroll room, so the limit is set by hand to exercise clamping.
    p->musicSelectMaxOffsetY = 100;  // as a longer list has
    p->touchBeganAt({300, 200});
    p->touchMovedAt({300, 150});
    // Dragging up 50 points at x 300, right of the bar, scrolls the list by -50, and the first row
    // moves with it.
    EXPECT_EQ(p->musicSelectOffsetY, -50);
    EXPECT_EQ(int(p->musicRow(0)->getPosition().y), -50);
    // A further drag of 130 would reach -180, so the offset is held at -100.
    p->touchMovedAt({300, 20});
    EXPECT_EQ(p->musicSelectOffsetY, -100);
    p->touchMovedAt({100, 300});  // over the bar: ignored
    EXPECT_EQ(p->musicSelectOffsetY, -100);
    // A new touch-down starts a fresh drag. Moving down 290 from -100 would give +190, which is
    // held at 0.
    p->touchBeganAt({300, 10});
    p->touchMovedAt({300, 300});
    EXPECT_EQ(p->musicSelectOffsetY, 0);
}

TEST_F(BundlePagesTest, CalibrationIsConfirmedAfterElevenSteadyCycles) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 1, "optionMenu.xml");
    // Per its comment the tilt gives setting 1.3, and 1.3 - 1.1 = 0.2 units draws at about -8.18
    // degrees. That is at least 8 degrees from the reference, so the steady count restarts.
    const std::vector<GCAcceleration> tilted = {GCAcceleration(0, -0.5, 0, 0.2)};  // 1.3
    const std::vector<GCAcceleration> wobble = {GCAcceleration(0, -0.5, 0, 0.45)};  // 1.55
    p->handleAccelerations(tilted);
    EXPECT_NEAR(p->caliDrawAngle, -8.18f, 0.01f);
    p->cycle();  // 8 degrees or more from the reference (0): the count restarts here
    for (int i = 0; i < 10; ++i) {
        p->cycle();
    }
    // After the restarting cycle and 10 more, the new angle is not yet stored; the 11th steady
    // cycle stores it.
    EXPECT_FLOAT_EQ(canvas->calibrationAngle, -7.0f);
    p->cycle();
    EXPECT_FLOAT_EQ(canvas->calibrationAngle, 1.3f);
    // A wobble of 10 degrees restarts the count from the new angle.
    p->handleAccelerations(wobble);
    for (int i = 0; i < 11; ++i) {
        p->cycle();
    }
    EXPECT_FLOAT_EQ(canvas->calibrationAngle, 1.3f);
    p->cycle();
    EXPECT_FLOAT_EQ(canvas->calibrationAngle, 1.55f);
    // Tilt on other pages changes nothing.
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "optionMenu.xml");
    p->handleAccelerations(tilted);
    // caliSetting still holds the last calibration value because the volume page ignores tilt.
    EXPECT_NEAR(p->caliSetting, 1.55f, 1e-5f);
    // The button shows pressed while touched and released when the finger leaves it.
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 1, "optionMenu.xml");
    p->touchBeganAt(hitCentre(p->calibrationButton()));
    // Pressing shows frame 1 and sliding to (470,300), off the button, shows frame 0 again,
    // without any release.
    EXPECT_EQ(p->calibrationButton()->getCurrentFrame(), 1);
    p->touchMovedAt({470, 300});
    EXPECT_EQ(p->calibrationButton()->getCurrentFrame(), 0);
}

// The calibration button's word is a picture in the language in use: English frames 0 and 1,
// German 2 and 3 (normal, pressed). A language switched while the page shows is followed.
TEST_F(BundlePagesTest, CalibrationButtonIsPictureOfTheLanguageInUse) {
    const struct {
        const char* language;
        const char* switchedTo;
        int normal, switchedNormal;
    } cases[] = {{"en", "de", 0, 2}, {"de", "en", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        canvas->setPreferredLanguage(c.language);
        auto p = makePlugin(true);
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 1, "optionMenu.xml");
        M2DSpriteMotion* button = p->calibrationButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getCurrentFrame(), c.normal);
        p->touchBeganAt(hitCentre(button));
        EXPECT_EQ(button->getCurrentFrame(), c.normal + 1);
        p->touchMovedAt({470, 300});
        EXPECT_EQ(button->getCurrentFrame(), c.normal);
        p->touchBeganAt(hitCentre(button));
        // The language changes while the button is held. The next draw() moves it to the new
        // language's pressed frame, and the later slide-off gives that language's normal frame.
        canvas->setPreferredLanguage(c.switchedTo);
        p->draw();
        EXPECT_EQ(button->getCurrentFrame(), c.switchedNormal + 1) << "still pressed";
        p->touchMovedAt({470, 300});
        EXPECT_EQ(button->getCurrentFrame(), c.switchedNormal);
    }
}

TEST_F(BundlePagesTest, ControlModeAndLanguageButtons) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 2, "optionMenu.xml");
    // The control-mode buttons act on release alone; no touch-down is sent first.
    p->touchEndedAt(centre(p->fullTiltButton()));
    EXPECT_TRUE(canvas->isFullAccelerationControl);
    p->touchEndedAt(centre(p->tiltButton()));
    EXPECT_FALSE(canvas->isFullAccelerationControl);

    p->selectedTitleIndexWithSubMenuIndexWithMenuName(2, -1, "optionMenu.xml");
    p->touchBeganAt(centre(p->englishButton()));
    // Choosing the language already in use does not call the handler.
    p->touchEndedAt(centre(p->englishButton()));  // already English
    EXPECT_TRUE(languages.empty());
    p->touchBeganAt(centre(p->germanButton()));
    p->touchEndedAt(centre(p->germanButton()));
    EXPECT_EQ(languages, std::vector<std::string>{"de"});
}

TEST_F(BundlePagesTest, MainThreadTouchesWaitForTheNextCycleAndConnectionPagesGetTheirUp) {
    auto p = makePlugin(true);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 2, "optionMenu.xml");
    const auto at = centre(p->fullTiltButton());
    // Window (portrait) location of the landscape point.
    auto touch = std::make_shared<platform::Touch>(1, platform::Point{320 - at.y, at.x}, 1, 0.0,
                                                   std::weak_ptr<platform::View>());
    platform::TouchSet set{touch};
    // A touch that arrives through touchesEnded is only queued, so the control mode does not
    // change until the next cycle().
    p->touchesEnded(set, {});
    EXPECT_FALSE(canvas->isFullAccelerationControl);
    p->cycle();
    EXPECT_TRUE(canvas->isFullAccelerationControl);

    // Title 4 opens the profile connection page. The calls made while opening it are cleared so
    // only the touch, cycle and draw remain.
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(4, -1, "optionMenu.xml");
    connectionCalls.clear();
    p->touchesBegan(set, {});
    p->touchesEnded(set, {});
    p->cycle();
    p->draw();
    // Only the release reaches the connection pages, and it does so when the cycle runs, ahead of
    // their cycle and draw calls; the touch-down is not forwarded.
    EXPECT_EQ(connectionCalls, (std::vector<std::string>{"touchesEnded", "cycle", "draw"}));
}

// ---------------------------------------------------------------------------------------------
// About pages

class TestAboutPage : public AboutPage {
  public:
    using AboutPage::AboutPage;
    // Counts leaveAbout() calls instead of leaving, so code 200 can be checked.
    int left = 0;

  protected:
    void leaveAbout() override { ++left; }
};

class AboutPagesTest : public BundlePagesTest {
  protected:
    void SetUp() override {
        BundlePagesTest::SetUp();
        if (IsSkipped())
            return;
        // The host starts on aboutMenu.xml, and the page switches it to yesNo.xml while it asks.
        host = std::make_shared<HostPanel>(std::string("aboutMenu.xml"), canvas.get());
        // false builds the page used inside the options; TheStandAloneScreensLinks builds one with
        // true.
        page = std::make_unique<TestAboutPage>(canvas.get(), host.get(), false);
        page->loadTexts();
        page->loadPictures();
        // One cycle brings the content to x 210, the position the first test expects.
        page->cycleAbout();
        // The opener records the address and reports success without starting a browser.
        platform::setWebPageOpener([this](const std::string& address) {
            opened.push_back(address);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this fixture, so it is cleared before the fixture's members go.
        platform::setWebPageOpener(nullptr);
        page.reset();
        host.reset();
        BundlePagesTest::TearDown();
    }

    // A tap is a touch-down and a release at the same point, the middle of the link's area.
    void tap(platform::Rect r) {
        const platform::Point p{r.x + r.width / 2, r.y + r.height / 2};
        page->touchBeganAt(p);
        page->touchEndedAt(p);
    }
    // Twelve cycles are enough for the background alpha to reach 0 when fading out and 1 when
    // fading back, as the tests check.
    void fadeOut() {
        for (int i = 0; i < 12; ++i)
            page->cycleAbout();
    }

    std::shared_ptr<HostPanel> host;
    std::unique_ptr<TestAboutPage> page;
    std::vector<std::string> opened;
};

TEST_F(AboutPagesTest, ALinkAsksNoRestoresThePageAndYesOpensItAndEnds) {
    EXPECT_EQ(page->currentAboutPosX, 210);
    // Tapping a link does not open it. It stores the address, raises the question, and marks the
    // host's menu bar for reloading.
    tap(page->linkRect[AboutPage::LinkBrandText]);
    EXPECT_TRUE(page->isAskingQuit);
    EXPECT_EQ(page->webSite, AboutLinks::brandModelPage());
    EXPECT_TRUE(host->isMenuBarNeedReload());
    fadeOut();
    EXPECT_EQ(page->backgroundAlpha, 0.0f);
    // The bar has slid away: the yes/no menu comes in and stays out.
    page->menuStateChanged(false, false);
    EXPECT_EQ(host->menubarConfigPath(), "yesNo.xml");
    EXPECT_FALSE(host->isMenuBarNeedReload());
    // While the question is up, the bar must stay shown.
    page->menuStateChanged(true, true);
    EXPECT_FALSE(host->canMenuBarHide());
    // "no": the page fades back and the about menu returns.
    page->selectedMenuCode(100);
    EXPECT_FALSE(page->isAskingQuit);
    EXPECT_TRUE(page->isAskedQuit);
    fadeOut();
    EXPECT_EQ(page->backgroundAlpha, 1.0f);
    page->menuStateChanged(false, false);
    EXPECT_EQ(host->menubarConfigPath(), "aboutMenu.xml");
    page->menuStateChanged(true, true);
    // isAskedQuit lasts until the about menu has come back in, and zooming is allowed again only
    // then.
    EXPECT_FALSE(page->isAskedQuit);
    EXPECT_TRUE(page->enableZoom);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(canvas->isQuitRequested());

    // Page 1, the service logo, "yes": the page opens and the run is asked to end.
    page->selectedMenuCode(100);
    EXPECT_EQ(page->aboutState, 1);
    page->cycleAbout();
    tap(page->linkRect[AboutPage::LinkServiceLogo]);
    // Code 0 means "yes" here. It opens the stored address through the opener and asks the run to
    // end.
    page->selectedMenuCode(0);
    EXPECT_EQ(opened, std::vector<std::string>{AboutLinks::serviceMobileStart()});
    EXPECT_TRUE(canvas->isQuitRequested());
}

TEST_F(AboutPagesTest, LinksThatAreNotReleasedOnThemOpenNothing) {
    const auto r = page->linkRect[AboutPage::LinkMakerText];
    // A touch-down just inside the link marks it pressed, and moving off clears the mark. The
    // release elsewhere then asks nothing and stores no address.
    page->touchBeganAt({r.x + 2, r.y + 2});
    EXPECT_TRUE(page->pressed[AboutPage::LinkMakerText]);
    page->touchMovedAt({470, 310});
    EXPECT_FALSE(page->pressed[AboutPage::LinkMakerText]);
    page->touchEndedAt({470, 310});
    EXPECT_FALSE(page->isAskingQuit);
    EXPECT_TRUE(page->webSite.empty());
    // Page 0 has no logo links.
    tap(page->linkRect[AboutPage::LinkMakerLogo]);
    EXPECT_FALSE(page->isAskingQuit);
}

TEST_F(AboutPagesTest, WhileTheQuestionIsUpTheHiddenLinksDoNotChangeTheAnswer) {
    tap(page->linkRect[AboutPage::LinkMakerText]);
    ASSERT_TRUE(page->isAskingQuit);
    // Tapping a hidden link while the question is up neither marks it pressed nor replaces the
    // stored address, so "yes" opens the first link's page.
    tap(page->linkRect[AboutPage::LinkBrandText]);
    EXPECT_EQ(page->webSite, AboutLinks::serviceAboutPage());
    EXPECT_FALSE(page->pressed[AboutPage::LinkBrandText]);
    page->selectedMenuCode(0);
    EXPECT_EQ(opened, std::vector<std::string>{AboutLinks::serviceAboutPage()});
}

TEST_F(AboutPagesTest, MenuCodesPickThePageOrLeave) {
    page->selectedMenuCode(100);
    EXPECT_EQ(page->aboutState, 1);
    page->selectedMenuCode(0);
    EXPECT_EQ(page->aboutState, 0);
    // Code 300 changes neither the page nor anything else checked here.
    page->selectedMenuCode(300);
    EXPECT_EQ(page->aboutState, 0);
    page->selectedMenuCode(200);
    // Code 200 leaves through leaveAbout().
    EXPECT_EQ(page->left, 1);
    // The content follows the bar: back at 210 after initAboutPage and a cycle.
    page->initAboutPage();
    EXPECT_EQ(page->currentAboutPosX, 0);
    page->cycleAbout();
    EXPECT_EQ(page->currentAboutPosX, 210);
}

TEST_F(AboutPagesTest, TheStandAloneScreensLinksGoToTheMakerAndTheMapSearch) {
    TestAboutPage screen(canvas.get(), host.get(), true);
    EXPECT_EQ(screen.linkAddress(AboutPage::LinkBrandText), AboutLinks::brandModelPage());
    EXPECT_EQ(screen.linkAddress(AboutPage::LinkMakerText), AboutLinks::makerHomePage());
    EXPECT_EQ(screen.linkAddress(AboutPage::LinkServiceLogo),
              "https://maps.example.com/maps?q=QOR%20Dealer");
    EXPECT_EQ(screen.linkAddress(AboutPage::LinkMakerLogo), AboutLinks::makerHomePage());
    // This loop checks the in-options page, not the stand-alone one: every one of its links must
    // give an address the platform accepts.
    for (int link = 0; link < AboutPage::LinkCount; ++link) {
        EXPECT_TRUE(platform::isOpenableWebAddress(page->linkAddress(AboutPage::Link(link))));
    }
}

// Records the name of each event put on the local queue; network and acceleration events are
// dropped.
class RecordingSender : public GCEventSender {
  public:
    std::vector<std::string> names;
    void addLocalEventIntoLocalQueue(const GCEventPtr& event) override {
        names.push_back(event->name());
    }
    void addLocalEventIntoNetworkQueue(const GCEventPtr&) override {}
    void addAccelerationEventIntoQueue(const GCAcceleration&) override {}
};

// The stand-alone options screen: flat titles open page t, title 3 saves and leaves, so the
// calibration page is never reached; its touches stop once it is leaving.
TEST_F(BundlePagesTest, TheOptionsScreenOpensPageTAndLeavesOnTitleThree) {
    // The settings are loaded before the screen is built, so the screen starts from the stored
    // values.
    canvas->preLoad();
    auto screen = std::make_shared<OptionPanel>("option", canvas.get());
    RecordingSender sender;
    screen->setSender(&sender);
    screen->load(20);
    screen->load(40);
    ASSERT_TRUE(screen->plugin());
    // The stand-alone screen keeps its menu bar in view and uses the in-game page set, not the
    // network one.
    EXPECT_FALSE(screen->canMenuBarHide());
    EXPECT_FALSE(screen->plugin()->isNetworkOption);
    // The titles are flat here, with no sub-menus: titles 0, 1, 2, 4 and 5 open the page with the
    // same number.
    for (int t : {0, 1, 2, 4, 5}) {
        screen->selectedTitleIndexWithSubMenuIndexWithMenuName(t, -1, "optionMenu.xml");
        EXPECT_EQ(screen->plugin()->page(), t);
    }
    // The changed volume shows that leaving writes the current settings to the store.
    canvas->soundVolume = 30;
    screen->selectedTitleIndexWithSubMenuIndexWithMenuName(3, -1, "optionMenu.xml");
    EXPECT_NE(screen->plugin()->page(), OptionPanelPlugin::PageCalibration);
    // Title 3 posts one "mainMenu" event on the local queue and marks the screen for release.
    EXPECT_EQ(sender.names, std::vector<std::string>{"mainMenu"});
    EXPECT_TRUE(screen->isGoingToRelease());
    std::ifstream in(docs.file("RMS.txt"));
    std::stringstream text;
    text << in.rdbuf();
    // The store is a property list, so the saved value appears as a key line followed by a
    // tab-indented integer line.
    EXPECT_NE(text.str().find("<key>RMS_SV</key>\n\t<integer>30</integer>"), std::string::npos)
        << text.str();
    // Touches after the screen posted its leave do not reach the pages.
    const bool full = canvas->isFullAccelerationControl;
    // The sub-menu pick is made straight on the plug-in, bypassing the screen, so the control-mode
    // button has a position to touch.
    screen->plugin()->selectedTitleIndexWithSubMenuIndexWithMenuName(-1, 4, "optionMenu.xml");
    const auto at = centre(screen->plugin()->fullTiltButton());
    auto touch = std::make_shared<platform::Touch>(1, platform::Point{320 - at.y, at.x}, 1, 0.0,
                                                   std::weak_ptr<platform::View>());
    screen->touchesBegan({touch}, {});
    screen->touchesEnded({touch}, {});
    screen->plugin()->cycle();
    // The screen stops passing touches once it is leaving, so even after a cycle the control mode
    // keeps its value.
    EXPECT_EQ(canvas->isFullAccelerationControl, full);
    // The sender is local to this test, so it is detached before the screen is unloaded.
    screen->setSender(nullptr);
    screen->unload();
}

// The run's end after a web link keeps what the player set.
TEST_F(BundlePagesTest, SaveBeforeExitWritesTheSettings) {
    // The canvas's store is dropped and preLoad() is run again before the volume is changed.
    canvas->rmsManager.reset();
    canvas->preLoad();
    canvas->soundVolume = 40;
    std::vector<std::string> opened;
    platform::setWebPageOpener([&](const std::string& a) {
        opened.push_back(a);
        return true;
    });
    // The opener is called once and the run is marked to end. Writing the settings is left to
    // saveBeforeExit(), which must still follow.
    canvas->openWebPageAndQuit("https://www.qorj5.example.com/j5");
    platform::setWebPageOpener(nullptr);
    EXPECT_TRUE(canvas->isQuitRequested());
    EXPECT_EQ(opened.size(), 1u);
    // The file is read only after this call, and it must hold the volume set before the quit
    // request.
    canvas->saveBeforeExit();
    std::ifstream in(docs.file("RMS.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<key>RMS_SV</key>\n\t<integer>40</integer>"), std::string::npos)
        << text.str();
}

}  // namespace
