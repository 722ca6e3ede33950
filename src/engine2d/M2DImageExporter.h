#pragma once
// Turns RGBA pixels read back from GL (rows bottom-up, the fourth byte ignored) into an
// upright opaque picture, a JPEG file in the documents folder or a picture in the photo album.
// The exporter keeps its own copy of the pixels, so the caller may free its buffer at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

class M2DImageExporter {
  public:
    // initWithData:withWidth:withHeight: copies width x height x 4 bytes. An exporter without
    // pixels (null data, a side of 0 or less, or above 16384) makes no picture.
    static std::unique_ptr<M2DImageExporter> initWithDataWithWidthWithHeight(
        const std::uint8_t* data, int width, int height);

    // The upright picture (alpha 255); turned a quarter anticlockwise with rotate: then
    // height x width, its pixel (i, j) from the top the buffer's column j of row i. None when
    // the exporter has no pixels.
    std::optional<platform::Image> renderToUIImageWithRotateAntiClockwiseRightAngle(
        bool rotate) const;
    // Writes the picture as a JPEG file of that plain name (none: "test.jpg") in the documents
    // folder, replacing a file of that name. False, with a console line, when there is no
    // picture, the name is not a plain file name or the file cannot be written.
    bool renderToJPEGFileRotateAntiClockwiseRightAngle(const std::optional<std::string>& name,
                                                       bool rotate) const;
    // Saves the unrotated picture as a new JPEG file in the photo album and returns once the
    // file is on disk (written whole, flushed, renamed into place), without the extra sleep
    // the seconds ask for. False, with a console line, when there is no picture or the file
    // cannot be written.
    bool renderToPhotoAlbum(int seconds) const;
    bool renderToPhotoAlbum() const { return renderToPhotoAlbum(5); }
    // The same as that file of an album (made when missing), never over a file already there:
    // the album copy of a gallery picture goes to its freeAlbumCopyPath.
    bool renderToPhotoAlbumFile(const std::string& path) const;

    // The photo album: $XDG_PICTURES_DIR/"QOR J5", else the documents folder's "Photo Album".
    static std::string photoAlbumDir();
    // Where the album copy of the gallery picture of that name goes: "<album>/<name>.jpg".
    static std::string albumCopyPath(const std::string& albumDir, const std::string& pictureName);
    // The file the album copy of that picture takes now: albumCopyPath when free, else
    // "<name> (2).jpg", ...; none for a name that is not plain or when all are taken.
    static std::optional<std::string> freeAlbumCopyPath(const std::string& albumDir,
                                                        const std::string& pictureName);

  private:
    bool writeToAlbum(const std::string& dir, const std::string& path) const;

    M2DImageExporter() = default;

    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint8_t> mImageData;  // mWidth x mHeight x 4, the caller's copy
};
