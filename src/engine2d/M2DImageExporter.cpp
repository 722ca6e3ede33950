/*
 * Copies RGBA pixels read back bottom-up into the exporter, then builds an upright opaque
 * platform::Image from them and encodes it as a quality-100 JPEG. The documents-folder export and
 * both photo-album exports render the picture first, so an exporter without pixels fails each of
 * them before any file work. Album files are written with writeFileAtomically and never over an
 * existing path. Generated album names join a local-time stamp with a counter shared by every
 * exporter in the process.
 */
#include "engine2d/M2DImageExporter.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"

namespace {

// Each side is capped so the copied buffer stays bounded: at 16384 x 16384 it is 1,073,741,824
// bytes.
constexpr int kMaxSide = 16384;

// Incremented before each use, so the first suffix is 1 and names made in the same second still
// differ; it is never reset.
std::atomic<unsigned> g_albumCounter{0};

std::string newAlbumPath(const std::string& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Tries successive counter values until fileExists reports the path free; writeToAlbum checks
    // pathExists again before writing.
    for (;;) {
        const unsigned n = ++g_albumCounter;
        const std::string path = dir + "/IMG_" + stamp + "_" + std::to_string(n) + ".jpg";
        if (!platform::fileExists(path)) {
            return path;
        }
    }
}

}  // namespace

std::unique_ptr<M2DImageExporter> M2DImageExporter::initWithDataWithWidthWithHeight(
    const std::uint8_t* data, int width, int height) {
    std::unique_ptr<M2DImageExporter> exporter(new M2DImageExporter());
    // On bad input the exporter is still returned, only with no pixels, so later renders return
    // none rather than the caller getting null. The byte count below is computed in std::size_t,
    // so width x height x 4 cannot overflow int.
    if (data && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
        exporter->mWidth = width;
        exporter->mHeight = height;
        exporter->mImageData.assign(data, data + std::size_t(width) * height * 4);
    }
    return exporter;
}

std::optional<platform::Image> M2DImageExporter::renderToUIImageWithRotateAntiClockwiseRightAngle(
    bool rotate) const {
    if (mImageData.empty()) {
        return std::nullopt;
    }
    const int outWidth = rotate ? mHeight : mWidth;
    const int outHeight = rotate ? mWidth : mHeight;
    platform::Image image(outWidth, outHeight);
    for (int j = 0; j < outHeight; ++j) {
        for (int i = 0; i < outWidth; ++i) {
            // Buffer column and row of the picture's pixel (i, j), j counted from the top.
            const int column = rotate ? j : i;
            // A quarter turn swaps the sides, so a 4 x 2 buffer becomes a 2-wide, 4-tall picture.
            // Unrotated, rows are read bottom-up to stand the image upright: with mHeight 2,
            // output row 0 comes from buffer row 1. Rotated, no row flip is applied, and output
            // (i, j) is buffer column j of row i.
            const int row = rotate ? i : mHeight - 1 - j;
            const std::uint8_t* s = &mImageData[(std::size_t(row) * mWidth + column) * 4];
            std::uint8_t* d = image.at(i, j);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    return image;
}

bool M2DImageExporter::renderToJPEGFileRotateAntiClockwiseRightAngle(
    const std::optional<std::string>& name, bool rotate) const {
    const auto image = renderToUIImageWithRotateAntiClockwiseRightAngle(rotate);
    if (!image) {
        debuglog("No picture to export");
        return false;
    }
    const std::string fileName = name.value_or("test.jpg");
    // platform::documentsPath yields none for a name it will not take, which is logged below.
    const auto path = platform::documentsPath(fileName);
    if (!path) {
        debuglog("Not a plain file name for a picture: " + fileName);
        return false;
    }
    const auto jpeg = platform::encodeJpeg(*image, 100);
    if (jpeg.empty() || !platform::writeFileAtomically(*path, jpeg.data(), jpeg.size())) {
        debuglog("Cannot write the picture " + *path);
        return false;
    }
    return true;
}

std::string M2DImageExporter::photoAlbumDir() {
    // A XDG_PICTURES_DIR that is set but empty falls back to the documents folder, like an unset
    // one.
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures) {
        return std::string(pictures) + "/QOR J5";
    }
    return platform::documentsDir() + "/Photo Album";
}

std::string M2DImageExporter::albumCopyPath(const std::string& albumDir,
                                            const std::string& pictureName) {
    return albumDir + "/" + pictureName + ".jpg";
}

std::optional<std::string> M2DImageExporter::freeAlbumCopyPath(const std::string& albumDir,
                                                               const std::string& pictureName) {
    // The ".jpg" suffix is appended before the check, so the whole file name is tested, suffix
    // included.
    if (pictureName.empty() || !platform::isPlainFileName(pictureName + ".jpg")) {
        debuglog("Not a plain file name for a picture: " + pictureName);
        return std::nullopt;
    }
    std::string path = albumCopyPath(albumDir, pictureName);
    // Tries "<name> (2)" up to "<name> (999)", stopping at the first free one. With name.jpg and
    // name (2).jpg taken, it returns name (3).jpg.
    for (int n = 2; platform::pathExists(path) && n < 1000; ++n) {
        path = albumCopyPath(albumDir, pictureName + " (" + std::to_string(n) + ")");
    }
    if (platform::pathExists(path)) {
        debuglog("Cannot save to the photo album: " + path + " is taken");
        return std::nullopt;
    }
    return path;
}

// The seconds argument is unused.
bool M2DImageExporter::renderToPhotoAlbum(int) const {
    const std::string dir = photoAlbumDir();
    return writeToAlbum(dir, newAlbumPath(dir));
}

bool M2DImageExporter::renderToPhotoAlbumFile(const std::string& path) const {
    // The album folder is the file's parent, e.g. /a/b for /a/b/c.jpg, and it is made if missing.
    return writeToAlbum(std::filesystem::path(path).parent_path().string(), path);
}

bool M2DImageExporter::writeToAlbum(const std::string& dir, const std::string& path) const {
    const auto image = renderToUIImageWithRotateAntiClockwiseRightAngle(false);
    if (!image) {
        debuglog("No picture to export");
        return false;
    }
    // The folder is made before the existence check, so a refused path can still leave a new empty
    // album behind.
    if (!platform::makeDirectories(dir)) {
        debuglog("Cannot save to the photo album: " + dir + " cannot be made");
        return false;
    }
    if (platform::pathExists(path)) {
        debuglog("Cannot save to the photo album: " + path + " is taken");
        return false;
    }
    const auto jpeg = platform::encodeJpeg(*image, 100);
    if (jpeg.empty() || !platform::writeFileAtomically(path, jpeg.data(), jpeg.size())) {
        debuglog("Cannot save to the photo album: " + path);
        return false;
    }
    return true;
}
