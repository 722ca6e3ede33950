// The German game's films and text pictures speak German: no English of the game's own texts,
// and the cone course under the menus' name.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "MediaPictures.h"
#include "MenuAtlas.h"
#include "SceneFilms.h"
#include "layout/EnglishWords.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"
#include "platform/StringsTable.h"

namespace {

platform::StringsTable table(const std::string& language) {
    const std::string file =
        std::string(QORJ5_SOURCE_DIR) + "/assets/strings/" + language + "/Localizable.strings";
    const auto text = platform::readTextFile(file, platform::bounds::kBundleFile);
    EXPECT_TRUE(text) << file;
    std::string why;
    auto parsed = platform::StringsTable::parse(text.value_or(""), why);
    EXPECT_TRUE(parsed) << file << ": " << why;
    return parsed.value_or(platform::StringsTable{});
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        out += "\"" + t + "\" ";
    }
    return out;
}

}  // namespace

TEST(GermanTexts, EnglishOfTheGameIsFoundAndGermanPasses) {
    std::string why;
    const auto english = platform::StringsTable::parse(
        "\"a\" = \"Cancel the run\";\n\"b\" = \"Start\";\n\"c\" = \"Go on\";\n", why);
    const auto german = platform::StringsTable::parse(
        "\"a\" = \"Lauf abbrechen\";\n\"b\" = \"Start\";\n\"c\" = \"Weiter\";\n", why);
    ASSERT_TRUE(english && german) << why;
    const layout::EnglishWords words = layout::englishWords(*english, *german);
    const struct {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"Lauf abbrechen", {}},
        {"Start", {}},                          // a word both tables use
        {"Go on", {}},                          // words under three letters do not count
        {"CANCEL", {"cancel"}},                 // any case
        {"Weiter (the run)", {"the", "run"}},   // each once, in order
        {"Cancellation", {}},                   // whole words only
        {"x1000 rpm", {"rpm"}},                 // written outside the tables
        {"COLOUR YOUR WORLD", {"COLOUR YOUR WORLD"}},
        {"Systemfehler", {}},
        {"System error.", {"System error"}},
        {"HÜTCHEN-PARCOURS", {"HÜTCHEN"}},
    };
    // The fixture's tables make "cancel", "the" and "run" English; the rest are the texts the
    // game writes outside its tables.
    for (const auto& c : cases) {
        EXPECT_EQ(words.in(c.text), c.found) << c.text;
    }
}

TEST(GermanTexts, GermanFilmsAndPicturesShowNoEnglishAndTheMenusConeCourse) {
    const platform::StringsTable english = table("en"), german = table("de");
    const layout::EnglishWords words = layout::englishWords(english, german);
    ASSERT_GT(words.words.size(), 100u);
    std::vector<std::string> texts = bundle::filmWords(true);
    for (const auto& [title, body] : bundle::makingOfTexts("de")) {  // the making-of pictures
        texts.push_back(title);
        texts.push_back(body);
    }
    // The calibration button's German frames (2 and 3) as the menu atlas paints them: the
    // tables' word for it, which in English frames (0 and 1) the check finds.
    const bundle::MenuAtlas atlas = bundle::makeMenuAtlas();
    const bundle::AnuFile& anu = atlas.animations;
    ASSERT_EQ(atlas.frameTexts.size(), anu.frames.size());
    auto buttonTexts = [&](int frame) {
        const int first = anu.animations[50].first;
        EXPECT_LE(first + frame, anu.animations[50].last);
        return atlas.frameTexts[std::size_t(anu.animationFrames[std::size_t(first + frame)].frame)];
    };
    for (int frame : {2, 3}) {
        const std::vector<std::string> inGerman = buttonTexts(frame);
        EXPECT_EQ(inGerman, std::vector<std::string>{german.lookup("Calibration Button")})
            << "frame " << frame;
        texts.insert(texts.end(), inGerman.begin(), inGerman.end());
    }
    for (int frame : {0, 1}) {
        const std::vector<std::string> inEnglish = buttonTexts(frame);
        ASSERT_EQ(inEnglish, std::vector<std::string>{english.lookup("Calibration Button")})
            << "frame " << frame;
        EXPECT_FALSE(words.in(inEnglish[0]).empty()) << inEnglish[0];
    }
    for (const std::string& text : texts) {
        EXPECT_TRUE(words.in(text).empty())
            << "\"" << text << "\": " << joined(words.in(text));
    }
    // The cone course goes by the main menu's name.
    ASSERT_EQ(german.lookup("Cone Challenge"), "Pylonen");
    const bundle::FilmTexts t = bundle::filmTexts(true);
    EXPECT_EQ(t.tutorial[1].head, "PYLONEN");
    EXPECT_EQ(t.modes[1], "PYLONEN");
    // The English films do show English: the check sees it.
    bool englishSeen = false;
    for (const std::string& text : bundle::filmWords(false)) {
        englishSeen = englishSeen || !words.in(text).empty();
    }
    EXPECT_TRUE(englishSeen) << joined(bundle::filmWords(false));
}

// The films call each game mode by the name the main menu gives it, in capitals, in both languages.
TEST(GermanTexts, FilmsNameTheModesAsTheMenusDo) {
    auto upper = [](std::string s) {
        for (char& c : s) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        return s;
    };
    for (bool german : {false, true}) {
        SCOPED_TRACE(german ? "de" : "en");
        const platform::StringsTable strings = table(german ? "de" : "en");
        const bundle::FilmTexts t = bundle::filmTexts(german);
        const struct {
            std::string film;
            const char* key;
        } cases[] = {
            {t.modes[0], "Free Driving"},
            {t.modes[1], "Cone Challenge"},
            {t.modes[2], "Colour Mode"},
            {t.modes[3], "Navigation"},
            {t.tutorial[1].head, "Cone Challenge"},
            {t.tutorial[2].head, "Colour Mode"},
            {t.tutorial[3].head, "Navigation"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.film, upper(strings.lookup(c.key))) << c.key;
        }
    }
}
