#pragma once
// One captured RGBA picture (rows bottom-up, as GL reads them back) and the ways to write it
// out: into a GL texture (the floor texture when paint is baked into it, or a preview), a JPEG
// file in the documents folder, the photo album, or a platform image.
//
// The exporter keeps its own copy of the pixels: the render manager's read-back buffer is
// reused by the next read of the same size, so nothing here points into it.
//
// Game thread only, with the scene's GL context current for the GL operations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

class M3DCameraNode;
class M3DSceneLayer;

class ImageCapExport {
  public:
    static constexpr const char* kNoTextureWarning =
        "WARNING: captureToMeshWithWidth - mesh is NULL or no texture was attached";

    // initWithWidth:Height:: no picture yet, no texture.
    ImageCapExport(int width, int height);

    // Copies width x height x 4 bytes; null forgets the picture.
    void setImagePointer(const std::uint8_t* image);
    // The picture, or null before the first one.
    const std::uint8_t* getImagePointer() const { return m_image.empty() ? nullptr : m_image.data(); }
    std::uint8_t* _mutableImage() { return m_image.empty() ? nullptr : m_image.data(); }
    void setImageTextureId(int id) { m_meshTexId = id; }
    int getImageTextureId() const { return m_meshTexId; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

    // Renders the layer through the camera into a w x h picture; false (picture unchanged)
    // when the off-screen target or the read-back fails. Viewport and active camera are
    // restored.
    bool captureFromCameraSceneLayer(M3DCameraNode* camera, M3DSceneLayer* layer);
    void setAllAlpha255();

    // Replaces the texture of that GL name with the picture (same name, new contents).
    void saveToBufferWithTexID(int texture);
    // saveToBufferWithTexID with the mesh texture, or the warning line without one.
    void saveToMeshTexture();
    // The picture as "<documents>/<name>", full quality. False with a console line when
    // there is no picture or the file cannot be written.
    bool saveToJPGWithNameRotateAntiClockwiseRightAngle(const std::string& name, bool rotate) const;
    // The picture into the photo album, on disk when this returns (see M2DImageExporter).
    // False without a picture or when the album copy cannot be written.
    bool saveToGallery(int seconds) const;
    // The same as that file of the album, never over a file already there.
    bool saveToGalleryAt(const std::string& albumFile) const;
    std::optional<platform::Image> saveToUIImage() const;

  private:
    int m_meshTexId = -1;             // texture saveToMeshTexture writes; -1 none
    std::vector<std::uint8_t> m_image;  // m_width x m_height x 4 when set
    int m_width = 0;
    int m_height = 0;
};
