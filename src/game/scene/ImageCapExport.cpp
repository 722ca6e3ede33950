/*
 * Holds one RGBA picture of a fixed size as its own byte copy and writes it out.
 * captureFromCameraSceneLayer renders a layer through a given camera off screen, reads the pixels
 * back and stores them through setImagePointer. The save methods then push that copy into a GL
 * texture or hand it to an M2DImageExporter for a JPEG, the photo album or a platform image. Width
 * and height are fixed at construction and size every copy.
 */
#include "game/scene/ImageCapExport.h"

#include <cstring>

#include "engine2d/M2DImageExporter.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "kit/GCDebugLog.h"
#include "platform/GLES.h"

// Non-positive sizes become 0, and a zero size makes setImagePointer drop any picture.
ImageCapExport::ImageCapExport(int width, int height)
    : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0) {}

void ImageCapExport::setImagePointer(const std::uint8_t* image) {
    if (!image || m_width == 0 || m_height == 0) {
        m_image.clear();
        return;
    }
    // Computed in size_t so that large sizes do not overflow int: 512 x 1024 gives 2,097,152
    // bytes.
    const std::size_t bytes = std::size_t(m_width) * std::size_t(m_height) * 4;
    m_image.resize(bytes);
    std::memcpy(m_image.data(), image, bytes);
}

bool ImageCapExport::captureFromCameraSceneLayer(M3DCameraNode* camera, M3DSceneLayer* layer) {
    if (!camera || !layer) {
        return false;
    }
    int x = 0, y = 0, w = 0, h = 0;
    layer->getViewport(x, y, w, h);
    // The layer's viewport and camera are saved here and put back below, whether or not the render
    // succeeds.
    M3DCameraNode* saved = layer->getActiveCamera();
    layer->setActiveCamera(camera);
    layer->setViewport(0, 0, m_width, m_height);
    M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
    bool ok = false;
    if (manager->startRenderToTexture(m_width, m_height)) {
        M3DRoot::Instance()->startRender();
        const std::uint8_t* pixels = manager->renderToRGBAImage(m_width, m_height);
        // The off-screen target ends only after the read-back, and the pixels are copied before
        // anything can reuse that buffer.
        manager->endRenderToTexture();
        if (pixels) {
            setImagePointer(pixels);
            ok = true;
        }
    }
    layer->setViewport(x, y, w, h);
    layer->setActiveCamera(saved);
    return ok;
}

void ImageCapExport::setAllAlpha255() {
    // Index 3, then every fourth byte, is the alpha of each RGBA pixel; an empty picture loops
    // zero times.
    for (std::size_t i = 3; i < m_image.size(); i += 4) {
        m_image[i] = 255;
    }
}

void ImageCapExport::saveToBufferWithTexID(int texture) {
    if (m_image.empty() || texture <= 0) {
        debuglog("ImageCapExport::saveToBufferWithTexID - no picture or no texture");
        return;
    }
    GLuint name = GLuint(texture);
    // Deleting drops the old storage, and binding the same name again gives a new texture object
    // under that name, so holders of the name see the new picture.
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Linear minification replaces the default mipmap filter, which would leave this single-level
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 m_image.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ImageCapExport::saveToMeshTexture() {
    if (m_meshTexId == -1) {
        debuglog(kNoTextureWarning);
        return;
    }
    saveToBufferWithTexID(m_meshTexId);
}

bool ImageCapExport::saveToJPGWithNameRotateAntiClockwiseRightAngle(const std::string& name,
                                                                   bool rotate) const {
    auto exporter =
        M2DImageExporter::initWithDataWithWidthWithHeight(getImagePointer(), m_width, m_height);
    return exporter && exporter->renderToJPEGFileRotateAntiClockwiseRightAngle(name, rotate);
}

bool ImageCapExport::saveToGallery(int seconds) const {
    auto exporter =
        M2DImageExporter::initWithDataWithWidthWithHeight(getImagePointer(), m_width, m_height);
    return exporter && exporter->renderToPhotoAlbum(seconds);
}

bool ImageCapExport::saveToGalleryAt(const std::string& albumFile) const {
    auto exporter =
        M2DImageExporter::initWithDataWithWidthWithHeight(getImagePointer(), m_width, m_height);
    return exporter && exporter->renderToPhotoAlbumFile(albumFile);
}

std::optional<platform::Image> ImageCapExport::saveToUIImage() const {
    auto exporter =
        M2DImageExporter::initWithDataWithWidthWithHeight(getImagePointer(), m_width, m_height);
    if (!exporter) {
        return std::nullopt;
    }
    return exporter->renderToUIImageWithRotateAntiClockwiseRightAngle(false);
}
