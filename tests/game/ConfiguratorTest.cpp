// The configurator's figures (spin, slowing down, camera glide, picture numbers), the car a visit
// starts with, and what the menu picks do to the car, the canvas, the record store and the
// screen events.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "TempDir.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/Configurator3D.h"
#include "game/screens/ConfiguratorRules.h"
#include "kit/GCEventSender.h"
#include "kit/RMSManager.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

using configurator::CarChoice;

TEST(ConfiguratorRules, DragsAddSpeedWithinFiveDegrees) {
    struct Case {
        float speed, dx, dy, expected;
    };
    const Case cases[] = {
        {0, 300, 0, 3},      // 300 points along x in one step
        {0, 300, 299, 3},    // mostly horizontal
        {4, 300, 0, 5},      // clamped
        {-4, -300, 0, -5},   // clamped the other way
        {0, 1000, 0, 5},     // one long step
        {2, -50, 10, 1.5f},  // a drag against the spin slows it
        {1, 10, 20, 1},      // vertical: no change
        {1, 30, -30, 1},     // as much y as x: no change
        {1, 0, 0, 1},        // no movement
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(configurator::spinAfterDrag(c.speed, c.dx, c.dy), c.expected)
            << c.speed << " " << c.dx << " " << c.dy;
}

TEST(ConfiguratorRules, TheTurntableSlowsDownAndStops) {
    EXPECT_FLOAT_EQ(configurator::spinAfterFrame(5), 4.95f);
    EXPECT_NEAR(configurator::spinAfterFrame(4.95f), 4.9005f, 1e-5f);
    EXPECT_FLOAT_EQ(configurator::spinAfterFrame(-5), -4.95f);   // the sign stays
    EXPECT_FLOAT_EQ(configurator::spinAfterFrame(1), 0.98f);     // at least 0.02 a frame
    EXPECT_FLOAT_EQ(configurator::spinAfterFrame(0.03f), 0.0f);  // below 0.02: stop
    EXPECT_FLOAT_EQ(configurator::spinAfterFrame(0.0f), 0.0f);
    // From full speed: steadily down, never across 0, and still within a finite number of frames.
    float s = 5;
    int frames = 0;
    while (s != 0 && frames < 1000) {
        const float next = configurator::spinAfterFrame(s);
        EXPECT_LT(next, s);
        EXPECT_GE(next, 0.0f);
        s = next;
        ++frames;
    }
    EXPECT_EQ(s, 0.0f);
    EXPECT_GT(frames, 100);
    EXPECT_LT(frames, 400);
}

TEST(ConfiguratorRules, TheCameraGlidesWithTheMenuBar) {
    EXPECT_FLOAT_EQ(configurator::cameraT(10, 10, 140), 0.0f);
    EXPECT_FLOAT_EQ(configurator::cameraT(10, -140, 140), 1.0f);
    EXPECT_FLOAT_EQ(configurator::cameraT(10, -65, 140), 0.5f);
    const A3IVector3 rest = configurator::cameraPosition(0);
    const A3IVector3 close = configurator::cameraPosition(1);
    const A3IVector3 half = configurator::cameraPosition(0.5f);
    EXPECT_FLOAT_EQ(rest.x, -1.7f);
    EXPECT_FLOAT_EQ(rest.y, 3.2f);
    EXPECT_FLOAT_EQ(rest.z, 10.0f);
    EXPECT_FLOAT_EQ(close.x, 0.0f);
    EXPECT_FLOAT_EQ(close.y, 1.65f);
    EXPECT_FLOAT_EQ(close.z, 6.0f);
    EXPECT_FLOAT_EQ(half.x, -0.85f);
    EXPECT_FLOAT_EQ(half.y, 2.425f);
    EXPECT_FLOAT_EQ(half.z, 8.0f);
}

// The next picture is one past the largest number of any captured car, never a file that is
// there already.
TEST(ConfiguratorRules, CaptureNamesNeverReuseANumber) {
    struct Case {
        std::vector<std::string> items;
        std::set<int> files;
        int expected;
    };
    const Case cases[] = {
        {{}, {}, 1},
        {{"carImage1", "carImage4"}, {}, 5},
        {{"carImage4", "carImage1"}, {}, 5},  // the largest, not the last
        {{"carImage3", "carImage2"}, {1, 2, 3}, 4},
        {{"carImage1", "myCar"}, {1}, 2},  // a non-numeric last name
        {{"myCar"}, {}, 1},
        {{"myCar"}, {1, 2}, 3},  // non-numeric, files already there
        {{"carImage", "carImage-3", "carImage2x"}, {}, 1},
        {{"carImage99999999999999"}, {}, 1},  // out of range counts as no number
        {{"carImage2"}, {3, 4, 6}, 5},        // gapped files
        {{}, {1}, 2},                         // a file the index does not list
    };
    for (const Case& c : cases) {
        const int n =
            configurator::nextCaptureNumber(c.items, [&](int k) { return c.files.count(k) > 0; });
        EXPECT_EQ(n, c.expected) << ::testing::PrintToString(c.items);
    }
    EXPECT_EQ(configurator::captureName(5), "carImage5");
}

TEST(ConfiguratorRules, AVisitStartsWithTheStoredCarOnlyWhenAllFourTextsAreSet) {
    const CarChoice def = configurator::defaultCar();
    EXPECT_EQ(def, (CarChoice{"j5_red_512.png", "wheel_001.png", "Paint Racing Red",
                              "Wheel Classic", false}));
    const std::optional<std::string> none;
    const CarChoice stored{"j5_blue_512.png", "wheel_003.png", "Paint Ocean Blue", "Wheel Turbine",
                           true};
    EXPECT_EQ(configurator::startCar(stored.bodyTexture, stored.wheelTexture, stored.bodyColorName,
                                     stored.wheelName, true),
              stored);
    EXPECT_EQ(configurator::startCar(none, none, none, none, true), def);
    EXPECT_EQ(configurator::startCar(stored.bodyTexture, stored.wheelTexture, none,
                                     stored.wheelName, true),
              def);
    EXPECT_EQ(configurator::startCar(stored.bodyTexture, none, stored.bodyColorName,
                                     stored.wheelName, false),
              def);
}

// Every paint and wheel texture the menu offers exists in the bundle tables' naming.
TEST(ConfiguratorRules, MenuTexturesAreNineDistinctPaintsAndFiveWheels) {
    std::set<std::string> files, keys;
    for (const auto& p : configurator::kPaints) {
        EXPECT_TRUE(std::string(p.texture).starts_with("j5_"));
        EXPECT_TRUE(std::string(p.texture).ends_with("_512.png"));
        files.insert(p.texture);
        keys.insert(p.nameKey);
    }
    for (const auto& w : configurator::kWheels) {
        EXPECT_EQ(std::string(w.texture).size(), std::string("wheel_000.png").size());
        files.insert(w.texture);
        keys.insert(w.nameKey);
    }
    EXPECT_EQ(files.size(), 14u);
    EXPECT_EQ(keys.size(), 14u);
}

class RecordingSender : public GCEventSender {
  public:
    void addLocalEventIntoLocalQueue(const GCEventPtr& event) override { events.push_back(event); }
    void addLocalEventIntoNetworkQueue(const GCEventPtr&) override {}
    void addAccelerationEventIntoQueue(const GCAcceleration&) override {}
    std::vector<GCEventPtr> events;
};

class ConfiguratorPicksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setDocumentsDir(docs.path());
        platform::setLogSink([this](const std::string& line) { log.push_back(line); });
        platform::setLogToStderr(false);
        canvas->rmsManager = std::make_unique<RMSManager>("RMS.txt");
        panel->setSender(&sender);
    }
    void TearDown() override {
        panel->setSender(nullptr);
        platform::setLogSink({});
        platform::setLogToStderr(true);
    }
    void pick(int code) {
        const int title = code / 100;
        const int item = code % 100 - 1;
        panel->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, "");
    }
    // The record store as written to its file.
    std::unique_ptr<RMSManager> stored() {
        auto rms = std::make_unique<RMSManager>("RMS.txt");
        rms->loadFromRMS();
        return rms;
    }
    static std::string text(const RMSManager& rms, const char* key) {
        auto v = rms.getRecordByKey(key);
        return v && v->string() ? *v->string() : "<none>";
    }

    TempDir docs;
    std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
    std::shared_ptr<Configurator3D> panel =
        std::make_shared<Configurator3D>("customize", canvas.get());
    RecordingSender sender;
    std::vector<std::string> log;
};

TEST_F(ConfiguratorPicksTest, RoofPaintAndWheelPicksChangeTheCar) {
    EXPECT_EQ(panel->car(), configurator::defaultCar());
    pick(1);
    EXPECT_TRUE(panel->isRoofOpen());
    pick(2);
    EXPECT_FALSE(panel->isRoofOpen());
    pick(105);
    pick(203);
    EXPECT_EQ(panel->car().bodyTexture, "j5_blue_512.png");
    EXPECT_EQ(panel->car().bodyColorName, "Paint Ocean Blue");
    EXPECT_EQ(panel->car().wheelTexture, "wheel_003.png");
    EXPECT_EQ(panel->car().wheelName, "Wheel Turbine");
    pick(109);
    pick(201);
    EXPECT_EQ(panel->car().bodyTexture, "j5_black_512.png");
    EXPECT_EQ(panel->car().wheelTexture, "wheel_001.png");
    // Items past the tables and the titles themselves change nothing.
    const CarChoice before = panel->car();
    pick(110);
    pick(206);
    pick(100);
    pick(200);
    EXPECT_EQ(panel->car(), before);
    pick(300);
    EXPECT_TRUE(panel->isCaptureImage());
    EXPECT_TRUE(sender.events.empty());
    EXPECT_FALSE(panel->isGoingToRelease());
}

// 400 and 600 store the car and go to art driving with the stored car; 500 stores it and goes
// back to the main menu. Every one writes the record store file.
TEST_F(ConfiguratorPicksTest, LeavingStoresTheCarInTheCanvasAndTheRecordStore) {
    struct Case {
        int code;
        const char* event;
        bool savedCar;
    };
    for (const Case& c : {Case{400, "artworkdrive", true}, Case{600, "artworkdrive", true},
                          Case{500, "mainMenu", false}}) {
        TempDir own;
        platform::setDocumentsDir(own.path());
        canvas = GameCanvas::init();
        canvas->rmsManager = std::make_unique<RMSManager>("RMS.txt");
        sender.events.clear();
        panel = std::make_shared<Configurator3D>("customize", canvas.get());
        panel->setSender(&sender);
        pick(1);
        pick(104);
        pick(205);
        pick(c.code);

        EXPECT_EQ(canvas->carBodyTexture, "j5_yellow_512.png") << c.code;
        EXPECT_EQ(canvas->carRimTexture, "wheel_005.png");
        EXPECT_EQ(canvas->bodyColorName, "Paint Sun Yellow");
        EXPECT_EQ(canvas->wheelName, "Wheel Mesh");
        EXPECT_TRUE(canvas->carSoftTop);
        auto rms = stored();
        EXPECT_EQ(text(*rms, "RMS_BT"), "j5_yellow_512.png") << c.code;
        EXPECT_EQ(text(*rms, "RMS_RT"), "wheel_005.png");
        EXPECT_EQ(text(*rms, "RMS_BCN"), "Paint Sun Yellow");
        EXPECT_EQ(text(*rms, "RMS_RN"), "Wheel Mesh");
        EXPECT_EQ(rms->getIntByKey("RMS_ST"), 1);

        ASSERT_EQ(sender.events.size(), 1u) << c.code;
        const GCEventPtr& e = sender.events[0];
        EXPECT_EQ(e->name(), c.event);
        EXPECT_EQ(e->sender(), "customize");
        EXPECT_FALSE(e->immediate());
        const auto* data = std::any_cast<std::string>(&e->data());
        if (c.savedCar) {
            ASSERT_TRUE(data);
            EXPECT_EQ(*data, "saved car");
        } else {
            EXPECT_FALSE(data);
        }
        EXPECT_TRUE(panel->isGoingToRelease());
        // Going: later picks do nothing.
        pick(500);
        pick(101);
        EXPECT_EQ(sender.events.size(), 1u);
        EXPECT_EQ(panel->car().bodyTexture, "j5_yellow_512.png");
        panel->setSender(nullptr);
    }
    platform::setDocumentsDir(docs.path());
}

// The closed roof is stored as 0; a record store that cannot be written still leaves with the
// car in the canvas, and says so.
TEST_F(ConfiguratorPicksTest, ClosedRoofStoresZeroAndAFailedWriteIsReported) {
    pick(500);
    EXPECT_EQ(stored()->getIntByKey("RMS_ST"), 0);
    EXPECT_EQ(text(*stored(), "RMS_BT"), "j5_red_512.png");

    canvas->rmsManager.reset();
    panel = std::make_shared<Configurator3D>("customize", canvas.get());
    panel->setSender(&sender);
    pick(102);
    pick(400);
    EXPECT_EQ(canvas->carBodyTexture, "j5_red_512.png");
    bool reported = false;
    for (const auto& line : log)
        reported |= line.find("record store was not written") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(sender.events.size(), 2u);
}

}  // namespace
