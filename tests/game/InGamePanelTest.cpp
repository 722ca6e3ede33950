// The in-game screen frame: engine-start tap and fly-in, start-sound fade, suspend and resume,
// menu-bar reports, the options page and the yes/no question; the driving screen's colour
// buttons, corner map and save sequence.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "InGameTap.h"
#include "MenuAtlas.h"
#include "MenuTestSupport.h"
#include "game/canvas/Timer.h"
#include "game/modes/InGamePanel.h"
#include "game/modes/RacePanel.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"
#include "platform/Touch.h"

namespace {

// Records what the frame asks of its scene, sounds and screen.
class FakeFrame : public InGamePanel {
  public:
    explicit FakeFrame(std::string menu = "ingame.xml")
        : InGamePanel("frame", nullptr, traitsFor(menu)) {
        setMenubarConfigPath(menu);
    }
    static Traits traitsFor(const std::string& menu) {
        Traits t;
        t.inGameMenu = menu;
        return t;
    }
    using InGamePanel::askQuestion;
    using InGamePanel::openOptionsPage;

    struct OptionsSpy : InGameOptionsPage {
        std::vector<std::pair<int, int>> picks;
        int cycles = 0;
        void cycle() override { ++cycles; }
        void selectedTitleIndexWithSubMenuIndexWithMenuName(int t, int j,
                                                            const std::string&) override {
            picks.emplace_back(t, j);
        }
    };
    OptionsSpy* installOptions() {
        auto spy = std::make_unique<OptionsSpy>();
        OptionsSpy* raw = spy.get();
        optionPanelPlugin = std::move(spy);
        return raw;
    }

    std::vector<int> flyIn;
    int camera = -1, startUpPlaces = 0, sceneCycles = 0;
    int entries[14] = {};
    std::vector<std::string> sounds;
    std::vector<std::pair<std::string, int>> dispatched;
    double soundTime = 0;
    std::vector<int> volumes;
    bool buttonsLive = true;
    std::vector<platform::Point> buttonTouches;

  protected:
    void sceneCycle() override { ++sceneCycles; }
    void sceneSetCurrentCamera(int i) override { camera = i; }
    void sceneSet3rdCameraToStartUpPos() override { ++startUpPlaces; }
    void sceneMoveTo3rdCameraToPlayPos(int total, int n) override {
        EXPECT_EQ(total, 20);
        flyIn.push_back(n);
    }
    void enterState(int s) override { ++entries[s]; }
    void dispatchMenu(const std::string& file, int code) override {
        dispatched.emplace_back(file, code);
        if (file == "ingame.xml" && code == 0)
            openOptionsPage();
        if (file == "ingame.xml" && code == 400)
            askQuestion(kExitQuestion);
    }
    void playSound(const std::string& name) override { sounds.push_back(name); }
    double startSoundTime() const override { return soundTime; }
    void setStartSoundVolume(int v) override { volumes.push_back(v); }
    bool playButtonsReact() const override { return buttonsLive; }
    void touchDownPlaying(platform::Point p) override { buttonTouches.push_back(p); }
};


// A tap inside the start area, then 21 frames of fly-in with the cycle values 0..20, then play;
// a tap outside does nothing, and a second tap does not start the engine again.
TEST(InGameFrame, EngineStartTapAndFlyIn) {
    FakeFrame f;
    f.setGameState(InGameRules::kStartUp);
    EXPECT_EQ(f.camera, 2);
    EXPECT_EQ(f.startUpPlaces, 1);
    EXPECT_FALSE(f.isMenuBarControlVisible());
    for (platform::Point outside : {platform::Point{109, 100}, platform::Point{370, 100},
                                    platform::Point{200, 59}, platform::Point{200, 260}}) {
        tap(f, outside);
        f.cycle();
    }
    EXPECT_FALSE(f.isStartUp);
    EXPECT_TRUE(f.sounds.empty());
    EXPECT_TRUE(f.flyIn.empty());

    tap(f, {240, 160});
    int frames = 0;
    while (f.gameState == InGameRules::kStartUp && frames < 100) {
        f.cycle();
        ++frames;
        if (frames == 3)
            tap(f, {240, 160});  // ignored: the engine runs
    }
    EXPECT_EQ(frames, 21);
    std::vector<int> expected(21);
    for (int i = 0; i < 21; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(f.flyIn, expected);
    EXPECT_EQ(f.sounds, std::vector<std::string>{InGamePanel::kStartSound});
    EXPECT_EQ(f.gameState, InGameRules::kPlaying);
    EXPECT_TRUE(f.isMenuBarControlVisible());
    EXPECT_TRUE(f.isMenuBarControlEnable());
}

TEST(InGameFrame, StartSoundFadesAfterOnePointSixSeconds) {
    FakeFrame f;
    f.setGameState(InGameRules::kPlaying);
    f.startEngineVolume = 1000;
    f.soundTime = 1.5;
    for (int i = 0; i < 5; ++i)
        f.cycle();
    EXPECT_TRUE(f.volumes.empty());
    f.soundTime = 1.65;
    for (int i = 0; i < 15; ++i)
        f.cycle();
    EXPECT_EQ(f.volumes, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
}

// Suspending during the fly-in pauses; resuming starts the start-up again from its beginning.
TEST(InGameFrame, SuspendDuringFlyInRestartsTheStartUp) {
    FakeFrame f;
    f.setGameState(InGameRules::kStartUp);
    tap(f, {240, 160});
    for (int i = 0; i < 5; ++i)
        f.cycle();
    f.pauseApp();
    f.cycle();
    EXPECT_EQ(f.gameState, InGameRules::kPaused);
    EXPECT_EQ(f.previousGameState, InGameRules::kStartUp);
    EXPECT_TRUE(f.ispaused);
    tap(f, {240, 160});  // dropped while suspended
    f.cycle();
    f.resumeApp();
    f.cycle();
    EXPECT_EQ(f.gameState, InGameRules::kStartUp);
    EXPECT_FALSE(f.isStartUp);
    EXPECT_EQ(f.startUpCycle, 0);
    EXPECT_EQ(f.entries[InGameRules::kStartUp], 2);
    EXPECT_EQ(f.sounds.size(), 1u);
}

// A resume re-enters the result, end, saved and preview states without their entry actions;
// play is entered again with them.
TEST(InGameFrame, ResumeReentersResultStatesWithoutTheirEntryActions) {
    for (int state : {InGameRules::kResult, InGameRules::kEndScreen, InGameRules::kSaved,
                      InGameRules::kPreview, InGameRules::kPlaying}) {
        FakeFrame f;
        f.setGameState(state);
        f.pauseApp();
        f.cycle();
        ASSERT_EQ(f.gameState, InGameRules::kPaused) << state;
        f.resumeApp();
        f.cycle();
        EXPECT_EQ(f.gameState, state);
        EXPECT_EQ(f.entries[state], state == InGameRules::kPlaying ? 2 : 1) << state;
    }
}

// The bar's reports: from the main thread they act at the next frame, on the game thread at once.
TEST(InGameFrame, MenuBarReportsPauseAndResume) {
    struct Case {
        int from;
        bool visible, enabled;
        int to;
    } cases[] = {
        {InGameRules::kPlaying, true, false, InGameRules::kPaused},
        {InGameRules::kPlaying, true, true, InGameRules::kPaused},
        {InGameRules::kPlaying, false, false, InGameRules::kPlaying},
        {InGameRules::kPaused, false, false, InGameRules::kPlaying},
        {InGameRules::kOptions, false, false, InGameRules::kPlaying},
        {InGameRules::kPaused, true, true, InGameRules::kPaused},
        {InGameRules::kPaused, false, true, InGameRules::kPaused},
        {InGameRules::kConfirm, false, false, InGameRules::kConfirm},
        {InGameRules::kEndScreen, false, false, InGameRules::kEndScreen},
    };
    for (const auto& c : cases) {
        FakeFrame f;
        f.cycle();
        f.setGameState(c.from);
        // From the main thread: handed over to the next frame.
        std::thread([&] {
            f.menuStateChangedWithIsVisibleWithIsEnable(c.visible, c.enabled);
        }).join();
        EXPECT_EQ(f.gameState, c.from) << "acted before the frame";
        f.cycle();
        EXPECT_EQ(f.gameState, c.to) << c.from << " " << c.visible << c.enabled;
        // On the game thread: at once.
        FakeFrame g;
        g.cycle();
        g.setGameState(c.from);
        g.menuStateChangedWithIsVisibleWithIsEnable(c.visible, c.enabled);
        EXPECT_EQ(g.gameState, c.to) << c.from << " " << c.visible << c.enabled;
    }
}

// Options: opening enters 8 with the veil rising to 0.9; items go to the page; closing the
// options title's list saves and pauses.
TEST(InGameFrame, OptionsPageOpensTakesPicksAndCloses) {
    FakeFrame f;
    auto* spy = f.installOptions();
    f.setGameState(InGameRules::kPaused);
    f.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "Options");
    EXPECT_EQ(f.gameState, InGameRules::kOptions);
    EXPECT_FALSE(f.canMenuBarHide());
    EXPECT_EQ(f.lastMenuIndex, 0);
    for (int i = 0; i < 12; ++i)
        f.cycle();
    EXPECT_NEAR(f.optionPanelAlpha, 0.9f, 0.051f);
    EXPECT_EQ(spy->cycles, 12);
    f.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 2, "Sensitivity");
    EXPECT_EQ(f.lastMenuIndex, 3);
    EXPECT_EQ(f.gameState, InGameRules::kOptions);
    f.selectedTitleIndexWithSubMenuIndexWithMenuName(-1, -1, "");
    EXPECT_EQ(f.lastMenuIndex, -100);
    EXPECT_EQ(f.gameState, InGameRules::kPaused);
    EXPECT_TRUE(f.canMenuBarHide());
    EXPECT_EQ(spy->picks, (std::vector<std::pair<int, int>>{{0, -1}, {0, 2}, {-1, -1}}));
    for (int i = 0; i < 12; ++i)
        f.cycle();
    EXPECT_FLOAT_EQ(f.optionPanelAlpha, 0.0f);
    // Unknown codes are only stored.
    f.selectedTitleIndexWithSubMenuIndexWithMenuName(7, 3, "");
    EXPECT_EQ(f.lastMenuIndex, 704);
    EXPECT_EQ(f.gameState, InGameRules::kPaused);
}

// ---------------------------------------------------------------------------------------------
// With the menu bar on the headless GL.

// A screen can kill the playing buttons (after its run has ended): touches in state 1 then reach
// no button.
TEST(InGameFrame, PlayButtonsHookStopsStateOneTouches) {
    FakeFrame f;
    f.setGameState(InGameRules::kPlaying);
    tap(f, {300, 100});
    f.cycle();
    ASSERT_EQ(f.buttonTouches.size(), 1u);
    f.buttonsLive = false;
    tap(f, {300, 100});
    f.cycle();
    EXPECT_EQ(f.buttonTouches.size(), 1u);
    EXPECT_EQ(f.gameState, InGameRules::kPlaying);
}

class HeadlessInGameTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        if (IsSkipped())
            return;
        bundle.write("ingame.xml", menufixture::kMenu);
        for (const char* menu :
             {"yesNo.xml", "ingameArtwork.xml", "ingameMenu_Artwork.xml", "ingameMenu_Free.xml",
              "ingameTimeUpMenuArtwork.xml", "ingameTimeUpMenuFree.xml"}) {
            std::ifstream in(std::string(QORJ5_TEST_DATA) + "/../../assets/menus/" + menu);
            std::stringstream text;
            text << in.rdbuf();
            ASSERT_FALSE(text.str().empty()) << menu;
            bundle.write(menu, text.str());
        }
    }
    template <class Panel>
    void frames(Panel& p, int n) {
        for (int i = 0; i < n; ++i)
            p.cycle();
    }
};

// The exit question slides the in-game bar out, the question in, and cannot be dismissed;
// "no" brings the in-game menu back in the paused state; "yes" goes to the screen.
TEST_F(HeadlessInGameTest, ConfirmationFlow) {
    FakeFrame f;
    f.load();
    ASSERT_TRUE(f.getMenuBar());
    f.setGameState(InGameRules::kPlaying);
    f.setIsMenuBarEnableIsAnimated(true, false);
    frames(f, 1);
    ASSERT_EQ(f.gameState, InGameRules::kPaused);

    f.selectedTitleIndexWithSubMenuIndexWithMenuName(4, -1, "Back");  // code 400: exit
    EXPECT_EQ(f.gameState, InGameRules::kConfirm);
    auto first = f.getMenuBar();
    int n = 0;
    while (f.getMenuBar() == first && n++ < 100)
        frames(f, 1);
    ASSERT_NE(f.getMenuBar(), first) << "the question bar never came";
    EXPECT_EQ(f.menubarConfigPath().value_or(""), "yesNo.xml");
    EXPECT_FALSE(f.canMenuBarHide());
    frames(f, 30);
    EXPECT_TRUE(f.getMenuBar()->isVisible());
    EXPECT_EQ(f.gameState, InGameRules::kConfirm);
    EXPECT_NEAR(f.optionPanelAlpha, 0.9f, 0.051f);

    f.selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "No");
    EXPECT_TRUE(f.isReturnInGameMenu);
    auto question = f.getMenuBar();
    n = 0;
    while (f.gameState == InGameRules::kConfirm && n++ < 100)
        frames(f, 1);
    EXPECT_EQ(f.gameState, InGameRules::kPaused);
    EXPECT_FALSE(f.isReturnInGameMenu);
    EXPECT_NE(f.getMenuBar(), question);
    EXPECT_EQ(f.menubarConfigPath().value_or(""), "ingame.xml");
    EXPECT_TRUE(f.getMenuBar()->isVisible());

    // Again, answered "yes": the screen gets code 0 of the question file.
    f.selectedTitleIndexWithSubMenuIndexWithMenuName(4, -1, "Back");
    n = 0;
    while (f.menubarConfigPath().value_or("") != "yesNo.xml" && n++ < 100)
        frames(f, 1);
    f.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "Yes");
    EXPECT_EQ(f.dispatched.back(), (std::pair<std::string, int>{"yesNo.xml", 0}));
}

// ---------------------------------------------------------------------------------------------
// The driving screen with a recording painter.

struct ArtSpy : RaceArtwork {
    std::vector<std::tuple<int, bool, int>> presses;  // tyre, visible, colour index
    int corner = 0, floor = 0, preview = 0, gallery = 0;
    bool writeOk = true, albumOk = true;
    std::vector<std::string> written;
    void setColourWithIdx(int tyre, float r, float g, float b) override {
        for (int i = 0; i < RacePanel::kColourCount; ++i) {
            const auto& c = RacePanel::kPaintColours[std::size_t(i)];
            if (c[0] == r && c[1] == g && c[2] == b)
                presses.emplace_back(tyre, true, i);
        }
    }
    void setVisibleWithIdx(int tyre, bool visible) override {
        if (!visible)
            presses.emplace_back(tyre, false, -1);
    }
    void captureCornerTo(unsigned int) override { ++corner; }
    void captureFloorTo(unsigned int) override { ++floor; }
    void capturePreviewTo(unsigned int) override { ++preview; }
    bool saveToJPGWithName(const std::string& name) override {
        written.push_back(name);
        if (!writeOk)
            return false;
        platform::Image image(4, 2);
        const auto jpeg = platform::encodeJpeg(image, 90);
        std::ofstream out(*platform::documentsPath(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        return bool(out);
    }
    bool saveToGallery(const std::string&) override {
        ++gallery;
        return albumOk;
    }
};

class TestRace : public RacePanel {
  public:
    explicit TestRace(int mode) : RacePanel("race", mode, "default car", nullptr) {
        auto a = std::make_unique<ArtSpy>();
        spy = a.get();
        setArtwork(std::move(a));
    }
    ArtSpy* spy;
};

TEST(RaceScreen, ColourButtonsFromTheLoad) {
    TestRace race(1);
    for (int i = 0; i < 7; ++i)
        race.pressRightColour();
    race.pressLeftColour();
    using P = std::tuple<int, bool, int>;
    EXPECT_EQ(race.spy->presses,
              (std::vector<P>{P{0, true, 1}, P{0, true, 2}, P{0, true, 3}, P{0, true, 4},
                              P{0, true, 5}, P{0, false, -1}, P{0, true, 0}, P{1, true, 1}}));
}

TEST(RaceScreen, CornerMapRefreshesSevenTimesPerHundredAndOneFrames) {
    for (int mode : {0, 1}) {
        TestRace race(mode);
        race.isDrawMap = mode == 1;
        race.setGameState(InGameRules::kPlaying);
        race.cycleCount = 0;
        for (int i = 0; i < 101; ++i)
            race.cycle();
        EXPECT_EQ(race.spy->corner, mode == 1 ? 7 : 0) << mode;
        EXPECT_EQ(race.cycleCount, 0);
    }
}

// End screen: the floor is captured once; "save" writes the picture two frames later, then its
// album copy and its index entry, and leaves. The save is reported done only when all three
// were written; what was written is kept. An index found damaged is rebuilt from the pictures.
TEST_F(HeadlessInGameTest, SaveSequence) {
    const std::string earlier = "251224_101010";
    struct Case {
        const char* what;
        bool picture, album;
        const char* index;  // "" none, "dir" one that cannot be written, else its text
        bool failed;
        int gallery;                 // album copies asked for
        bool indexed;                // the new picture listed
        bool earlierListed;          // the earlier picture listed
        const char* said;
    };
    const Case cases[] = {
        {"all written", true, true, "", false, 1, true, false, ".jpg saved"},
        {"picture not written", false, true, "", true, 0, false, false,
         ".jpg not written: save failed"},
        {"album copy not written", true, false, "", true, 1, true, false,
         "not copied to the photo album: save failed"},
        {"index cannot be written", true, true, "dir", true, 1, false, false,
         "not added to artworkMenu.xml: save failed"},
        {"neither album nor index", true, false, "dir", true, 1, false, false,
         "not copied to the photo album and not added to artworkMenu.xml: save failed"},
        {"index damaged", true, true, "<Menu><Title>Art", false, 1, true, true,
         "rebuilt from the pictures"},
    };
    const std::string index = platform::documentsPath("artworkMenu.xml").value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(docs.path()))
            std::filesystem::remove_all(entry.path());
        {
            std::lock_guard lock(m_logMutex);
            m_log.clear();
        }
        {
            platform::Image image(4, 2);
            const auto jpeg = platform::encodeJpeg(image, 90);
            std::ofstream(docs.file(earlier + ".jpg"), std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        }
        if (std::string(c.index) == "dir")
            std::filesystem::create_directory(index);
        else if (*c.index)
            std::ofstream(index) << c.index;
        TestRace race(1);
        race.spy->writeOk = c.picture;
        race.spy->albumOk = c.album;
        race.UIBasePanel::load();
        race.setGameState(InGameRules::kEndScreen);
        EXPECT_EQ(race.menubarConfigPath().value_or(""), "ingameArtwork.xml");
        frames(race, 3);
        EXPECT_EQ(race.spy->floor, 1);
        race.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "Save");
        EXPECT_TRUE(race.isSaving);
        std::vector<int> statesSeen;
        for (int i = 0; i < 4 && race.spy->written.empty(); ++i) {
            race.cycle();
            statesSeen.push_back(race.gameState);
        }
        EXPECT_EQ(statesSeen.size(), 3u) << "written on the third frame after the choice";
        ASSERT_EQ(race.spy->written.size(), 1u);
        const std::string file = race.spy->written[0];
        EXPECT_TRUE(std::regex_match(file, std::regex("[0-9]{6}_[0-9]{6}(_[0-9]+)?\\.jpg")))
            << file;
        EXPECT_EQ(race.gameState, InGameRules::kSaved);
        EXPECT_FALSE(race.isGoingToRelease()) << "the result shows before the gallery";
        const std::string name = file.substr(0, file.size() - 4);
        EXPECT_EQ(race.saveFailed, c.failed);
        EXPECT_EQ(race.spy->gallery, c.gallery);
        EXPECT_EQ(std::filesystem::exists(docs.file(file)), c.picture);  // kept when written
        std::vector<std::string> expected;
        if (c.earlierListed)
            expected.push_back(earlier);
        if (c.indexed)
            expected.push_back(name);
        EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Artwork"),
                  expected);
        EXPECT_TRUE(logged(c.said));
        EXPECT_EQ(logged(".jpg saved"), !c.failed);
        if (std::string(c.index) == "dir") {
            EXPECT_TRUE(std::filesystem::is_directory(index));
        } else if (*c.index) {
            EXPECT_EQ(
                platform::readTextFile(index + ".bad", platform::bounds::kBundleFile).value_or(""),
                c.index);
        }
        // A resume does not capture or save again.
        race.pauseApp();
        race.cycle();
        race.resumeApp();
        frames(race, 5);
        EXPECT_EQ(race.gameState, InGameRules::kSaved);
        EXPECT_EQ(race.spy->written.size(), 1u);
        EXPECT_EQ(race.spy->floor, 1);
        // The gallery follows once the result has shown its frames; the paused one not counted.
        frames(race, ArtworkPanel::kSavedResultCycles - 6);
        EXPECT_FALSE(race.isGoingToRelease());
        frames(race, 1);
        EXPECT_TRUE(race.isGoingToRelease());
    }
}

// The art menu's preview captures once and fades in; a lift on the right returns to play.
TEST_F(HeadlessInGameTest, ArtMenuPreviewAndTimeUp) {
    TestRace race(1);
    race.UIBasePanel::load();
    race.setGameState(InGameRules::kPaused);
    race.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "Preview");
    EXPECT_EQ(race.gameState, InGameRules::kPreview);
    frames(race, 12);
    EXPECT_EQ(race.spy->preview, 1);
    EXPECT_FLOAT_EQ(race.imageAlphaValue, 1.0f);
    race.setEnableFastMenu(false);
    tap(race, {300, 160});
    race.cycle();
    EXPECT_EQ(race.gameState, InGameRules::kPlaying);
    // Code 200 asks the exit question.
    race.setGameState(InGameRules::kPaused);
    race.selectedTitleIndexWithSubMenuIndexWithMenuName(2, -1, "Exit");
    EXPECT_EQ(race.gameState, InGameRules::kConfirm);
    EXPECT_EQ(race.menubarConfigPath().value_or(""), "yesNo.xml");
}

// Time over in play: the time-up menu slides in and cannot be closed, play pauses, the box fades
// in with "Time's up"; the preview can then be left only through the menu.
TEST_F(HeadlessInGameTest, TimeUpMenu) {
    TestRace race(1);
    race.UIBasePanel::load();
    race.setEnableFastMenu(false);
    race.gameTimer = std::make_unique<Timer>(600, 1, nullptr, 305, 4);
    race.setGameState(InGameRules::kPlaying);
    frames(race, 3);
    EXPECT_FALSE(race.isTimeUp);
    race.gameTimer->setCurrentTime(0);
    int n = 0;
    while (race.gameState != InGameRules::kPaused && n++ < 40)
        frames(race, 1);
    EXPECT_TRUE(race.isTimeUp);
    EXPECT_EQ(race.gameState, InGameRules::kPaused);
    EXPECT_EQ(race.menubarConfigPath().value_or(""), RacePanel::kTimeUpArt);
    EXPECT_FALSE(race.canMenuBarHide());
    frames(race, 12);
    EXPECT_FLOAT_EQ(race.warningBoxAlpha, 1.0f);
    // The box (the menu atlas's animation 33, centred on the screen) shows its plate whole
    // right of the bar that slid in: its first opaque column lies right of the bar's end.
    {
        ASSERT_TRUE(race.getMenuBar());
        const float barEnd =
            race.getMenuBar()->getPosition().x + race.getMenuBar()->getSize().width;
        const bundle::MenuAtlas atlas = bundle::makeMenuAtlas();
        const bundle::AnuFile& f = atlas.animations;
        const auto& frame = f.frames[std::size_t(
            f.animationFrames[std::size_t(f.animations[33].first)].frame)];
        const auto& clip = f.images[0].clips[std::size_t(frame.clips[0].item)];
        int first = clip.width;
        for (int x = 0; x < clip.width && first == clip.width; ++x)
            for (int y = 0; y < clip.height; ++y)
                if (atlas.picture.at(clip.x + x, clip.y + y)[3] > 128) {
                    first = x;
                    break;
                }
        EXPECT_GE(240 - clip.width / 2 + first, barEnd + 2) << "the bar ends at " << barEnd;
    }
    race.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "Preview");
    EXPECT_EQ(race.gameState, InGameRules::kPreview);
    frames(race, 3);
    tap(race, {300, 160});
    frames(race, 2);
    EXPECT_EQ(race.gameState, InGameRules::kPreview);
    race.selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "Finish");
    EXPECT_EQ(race.gameState, InGameRules::kEndScreen);
    EXPECT_EQ(race.menubarConfigPath().value_or(""), RacePanel::kEndMenu);
}

// The driving screen's menu codes, file by file, from the paused state.
TEST_F(HeadlessInGameTest, RaceMenuCodes) {
    struct Case {
        int mode;
        const char* file;
        int title, item;
        int state;           // state after the pick
        const char* path;    // menu file after the pick
        bool debug = false;  // debug controls on
    } cases[] = {
        {1, RacePanel::kArtMenu, 0, -1, InGameRules::kPreview, RacePanel::kArtMenu},
        {1, RacePanel::kArtMenu, 1, -1, InGameRules::kOptions, RacePanel::kArtMenu},
        {1, RacePanel::kArtMenu, 2, -1, InGameRules::kConfirm, "yesNo.xml"},
        {1, RacePanel::kArtMenu, 3, -1, InGameRules::kPaused, RacePanel::kArtMenu},
        {0, RacePanel::kFreeMenu, 0, -1, InGameRules::kEndScreen, RacePanel::kEndMenu},
        {0, RacePanel::kFreeMenu, 1, -1, InGameRules::kOptions, RacePanel::kFreeMenu},
        {0, RacePanel::kFreeMenu, 2, -1, InGameRules::kStartUp, RacePanel::kFreeMenu},
        {0, RacePanel::kFreeMenu, 3, -1, InGameRules::kPaused, RacePanel::kFreeMenu, true},
        {0, RacePanel::kFreeMenu, 4, -1, InGameRules::kPaused, RacePanel::kFreeMenu},
        {0, RacePanel::kTimeUpFree, 0, -1, InGameRules::kPreview, RacePanel::kTimeUpFree},
        {0, RacePanel::kTimeUpFree, 1, -1, InGameRules::kEndScreen, RacePanel::kEndMenu},
        {0, RacePanel::kTimeUpFree, 2, -1, InGameRules::kPaused, RacePanel::kTimeUpFree},
        {1, RacePanel::kTimeUpArt, 1, -1, InGameRules::kEndScreen, RacePanel::kEndMenu},
        {1, "yesNo.xml", 0, -1, InGameRules::kEndScreen, RacePanel::kEndMenu},
        {1, "yesNo.xml", 1, -1, InGameRules::kPaused, "yesNo.xml"},  // "no": the flow follows
    };
    for (const auto& c : cases) {
        TestRace race(c.mode);
        race.setMenubarConfigPath(std::string(c.file));
        race.UIBasePanel::load();
        race.setGameState(InGameRules::kPaused);
        race.selectedTitleIndexWithSubMenuIndexWithMenuName(c.title, c.item, "");
        EXPECT_EQ(race.gameState, c.state) << c.file << " " << c.title;
        EXPECT_EQ(race.menubarConfigPath().value_or(""), c.path) << c.file << " " << c.title;
        EXPECT_EQ(race.isDebug, c.debug) << c.file << " " << c.title;
        EXPECT_EQ(race.lastMenuIndex, InGameRules::menuCode(c.title, c.item));
        EXPECT_FALSE(race.isGoingToRelease()) << c.file << " " << c.title;
    }
    // End screen: gallery and main menu leave the screen.
    for (int title : {1, 2}) {
        TestRace race(1);
        race.UIBasePanel::load();
        race.setGameState(InGameRules::kEndScreen);
        race.selectedTitleIndexWithSubMenuIndexWithMenuName(title, -1, "");
        EXPECT_TRUE(race.isGoingToRelease()) << title;
    }
}

// Free driving's restart: the car back, a fresh 600-second clock, the start-up again with the
// engine-start sound at full volume.
TEST_F(HeadlessInGameTest, FreeDrivingRestart) {
    TestRace race(0);
    race.UIBasePanel::load();
    race.gameTimer = std::make_unique<Timer>(600, 1, nullptr, 305, 4);
    race.gameTimer->setCurrentTime(12);
    race.startEngineVolume = -100;
    race.setGameState(InGameRules::kPaused);
    race.selectedTitleIndexWithSubMenuIndexWithMenuName(2, -1, "Restart");
    EXPECT_EQ(race.gameState, InGameRules::kStartUp);
    ASSERT_TRUE(race.gameTimer);
    EXPECT_DOUBLE_EQ(race.gameTimer->remainTime(), 600);
    EXPECT_TRUE(race.gameTimer->isPause());
    EXPECT_FALSE(race.gameTimer->isVisible());
    EXPECT_EQ(race.startEngineVolume, 1000);
    EXPECT_FALSE(race.isStartUp);
}

}  // namespace
