// The gallery screen on the headless GL with the built bundle and a temporary documents folder:
// lists without the entries whose picture is missing, the fade when a picture is picked, the
// default picture for an unreadable one, the delete icon's confirmation menu (confirm and
// cancel), and touches dropped while a network request is in flight or a popup is up.

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/SavedArtworkPanel.h"
#include "game/ui/MenuBar.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"
#include "platform/Touch.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

class HeadlessGalleryPanelTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/QOR_menu.anu"))
            GTEST_SKIP() << "the bundle is not built";
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setDocumentsDir(docs.path());
        platform::setLogToStderr(false);
        platform::setLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        panel.reset();
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
        Headless2DDrawTest::TearDown();
    }
    void picture(const std::string& name, int w, int h) {
        const auto jpeg = platform::encodeJpeg(platform::Image(w, h), 80);
        docs.write(name + ".jpg", std::string(jpeg.begin(), jpeg.end()));
    }
    void index(const Names& artworks, const Names& cars) {
        docs.write(
            "artworkMenu.xml",
            XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars));
    }
    void open() {
        panel = std::make_shared<SavedArtworkPanel>("gallery", &canvas);
        for (int p = 0; p <= 100; p += 5)
            panel->load(p);
        // The list menu is out after loading: put it away, as a tap beside it does.
        panel->setIsMenuBarEnableIsAnimated(false, false);
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            panel->beforeCycle();
            panel->cycle();
        }
    }
    void pick(int title, int item) {
        panel->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, "");
    }
    // Cycles until the condition holds; how many it took (-1 when it never did in 100).
    template <typename F>
    int cyclesUntil(F condition) {
        for (int i = 1; i <= 100; ++i) {
            frames();
            if (condition())
                return i;
        }
        return -1;
    }
    // A tap at a landscape screen point, through the main-thread handlers.
    void tap(platform::Point p) {
        auto t = std::make_shared<platform::Touch>(++touchId, platform::Point{320 - p.y, p.x}, 1,
                                                   0.0, std::weak_ptr<platform::View>());
        platform::TouchEventInfo info{0.0, {t}};
        panel->touchesBegan({t}, info);
        t->update(platform::TouchPhase::Ended, {320 - p.y, p.x}, 0.0);
        panel->touchesEnded({t}, info);
    }
    bool logged(const std::string& part) const {
        for (const auto& line : log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool exists(const std::string& file) const { return fs::exists(docs.file(file)); }

    TempDir docs;
    GameCanvas canvas;
    std::shared_ptr<SavedArtworkPanel> panel;
    std::vector<std::string> log;
    std::uint64_t touchId = 0;
};

const platform::Point kDeleteIcon{465, 15};

}  // namespace

TEST_F(HeadlessGalleryPanelTest, ListsSkipMissingPicturesAndPicksFadeOutSwapAndFadeIn) {
    index({"a", "gone", "b"}, {"car1"});
    picture("a", 1000, 500);
    picture("b", 800, 400);
    picture("car1", 1000, 500);
    open();
    EXPECT_EQ(panel->fileNames(0), (Names{"a", "b"}));
    EXPECT_EQ(panel->fileNames(1), Names{"car1"});
    EXPECT_EQ(panel->galleryIndex(), GalleryListNone);

    // Nothing shown yet: the new picture comes at once, then fades in over about ten cycles.
    pick(0, 0);
    EXPECT_EQ(panel->galleryIndex(), GalleryListArtwork);
    frames();
    EXPECT_EQ(panel->artworkIndex(), 0);
    EXPECT_EQ(panel->viewer().restPosition(), (platform::Point{40, 60}));  // 400 x 200 centred
    const int in = cyclesUntil([&] { return panel->backgroundAlpha() >= 1; });
    EXPECT_GE(in, 9);
    EXPECT_LE(in, 11);
    EXPECT_FLOAT_EQ(panel->backgroundAlpha(), 1.0f);

    // The name already shown: nothing happens.
    pick(0, 0);
    frames(3);
    EXPECT_FLOAT_EQ(panel->backgroundAlpha(), 1.0f);

    // Another name: out over about ten cycles with the old picture, then the swap.
    pick(0, 1);
    const int out = cyclesUntil([&] { return panel->artworkIndex() == 1; });
    EXPECT_GE(out, 10);
    EXPECT_LE(out, 12);
    EXPECT_EQ(panel->viewer().restPosition(), (platform::Point{80, 80}));  // 320 x 160

    // The other list: the artwork goes at once, the car picture after the fade-out.
    frames(12);
    pick(1, 0);
    EXPECT_EQ(panel->artworkIndex(), -1);
    EXPECT_EQ(panel->carIndex(), -1);
    EXPECT_GT(cyclesUntil([&] { return panel->carIndex() == 0; }), 5);

    // Out of range deletes nothing.
    EXPECT_FALSE(panel->deleteArtworkWithIndexGalleryType(2, 0));
    EXPECT_FALSE(panel->deleteArtworkWithIndexGalleryType(-1, 1));
    EXPECT_TRUE(exists("a.jpg") && exists("b.jpg") && exists("car1.jpg"));
}

TEST_F(HeadlessGalleryPanelTest, UnreadablePictureShowsTheDefaultAndSaysSo) {
    index({"bad"}, {});
    docs.write("bad.jpg", "not a picture");
    open();
    ASSERT_EQ(panel->fileNames(0), Names{"bad"});
    pick(0, 0);
    frames(2);
    EXPECT_EQ(panel->artworkIndex(), -1);
    EXPECT_TRUE(logged("bad.jpg cannot be shown"));
    EXPECT_TRUE(panel->isPopup());
    // The icons are not there: a tap where the delete icon would be starts nothing.
    tap(kDeleteIcon);
    frames(2);
    EXPECT_FALSE(logged("delete asked"));
}

// A picture is read within a gallery picture's bound wherever it is read: one a byte larger is
// listed (it is there) but not shown, so it is never offered for upload, and it is told as a
// gallery picture.
TEST_F(HeadlessGalleryPanelTest, APictureLargerThanAGalleryPictureIsNotShown) {
    index({"big"}, {});
    auto jpeg = platform::encodeJpeg(platform::Image(16, 8), 80);
    const std::uint64_t size = platform::bounds::kGalleryPicture.maxBytes + 1;
    jpeg.resize(size, 0);
    docs.write("big.jpg", std::string(jpeg.begin(), jpeg.end()));
    open();
    ASSERT_EQ(panel->fileNames(0), Names{"big"});
    pick(0, 0);
    frames(2);
    EXPECT_EQ(panel->artworkIndex(), -1);
    EXPECT_TRUE(logged("big.jpg cannot be shown"));
    EXPECT_TRUE(logged(docs.file("big.jpg") + " is not read: " + std::to_string(size) +
                       " bytes, larger than the " + std::to_string(size - 1) +
                       " a gallery picture may be"));
    EXPECT_TRUE(panel->isPopup());
}

TEST_F(HeadlessGalleryPanelTest, DeleteIconConfirmRemovesFileAndEntryCancelKeepsThem) {
    index({"a", "b"}, {"car1"});
    picture("a", 1000, 500);
    picture("b", 1000, 500);
    picture("car1", 1000, 500);
    open();
    auto showFirst = [&] {
        pick(0, 0);
        cyclesUntil([&] { return panel->artworkIndex() == 0; });
        auto bar = panel->getMenuBar();
        ASSERT_TRUE(bar);
        ASSERT_FALSE(bar->isEnabled());
    };
    auto enterDelete = [&] {
        tap(kDeleteIcon);
        EXPECT_FALSE(panel->isDeleteGallery());  // recorded: the cycle acts on it
        ASSERT_GT(cyclesUntil([&] { return panel->isDeleteGallery(); }), 0);
        EXPECT_EQ(panel->menubarConfigPath(), std::optional<std::string>("deleteMenu.xml"));
        EXPECT_FALSE(panel->canMenuBarHide());  // only its items end it
    };
    auto backToList = [&] {
        EXPECT_GT(cyclesUntil([&] { return !panel->isDeleteGallery(); }), 0);
        EXPECT_EQ(panel->menubarConfigPath(), std::optional<std::string>("artworkMenu.xml"));
        EXPECT_EQ(panel->artworkIndex(), -1);  // the default picture
    };

    // While a network request is in flight the tap is dropped.
    showFirst();
    canvas.networkLoadingState = 1;
    tap(kDeleteIcon);
    frames(3);
    EXPECT_FALSE(panel->isDeleteGallery());
    canvas.networkLoadingState = 0;

    // While a popup is up (the upload's notice, over the icons) the tap only closes it.
    static_cast<UIBasePanel&>(*panel).showPopupContent("", "Your picture has been uploaded.");
    tap(kDeleteIcon);
    frames(3);
    EXPECT_FALSE(panel->isDeleteGallery());
    EXPECT_GT(cyclesUntil([&] { return !panel->isPopup(); }), 0);
    frames(3);
    EXPECT_FALSE(panel->isDeleteGallery());

    // Cancel: nothing changes on disk.
    enterDelete();
    pick(0, 1);
    backToList();
    EXPECT_TRUE(exists("a.jpg"));
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Artwork"),
              (Names{"a", "b"}));

    // Confirm: the file and the entry go; the other list stays.
    cyclesUntil([&] { return panel->getMenuBar()->isEnabled(); });  // the list menu slid in
    panel->setIsMenuBarEnableIsAnimated(false, false);
    showFirst();
    enterDelete();
    pick(0, 0);
    EXPECT_FALSE(exists("a.jpg"));
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Artwork"),
              Names{"b"});
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Captured Car"),
              Names{"car1"});
    EXPECT_EQ(panel->fileNames(0), Names{"b"});
    backToList();
}
