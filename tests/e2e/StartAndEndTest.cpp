// Start-up checks of the command line's files, leftovers of interrupted saves, and how runs end:
// exactly the asked frames, promptly on quit, the same every time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <regex>
#include <sstream>

#include "GameRun.h"
#include "OddFiles.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace fs = std::filesystem;

namespace {

// What is at a path, without following a link: its kind, mode, and a link's target or a
// file's bytes.
std::string look(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    std::string seen = std::to_string(info.st_mode) + " ";
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        seen.append(target, n > 0 ? std::size_t(n) : 0);
    } else if (S_ISREG(info.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        seen.append(std::istreambuf_iterator<char>(in), {});
    }
    return seen;
}

// The log without time prefixes and with object addresses blanked.
std::vector<std::string> logLines(const std::string& output) {
    static const std::regex time(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\]: )");
    static const std::regex address("0x[0-9a-f]+");
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(std::regex_replace(std::regex_replace(line, time, ""), address, "0x?"));
    }
    return lines;
}

constexpr std::uint64_t kHundredGB = 100ull << 30;

// A file of that size that takes no disk.
void makeSparse(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

// The game's bundle at `dir`, each entry a link to the built one's, so that a test can put
// something else in place of a few.
void linkBundle(const std::string& dir) {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(QORJ5_GAME_BUNDLE)) {
        const std::string name = entry.path().filename().string();
        if (name == "en" || name == "de") {
            fs::create_directories(dir + "/" + name);
            for (const auto& inner : fs::directory_iterator(entry.path())) {
                fs::create_symlink(inner.path(),
                                   dir + "/" + name + "/" + inner.path().filename().string());
            }
        } else {
            fs::create_symlink(entry.path(), dir + "/" + name);
        }
    }
}

std::string tooLarge(std::uint64_t size, const platform::ReadBound& bound) {
    return std::to_string(size) + " bytes, larger than the " + std::to_string(bound.maxBytes) +
           " " + bound.kind + " may be";
}

}  // namespace

TEST(StartAndEnd, UnusableFilesOnTheCommandLineEndTheRunWithAClearMessage) {
    TempDir dir;
    dir.write("plain", "x");
    dir.write("quit.txt", "1 quit\n");
    fs::create_directories(dir.file("folder.txt"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);  // nobody reads it
    makeSparse(dir.file("over.txt"), platform::bounds::kScript.maxBytes + 1);
    makeSparse(dir.file("sparse.txt"), kHundredGB);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
        std::string kept = {};  // a path left as it was (none: empty)
        bool usage = false;     // refused as the command line is read: the usage follows
    };
    std::vector<Case> cases = {
        {{"--bundle", dir.file("none")}, 1, "the bundle folder " + dir.file("none") + " cannot be read"},
        {{"--bundle", dir.file("plain")}, 1, "the bundle folder " + dir.file("plain") + " cannot be read: not a folder"},
        {{"--script", dir.file("folder.txt")}, 2, "cannot read the script " + dir.file("folder.txt") + ": a folder"},
        {{"--frames", "5", "--capture", "6:" + dir.file("a.png")}, 2, "the run ends after frame 5"},
        {{"--capture", "3:" + dir.file("no/such/a.png")}, 2, "capture " + dir.file("no/such/a.png") + " cannot be written"},
        {{"--capture", "3:" + dir.file("folder.txt")}, 2, "it is a folder"},
        {{"--capture", "0:" + dir.file("a.png")}, 2, "frames count from 1", {}, true},
        {{"--script", dir.file("fifo")}, 2, "cannot read the script " + dir.file("fifo") + ": not a regular file"},
        {{"--script", dir.file("over.txt")}, 2, "cannot read the script " + dir.file("over.txt") + ": " + tooLarge(platform::bounds::kScript.maxBytes + 1, platform::bounds::kScript)},
        {{"--script", dir.file("sparse.txt")}, 2, "cannot read the script " + dir.file("sparse.txt") + ": " + tooLarge(kHundredGB, platform::bounds::kScript)},
        {{"--audio-levels", dir.file("fifo")}, 2, "audio levels file " + dir.file("fifo") + " cannot be written"},
        // Options out of their form, read before anything is made.
        {{"--bundle", ""}, 2, "qorj5: --bundle takes a path, not ''", {}, true},
        {{"--documents", dir.file("other")}, 2, "qorj5: --documents is given twice", {}, true},
        {{"--frames", "1000000001"}, 2, "qorj5: --frames takes a whole number from 0 to 1000000000", {}, true},
        {{"--score-server", "http://[::1"}, 2, "qorj5: --score-server: expected an http(s) address, got 'http://[::1'", {}, true},
        {{"--open", ""}, 2, "qorj5: --open takes EVENT[:N], not ''", {}, true},
        {{"--help"}, 0, "usage: qorj5 [--headless]"},
    };
    // Every output the command line names, at every place that is no file to write: nothing is
    // opened there, waited on or replaced. The FIFO a link leads to has a reader (this test),
    // which gets nothing.
    ASSERT_EQ(mkfifo(dir.file("read.fifo").c_str(), 0644), 0);
    const int reader = ::open(dir.file("read.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Output {
        const char* what;
        const char* name;  // the output's file in its row's folder
        std::vector<std::string> (*args)(const std::string& path);
    };
    const Output outputs[] = {
        {"capture", "shot.png", [](const std::string& p) -> std::vector<std::string> {
             return {"--frames", "3", "--capture", "2:" + p};
         }},
        {"layout record", "shot.png.layout", [](const std::string& p) -> std::vector<std::string> {
             return {"--frames", "3", "--capture", "2:" + p.substr(0, p.size() - 7)};  // runGame records layouts
         }},
        {"audio levels file", "levels.txt", [](const std::string& p) -> std::vector<std::string> {
             return {"--frames", "3", "--audio-levels", p};
         }},
    };
    struct Place {
        const char* name;
        // Makes the odd thing at the path; the reason the line gives.
        std::string (*make)(const TempDir& dir, const std::string& path);
    };
    const Place places[] = {
        {"fifo", [](const TempDir&, const std::string& p) {
             EXPECT_EQ(mkfifo(p.c_str(), 0644), 0);
             return std::string("it is a FIFO");
         }},
        {"socket", [](const TempDir&, const std::string& p) {
             EXPECT_TRUE(makeSocketAt(p));
             return std::string("it is a socket");
         }},
        {"folder", [](const TempDir&, const std::string& p) {
             EXPECT_TRUE(fs::create_directory(p));
             return std::string("it is a folder");
         }},
        {"dangling-link", [](const TempDir&, const std::string& p) {
             EXPECT_EQ(symlink("nothing-here", p.c_str()), 0);
             return std::string("it is a link to nothing");
         }},
        {"link-loop", [](const TempDir&, const std::string& p) {
             EXPECT_EQ(symlink(p.c_str(), p.c_str()), 0);
             return std::string("it is a loop of links");
         }},
        {"link-to-fifo", [](const TempDir& d, const std::string& p) {
             EXPECT_EQ(symlink(d.file("read.fifo").c_str(), p.c_str()), 0);
             return std::string("it is a FIFO");
         }},
        {"unwritable-file", [](const TempDir&, const std::string& p) {
             std::ofstream(p) << "kept";
             EXPECT_EQ(chmod(p.c_str(), 0444), 0);
             return std::string("Permission denied");
         }},
        {"unwritable-folder", [](const TempDir&, const std::string& p) {
             const std::string folder = fs::path(p).parent_path().string();
             EXPECT_EQ(chmod(folder.c_str(), 0555), 0);
             return "its folder " + folder + ": Permission denied";
         }},
    };
    for (const Output& output : outputs) {
        for (const Place& place : places) {
            const std::string row = std::string(place.name) + "-" + std::to_string(&output - outputs);
            fs::create_directories(dir.file(row));
            const std::string path = dir.file(row + "/" + output.name);
            const std::string why = place.make(dir, path);
            // A layout record's folder is its capture's, told first.
            const bool captureFirst = std::string(place.name) == "unwritable-folder" &&
                                      std::string(output.what) == "layout record";
            const std::string told =
                captureFirst ? "capture " + path.substr(0, path.size() - 7)
                             : std::string(output.what) + " " + path;
            cases.push_back({output.args(path), 2, told + " cannot be written: " + why, path});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"--headless", "--fast", "--documents", dir.file("docs")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string before = look(c.kept);
        // Read-only files and folders are read-only to the game, also when the test runs as root.
        GameRun run = runGameWith(keepingFileModes(), args);
        EXPECT_FALSE(run.hung) << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(run.logged(c.message)) << run.output;
        EXPECT_FALSE(run.logged("game frames run")) << run.output;
        EXPECT_EQ(run.logged("\nusage: qorj5 "), c.usage) << run.output;
        if (!c.kept.empty()) {
            EXPECT_EQ(look(c.kept), before);
        }
        EXPECT_FALSE(fs::exists(dir.file("docs"))) << "the documents folder was made";
        EXPECT_FALSE(fs::exists(dir.file("other")));
    }
    char got[64];
    EXPECT_LE(::read(reader, got, sizeof got), 0) << "written through the FIFO";
    ::close(reader);
    EXPECT_FALSE(fs::exists(dir.file("a.png")));
}

// An output swapped during the run (after the start's check) for a folder or a FIFO is told
// when it is written, and the run ends with status 2: nothing waits or goes through the FIFO.
TEST(StartAndEnd, AnOutputSwappedDuringTheRunIsToldAndEndsTheRunWithStatus2) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the output's own options, for PATH
        bool folder;                    // swapped for a folder, else for a FIFO
        std::string line;               // what is told, before PATH
    } cases[] = {
        {"shot.png", {"--capture", "3:PATH"}, true, "capture of frame 3 to "},
        {"shot.png.layout", {"--record-layout", "--capture", "3:PNG"}, false,
         "layout record of frame 3 to "},
        {"levels.txt", {"--audio-levels", "PATH"}, false, "audio levels file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.name);
        const std::string release = dir.file("release");
        dir.write("script.txt", "2 hold " + release + "\n");
        std::vector<std::string> args{"--headless", "--fast", "--frames", "6", "--bundle",
                                      QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"),
                                      "--script", dir.file("script.txt")};
        for (std::string arg : c.args) {
            if (const auto at = arg.find("PATH"); at != std::string::npos) {
                arg.replace(at, 4, path);
            } else if (const auto png = arg.find("PNG"); png != std::string::npos) {
                arg.replace(png, 3, dir.file("shot.png"));
            }
            args.push_back(arg);
        }
        const pid_t pid = startGame(args, dir.file("run.log"));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForLine(pid, dir.file("run.log"), "holding until " + release));
        fs::remove(path);
        if (c.folder) {
            ASSERT_TRUE(fs::create_directory(path));
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);  // nobody reads it
        }
        dir.write("release", "");
        const GameRun run = waitForEnd(pid, dir.file("run.log"));
        EXPECT_FALSE(run.hung) << run.output;
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(run.logged(c.line + path)) << run.output;
        EXPECT_TRUE(run.logged(c.folder ? "it is a folder" : "it is a FIFO")) << run.output;
        EXPECT_FALSE(run.logged("game frames run: 6")) << run.output;
    }
}

TEST(StartAndEnd, ACaptureThatCannotBeWrittenEndsTheRunWithAnError) {
    // /proc takes no new files: refused at start when the check can see it, else at the frame.
    TempDir dir;
    const std::string target = "/proc/qorj5-capture-test.png";
    GameRun run = runGame({"--headless", "--fast", "--frames", "40", "--documents", dir.file("docs"),
                           "--capture", "3:" + target});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(run.logged("capture of frame 3 to " + target + " failed") ||
                run.logged("capture " + target + " cannot be written"))
        << run.output;
    EXPECT_FALSE(run.logged("game frames run: 40")) << run.output;
}

TEST(StartAndEnd, LeftoversOfInterruptedSavesAreRemovedAtStart) {
    TempDir dir;
    fs::create_directories(dir.file("docs"));
    dir.write("docs/RMS.txt.tmp-Ab12Cd", "<plist>half a store");
    dir.write("docs/artworkMenu.xml.tmp-XyZ789", "<Menu>half an index");
    dir.write("docs/notes.tmp-1", "not ours");
    dir.write("docs/RMS.txt.tmp-Ab12Cd.keep", "not ours either");
    GameRun run = runGame({"--headless", "--fast", "--frames", "1", "--documents", dir.file("docs")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(dir.file("docs/RMS.txt.tmp-Ab12Cd")));
    EXPECT_FALSE(fs::exists(dir.file("docs/artworkMenu.xml.tmp-XyZ789")));
    EXPECT_TRUE(fs::exists(dir.file("docs/notes.tmp-1")));
    EXPECT_TRUE(fs::exists(dir.file("docs/RMS.txt.tmp-Ab12Cd.keep")));
    EXPECT_TRUE(run.logged("removed RMS.txt.tmp-Ab12Cd, left by an interrupted save"));
    EXPECT_TRUE(run.logged("removed artworkMenu.xml.tmp-XyZ789"));
}

// A FIFO where the game reads a file of the documents folder is told as any other odd file: no
// open waits for a writer. The store and the gallery index are then left alone and the run goes
// on; a save record or the picture it names is done with as damaged; a lock file that cannot be
// written ends the run as one that cannot be locked.
TEST(StartAndEnd, AFifoInTheDocumentsFolderIsToldAndWaitsForNothing) {
    const std::string picture = ".251224_101010.jpg.saving";
    struct Case {
        const char* fifo;
        int status;
        std::string line;
    } cases[] = {
        {"RMS.txt", 0, "RMS.txt cannot be opened (not a regular file)"},
        {"artworkMenu.xml", 0, "artworkMenu.xml cannot be opened (not a regular file)"},
        {picture.c_str(), 0, picture + " is damaged: it cannot be read (not a regular file)"},
        {"251224_101010.jpg", 0, "251224_101010.jpg is not a whole picture"},
        {".lock", 1, "/.lock is a FIFO (not a regular file); this copy of the game ends"},
        {"social-session", 0, "social-session cannot be read: it is a FIFO (not a regular file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        TempDir dir;
        ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);
        fs::create_directories(dir.file("docs"));
        if (std::string(c.fifo) == "251224_101010.jpg") {
            dir.write("docs/" + picture, "picture 251224_101010\nalbum \n");
        }
        // Read-only: the lock file is then opened for reading, as for a player who cannot write it.
        ASSERT_EQ(mkfifo(dir.file(std::string("docs/") + c.fifo).c_str(), 0444), 0);
        const GameRun run =
            runGameWith(keepingFileModes(), {"--headless", "--fast", "--frames", "60", "--bundle",
                                             QORJ5_GAME_BUNDLE, "--documents", dir.file("docs")});
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(run.logged(c.line)) << run.output;
        EXPECT_EQ(run.logged("game frames run: 60"), c.status == 0) << run.output;
    }
}

// Files far larger than their kind, at the documents files and bundle files a start reads: each
// is refused at once by its size with a line naming it and the bound, and the run goes on as for
// a damaged or missing file (one byte over, and 100 GB of sparse file that a read would never end).
TEST(StartAndEnd, FilesLargerThanTheirKindAreRefusedAtOnceAndTheRunGoesOn) {
    namespace bounds = platform::bounds;
    struct Row {
        std::string file;  // under the test's folder
        const platform::ReadBound& bound;
        std::string line;  // what the line says before the size
    } rows[] = {
        {"docs/RMS.txt", bounds::kRecordStore, "RMS.txt is damaged ("},
        {"docs/.251224_101010.jpg.saving", bounds::kSavingRecord,
         ".251224_101010.jpg.saving is damaged: it cannot be read ("},
        {"docs/social-session", bounds::kSocialSession,
         "social-session cannot be read: it is a file ("},
        {"bundle/font.xml", bounds::kFontXml, "font.xml is not read: "},
        {"bundle/Info.plist", bounds::kInfoPlist, "Info.plist is not read: "},
        {"bundle/PNGpackinglist.txt", bounds::kPackingList, "PNGpackinglist.txt is not read: "},
        {"bundle/en/Localizable.strings", bounds::kStringsTable,
         "Localizable.strings: cannot be read ("},
        {"bundle/QOR_menu.anu", bounds::kSpriteFile, "\"QOR_menu.anu\": cannot be read ("},
        {"bundle/backgroundMusic.xml", bounds::kXmlFile, "backgroundMusic.xml is not read: "},
        {"bundle/j5_logo_opening.m4v", bounds::kFilm, "j5_logo_opening.m4v ("},
    };
    for (const std::uint64_t over : {std::uint64_t{1}, kHundredGB}) {
        SCOPED_TRACE(over);
        TempDir dir;
        ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);
        fs::create_directories(dir.file("docs"));
        linkBundle(dir.file("bundle"));
        for (const Row& row : rows) {
            fs::remove(dir.file(row.file));
            makeSparse(dir.file(row.file), over == 1 ? row.bound.maxBytes + 1 : over);
        }
        dir.write("tap.txt", "80 down 240 160\n81 up 240 160\n");  // tap to start: the first film
        const GameRun run =
            runGame({"--headless", "--fast", "--frames", "100", "--bundle", dir.file("bundle"),
                     "--documents", dir.file("docs"), "--script", dir.file("tap.txt")});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("game frames run: 100")) << run.output;
        for (const Row& row : rows) {
            const std::uint64_t size = over == 1 ? row.bound.maxBytes + 1 : over;
            EXPECT_TRUE(run.logged(row.line + tooLarge(size, row.bound))) << row.file << "\n"
                                                                          << run.output;
        }
        // The store was set aside as a damaged one.
        EXPECT_TRUE(fs::exists(dir.file("docs/RMS.txt.bad")));
    }
}

// Something other than a file at a bundle file's name is told, with what it is, and the start
// goes on as without that file.
TEST(StartAndEnd, OddBundleFilesAreToldAsWhatTheyAre) {
    const char* const files[] = {"font.xml",
                                 "Info.plist",
                                 "PNGpackinglist.txt",
                                 "en/Localizable.strings",
                                 "QOR_menu.anu",
                                 "backgroundMusic.xml",
                                 "RMS.txt"};
    struct Kind {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string why;
    } kinds[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "a FIFO, not a file"},
        {"folder", [](const std::string& path) { fs::create_directories(path); },
         "a folder, not a file"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        linkBundle(dir.file("bundle"));
        for (const char* file : files) {
            fs::remove(dir.file(std::string("bundle/") + file));
            kind.make(dir.file(std::string("bundle/") + file));
        }
        const GameRun run = runGame({"--headless", "--fast", "--frames", "60", "--bundle",
                                     dir.file("bundle"), "--documents", dir.file("docs")});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("game frames run: 60")) << run.output;
        for (const char* file : files) {
            EXPECT_TRUE(run.logged("bundle file " + dir.file(std::string("bundle/") + file) +
                                   " cannot be used: " + kind.why))
                << file << "\n"
                << run.output;
        }
    }
}

TEST(StartAndEnd, FrameLimitRunsExactlyThatManyGameFramesAndDrawsTheLast) {
    // Real time, where the count used to drift at the end: seven frames run and the seventh is
    // drawn and captured.
    TempDir dir;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string shot = dir.file("last" + std::to_string(attempt) + ".png");
        GameRun run = runGame({"--headless", "--frames", "7", "--documents", dir.file("docs"),
                               "--capture", "7:" + shot});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("game frames run: 7\n")) << run.output;
        EXPECT_TRUE(run.logged("captured " + shot)) << run.output;
        EXPECT_TRUE(fs::exists(shot));
    }
}

TEST(StartAndEnd, QuitDuringLoadingEndsPromptly) {
    // Quit at each of the first frames, while panels load and GL panels may wait for their
    // surface, which a closed main queue would never make.
    TempDir dir;
    for (int frame : {1, 3, 8, 18, 19, 20, 21, 22}) {
        dir.write("quit.txt", std::to_string(frame) + " quit\n");
        GameRun run = runGame({"--headless", "--fast", "--script", dir.file("quit.txt"),
                               "--documents", dir.file("docs")});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("game frames run: " + std::to_string(frame) + "\n")) << run.output;
        // A quit that waited out a surface time-out leaves this line.
        EXPECT_FALSE(run.logged("not ready after")) << run.output;
    }
}

TEST(StartAndEnd, TheSameScriptTwiceGivesTheSameLogAndFrames) {
    TempDir dir;
    dir.write("input.txt", "30 down 20 20\n31 up 20 20\n45 tilt 0.1 0.2 -0.9\n");
    GameRun runs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        runs[i] = runGame({"--headless", "--fast", "--frames", "60", "--documents", dir.file("docs" + n),
                           "--script", dir.file("input.txt"), "--capture", "10:" + dir.file("a" + n + ".png"),
                           "--capture", "60:" + dir.file("b" + n + ".png")});
        ASSERT_EQ(runs[i].status, 0) << runs[i].output;
    }
    auto first = logLines(runs[0].output);
    auto second = logLines(runs[1].output);
    // Paths of the two runs differ by their index only.
    for (auto& line : second) {
        line = std::regex_replace(line, std::regex("(docs|a|b)1"), "$010");
    }
    EXPECT_EQ(first, second);
    for (const char* name : {"a", "b"}) {
        auto one = platform::readFile(dir.file(std::string(name) + "0.png"),
                                      platform::bounds::kBundleFile);
        auto two = platform::readFile(dir.file(std::string(name) + "1.png"),
                                      platform::bounds::kBundleFile);
        ASSERT_TRUE(one && two);
        EXPECT_TRUE(*one == *two) << name;
    }
}
