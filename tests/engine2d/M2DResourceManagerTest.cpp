#include <gtest/gtest.h>

#include "Engine2dFixture.h"
#include "engine3d/Engine3dTestSupport.h"
#include "engine3d/TextureFixtures.h"
#include "platform/ReadBounds.h"

namespace {
using Headless2DResourceManagerTest = Headless2DResourceTest;
constexpr platform::ReadBound kPicture = platform::bounds::kGalleryPicture;
}  // namespace

TEST_F(Headless2DResourceManagerTest, TexturesAreSharedByNameAndCounted) {
    ASSERT_TRUE(platform::writePng(gradient(4, 4), bundle.file("a.png")));
    ASSERT_TRUE(platform::writePng(gradient(8, 8), bundle.file("atlas.png")));
    bundle.write("PNGpackinglist.txt", "b.png atlas.png\nc.png\tatlas.png\n");

    const int a = manager().createResourceTexture("a.png");
    ASSERT_EQ(a, 0);
    EXPECT_EQ(manager().createResourceTexture("a.png"), a);
    EXPECT_EQ(texture(a)->getRefCount(), 2);
    EXPECT_EQ(manager().getResourceID(M2DResourceType_Texture, "a.png"), a);

    // Names the packing list maps to one file share the texture registered under that file.
    const int b = manager().createResourceTexture("b.png");
    ASSERT_NE(b, -1);
    EXPECT_EQ(manager().createResourceTexture("atlas.png"), b);
    EXPECT_EQ(manager().createResourceTexture("c.png"), b);
    EXPECT_EQ(texture(b)->getFilename(), "atlas.png");
    EXPECT_EQ(texture(b)->getRefCount(), 3);

    // A missing file uses up its identifier.
    EXPECT_EQ(manager().createResourceTexture("missing.png"), -1);
    ASSERT_TRUE(platform::writePng(gradient(2, 2), bundle.file("late.png")));
    EXPECT_EQ(manager().createResourceTexture("late.png"), b + 2);

    // The last reference given back destroys the texture and its GL name.
    const GLuint name = texture(a)->getOPENGLTextureID();
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(manager().deleteResource(M2DResourceType_Texture, a), 1);
    ASSERT_NE(texture(a), nullptr);
    EXPECT_EQ(texture(a)->getRefCount(), 1);
    EXPECT_EQ(manager().deleteResource(M2DResourceType_Texture, a), 1);
    EXPECT_EQ(texture(a), nullptr);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(manager().deleteResource(M2DResourceType_Texture, a), 0);
    // A new request loads the file again under a new identifier.
    EXPECT_EQ(manager().createResourceTexture("a.png"), b + 3);

    EXPECT_EQ(manager().deleteResource(M2DResourceType_Texture, 999), 0);
    EXPECT_EQ(manager().deleteResource(2, b), 0);
    EXPECT_EQ(manager().getResourceID(2, "atlas.png"), -1);
    EXPECT_EQ(manager().getResourceID(M2DResourceType_SpriteMotion, "atlas.png"), -1);
    EXPECT_EQ(manager().getResource(2, b), nullptr);
    EXPECT_EQ(manager().getResource(M2DResourceType_SpriteMotion, b), nullptr);
}

TEST_F(Headless2DResourceManagerTest, TexturesOutsideTheBundleAreSharedByFullPath) {
    TempDir documents;
    const std::string dir = documents.path() + "/";
    ASSERT_TRUE(platform::writePng(gradient(4, 2), documents.file("pic.png")));
    // The bundle holds a different picture of the same name.
    ASSERT_TRUE(platform::writePng(gradient(16, 16), bundle.file("pic.png")));

    const int first = manager().createResourceTexture(dir, "pic.png", kPicture);
    ASSERT_NE(first, -1);
    EXPECT_EQ(texture(first)->getFilename(), "pic.png");
    EXPECT_EQ(*texture(first)->getPath(), dir + "pic.png");
    EXPECT_EQ(texture(first)->getImageWidth(), 4);
    EXPECT_EQ(manager().createResourceTexture(dir, "pic.png", kPicture), first);
    EXPECT_EQ(texture(first)->getRefCount(), 2);

    // The bundle's picture of that name is another texture, and the reverse.
    const int bundled = manager().createResourceTexture("pic.png");
    ASSERT_NE(bundled, -1);
    EXPECT_NE(bundled, first);
    EXPECT_EQ(texture(bundled)->getImageWidth(), 16);
    EXPECT_EQ(manager().getResourceID(M2DResourceType_Texture, "pic.png"), bundled);

    // The path is directory + name as given, no separator added.
    EXPECT_EQ(manager().createResourceTexture(documents.path(), "/pic.png", kPicture), first);

    // Missing or undecodable pictures outside the bundle give no texture.
    documents.write("broken.png", "not a picture");
    LogCapture log;
    EXPECT_EQ(manager().createResourceTexture(dir, "none.png", kPicture), -1);
    EXPECT_EQ(manager().createResourceTexture(dir, "broken.png", kPicture), -1);
    EXPECT_EQ(log.count("Fail " + dir + "none.png"), 1);
    EXPECT_EQ(log.count("Fail " + dir + "broken.png"), 1);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager().deleteResource(M2DResourceType_Texture, first), 1);
    }
    EXPECT_EQ(texture(first), nullptr);
    EXPECT_NE(texture(bundled), nullptr);
}

TEST_F(Headless2DResourceManagerTest, SpriteMotionOfAMissingFileIsNone) {
    EXPECT_EQ(manager().createResourceSpriteMotion("none.anu", nullptr, {}, 1), -1);
}
