/*
 * Maps each file under the assets folder to its name in the bundle, copies those files in a fixed
 * order, and then runs every generator, stopping at the first failure with a message in *error.
 * bundleNameForAsset decides placement purely from the path text. copyAssets walks the folder,
 * sorts the relative paths and hands each file's bytes to BundleOutput::put. buildBundle makes the
 * output folder, copies the assets and then runs the generators; each step needs the one before it
 * to have succeeded.
 */
#include "BundleBuilder.h"

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace bundle {

// Works on '/'-separated relative paths. "menus/a.xml" gives "a.xml", "data/a/b" gives "" (too
// deep), "strings/en/x" gives "en/x", "strings/en" gives "" (no file part), "menus/" gives ""
// (empty rest), and "readme" gives "" (no folder at all).
std::string bundleNameForAsset(const std::string& assetPath) {
    const auto slash = assetPath.find('/');
    if (slash == std::string::npos) {
        return "";
    }
    const std::string top = assetPath.substr(0, slash);
    const std::string rest = assetPath.substr(slash + 1);
    if (rest.empty()) {
        return "";
    }
    // menus and data allow exactly one level: the rest must hold no further slash.
    if (top == "menus" || top == "data") {
        return rest.find('/') == std::string::npos ? rest : "";
    }
    if (top == "strings") {
        const auto next = rest.find('/');
        return next != std::string::npos && rest.find('/', next + 1) == std::string::npos ? rest
                                                                                          : "";
    }
    return "";
}

bool copyAssets(const std::string& assetsDir, BundleOutput& out, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads keep filesystem failures from throwing; every failure becomes a
    // false return instead.
    if (!fs::is_directory(assetsDir, ec)) {
        *error = "no assets folder \"" + assetsDir + "\"";
        return false;
    }
    std::vector<std::string> files;
    // Paths below the folder as the walk makes them: "<assetsDir>/<relative path>".
    const std::string prefix = (fs::path(assetsDir) / "").string();
    // The walk stops at the first listing error, and that error is reported once the loop ends.
    for (fs::recursive_directory_iterator it(assetsDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kindError;
        // An entry whose kind cannot be read counts as not a regular file and is skipped instead
        // of failing the walk.
        if (it->is_regular_file(kindError)) {
            // generic_string turns native separators into '/', which bundleNameForAsset splits on.
            files.push_back(fs::path(it->path().string().substr(prefix.size())).generic_string());
        }
    }
    if (ec) {
        *error = "cannot list \"" + assetsDir + "\"";
        return false;
    }
    // The listing order depends on the filesystem, so sorting keeps both the write order and the
    // first reported failure the same from run to run.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const std::string name = bundleNameForAsset(file);
        if (name.empty()) {
            *error = "assets file \"" + file + "\" has no place in the bundle";
            return false;
        }
        platform::ReadFailure failure;
        auto bytes =
            platform::readFile(assetsDir + "/" + file, platform::bounds::kBundleFile, &failure);
        if (!bytes) {
            *error = "cannot read assets file \"" + file + "\": " + failure.reason;
            return false;
        }
        // put fills *error itself, so a failure is passed straight up.
        if (!out.put(name, *bytes, error)) {
            return false;
        }
    }
    return true;
}

bool buildBundle(const std::string& assetsDir, BundleOutput& out, std::string* error) {
    // The output folder must exist before the assets or any generator write into it.
    if (!platform::makeDirectories(out.dir())) {
        *error = "cannot make \"" + out.dir() + "\"";
        return false;
    }
    if (!copyAssets(assetsDir, out, error)) {
        return false;
    }
    // Generators run in the order of the list. A failure gets the generator's name as a prefix,
    // and no later generator runs.
    for (const Generator& generator : generators()) {
        std::string why;
        if (!generator.make(assetsDir, out, &why)) {
            *error = std::string(generator.name) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace bundle
