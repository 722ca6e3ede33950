/*
 * Reads the bundle's packing list into a static on the first name lookup and answers later lookups
 * from it; _reset clears the flag and the list, so the next lookup reads the bundle again.
 */
#include "engine2d/M2DResourcePackedImageData.h"

#include "kit/GCDebugLog.h"

bool M2DResourcePackedImageData::created = false;
PackingList M2DResourcePackedImageData::dataDictionary;

void M2DResourcePackedImageData::resourceCreatePackedImageData() {
    if (created) {
        return;
    }
    dataDictionary = PackingList::readFromBundle();
    debuglog("dataDictionary count : " + std::to_string(dataDictionary.size()));
    created = true;
}

std::string M2DResourcePackedImageData::resourceGetPackedImageName(const std::string& name) {
    resourceCreatePackedImageData();
    return dataDictionary.fileFor(name);
}

void M2DResourcePackedImageData::_reset() {
    created = false;
    dataDictionary = PackingList{};
}
