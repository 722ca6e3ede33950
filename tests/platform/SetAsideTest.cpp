// The set-aside of files the game cannot use.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "FileModesHold.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "platform/SetAside.h"

namespace fs = std::filesystem;

namespace {

// The first `count` set-aside names of the file taken, by links (the cheapest thing to make).
bool takeNames(const std::string& file, int count) {
    for (int n = 1; n <= count; ++n) {
        const std::string name = file + ".bad" + (n == 1 ? "" : std::to_string(n));
        if (::symlink("taken", name.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A file is set aside under the first name nothing stands at, and whatever stands at the names
// before it is left as it was: kinds, links and their targets. With no free name, or a folder
// that cannot be written, the file stays where it was. The same where rename cannot refuse to
// replace.
TEST(SetAside, AFileTakesTheFirstFreeNameAndNothingIsReplaced) {
    struct Row {
        std::string what;
        std::function<bool(const TempDir& dir, const std::string& file)> lay;
        std::string takes;  // the name the file gets; empty: it stays
    };
    std::vector<Row> rows = {
        {"nothing there", [](const TempDir&, const std::string&) { return true; }, ".bad"},
        {"a file",
         [](const TempDir& dir, const std::string&) {
             dir.write("kept.bad", "an older kept file");
             return true;
         },
         ".bad2"},
        {"a link to a file",
         [](const TempDir& dir, const std::string& file) {
             dir.write("target", "the link's target");
             return ::symlink(dir.file("target").c_str(), (file + ".bad").c_str()) == 0;
         },
         ".bad2"},
        // Only the last name free, then none: the last is tried as every other.
        {"every name but the last taken",
         [](const TempDir&, const std::string& file) { return takeNames(file, 998); }, ".bad999"},
        {"every name taken",
         [](const TempDir&, const std::string& file) { return takeNames(file, 999); }, ""},
    };
    for (const OddFile& odd : oddFiles()) {
        rows.push_back({std::string("the first name ") + odd.kind,
                        [make = odd.make](const TempDir&, const std::string& file) {
                            return make(file + ".bad");
                        },
                        ".bad2"});
    }
    for (const bool noReplace : {true, false}) {
        platform::setRenameNoReplaceUnsupportedForTesting(!noReplace);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what + (noReplace ? "" : ", without RENAME_NOREPLACE"));
            TempDir dir;
            const std::string file = dir.file("kept");
            dir.write("kept", "the damaged file");
            ASSERT_TRUE(row.lay(dir, file));
            std::map<std::string, std::string> before;
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                before[entry.path().string()] = footprint(entry.path().string());
            }
            const platform::SetAside aside = platform::setAside(file);
            for (const auto& [path, print] : before) {
                if (path != file) {
                    EXPECT_EQ(footprint(path), print) << path;
                }
            }
            if (row.takes.empty()) {
                EXPECT_EQ(aside.path, std::nullopt);
                EXPECT_EQ(aside.reason,
                          "every name from " + file + ".bad to " + file + ".bad999 is taken");
                EXPECT_EQ(footprint(file), before[file]);
            } else {
                EXPECT_EQ(aside.path, file + row.takes);
                EXPECT_EQ(footprint(file + row.takes), before[file]);
                EXPECT_EQ(footprint(file), "nothing");
            }
        }
        // A folder that cannot be written: nothing moves.
        TempDir dir;
        dir.write("kept", "the damaged file");
        const std::string print = footprint(dir.file("kept"));
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        {
            const FileModesHold modes;
            ASSERT_TRUE(modes.holds());
            const platform::SetAside aside = platform::setAside(dir.file("kept"));
            EXPECT_EQ(aside.path, std::nullopt);
            EXPECT_EQ(aside.reason, "Permission denied");
        }
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(footprint(dir.file("kept")), print);
        EXPECT_FALSE(fs::exists(dir.file("kept.bad")));
    }
    platform::setRenameNoReplaceUnsupportedForTesting(false);
}
