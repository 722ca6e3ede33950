#pragma once
// Builds the application bundle: the hand-written files of the assets folder, then every
// generator in turn. The same sources always give the same bytes.

#include <string>
#include <vector>

#include "BundleOutput.h"

namespace bundle {

// Where the files of the assets folder go: "menus/x.xml" and "data/x" to the bundle's top
// folder, "strings/<language>/x" to "<language>/x". Empty for a path outside those folders.
std::string bundleNameForAsset(const std::string& assetPath);

// Copies every file of the assets folder (in name order); false, with *error, on the first
// file that cannot be placed or copied.
bool copyAssets(const std::string& assetsDir, BundleOutput& out, std::string* error);

// A generator makes some of the bundle's files; it may read the assets folder.
struct Generator {
    const char* name;
    bool (*make)(const std::string& assetsDir, BundleOutput& out, std::string* error);
};
// Every generator, in the order they run (BundleGenerators.cpp).
const std::vector<Generator>& generators();

// Assets, then the generators; *error names the step that failed.
bool buildBundle(const std::string& assetsDir, BundleOutput& out, std::string* error);

}  // namespace bundle
