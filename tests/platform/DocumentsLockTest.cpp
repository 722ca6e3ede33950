// One running copy of the game per documents folder.

#include "platform/DocumentsLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "FileModesHold.h"
#include "OddFiles.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string inUse(const std::string& docs) {
    return "the documents folder " + docs + " is in use by another copy of the game";
}

}  // namespace

// The lock is per folder and per holder, taken without waiting, and goes with its holder.
TEST(DocumentsLock, OneHolderPerFolder) {
    TempDir dir;
    const std::string docs = dir.file("docs");
    {
        const platform::DocumentsLock first(docs);
        EXPECT_EQ(first.problem(), std::nullopt);
        EXPECT_TRUE(fs::is_directory(docs));
        const platform::DocumentsLock second(docs);
        EXPECT_EQ(second.problem(), inUse(docs));
        const platform::DocumentsLock other(dir.file("other"));
        EXPECT_EQ(other.problem(), std::nullopt);
    }
    const platform::DocumentsLock again(docs);
    EXPECT_EQ(again.problem(), std::nullopt);
}

// A copy killed while it holds the folder lets it go: the next copy takes it.
TEST(DocumentsLock, AKilledHolderLetsTheFolderGo) {
    TempDir dir;
    const std::string docs = dir.file("docs");
    int ready[2];
    int hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const platform::DocumentsLock lock(docs);
        const char held = lock.problem() ? 'n' : 'y';
        char wait = 0;
        if (write(ready[1], &held, 1) == 1) {
            (void)!read(hold[0], &wait, 1);  // until killed
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    {
        const platform::DocumentsLock whileHeld(docs);
        EXPECT_EQ(whileHeld.problem(), inUse(docs));
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(ready[0]);
    close(hold[1]);
    const platform::DocumentsLock after(docs);
    EXPECT_EQ(after.problem(), std::nullopt);
}

// A folder that cannot be made is refused, saying why. A folder that cannot be written is used
// without a lock file, unless it has one, which then holds as ever.
TEST(DocumentsLock, FoldersThatCannotBeLockedAreRefusedClearly) {
    TempDir dir;
    dir.write("file", "not a folder");
    const platform::DocumentsLock notAFolder(dir.file("file"));
    ASSERT_TRUE(notAFolder.problem());
    EXPECT_EQ(notAFolder.problem()->find("the documents folder " + dir.file("file") +
                                         " cannot be made: "),
              0u)
        << *notAFolder.problem();

    const std::string readOnly = dir.file("read-only");
    const std::string used = dir.file("used");
    fs::create_directories(readOnly);
    const platform::DocumentsLock holder(used);
    ASSERT_EQ(holder.problem(), std::nullopt);
    fs::permissions(used + "/.lock", fs::perms::owner_read);
    for (const std::string& docs : {readOnly, used}) {
        fs::permissions(docs, fs::perms::owner_read | fs::perms::owner_exec);
    }
    {
        const FileModesHold modes;
        ASSERT_TRUE(modes.holds());
        const platform::DocumentsLock unlocked(readOnly);
        EXPECT_EQ(unlocked.problem(), std::nullopt);
        const platform::DocumentsLock second(used);
        EXPECT_EQ(second.problem(), inUse(used));
    }
    for (const std::string& docs : {readOnly, used}) {
        fs::permissions(docs, fs::perms::owner_all);
    }
    EXPECT_FALSE(fs::exists(readOnly + "/.lock"));
}

// Whatever stands at the lock file's name that is no regular file (links are not followed) is
// refused and told as what it is.
TEST(DocumentsLock, AnOddLockFileIsToldAsWhatIsThere) {
    TempDir dir;
    std::vector<OddFile> kinds = oddFiles();
    kinds.push_back({"a link to a file", [&dir](const std::string& at) {
                         dir.write("file", "a file");
                         return ::symlink(dir.file("file").c_str(), at.c_str()) == 0;
                     }});
    kinds.push_back({"a link to a device", [](const std::string& at) {
                         return ::symlink("/dev/zero", at.c_str()) == 0;
                     }});
    // One that cannot be written is opened read-only, and refused the same.
    kinds.push_back(
        {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0444) == 0; }});
    int n = 0;
    for (const OddFile& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const std::string docs = dir.file("docs" + std::to_string(++n));
        fs::create_directories(docs);
        ASSERT_TRUE(kind.make(docs + "/.lock"));
        const std::string why = std::string(kind.kind).starts_with("a link")
                                    ? "a link is not followed"
                                    : "not a regular file";
        const FileModesHold modes;
        ASSERT_TRUE(modes.holds());
        const platform::DocumentsLock lock(docs);
        EXPECT_EQ(lock.problem(), "the documents folder " + docs + " cannot be locked: " + docs +
                                      "/.lock is " + kind.kind + " (" + why + ")");
    }
}
