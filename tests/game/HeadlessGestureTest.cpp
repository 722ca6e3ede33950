// A panel's touch queue fed with recorded drags (down, moves, up, each with its time) as the
// main thread queues them; on the game thread's frames the recognisers report what they saw, and
// the GL text box, read back, shows its text scrolled.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine2d/Draw2DFixture.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/ui/GCTextBox.h"
#include "gestures/CrossSwipe.h"
#include "gestures/DirectionSwipe.h"
#include "gestures/Tap.h"
#include "kit/GCPanel.h"
#include "kit/TouchesManager.h"
#include "platform/Clock.h"

namespace {

constexpr double kFrame = 0.05;

// One recorded touch: the frame it arrives before, its kind ('d', 'm', 'u'), finger and place.
struct Recorded {
    int frame;
    char kind;
    TouchEventID finger;
    float x, y;
};

// A straight drag from frame `at`, one move a frame.
void drag(std::vector<Recorded>& out, int at, TouchEventID finger, float x0, float y0, float x1,
          float y1, int moves) {
    out.push_back({at, 'd', finger, x0, y0});
    for (int i = 1; i <= moves; ++i) {
        const float f = float(i) / float(moves);
        out.push_back({at + i, 'm', finger, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f});
    }
    out.push_back({at + moves + 1, 'u', finger, x1, y1});
}

class HeadlessGestureTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        clock = std::make_shared<platform::VirtualClock>(5000.0);
        platform::setClock(clock);
        platform::Image font(16, 16);
        font.fill(255, 255, 255, 255);
        ASSERT_TRUE(platform::writePng(font, bundle.file("gesturefont.png")));
        drawer = M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL("gesturefont.png",
                                                                                0, 10, 6, true);
        ASSERT_TRUE(drawer && drawer->fontImage());
        std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 0);
        for (int k = 0; k < M2DTextDrawer::kGlyphCount; ++k) {
            table[std::size_t(3 * k + 2)] = 6;
        }
        drawer->setMatrix(table.data());
        drawer->setFontRGB(0, 0, 0);
    }
    void TearDown() override {
        platform::setClock(nullptr);
        Headless2DDrawTest::TearDown();
    }

    // Runs the panel's frames; each recorded touch is queued (as the main thread does) just
    // before its frame, so the queue replays it one frame later. cycle runs in the host's cycle.
    void run(GCPanel& panel, const std::vector<Recorded>& touches, int frames,
             const std::function<void(int)>& cycle) {
        TouchesManager& queue = panel.touchesManager();
        std::map<TouchEventID, platform::Point> last;
        for (int frame = 0; frame < frames; ++frame) {
            for (const Recorded& r : touches) {
                if (r.frame != frame)
                    continue;
                const platform::Point at{r.x, r.y};
                const platform::Point before = r.kind == 'd' ? at : last[r.finger];
                last[r.finger] = at;
                auto e = std::make_shared<TouchEvent>(clock->now(), at, before, r.finger);
                if (r.kind == 'd')
                    queue.addIntoTouchesBeganQueue(e);
                if (r.kind == 'm')
                    queue.addIntoTouchesMovedQueue(e);
                if (r.kind == 'u')
                    queue.addIntoTouchesEndedQueue(e);
            }
            clock->advance(kFrame);
            panel.beforeDispatchTouches();
            panel.dispatchTouches();
            cycle(frame);
            panel.afterDispatchTouches();
        }
    }

    std::shared_ptr<platform::VirtualClock> clock;
    std::unique_ptr<M2DTextDrawer> drawer;
};

TEST_F(HeadlessGestureTest, RecordedDragsAreRecognisedAndScrollTheTextBox) {
    GCPanel panel("gestures");
    TouchesHandler* queue = panel.touchesHandler();
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += std::string(std::size_t(i % 5 + 1), 'A') + "\n";
    }
    GCTextBox box(drawer.get(), {0, 0, 100, 100}, text, queue, false, true);
    DirectionSwipe right(150, 90, queue);
    right.setRegion({200, 0, 280, 100});
    CrossSwipe cross({200, 120, 200, 200}, 150, queue);
    Tap tap(queue, {420, 250, 50, 50});

    clear();
    box.drawTextBoxUsingCGContext();
    EXPECT_TRUE(is(3, 5, 0, 0, 0));         // "A"
    EXPECT_TRUE(is(15, 5, 255, 255, 255));  // beyond it
    EXPECT_TRUE(is(92, 5, 0, 0, 0));        // knob at the top
    EXPECT_TRUE(is(95, 60, 0, 0, 0));       // track
    EXPECT_TRUE(is(97, 60, 255, 255, 255));

    std::vector<Recorded> touches;
    drag(touches, 0, 11, 50, 90, 50, 55, 1);       // the box: 3.5 rows up in one move
    drag(touches, 10, 12, 220, 50, 380, 50, 6);    // rightward stroke
    drag(touches, 20, 13, 230, 150, 330, 250, 6);  // cross: 135 degrees...
    drag(touches, 29, 14, 230, 300, 330, 200, 6);  // ...then 45
    drag(touches, 40, 15, 440, 270, 440, 270, 0);  // a tap
    drag(touches, 45, 16, 380, 60, 220, 60, 6);    // leftward: not the rightward swipe

    std::vector<std::string> seen;
    run(panel, touches, 60, [&](int frame) {
        if (right.getState() == 1)
            seen.push_back("right@" + std::to_string(frame));
        if (cross.getState() == 1)
            seen.push_back("cross@" + std::to_string(frame));
        if (tap.getState() == 1)
            seen.push_back("tap@" + std::to_string(frame));
    });
    // Each lift is replayed the frame after it was queued.
    EXPECT_EQ(seen, (std::vector<std::string>{"right@18", "cross@37", "tap@42"}));
    EXPECT_EQ(box.startingRow(), 3);
    EXPECT_GT(right.speed(), 0.0f);

    clear();
    box.drawTextBoxUsingCGContext();
    EXPECT_TRUE(is(3, 5, 0, 0, 0));
    EXPECT_TRUE(is(15, 5, 0, 0, 0));  // line 3 is "AAAA", 24 wide
    EXPECT_TRUE(is(27, 5, 255, 255, 255));
    EXPECT_TRUE(is(92, 5, 255, 255, 255));  // the knob went down: 3 * 100 / 20 = 15 %
    EXPECT_TRUE(is(92, 18, 0, 0, 0));
    EXPECT_TRUE(is(95, 5, 0, 0, 0));  // the track stays
}

}  // namespace
