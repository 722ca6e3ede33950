// The game's own list of bundle files: it names every file the program's sources look up, and
// the bundle check fails, naming the file, when one of them is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "BundleValidator.h"
#include "RequiredFiles.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

namespace fs = std::filesystem;

// Names in the sources that are not bundle files the game needs, and why.
const std::map<std::string, std::string> kNotRequired = {
    {"test.jpg", "written to the documents folder"},
    {"J5ad.mp3", "only ever stopped, never played"},
    {"menuui.anu", "the cascaded menu bar, which no screen makes"},
    {"Localizable.strings", "looked up in each language folder"},
};

// The source text without comments (strings kept whole).
std::string withoutComments(const std::string& text) {
    std::string out;
    bool inString = false, inChar = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString || inChar) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) {
                out += text[++i];
            } else if ((inString && c == '"') || (inChar && c == '\'')) {
                inString = inChar = false;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) {
                break;
            }
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) {
                break;
            }
            ++i;
        } else {
            inString = c == '"';
            inChar = c == '\'';
            out += c;
        }
    }
    return out;
}

// Every string literal of the game's sources that names a bundle file, with where it is.
std::map<std::string, std::string> namesInSources() {
    static const std::regex name(
        R"re("([A-Za-z0-9_%./-]+\.(wav|mp3|m4v|png|jpg|POD|pvr|xml|anu|ts|shape|plist|txt|strings))")re");
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(QORJ5_SOURCE_DIR) + "/src")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
            continue;
        }
        const std::string text = withoutComments(
            *platform::readTextFile(entry.path().string(), platform::bounds::kBundleFile));
        for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
            found.emplace((*it)[1].str(), entry.path().filename().string());
        }
    }
    return found;
}

// A printf pattern ("tsmap%d.png", "text%02d.png") as a regular expression.
std::regex patternOf(const std::string& format) {
    static const std::regex field("%0?([0-9]*)[ds]");
    std::string re;
    std::size_t last = 0;
    for (std::sregex_iterator it(format.begin(), format.end(), field), end; it != end; ++it) {
        for (char c : format.substr(last, std::size_t(it->position()) - last)) {
            re += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\" + std::string(1, c);
        }
        re += (*it)[1].length() ? "[0-9]{" + (*it)[1].str() + "}" : "[^/]+";
        last = std::size_t(it->position() + it->length());
    }
    for (char c : format.substr(last)) {
        re += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\" + std::string(1, c);
    }
    return std::regex(re);
}

}  // namespace

TEST(RequiredFiles, BracesExpand) {
    using V = std::vector<std::string>;
    EXPECT_EQ(bundle::expandBraces("a.wav"), V{"a.wav"});
    EXPECT_EQ(bundle::expandBraces("tsmap{0..2}.png"), (V{"tsmap0.png", "tsmap1.png", "tsmap2.png"}));
    EXPECT_EQ(bundle::expandBraces("{0..1}_{0..1}.ts"), (V{"0_0.ts", "0_1.ts", "1_0.ts", "1_1.ts"}));
    EXPECT_EQ(bundle::expandBraces("{en,de}/x"), (V{"en/x", "de/x"}));
}

// A name looked up in the code and not on the list fails here, so the list cannot fall behind.
TEST(RequiredFiles, ListNamesEveryFileTheSourcesLookUp) {
    const auto& list = bundle::requiredBundleFiles();
    const std::set<std::string> required(list.begin(), list.end());
    EXPECT_EQ(required.size(), list.size()) << "a name is listed twice";
    const auto names = namesInSources();
    ASSERT_GT(names.size(), 100u);
    for (const auto& [name, file] : names) {
        if (kNotRequired.count(name)) {
            continue;
        }
        if (name.find('%') == std::string::npos) {
            EXPECT_TRUE(required.count(name)) << name << " (" << file << ") is not on the list";
        } else {
            const std::regex re = patternOf(name);
            EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                                    [&](const std::string& r) { return std::regex_match(r, re); }))
                << name << " (" << file << ") matches no listed name";
        }
    }
    // Names the sources build piece by piece.
    for (const char* name : {"Level3.POD", "coneDataLevel5.xml", "carinfo_0.xml",
                             "bust_yellow_04.png", "bust_01.png", "text006.png"}) {
        EXPECT_TRUE(required.count(name)) << name;
    }
}

// The built bundle holds every listed file; a copy without one of them fails the check (the
// tool's exit status fails the build), naming the file, though the generators' own list does
// not name it.
TEST(RequiredFiles, MissingRequiredFileFailsTheCheckNamingIt) {
    EXPECT_EQ(bundle::checkRequiredFiles(QORJ5_BUILT_BUNDLE), std::vector<std::string>{});
    TempDir work;
    fs::copy(QORJ5_BUILT_BUNDLE, work.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* name : {"skid4.wav", "SNConnect.bundle/images/close.png", "qor_j5.m4v"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::remove(work.file(name)));
        const auto gaps = bundle::validateBundle(work.path(), bundle::bundleManifest());
        const std::string expected = std::string("\"") + name + "\": required, missing";
        EXPECT_NE(std::find(gaps.begin(), gaps.end(), expected), gaps.end());
        const std::string command = std::string(QORJ5_BUNDLE_TOOL) + " --validate " +
                                    work.path() + " 2>" + work.file("gaps.txt");
        EXPECT_NE(std::system(command.c_str()), 0);
        EXPECT_NE(platform::readTextFile(work.file("gaps.txt"), platform::bounds::kBundleFile)
                      ->find(expected),
                  std::string::npos);
        fs::copy(std::string(QORJ5_BUILT_BUNDLE) + "/" + name, work.file(name));
    }
}
