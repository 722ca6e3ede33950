/*
 * Writes generated files into the bundle folder by their relative names. A name is refused if it
 * is empty, starts with "/", contains "..", or was already given once in this build. Each file's
 * current contents are read first, and a file with the same bytes is left alone. putText and
 * putPng turn their input into bytes and go through put, so they share its name checks and its
 * record of names.
 */
#include "BundleOutput.h"

#include <filesystem>

#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace bundle {

bool BundleOutput::put(const std::string& name, const std::vector<std::uint8_t>& bytes,
                       std::string* error) {
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) {
        *error = "bad bundle file name \"" + name + "\"";
        return false;
    }
    // The name is recorded before any write is tried, so a name whose write failed is still taken,
    // and a second put of it reports "made twice".
    if (!m_names.insert(name).second) {
        *error = "\"" + name + "\" is made twice";
        return false;
    }
    const std::string full = path(name);
    // An old file that cannot be read (absent, or too large to be this one) is written over.
    platform::ReadFailure ignored;
    // The reason for a failed read is dropped: any failure just means the file gets written.
    if (auto old = platform::readFile(full, platform::bounds::kBundleFile, &ignored);
        old && *old == bytes) {
        // Unchanged files return success without writing, so they are not counted in written().
        return true;
    }
    // The parent folder is created first: "maps/a.png" needs dir + "/maps".
    const std::string folder = std::filesystem::path(full).parent_path().string();
    if (!platform::makeDirectories(folder) ||
        !platform::writeFileAtomically(full, bytes.data(), bytes.size())) {
        *error = "cannot write \"" + full + "\"";
        return false;
    }
    // Counts only files actually written, not every successful put.
    ++m_written;
    return true;
}

bool BundleOutput::putText(const std::string& name, std::string_view text, std::string* error) {
    return put(name, std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

bool BundleOutput::putPng(const std::string& name, const platform::Image& image,
                          std::string* error) {
    std::vector<std::uint8_t> bytes = platform::encodePng(image);
    // An empty encoding is the only failure sign from encodePng that this code checks.
    if (bytes.empty()) {
        *error = "cannot encode \"" + name + "\"";
        return false;
    }
    return put(name, bytes, error);
}

}  // namespace bundle
