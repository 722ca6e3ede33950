#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FileModesHold.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"
#include "platform/Log.h"

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// The identifier file is readable by its owner only, whether this run makes it, replaces a
// broken one or finds one that an older version wrote for everyone to read.
TEST(Device, IdentifierFileIsTheOwnersOnly) {
    const std::string kept = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* what;
        const char* content;  // nullptr: no file yet
        unsigned mode;
        bool keepsId;
    } cases[] = {
        {"no file", nullptr, 0, false},
        {"older file for everyone", "0123456789abcdef0123456789abcdef\n", 0644, true},
        {"older file for the group", "0123456789abcdef0123456789abcdef", 0640, true},
        {"broken file for everyone", "not an id\n", 0644, false},
        {"private file", "0123456789abcdef0123456789abcdef\n", 0600, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        platform::setDocumentsDir(dir.path());
        const std::string path = dir.file("device-id");
        if (c.content) {
            dir.write("device-id", c.content);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        platform::setDeviceUniqueIdentifier("");  // read the file again
        const std::string id = platform::deviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u) << c.what;
        EXPECT_EQ(id == kept, c.keepsId) << c.what;
        EXPECT_EQ(modeOf(path), 0600u) << c.what;
        EXPECT_EQ(platform::readTextFile(path, platform::bounds::kBundleFile),
                  c.keepsId ? std::string(c.content) : id + "\n")
            << c.what;
    }
    platform::setDeviceUniqueIdentifier("");
}

// Whatever is at the id's name and cannot be read may hold the id: it is told, left as it is, and
// this run uses an id of its own. A file that reads but holds no id is told and replaced.
TEST(Device, AnIdFileThatCannotBeReadIsToldAndNeverReplaced) {
    const std::string kept = "0123456789abcdef0123456789abcdef";
    std::vector<std::string> lines;
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    const auto told = [&](const std::string& part) {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    };
    std::vector<OddFile> cases = oddFiles();
    cases.push_back({"a file", [&](const std::string& at) {
                         std::ofstream(at) << kept << "\n";
                         return ::chmod(at.c_str(), 0) == 0;
                     }});
    for (const OddFile& c : cases) {
        SCOPED_TRACE(c.kind);
        lines.clear();
        TempDir dir;
        platform::setDocumentsDir(dir.path());
        const std::string path = dir.file("device-id");
        ASSERT_TRUE(c.make(path));
        const std::string before = footprint(path);
        std::string id;
        {
            const FileModesHold modes;  // root reads an unreadable file too
            ASSERT_TRUE(modes.holds());
            platform::setDeviceUniqueIdentifier("");
            id = platform::deviceUniqueIdentifier();
            EXPECT_EQ(platform::deviceUniqueIdentifier(), id);  // one id for the whole run
        }
        EXPECT_EQ(id.size(), 32u);
        EXPECT_NE(id, kept);
        EXPECT_TRUE(told("device id file " + path + " cannot be read: it is " + c.kind + " ("));
        EXPECT_TRUE(told("this run uses an id of its own, the file is left as it is"));
        EXPECT_EQ(footprint(path), before);
        if (std::string(c.kind) == "a file") {
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            EXPECT_EQ(platform::readTextFile(path, platform::bounds::kBundleFile), kept + "\n");
        }
    }

    lines.clear();
    TempDir dir;
    platform::setDocumentsDir(dir.path());
    dir.write("device-id", "not an id\n");
    platform::setDeviceUniqueIdentifier("");
    const std::string id = platform::deviceUniqueIdentifier();
    EXPECT_TRUE(told("device id file " + dir.file("device-id") + " holds no device id"));
    EXPECT_EQ(platform::readTextFile(dir.file("device-id"), platform::bounds::kBundleFile), id + "\n");
    platform::setLogSink({});
    platform::setDeviceUniqueIdentifier("");
}
