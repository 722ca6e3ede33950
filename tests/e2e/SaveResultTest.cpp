// A picture save's result stays on screen long enough to read, 40 frames of the game's clock
// (2 s), in English and German, for every kind of save: free driving, art driving, the colour
// mode (the gallery then opens) and the configurator's car picture (its screen stays). A tap on
// the saved screen opens the gallery sooner; a failed save is shown as long.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GameRun.h"
#include "SavedPictures.h"
#include "TempDir.h"
#include "layout/LayoutCheck.h"

namespace {

namespace fs = std::filesystem;

const int kResultFrames = 40;

struct Save {
    const char* what;
    const char* open;
    std::string script;
    int first;             // the frame the result first shows
    const char* said;      // the save's log line
    const char* shown[2];  // the result, in English and German
    bool leaves = true;    // the gallery opens after it
    int holdAt = 0;        // a frame held until the save (on a worker) has been logged
    // Frames the result may start late: the worker raises its done flag just after its log
    // line, so the frame that finds it may come later; two frames are many times that gap.
    int slack = 0;
};

const Save kSaves[] = {
    {"free driving",
     "freedrive",
     "40 down 240 160\n41 up 240 160\n"  // engine start
     "100 down 20 20\n101 up 20 20\n"    // menu tab
     "120 down 80 22\n121 up 80 22\n"    // Finish
     "160 down 20 20\n161 up 20 20\n"    // menu tab
     "180 down 80 22\n181 up 80 22\n",   // Save
     189,
     ".jpg saved",
     {"Artwork saved!", "Kunstwerk gespeichert!"}},
    {"art driving",
     "artworkdrive",
     "40 down 240 160\n41 up 240 160\n"  // engine start
     "100 down 20 20\n101 up 20 20\n"    // menu tab
     "120 down 80 110\n121 up 80 110\n"  // Exit
     "160 down 80 22\n161 up 80 22\n"    // Yes: the end screen
     "200 down 20 20\n201 up 20 20\n"    // menu tab
     "220 down 80 22\n221 up 80 22\n",   // Save
     229,
     ".jpg saved",
     {"Artwork saved!", "Kunstwerk gespeichert!"}},
    {"colour mode",
     "color:2",
     "79 down 240 160\n80 up 240 160\n"    // the objective popup fades out
     "110 down 240 160\n111 up 240 160\n"  // engine start
     "160 down 20 20\n161 up 20 20\n"      // menu tab
     "180 down 80 110\n181 up 80 110\n"    // Exit
     "220 down 80 22\n221 up 80 22\n"      // Yes: the end screen
     "260 down 20 20\n261 up 20 20\n"      // menu tab
     "280 down 80 22\n281 up 80 22\n",     // Save
     290,
     "colour: picture ",
     {"Artwork saved!", "Kunstwerk gespeichert!"},
     true,
     289,  // the frame the save's worker starts on
     2},
    {"configurator picture",
     "customize",
     "40 down 80 154\n41 up 80 154\n",  // Photo
     48,
     "configurator: captured carImage1.jpg",
     {"Picture saved to the gallery!", "Foto in der Galerie gespeichert!"},
     false},
};

struct Shots {
    TempDir dir;
    std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../save-result-shots";

    std::string path(const std::string& name, const std::string& lang) const {
        return shots + "/" + name + "-" + lang + ".png";
    }
    bool shows(const std::string& name, const std::string& lang, const std::string& text) const {
        return readAll(path(name, lang) + ".layout").find("\t" + text + "\n") != std::string::npos;
    }
};

// One run in a language with its album in a folder of its own. With a hold frame the run stops
// there (the script holds it until a file is made) until the save's log line is out, so the
// result's first frame does not depend on how soon the save's worker is done.
GameRun run(const Shots& s, const Save& save, const std::string& lang, const std::string& script,
            const std::vector<std::pair<int, std::string>>& captures, int frames) {
    fs::create_directories(s.shots);
    fs::create_directories(s.dir.file("docs"));
    fs::create_directories(s.dir.file("album"));
    s.dir.write("docs/RMS.txt",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                "<key>RMS_LANG</key><string>" +
                    lang + "</string>\n</dict>\n</plist>\n");
    const std::string release = s.dir.file("release");
    s.dir.write("script.txt", save.holdAt > 0 ? script + std::to_string(save.holdAt) + " hold " +
                                                    release + "\n"
                                              : script);
    std::vector<std::string> args = {"--headless",
                                     "--fast",
                                     "--frames",
                                     std::to_string(frames),
                                     "--bundle",
                                     QORJ5_GAME_BUNDLE,
                                     "--documents",
                                     s.dir.file("docs"),
                                     "--open",
                                     save.open,
                                     "--script",
                                     s.dir.file("script.txt"),
                                     "--record-layout"};
    std::vector<std::string> pngs;
    for (const auto& [frame, name] : captures) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + s.path(name, lang));
        pngs.push_back(s.path(name, lang));
    }
    const std::string log = s.dir.file("run.log");
    const pid_t pid = startGame(args, log, {"XDG_PICTURES_DIR=" + s.dir.file("album")});
    if (pid < 0)
        return {};
    if (save.holdAt > 0) {
        const testing::AssertionResult saved = waitForLine(pid, log, save.said);
        EXPECT_TRUE(saved);
        if (saved) {
            s.dir.write("release", "");  // the run goes on
        }
    }
    GameRun result = waitForEnd(pid, log);
    checkCaptures(pngs);
    return result;
}

// Captures on the frame before the result, its first, one in the middle, its last, and a few
// frames after: the result shows on every frame of its 40, in both languages, and is gone after
// them.
void staysReadable(const Save& save) {
    const char* const languages[] = {"en", "de"};
    for (int l = 0; l < 2; ++l) {
        const std::string lang = languages[l];
        SCOPED_TRACE(std::string(save.what) + ", " + lang);
        Shots s;
        const std::string base = std::string(save.open).substr(0, 5);
        auto name = [&base](const char* when, int k) {
            return base + "-" + when + std::to_string(k);
        };
        std::vector<std::pair<int, std::string>> captures = {
            {save.first - 1, base + "-before"},
            {save.first + save.slack + kResultFrames / 2, base + "-middle"},
            {save.first + save.slack + kResultFrames + 4, base + "-after"}};
        for (int k = 0; k <= save.slack; ++k) {
            captures.push_back({save.first + k, name("first", k)});
            captures.push_back({save.first + k + kResultFrames - 1, name("last", k)});
        }
        const GameRun r =
            run(s, save, lang, save.script, captures, save.first + save.slack + kResultFrames + 10);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(r.logged("save failed")) << r.output;
        const std::string text = save.shown[l];
        int start = 0;
        while (start <= save.slack && !s.shows(name("first", start), lang, text))
            ++start;
        ASSERT_LE(start, save.slack) << "no result on frame " << save.first;
        EXPECT_FALSE(s.shows(base + "-before", lang, text));
        EXPECT_TRUE(s.shows(base + "-middle", lang, text));
        EXPECT_TRUE(s.shows(name("last", start), lang, text));
        EXPECT_FALSE(s.shows(base + "-after", lang, text));
        if (save.leaves)
            EXPECT_TRUE(inOrder(r, {save.said, "gallery: 1 artworks"})) << r.output;
        else
            EXPECT_FALSE(r.logged("gallery: ")) << r.output;
    }
}

}  // namespace

TEST(SaveResult, FreeDrivingShowsItsResultForItsTime) {
    staysReadable(kSaves[0]);
}
TEST(SaveResult, ArtDrivingShowsItsResultForItsTime) {
    staysReadable(kSaves[1]);
}
TEST(SaveResult, ColourModeShowsItsResultForItsTime) {
    staysReadable(kSaves[2]);
}
TEST(SaveResult, ConfiguratorPictureShowsItsResultForItsTime) {
    staysReadable(kSaves[3]);
}

// A tap on the scene during the configurator's result slides the menu away and the camera
// closes in on the car: the result still reads over it.
TEST(SaveResult, TheConfiguratorResultReadsOverTheCarOnceTheMenuHides) {
    const Save& photo = kSaves[3];
    const char* const languages[] = {"en", "de"};
    for (int l = 0; l < 2; ++l) {
        const std::string lang = languages[l];
        SCOPED_TRACE(lang);
        Shots s;
        const GameRun r = run(s, photo, lang, photo.script + "52 down 330 200\n53 up 330 200\n",
                              {{75, "configurator-zoomed"}}, 80);
        ASSERT_EQ(r.status, 0) << r.output;
        int shown = 0;
        for (const layout::Text& t :
             layout::parseFile(s.path("configurator-zoomed", lang) + ".layout").texts) {
            if (t.text == photo.shown[l]) {
                ++shown;
                EXPECT_GE(layout::textContrast(t), 4.5f);
            }
        }
        EXPECT_EQ(shown, 1);
    }
}

// A tap on the saved screen opens the gallery at once; a failed save (the gallery index cannot
// be written: a folder stands in its place) shows its result as long as a good one.
TEST(SaveResult, ATapOpensTheGallerySoonerAndAFailureShowsAsLong) {
    const Save& free = kSaves[0];
    const int last = free.first + kResultFrames - 1;
    {
        SCOPED_TRACE("tap");
        Shots s;
        const std::string tap = std::to_string(free.first + 5);
        const GameRun r =
            run(s, free, "en", free.script + tap + " down 240 160\n" + tap + " up 240 160\n",
                {{free.first + 4, "tap-before"}, {free.first + 10, "tap-after"}}, last);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(s.shows("tap-before", "en", free.shown[0]));
        EXPECT_FALSE(s.shows("tap-after", "en", free.shown[0]));
        EXPECT_TRUE(inOrder(r, {free.said, "gallery: 1 artworks"})) << r.output;
    }
    {
        SCOPED_TRACE("failed");
        Shots s;
        fs::create_directories(s.dir.file("docs/artworkMenu.xml"));
        const GameRun r =
            run(s, free, "de", free.script,
                {{free.first, "failed-first"}, {last, "failed-last"}, {last + 5, "failed-after"}},
                last + 10);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(r.logged("not added to artworkMenu.xml: save failed")) << r.output;
        for (const char* shot : {"failed-first", "failed-last"})
            EXPECT_TRUE(s.shows(shot, "de", "Speichern fehlgeschlagen")) << shot;
        EXPECT_FALSE(s.shows("failed-after", "de", "Speichern fehlgeschlagen"));
        EXPECT_TRUE(inOrder(r, {"save failed", "gallery: "})) << r.output;
    }
}
