// The German game's films and text pictures speak German: no English of the game's own texts,
// and the cone course under the menus' name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaPictures.h"
#include "SceneFilms.h"
#include "layout/EnglishWords.h"
#include "platform/Files.h"
#include "platform/StringsTable.h"

namespace {

platform::StringsTable table(const std::string& language) {
    const std::string file =
        std::string(QORJ5_SOURCE_DIR) + "/assets/strings/" + language + "/Localizable.strings";
    const auto text = platform::readTextFile(file);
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
    for (const std::string& text : texts) {
        EXPECT_TRUE(words.in(text).empty())
            << "\"" << text << "\": " << joined(words.in(text));
    }
    // The cone course goes by the menus' name.
    const std::string course = german.lookup("Cone tutorial title 0");
    ASSERT_EQ(course, "Pylonen-Parcours");
    const bundle::FilmTexts t = bundle::filmTexts(true);
    EXPECT_EQ(t.tutorial[1].head, "PYLONEN-PARCOURS");
    EXPECT_EQ(t.modes[1], "PYLONEN-PARCOURS");
    // The English films do show English: the check sees it.
    bool englishSeen = false;
    for (const std::string& text : bundle::filmWords(false)) {
        englishSeen = englishSeen || !words.in(text).empty();
    }
    EXPECT_TRUE(englishSeen) << joined(bundle::filmWords(false));
}
