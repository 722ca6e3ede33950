/*
 * Checks the platform file layer as the game sees it: plain-name checks for bundle and documents
 * look-ups, atomic writes, bounded reads and the sweep of leftovers from interrupted writes. An
 * atomic write goes to a temporary file named after its target plus ".tmp-" and six letters or
 * digits, in the same folder. It holds an exclusive flock on that file until it renames it over
 * the target. removeInterruptedWrites deletes only such files whose lock nobody holds. readFile,
 * readTextFile, openFileForReading and readFileFailure give the same verdicts for the same path
 * and bound. The reads log a refusal themselves unless the caller passes a ReadFailure to receive
 * it, and LogLines captures those lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "FileModesHold.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace fs = std::filesystem;

namespace {
// The bundle-file bound, used wherever size limits should not matter; the files read with it hold
// only a few bytes.
constexpr platform::ReadBound kAny = platform::bounds::kBundleFile;
}  // namespace

// A plain name is a single path component: no slash, not empty, not "." or "..", and no ".."
// anywhere in it. A leading dot alone is allowed.
TEST(Files, PlainFileNames) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"RMS.txt", true},        {"artworkMenu.xml", true}, {"a..b", false},
        {"../RMS.txt", false},    {"dir/file", false},       {"..", false},
        {".", false},             {"", false},               {"/etc/passwd", false},
        {".hidden", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isPlainFileName(c.name), c.plain) << c.name;
    }
}

TEST(Files, BundleLookupFindsPlainNamesOnly) {
    TempDir dir;
    dir.write("PNGpackinglist.txt", "x");
    fs::create_directories(dir.path() + "/sub");
    dir.write("sub/inner.txt", "y");
    fs::create_directories(dir.path() + "/en");
    dir.write("en/Localizable.strings", "z");
    platform::setBundleDir(dir.path());

    EXPECT_EQ(platform::bundlePath("PNGpackinglist.txt"), dir.path() + "/PNGpackinglist.txt");
    // The two-argument form joins name and extension with a dot and finds the same file.
    EXPECT_EQ(platform::bundlePath("PNGpackinglist", "txt"), dir.path() + "/PNGpackinglist.txt");
    EXPECT_FALSE(platform::bundlePath("missing.txt"));
    // The name holds a slash, so it is refused even though sub/inner.txt exists.
    EXPECT_FALSE(platform::bundlePath("sub/inner.txt"));
    // This name would climb out of the bundle and come back to the bundle folder itself; it is
    // refused because it is not plain.
    EXPECT_FALSE(platform::bundlePath("../" + fs::path(dir.path()).filename().string()));
    EXPECT_FALSE(platform::bundlePath("sub"));  // a folder is not a file
    EXPECT_TRUE(platform::bundlePathForLanguage("en", "Localizable.strings"));
    // The language is checked like a file name, so ".." cannot reach outside the bundle.
    EXPECT_FALSE(platform::bundlePathForLanguage("..", "Localizable.strings"));
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    // The docs folder does not exist yet; the look-up on the next line makes it.
    platform::setDocumentsDir(dir.path() + "/docs");
    auto path = platform::documentsPath("RMS.txt");
    ASSERT_TRUE(path);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/docs"));
    EXPECT_FALSE(platform::documentsPath("../escape.txt"));

    ASSERT_TRUE(platform::writeFileAtomically(*path, std::string_view("first")));
    ASSERT_TRUE(platform::writeFileAtomically(*path, std::string_view("second, longer")));
    EXPECT_EQ(platform::readTextFile(*path, kAny), "second, longer");
    // Exactly one entry after two writes means neither write left its temporary file behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path() + "/docs")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    struct stat st{};
    ASSERT_EQ(stat(path->c_str(), &st), 0);
    // The written file is expected to end with mode 0644: owner read-write, everyone else read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, FailedAtomicWriteKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.path() + "/keep.txt";
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("old")));
    // A folder in the way of the rename makes the write fail.
    std::string blocked = dir.path() + "/blocked";
    // A non-empty folder stands at the target's name, so renaming the temporary file over it
    // fails.
    fs::create_directories(blocked + "/x");
    EXPECT_FALSE(platform::writeFileAtomically(blocked, std::string_view("new")));
    EXPECT_TRUE(fs::is_directory(blocked));
    // Missing parent folders are not made, so this write fails too.
    EXPECT_FALSE(platform::writeFileAtomically(dir.path() + "/no/such/dir/f", std::string_view("n")));
    // Neither failed write touched the earlier file.
    EXPECT_EQ(platform::readTextFile(path, kAny), "old");
    EXPECT_FALSE(platform::readFile(dir.path() + "/absent", kAny));
}

// Every kind of thing at a path the game reads: a regular file (also through a link, also empty)
// is read; anything else says why, and no open waits (a FIFO nobody writes, a socket).
TEST(Files, OnlyRegularFilesAreReadAndFoldersSayWhyTheyCannotBeRead) {
    TempDir dir;
    dir.write("file.txt", "text");
    dir.write("empty.txt", "");
    fs::create_directories(dir.file("folder"));
    // A link that points at itself: opening it fails with too many link levels, whatever the user.
    fs::create_symlink(dir.file("loop"), dir.file("loop"));  // root cannot open it either
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_TRUE(makeSocketAt(dir.file("socket")));
    for (const char* target : {"file.txt", "folder", "fifo", "socket", "none"}) {
        // Each kind also gets a link to it, and "link-to-none" is left dangling.
        fs::create_symlink(dir.file(target), dir.file(std::string("link-to-") + target));
    }
    struct Readable {
        const char* name;
        const char* text;
    } readable[] = {{"file.txt", "text"}, {"link-to-file.txt", "text"}, {"empty.txt", ""}};
    for (const auto& c : readable) {
        EXPECT_EQ(platform::readTextFile(dir.file(c.name), kAny), c.text) << c.name;
        EXPECT_FALSE(platform::readFileFailure(dir.file(c.name), kAny)) << c.name;
        const int fd = platform::openFileForReading(dir.file(c.name), kAny);
        EXPECT_GE(fd, 0) << c.name;
        if (fd >= 0) {
            // Opening must never wait, yet the descriptor handed back must still be in blocking
            // mode.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
            close(fd);
        }
    }
    struct Case {
        const char* name;
        const char* reason;
    } unreadable[] = {
        {"folder", "a folder, not a file"},
        {"link-to-folder", "a folder, not a file"},
        {"fifo", "not a regular file"},
        {"link-to-fifo", "not a regular file"},
        {"socket", "No such device or address"},
        {"link-to-socket", "No such device or address"},
        {"loop", "Too many levels of symbolic links"},
        {"none", "No such file or directory"},
        {"link-to-none", "No such file or directory"},
    };
    for (const auto& c : unreadable) {
        const std::string path = dir.file(c.name);
        EXPECT_FALSE(platform::readFile(path, kAny)) << c.name;
        EXPECT_FALSE(platform::readTextFile(path, kAny)) << c.name;
        const auto failure = platform::readFileFailure(path, kAny);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->reason, c.reason) << c.name;
        // Every one of these is the Unreadable kind, as against TooLarge.
        EXPECT_EQ(failure->kind, platform::ReadFailure::Kind::Unreadable) << c.name;
        platform::ReadFailure why;
        // On failure the descriptor is -1 and the out-parameter holds the same reason
        // readFileFailure gives.
        EXPECT_EQ(platform::openFileForReading(path, kAny, &why), -1) << c.name;
        EXPECT_EQ(why.reason, c.reason) << c.name;
    }
    // pathExists looks at the name itself, so the looping link counts as present while "none" does
    // not.
    EXPECT_TRUE(platform::pathExists(dir.file("loop")));
    EXPECT_FALSE(platform::pathExists(dir.file("none")));

    // A readable folder gives no reason; a file gives "not a folder".
    EXPECT_FALSE(platform::unreadableDirectoryReason(dir.path()));
    EXPECT_EQ(platform::unreadableDirectoryReason(dir.file("file.txt")), "not a folder");
    EXPECT_EQ(platform::unreadableDirectoryReason(dir.file("none")), "No such file or directory");
}

TEST(Files, LeftoversOfInterruptedAtomicWritesAreRemovedAndNothingElse) {
    TempDir dir;
    const char* leftovers[] = {"RMS.txt.tmp-Ab12Cd", "artworkMenu.xml.tmp-000000", "x.png.tmp-zzzzzz"};
    // Each kept name breaks the leftover pattern once: five or seven characters after ".tmp-", an
    // underscore among the six, nothing before ".tmp-", a suffix after it, or no "-" and six
    // characters at all.
    const char* kept[] = {"RMS.txt", "RMS.txt.tmp-Ab12C", "RMS.txt.tmp-Ab12Cd7", "RMS.txt.tmp-Ab_2Cd",
                          ".tmp-Ab12Cd", "RMS.txt.tmp-Ab12Cd.bad", "notes.tmp"};
    for (const char* name : leftovers) {
        dir.write(name, "half");
    }
    for (const char* name : kept) {
        dir.write(name, "keep");
    }
    // Only files are swept, so a folder whose name matches the pattern stays.
    fs::create_directories(dir.file("folder.tmp-Ab12Cd"));
    auto removed = platform::removeInterruptedWrites(dir.path());
    // The sweep's order is not fixed, so the result is sorted before comparing.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"RMS.txt.tmp-Ab12Cd", "artworkMenu.xml.tmp-000000",
                                                 "x.png.tmp-zzzzzz"}));
    for (const char* name : leftovers) {
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir.file("folder.tmp-Ab12Cd")));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(platform::removeInterruptedWrites(dir.file("none")).empty());
}

TEST(Files, LeftoversInFoldersBelowAreRemovedButLinksAreNotFollowed) {
    TempDir dir;
    TempDir outside;
    fs::create_directories(dir.file("Photo Album/2025"));
    dir.write("Photo Album/IMG_0001.jpg.tmp-Ab12Cd", "half");
    dir.write("Photo Album/IMG_0001.jpg", "whole");
    dir.write("Photo Album/2025/IMG_0002.jpg.tmp-zz99ZZ", "half");
    outside.write("IMG_0003.jpg.tmp-Ab12Cd", "not ours");
    // This link leads into another folder. The sweep goes down into real subfolders but not
    // through links, so the outside leftover survives.
    fs::create_directory_symlink(outside.path(), dir.file("linked"));
    auto removed = platform::removeInterruptedWrites(dir.path());
    std::sort(removed.begin(), removed.end());
    // Removed names come back relative to the swept folder.
    EXPECT_EQ(removed, (std::vector<std::string>{"Photo Album/2025/IMG_0002.jpg.tmp-zz99ZZ",
                                                 "Photo Album/IMG_0001.jpg.tmp-Ab12Cd"}));
    EXPECT_TRUE(fs::exists(dir.file("Photo Album/IMG_0001.jpg")));
    EXPECT_TRUE(fs::exists(outside.file("IMG_0003.jpg.tmp-Ab12Cd")));
}

// A temporary file whose write still runs (its writer holds its lock, in this or another copy of
// the game) is no leftover: a sweep leaves it, and takes it once the writer is gone.
TEST(Files, ATemporaryFileStillBeingWrittenIsNotRemoved) {
    TempDir dir;
    dir.write("IMG_0001.jpg.tmp-Ab12Cd", "being written");
    dir.write("IMG_0002.jpg.tmp-Ab12Cd", "left by a killed write");
    const int writer = open(dir.file("IMG_0001.jpg.tmp-Ab12Cd").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // An exclusive flock stands in for a write still running. The sweep must see the lock and
    // leave this file.
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(platform::removeInterruptedWrites(dir.path()),
              std::vector<std::string>{"IMG_0002.jpg.tmp-Ab12Cd"});
    EXPECT_EQ(platform::readTextFile(dir.file("IMG_0001.jpg.tmp-Ab12Cd"), kAny), "being written");
    close(writer);  // as when the writer ends, killed or not
    // Closing the descriptor releases the lock, so the next sweep treats the file as a leftover.
    EXPECT_EQ(platform::removeInterruptedWrites(dir.path()),
              std::vector<std::string>{"IMG_0001.jpg.tmp-Ab12Cd"});
    EXPECT_FALSE(platform::pathExists(dir.file("IMG_0001.jpg.tmp-Ab12Cd")));
}

namespace {

// Every line logged while it lives.
class LogLines {
  public:
    // Routes every log line into m_lines for as long as this object lives; the destructor clears
    // the sink again.
    LogLines() {
        platform::setLogSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~LogLines() { platform::setLogSink({}); }
    const std::vector<std::string>& lines() const { return m_lines; }
    // Counts the lines that contain text anywhere, not only those equal to it.
    std::size_t count(const std::string& text) const {
        return std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

  private:
    std::vector<std::string> m_lines;
};

}  // namespace

// A file larger than the bound is refused by its size before anything is allocated or read: a
// 100 GB sparse file (no disk) answers at once and as surely as one a byte over. One at the bound
// is read whole. The refusal names the file's size and the bound; it is logged once, unless the
// caller takes the failure to tell it itself.
TEST(Files, AFileLargerThanTheBoundIsRefusedByItsSize) {
    constexpr platform::ReadBound kBound{1000, "a test file"};
    TempDir dir;
    struct Case {
        const char* name;
        std::uint64_t size;
    } cases[] = {{"empty", 0}, {"at-bound", 1000}, {"one-over", 1001}, {"sparse", 100'000'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0);
        // ftruncate on the new empty file sets its size without writing data, so even the 100 GB
        // case takes no disk space.
        ASSERT_EQ(ftruncate(made, static_cast<off_t>(c.size)), 0);
        close(made);
        // The expected reason gives the file's exact size and the bound's name, for example "1001
        // bytes, larger than the 1000 a test file may be".
        const bool fits = c.size <= kBound.maxBytes;
        const std::string reason =
            std::to_string(c.size) + " bytes, larger than the 1000 a test file may be";

        LogLines log;
        const auto bytes = platform::readFile(path, kBound);
        const auto text = platform::readTextFile(path, kBound);
        ASSERT_EQ(bytes.has_value(), fits);
        ASSERT_EQ(text.has_value(), fits);
        if (fits) {
            EXPECT_EQ(bytes->size(), c.size);
            EXPECT_EQ(text->size(), c.size);
            // A read that fits never reserves more than the bound.
            EXPECT_LE(bytes->capacity(), kBound.maxBytes);
            EXPECT_TRUE(log.lines().empty());
            EXPECT_FALSE(platform::readFileFailure(path, kBound));
            const int fd = platform::openFileForReading(path, kBound);
            EXPECT_GE(fd, 0);
            close(fd);
            continue;
        }
        // readFile and readTextFile each log the refusal once, hence two lines.
        EXPECT_EQ(log.count(path + " is not read: " + reason), 2u);
        EXPECT_EQ(log.lines().size(), 2u);

        // Asked for the failure, the read says why and logs nothing.
        platform::ReadFailure failure;
        // Passing a ReadFailure makes the read report instead of logging; the line count checked
        // at the end stays at 2.
        EXPECT_FALSE(platform::readFile(path, kBound, &failure));
        EXPECT_EQ(failure.kind, platform::ReadFailure::Kind::TooLarge);
        EXPECT_EQ(failure.reason, reason);
        // The failure is reset between calls, so each check sees only the latest call's result.
        failure = {};
        EXPECT_FALSE(platform::readTextFile(path, kBound, &failure));
        EXPECT_EQ(failure.kind, platform::ReadFailure::Kind::TooLarge);
        failure = {};
        EXPECT_EQ(platform::openFileForReading(path, kBound, &failure), -1);
        EXPECT_EQ(failure.kind, platform::ReadFailure::Kind::TooLarge);
        EXPECT_EQ(failure.reason, reason);
        const auto refused = platform::readFileFailure(path, kBound);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind, platform::ReadFailure::Kind::TooLarge);
        EXPECT_EQ(refused->reason, reason);
        EXPECT_EQ(log.lines().size(), 2u);
    }
}

// A file that tells no size and holds more than the bound (as one that grows while read) is
// refused once the read passes the bound: /proc files stat as empty and read as text.
TEST(Files, AFileThatGrowsPastTheBoundWhileReadIsRefused) {
    constexpr platform::ReadBound kBound{16, "a test file"};
    const std::string path = "/proc/self/status";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The kernel reports size 0 for this file, although reading it yields far more than 16 bytes.
    // Only a limit applied while reading can stop it.
    ASSERT_EQ(info.st_size, 0);
    platform::ReadFailure failure;
    EXPECT_FALSE(platform::readTextFile(path, kBound, &failure));
    EXPECT_EQ(failure.kind, platform::ReadFailure::Kind::TooLarge);
    EXPECT_EQ(failure.reason, "grew while read to more than the 16 a test file may be");
    EXPECT_FALSE(platform::readFile(path, kBound));
    // Under the larger bundle bound the same file reads without trouble.
    EXPECT_TRUE(platform::readTextFile(path, kAny));
}

// Something at a bundle file's name that cannot be read as a file is told, once a look-up, with
// what it is; nothing at the name is no news and stays silent.
TEST(Files, OddBundleFilesAreToldAndAbsentOnesAreNot) {
    TempDir dir;
    dir.write("font.xml", "<x/>");
    fs::create_directories(dir.file("folder.xml"));
    fs::create_directories(dir.file("en/Localizable.strings"));
    ASSERT_EQ(mkfifo(dir.file("Info.plist").c_str(), 0644), 0);
    fs::create_symlink(dir.file("folder.xml"), dir.file("QOR_menu.anu"));
    fs::create_symlink(dir.file("Info.plist"), dir.file("PNGpackinglist.txt"));
    // A dangling link: unlike a name with nothing at it, it is told as "a link to nothing".
    fs::create_symlink(dir.file("nothing"), dir.file("1_1.ts"));
    fs::create_symlink(dir.file("loop.xml"), dir.file("loop.xml"));
    platform::setBundleDir(dir.path());
    struct Case {
        const char* name;
        const char* why;  // nullptr: found, or absent and not told
    } cases[] = {
        {"font.xml", nullptr},
        {"absent.xml", nullptr},
        {"folder.xml", "a folder, not a file"},
        {"Info.plist", "a FIFO, not a file"},
        {"QOR_menu.anu", "a link to a folder, not a file"},
        {"PNGpackinglist.txt", "a link to a FIFO, not a file"},
        {"1_1.ts", "a link to nothing"},
        {"loop.xml", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        LogLines log;
        const auto path = platform::bundlePath(c.name);
        // Only font.xml resolves; every odd entry and the absent name yield no path.
        EXPECT_EQ(path.has_value(), std::string(c.name) == "font.xml") << c.name;
        if (c.why) {
            // Each odd entry is told in exactly one line per look-up.
            EXPECT_EQ(log.lines().size(), 1u) << c.name;
            EXPECT_EQ(log.count("bundle file " + dir.file(c.name) + " cannot be used: " + c.why),
                      1u)
                << c.name;
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.name;
        }
    }
    LogLines log;
    EXPECT_FALSE(platform::bundlePathForLanguage("en", "Localizable.strings"));
    EXPECT_EQ(log.count("bundle file " + dir.file("en/Localizable.strings") +
                        " cannot be used: a folder, not a file"),
              1u);
    // A language file that is absent logs nothing, so the count stays at the one line from the
    // folder.
    EXPECT_FALSE(platform::bundlePathForLanguage("de", "Localizable.strings"));
    EXPECT_EQ(log.lines().size(), 1u);
}

// The writer's side of that lock: at its last step, named and about to take the target's name, a
// write still holds its temporary file, so another copy can neither lock it nor sweep it away,
// and the write ends whole.
TEST(Files, AnAtomicWriteHoldsTheLockOnItsTemporaryFileUntilItEnds) {
    TempDir dir;
    const std::string path = dir.file("RMS.txt");
    dir.write("RMS.txt", "old");
    int steps = 0;
    // The hook runs once, just before the rename, with the temporary file's path.
    platform::setAtomicWriteStepForTesting([&](const std::string& temp) {
        ++steps;
        EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir.path()));
        const int other = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0) << temp;
        // flock locks belong to each open, so even this second open in the same process must fail
        // to take the lock while the write holds it.
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the write holds no lock on " << temp;
        close(other);
        // A sweep run in the middle of the write removes nothing, and the temporary file is still
        // there afterwards.
        EXPECT_TRUE(platform::removeInterruptedWrites(dir.path()).empty());
        EXPECT_TRUE(platform::pathExists(temp));
    });
    const bool written = platform::writeFileAtomically(path, std::string_view("new"));
    platform::setAtomicWriteStepForTesting({});
    EXPECT_TRUE(written);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(platform::readTextFile(path, kAny), "new");
    // After the rename, no temporary file remains for a sweep to find.
    EXPECT_TRUE(platform::removeInterruptedWrites(dir.path()).empty());
}

// A line about a file that cannot be read says what is there, links included, and says nothing
// of a path where nothing is.
TEST(Files, WhatCannotBeReadIsNamedAsWhatItIs) {
    TempDir dir;
    int n = 0;
    for (const OddFile& odd : oddFiles()) {
        SCOPED_TRACE(odd.kind);
        const std::string at = dir.file("odd" + std::to_string(++n));
        ASSERT_TRUE(odd.make(at));
        const auto failure = platform::readFileFailure(at, kAny);
        ASSERT_TRUE(failure);
        // The description is the kind of thing at the path, then the read's reason in parentheses.
        EXPECT_EQ(platform::describeUnreadable(at, failure->reason),
                  std::string(odd.kind) + " (" + failure->reason + ")");
    }
    dir.write("private", "text");
    ASSERT_EQ(chmod(dir.file("private").c_str(), 0), 0);
    {
        const FileModesHold modes;
        ASSERT_TRUE(modes.holds());
        EXPECT_EQ(platform::describeUnreadable(
                      dir.file("private"),
                      platform::readFileFailure(dir.file("private"), kAny)
                          .value_or(platform::ReadFailure{{}, "readable"})
                          .reason),
                  "a file (Permission denied)");
    }
    // When nothing is at the path there is nothing to describe, so the result is empty.
    EXPECT_EQ(platform::describeUnreadable(dir.file("none"), "No such file or directory"),
              std::nullopt);
    // Below a regular file there can be nothing either, so "Not a directory" also yields no
    // description.
    EXPECT_EQ(platform::describeUnreadable(dir.file("private/below"), "Not a directory"),
              std::nullopt);
}
