#pragma once
// What the program tells servers about the device: system name and version, and a random
// identifier made once per installation (kept in the documents folder as "device-id", readable
// by its owner only), never a hardware id.

#include <string>

namespace platform {

std::string deviceSystemName();
std::string deviceSystemVersion();
std::string deviceUniqueIdentifier();
// Replaces the identifier for this run (tests).
void setDeviceUniqueIdentifier(const std::string& id);

}  // namespace platform
