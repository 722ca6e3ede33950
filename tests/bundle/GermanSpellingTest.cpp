// The German string table writes ä, ö, ü and ß as such, not as "ae", "oe", "ue" or "ss".

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "layout/EnglishWords.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"
#include "platform/StringsTable.h"

namespace {

// Words that are right with their two letters ("zuerst", "aktuell", "Poesie", ...).
const std::set<std::string> kRightAsTheyStand = {
    "aktuell", "duell", "manuell", "virtuell", "individuell", "zuerst",
    "zueinander", "poesie", "poet", "museum", "israel", "michael", "aerobic"};

// True when the word writes an umlaut or ß with two letters.
bool spellsUmlautWithTwoLetters(const std::string& word) {
    const std::string w = layout::lowerAscii(word);
    for (const std::string& right : kRightAsTheyStand) {
        if (w.find(right) != std::string::npos) {
            return false;
        }
    }
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        const char a = w[i], b = w[i + 1];
        const char before = i > 0 ? w[i - 1] : ' ';
        if ((a == 'a' || a == 'o') && b == 'e') {
            return true;
        }
        // "eu", "au" and "qu" before an e are no umlaut: "neue", "Bauer", "Quelle".
        if (a == 'u' && b == 'e' && before != 'e' && before != 'a' && before != 'q') {
            return true;
        }
        // After a long vowel pair ß is right: "heiß", "außen", "schließen".
        if (a == 's' && b == 's' && i >= 2) {
            const std::string pair = w.substr(i - 2, 2);
            if (pair == "ei" || pair == "ie" || pair == "au" || pair == "eu") {
                return true;
            }
        }
    }
    for (const char* stem : {"gross", "strasse", "spass", "fuss", "gruss"}) {
        if (w.find(stem) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(GermanSpelling, TwoLetterUmlautsAreFoundAndRightWordsPass) {
    const struct {
        const char* word;
        bool flagged;
    } cases[] = {
        {"kuerzeste", true},   {"zurueck", true},    {"Geraet", true},    {"nervoes", true},
        {"Ueberleben", true},  {"Aerger", true},     {"Oefen", true},     {"ausserhalb", true},
        {"schliessen", true},  {"Strasse", true},    {"gross", true},     {"kürzeste", false},
        {"Überleben", false},  {"Außerhalb", false}, {"neue", false},     {"Feuer", false},
        {"Steuerung", false},  {"Bauer", false},     {"Dauer", false},    {"Quelle", false},
        {"aktuell", false},    {"Museum", false},    {"Poesie", false},   {"Kongress", false},
        {"zuerst", false},     {"lassen", false},    {"Klasse", false},   {"Neigungssensor", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spellsUmlautWithTwoLetters(c.word), c.flagged) << c.word;
    }
}

TEST(GermanSpelling, TheGermanTableWritesItsUmlauts) {
    const std::string file = std::string(QORJ5_SOURCE_DIR) + "/assets/strings/de/Localizable.strings";
    const auto text = platform::readTextFile(file, platform::bounds::kBundleFile);
    ASSERT_TRUE(text) << file;
    std::string why;
    const auto table = platform::StringsTable::parse(*text, why);
    ASSERT_TRUE(table) << why;
    ASSERT_GT(table->entries().size(), 100u);
    for (const auto& [key, value] : table->entries()) {
        for (const std::string& w : layout::wordsOf(value)) {
            EXPECT_FALSE(spellsUmlautWithTwoLetters(w)) << "\"" << key << "\": " << w;
        }
    }
}

}  // namespace
