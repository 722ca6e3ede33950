// Every reader of the game against a file larger than its kind may be: refused at once by its
// size (a 100 GB sparse file holds no disk and is never read), with a line naming the file and
// the bound, and the reader goes on as for a damaged file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "TempDir.h"
#include "engine2d/M2DResourceSpriteMotionData.h"
#include "engine2d/M2DResourceTexture.h"
#include "engine3d/CResourceFile.h"
#include "engine3d/M3DCPODScene.h"
#include "engine3d/M3DResourceTexture.h"
#include "engine3d/PVRTextureLoader.h"
#include "game/modes/TSPLevel.h"
#include "gestures/GCGesture.h"
#include "kit/DataLoader.h"
#include "kit/PackingList.h"
#include "kit/RMSManager.h"
#include "kit/XmlRWer.h"
#include "platform/AudioFile.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"
#include "platform/StringsTable.h"
#include "platform/SystemFont.h"

namespace fs = std::filesystem;
namespace bounds = platform::bounds;

namespace {

struct Reader {
    const char* file;  // in the documents folder ("docs/") or the bundle ("bundle/")
    const platform::ReadBound* bound;
    // Runs the reader; true when it went on as for a damaged or missing file.
    std::function<bool(const TempDir& dir)> read;
};

std::string docs(const TempDir& dir, const std::string& name) {
    return dir.file("docs/" + name);
}
std::string bundle(const TempDir& dir, const std::string& name) {
    return dir.file("bundle/" + name);
}

// Creates or truncates the file and sets its length with ftruncate without writing a byte, so the
// 100 GB case holds no disk blocks on a filesystem with sparse files. An ASSERT here returns only
// from this void helper, so a failed open or truncate is reported but the calling loop goes on.
void makeSparse(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

// An index whose Artwork title lists one picture, 251224_101010, so reading the artwork makes the
// reader open docs/251224_101010.jpg, the oversized file of that case.
const char* const kIndexListingPicture =
    "<Menu>\n\t<Title index=\"0\">\n\t\t<Titletext>Artwork</Titletext>\n"
    "\t\t<Subtitlelevel1 index=\"0\">\n\t\t<Subtitlelevel1text>251224_101010"
    "</Subtitlelevel1text>\n\t\t</Subtitlelevel1>\n\t</Title>\n</Menu>\n";

// Built anew for each pass. No lambda captures anything; each reaches its file through the folders
// and data path set in the test body before the call.
std::vector<Reader> readers() {
    return {
        {"docs/RMS.txt", &bounds::kRecordStore,
         [](const TempDir& dir) {
             // Reads docs/RMS.txt. After the refusal the oversized store must be renamed to
             // RMS.txt.bad, no RMS.txt may be left, and the RMS_VER record must be absent.
             RMSManager store("RMS.txt");
             store.loadFromRMS();
             // Set aside as a damaged store is, and the defaults (none here) taken.
             return fs::exists(docs(dir, "RMS.txt.bad")) && !fs::exists(docs(dir, "RMS.txt")) &&
                    !store.getRecordByKey("RMS_VER");
         }},
        {"docs/artworkMenu.xml", &bounds::kGalleryIndex,
         [](const TempDir&) {
             // Reading the Artwork sub-menu from the oversized index must give an empty list
             // rather than a partial one.
             return XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Artwork")
                 .empty();
         }},
        {"docs/artworkMenu.xml", &bounds::kGalleryIndex,
         [](const TempDir& dir) {
             // A name added sets the damaged index aside and starts a new one.
             return XmlRWer::writeArtWorkNameToXMLWithAddFileName("artworkMenu.xml", "x1") &&
                    fs::exists(docs(dir, "artworkMenu.xml.bad"));
         }},
        {"docs/251224_101010.jpg", &bounds::kGalleryPicture,
         [](const TempDir& dir) {
             // A normal, small index is written over nothing oversized, so the only file past its
             // bound is the picture it lists.
             dir.write("docs/artworkMenu.xml", kIndexListingPicture);
             return XmlRWer::readPlayerArtworkWithXmlPathSubMenu("artworkMenu.xml", "Artwork")
                 .empty();
         }},
        {"docs/device-id", &bounds::kDeviceId,
         [](const TempDir& dir) {
             // Replaced by a new identifier, as a broken one is.
             platform::setDeviceUniqueIdentifier("");
             const std::string id = platform::deviceUniqueIdentifier();
             platform::setDeviceUniqueIdentifier("");
             // The new identifier is 32 characters and the file is expected to hold 33 bytes, so
             // the oversized file must have been rewritten with the new id plus one more byte.
             return id.size() == 32 && fs::file_size(docs(dir, "device-id")) == 33;
         }},
        {"bundle/RMS.txt", &bounds::kDefaultRecordStore,
         [](const TempDir&) {
             // Defaults come from the bundle copy, bundle/RMS.txt, which is the oversized file
             // here; no RMS_VER record may come out of it.
             RMSManager store("RMS.txt");
             store.loadDefaultSetting();
             return !store.getRecordByKey("RMS_VER");
         }},
        {"bundle/carinfo_0.xml", &bounds::kXmlFile,
         [](const TempDir&) { return !XmlRWer::readCarFromXML(0); }},
        {"bundle/menu.xml", &bounds::kXmlFile,
         [](const TempDir& dir) {
             // Here the bound is handed to the loader by the caller, the same kXmlFile the case
             // names, so the line must quote that bound.
             return DataLoader(bundle(dir, "menu.xml"), bounds::kXmlFile)
                 .createDictionaryWithResults()
                 .empty();
         }},
        {"bundle/1_1.ts", &bounds::kNavigationLevel,
         [](const TempDir&) { return !TSPLevel::load(1, 1); }},
        {"bundle/ground.png", &bounds::kTexture,
         [](const TempDir& dir) { return !platform::readPng(bundle(dir, "ground.png")); }},
        {"bundle/menu.png", &bounds::kTexture,
         [](const TempDir& dir) {
             // The directory argument is bundle(dir, ""), the bundle folder itself; a width of 0
             // means no image was taken from the file.
             M2DResourceTexture texture(1, bundle(dir, ""), "menu.png", bounds::kTexture);
             return texture.getImageWidth() == 0;
         }},
        {"bundle/menu.wexo", &bounds::kTexture,
         [](const TempDir&) {
             // Built from the bare name "menu"; the oversized file for this case is
             // bundle/menu.wexo.
             M2DResourceTexture texture(1, "menu");
             return texture.getImageWidth() == 0;
         }},
        {"bundle/floor.jpg", &bounds::kTexture,
         [](const TempDir&) {
             M3DResourceTexture texture(1, "floor.jpg");
             return texture.getStatus() == 0;
         }},
        {"bundle/SystemFont.ttf", &bounds::kFont,
         [](const TempDir&) {
             // The system's face stands in, or none.
             platform::SystemFont::fontWithNameSize("Arial", 12);
             // Always true: this case is judged only by the single log line that the refused font
             // file must give.
             return true;
         }},
        {"bundle/QOR_menu.anu", &bounds::kSpriteFile,
         [](const TempDir&) {
             M2DResourceSpriteMotionData sprite(1, "QOR_menu.anu", {}, 0);
             // Any status other than 1 counts as the sprite file not being loaded.
             return sprite.getStatus() != 1;
         }},
        {"bundle/Localizable.strings", &bounds::kStringsTable,
         [](const TempDir& dir) {
             return !platform::StringsTable::load(bundle(dir, "Localizable.strings"));
         }},
        {"bundle/PNGpackinglist.txt", &bounds::kPackingList,
         [](const TempDir&) { return PackingList::readFromBundle().fileFor("a") == "a"; }},
        {"bundle/circle.shape", &bounds::kGesture,
         [](const TempDir&) {
             GCGesture gesture(platform::Size{100, 100});
             return !gesture.addGestureMemberFromFile("circle.shape");
         }},
        {"bundle/ingame_track1.mp3", &bounds::kSound,
         [](const TempDir& dir) {
             std::unique_ptr<platform::AudioFile> file;
             // Both must hold: a nonzero return and no AudioFile object handed back through the
             // out parameter.
             return platform::AudioFile::open(bundle(dir, "ingame_track1.mp3"), file) != 0 && !file;
         }},
        {"bundle/Level5.POD", &bounds::kPodModel,
         [](const TempDir&) {
             M3DCPODScene scene;
             // POD and PVR readers find their files through CResourceFile::s_DataPath, which the
             // test sets to the bundle folder.
             return scene.ReadFromFile("Level5.POD") == 0;
         }},
        {"bundle/sky.pvr", &bounds::kPvrTexture,
         [](const TempDir&) {
             PVRTextureLoader loader;
             return loader.LoadTextureFromPVR("sky.pvr", nullptr, nullptr) < 0;
         }},
    };
}

}  // namespace

TEST(OversizedFiles, EveryReaderRefusesAFileLargerThanItsKindAtOnceWithItsLine) {
    // Two passes: in the first, over is 1 and each file is one byte past its own bound; in the
    // second, every file is 100 000 000 000 bytes.
    for (const std::uint64_t over : {std::uint64_t{1}, std::uint64_t{100'000'000'000}}) {
        for (const Reader& r : readers()) {
            // If a bound's maxBytes were 4096, the first pass makes a 4097-byte file and the
            // second a 100 000 000 000-byte one.
            const std::uint64_t size = over == 1 ? r.bound->maxBytes + 1 : over;
            SCOPED_TRACE(std::string(r.file) + ", " + std::to_string(size) + " bytes");
            // A fresh temporary tree for each case, so a .bad file or a rewritten id from one
            // reader cannot meet the next.
            TempDir dir;
            fs::create_directories(dir.file("docs"));
            fs::create_directories(dir.file("bundle"));
            platform::setDocumentsDir(dir.file("docs"));
            platform::setBundleDir(dir.file("bundle"));
            // The trailing slash is part of the path, since CResourceFile readers are given bare
            // names such as "Level5.POD".
            CResourceFile::s_DataPath = dir.file("bundle/");
            makeSparse(dir.file(r.file), size);
            std::vector<std::string> lines;
            // The sink captures lines by reference and is cleared right after the read, before any
            // EXPECT, so it never outlives lines.
            platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
            const bool wentOn = r.read(dir);
            platform::setLogSink({});
            EXPECT_TRUE(wentOn);
            // One line names the file and says its size against the bound.
            const std::string name = fs::path(r.file).filename().string();
            // With size 4097 and maxBytes 4096 the text sought is "4097 bytes, larger than the
            // 4096 " followed by the bound's kind and " may be".
            const std::string reason = std::to_string(size) + " bytes, larger than the " +
                                       std::to_string(r.bound->maxBytes) + " " + r.bound->kind +
                                       " may be";
            // A line counts only if it has both the bare file name and the reason; exactly one is
            // required, so a missing line and a repeated one both fail.
            const auto told = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(name) != std::string::npos && l.find(reason) != std::string::npos;
            });
            EXPECT_EQ(told, 1) << ::testing::PrintToString(lines);
        }
    }
    // s_DataPath is static and would still point into the deleted temporary folder for later
    // tests.
    CResourceFile::s_DataPath.clear();
}
