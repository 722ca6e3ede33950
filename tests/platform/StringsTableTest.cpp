#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/StringsTable.h"

namespace {

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(StringsTable, ReadsEntriesInEveryEncoding) {
    const std::u16string text =
        u"/* c */ \"Greeting\" = \"Grüße\";\n// line\n\"Quote\"=\"say \\\"hi\\\"\\n\\tnow\";"
        u"\"Esc\" = \"\\U00e9\\\\\"; \"Self\";";
    std::string utf8;
    for (char16_t u : text) {  // the text is all in the BMP
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else {
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    for (const std::string& bytes :
         {utf8, "\xEF\xBB\xBF" + utf8, utf16(text, false), utf16(text, true)}) {
        std::string error;
        auto table = platform::StringsTable::parse(bytes, error);
        ASSERT_TRUE(table) << error;
        EXPECT_EQ(table->lookup("Greeting"), "Grüße");
        EXPECT_EQ(table->lookup("Quote"), "say \"hi\"\n\tnow");
        EXPECT_EQ(table->lookup("Esc"), "é\\");
        EXPECT_EQ(table->lookup("Self"), "Self");
        EXPECT_EQ(table->lookup("Missing"), "Missing");
        EXPECT_EQ(table->entries().size(), 4u);
    }
}

TEST(StringsTable, MalformedTablesAreRefusedWithTheLine) {
    struct Case {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"\"a\" = \"b\"", "line 1: ';' expected after a value"},
        {"\"a\" = \"b\";\n\"c\" \"d\";", "line 2: '=' expected after a key"},
        {"\"a\" = \"b", "line 1: unterminated string"},
        {"/* open", "line 1: unterminated comment"},
        {"a = \"b\";", "line 1: a quoted string expected"},
        {"\"a\" = \"\\Uzz00\";", "line 1: bad \\U escape"},
        {"\"a\" = \"\xC3\";", "not UTF-8 text"},
        {std::string("\xFF\xFE\x00\xD8", 4), "broken UTF-16 text"},
        {std::string("\xFF\xFE\x41", 3), "broken UTF-16 text"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(platform::StringsTable::parse(c.bytes, error)) << c.bytes;
        EXPECT_EQ(error, c.error) << c.bytes;
    }
    std::string error;
    auto empty = platform::StringsTable::parse("", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries().empty());
    EXPECT_FALSE(platform::StringsTable::load("/nonexistent/Localizable.strings"));
}

TEST(StringsTable, PreferredLanguagesFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"de_DE:en", nullptr, "fr_FR.UTF-8", {"de-DE", "en"}},
        {nullptr, nullptr, "de_DE.UTF-8", {"de-DE"}},
        {nullptr, "en_GB.UTF-8@euro", "de_DE.UTF-8", {"en-GB"}},
        {nullptr, nullptr, "C", {}},
        {nullptr, nullptr, nullptr, {}},
    };
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const auto& c : cases) {
        set("LANGUAGE", c.language);
        set("LC_ALL", c.lcAll);
        unsetenv("LC_MESSAGES");
        set("LANG", c.lang);
        EXPECT_EQ(platform::preferredLanguages(), c.expected) << (c.lang ? c.lang : "-");
    }
    platform::setPreferredLanguages({"de"});
    EXPECT_EQ(platform::preferredLanguages(), std::vector<std::string>{"de"});
    platform::setPreferredLanguages({});
    for (const auto& [name, value] : saved)
        set(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace
