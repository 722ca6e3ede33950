// The bundle builder: where assets go, same sources -> same bytes, unchanged files untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BundleBuilder.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

const std::string kAssets = std::string(QORJ5_SOURCE_DIR) + "/assets";

std::map<std::string, platform::Bytes> readTree(const std::string& dir) {
    std::map<std::string, platform::Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), dir).generic_string()] =
                *platform::readFile(entry.path().string(), platform::bounds::kBundleFile);
        }
    }
    return files;
}

}  // namespace

TEST(BundleBuild, AssetPlaces) {
    const struct {
        const char* asset;
        const char* bundle;
    } cases[] = {
        {"menus/yesNo.xml", "yesNo.xml"},
        {"data/font.xml", "font.xml"},
        {"strings/de/Localizable.strings", "de/Localizable.strings"},
        {"strings/Localizable.strings", ""},  // no language folder
        {"strings/en/x/y.strings", ""},
        {"menus/sub/a.xml", ""},
        {"stray.txt", ""},
        {"models/car.POD", ""},
        {"data/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundle::bundleNameForAsset(c.asset), c.bundle) << c.asset;
    }
}

TEST(BundleBuild, StrayAssetFailsNamingIt) {
    TempDir assets, out;
    std::filesystem::create_directories(assets.path() + "/data");
    std::ofstream(assets.file("data/font.xml")) << "<Content><key>#Ä</key></Content>";
    std::ofstream(assets.file("notes.txt")) << "x";
    bundle::BundleOutput output(out.path());
    std::string error;
    EXPECT_FALSE(bundle::copyAssets(assets.path(), output, &error));
    EXPECT_NE(error.find("\"notes.txt\""), std::string::npos) << error;
}

TEST(BundleBuild, SameSourcesGiveSameBytesAndUnchangedFilesStay) {
    // A build into a copy of the bundle the build tool wrote (another process, same sources)
    // finds every file already holding its bytes: it rewrites nothing and keeps the files' times.
    TempDir a;
    std::filesystem::copy(QORJ5_BUILT_BUNDLE, a.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const auto one = readTree(a.path());
    ASSERT_GT(one.size(), 60u);
    const auto before = std::filesystem::last_write_time(a.file("j5_ingame_v02_big.POD"));
    std::string error;
    bundle::BundleOutput again(a.path());
    ASSERT_TRUE(bundle::buildBundle(kAssets, again, &error)) << error;
    EXPECT_EQ(again.written(), 0);
    EXPECT_EQ(std::filesystem::last_write_time(a.file("j5_ingame_v02_big.POD")), before);
    const auto two = readTree(a.path());
    ASSERT_EQ(one.size(), two.size());
    for (const auto& [name, bytes] : one) {
        EXPECT_TRUE(bytes == two.at(name)) << name << " differs between two builds";
    }
}

TEST(BundleBuild, OutputRefusesAFileMadeTwice) {
    TempDir out;
    bundle::BundleOutput output(out.path());
    std::string error;
    ASSERT_TRUE(output.putText("a.txt", "one", &error));
    EXPECT_FALSE(output.putText("a.txt", "two", &error));
    EXPECT_NE(error.find("made twice"), std::string::npos);
    EXPECT_FALSE(output.putText("../escape.txt", "x", &error));
    EXPECT_EQ(*platform::readTextFile(out.file("a.txt"), platform::bounds::kBundleFile), "one");
}
