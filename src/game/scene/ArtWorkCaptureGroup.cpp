/*
 * Holds a list of floor captures (tiles) and one exporter for their merged picture. Tiles keep the
 * order in which they were added. Most methods forward to every tile in that order, but
 * pre_capture and post_capture go only to the first tile, whose one bind and detach cover the
 * process_capture of each tile. With exactly two tiles, createMergeImage copies their rows into
 * the group's picture, which saveToJPGWithName exports.
 */
#include "game/scene/ArtWorkCaptureGroup.h"

#include <cstring>

#include "engine3d/M3DRoot.h"

// Negative sizes clamp to zero; a zero-size group never allocates a merged picture, so its merge
// copies nothing.
ArtWorkCaptureGroup::ArtWorkCaptureGroup(int width, int height)
    : m_imageWidth(width > 0 ? width : 0), m_imageHeight(height > 0 ? height : 0),
      m_exporter(std::make_unique<ImageCapExport>(m_imageWidth, m_imageHeight)) {}

ArtWorkCaptureGroup::~ArtWorkCaptureGroup() = default;

ArtWorkCapture*
ArtWorkCaptureGroup::addArtWorkCaptureWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
    int width, int height, M3DSceneLayer* layer, M3DNode* root, M3DNode* detach,
    M3DMeshNode* floor) {
    return _addArtWorkCapture(
        ArtWorkCapture::initWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
            width, height, layer, root, detach, floor));
}

ArtWorkCapture* ArtWorkCaptureGroup::_addArtWorkCapture(std::unique_ptr<ArtWorkCapture> tile) {
    m_captureList.push_back(std::move(tile));
    // The group keeps ownership; tile 0 is the first one added.
    return m_captureList.back().get();
}

ArtWorkCapture* ArtWorkCaptureGroup::getArtWorkCapture(int i) const {
    return i >= 0 && i < getGroupSize() ? m_captureList[std::size_t(i)].get() : nullptr;
}

void ArtWorkCaptureGroup::createMergeImage(bool full) {
    // The flag is set at the end whatever the tile count, so even a call with one or three tiles
    // uses up the merge.
    if (m_isJustCaptured || m_captureList.empty()) {
        return;
    }
    // The merged picture (8 MB for the gallery's pair) is made on the first merge, not with
    // the group: most drives never save one.
    if (m_captureList.size() == 2 && !m_exporter->_mutableImage() && m_imageWidth > 0 &&
        m_imageHeight > 0) {
        // Zero-filled, so any region a tile does not cover stays all-zero.
        const std::vector<std::uint8_t> blank(std::size_t(m_imageWidth) * m_imageHeight * 4, 0);
        m_exporter->setImagePointer(blank.data());
    }
    std::uint8_t* merged = m_exporter->_mutableImage();
    if (m_captureList.size() == 2 && merged) {
        for (auto& tile : m_captureList) {
            // Each tile is rotated before capture, and the rotation is not undone here.
            tile->rotateCameraWithYPR(90.0f, 0.0f, 90.0f);
        }
        M3DRoot::Instance()->startTraversalAllLayers();
        // Tile 1 on the left, tile 0 on the right.
        int column = 0;
        // With 512-wide tiles and a 1024-wide picture, tile 1 lands at column 0 and tile 0 at
        // column 512. With an 800-wide picture, tile 0 copies min(512, 288) = 288 columns.
        for (int t : {1, 0}) {
            ArtWorkCapture* tile = m_captureList[std::size_t(t)].get();
            const bool ok = full ? tile->capture() : tile->process_capture();
            const std::uint8_t* image = tile->getExporter()->getImagePointer();
            const int w = tile->getWidth();
            if (ok && image && column < m_imageWidth) {
                const int copyW = std::min(w, m_imageWidth - column);
                const int rows = std::min(tile->getHeight(), m_imageHeight);
                // Rows are clipped to the smaller height. The destination stride is the merged
                // width and the source stride the tile's own width.
                for (int y = 0; y < rows; ++y) {
                    std::memcpy(merged + (std::size_t(y) * m_imageWidth + column) * 4,
                                image + std::size_t(y) * w * 4, std::size_t(copyW) * 4);
                }
            }
            // The column advances even when a tile fails, so tile 0 keeps its place and the failed
            // tile's area keeps its earlier pixels.
            column += w;
        }
    }
    m_isJustCaptured = true;
}

void ArtWorkCaptureGroup::makeACopy() {
    for (auto& tile : m_captureList) {
        tile->makeACopy();
    }
}

void ArtWorkCaptureGroup::saveCopyToTexture() {
    for (auto& tile : m_captureList) {
        tile->saveCopyToTexture();
    }
}

void ArtWorkCaptureGroup::setFloorVisible(bool visible) {
    for (auto& tile : m_captureList) {
        tile->setFloorVisible(visible);
    }
}

void ArtWorkCaptureGroup::rotateCameraWithYPR(float yaw, float pitch, float roll) {
    for (auto& tile : m_captureList) {
        tile->rotateCameraWithYPR(yaw, pitch, roll);
    }
}

void ArtWorkCaptureGroup::saveToMeshTexture() {
    for (auto& tile : m_captureList) {
        tile->getExporter()->saveToMeshTexture();
    }
}

void ArtWorkCaptureGroup::pre_capture() {
    if (!m_captureList.empty()) {
        // One bind and detach through the first tile serve every tile's process_capture.
        m_captureList.front()->pre_capture();
    }
}

void ArtWorkCaptureGroup::post_capture() {
    if (!m_captureList.empty()) {
        m_captureList.front()->post_capture();
    }
}

void ArtWorkCaptureGroup::process_captureAndSaveToMeshTexture() {
    for (auto& tile : m_captureList) {
        // A tile whose readback fails saves its exporter's previous picture.
        tile->process_capture();
        tile->getExporter()->saveToMeshTexture();
    }
}

bool ArtWorkCaptureGroup::saveToJPGWithName(const std::string& name) const {
    return m_exporter->saveToJPGWithNameRotateAntiClockwiseRightAngle(name, false);
}
