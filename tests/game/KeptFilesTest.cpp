// Every file the game sets aside when it cannot use it (the record store, the gallery index at
// start, on a picture save and on a name written) against what can stand where it would go:
// the file is kept under a free name or, when none can be taken, where it was, and nothing
// that was there before is changed, by the read that finds it nor by a save afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "FileModesHold.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "game/canvas/SaveRecovery.h"
#include "kit/RMSManager.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {

// kIndex and kPicture name the gallery index and the picture the gallery calls add; each run also
// writes a JPEG named kPicture.jpg beside them.
constexpr const char* kIndex = "artworkMenu.xml";
constexpr const char* kPicture = "251224_101010";

// A code path that reads a file it may find damaged, paired with a later save to the same file.
struct Caller {
    const char* what;
    const char* file;            // in the documents folder
    std::function<void()> read;  // finds the file damaged
    std::function<void()> save;  // a save afterwards
};

std::vector<Caller> callers() {
    // Both lambdas share one store, so the save works on the same RMSManager that did the read.
    // callers() is called once per row, so each row gets a fresh store.
    auto store = std::make_shared<RMSManager>("RMS.txt");
    return {
        {"record store", "RMS.txt", [store] { store->loadFromRMS(); },
         [store] {
             store->insertIntKey(5, "RMS_AS");
             store->saveIntoRMS();
         }},
        {"gallery index at start", kIndex,
         [] { saverecovery::recoverInterruptedSaves(kIndex, ""); },
         [] { saverecovery::addToGallery(kIndex, kPicture, false); }},
        {"gallery index on a picture save", kIndex,
         [] { saverecovery::addToGallery(kIndex, kPicture, false); },
         [] { saverecovery::addToGallery(kIndex, kPicture, false); }},
        {"gallery index on a name written", kIndex,
         [] { XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, kPicture); },
         [] { XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, kPicture); }},
    };
}

// What lies at the set-aside place before the read, whether the file must then stay where it is,
// and a phrase the log must hold next to the file's path.
struct Row {
    std::string what;
    // lay builds the obstacle in the documents folder and returns false when it cannot, which
    // stops that case at the ASSERT.
    std::function<bool(const TempDir& docs, const std::string& file)> lay;
    bool kept;  // the file cannot be set aside and stays where it is
    std::string told;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    // Each odd file kind is made at file.bad, the first set-aside name, and the test then expects
    // the damaged file at file.bad2.
    for (const OddFile& odd : oddFiles()) {
        out.push_back({std::string("the set-aside name ") + odd.kind,
                       [make = odd.make](const TempDir&, const std::string& file) {
                           return make(file + ".bad");
                       },
                       false, "kept as "});
    }
    out.push_back({"a link to a file at the set-aside name",
                   [](const TempDir& docs, const std::string& file) {
                       docs.write("older", "an older file");
                       // A link at file.bad points to another file, whose contents must stay
                       // unchanged.
                       return ::symlink(docs.file("older").c_str(), (file + ".bad").c_str()) == 0;
                   },
                   false, "kept as "});
    out.push_back({"every name taken",
                   [](const TempDir&, const std::string& file) {
                       // The names run file.bad, file.bad2 and so on up to file.bad999, each a
                       // dangling link to "taken", so no set-aside name is free and the file must
                       // stay where it was.
                       for (int n = 1; n <= 999; ++n) {
                           const std::string name =
                               file + ".bad" + (n == 1 ? "" : std::to_string(n));
                           if (::symlink("taken", name.c_str()) != 0) {
                               return false;
                           }
                       }
                       return true;
                   },
                   true, "cannot be set aside (every name from "});
    out.push_back({"a folder that cannot be written",
                   [](const TempDir& docs, const std::string&) {
                       // Mode 0500 takes away write permission on the folder; the test gives 0700
                       // back after the save.
                       return ::chmod(docs.path().c_str(), 0500) == 0;
                   },
                   true, "cannot be set aside (Permission denied)"});
    return out;
}

// Footprints of every entry directly inside dir, keyed by full path; subfolders are not walked.
std::map<std::string, std::string> footprints(const std::string& dir) {
    std::map<std::string, std::string> prints;
    for (const auto& entry : fs::directory_iterator(dir)) {
        prints[entry.path().string()] = footprint(entry.path().string());
    }
    return prints;
}

}  // namespace

TEST(KeptFiles, AFileSetAsideOrKeptIsNeverWrittenOverNorIsAnythingElse) {
    const auto jpeg = platform::encodeJpeg(platform::Image(16, 8), 80);
    TempDir bundle;
    platform::setBundleDir(bundle.path());
    platform::setLogToStderr(false);
    for (const Row& row : rows()) {
        for (const Caller& caller : callers()) {
            SCOPED_TRACE(std::string(caller.what) + ", " + row.what);
            TempDir docs;
            platform::setDocumentsDir(docs.path());
            const std::string file = docs.file(caller.file);
            // Unfinished XML, so each reader finds the file damaged.
            docs.write(caller.file, "<Menu><Title>damaged");
            docs.write(std::string(kPicture) + ".jpg", std::string(jpeg.begin(), jpeg.end()));
            ASSERT_TRUE(row.lay(docs, file));
            // Taken after the obstacle is laid, so the obstacle itself counts among what must not
            // change.
            const auto before = footprints(docs.path());
            std::vector<std::string> lines;
            platform::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
            {
                const FileModesHold modes;  // root too: a folder that cannot be written holds
                EXPECT_TRUE(modes.holds());
                caller.read();
                // Right after the read, the damaged contents must sit unchanged at file.bad2, or
                // still at file for the rows that keep it.
                EXPECT_EQ(footprint(row.kept ? file : file + ".bad2"), before.at(file));
                caller.save();
            }
            platform::setLogSink(nullptr);
            ::chmod(docs.path().c_str(), 0700);
            for (const auto& [path, print] : before) {
                if (path != file) {
                    EXPECT_EQ(footprint(path), print) << path;
                }
            }
            // After the save as well, the damaged contents stay where the read left them.
            EXPECT_EQ(footprint(row.kept ? file : file + ".bad2"), before.at(file));
            // At least one log line must name the file's full path together with the row's phrase,
            // such as "kept as " or "cannot be set aside (Permission denied)".
            const auto told = std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
                return line.find(file) != std::string::npos &&
                       line.find(row.told) != std::string::npos;
            });
            EXPECT_GE(told, 1) << ::testing::PrintToString(lines);
        }
    }
    platform::setLogToStderr(true);
}
