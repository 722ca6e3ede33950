#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "TempDir.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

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
