// The track-recording tool: touches become points, each lifted finger writes "track.bin" on the
// next frame, the file reads back identically as a keyed archive, and damaged or foreign files
// are refused with a message; a failed write keeps the points.

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "DeepDocuments.h"
#include "TempDir.h"
#include "game/modes/TrackBuilderPanel.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace {

// Silences the log and points the documents folder at a temporary folder, so track.bin is written
// there; TearDown puts both back.
class TrackBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogSink([](const std::string&) {});
        platform::setLogToStderr(false);
        // Keeps the previous documents folder so that TearDown can restore it, even when a test
        // changes it.
        m_oldDocs = platform::documentsDir();
        platform::setDocumentsDir(docs.path());
    }
    void TearDown() override {
        platform::setDocumentsDir(m_oldDocs);
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    // Reads track.bin from the temporary folder within the kBundleFile bound; a missing or
    // unreadable file gives an empty vector, which read then refuses.
    std::vector<std::uint8_t> fileBytes() {
        auto bytes = platform::readFile(docs.file("track.bin"), platform::bounds::kBundleFile);
        return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end())
                     : std::vector<std::uint8_t>();
    }
    TempDir docs;
    std::string m_oldDocs;
};

TEST_F(TrackBuilderTest, ArchiveReadsBackIdentically) {
    // The lists are empty, a single zero point, and three points mixing fractions, negatives, very
    // small and very large floats, and different integers.
    const std::vector<std::vector<ArtworkTrackData>> lists = {
        {},
        {{{0, 0}, 0}},
        {{{12.5f, 300.25f}, 0}, {{479.75f, -3}, 7}, {{1e-3f, 1e6f}, -2}},
    };
    for (const auto& points : lists) {
        const auto bytes = trackarchive::write(points);
        ASSERT_FALSE(bytes.empty());
        std::string error;
        auto back = trackarchive::read(bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, points);
    }
    // The layout of a keyed archive, as another property-list reader sees it.
    const auto bytes = trackarchive::write(lists[2]);
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), std::uint32_t(bytes.size()),
                   &root);
    ASSERT_TRUE(root);
    for (const char* key : {"$archiver", "$version", "$top", "$objects"}) {
        EXPECT_TRUE(plist_dict_get_item(root, key)) << key;
    }
    // For the three-point list, $objects must hold 1 + 1 + 3 + 2 = 7 entries.
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(root, "$objects")), 1u + 1 + 3 + 2);
    plist_free(root);
}

TEST_F(TrackBuilderTest, TruncatedOrForeignFilesAreRefusedWithAMessage) {
    const auto good = trackarchive::write({{{1, 2}, 0}, {{3, 4}, 0}});
    std::vector<std::vector<std::uint8_t>> bad;
    // The good archive is cut to 0 bytes, 7 bytes, half its length and all but its last byte.
    for (std::size_t n : {std::size_t(0), std::size_t(7), good.size() / 2, good.size() - 1}) {
        bad.emplace_back(good.begin(), good.begin() + long(n));
    }
    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><real>1</real></array></plist>";
    bad.emplace_back(xml.begin(), xml.end());
    // A binary property list's header followed by bytes that cannot be parsed.
    bad.push_back({'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0xff, 0xff});
    const std::string deep = deepdoc::binaryStore(300000);
    bad.emplace_back(deep.begin(), deep.end());
    // A binary property list that is no archive, and an archive whose point lost a key.
    auto binary = [](plist_t root) {
        char* bin = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(root, &bin, &length);
        std::vector<std::uint8_t> out(bin, bin + length);
        plist_to_bin_free(bin);
        plist_free(root);
        return out;
    };
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "name", plist_new_string("track"));
    bad.push_back(binary(dict));
    plist_t archive = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(good.data()), std::uint32_t(good.size()),
                   &archive);
    // Entry 3 of $objects is taken to be a point's dictionary; once pos.y is removed, read must
    // refuse the whole archive.
    plist_dict_remove_item(plist_array_get_item(plist_dict_get_item(archive, "$objects"), 3),
                           "pos.y");
    bad.push_back(binary(archive));
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::string error;
        EXPECT_FALSE(trackarchive::read(bad[i], &error)) << i;
        // rfind from position 0 checks that the message starts with "track.bin: ".
        EXPECT_EQ(error.rfind("track.bin: ", 0), 0u) << i << " " << error;
    }
}

TEST_F(TrackBuilderTest, TapAddsTwoPointsAndWritesOnceOnTheNextFrame) {
    TrackBuilderPanel panel("trackBuilder", nullptr);
    panel.load(20);
    // Window (portrait) (x, y) is the landscape point (y, 320 - x).
    panel.addTouchAt({100, 40}, false);
    panel.addTouchAt({100, 40}, true);
    // Both the press and the lift add a point: (100, 40) maps to (40, 320 - 100) = (40, 220).
    EXPECT_EQ(panel.trackData(),
              (std::vector<ArtworkTrackData>{{{40, 220}, 0}, {{40, 220}, 0}}));
    EXPECT_TRUE(panel.isSaveTrack());
    EXPECT_FALSE(platform::fileExists(docs.file("track.bin"))) << "the game thread writes";
    testing::internal::CaptureStdout();
    // Two frames but only one write: the first frame clears the save flag, so the console shows
    // one path line and one result line.
    panel.cycle();
    panel.cycle();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "Track FilePath = " + docs.file("track.bin") + "\nsave successful? 1\n");
    EXPECT_FALSE(panel.isSaveTrack());
    std::string error;
    auto back = trackarchive::read(fileBytes(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, panel.trackData());

    // A drag adds one point per move; the next write replaces the file with the whole list.
    panel.addTouchAt({10, 10}, false);
    panel.addTouchAt({20, 10}, false);
    // Cancelling clears the pending save without writing; the next lift sets it again.
    panel.touchesCancelled({}, {});
    EXPECT_FALSE(panel.isSaveTrack());
    panel.addTouchAt({30, 10}, true);
    testing::internal::CaptureStdout();
    panel.cycle();
    testing::internal::GetCapturedStdout();
    back = trackarchive::read(fileBytes(), &error);
    ASSERT_TRUE(back) << error;
    // The two tap points plus the three drag points give 5, so the write replaces the file with
    // the whole list rather than adding to it.
    EXPECT_EQ(back->size(), 5u);
    // The last touch (30, 10) maps to (10, 320 - 30) = (10, 290).
    EXPECT_EQ(back->back(), (ArtworkTrackData{{10, 290}, 0}));
}

TEST_F(TrackBuilderTest, FailedWriteReportsAndKeepsThePoints) {
    TrackBuilderPanel panel("trackBuilder", nullptr);
    panel.load(20);
    panel.addTouchAt({1, 2}, false);
    panel.addTouchAt({3, 4}, true);
    // The documents folder is a file: nothing can be written into it.
    docs.write("not-a-folder", "x");
    platform::setDocumentsDir(docs.file("not-a-folder"));
    testing::internal::CaptureStdout();
    // Calling saveTrack directly returns false and prints result 0 when the folder cannot take the
    // file.
    EXPECT_FALSE(panel.saveTrack());
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("save successful? 0\n"), std::string::npos) << console;
    // The points are kept after the failure, so a later save still writes both of them.
    EXPECT_EQ(panel.trackData().size(), 2u);
    platform::setDocumentsDir(docs.path());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(panel.saveTrack());
    testing::internal::GetCapturedStdout();
    // read also accepts a null error pointer.
    auto back = trackarchive::read(fileBytes(), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 2u);
}

}  // namespace
