#pragma once
// The 2D layer's view of the texture packing list, read once per run.

#include <string>

#include "kit/PackingList.h"

class M2DResourcePackedImageData {
  public:
    // Reads the bundle's packing list the first time; logs "dataDictionary count : %d".
    static void resourceCreatePackedImageData();
    // The file holding the texture of that name, or the name itself.
    static std::string resourceGetPackedImageName(const std::string& name);
    // Forgets the list so that the next lookup reads it again (tests).
    static void _reset();

  private:
    static bool created;
    static PackingList dataDictionary;
};
