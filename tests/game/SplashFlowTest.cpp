// The start screen's steps with a fake screen: blink and fade counts, the order of films,
// pause, sound choice and the one hand-over to the main menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/SplashFlow.h"

namespace {

// Films end at once when finishImmediately is set; buttons are 100 x 60 boxes centred on
// (320, 160) for ON and (160, 160) for OFF.
struct FakeScreen : SplashFlow::Host {
    std::vector<std::string> events;
    SplashFlow* flow = nullptr;
    bool finishImmediately = true;
    int frames[2] = {0, 0};

    void startFilm(const std::string& file) override {
        events.push_back("film " + file);
        flow->isMoviePlaying = !finishImmediately;
    }
    void pauseSeconds(double s) override {
        events.push_back("pause " + std::to_string(int(s * 10)));
    }
    void chooseSound(bool on) override { events.push_back(on ? "sound on" : "sound off"); }
    void finishSequence() override { events.push_back("mainMenu"); }
    int buttonHit(SplashFlow::Button b, platform::Point p) override {
        const float cx = b == SplashFlow::ButtonOn ? 320 : 160;
        return p.x >= cx - 50 && p.x < cx + 50 && p.y >= 130 && p.y < 190 ? 0 : -1;
    }
    void setButtonFrame(SplashFlow::Button b, int frame) override { frames[b] = frame; }
};

struct SplashFlowTest : ::testing::Test {
    FakeScreen screen;
    SplashFlow flow{screen};
    void SetUp() override {
        screen.flow = &flow;
        flow.reset();
        flow.ready();
    }
    // Cycles until the predicate holds; the number of cycles run, or -1 after 200.
    template <class F>
    int cyclesUntil(F done) {
        for (int n = 1; n <= 200; ++n) {
            flow.cycle();
            if (done()) {
                return n;
            }
        }
        return -1;
    }
    void tap(platform::Point p) {
        flow.touchBegan(p);
        flow.touchEnded(p);
    }
    // From the tap page to the sound page, faded in.
    void reachSoundPage() {
        tap({240, 160});
        ASSERT_GT(cyclesUntil([&] { return flow.splashState == SplashFlow::SoundPage; }), 0);
        ASSERT_GT(cyclesUntil([&] { return !flow.isFadeInBackground; }), 0);
    }
};

TEST_F(SplashFlowTest, TapPictureShowsOnTheFirstCycleThenBlinksSixOnSixOff) {
    std::string seen;
    for (int i = 0; i < 24; ++i) {
        flow.cycle();
        seen += flow.strTapTheScreenAlpha == 1.0f ? '1' : '0';
    }
    EXPECT_EQ(seen, "111111000000111111000000");
}

TEST_F(SplashFlowTest, WholeChainInOrderWithFadeCountsAndOneMainMenu) {
    tap({240, 160});
    // 17 cycles of fade-out; the 17th is drawn at opacity 0; the next starts the first film.
    EXPECT_EQ(cyclesUntil([&] { return flow.backgroundAlpha == 0.0f; }), 17);
    EXPECT_TRUE(flow.isDrawLastSplashCycle);
    EXPECT_TRUE(screen.events.empty());
    flow.cycle();
    EXPECT_EQ(flow.splashState, SplashFlow::FirstFilm);
    EXPECT_EQ(screen.events.size(), 1u);
    flow.cycle();  // first film ended: pause, logo film
    EXPECT_EQ(flow.splashState, SplashFlow::SecondFilm);
    flow.cycle();  // logo film ended: the sound page fades in
    EXPECT_EQ(flow.splashState, SplashFlow::SoundPage);
    EXPECT_EQ(cyclesUntil([&] { return !flow.isFadeInBackground; }), 17);
    tap({320, 160});
    EXPECT_EQ(
        cyclesUntil([&] { return !screen.events.empty() && screen.events.back() == "mainMenu"; }),
        17);
    for (int i = 0; i < 10; ++i) {
        flow.cycle();
    }
    EXPECT_EQ(screen.events,
              (std::vector<std::string>{"film j5_logo_opening.m4v", "pause 10",
                                        "film trelklogo_fullscreen.m4v", "sound on", "mainMenu"}));
}

TEST_F(SplashFlowTest, TouchesDuringFadeOutOrFilmChangeNothing) {
    tap({240, 160});
    for (int i = 0; i < 5; ++i) {
        flow.cycle();
    }
    tap({240, 160});  // a second tap: the fade-out goes on as before
    EXPECT_EQ(cyclesUntil([&] { return flow.backgroundAlpha == 0.0f; }), 12);

    // A film on screen: the cycle waits and touches do nothing.
    flow.isFadeOutBackground = true;
    screen.finishImmediately = false;
    ASSERT_GT(cyclesUntil([&] { return flow.isMoviePlaying.load(); }), 0);
    for (int i = 0; i < 5; ++i) {
        flow.cycle();
    }
    EXPECT_EQ(screen.events, std::vector<std::string>{"film j5_logo_opening.m4v"});
    flow.touchEnded({320, 160});
    EXPECT_EQ(flow.splashState, SplashFlow::FirstFilm);
}

TEST_F(SplashFlowTest, SoundPageChoices) {
    struct Case {
        const char* what;
        platform::Point press, release;
        std::vector<std::string> chosen;
    };
    const Case cases[] = {
        {"on", {320, 160}, {320, 160}, {"sound on"}},
        {"off", {160, 160}, {160, 160}, {"sound off"}},
        {"press on, slide onto off", {320, 160}, {160, 160}, {"sound off"}},
        {"release beside both", {320, 160}, {240, 300}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScreen s;
        SplashFlow f(s);
        s.flow = &f;
        f.reset();
        f.ready();
        f.touchEnded({240, 160});
        for (int i = 0;
             i < 40 && !(f.splashState == SplashFlow::SoundPage && !f.isFadeInBackground); ++i) {
            f.cycle();
        }
        s.events.clear();
        f.touchBegan(c.press);
        EXPECT_EQ(s.frames[c.press.x > 240 ? 0 : 1], 1);
        f.touchMoved(c.release);
        f.touchEnded(c.release);
        EXPECT_EQ(s.events, c.chosen);
        EXPECT_EQ(s.frames[0], 0);
        EXPECT_EQ(s.frames[1], 0);
        EXPECT_EQ(f.isFadeOutBackground.load(), !c.chosen.empty());
        for (int i = 0; i < 30; ++i) {
            f.cycle();
        }
        const bool left = !s.events.empty() && s.events.back() == "mainMenu";
        EXPECT_EQ(left, !c.chosen.empty()) << "the page leaves only after a choice";
    }
}

}  // namespace
