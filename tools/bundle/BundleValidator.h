#pragma once
// Checks a finished bundle folder against the manifest; each gap is one line naming the file
// and what is missing or wrong.

#include <string>
#include <vector>

#include "BundleManifest.h"

namespace bundle {

std::vector<std::string> validateBundle(const std::string& dir, const BundleManifest& manifest);

}  // namespace bundle
