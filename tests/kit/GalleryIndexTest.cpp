// The gallery's reads and deletion over the picture index and the picture files, in a temporary
// documents folder: entries without their picture, damaged indexes, unsafe names, and a
// deletion that must remove the file and the entry together or neither.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "DeepDocuments.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace fs = std::filesystem;

namespace {

const char* kIndex = "artworkMenu.xml";
using Names = std::vector<std::string>;

class GalleryIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setDocumentsDir(m_docs.path());
        platform::setLogToStderr(false);
        platform::setLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    // An index with these lists, written as the game writes it.
    void writeIndex(const Names& artworks, const Names& cars) {
        m_docs.write(kIndex, XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(
                                 &artworks, &cars));
    }
    void writePicture(const std::string& name, int w = 20, int h = 10) {
        platform::Image image(w, h);
        const auto jpeg = platform::encodeJpeg(image, 80);
        m_docs.write(name + ".jpg", std::string(jpeg.begin(), jpeg.end()));
    }
    bool exists(const std::string& file) const { return fs::exists(m_docs.file(file)); }
    std::string index() const {
        return platform::readTextFile(m_docs.file(kIndex), platform::bounds::kBundleFile)
            .value_or("<missing>");
    }
    Names list(const char* title) const {
        return XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, title);
    }
    bool logged(const std::string& part) const {
        for (const auto& line : m_log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    TempDir m_docs;
    std::vector<std::string> m_log;
};

}  // namespace

TEST_F(GalleryIndexTest, ReadsSkipEntriesWithoutTheirPicture) {
    writeIndex({"a", "gone", "b"}, {"carImage1", "carImage2"});
    writePicture("a");
    writePicture("b");
    writePicture("carImage2");
    EXPECT_EQ(XmlRWer::readExistingItemsInSubMenu(kIndex, "Artwork"), (Names{"a", "b"}));
    EXPECT_EQ(XmlRWer::readExistingItemsInSubMenu(kIndex, "Captured Car"), Names{"carImage2"});
    EXPECT_TRUE(logged("gone.jpg is missing"));
    // The index itself is only read.
    EXPECT_EQ(list("Artwork"), (Names{"a", "gone", "b"}));

    // The menu the gallery shows is made of the lists it read.
    const auto data = XmlRWer::artworkMenuData({"a", "b"}, {});
    EXPECT_EQ(data.at(".Menu.Title[0].Titletext"), "Artwork");
    EXPECT_EQ(data.at(".Menu.Title[0].Subtitlelevel1[1].Subtitlelevel1text"), "b");
    EXPECT_EQ(data.at(".Menu.Title[1].Titletext"), "Captured Car");
    EXPECT_EQ(data.at(".Menu.Title[2].Titletext"), "Main Menu");
    EXPECT_EQ(data.count(".Menu.Title[1].Subtitlelevel1[0].Subtitlelevel1text"), 0u);
}

// A picture the index names that is there but no file (or no file reachable through its link)
// is not shown, and its line says what is there instead; one reached through a link is shown.
TEST_F(GalleryIndexTest, PicturesThatAreNoFilesAreNamedAsWhatTheyAre) {
    const std::vector<OddFile> odds = oddFiles();
    Names names{"real", "linked"};
    for (std::size_t i = 0; i < odds.size(); ++i) {
        names.push_back("odd" + std::to_string(i));
    }
    writeIndex(names, {});
    writePicture("real");
    writePicture("elsewhere");
    fs::create_symlink(m_docs.file("elsewhere.jpg"), m_docs.file("linked.jpg"));
    for (std::size_t i = 0; i < odds.size(); ++i) {
        ASSERT_TRUE(odds[i].make(m_docs.file(names[i + 2] + ".jpg"))) << odds[i].kind;
    }
    EXPECT_EQ(XmlRWer::readExistingItemsInSubMenu(kIndex, "Artwork"), (Names{"real", "linked"}));
    for (std::size_t i = 0; i < odds.size(); ++i) {
        const std::string& name = names[i + 2];
        EXPECT_TRUE(logged("gallery: " + name + ".jpg is " + odds[i].kind + " (")) << odds[i].kind;
        EXPECT_TRUE(logged("\"" + name + "\" not shown")) << odds[i].kind;
    }
    EXPECT_FALSE(logged("is missing"));
}

TEST_F(GalleryIndexTest, NamesNeverLeaveTheDocumentsFolder) {
    // A hand-edited index naming files elsewhere: those entries are not read.
    m_docs.write(kIndex,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n<Title index=\"0\">"
                 "<Titletext>Artwork</Titletext>"
                 "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>../outside</Subtitlelevel1text>"
                 "</Subtitlelevel1>"
                 "<Subtitlelevel1 index=\"1\"><Subtitlelevel1text>/etc/passwd</Subtitlelevel1text>"
                 "</Subtitlelevel1>"
                 "<Subtitlelevel1 index=\"2\"><Subtitlelevel1text>sub/pic</Subtitlelevel1text>"
                 "</Subtitlelevel1>"
                 "<Subtitlelevel1 index=\"3\"><Subtitlelevel1text>ok</Subtitlelevel1text>"
                 "</Subtitlelevel1></Title>\n</Menu>\n");
    writePicture("ok");
    EXPECT_EQ(XmlRWer::readExistingItemsInSubMenu(kIndex, "Artwork"), Names{"ok"});
    for (const char* name : {"../outside", "/etc/passwd", "sub/pic", "..", ""}) {
        EXPECT_FALSE(XmlRWer::picturePathForName(name)) << name;
        EXPECT_FALSE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", name)) << name;
    }
    EXPECT_EQ(*XmlRWer::picturePathForName("ok"), m_docs.file("ok.jpg"));
}

TEST_F(GalleryIndexTest, PlayerArtworkIsDecodedCentredAndSkipsBadFiles) {
    writeIndex({"wide", "missing", "broken"}, {"car"});
    writePicture("wide", 1000, 500);
    m_docs.write("broken.jpg", "not a picture");
    writePicture("car", 600, 300);
    const auto art = XmlRWer::readPlayerArtworkWithXmlPathSubMenu(kIndex, "Artwork");
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ(art[0].name, "wide");
    EXPECT_EQ(art[0].image.width, 1000);
    EXPECT_FLOAT_EQ(art[0].ratio, 0.4f);
    // Paintings are shown on their side: 400 x 200 turned, about (h + (480 - h) / 2, (320 - w) /
    // 2).
    EXPECT_TRUE(art[0].rotated);
    EXPECT_EQ(art[0].x, 200 + 140);
    EXPECT_EQ(art[0].y, -40);
    const auto cars = XmlRWer::readPlayerArtworkWithXmlPathSubMenu(kIndex, "Captured Car");
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_FALSE(cars[0].rotated);
    EXPECT_EQ(cars[0].x, 120);  // 240 x 120 centred
    EXPECT_EQ(cars[0].y, 100);
    EXPECT_TRUE(XmlRWer::readPlayerArtworkWithXmlPathSubMenu("none.xml", "Artwork").empty());
}

TEST_F(GalleryIndexTest, DeleteRemovesFileAndEntryAndKeepsTheRest) {
    writeIndex({"a", "b", "c"}, {"carImage1"});
    for (const char* n : {"a", "b", "c", "carImage1"})
        writePicture(n);
    ASSERT_TRUE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "b"));
    EXPECT_FALSE(exists("b.jpg"));
    EXPECT_FALSE(exists(".b.jpg.deleting"));
    EXPECT_EQ(list("Artwork"), (Names{"a", "c"}));
    EXPECT_EQ(list("Captured Car"), Names{"carImage1"});
    EXPECT_TRUE(exists("a.jpg") && exists("c.jpg") && exists("carImage1.jpg"));

    // The car list works the same; the last picture leaves an empty title.
    ASSERT_TRUE(XmlRWer::deletePictureFromIndex(kIndex, "Captured Car", "carImage1"));
    EXPECT_TRUE(list("Captured Car").empty());
    EXPECT_FALSE(exists("carImage1.jpg"));
    EXPECT_NE(index().find("<Titletext>Captured Car</Titletext>"), std::string::npos);

    // A picture already gone still loses its entry.
    fs::remove(m_docs.file("a.jpg"));
    ASSERT_TRUE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "a"));
    EXPECT_EQ(list("Artwork"), Names{"c"});
    EXPECT_TRUE(logged("a.jpg was already gone"));
}

TEST_F(GalleryIndexTest, DeleteThatCannotCompleteLeavesFileAndIndexAsTheyWere) {
    writeIndex({"a", "b"}, {"a"});
    writePicture("a");
    writePicture("b");
    const std::string before = index();
    struct Case {
        const char* title;
        const char* name;
    };
    // Not listed under that title, an unknown title: nothing changes.
    for (const Case& c :
         {Case{"Artwork", "zzz"}, Case{"Captured Car", "b"}, Case{"Main Menu", "a"}})
        EXPECT_FALSE(XmlRWer::deletePictureFromIndex(kIndex, c.title, c.name)) << c.name;
    EXPECT_EQ(index(), before);

    // The file cannot be moved away (its aside name is taken): neither goes, and what holds the
    // name (a picture kept from a delete cut short, say) is not written over.
    const std::string aside = m_docs.file(".b.jpg.deleting");
    const std::function<void()> takers[] = {
        [&] { fs::create_directories(aside + "/x"); },
        [&] {
            std::ofstream(aside, std::ios::binary) << "kept picture";
        },
        [&] { fs::create_symlink(m_docs.file("nothing"), aside); },
    };
    for (std::size_t i = 0; i < std::size(takers); ++i) {
        takers[i]();
        const fs::file_status taken = fs::symlink_status(aside);
        EXPECT_FALSE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "b")) << i;
        EXPECT_TRUE(exists("b.jpg")) << i;
        EXPECT_EQ(index(), before) << i;
        EXPECT_EQ(fs::symlink_status(aside).type(), taken.type()) << i;
        if (taken.type() == fs::file_type::regular) {
            std::ifstream in(aside, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept picture") << i;
        }
        fs::remove_all(aside);
    }

    // A file both lists name stays while the other list still names it.
    ASSERT_TRUE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "a"));
    EXPECT_TRUE(exists("a.jpg"));
    EXPECT_EQ(list("Captured Car"), Names{"a"});
}

TEST_F(GalleryIndexTest, DamagedOrMissingIndexIsNeverRewrittenByADelete) {
    EXPECT_FALSE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "a"));
    EXPECT_FALSE(exists(kIndex));

    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n<Title index=\"0\">"
        "<Titletext>Artwork</Titletext><Subtitlelevel1 index=\"0\">"
        "<Subtitlelevel1text>a</Subtitlelevel1text></Subtitlelevel1>"
        "<Subtitlelevel1 index=\"1\"><Subtitlelevel1text>b";
    m_docs.write(kIndex, damaged);
    writePicture("a");
    EXPECT_FALSE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "a"));
    EXPECT_TRUE(exists("a.jpg"));
    EXPECT_EQ(index(), damaged);
    EXPECT_TRUE(logged("is damaged"));
    // What can be read of it still shows.
    EXPECT_EQ(XmlRWer::readExistingItemsInSubMenu(kIndex, "Artwork"), Names{"a"});
}

TEST_F(GalleryIndexTest, IndexNestedPastTheParsersBoundIsDamagedNotFatal) {
    const std::string deep = deepdoc::xmlElements(300000, "Menu");
    m_docs.write(kIndex, deep);
    writePicture("a");
    EXPECT_EQ(list("Artwork"), Names{});
    EXPECT_FALSE(XmlRWer::deletePictureFromIndex(kIndex, "Artwork", "a"));
    EXPECT_TRUE(logged("is damaged"));
    EXPECT_TRUE(index() == deep);

    // The next save keeps it aside and starts a new index.
    EXPECT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "a"));
    EXPECT_TRUE(platform::readTextFile(m_docs.file(std::string(kIndex) + ".bad"),
                                       platform::bounds::kBundleFile) == deep);
    EXPECT_EQ(list("Artwork"), Names{"a"});
}
