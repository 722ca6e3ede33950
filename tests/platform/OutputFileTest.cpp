// Outputs the command line names: only a regular file or a new one is opened or written; every
// other kind is refused with why, never opened, waited on or replaced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "FileModesHold.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "platform/OutputFile.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Kind, mode and a link's target or a file's bytes, without following a link.
std::string look(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    std::error_code ec;
    return std::to_string(info.st_mode) + " " +
           (S_ISLNK(info.st_mode) ? fs::read_symlink(path, ec).string()
            : S_ISREG(info.st_mode) ? readAll(path)
                                    : std::string());
}

}  // namespace

TEST(OutputFile, EveryPlaceThatIsNoFileIsRefusedAndLeftAsItWas) {
    TempDir dir;
    // The FIFO has a reader (this test): a write through it would arrive here.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(makeSocketAt(dir.file("socket")));
    fs::create_directories(dir.file("folder"));
    fs::create_symlink(dir.file("fifo"), dir.file("link-to-fifo"));
    fs::create_symlink(dir.file("made-by-nobody"), dir.file("dangling"));
    fs::create_symlink(dir.file("loop"), dir.file("loop"));
    dir.write("read-only", "kept");
    ASSERT_EQ(chmod(dir.file("read-only").c_str(), 0444), 0);
    fs::create_directories(dir.file("closed"));
    ASSERT_EQ(chmod(dir.file("closed").c_str(), 0555), 0);
    struct Case {
        const char* name;
        std::string reason;
    } cases[] = {
        {"fifo", "it is a FIFO"},
        {"link-to-fifo", "it is a FIFO"},
        {"socket", "it is a socket"},
        {"folder", "it is a folder"},
        {"dangling", "it is a link to nothing"},
        {"loop", "it is a loop of links"},
        {"read-only", "Permission denied"},
        {"closed/new", "its folder " + dir.file("closed") + ": Permission denied"},
        {"none/new", "No such file or directory"},
    };
    const FileModesHold modes;  // root too: read-only is read-only
    ASSERT_TRUE(modes.holds());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::string before = look(path);
        for (const auto use : {platform::OutputUse::Whole, platform::OutputUse::Appended}) {
            EXPECT_EQ(platform::outputFailure(path, use), c.reason);
        }
        std::string why;
        EXPECT_EQ(platform::openOutputFile(path, true, true, why), -1);
        EXPECT_EQ(why, c.reason);
        why.clear();
        EXPECT_FALSE(platform::writeOutputFile(path, "new", why));
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(look(path), before);
    }
    EXPECT_FALSE(fs::exists(dir.file("made-by-nobody")));
    char got[16];
    EXPECT_LE(::read(reader, got, sizeof got), 0) << "written through the FIFO";
    ::close(reader);
}

// A regular file is written where a link leads, the link kept; a new one is made. In place,
// the file is emptied or appended to as asked.
TEST(OutputFile, RegularFilesAndNewOnesAreWrittenThroughLinks) {
    TempDir dir;
    dir.write("target.txt", "old");
    fs::create_symlink(dir.file("target.txt"), dir.file("link.txt"));
    std::string why;
    ASSERT_TRUE(platform::writeOutputFile(dir.file("link.txt"), "whole", why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readAll(dir.file("target.txt")), "whole");
    ASSERT_TRUE(platform::writeOutputFile(dir.file("new.txt"), "made", why)) << why;
    EXPECT_EQ(readAll(dir.file("new.txt")), "made");

    const auto append = [&](const std::string& name, bool truncate, const std::string& text) {
        const int fd = platform::openOutputFile(dir.file(name), true, truncate, why);
        ASSERT_GE(fd, 0) << why;
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    };
    append("link.txt", true, "a");
    append("link.txt", false, "b");
    EXPECT_EQ(readAll(dir.file("target.txt")), "ab");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    append("log.txt", false, "c");
    EXPECT_EQ(readAll(dir.file("log.txt")), "c");
}

// A file that was there keeps its permissions (and, where this process may give it, its owner)
// whether it is written whole or in place, through a link too; a new file gets the default.
TEST(OutputFile, AFileThatWasThereKeepsItsModeAndOwner) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Root may give any owner: an existing file is someone else's.
    const bool root = ::geteuid() == 0;
    const uid_t uid = root ? 4321 : ::geteuid();
    const gid_t gid = root ? 4322 : ::getegid();
    struct Case {
        const char* what;
        std::optional<mode_t> existing;  // none: nothing there before
        bool link;
    };
    const Case cases[] = {
        {"new file", std::nullopt, false},
        {"existing 0600", 0600, false},
        {"existing 0640", 0640, false},
        {"link to a 0600 file", 0600, true},
    };
    for (const Case& c : cases) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (whole ? ", whole" : ", in place"));
            TempDir dir;
            const std::string target = dir.file("target.png");
            if (c.existing) {
                dir.write("target.png", "old bytes");
                ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
                ASSERT_EQ(::chown(target.c_str(), uid, gid), 0);
            }
            const std::string named = c.link ? dir.file("link.png") : target;
            if (c.link) {
                fs::create_symlink(target, named);
            }
            std::string why;
            if (whole) {
                ASSERT_TRUE(platform::writeOutputFile(named, "new", why)) << why;
            } else {
                const int fd = platform::openOutputFile(named, false, true, why);
                ASSERT_GE(fd, 0) << why;
                EXPECT_EQ(::write(fd, "new", 3), 3);
                ::close(fd);
            }
            EXPECT_EQ(readAll(target), "new");
            EXPECT_EQ(fs::is_symlink(named), c.link);
            struct stat info;
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            const mode_t made = whole ? 0644 : 0644 & ~mask;
            EXPECT_EQ(info.st_mode & 07777, c.existing.value_or(made));
            if (c.existing) {
                EXPECT_EQ(info.st_uid, uid);
                EXPECT_EQ(info.st_gid, gid);
            }
        }
    }
}
