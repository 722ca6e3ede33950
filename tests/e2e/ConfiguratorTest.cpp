// The configurator from its screen event on: the paint list scrolled to Ocean Blue, the Turbine
// wheels, the roof opened, a drag that spins the turntable, a capture into the gallery, then
// "Drive": art driving starts with the stored car. With a read-only documents folder the
// capture fails, says so and indexes nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

namespace {

namespace fs = std::filesystem;

// Menu bar titles sit 44 points apart from y 22; an open list shows its items below the title.
const std::string kScript =
    "40 down 80 66\n41 up 80 66\n"  // Paint
    "55 down 80 280\n56 move 80 250\n57 move 80 200\n58 move 80 150\n59 move 80 120\n"
    "60 up 80 120\n"                    // scroll the paints
    "85 down 80 207\n86 up 80 207\n"    // Ocean Blue
    "100 down 80 22\n101 up 80 22\n"    // close the list
    "115 down 80 110\n116 up 80 110\n"  // Wheels
    "140 down 80 274\n141 up 80 274\n"  // Turbine
    "155 down 80 22\n156 up 80 22\n"    // close the list
    "170 down 80 22\n171 up 80 22\n"    // Roof
    "190 down 80 90\n191 up 80 90\n"    // Roof Open
    "205 down 80 22\n206 up 80 22\n"    // close the list
    "220 down 420 150\n221 move 380 150\n222 move 340 150\n223 move 300 150\n"
    "224 up 300 150\n"                     // spin
    "250 down 80 154\n251 up 80 154\n"     // Photo
    "280 down 80 198\n281 up 80 198\n"     // Drive
    "330 down 240 160\n331 up 240 160\n";  // the engine-start button
const int kFrames = 420;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

::testing::AssertionResult inOrder(const GameRun& run, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        std::size_t found = run.output.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing or out of order: " << line;
        }
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// Pixels of a rectangle in the paint's hue: blue well above red and green.
int bluePixels(const platform::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = img.at(x, y);
            n += p[2] > 110 && p[2] > p[0] + 60 && p[2] > p[1] + 40 ? 1 : 0;
        }
    }
    return n;
}

// Pixels in the default paint's hue (red).
int redPixels(const platform::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = img.at(x, y);
            n += p[0] > 110 && p[0] > p[1] + 60 && p[0] > p[2] + 60 ? 1 : 0;
        }
    }
    return n;
}

std::vector<std::string> args(const std::string& docs, const std::string& script,
                              const std::string& shots) {
    std::vector<std::string> a = {
        "--headless", "--fast",          "--frames",    std::to_string(kFrames),
        "--bundle",   QORJ5_GAME_BUNDLE, "--documents", docs,
        "--open",     "customize",       "--script",    script};
    for (const auto& [frame, name] : std::vector<std::pair<int, std::string>>{
             {30, "start"}, {150, "wheels"}, {245, "spun"}, {260, "saved"}, {410, "driving"}}) {
        a.push_back("--capture");
        a.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    return a;
}

std::vector<std::string> pictures(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".jpg")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Configurator, DressesSpinsCapturesAndDrivesTheCar) {
    TempDir dir;
    dir.write("script.txt", kScript);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../configurator-shots";
    fs::create_directories(shots);
    GameRun run = runGame(args(dir.file("docs"), dir.file("script.txt"), shots));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"configurator: menu code 105", "configurator: menu code 203",
                              "configurator: menu code 1", "configurator: menu code 300",
                              "configurator: captured carImage1.jpg", "configurator: menu code 400",
                              "configurator: posts artworkdrive", "panel artworkdrive: state 0"}))
        << run.output;

    // The picture and its index entry.
    EXPECT_EQ(pictures(dir.file("docs")), std::vector<std::string>{"carImage1.jpg"});
    const std::string index = readAll(dir.file("docs/artworkMenu.xml"));
    EXPECT_NE(index.find("<Titletext>Captured Car</Titletext>\n\t\t<Subtitlelevel1 index=\"0\">"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find(">carImage1<"), std::string::npos) << index;
    const std::string jpeg = readAll(dir.file("docs/carImage1.jpg"));
    auto picture = platform::decodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()),
                                        jpeg.size(), "carImage1.jpg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1024);
    EXPECT_EQ(picture->height, 512);
    platform::writePng(*picture, shots + "/carImage1.png");
    // The car fills the middle of the picture in its new paint, none of the default red.
    EXPECT_GT(bluePixels(*picture, 256, 96, 768, 480), 10000);
    EXPECT_LT(redPixels(*picture, 0, 0, 1024, 512), 500);
    // The photo album has its copy.
    if (!std::getenv("XDG_PICTURES_DIR")) {
        EXPECT_EQ(pictures(dir.file("docs/Photo Album")).size(), 1u);
    }

    // The stored car.
    const std::string rms = readAll(dir.file("docs/RMS.txt"));
    for (const char* v : {"<string>j5_blue_512.png</string>", "<string>wheel_003.png</string>",
                          "<string>Paint Ocean Blue</string>", "<string>Wheel Turbine</string>"})
        EXPECT_NE(rms.find(v), std::string::npos) << v << "\n" << rms;
    EXPECT_NE(rms.find("<key>RMS_ST</key>\n\t<integer>1</integer>"), std::string::npos) << rms;

    auto shot = [&](const std::string& n) {
        auto image = platform::readPng(shots + "/" + n + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << n;
        return image ? *image : platform::Image(480, 320);
    };
    // First visit: the default red car right of the menu bar.
    EXPECT_GT(redPixels(shot("start"), 160, 60, 480, 280), 3000);
    EXPECT_GT(bluePixels(shot("wheels"), 160, 60, 480, 280), 3000);
    // "Capture Complete" in light letters on the dark banner over the scene, right of the menu
    // bar.
    const auto saved = shot("saved");
    int dark = 0, light = 0;
    for (int y = 112; y < 142; ++y)
        for (int x = 170; x < 470; ++x) {
            const std::uint8_t* p = saved.at(x, y);
            dark += std::max({p[0], p[1], p[2]}) < 80 ? 1 : 0;
            light += std::min({p[0], p[1], p[2]}) > 200 ? 1 : 0;
        }
    EXPECT_GT(dark, 5000);
    EXPECT_GT(light, 300);
    // Art driving with the stored car: blue on the screen, no red body.
    const auto driving = shot("driving");
    EXPECT_GT(bluePixels(driving, 0, 0, 480, 320), 1500);
}

// With the documents folder read-only the JPEG cannot be written: the failure is reported and
// the gallery index stays as it was. The run's folder is closed to all but its owner (as a
// checkout in root's home) and the bundle is reached through it.
TEST(Configurator, AFailedPictureIsReportedAndNotIndexed) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all);
    dir.write("script.txt", "40 down 80 154\n41 up 80 154\n");
    fs::create_directories(dir.file("docs"));
    fs::create_directory_symlink(QORJ5_GAME_BUNDLE, dir.file("bundle"));
    const std::string index =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n\t<Title index=\"0\">\n\t\t"
        "<Titletext>Artwork</Titletext>\n\t</Title>\n\t<Title index=\"1\">\n\t\t"
        "<Titletext>Captured Car</Titletext>\n\t\t<Subtitlelevel1 index=\"0\">\n\t\t\t"
        "<Subtitlelevel1text>carImage7</Subtitlelevel1text>\n\t\t</Subtitlelevel1>\n\t"
        "</Title>\n\t<Title index=\"2\">\n\t\t<Titletext>Main Menu</Titletext>\n\t</Title>\n"
        "</Menu>\n";
    dir.write("docs/artworkMenu.xml", index);
    fs::permissions(dir.file("docs"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir.file("docs/artworkMenu.xml"), fs::perms::owner_read);
    GameRun run = runGameWith(keepingFileModes(),
                              {"--headless", "--fast", "--frames", "60", "--bundle",
                               dir.file("bundle"), "--documents", dir.file("docs"), "--open",
                               "customize", "--script", dir.file("script.txt")});
    fs::permissions(dir.file("docs"), fs::perms::owner_all);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"configurator: menu code 300",
                              "configurator: carImage8.jpg not written; the gallery index is "
                              "unchanged"}))
        << run.output;
    EXPECT_TRUE(pictures(dir.file("docs")).empty());
    EXPECT_EQ(readAll(dir.file("docs/artworkMenu.xml")), index);
}

// A copy of the picture that cannot be written (the album folder or the gallery index has
// something else in its place) fails the capture: the screen says so in the player's language
// and the copies that were written stay.
TEST(Configurator, AFailedCopyIsReportedAndTheRestIsKept) {
    struct Case {
        const char* what;
        const char* lang;
        const char* shown;
        bool albumBlocked;
        const char* said;
    };
    const Case cases[] = {
        {"album folder unwritable", "en", "\tSaving failed\n", true,
         "configurator: carImage1.jpg written, but not copied to the photo album: save failed"},
        {"gallery index unwritable", "de", "\tSpeichern fehlgeschlagen\n", false,
         "configurator: carImage1.jpg written, but not added to artworkMenu.xml: save failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir album;
        ScopedEnv albumAt("XDG_PICTURES_DIR", album.path());
        fs::create_directories(dir.file("docs"));
        dir.write("docs/RMS.txt",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                  "<dict>\n<key>RMS_LANG</key><string>" +
                      std::string(c.lang) + "</string>\n</dict>\n</plist>\n");
        if (c.albumBlocked)
            album.write("QOR J5", "a file where the album folder should be");
        else
            fs::create_directories(dir.file("docs/artworkMenu.xml"));
        dir.write("script.txt", "40 down 80 154\n41 up 80 154\n");
        GameRun run = runGame({"--headless", "--fast", "--frames", "60", "--bundle",
                               QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"), "--open",
                               "customize", "--script", dir.file("script.txt"), "--capture",
                               "52:" + dir.file("failed.png")});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(inOrder(run, {"configurator: menu code 300", c.said})) << run.output;
        EXPECT_FALSE(run.logged("configurator: captured")) << run.output;
        const std::string layout = readAll(dir.file("failed.png.layout"));
        EXPECT_NE(layout.find(c.shown), std::string::npos) << layout;
        EXPECT_EQ(pictures(dir.file("docs")), std::vector<std::string>{"carImage1.jpg"});
        if (c.albumBlocked) {
            EXPECT_NE(readAll(dir.file("docs/artworkMenu.xml")).find(">carImage1<"),
                      std::string::npos);
        } else {
            EXPECT_EQ(pictures(album.file("QOR J5")), std::vector<std::string>{"carImage1.jpg"});
        }
    }
}

}  // namespace

namespace {

// The link under the car asks first: "No" brings the configurator menu back, "Yes" opens the
// page and ends the game in order (status 0, well before the frame limit).
TEST(Configurator, TheWebLinkAsksThenEndsTheGameInOrder) {
    TempDir dir;
    dir.write("script.txt",
              "40 down 200 310\n41 up 200 310\n"    // the link
              "100 down 80 66\n101 up 80 66\n"      // No
              "160 down 200 310\n161 up 200 310\n"  // the link again
              "220 down 80 22\n221 up 80 22\n");    // Yes
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../configurator-shots";
    fs::create_directories(shots);
    GameRun run = runGame({"--headless", "--fast", "--frames", "400", "--bundle", QORJ5_GAME_BUNDLE,
                           "--documents", dir.file("docs"), "--open", "customize", "--script",
                           dir.file("script.txt"), "--capture", "90:" + shots + "/question.png",
                           "--capture", "150:" + shots + "/answered-no.png"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"configurator: menu code 100", "configurator: menu code 0",
              "configurator: web page https://", "web page: recorded https://www.qorj5.example/car",
              "web page: the program ends", "game frames run: 2"}))
        << run.output;
    // The question: a white veil, the bar with two titles, the grey question right of it.
    auto question = platform::readPng(shots + "/question.png");
    ASSERT_TRUE(question);
    int white = 0, grey = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 170; x < 480; ++x) {
            const std::uint8_t* p = question->at(x, y);
            white += p[0] > 245 && p[1] > 245 && p[2] > 245;
            grey += p[0] > 90 && p[0] < 170 && std::abs(p[0] - p[2]) < 12;
        }
    EXPECT_GT(white, 80000);
    EXPECT_GT(grey, 400);
    // After "No": the car is back (red default paint) and the veil has gone.
    auto back = platform::readPng(shots + "/answered-no.png");
    ASSERT_TRUE(back);
    EXPECT_GT(redPixels(*back, 160, 60, 480, 280), 3000);
}

}  // namespace

namespace {

// Back in the main menu the stored car is offered: art driving asks "My Car" or the default one.
TEST(Configurator, TheMainMenuOffersTheStoredCar) {
    TempDir dir;
    dir.write("script.txt",
              "40 down 80 66\n41 up 80 66\n"      // Paint
              "60 down 80 274\n61 up 80 274\n"    // Graphite
              "75 down 80 22\n76 up 80 22\n"      // close the list
              "90 down 80 242\n91 up 80 242\n"    // Main Menu
              "170 down 60 22\n171 up 60 22\n"    // Play
              "200 down 70 182\n201 up 70 182\n"  // Art Driving
              "250 down 60 22\n251 up 60 22\n");  // My Car
    GameRun run = runGame({"--headless", "--fast", "--frames", "300", "--bundle", QORJ5_GAME_BUNDLE,
                           "--documents", dir.file("docs"), "--open", "customize", "--script",
                           dir.file("script.txt")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        inOrder(run, {"configurator: menu code 103", "configurator: menu code 500",
                      "configurator: posts mainMenu", "main menu: mainMenuFULL.xml choice 0, 1",
                      "main menu: mainMenuSelectCar_0.xml choice 0, -1",
                      "main menu: posts artworkdrive", "panel artworkdrive: state 0"}))
        << run.output;
    const std::string rms = readAll(dir.file("docs/RMS.txt"));
    EXPECT_NE(rms.find("<string>j5_graphite_512.png</string>"), std::string::npos) << rms;
    EXPECT_NE(rms.find("<key>RMS_ST</key>\n\t<integer>0</integer>"), std::string::npos) << rms;
}

}  // namespace
