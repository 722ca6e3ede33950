// The configurator screen in a headless GL context with the bundle's configurator car: drags
// (from another thread too) spin the turntable, drags over the bar or up and down do not, the
// roof picks hide and show the roof, and captures land in the gallery under the next free number
// in the chosen paint, or in the stored car's.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "CarModel.h"
#include "MenuFixture.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/Configurator3D.h"
#include "game/ui/MenuBar.h"
#include "kit/XmlRWer.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"
#include "platform/Touch.h"

namespace {

// Directory of the game's menu XML assets; SetUp copies the configurator's menu and question files
// from it into the temporary bundle.
const std::string kMenus = std::string(QORJ5_TEST_DATA) + "/../../assets/menus/";

// Each test gets a temporary bundle holding a generated configurator scene, car, floor and
// turntable pictures, the menu atlas and the menu files, plus a temporary documents folder. Tests
// call open() first, then drive the panel through touch(), drag() and frame().
class HeadlessConfiguratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        M3DCameraNode::_setLoadsGLMatrices(true);
        // Saved so TearDown can point the platform back at the previous folders for later tests.
        m_oldBundle = platform::bundleDir();
        m_oldDocs = platform::documentsDir();
        platform::setBundleDir(bundle.path());
        platform::setDocumentsDir(docs.path());
        // In the threaded test the panel can log from the touch thread while this thread runs
        // frames, so appends are locked.
        platform::setLogSink([this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        });
        platform::setLogToStderr(false);
        M3DResourcePackedImageData::_reset();
        std::string error;
        // An assert failing here returns from SetUp with m_ready still false, so TearDown skips
        // the scene cleanup.
        ASSERT_TRUE(bundle::writePodFile(bundle::configuratorScene(),
                                         bundle.file(Configurator3D::kModelFile), &error))
            << error;
        for (const auto& p : bundle::carAndFloorPictures())
            ASSERT_TRUE(platform::writePng(p.image, bundle.file(p.name)));
        ASSERT_TRUE(
            platform::writePng(bundle::turntablePicture(), bundle.file("j5_turntable.png")));
        menufixture::write(bundle.file(MenuBar::kAtlasImage),
                           bundle.file(MenuBar::kAtlasAnimations));
        for (const char* menu : {Configurator3D::kMenuFile, Configurator3D::kQuestionFile}) {
            auto bytes = platform::readFile(kMenus + menu, platform::bounds::kBundleFile);
            ASSERT_TRUE(bytes) << menu;
            bundle.write(menu, std::string(bytes->begin(), bytes->end()));
        }
        // Set only once every file above is written.
        m_ready = true;
    }
    void TearDown() override {
        if (m_ready) {
            // The panel unloads before its pointer is dropped and before the root is cleaned.
            if (panel)
                panel->unload();
            panel.reset();
            M3DRoot::Instance()->clean();
            M3DResourcePackedImageData::_reset();
            platform::setBundleDir(m_oldBundle);
            platform::setDocumentsDir(m_oldDocs);
            platform::Display::shutdown();
        }
        // Runs even when the test was skipped, so the sink, whose lambda captures this, never
        // outlives the fixture.
        platform::setLogSink({});
        platform::setLogToStderr(true);
    }

    // Loads in steps 0, 5, … 100, which is 21 calls ending at 100. The canvas may be null; the
    // stored-car test passes one.
    void open(GameCanvas* canvas = nullptr) {
        panel = std::make_shared<Configurator3D>("customize", canvas);
        for (int p = 0; p <= 100; p += 5)
            panel->load(p);
        ASSERT_TRUE(panel->bodyNode());
        ASSERT_TRUE(panel->getMenuBar());
    }
    // A touch at a landscape screen point (the handlers take portrait window points).
    void touch(platform::TouchPhase phase, platform::Point p) {
        // Landscape (x, y) becomes portrait (320 - y, x); for example, landscape (160, 200)
        // becomes window (120, 160).
        const platform::Point window{320 - p.y, p.x};
        // Began makes a fresh Touch with the next id; later phases update that same object, so
        // every sequence has to start with Began.
        if (phase == platform::TouchPhase::Began)
            current = std::make_shared<platform::Touch>(++touchId, window, 1, 0.0,
                                                        std::weak_ptr<platform::View>());
        else
            current->update(phase, window, 0.0);
        platform::TouchEventInfo info{0.0, {current}};
        switch (phase) {
            case platform::TouchPhase::Began:
                panel->touchesBegan({current}, info);
                break;
            case platform::TouchPhase::Moved:
                panel->touchesMoved({current}, info);
                break;
            // Any phase other than Began or Moved goes to touchesEnded.
            default:
                panel->touchesEnded({current}, info);
                break;
        }
    }
    // One move only, so the whole horizontal distance arrives in a single touchesMoved.
    void drag(platform::Point from, platform::Point to) {
        touch(platform::TouchPhase::Began, from);
        touch(platform::TouchPhase::Moved, to);
        touch(platform::TouchPhase::Ended, to);
    }
    // One whole frame, always in this order: before, cycle, after, then draw.
    void frame() {
        panel->beforeCycle();
        panel->cycle();
        panel->afterCycle();
        panel->draw();
    }
    float bodyYawDegrees() const {
        const MATRIXf r = panel->bodyNode()->getRotation();
        // The body turns about y: its local x axis is (cos a, 0, -sin a) in OpenGL order.
        return std::atan2(-r.f[2], r.f[0]) * 180.0f / 3.14159265f;
    }
    // Reads a capture from the documents folder under the bundle-file size bound; returns nullopt
    // when the file is missing or too large to read.
    std::optional<platform::Image> picture(const std::string& name) {
        auto bytes = platform::readFile(docs.file(name), platform::bounds::kBundleFile);
        if (!bytes)
            return std::nullopt;
        return platform::decodeJpeg(bytes->data(), bytes->size(), name);
    }
    // Tests only every other pixel in each direction, so counts cover about a quarter of the
    // image.
    static int pixels(const platform::Image& img, bool (*test)(const std::uint8_t*)) {
        int n = 0;
        for (int y = 0; y < img.height; y += 2)
            for (int x = 0; x < img.width; x += 2)
                n += test(img.at(x, y));
        return n;
    }
    // Strongly red means the red channel is over 110 and at least 60 above both green and blue;
    // blue below uses a 40 margin over green.
    static bool red(const std::uint8_t* p) {
        return p[0] > 110 && p[0] > p[1] + 60 && p[0] > p[2] + 60;
    }
    static bool blue(const std::uint8_t* p) {
        return p[2] > 110 && p[2] > p[0] + 60 && p[2] > p[1] + 40;
    }

    TempDir bundle, docs;
    std::string m_oldBundle, m_oldDocs;
    bool m_ready = false;
    std::shared_ptr<Configurator3D> panel;
    std::shared_ptr<platform::Touch> current;
    // Incremented at each Began, so every touch gets a distinct id starting at 1.
    std::uint64_t touchId = 0;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST_F(HeadlessConfiguratorTest, DragsSpinTheCarWhichSlowsDown) {
    open();
    EXPECT_NEAR(bodyYawDegrees(), -45.0f, 0.01f);
    EXPECT_TRUE(panel->bodyNode()->getChildbyName("objHood", nullptr)->getVisible());

    drag({160, 200}, {460, 200});  // 300 points right of the bar
    // A 300-point rightward drag gives a speed of 3.0.
    EXPECT_FLOAT_EQ(panel->curRotationalSpeed(), 3.0f);
    frame();
    // One frame turns the body by the speed: -45 + 3 gives -42.
    EXPECT_NEAR(bodyYawDegrees(), -42.0f, 0.01f);
    // The same frame slows it by one percent: 3.0 × 0.99 = 2.97.
    EXPECT_FLOAT_EQ(panel->curRotationalSpeed(), 2.97f);

    const float s = panel->curRotationalSpeed();
    // From x 60 to 140, the drag starts and ends over the menu bar.
    drag({60, 200}, {140, 200});  // on the bar
    drag({300, 40}, {310, 200});  // up and down
    EXPECT_FLOAT_EQ(panel->curRotationalSpeed(), s);
    // 400 frames are enough for the decay to reach exactly zero, after which another frame leaves
    // the yaw unchanged.
    for (int i = 0; i < 400; ++i)
        frame();
    EXPECT_EQ(panel->curRotationalSpeed(), 0.0f);
    const float rest = bodyYawDegrees();
    frame();
    EXPECT_FLOAT_EQ(bodyYawDegrees(), rest);
}

// The main thread's drags and the game thread's frames share the speed without a lock.
TEST_F(HeadlessConfiguratorTest, DragsFromTheMainThreadMeetTheFrames) {
    open();
    // The touch thread sets this when it finishes; this thread keeps running frames until then, so
    // drags and frames overlap.
    std::atomic<bool> done{false};
    std::thread mainThread([&] {
        touch(platform::TouchPhase::Began, {200, 160});
        for (int i = 0; i < 200; ++i)
            touch(platform::TouchPhase::Moved, {float(200 + (i % 2 ? 150 : 0)), 160});
        touch(platform::TouchPhase::Ended, {200, 160});
        done = true;
    });
    while (!done)
        frame();
    mainThread.join();
    EXPECT_LE(std::fabs(panel->curRotationalSpeed()), 5.0f);
}

TEST_F(HeadlessConfiguratorTest, RoofPicksHideAndShowRoofAndRearMirror) {
    open();
    M3DNode* roof = panel->bodyNode()->getChildbyName("objHood", nullptr);
    M3DNode* mirror = panel->bodyNode()->getChildbyName("sideandbackmirror", nullptr);
    // On title 0, item 0 hides the roof and mirror, and item 1 shows them again.
    panel->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "");
    EXPECT_FALSE(roof->getVisible());
    EXPECT_FALSE(mirror->getVisible());
    panel->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 1, "");
    EXPECT_TRUE(roof->getVisible());
    EXPECT_TRUE(mirror->getVisible());
}

// The capture takes the next number after the largest listed one, past files already there,
// and shows the paint picked the frame before.
TEST_F(HeadlessConfiguratorTest, CaptureTakesTheNextFreeNumberInTheChosenPaint) {
    // Listed names are carImage2 and holiday, which has no number. carImage3.jpg exists on disk
    // unlisted, so the capture must skip 3 and take carImage4.
    ASSERT_TRUE(XmlRWer::writeCapturedCarNameToXMLWithAddFileName("artworkMenu.xml", "carImage2"));
    ASSERT_TRUE(XmlRWer::writeCapturedCarNameToXMLWithAddFileName("artworkMenu.xml", "holiday"));
    docs.write("carImage3.jpg", "an earlier picture");
    open();
    panel->selectedTitleIndexWithSubMenuIndexWithMenuName(1, 4, "");  // Ocean Blue
    // One frame lets the picked paint reach the car before the capture is asked for.
    frame();
    panel->selectedTitleIndexWithSubMenuIndexWithMenuName(3, -1, "");  // capture
    EXPECT_TRUE(panel->isCaptureImage());
    frame();  // draws the waiting message
    frame();  // captures
    EXPECT_FALSE(panel->isCaptureImage());
    // The capture frame already counted one cycle off the completion message.
    EXPECT_EQ(panel->captureCompleteShowCycle(), Configurator3D::kCaptureMessageCycles - 1);
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Captured Car"),
              (std::vector<std::string>{"carImage2", "holiday", "carImage4"}));
    const std::string earlier = "an earlier picture";
    // The earlier unlisted file keeps its bytes.
    EXPECT_EQ(*platform::readFile(docs.file("carImage3.jpg"), platform::bounds::kBundleFile),
              std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
    auto img = picture("carImage4.jpg");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 1024);
    EXPECT_GT(pixels(*img, blue), 3000);
    EXPECT_LT(pixels(*img, red), 100);
    // A viewable copy is kept under the build's captures folder.
    platform::makeDirectories(std::string(QORJ5_BUILD_DIR) + "/captures");
    platform::writePng(*img, std::string(QORJ5_BUILD_DIR) + "/captures/configurator-blue.png");
}

// A stored car (all four texts set) comes back with its paint and its open roof.
TEST_F(HeadlessConfiguratorTest, AStoredCarComesBack) {
    // All four texts and the soft top are set, so the panel restores this car instead of the
    // default.
    auto canvas = GameCanvas::init();
    canvas->carBodyTexture = "j5_blue_512.png";
    canvas->carRimTexture = "wheel_002.png";
    canvas->bodyColorName = "Paint Ocean Blue";
    canvas->wheelName = "Wheel Sport";
    canvas->carSoftTop = true;
    open(canvas.get());
    EXPECT_TRUE(panel->isRoofOpen());
    EXPECT_FALSE(panel->bodyNode()->getChildbyName("objHood", nullptr)->getVisible());
    EXPECT_EQ(panel->car().wheelTexture, "wheel_002.png");
    // Captures directly without frames; with no listed captures the file is carImage1.
    EXPECT_TRUE(panel->captureImage());
    auto img = picture("carImage1.jpg");
    ASSERT_TRUE(img);
    EXPECT_GT(pixels(*img, blue), 3000);
}

}  // namespace
