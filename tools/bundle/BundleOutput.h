#pragma once
// The bundle folder being built: files are written by their path inside the bundle, and only
// when their bytes differ from what is there already, so unchanged files keep their times.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Image.h"

namespace bundle {

class BundleOutput {
  public:
    explicit BundleOutput(std::string dir) : m_dir(std::move(dir)) {}

    const std::string& dir() const { return m_dir; }
    std::string path(std::string_view name) const { return m_dir + "/" + std::string(name); }

    // False, with *error naming the file, when it cannot be written or was written before in
    // this build (two generators must not make the same file).
    bool put(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string* error);
    bool putText(const std::string& name, std::string_view text, std::string* error);
    bool putPng(const std::string& name, const platform::Image& image, std::string* error);

    const std::set<std::string>& names() const { return m_names; }
    int written() const { return m_written; }

  private:
    std::string m_dir;
    std::set<std::string> m_names;
    int m_written = 0;
};

}  // namespace bundle
