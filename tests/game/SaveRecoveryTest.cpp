// Picture saves and the start-up repair of saves cut short: each case lays down (or has a save
// leave) what a picture save, an album copy or a gallery delete leaves when killed at one step,
// runs the start-up sweep and recovery, and checks the gallery index and the files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "TempDir.h"
#include "game/canvas/SaveRecovery.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
constexpr const char* kIndex = "artworkMenu.xml";

std::string pictureBytes() {
    platform::Image image;
    image.width = 16;
    image.height = 8;
    image.pixels.assign(16 * 8 * 4, 200);
    const auto jpeg = platform::encodeJpeg(image, 90);
    return std::string(jpeg.begin(), jpeg.end());
}

struct Step {
    const char* what;
    Names artworks;  // the index before
    Names cars;
    std::map<std::string, std::string> files;  // relative path -> "picture", "cut" or text
    Names expectArtworks;                      // the index after
    Names expectCars;
    Names present;  // files there after the start
    Names absent;
    Names album;  // the pictures in "Photo Album" after the start
};

class SaveRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setDocumentsDir(docs.path());
        platform::setLogToStderr(false);
    }
    void TearDown() override { platform::setLogToStderr(true); }

    // "picture", "cut" (half a picture), "record:<album file>" (the record of a save cut short,
    // the album file relative to the documents folder) or the text itself.
    void lay(const std::string& relative, const std::string& kind) const {
        fs::create_directories(fs::path(docs.file(relative)).parent_path());
        std::ofstream out(docs.file(relative), std::ios::binary);
        if (kind == "picture") {
            out << picture;
        } else if (kind == "cut") {
            out << picture.substr(0, picture.size() / 2);
        } else if (kind.starts_with("record:")) {
            const std::string file = fs::path(relative).filename().string();
            out << recordText(file.substr(1, file.size() - 1 - std::string(".jpg.saving").size()),
                              docs.file(kind.substr(7)));
        } else {
            out << kind;
        }
    }

    static std::string recordText(const std::string& name, const std::string& albumFile) {
        return "picture " + name + "\nalbum " + albumFile + "\n";
    }
    // The record of a save of that picture cut short, its album copy going to that album file.
    static std::pair<std::string, std::string> record(const std::string& name,
                                                      const std::string& albumFile) {
        return {"." + name + ".jpg.saving", "record:Photo Album/" + albumFile};
    }

    // The save records left in the documents folder.
    Names records() const {
        Names files;
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            if (entry.path().filename().string().ends_with(".jpg.saving")) {
                files.push_back(entry.path().filename().string());
            }
        }
        return files;
    }

    void writeIndex(const Names& artworks, const Names& cars) const {
        lay(kIndex,
            XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars));
    }

    // What a start does: the application's sweep of the documents folder, then the recovery.
    saverecovery::Report start(const std::string& album) const {
        platform::removeInterruptedWrites(docs.path());
        return saverecovery::recoverInterruptedSaves(kIndex, album);
    }

    Names listed(const char* title) const {
        return XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, title);
    }

    // The ".jpg" files of the album in the documents folder, by name.
    Names albumPictures() const {
        Names files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(docs.file("Photo Album"), ec)) {
            if (entry.path().extension() == ".jpg") {
                files.push_back(entry.path().filename().string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // A save of that picture, its copy going to that album, killed (as by kill -9) right after
    // that step.
    void saveKilledAfter(saverecovery::SaveStep stop, const std::string& albumDir,
                         const std::string& name) const {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            saverecovery::setSaveStepHook([stop](saverecovery::SaveStep step) {
                if (step == stop) {
                    _exit(0);
                }
            });
            saverecovery::savePicture(
                kIndex, albumDir, name, saverecovery::isCapturedCarName(name),
                [this, &name] {
                    return platform::writeFileAtomically(
                        platform::documentsDir() + "/" + name + ".jpg", picture);
                },
                [this](const std::string& albumFile) {
                    return platform::makeDirectories(fs::path(albumFile).parent_path()) &&
                           platform::writeFileAtomically(albumFile, picture);
                });
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    TempDir docs;
    const std::string picture = pictureBytes();
};

TEST_F(SaveRecoveryTest, EveryStepOfASaveCutShortIsPutRight) {
    const Step steps[] = {
        {"artwork: picture being written",
         {"251201_090000"},
         {},
         {{"251201_090000.jpg", "picture"},
          {"251212_101010.jpg.tmp-Ab12Cd", "half"},
          record("251212_101010", "251212_101010.jpg")},
         {"251201_090000"},
         {},
         {"251201_090000.jpg"},
         {"251212_101010.jpg.tmp-Ab12Cd", "251212_101010.jpg"},
         {}},
        {"artwork: picture written, index not yet",
         {"251201_090000"},
         {},
         {{"251201_090000.jpg", "picture"},
          {"251212_101010.jpg", "picture"},
          record("251212_101010", "251212_101010.jpg")},
         {"251201_090000", "251212_101010"},
         {},
         {"251212_101010.jpg"},
         {},
         {"251212_101010.jpg"}},
        {"artwork: album copy written, index not yet",
         {},
         {},
         {{"251212_101010.jpg", "picture"},
          {"Photo Album/251212_101010.jpg", "picture"},
          {"Photo Album/IMG_0001.jpg", "picture"},
          record("251212_101010", "251212_101010.jpg")},
         {"251212_101010"},
         {},
         {"251212_101010.jpg"},
         {},
         {"251212_101010.jpg", "IMG_0001.jpg"}},
        {"artwork: index being written",
         {},
         {},
         {{"251212_101010.jpg", "picture"},
          {"Photo Album/251212_101010.jpg", "picture"},
          {"artworkMenu.xml.tmp-000000", "<Menu>"},
          record("251212_101010", "251212_101010.jpg")},
         {"251212_101010"},
         {},
         {"251212_101010.jpg"},
         {"artworkMenu.xml.tmp-000000"},
         {"251212_101010.jpg"}},
        {"artwork: album copy being written",
         {"251212_101010"},
         {},
         {{"251212_101010.jpg", "picture"},
          {"Photo Album/IMG_0001.jpg", "picture"},
          {"Photo Album/IMG_0002.jpg.tmp-x1Y2z3", "half"}},
         {"251212_101010"},
         {},
         {"Photo Album/IMG_0001.jpg"},
         {"Photo Album/IMG_0002.jpg.tmp-x1Y2z3"},
         {"IMG_0001.jpg"}},
        {"configurator: picture written, album copy cut, index not yet",
         {},
         {"carImage1"},
         {{"carImage1.jpg", "picture"},
          {"carImage2.jpg", "picture"},
          {"Photo Album/carImage2.jpg.tmp-Qq0000", "half"},
          record("carImage2", "carImage2.jpg")},
         {},
         {"carImage1", "carImage2"},
         {"carImage2.jpg"},
         {"Photo Album/carImage2.jpg.tmp-Qq0000"},
         {"carImage2.jpg"}},
        {"pictures no record names go back in the order they were taken, the album alone",
         {},
         {},
         {{"carImage10.jpg", "picture"},
          {"carImage9.jpg", "picture"},
          {"251212_101010_10.jpg", "picture"},
          {"251212_101010_2.jpg", "picture"},
          {"251212_101010.jpg", "picture"},
          {"251111_235959.jpg", "picture"}},
         {"251111_235959", "251212_101010", "251212_101010_2", "251212_101010_10"},
         {"carImage9", "carImage10"},
         {},
         {},
         {}},
        {"only our own names, only whole pictures",
         {},
         {},
         {{"251212_101010.jpg", "cut"},
          {"holiday.jpg", "picture"},
          {"carImage01.jpg", "picture"},
          {"carImage.jpg", "picture"},
          {"251212_1010.jpg", "picture"},
          {"251212_101010_x.jpg", "picture"},
          {"carImage3.png", "picture"},
          {"test.jpg", "picture"}},
         {},
         {},
         {"251212_101010.jpg", "holiday.jpg", "carImage01.jpg"},
         {},
         {}},
        {"delete: picture moved aside, index not yet rewritten",
         {"251212_101010"},
         {},
         {{".251212_101010.jpg.deleting", "picture"}},
         {"251212_101010"},
         {},
         {"251212_101010.jpg"},
         {".251212_101010.jpg.deleting"},
         {}},
        {"delete: index rewritten, picture not yet removed",
         {},
         {"carImage1"},
         {{"carImage1.jpg", "picture"}, {".carImage4.jpg.deleting", "picture"}},
         {},
         {"carImage1"},
         {"carImage1.jpg"},
         {".carImage4.jpg.deleting", "carImage4.jpg"},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            fs::remove_all(entry.path());
        }
        if (!step.artworks.empty() || !step.cars.empty()) {
            writeIndex(step.artworks, step.cars);
        }
        for (const auto& [path, kind] : step.files) {
            lay(path, kind);
        }
        start(docs.file("Photo Album"));
        EXPECT_EQ(listed("Artwork"), step.expectArtworks);
        EXPECT_EQ(listed("Captured Car"), step.expectCars);
        for (const std::string& path : step.present) {
            EXPECT_TRUE(fs::exists(docs.file(path))) << path;
        }
        for (const std::string& path : step.absent) {
            EXPECT_FALSE(fs::exists(docs.file(path))) << path;
        }
        EXPECT_EQ(albumPictures(), step.album);
        EXPECT_EQ(records(), Names{});
        // A second start finds nothing more to do.
        const saverecovery::Report again = start(docs.file("Photo Album"));
        EXPECT_TRUE(again.removed.empty() && again.adopted.empty() && again.restored.empty() &&
                    again.albumCopies.empty() && again.finished.empty());
        EXPECT_EQ(albumPictures(), step.album);
    }
}

// The album copy a start makes for a save cut short is upright as a save makes it: artwork is
// stored turned a right angle anticlockwise, a captured car as it is. A red corner shows where
// each lands.
TEST_F(SaveRecoveryTest, AnAdoptedPictureGetsItsAlbumCopyUpright) {
    platform::Image stored(8, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool red = x < 4 && y < 4;
            std::uint8_t* p = stored.at(x, y);
            p[0] = 200;
            p[1] = p[2] = red ? 0 : 200;
            p[3] = 255;
        }
    }
    const auto jpeg = platform::encodeJpeg(stored, 95);
    for (const char* name : {"251212_101010", "carImage1"}) {
        std::ofstream(docs.file(std::string(name) + ".jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        const auto [file, kind] = record(name, std::string(name) + ".jpg");
        lay(file, kind);
    }
    const saverecovery::Report report = start(docs.file("Photo Album"));
    EXPECT_EQ(report.albumCopies, (Names{"251212_101010", "carImage1"}));
    const auto read = [this](const std::string& file) {
        const auto bytes =
            platform::readFile(docs.file("Photo Album/" + file), platform::bounds::kBundleFile);
        return bytes ? platform::decodeJpeg(bytes->data(), bytes->size(), file) : std::nullopt;
    };
    const auto artwork = read("251212_101010.jpg");
    const auto car = read("carImage1.jpg");
    ASSERT_TRUE(artwork && car);
    EXPECT_EQ(artwork->width, 16);
    EXPECT_EQ(artwork->height, 8);
    EXPECT_LT(artwork->at(1, 6)[1], 100) << "the artwork's red corner at the bottom left";
    EXPECT_GT(artwork->at(14, 1)[1], 150);
    EXPECT_EQ(car->width, 8);
    EXPECT_EQ(car->height, 16);
    EXPECT_LT(car->at(1, 1)[1], 100) << "the car's red corner at the top left";
    EXPECT_GT(car->at(6, 14)[1], 150);
}

// An album that cannot be made: the pictures are still adopted and the missing copy is logged.
// The record stays until the copy is made at a later start, or until its picture is gone.
TEST_F(SaveRecoveryTest, AnAlbumCopyThatCannotBeMadeIsMadeAtALaterStart) {
    const std::string name = "251212_101010";
    const std::string recordFile = "." + name + ".jpg.saving";
    for (const bool pictureDeleted : {false, true}) {
        SCOPED_TRACE(pictureDeleted ? "the picture deleted before the next start"
                                    : "the album writable at the next start");
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            fs::remove_all(entry.path());
        }
        lay(name + ".jpg", "picture");
        const auto [file, kind] = record(name, name + ".jpg");
        lay(file, kind);
        lay("Photo Album", "a file where the album should be");
        std::vector<std::string> lines;
        platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
        const saverecovery::Report report = start(docs.file("Photo Album"));
        platform::setLogSink(nullptr);
        EXPECT_EQ(report.adopted, Names{name});
        EXPECT_TRUE(report.albumCopies.empty());
        EXPECT_EQ(listed("Artwork"), Names{name});
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&name](const std::string& line) {
                                   return line.find(name +
                                                    ".jpg could not be copied to the "
                                                    "photo album") != std::string::npos;
                               }),
                  lines.end())
            << ::testing::PrintToString(lines);
        EXPECT_EQ(records(), Names{recordFile});

        fs::remove(docs.file("Photo Album"));
        if (pictureDeleted) {
            fs::remove(docs.file(name + ".jpg"));
        }
        const saverecovery::Report next = start(docs.file("Photo Album"));
        EXPECT_EQ(next.albumCopies, pictureDeleted ? Names{} : Names{name});
        EXPECT_EQ(albumPictures(), pictureDeleted ? Names{} : Names{name + ".jpg"});
        EXPECT_EQ(records(), Names{});
        const saverecovery::Report again = start(docs.file("Photo Album"));
        EXPECT_TRUE(again.albumCopies.empty() && again.finished.empty() && again.adopted.empty());
        EXPECT_EQ(albumPictures(), pictureDeleted ? Names{} : Names{name + ".jpg"});
    }
}

TEST_F(SaveRecoveryTest, AnAlbumOutsideTheDocumentsIsSweptAndAnIndexOutOfReachIsLeftAlone) {
    TempDir pictures;
    std::ofstream(pictures.file("IMG_0001.jpg.tmp-AAAAAA")) << "half";
    std::ofstream(pictures.file("IMG_0002.jpg")) << picture;
    lay("251212_101010.jpg", "picture");
    fs::create_directory(docs.file(kIndex));  // there, but cannot be opened as a file

    const saverecovery::Report report = start(pictures.path());
    EXPECT_EQ(report.removed, Names{"IMG_0001.jpg.tmp-AAAAAA"});
    EXPECT_TRUE(fs::exists(pictures.file("IMG_0002.jpg")));
    EXPECT_TRUE(report.adopted.empty());
    EXPECT_TRUE(fs::is_directory(docs.file(kIndex)));
    EXPECT_FALSE(fs::exists(docs.file(std::string(kIndex) + ".bad")));
    EXPECT_TRUE(fs::exists(docs.file("251212_101010.jpg")));
}

// An index that opens but does not parse whole is kept aside and rebuilt at the start that
// finds it: every whole picture of ours is listed again, in the order taken, none is lost.
TEST_F(SaveRecoveryTest, ADamagedIndexIsRebuiltFromThePictures) {
    const Names before{"251111_235959", "251212_101010"}, carsBefore{"carImage1"};
    const std::string whole =
        XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&before, &carsBefore);
    const char binary[] = "\x89PNG\r\n\x1a\n\0\0\xff\xfe garbage <<<>>>";
    struct Damage {
        const char* what;
        std::string text;
    };
    const Damage damages[] = {
        {"empty", ""},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"one byte", "<"},
        {"garbage", std::string(binary, sizeof binary - 1)},
        {"text, not XML", "artworks: 251111_235959, 251212_101010"},
        {"two roots", whole + "\n<Menu></Menu>"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            fs::remove_all(entry.path());
        }
        lay(kIndex, damage.text);
        for (const char* file : {"251212_101010.jpg", "251111_235959.jpg", "251212_101010_2.jpg",
                                 "carImage10.jpg", "carImage1.jpg", "holiday.jpg"}) {
            lay(file, "picture");
        }
        lay("carImage2.jpg", "cut");
        lay(".carImage3.jpg.deleting", "picture");  // a delete cut short

        std::vector<std::string> lines;
        platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
        const saverecovery::Report report = start("");
        platform::setLogSink(nullptr);

        EXPECT_EQ(listed("Artwork"), (Names{"251111_235959", "251212_101010", "251212_101010_2"}));
        EXPECT_EQ(listed("Captured Car"), (Names{"carImage1", "carImage3", "carImage10"}));
        EXPECT_EQ(report.adopted.size(), 6u) << ::testing::PrintToString(lines);
        EXPECT_EQ(report.restored, Names{"carImage3"});
        // The rebuilt index is the one the game writes; the damaged one is kept as it was.
        const Names artworks = listed("Artwork"), cars = listed("Captured Car");
        EXPECT_EQ(
            platform::readTextFile(docs.file(kIndex), platform::bounds::kBundleFile),
            XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars));
        EXPECT_EQ(platform::readTextFile(docs.file(std::string(kIndex) + ".bad"),
                                         platform::bounds::kBundleFile),
                  damage.text);
        for (const char* file :
             {"251212_101010.jpg", "251111_235959.jpg", "251212_101010_2.jpg", "carImage10.jpg",
              "carImage1.jpg", "carImage2.jpg", "carImage3.jpg", "holiday.jpg"}) {
            EXPECT_TRUE(fs::exists(docs.file(file))) << file;
        }
        const auto said = [&lines](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        };
        EXPECT_EQ(said("gallery index " + docs.file(kIndex) + " was unreadable"), 1);
        EXPECT_EQ(said("its save did not finish"), 0);
        EXPECT_EQ(said("carImage2.jpg is not a whole picture"), 1);

        // The next start finds a sound index with every picture on it.
        const saverecovery::Report again = start("");
        EXPECT_TRUE(again.removed.empty() && again.adopted.empty() && again.restored.empty());
        EXPECT_EQ(listed("Captured Car"), (Names{"carImage1", "carImage3", "carImage10"}));
    }
}

// The album copy of a save cut short goes to the file its record names, once: a file of that
// name already there is its copy (the save had made it), and a copy of the same name from
// before (car names come back after a gallery delete; album copies stay) is never taken for it
// nor written over. Pictures a rebuilt index takes in without a record get no copy.
TEST_F(SaveRecoveryTest, EachAdoptedPictureGetsItsOwnAlbumCopy) {
    const Names listedBefore{"251111_235959"}, none;
    const std::string whole =
        XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&listedBefore, &none);
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>RMS_LANG</key><string>de</string>\n</dict>\n</plist>\n";
    struct Case {
        const char* what;
        std::string index;                           // "-": a sound index naming listedBefore
        Names pictures;                              // in the documents folder
        std::map<std::string, std::string> records;  // picture -> the album file it names
        Names olderCopies;                           // in the album, from before the pictures
        Names ownCopies;  // in the album, written by the saves before they were cut short
        Names expectArtworks, expectCars;
        Names album;  // afterwards
    };
    const Case cases[] = {
        {"a car name an older album copy holds",
         "-",
         {"251111_235959", "carImage1"},
         {{"carImage1", "carImage1 (2).jpg"}},
         {"carImage1.jpg"},
         {},
         {"251111_235959"},
         {"carImage1"},
         {"carImage1 (2).jpg", "carImage1.jpg"}},
        {"its own copy, numbered by the save since the name was taken",
         "-",
         {"251111_235959", "carImage1"},
         {{"carImage1", "carImage1 (2).jpg"}},
         {"carImage1.jpg"},
         {"carImage1 (2).jpg"},
         {"251111_235959"},
         {"carImage1"},
         {"carImage1 (2).jpg", "carImage1.jpg"}},
        {"rebuilt from an index cut short",
         whole.substr(0, whole.find("</Subtitlelevel1text>") + 5),
         {"251111_235959", "251212_101010"},
         {{"251212_101010", "251212_101010.jpg"}},
         {},
         {},
         {"251111_235959", "251212_101010"},
         {},
         {"251212_101010.jpg"}},
        {"rebuilt from a whole document that is no gallery index",
         plist,
         {"251212_101010", "carImage1"},
         {{"carImage1", "carImage1 (2).jpg"}},
         {"carImage1.jpg"},
         {},
         {"251212_101010"},
         {"carImage1"},
         {"carImage1 (2).jpg", "carImage1.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            fs::remove_all(entry.path());
        }
        if (c.index == "-") {
            writeIndex(listedBefore, none);
        } else {
            lay(kIndex, c.index);
        }
        for (const std::string& name : c.pictures) {
            lay(name + ".jpg", "picture");
        }
        for (const auto& [name, albumFile] : c.records) {
            const auto [file, kind] = record(name, albumFile);
            lay(file, kind);
        }
        for (const std::string& file : c.olderCopies) {
            lay("Photo Album/" + file, "an earlier picture's copy");
        }
        for (const std::string& file : c.ownCopies) {
            lay("Photo Album/" + file, "picture");
        }
        const saverecovery::Report report = start(docs.file("Photo Album"));
        EXPECT_EQ(listed("Artwork"), c.expectArtworks);
        EXPECT_EQ(listed("Captured Car"), c.expectCars);
        EXPECT_EQ(albumPictures(), c.album);
        EXPECT_EQ(records(), Names{});
        for (const std::string& file : c.olderCopies) {
            EXPECT_EQ(platform::readTextFile(docs.file("Photo Album/" + file),
                                             platform::bounds::kBundleFile),
                      "an earlier picture's copy");
        }
        if (c.index != "-") {
            EXPECT_TRUE(report.rebuilt);
            EXPECT_EQ(platform::readTextFile(docs.file(std::string(kIndex) + ".bad"),
                                             platform::bounds::kBundleFile),
                      c.index);
        }
        const saverecovery::Report again = start(docs.file("Photo Album"));
        EXPECT_TRUE(again.adopted.empty() && again.albumCopies.empty() && !again.rebuilt);
        EXPECT_EQ(albumPictures(), c.album);
    }
}

// A start killed after any step of its recovery (the process ends at once after the step's log
// line, as under kill -9) leaves what the next start finishes: every picture listed once, each
// unfinished save with exactly one album copy of its own, the damaged index kept once.
TEST_F(SaveRecoveryTest, ARecoveryKilledAtAnyStepIsFinishedByTheNextStart) {
    const std::string notAnIndex = "<?xml version=\"1.0\"?>\n<Menu><Item>x</Item></Menu>\n";
    struct Case {
        const char* what;
        std::string index;  // "-": a sound index naming 251111_235959 and a picture gone
        Names pictures;
        std::map<std::string, std::string> records;  // picture -> the album file it names
        Names olderCopies;
        Names expectArtworks, expectCars, album;
    };
    const Case cases[] = {
        {"pictures of saves cut short",
         "-",
         {"251111_235959", "251212_101010", "carImage2", "carImage3"},
         {{"251212_101010", "251212_101010.jpg"}, {"carImage2", "carImage2 (2).jpg"}},
         {"carImage2.jpg"},
         {"251111_235959", "251212_101010"},
         {"carImage2", "carImage3"},
         {"251212_101010.jpg", "carImage2 (2).jpg", "carImage2.jpg"}},
        {"an index that is no gallery index",
         notAnIndex,
         {"251111_235959", "carImage1"},
         {{"251111_235959", "251111_235959.jpg"}, {"carImage1", "carImage1.jpg"}},
         {},
         {"251111_235959"},
         {"carImage1"},
         {"251111_235959.jpg", "carImage1.jpg"}},
    };
    for (const Case& c : cases) {
        bool finished = false;
        for (int kill = 1; !finished && kill < 50; ++kill) {
            SCOPED_TRACE(std::string(c.what) + ", killed after logged step " +
                         std::to_string(kill));
            for (const auto& entry : fs::directory_iterator(docs.path())) {
                fs::remove_all(entry.path());
            }
            if (c.index == "-") {
                writeIndex({"251111_235959", "251010_101010"}, {});
            } else {
                lay(kIndex, c.index);
            }
            for (const std::string& name : c.pictures) {
                lay(name + ".jpg", "picture");
            }
            for (const auto& [name, albumFile] : c.records) {
                const auto [file, kind] = record(name, albumFile);
                lay(file, kind);
            }
            for (const std::string& file : c.olderCopies) {
                lay("Photo Album/" + file, "picture");
            }
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int lines = 0;
                platform::setLogSink([&lines, kill](const std::string&) {
                    if (++lines == kill) {
                        _exit(0);
                    }
                });
                start(docs.file("Photo Album"));
                _exit(3);  // ran to its end before that step
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            finished = WEXITSTATUS(status) == 3;

            start(docs.file("Photo Album"));
            EXPECT_EQ(listed("Artwork"), c.expectArtworks);
            EXPECT_EQ(listed("Captured Car"), c.expectCars);
            EXPECT_EQ(albumPictures(), c.album);
            EXPECT_EQ(records(), Names{});
            if (c.index != "-") {
                EXPECT_EQ(platform::readTextFile(docs.file(std::string(kIndex) + ".bad"),
                                                 platform::bounds::kBundleFile),
                          c.index);
                EXPECT_FALSE(fs::exists(docs.file(std::string(kIndex) + ".bad2")));
            }
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

// A picture save stopped after each of its steps (as by kill -9), the index then as the next
// start may find it (whole, missing, damaged, another document) and the album as the player
// may have left it. Two saves finished before it. The start finishes the cut-short save alone:
// its album copy made once under the name it chose, every picture in the gallery once; the
// album copies of finished saves are neither made again nor doubled, deleted ones stay deleted.
TEST_F(SaveRecoveryTest, ASaveKilledAtAnyStepIsFinishedAndFinishedSavesAreLeftAlone) {
    using saverecovery::SaveStep;
    const SaveStep steps[] = {SaveStep::Started,     SaveStep::Recorded, SaveStep::PictureWritten,
                              SaveStep::AlbumCopied, SaveStep::Indexed,  SaveStep::Finished};
    enum class Index { Whole, Missing, Damaged, Foreign };
    enum class Album { CopiesThere, DeletedByPlayer, PicturesTouchedLater, OlderCopyOfTheName };
    const std::string album = docs.file("Photo Album");
    const auto save = [this, &album](const std::string& name) {
        return saverecovery::savePicture(
            kIndex, album, name, saverecovery::isCapturedCarName(name),
            [this, &name] {
                return platform::writeFileAtomically(docs.file(name + ".jpg"), picture);
            },
            [this](const std::string& albumFile) {
                return platform::makeDirectories(fs::path(albumFile).parent_path()) &&
                       platform::writeFileAtomically(albumFile, picture);
            });
    };
    const auto future = fs::file_time_type::clock::now() + std::chrono::hours(1);
    int cases = 0;
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        for (const Index index : {Index::Whole, Index::Missing, Index::Damaged, Index::Foreign}) {
            for (const Album state : {Album::CopiesThere, Album::DeletedByPlayer,
                                      Album::PicturesTouchedLater, Album::OlderCopyOfTheName}) {
                SCOPED_TRACE("killed after step " + std::to_string(s) + ", index " +
                             std::to_string(int(index)) + ", album " + std::to_string(int(state)));
                ++cases;
                for (const auto& entry : fs::directory_iterator(docs.path())) {
                    fs::remove_all(entry.path());
                }
                const bool older = state == Album::OlderCopyOfTheName;
                for (const char* name : {"251111_235959", "carImage1"}) {
                    const saverecovery::SaveResult saved = save(name);
                    ASSERT_TRUE(saved.picture && saved.album && saved.indexed) << name;
                }
                if (older) {
                    // A deleted carImage2's copy, its time ahead of the pictures (an album clock
                    // ahead, a copy restored).
                    lay("Photo Album/carImage2.jpg", "an earlier picture's copy");
                    fs::last_write_time(docs.file("Photo Album/carImage2.jpg"), future);
                }
                const pid_t pid = fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    saverecovery::setSaveStepHook([stop = steps[s]](SaveStep step) {
                        if (step == stop) {
                            _exit(0);
                        }
                    });
                    save("carImage2");
                    _exit(3);
                }
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

                const bool written = s >= 2;
                const bool finished = steps[s] == SaveStep::Finished;
                const std::string ownCopy = older ? "carImage2 (2).jpg" : "carImage2.jpg";
                Names finishedCopies{"251111_235959.jpg", "carImage1.jpg"};
                if (finished) {
                    finishedCopies.push_back(ownCopy);
                }
                if (state == Album::DeletedByPlayer) {
                    for (const std::string& file : finishedCopies) {
                        fs::remove(docs.file("Photo Album/" + file));
                    }
                } else if (state == Album::PicturesTouchedLater) {
                    for (const char* file : {"251111_235959.jpg", "carImage1.jpg"}) {
                        fs::last_write_time(docs.file(file), future);
                    }
                }
                const std::string text =
                    platform::readTextFile(docs.file(kIndex), platform::bounds::kBundleFile)
                        .value_or("");
                if (index == Index::Missing) {
                    fs::remove(docs.file(kIndex));
                } else if (index == Index::Damaged) {
                    lay(kIndex, text.substr(0, text.find("</Subtitlelevel1text>") + 5));
                } else if (index == Index::Foreign) {
                    lay(kIndex,
                        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
                }

                Names expectAlbum;
                if (state != Album::DeletedByPlayer) {
                    expectAlbum = {"251111_235959.jpg", "carImage1.jpg"};
                }
                if (older) {
                    expectAlbum.push_back("carImage2.jpg");
                }
                if (written && !(finished && state == Album::DeletedByPlayer)) {
                    expectAlbum.push_back(ownCopy);
                }
                std::sort(expectAlbum.begin(), expectAlbum.end());
                const Names expectCars =
                    written ? Names{"carImage1", "carImage2"} : Names{"carImage1"};
                for (int run = 0; run < 2; ++run) {
                    start(album);
                    EXPECT_EQ(listed("Artwork"), Names{"251111_235959"}) << "start " << run;
                    EXPECT_EQ(listed("Captured Car"), expectCars) << "start " << run;
                    EXPECT_EQ(albumPictures(), expectAlbum) << "start " << run;
                    EXPECT_EQ(records(), Names{}) << "start " << run;
                }
                if (older) {
                    EXPECT_EQ(platform::readTextFile(docs.file("Photo Album/carImage2.jpg"),
                                                     platform::bounds::kBundleFile),
                              "an earlier picture's copy");
                }
            }
        }
    }
    EXPECT_EQ(cases, 96);
}

// The real save's record names its picture and the free album file it writes, and is gone once
// the save has run its course, also when a copy failed. An album path given with "//" or "."
// is recorded plainly.
TEST_F(SaveRecoveryTest, ASaveRecordsItselfUntilItHasRunItsCourse) {
    const std::string album = docs.path() + "//./Photo Album/";
    lay("Photo Album/carImage4.jpg", "an earlier picture's copy");
    std::vector<std::pair<saverecovery::SaveStep, Names>> seen;
    std::string recorded;
    saverecovery::setSaveStepHook([this, &seen, &recorded](saverecovery::SaveStep step) {
        seen.emplace_back(step, records());
        if (step == saverecovery::SaveStep::Recorded) {
            recorded = platform::readTextFile(docs.file(".carImage4.jpg.saving"),
                                              platform::bounds::kBundleFile)
                           .value_or("");
        }
    });
    std::string albumFile;
    const auto saved = saverecovery::savePicture(
        kIndex, album, "carImage4", true,
        [this] { return platform::writeFileAtomically(docs.file("carImage4.jpg"), picture); },
        [&albumFile](const std::string& file) {
            albumFile = file;
            return false;  // the album refuses
        });
    saverecovery::setSaveStepHook(nullptr);
    EXPECT_TRUE(saved.picture && !saved.album && saved.indexed);
    EXPECT_EQ(albumFile, docs.file("Photo Album/carImage4 (2).jpg"));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].second, Names{});
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(seen[i].second, Names{".carImage4.jpg.saving"}) << i;
    }
    EXPECT_EQ(seen[5].second, Names{});
    EXPECT_EQ(listed("Captured Car"), Names{"carImage4"});

    EXPECT_EQ(recorded, recordText("carImage4", docs.file("Photo Album/carImage4 (2).jpg")));

    // Had the save been cut short, a start would have made that copy.
    lay(".carImage4.jpg.saving", recorded);
    start(docs.file("Photo Album"));
    EXPECT_EQ(albumPictures(), (Names{"carImage4 (2).jpg", "carImage4.jpg"}));
    EXPECT_EQ(records(), Names{});

    // A picture that cannot be written: nothing listed, no record left.
    const auto failed = saverecovery::savePicture(
        kIndex, album, "carImage5", true, [] { return false; },
        [](const std::string&) { return true; });
    EXPECT_FALSE(failed.picture || failed.album || failed.indexed);
    EXPECT_EQ(records(), Names{});
    EXPECT_EQ(listed("Captured Car"), Names{"carImage4"});
}

// A record that is itself damaged is reported and removed; its picture, if any, is one no
// record names: back in the gallery, the album left alone. Nothing outside the album in use is
// written, whatever the record names: not elsewhere on disk, not elsewhere in the documents
// folder, not in a folder inside the album.
TEST_F(SaveRecoveryTest, ADamagedRecordIsReportedAndRemoved) {
    const TempDir elsewhere;
    const std::string name = "251212_101010";
    const std::string recordFile = "." + name + ".jpg.saving";
    const char binary[] = "\x89PNG\r\n\x1a\n\0\0\xff\xfe";
    const std::pair<const char*, std::string> damages[] = {
        {"empty", ""},
        {"binary", std::string(binary, sizeof binary - 1)},
        {"cut short", "picture " + name + "\nalb"},
        {"no line end", recordText(name, docs.file("Photo Album/" + name + ".jpg")).substr(0, 30)},
        {"another picture", recordText("251212_101011", docs.file("Photo Album/x.jpg"))},
        {"an album file of another name", recordText(name, docs.file("Photo Album/IMG_1.jpg"))},
        {"an album file outside", recordText(name, docs.file("escape/../" + name + ".jpg"))},
        {"a relative album file", recordText(name, name + ".jpg")},
        {"a folder", "-"},
        {"an album file elsewhere on disk",
         recordText(name, elsewhere.file("Photo Album/" + name + ".jpg"))},
        {"an album file in the documents folder",
         recordText(name, docs.file("Pictures/" + name + ".jpg"))},
        {"an album file in a folder of the album",
         recordText(name, docs.file("Photo Album/2025/" + name + ".jpg"))},
    };
    for (const auto& [what, text] : damages) {
        SCOPED_TRACE(what);
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            fs::remove_all(entry.path());
        }
        lay(name + ".jpg", "picture");
        if (text == "-") {
            fs::create_directory(docs.file(recordFile));
        } else {
            lay(recordFile, text);
        }
        std::vector<std::string> lines;
        platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
        start(docs.file("Photo Album"));
        platform::setLogSink(nullptr);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find("save record " + docs.file(recordFile) +
                                                     " is damaged") != std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_FALSE(fs::exists(docs.file(recordFile)));
        EXPECT_EQ(listed("Artwork"), Names{name});
        EXPECT_EQ(albumPictures(), Names{});
        EXPECT_FALSE(fs::exists(docs.file("escape")));
        EXPECT_FALSE(fs::exists(docs.file(name + ".jpg.jpg")));
        EXPECT_FALSE(fs::exists(docs.file("Pictures")));
        EXPECT_FALSE(fs::exists(docs.file("Photo Album")));
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
}

// A save cut short after its picture, then its documents folder moved (or restored elsewhere)
// or the album moved: the record names an album that is not the one in use. The start writes
// nothing where the record points; the picture goes in the gallery as one no record names, and
// the album in use is left alone.
TEST_F(SaveRecoveryTest, ARecordNamingAnAlbumNotInUseWritesNothing) {
    const std::string name = "251212_101010";
    for (const bool documentsMoved : {true, false}) {
        SCOPED_TRACE(documentsMoved ? "the documents folder moved" : "the album moved");
        for (const auto& entry : fs::directory_iterator(docs.path())) {
            fs::remove_all(entry.path());
        }
        const TempDir before;
        const std::string savedIn = documentsMoved ? before.file("docs") : docs.path();
        const std::string savedAlbum =
            documentsMoved ? savedIn + "/Photo Album" : before.file("QOR J5");
        fs::create_directories(savedIn);
        platform::setDocumentsDir(savedIn);
        ASSERT_NO_FATAL_FAILURE(
            saveKilledAfter(saverecovery::SaveStep::PictureWritten, savedAlbum, name));
        platform::setDocumentsDir(docs.path());
        if (documentsMoved) {
            fs::remove(docs.path());
            fs::rename(savedIn, docs.path());
        }
        ASSERT_EQ(records(), Names{"." + name + ".jpg.saving"});

        std::vector<std::string> lines;
        platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
        const saverecovery::Report report = start(docs.file("Photo Album"));
        platform::setLogSink(nullptr);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("is damaged") != std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_TRUE(report.albumCopies.empty());
        EXPECT_EQ(listed("Artwork"), Names{name});
        EXPECT_EQ(records(), Names{});
        EXPECT_FALSE(fs::exists(documentsMoved ? savedIn : savedAlbum));
        EXPECT_FALSE(fs::exists(docs.file("Photo Album")));
    }
}

// The album in use named through a link at one start and by its real path at the other (the
// documents folder or the pictures folder a link): the record names the same folder, and the
// copy its save did not make is made there.
TEST_F(SaveRecoveryTest, ARecordNamingTheAlbumInUseThroughALinkGetsItsCopy) {
    const std::string name = "251212_101010";
    const TempDir links;
    const TempDir pictures;
    fs::create_directory_symlink(docs.path(), links.file("docs"));
    fs::create_directory_symlink(pictures.path(), links.file("pictures"));
    struct Case {
        const char* what;
        std::string savedDocs;  // the documents folder as the save named it
        std::string savedAlbum;
        std::string album;  // the album in use at the next start
        std::string copy;   // where the copy is to be
    } cases[] = {
        {"documents through a link, then real", links.file("docs"), links.file("docs/Photo Album"),
         docs.file("Photo Album"), docs.file("Photo Album")},
        {"documents real, then through a link", docs.path(), docs.file("Photo Album"),
         links.file("docs/Photo Album"), docs.file("Photo Album")},
        {"pictures through a link, then real", docs.path(), links.file("pictures/QOR J5"),
         pictures.file("QOR J5"), pictures.file("QOR J5")},
        {"pictures real, then through a link", docs.path(), pictures.file("QOR J5"),
         links.file("pictures/QOR J5"), pictures.file("QOR J5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& dir : {docs.path(), pictures.path()}) {
            for (const auto& entry : fs::directory_iterator(dir)) {
                fs::remove_all(entry.path());
            }
        }
        platform::setDocumentsDir(c.savedDocs);
        ASSERT_NO_FATAL_FAILURE(
            saveKilledAfter(saverecovery::SaveStep::PictureWritten, c.savedAlbum, name));
        platform::setDocumentsDir(docs.path());
        ASSERT_EQ(records(), Names{"." + name + ".jpg.saving"});

        const saverecovery::Report report = start(c.album);
        EXPECT_EQ(report.albumCopies, Names{name});
        EXPECT_TRUE(fs::is_regular_file(c.copy + "/" + name + ".jpg"));
        EXPECT_EQ(listed("Artwork"), Names{name});
        EXPECT_EQ(records(), Names{});
    }
}

// A save killed once its album copy is written, the copy then deleted by the player: the record
// says the copy was made, so no start writes it again.
TEST_F(SaveRecoveryTest, AnAlbumCopyDeletedAfterItsSaveWasCutShortStaysDeleted) {
    const std::string name = "carImage3";
    ASSERT_NO_FATAL_FAILURE(
        saveKilledAfter(saverecovery::SaveStep::AlbumCopied, docs.file("Photo Album"), name));
    ASSERT_EQ(albumPictures(), Names{name + ".jpg"});
    fs::remove(docs.file("Photo Album/" + name + ".jpg"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "second start");
        const saverecovery::Report report = start(docs.file("Photo Album"));
        EXPECT_TRUE(report.albumCopies.empty());
        EXPECT_EQ(albumPictures(), Names{});
        EXPECT_EQ(listed("Captured Car"), Names{name});
        EXPECT_EQ(records(), Names{});
    }
}

// An index of many entries whose pictures are gone: a start drops them all with one log line
// and writes the index once; the next start finds nothing to do and says nothing.
TEST_F(SaveRecoveryTest, EntriesOfPicturesThatAreGoneAreDroppedWithOneLine) {
    constexpr int kDead = 200000;
    Names artworks, cars{"carImage1"};
    artworks.reserve(kDead + 2);
    artworks.push_back("251111_235959");
    for (int i = 1; i <= kDead; ++i) {
        (i % 2 ? artworks : cars)
            .push_back(i % 2 ? "251212_101010_" + std::to_string(i)
                             : "carImage" + std::to_string(i + 1));
    }
    artworks.push_back("251212_101010");
    writeIndex(artworks, cars);
    for (const char* file : {"251111_235959.jpg", "251212_101010.jpg", "carImage1.jpg"}) {
        lay(file, "picture");
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "second start");
        std::vector<std::string> lines;
        platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
        const saverecovery::Report report = start(docs.file("Photo Album"));
        platform::setLogSink(nullptr);
        EXPECT_EQ(report.dropped, run == 0 ? std::size_t(kDead) : 0u);
        EXPECT_EQ(listed("Artwork"), (Names{"251111_235959", "251212_101010"}));
        EXPECT_EQ(listed("Captured Car"), Names{"carImage1"});
        ASSERT_EQ(lines.size(), run == 0 ? 1u : 0u) << ::testing::PrintToString(lines);
        if (run == 0) {
            EXPECT_NE(lines[0].find("listed 200000 pictures that are gone"), std::string::npos)
                << lines[0];
            EXPECT_LT(lines[0].size(), 200u);
        }
    }
}

TEST(SaveRecoveryNames, OurPatternsOnly) {
    for (const char* name : {"251212_101010", "991231_235959_1", "251212_101010_999"}) {
        EXPECT_TRUE(saverecovery::isArtworkName(name)) << name;
    }
    for (const char* name : {"251212_10101", "251212-101010", "251212_101010_", "251212_101010_0",
                             "251212_101010_01", "251212_101010x", "a51212_101010"}) {
        EXPECT_FALSE(saverecovery::isArtworkName(name)) << name;
    }
    EXPECT_TRUE(saverecovery::isCapturedCarName("carImage1"));
    EXPECT_TRUE(saverecovery::isCapturedCarName("carImage123"));
    for (const char* name : {"carImage", "carImage0", "carImage01", "carimage1", "carImage1a"}) {
        EXPECT_FALSE(saverecovery::isCapturedCarName(name)) << name;
    }
}

}  // namespace
