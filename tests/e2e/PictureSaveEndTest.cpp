// A picture saved from the free drive's end screen, and the run ended on the frame after
// "Save Complete" shows: by kill -9 (the run is held on that frame, then killed) or by a quit.
// Either way the gallery copy (documents folder, named in the gallery index) and the photo
// album copy are both there, whole, and the next start keeps both. A copy that cannot be
// written makes the save a failed one, shown so, and keeps what was written (with a read-only
// documents folder, every earlier file stays as it was); a save cut short gets its album copy
// at start, once; an index damaged while the game runs is rebuilt at the next save.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameRun.h"
#include "HangGuard.h"
#include "SavedPictures.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/Jpeg.h"

namespace {

// A whole game run under a sanitizer takes minutes on a loaded machine: its waits only end a
// hung run.
constexpr auto kRunGuard = 2 * testing_wait::kHangGuard;

namespace fs = std::filesystem;

// Free drive: the engine start, the menu tab, "Finish"; on the end screen the menu tab again,
// "Save". The save runs a few frames after the pick; "Save Complete" (in English "Artwork
// saved!") shows on the frame of the save, then the gallery loads.
const std::string kScript =
    "40 down 240 160\n41 up 240 160\n"  // engine start
    "100 down 20 20\n101 up 20 20\n"    // menu tab
    "120 down 80 22\n121 up 80 22\n"    // Finish
    "160 down 20 20\n161 up 20 20\n"    // menu tab
    "180 down 80 22\n181 up 80 22\n";   // Save
const int kSaveCompleteFrame = 189;
const char* const kSaveComplete = "\tArtwork saved!\n";

std::vector<std::string> saveArgs(const TempDir& dir, const std::string& script, long frames) {
    return {"--headless",  "--fast",           "--frames", std::to_string(frames),
            "--bundle",    QORJ5_GAME_BUNDLE,  "--documents", dir.file("docs"),
            "--open",      "freedrive",        "--script", script};
}

std::optional<platform::Image> decode(const std::string& path) {
    const std::string jpeg = readAll(path);
    return platform::decodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(),
                                path);
}

// One picture in the gallery, named in its index, and its copy in the album: the same
// picture, upright in the album and turned a right angle in the gallery.
::testing::AssertionResult bothCopies(const std::string& docs, const std::string& album) {
    if (auto indexed = oneIndexedPicture(docs); !indexed)
        return indexed;
    const auto inAlbum = pictures(album);
    if (inAlbum.size() != 1)
        return ::testing::AssertionFailure() << inAlbum.size() << " pictures in " << album;
    const auto gallery = decode(docs + "/" + pictures(docs)[0]);
    const auto copy = decode(album + "/" + inAlbum[0]);
    if (!gallery || !copy)
        return ::testing::AssertionFailure() << "a copy does not decode";
    if (gallery->width != copy->height || gallery->height != copy->width)
        return ::testing::AssertionFailure()
               << "gallery " << gallery->width << "x" << gallery->height << ", album "
               << copy->width << "x" << copy->height;
    return ::testing::AssertionSuccess();
}

// The next start: the gallery opened on the same documents.
GameRun restart(const TempDir& dir) {
    return runGame({"--headless", "--fast", "--frames", "60", "--bundle", QORJ5_GAME_BUNDLE,
                    "--documents", dir.file("docs"), "--open", "gallery"});
}

// A small whole JPEG at that path.
void writePicture(const std::string& path) {
    platform::Image image(48, 32);
    const auto jpeg = platform::encodeJpeg(image, 90);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
}

// The stored language, as the options page leaves it.
void storeLanguage(const TempDir& dir, const std::string& lang) {
    dir.write("docs/RMS.txt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>RMS_LANG</key><string>" +
                  lang + "</string>\n</dict>\n</plist>\n");
}

// Runs the game with its output in a file, waits (bounded) until the output holds `line`,
// then kills it with SIGKILL. False, with the output, when the run ended or the wait ran out.
::testing::AssertionResult killWhenLogged(const std::vector<std::string>& args,
                                          const std::string& logPath, const std::string& line) {
    const pid_t pid = startGame(args, logPath);
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork failed";
    // Generous: a loaded machine under ASan takes well under a minute for these frames.
    if (auto seen = waitForLine(pid, logPath, line); !seen)
        return seen;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the run was not the one killed";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The run is held on the frame after "Save Complete" by its script (until a file nobody makes)
// and killed there.
TEST(PictureSaveEnd, KilledOnTheFrameAfterSaveCompleteKeepsBothCopies) {
    TempDir dir;
    TempDir pictures;
    ScopedEnv album("XDG_PICTURES_DIR", pictures.path());
    const std::string never = dir.file("never");
    dir.write("script.txt",
              kScript + std::to_string(kSaveCompleteFrame + 1) + " hold " + never + "\n");
    const std::string shown = dir.file("save-complete.png");
    auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
    for (const std::string& a :
         {std::string("--record-layout"), std::string("--capture"),
          std::to_string(kSaveCompleteFrame) + ":" + shown})
        args.push_back(a);

    ASSERT_TRUE(killWhenLogged(args, dir.file("run.log"), "holding until " + never));
    const std::string log = readAll(dir.file("run.log"));
    EXPECT_TRUE(inOrder(GameRun{0, log}, {"race: picture ", ".jpg saved", "captured " + shown}))
        << log;
    EXPECT_NE(readAll(shown + ".layout").find(kSaveComplete), std::string::npos)
        << readAll(shown + ".layout");
    EXPECT_TRUE(bothCopies(dir.file("docs"), pictures.file("QOR J5")));

    const GameRun next = restart(dir);
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(next.logged("did not finish")) << next.output;
    EXPECT_FALSE(next.logged("unreadable")) << next.output;
    EXPECT_TRUE(bothCopies(dir.file("docs"), pictures.file("QOR J5")));
}

// The quit on the frame after "Save Complete" ends the run the ordinary way.
TEST(PictureSaveEnd, QuitOnTheFrameAfterSaveCompleteKeepsBothCopies) {
    TempDir dir;
    ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);  // the album in the documents folder
    dir.write("script.txt", kScript + std::to_string(kSaveCompleteFrame + 1) + " quit\n");
    auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
    args.push_back("--capture");
    args.push_back(std::to_string(kSaveCompleteFrame) + ":" + dir.file("save-complete.png"));
    const GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"race: picture ", ".jpg saved", "captured "})) << run.output;
    EXPECT_NE(readAll(dir.file("save-complete.png.layout")).find(kSaveComplete),
              std::string::npos);
    EXPECT_TRUE(run.logged("game frames run: " + std::to_string(kSaveCompleteFrame + 1)))
        << run.output;
    EXPECT_TRUE(bothCopies(dir.file("docs"), dir.file("docs/Photo Album")));

    const GameRun next = restart(dir);
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(next.logged("did not finish")) << next.output;
    EXPECT_TRUE(bothCopies(dir.file("docs"), dir.file("docs/Photo Album")));
}

// A copy that cannot be written fails the save: the saved screen says so, in the player's
// language, and the copies that were written stay. The album folder and the index are made
// unwritable by what stands in their place (a file, a folder), which holds for any user.
TEST(PictureSaveEnd, AFailedCopyIsShownAsAFailedSaveAndTheRestIsKept) {
    struct Case {
        const char* what;
        const char* lang;
        const char* failed;  // the saved screen's text
        bool albumBlocked, indexBlocked;
        const char* said;
    };
    const Case cases[] = {
        {"album folder unwritable", "en", "\tSaving failed\n", true, false,
         "not copied to the photo album: save failed"},
        {"gallery index unwritable", "de", "\tSpeichern fehlgeschlagen\n", false, true,
         "not added to artworkMenu.xml: save failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir pictures;
        ScopedEnv album("XDG_PICTURES_DIR", pictures.path());
        fs::create_directories(dir.file("docs"));
        storeLanguage(dir, c.lang);
        if (c.albumBlocked)
            pictures.write("QOR J5", "a file where the album folder should be");
        if (c.indexBlocked)
            fs::create_directories(dir.file("docs/artworkMenu.xml"));
        dir.write("script.txt", kScript + std::to_string(kSaveCompleteFrame + 1) + " quit\n");
        auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
        args.push_back("--capture");
        args.push_back(std::to_string(kSaveCompleteFrame) + ":" + dir.file("saved.png"));
        const GameRun run = runGame(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(inOrder(run, {"race: picture ", c.said, "captured "})) << run.output;
        EXPECT_FALSE(run.logged(".jpg saved")) << run.output;
        const std::string layout = readAll(dir.file("saved.png.layout"));
        EXPECT_NE(layout.find(c.failed), std::string::npos) << layout;
        EXPECT_EQ(layout.find(kSaveComplete), std::string::npos) << layout;
        // The gallery copy is kept, and so is whichever other copy could be written.
        const auto docs = ::pictures(dir.file("docs"));
        ASSERT_EQ(docs.size(), 1u);
        if (c.albumBlocked) {
            EXPECT_TRUE(oneIndexedPicture(dir.file("docs")));
            EXPECT_TRUE(fs::is_regular_file(pictures.file("QOR J5")));
        } else {
            EXPECT_EQ(::pictures(pictures.file("QOR J5")), docs);
            EXPECT_TRUE(fs::is_directory(dir.file("docs/artworkMenu.xml")));
        }
    }
}

// With the documents folder read-only, the save fails and says so on the saved screen; nothing
// is indexed and the files already there are left as they were. The run's folder is closed to
// all but its owner (as a checkout in root's home) and the bundle is reached through it.
TEST(PictureSaveEnd, ReadOnlyDocumentsFailTheSaveAndKeepEarlierFiles) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all);
    ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);  // the album in the documents folder
    fs::create_directories(dir.file("docs"));
    fs::create_directory_symlink(QORJ5_GAME_BUNDLE, dir.file("bundle"));
    const std::string index = artworkIndexNaming("251224_101010");
    const std::string picture = "\xFF\xD8 an earlier picture";
    dir.write("docs/artworkMenu.xml", index);
    dir.write("docs/251224_101010.jpg", picture);
    dir.write("script.txt", kScript + std::to_string(kSaveCompleteFrame + 1) + " quit\n");
    fs::permissions(dir.file("docs"), fs::perms::owner_read | fs::perms::owner_exec);
    for (const char* f : {"docs/artworkMenu.xml", "docs/251224_101010.jpg"})
        fs::permissions(dir.file(f), fs::perms::owner_read);
    auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
    *(std::find(args.begin(), args.end(), "--bundle") + 1) = dir.file("bundle");
    args.push_back("--capture");
    args.push_back(std::to_string(kSaveCompleteFrame) + ":" + dir.file("saved.png"));
    const GameRun run = runGameWith(keepingFileModes(), args);
    fs::permissions(dir.file("docs"), fs::perms::owner_all);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"panel freedrive: state 6", "race: picture ",
                              ".jpg not written: save failed", "panel freedrive: state 7"}))
        << run.output;
    const std::string layout = readAll(dir.file("saved.png.layout"));
    EXPECT_NE(layout.find("\tSaving failed\n"), std::string::npos) << layout;
    EXPECT_EQ(layout.find(kSaveComplete), std::string::npos) << layout;
    EXPECT_EQ(pictures(dir.file("docs")), std::vector<std::string>{"251224_101010.jpg"});
    EXPECT_EQ(readAll(dir.file("docs/artworkMenu.xml")), index);
    EXPECT_EQ(readAll(dir.file("docs/251224_101010.jpg")), picture);
}

// A picture the index does not name is put in the gallery at start. When its save was cut short
// (its record is there, naming the album file) it gets that album copy, once: the next start
// finds the copy there. Without a record its save had finished, and the album is left alone.
TEST(PictureSaveEnd, APictureAdoptedAtStartGetsOneAlbumCopy) {
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "a save cut short" : "no record");
        TempDir dir;
        TempDir pictures;
        ScopedEnv album("XDG_PICTURES_DIR", pictures.path());
        fs::create_directories(dir.file("docs"));
        writePicture(dir.file("docs/251224_101010.jpg"));
        if (recorded)
            dir.write("docs/.251224_101010.jpg.saving",
                      "picture 251224_101010\nalbum " + pictures.file("QOR J5/251224_101010.jpg") +
                          "\n");
        const std::vector<std::string> copies =
            recorded ? std::vector<std::string>{"251224_101010.jpg"} : std::vector<std::string>{};
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "first start" : "second start");
            const GameRun run = restart(dir);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.logged("251224_101010.jpg copied to the photo album"),
                      recorded && start == 0)
                << run.output;
            EXPECT_TRUE(oneIndexedPicture(dir.file("docs")));
            EXPECT_EQ(::pictures(pictures.file("QOR J5")), copies);
            EXPECT_FALSE(fs::exists(dir.file("docs/.251224_101010.jpg.saving")));
        }
        if (!recorded)
            continue;
        // Upright in the album, as a save makes it: the gallery keeps artwork turned.
        const auto copy = decode(pictures.file("QOR J5/251224_101010.jpg"));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->width, 32);
        EXPECT_EQ(copy->height, 48);
    }
}

// The index damaged while the game runs (after the start's check) is found so by the next save,
// kept aside and rebuilt from the pictures at once: the gallery lists every picture.
TEST(PictureSaveEnd, AnIndexDamagedDuringTheRunIsRebuiltAtTheNextSave) {
    TempDir dir;
    ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);
    fs::create_directories(dir.file("docs"));
    const std::vector<std::string> earlier{"251224_101010", "251224_101011"};
    for (const auto& name : earlier)
        writePicture(dir.file("docs/" + name + ".jpg"));
    dir.write("docs/artworkMenu.xml", artworkIndexNaming(earlier));
    // The run is held on the end screen, before the save, until the index is damaged.
    const std::string release = dir.file("release");
    dir.write("script.txt", kScript + "170 hold " + release + "\n" +
                                std::to_string(kSaveCompleteFrame + 1) + " quit\n");
    auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
    for (const std::string& a :
         {std::string("--record-layout"), std::string("--capture"),
          std::to_string(kSaveCompleteFrame) + ":" + dir.file("saved.png")})
        args.push_back(a);
    const std::string logPath = dir.file("run.log");
    const pid_t pid = startGame(args, logPath);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForLine(pid, logPath, "holding until " + release));
    const std::string damage = "<Menu>\n\t<Title index=\"0\">\n\t\t<Titletext>Art";
    dir.write("docs/artworkMenu.xml", damage);
    dir.write("release", "");  // the run goes on
    const GameRun run = waitForEnd(pid, logPath);
    ASSERT_FALSE(run.hung) << "the run did not end:\n" << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"held until " + release, "found unreadable while adding",
                              "rebuilt from the pictures", ".jpg saved", "captured "}))
        << run.output;
    EXPECT_FALSE(run.logged("its save did not finish")) << run.output;
    EXPECT_NE(readAll(dir.file("saved.png.layout")).find(kSaveComplete), std::string::npos);
    EXPECT_EQ(readAll(dir.file("docs/artworkMenu.xml.bad")), damage);
    auto names = pictures(dir.file("docs"));
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    std::vector<std::string> listed;
    for (const auto& file : names)
        listed.push_back(file.substr(0, file.size() - 4));
    const std::string index = readAll(dir.file("docs/artworkMenu.xml"));
    std::string expected;
    for (const auto& name : listed)
        expected += ">" + name + "<";
    std::string found;
    for (std::size_t at = index.find("<Subtitlelevel1text>"); at != std::string::npos;
         at = index.find("<Subtitlelevel1text>", at + 1)) {
        const std::size_t from = at + std::string("<Subtitlelevel1text>").size();
        found += ">" + index.substr(from, index.find('<', from) - from) + "<";
    }
    EXPECT_EQ(found, expected) << index;
}

// A second copy of the game started on the documents folder of a running copy says so and ends
// with status 1 before it reads or writes anything there: the first copy's save record, its
// picture and a write under way stay as they are. Once the first copy is killed, the folder is
// free again.
TEST(PictureSaveEnd, ASecondCopyLeavesTheFolderOfARunningCopyAlone) {
    TempDir dir;
    ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);
    fs::create_directories(dir.file("docs"));
    storeLanguage(dir, "en");
    // The first copy is held on a frame by its script, until a file nobody makes.
    const std::string never = dir.file("never");
    dir.write("hold.txt", "20 hold " + never + "\n");
    const std::string logPath = dir.file("first.log");
    const pid_t first =
        startGame({"--headless", "--fast", "--frames", "100", "--bundle", QORJ5_GAME_BUNDLE,
                   "--documents", dir.file("docs"), "--open", "gallery", "--script",
                   dir.file("hold.txt")},
                  logPath);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitForLine(first, logPath, "holding until " + never));

    // What the first copy's save has written so far, and a write of it under way.
    writePicture(dir.file("docs/251224_101010.jpg"));
    dir.write("docs/.251224_101010.jpg.saving",
              "picture 251224_101010\nalbum " + dir.file("docs/Photo Album/251224_101010.jpg") +
                  "\n");
    dir.write("docs/RMS.txt.tmp-AbCdEf", "half a store");
    const auto folder = [&dir] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.file("docs"))) {
            const auto time = fs::last_write_time(entry.path()).time_since_epoch().count();
            files.emplace_back(entry.path().string(),
                               readAll(entry.path().string()) + "@" + std::to_string(time));
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = folder();

    const GameRun second = restart(dir);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_TRUE(second.logged("the documents folder " + dir.file("docs") +
                              " is in use by another copy of the game"))
        << second.output;
    EXPECT_FALSE(second.logged("game frames run")) << second.output;
    EXPECT_EQ(folder(), before);

    kill(first, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    const GameRun next = restart(dir);
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(next.logged("251224_101010.jpg added to the gallery: its save did not finish"))
        << next.output;
    EXPECT_FALSE(fs::exists(dir.file("docs/RMS.txt.tmp-AbCdEf")));
}
