// The bundle checker: the finished bundle passes, and each kind of gap is named.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "BundleBuilder.h"
#include "BundleValidator.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

class BundleValidatorTest : public ::testing::Test {
  protected:
    // The bundle the build wrote with the same builder, copied once per process.
    static void SetUpTestSuite() {
        s_built = new TempDir;
        std::filesystem::copy(QORJ5_BUILT_BUNDLE, s_built->path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() {
        delete s_built;
        s_built = nullptr;
    }
    // A copy of the built bundle to spoil.
    std::string copy() {
        std::filesystem::copy(s_built->path(), work.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return work.path();
    }
    static void replaceIn(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = *platform::readTextFile(file, platform::bounds::kBundleFile);
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        ASSERT_TRUE(platform::writeFileAtomically(file, text));
    }

    static TempDir* s_built;
    TempDir work;
};

TempDir* BundleValidatorTest::s_built = nullptr;

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l + "\n";
    }
    return s;
}

}  // namespace

TEST_F(BundleValidatorTest, FinishedBundlePasses) {
    const auto gaps = bundle::validateBundle(s_built->path(), bundle::bundleManifest());
    EXPECT_TRUE(gaps.empty()) << joined(gaps);
}

TEST_F(BundleValidatorTest, EachGapIsNamed) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir, bundle::BundleManifest& m)> spoil;
        const char* gap;
    };
    const Case cases[] = {
        {"file removed",
         [](const std::string& d, auto&) { std::filesystem::remove(d + "/wheel_003.png"); },
         "\"wheel_003.png\": missing"},
        {"model node", [](const std::string&, auto& m) { m.models[0].nodes.push_back("Ground99"); },
         "\"j5_ingame_v02_big.POD\": no node \"Ground99\""},
        {"model material",
         [](const std::string&, auto& m) { m.models[0].materials.push_back("19 - Default"); },
         "no material \"19 - Default\""},
        {"model parent",
         [](const std::string&, auto& m) {
             m.models[0].parents.push_back({"Ground", "j5body"});
         },
         "node \"Ground\" is not a child of \"j5body\""},
        {"model texture",
         [](const std::string& d, auto&) { std::filesystem::remove(d + "/ground_floor.png"); },
         "texture \"ground_floor.png\" has no file"},
        {"packing list target",
         [](const std::string& d, auto&) { std::filesystem::remove(d + "/BG.png"); },
         "texture \"canvas_default.png\" has no file \"BG.png\""},
        {"string key",
         [](const std::string& d, auto&) {
             replaceIn(d + "/de/Localizable.strings", "\"Reg Success\"", "\"Reg Succes\"");
         },
         "\"de/Localizable.strings\": no key \"Reg Success\""},
        {"format fields",
         [](const std::string& d, auto&) {
             replaceIn(d + "/de/Localizable.strings", "war %d zu lang", "war zu lang");
         },
         "key \"TSP Lose\" has other format fields"},
        {"banner capitals",
         [](const std::string& d, auto&) {
             replaceIn(d + "/de/Localizable.strings", "\"GUT\"", "\"Gut\"");
         },
         "key \"Good\" must be capitals"},
        {"strings syntax",
         [](const std::string& d, auto&) {
             replaceIn(d + "/en/Localizable.strings", "\"OFF\";", "\"OFF\"");
         },
         "\"en/Localizable.strings\": line "},
        {"menu item count",
         [](const std::string& d, auto&) {
             replaceIn(d + "/deleteMenu.xml",
                       "\t\t<Subtitlelevel1 "
                       "index=\"1\">\n\t\t\t<Subtitlelevel1text>Cancel</Subtitlelevel1text>\n\t\t</"
                       "Subtitlelevel1>\n",
                       "");
         },
         "\"deleteMenu.xml\": title 0 has 1 items, wants 2"},
        {"menu key without text",
         [](const std::string& d, auto&) {
             replaceIn(d + "/yesNo.xml", "<Titletext>Yes</Titletext>",
                       "<Titletext>Yes please</Titletext>");
         },
         "no key \"Yes please\""},
        {"sprite hit area",
         [](const std::string&, auto& m) {
             m.sprites[0].hitFrames.push_back({2, {1}});
         },
         "\"QOR_menu.anu\": animation 2 frame 1 has no hit area"},
        {"sprite frames",
         [](const std::string&, auto& m) {
             m.sprites[0].frames.push_back({22, 40});
         },
         "animation 22 has 8 frames, wants 40"},
        {"font.xml", [](const std::string& d, auto&) { replaceIn(d + "/font.xml", "ß", "#"); },
         "\"font.xml\": does not list \"ß\""},
        {"bundle version",
         [](const std::string& d, auto&) {
             replaceIn(d + "/Info.plist", "CFBundleVersion", "Version");
         },
         "\"Info.plist\": no CFBundleVersion text"},
        {"music list",
         [](const std::string& d, auto&) {
             replaceIn(d + "/backgroundMusic.xml", "<Name>Night Circuit</Name>", "");
         },
         "track 1 needs both a Name and a Path"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directories(work.path());
        const std::string dir = copy();
        bundle::BundleManifest manifest = bundle::bundleManifest();
        c.spoil(dir, manifest);
        const std::string gaps = joined(bundle::validateBundle(dir, manifest));
        EXPECT_NE(gaps.find(c.gap), std::string::npos) << c.what << ": got\n" << gaps;
    }
}
