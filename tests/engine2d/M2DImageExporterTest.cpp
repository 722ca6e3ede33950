/*
 * Tests the exporter that turns a bottom-row-first RGBA read-back buffer into a picture, either
 * upright or turned a quarter anticlockwise. The picture is returned in memory, written as a JPEG
 * in the documents folder, or saved as a copy in a photo album folder. The fixture points the
 * documents folder at a temporary folder and removes XDG_PICTURES_DIR, so the default album lies
 * under the documents folder, and restores both afterwards. JPEG output is decoded with
 * libjpeg-turbo and compared with the expected greys within 3 to allow for lossy compression.
 * Refused inputs, names that would leave their folder, and folders that cannot be made must all
 * fail.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "engine2d/M2DImageExporter.h"
#include "engine3d/Engine3dTestSupport.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

// A 2 x 3 read-back buffer, bottom row first; pixel (column c, row r) is grey 40 x (2r + c) + 20
// with a fourth byte of 7.
std::vector<std::uint8_t> buffer2x3() {
    std::vector<std::uint8_t> pixels;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            // The highest grey is row 2, column 1: 40 x 5 + 20 = 220, which fits in a byte.
            const auto v = static_cast<std::uint8_t>(40 * (2 * r + c) + 20);
            pixels.insert(pixels.end(), {v, v, v, 7});
        }
    }
    return pixels;
}

int grey(int column, int row) {
    return 40 * (2 * row + column) + 20;
}

// The picture as decoded by libjpeg-turbo: RGB rows top to bottom.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
Decoded readJpeg(const std::string& path) {
    Decoded out;
    // An unreadable file returns zero sizes and no pixels; a decode failure leaves the sizes set
    // but empties rgb.
    const auto bytes = platform::readFile(path, platform::bounds::kBundleFile);
    if (!bytes) {
        return out;
    }
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, bytes->data(), bytes->size(), &out.width, &out.height,
                            &subsampling, &colourspace) == 0) {
        out.rgb.resize(std::size_t(out.width) * out.height * 3);
        // A pitch of 0 makes libjpeg-turbo use rows of exactly width x 3 bytes, matching the
        // resize above.
        if (tjDecompress2(handle, bytes->data(), bytes->size(), out.rgb.data(), out.width, 0,
                          out.height, TJPF_RGB, 0) != 0) {
            out.rgb.clear();
        }
    }
    tjDestroy(handle);
    return out;
}

class M2DImageExporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_oldDocuments = platform::documentsDir();
        platform::setDocumentsDir(documents.path());
        if (const char* pictures = std::getenv("XDG_PICTURES_DIR")) {
            m_oldPictures = pictures;
        }
        // XDG_PICTURES_DIR is restored only if it was set before; otherwise it is left unset.
        unsetenv("XDG_PICTURES_DIR");
    }
    void TearDown() override {
        platform::setDocumentsDir(m_oldDocuments);
        if (m_oldPictures) {
            setenv("XDG_PICTURES_DIR", m_oldPictures->c_str(), 1);
        }
    }
    TempDir documents;
    std::string m_oldDocuments;
    std::optional<std::string> m_oldPictures;
};

}  // namespace

TEST_F(M2DImageExporterTest, FlipsAndTurnsTheReadBack) {
    std::vector<std::uint8_t> pixels = buffer2x3();
    const auto exporter = M2DImageExporter::initWithDataWithWidthWithHeight(pixels.data(), 2, 3);
    // The exporter keeps its own copy.
    std::fill(pixels.begin(), pixels.end(), 0);
    pixels.clear();
    pixels.shrink_to_fit();

    const auto upright = exporter->renderToUIImageWithRotateAntiClockwiseRightAngle(false);
    ASSERT_TRUE(upright);
    ASSERT_EQ(upright->width, 2);
    ASSERT_EQ(upright->height, 3);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 2; ++i) {
            // Upright output row j is buffer row 2 - j, because the buffer stores the bottom row
            // first; alpha is 255 although the buffer's fourth byte is 7.
            EXPECT_EQ(upright->at(i, j)[0], grey(i, 2 - j)) << i << "," << j;
            EXPECT_EQ(upright->at(i, j)[3], 255);
        }
    }

    const auto turned = exporter->renderToUIImageWithRotateAntiClockwiseRightAngle(true);
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->width, 3);
    ASSERT_EQ(turned->height, 2);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            // In the turned picture, output column i is buffer row i and output row j is buffer
            // column j, giving 3 x 2.
            EXPECT_EQ(turned->at(i, j)[0], grey(j, i)) << i << "," << j;
            EXPECT_EQ(turned->at(i, j)[3], 255);
        }
    }
    // Top left: the buffer's first pixel; top right: the first pixel of the buffer's last row.
    EXPECT_EQ(turned->at(0, 0)[0], grey(0, 0));
    EXPECT_EQ(turned->at(2, 0)[0], grey(0, 2));

    const std::uint8_t one[4] = {1, 2, 3, 4};
    // Zero width, negative height, null data and a width of 16385 each still yield an exporter,
    // but all three renders fail.
    for (auto [data, w, h] :
         {std::tuple{one, 0, 1}, std::tuple{one, 1, -1},
          std::tuple<const std::uint8_t*, int, int>{nullptr, 1, 1}, std::tuple{one, 16385, 1}}) {
        const auto none = M2DImageExporter::initWithDataWithWidthWithHeight(data, w, h);
        EXPECT_FALSE(none->renderToUIImageWithRotateAntiClockwiseRightAngle(false));
        EXPECT_FALSE(none->renderToJPEGFileRotateAntiClockwiseRightAngle("x.jpg", false));
        EXPECT_FALSE(none->renderToPhotoAlbum(0));
    }
}

TEST_F(M2DImageExporterTest, WritesJpegFilesInTheDocumentsFolder) {
    const std::vector<std::uint8_t> pixels = buffer2x3();
    const auto exporter = M2DImageExporter::initWithDataWithWidthWithHeight(pixels.data(), 2, 3);
    documents.write("test.jpg", "old");
    // With no name, the picture goes to test.jpg, and the earlier "old" file is replaced by a
    // decodable JPEG.
    ASSERT_TRUE(exporter->renderToJPEGFileRotateAntiClockwiseRightAngle(std::nullopt, true));
    const Decoded turned = readJpeg(documents.file("test.jpg"));
    ASSERT_EQ(turned.width, 3);
    ASSERT_EQ(turned.height, 2);
    ASSERT_FALSE(turned.rgb.empty());
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            // The red byte of output row j, column i sits at (j x 3 + i) x 3 in the 3-wide RGB
            // rows.
            EXPECT_NEAR(turned.rgb[(std::size_t(j) * 3 + i) * 3], grey(j, i), 3) << i << "," << j;
        }
    }

    ASSERT_TRUE(exporter->renderToJPEGFileRotateAntiClockwiseRightAngle("car 1.jpg", false));
    const Decoded upright = readJpeg(documents.file("car 1.jpg"));
    ASSERT_EQ(upright.width, 2);
    ASSERT_EQ(upright.height, 3);
    EXPECT_NEAR(upright.rgb[0], grey(0, 2), 3);
    // Index (2 x 2 + 1) x 3 is the last pixel, row 2, column 1, which is buffer row 0, column 1.
    EXPECT_NEAR(upright.rgb[(2 * 2 + 1) * 3], grey(1, 0), 3);

    // Names stay in the documents folder; a write that fails is reported.
    LogCapture log;
    // Names with a parent step or a separator, and empty names, are refused; the exists check
    // confirms nothing was written above the folder.
    for (const char* name : {"../escape.jpg", "a/b.jpg", "", ".."}) {
        EXPECT_FALSE(exporter->renderToJPEGFileRotateAntiClockwiseRightAngle(name, false)) << name;
    }
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(documents.path()) / ".." / "escape.jpg"));
    // A folder already holding the file's name makes the write fail, and that failure is logged
    // exactly once.
    std::filesystem::create_directory(documents.file("taken.jpg"));
    EXPECT_FALSE(exporter->renderToJPEGFileRotateAntiClockwiseRightAngle("taken.jpg", false));
    EXPECT_EQ(log.count("Cannot write the picture " + documents.file("taken.jpg")), 1);
}

// A gallery picture's album copy takes the picture's name, so a later start can tell it is
// there; it never replaces a file already in the album. A save takes the free album file, then
// writes the copy there.
TEST_F(M2DImageExporterTest, AnAlbumCopyIsNamedAfterItsGalleryPicture) {
    const std::vector<std::uint8_t> pixels = buffer2x3();
    const auto exporter = M2DImageExporter::initWithDataWithWidthWithHeight(pixels.data(), 2, 3);
    const auto copyAs = [&exporter](const std::string& name, const std::string& albumDir) {
        const auto file = M2DImageExporter::freeAlbumCopyPath(albumDir, name);
        // The copy fails when no free album path is found, without rendering.
        return file && exporter->renderToPhotoAlbumFile(*file);
    };
    TempDir album;
    EXPECT_EQ(M2DImageExporter::albumCopyPath(album.path(), "251224_101010"),
              album.file("251224_101010.jpg"));
    ASSERT_TRUE(copyAs("251224_101010", album.path()));
    const Decoded copy = readJpeg(album.file("251224_101010.jpg"));
    EXPECT_EQ(copy.width, 2);
    EXPECT_EQ(copy.height, 3);
    album.write("carImage1.jpg", "the player's own");
    ASSERT_TRUE(copyAs("carImage1", album.path()));
    // An existing carImage1.jpg pushes the copy to "carImage1 (2).jpg" and leaves the original's
    // content as it was.
    EXPECT_EQ(readJpeg(album.file("carImage1 (2).jpg")).width, 2);
    std::ifstream kept(album.file("carImage1.jpg"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the player's own");
    // The default album, and names that would leave it.
    ASSERT_TRUE(copyAs("carImage2", M2DImageExporter::photoAlbumDir()));
    EXPECT_TRUE(std::filesystem::exists(documents.file("Photo Album/carImage2.jpg")));
    LogCapture log;
    for (const char* name : {"../escape", "", "a/b"}) {
        EXPECT_FALSE(copyAs(name, album.path())) << name;
    }
    // An album that cannot be made fails the copy.
    EXPECT_FALSE(copyAs("251224_101011", album.file("carImage1.jpg")));
    EXPECT_EQ(log.count("Cannot save to the photo album: " + album.file("carImage1.jpg") +
                        " cannot be made"),
              1);
}

// Each album copy is on disk, whole and under its final name, when the call returns.
TEST_F(M2DImageExporterTest, SavesToThePhotoAlbumFolderBeforeReturning) {
    const std::vector<std::uint8_t> pixels = buffer2x3();
    const auto exporter = M2DImageExporter::initWithDataWithWidthWithHeight(pixels.data(), 2, 3);
    const auto filesIn = [](const std::string& dir) {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            files.push_back(entry.path().string());
        }
        return files;
    };

    EXPECT_EQ(M2DImageExporter::photoAlbumDir(), documents.path() + "/Photo Album");
    ASSERT_TRUE(exporter->renderToPhotoAlbum());
    const auto first = filesIn(documents.path() + "/Photo Album");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::filesystem::path(first[0]).extension(), ".jpg");
    // Each save adds a new file rather than replacing one, so the folder holds two files after the
    // second save.
    ASSERT_TRUE(exporter->renderToPhotoAlbum(5));
    const auto saved = filesIn(documents.path() + "/Photo Album");
    ASSERT_EQ(saved.size(), 2u);
    for (const std::string& path : saved) {
        const Decoded picture = readJpeg(path);
        EXPECT_EQ(picture.width, 2) << path;
        EXPECT_EQ(picture.height, 3) << path;
        EXPECT_FALSE(picture.rgb.empty()) << path;
    }

    TempDir pictures;
    setenv("XDG_PICTURES_DIR", pictures.path().c_str(), 1);
    // With XDG_PICTURES_DIR set, the album moves to a "QOR J5" folder inside it.
    EXPECT_EQ(M2DImageExporter::photoAlbumDir(), pictures.path() + "/QOR J5");
    EXPECT_TRUE(exporter->renderToPhotoAlbum(0));
    EXPECT_EQ(filesIn(pictures.path() + "/QOR J5").size(), 1u);

    // An album that cannot be made is a failed save, reported.
    pictures.write("file", "not a folder");
    // XDG_PICTURES_DIR now names a file, so the album folder under it cannot be made.
    setenv("XDG_PICTURES_DIR", pictures.file("file").c_str(), 1);
    LogCapture log;
    EXPECT_FALSE(exporter->renderToPhotoAlbum(0));
    EXPECT_EQ(log.count("Cannot save to the photo album: " + pictures.file("file") + "/QOR J5"),
              1);
    unsetenv("XDG_PICTURES_DIR");
}
