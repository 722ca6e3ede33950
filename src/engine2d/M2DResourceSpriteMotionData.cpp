/*
 * Builds type 3 data only when the bundle holds the named file: the texture list is copied in,
 * then the file is read, parsed into the tables and prepared into frames. A refusal logs its
 * reason and unloads, which leaves status 0 so the manager discards the data.
 */
#include "engine2d/M2DResourceSpriteMotionData.h"

#include "engine2d/M2DResourceTexture.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

M2DResourceSpriteMotionData::M2DResourceSpriteMotionData(
    int resourceID, const std::string& name, const std::vector<M2DResourceTexture*>& list,
    std::int8_t splitFlag)
    : M2DResourceBase(resourceID, name, M2DResourceType_SpriteMotion) {
    // Without a bundle file status stays 0 and nothing is read.
    if (!m_strPath) {
        return;
    }
    // Set before reading, so that a refusal inside createMSpriteData can bring it back to 0
    // through unload.
    m_nStatus = 1;
    readM2DResourceTexture(list);
    createMSpriteData(name, splitFlag);
}

M2DResourceSpriteMotionData::~M2DResourceSpriteMotionData() {
    unload();
}

void M2DResourceSpriteMotionData::createMSpriteData(const std::string& name,
                                                    std::int8_t splitFlag) {
    split = splitFlag;
    std::string reason;
    const std::optional<std::string> path = platform::bundlePath(name);
    if (!path) {
        reason = "not in the bundle";
    } else if (readSpriteMotionFile(*path, reason)) {
        processData(reason);
    }
    if (!reason.empty()) {
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "M2DResourceSpriteMotionData", "createMSpriteData",
                       "refused sprite animation \"" + name + "\": " + reason);
        unload();
    }
}

bool M2DResourceSpriteMotionData::readSpriteMotionFile(const std::string& path,
                                                       std::string& reason) {
    platform::ReadFailure failure;
    const std::optional<platform::Bytes> bytes =
        platform::readFile(path, platform::bounds::kSpriteFile, &failure);
    if (!bytes) {
        reason = "cannot be read (" + failure.reason + ")";
        // Empties tables left by an earlier read so that a failed read leaves none.
        M2DSpriteMotionTables::clear();
        return false;
    }
    return M2DSpriteMotionFile::parse(bytes->data(), bytes->size(), *this, reason);
}

bool M2DResourceSpriteMotionData::processData(std::string& reason) {
    std::vector<M2DSpriteImageSize> sizes;
    // One size per texture slot, in order; a null slot gets a default size so that image indices
    // stay aligned with the textures.
    for (M2DResourceTexture* texture : textures) {
        sizes.push_back(
            texture ? M2DSpriteImageSize{texture->getImageWidth(), texture->getImageHeight()}
                    : M2DSpriteImageSize{});
    }
    reason = M2DSpriteMotionFile::checkImages(*this, sizes);
    if (!reason.empty()) {
        return false;
    }
    M2DSpriteMotionFile::prepare(*this, sizes, *this);
    return true;
}

void M2DResourceSpriteMotionData::unload() {
    // Also run by the destructor and by release, so the tables are emptied on every way out.
    m_nStatus = 0;
    M2DSpriteMotionTables::clear();
    M2DSpriteMotionFrames::clear();
}
