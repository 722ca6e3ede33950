#include <gtest/gtest.h>

#include "DeepDocuments.h"
#include "TempDir.h"
#include "kit/DataLoader.h"

namespace {

const std::string kData = std::string(QORJ5_TEST_DATA) + "/kit/";

}  // namespace

TEST(DataLoader, DottedKeysOfAMenuFile) {
    DataLoader loader(kData + "menu.xml", platform::bounds::kXmlFile);
    EXPECT_TRUE(loader.parsedToEnd());
    auto data = loader.createDictionaryWithResults();
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {".Menu.Title[0].Titletext", "Drive"},
        {".Menu.Title[0].Subtitlelevel1[0].Subtitlelevel1text", "Free"},
        {".Menu.Title[0].Subtitlelevel1[0].Subtitlelevel1img", "free.png"},
        {".Menu.Title[0].Subtitlelevel1[1].Subtitlelevel1text", "Art"},
        // Text split around entities is joined in order.
        {".Menu.Title[1].Titletext", "Fish & Chips A"},
        // Only line ends are trimmed: the two spaces stay.
        {".Menu.Title[1].Titleimg", "  spaced"},
        // Two elements with one key share the entry.
        {".Menu.Title[1].Note", "onetwo"},
        {".Menu.Title[1].Raw", "a<b"},
        // Attributes other than "index" take no part.
        {".Menu.Title[1].Skip", "plain"},
    };
    for (const auto& c : cases) {
        auto it = data.find(c.key);
        ASSERT_NE(it, data.end()) << c.key;
        EXPECT_EQ(it->second, c.value) << c.key;
    }
    // An empty element has no key; neither has a missing index.
    EXPECT_EQ(data.count(".Menu.Title[1].Empty"), 0u);
    EXPECT_EQ(data.count(".Menu.Title[2].Titletext"), 0u);
    EXPECT_EQ(data.count(".Menu.Title.Titletext"), 0u);
    // Indented children leave their blanks as the parent's value, line ends trimmed.
    ASSERT_EQ(data.count(".Menu.Title[0]"), 1u);
    EXPECT_EQ(data.at(".Menu.Title[0]").find_first_not_of('\t'), std::string::npos);
}

TEST(DataLoader, MissingFileGivesAnEmptyDictionary) {
    DataLoader loader(kData + "no-such-file.xml", platform::bounds::kXmlFile);
    EXPECT_TRUE(loader.createDictionaryWithResults().empty());
    EXPECT_FALSE(loader.parsedToEnd());
}

TEST(DataLoader, MalformedFileKeepsTheKeysBeforeTheError) {
    DataLoader loader(kData + "broken.xml", platform::bounds::kXmlFile);
    EXPECT_FALSE(loader.parsedToEnd());
    auto data = loader.createDictionaryWithResults();
    EXPECT_EQ(data.at(".Music.Track[0].Path"), "one.mp3");
    EXPECT_EQ(data.at(".Music.Track[1].Path"), "two.mp3");
    EXPECT_EQ(data.at(".Music.Track[2].Path"), "three.mp3");
    EXPECT_EQ(data.count(".Music.Track[3].Path"), 0u);
}

TEST(DataLoader, OddInputNeitherCrashesNorReachesOutside) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"text only", "just text"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>"},
        {"nested entities", "<!DOCTYPE a [<!ENTITY x \"xx\"><!ENTITY y \"&x;&x;\">]><a>&y;</a>"},
        {"prefixes", "<p:a xmlns:p=\"u\"><p:b index=\"1\">v</p:b></p:a>"},
        {"deep", std::string(300, '<')},
    };
    for (const auto& c : cases) {
        dir.write("odd.xml", c.text);
        DataLoader loader(dir.file("odd.xml"), platform::bounds::kXmlFile);
        for (const auto& [key, value] : loader.createDictionaryWithResults()) {
            EXPECT_EQ(value.find("root:"), std::string::npos) << c.name << " " << key;
        }
    }
    dir.write("odd.xml", "<p:a xmlns:p=\"u\"><p:b index=\"1\">v</p:b></p:a>");
    EXPECT_EQ(DataLoader(dir.file("odd.xml"), platform::bounds::kXmlFile)
                  .createDictionaryWithResults()
                  .at(".p:a.p:b[1]"),
              "v");
}

// The parser stops at nesting past its own bound (256 levels); the menus, the gallery index and
// the other data files are read through it.
TEST(DataLoader, NestingPastTheParsersBoundStopsTheRead) {
    TempDir dir;
    dir.write("deep.xml", deepdoc::xmlElements(300000));
    EXPECT_FALSE(DataLoader(dir.file("deep.xml"), platform::bounds::kXmlFile).parsedToEnd());
    dir.write("deep.xml", deepdoc::xmlElements(250));
    EXPECT_TRUE(DataLoader(dir.file("deep.xml"), platform::bounds::kXmlFile).parsedToEnd());
}

TEST(DataLoader, SpecialCharacterMapping) {
    TempDir dir;
    // U+00E4 and U+00F6 become the font's codes 128 and 129.
    dir.write("font.xml",
              "<Content><key>\n  K\xC3\xA4se \xC3\xB6l\t\n</key><key2>a\xC3\xA4</key2></Content>");
    std::vector<std::string> special = {"\xC3\xA4", "\xC3\xB6"};
    auto replace = DataLoader::generateReplaceStr(2);
    ASSERT_TRUE(replace);
    DataLoader mapped(dir.file("font.xml"), platform::bounds::kXmlFile, &special, &*replace);
    auto data = mapped.createDictionaryWithResults();
    EXPECT_EQ(data.at(".Content.key"), "K\xC2\x80se \xC2\x81l");
    EXPECT_EQ(data.at(".Content.key2"), "a\xC2\x80");

    // Without mapping only line ends are trimmed.
    DataLoader plain(dir.file("font.xml"), platform::bounds::kXmlFile);
    EXPECT_EQ(plain.createDictionaryWithResults().at(".Content.key"), "  K\xC3\xA4se \xC3\xB6l\t");

    // Lists of different lengths are ignored.
    std::vector<std::string> one = {"\xC3\xA4"};
    DataLoader ignored(dir.file("font.xml"), platform::bounds::kXmlFile, &one, &*replace);
    EXPECT_EQ(ignored.createDictionaryWithResults().at(".Content.key2"), "a\xC3\xA4");
    DataLoader missing(dir.file("font.xml"), platform::bounds::kXmlFile, nullptr, &*replace);
    EXPECT_EQ(missing.createDictionaryWithResults().at(".Content.key2"), "a\xC3\xA4");
}

TEST(DataLoader, MappingTrimsBlanksAndLeavesAsciiAlone) {
    TempDir dir;
    dir.write("x.xml", "<a/>");
    std::vector<std::string> special = {"a", "\xE2\x82\xAC"};  // ASCII is never mapped
    std::vector<std::string> replace = {"X", "E"};
    DataLoader loader(dir.file("x.xml"), platform::bounds::kXmlFile, &special, &replace);
    EXPECT_EQ(loader.repleaceStrToMutiLang(" \t\xC2\xA0"
                                           "a\xE2\x82\xAC\xF0\x9F\x98\x80\n "),
              "aE\xF0\x9F\x98\x80");
}

TEST(DataLoader, GeneratedReplacementCharacters) {
    EXPECT_FALSE(DataLoader::generateReplaceStr(0));
    EXPECT_FALSE(DataLoader::generateReplaceStr(-3));
    auto three = DataLoader::generateReplaceStr(3);
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<std::string>{"\xC2\x80", "\xC2\x81", "\xC2\x82"}));
    // The code wraps within one byte: element 128 is code 0.
    auto many = DataLoader::generateReplaceStr(130);
    ASSERT_EQ(many->size(), 130u);
    EXPECT_EQ((*many)[127], "\xC3\xBF");
    EXPECT_EQ((*many)[128], std::string(1, '\0'));
    EXPECT_EQ((*many)[129], "\x01");
}
