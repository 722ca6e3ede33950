#pragma once
// What the headless scene suites share: a headless display, a bundle folder of the suite's own
// with the car's pictures and car table, and the engine cleaned after each case.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CarModel.h"
#include "ColorWorld.h"
#include "ConeLevels.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "game/modes/ColorScene.h"
#include "game/scene/DrivingScene.h"
#include "game/scene/GameScene.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Image.h"

// A 480 x 320 frame read back from GL.
struct SceneFrame {
    static constexpr int kW = 480, kH = 320;
    std::vector<std::uint8_t> rgba;  // rows bottom-up
    const std::uint8_t* at(int x, int yFromTop) const {
        return &rgba[(std::size_t(kH - 1 - yFromTop) * kW + x) * 4];
    }
    // Pixels (sampled every other) the test calls this colour.
    template <class F>
    int count(F is) const {
        int n = 0;
        for (int y = 0; y < kH; y += 2) {
            for (int x = 0; x < kW; x += 2) {
                n += is(at(x, y));
            }
        }
        return n;
    }
    // Saved under the build's "captures" folder for a look by eye.
    void save(const std::string& name) const {
        platform::Image image(kW, kH);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* s = at(x, y);
                std::uint8_t* d = image.at(x, y);
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            }
        }
        const std::string folder = std::string(QORJ5_BUILD_DIR) + "/captures";
        platform::makeDirectories(folder);
        platform::writePng(image, folder + "/" + name);
    }
};

class SceneBundleFixture : public ::testing::Test {
  protected:
    // A set-up cut short still gives the bundle folder back.
    ~SceneBundleFixture() override { closeSceneBundle(); }

    // The display and the bundle folder; false (the case is skipped) without a display.
    bool openSceneBundle() {
        if (!platform::Display::initialize(true)) {
            return false;
        }
        M3DCameraNode::_setLoadsGLMatrices(true);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        M3DResourcePackedImageData::_reset();
        m_open = true;
        return true;
    }

    // The car's and floor's pictures and the car table every driving scene loads.
    void writeCarFiles() {
        for (const auto& p : bundle::carAndFloorPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, dir.file(p.name)));
        }
        dir.write(
            "carinfo_0.xml",
            "<cars><car><id>0</id><profile_name>R</profile_name><acceleration>7</acceleration>"
            "<top_speed>253</top_speed><turning_sensitive>5</turning_sensitive><color>1</color>"
            "</car></cars>");
    }

    // The driving scene's model and the picture its canvases start with.
    void writeDrivingSceneFiles() {
        std::string error;
        ASSERT_TRUE(
            bundle::writePodFile(bundle::drivingScene(), dir.file(GameScene::kModelFile), &error))
            << error;
        writeCanvasPicture();
    }

    // The colour world, its burst model, their pictures and the canvas picture.
    void writeColourSceneFiles() {
        std::string error;
        ASSERT_TRUE(bundle::writePodFile(bundle::colourWorldScene(),
                                         dir.file(ColorScene::kModelFile), &error))
            << error;
        ASSERT_TRUE(bundle::writePodFile(bundle::colourBurstScene(),
                                         dir.file(ColorScene::kBurstFile), &error))
            << error;
        for (const auto& p : bundle::colourPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, dir.file(p.name)));
        }
        writeCanvasPicture();
    }

    // The five cone courses: models, cone lists and pictures.
    void writeConeCourseFiles() {
        std::string error;
        for (const bundle::ConeCourse& course : bundle::coneCourses()) {
            const std::string n = std::to_string(course.level);
            ASSERT_TRUE(bundle::writePodFile(bundle::coneLevelScene(course),
                                             dir.file("Level" + n + ".POD"), &error))
                << error;
            dir.write("coneDataLevel" + n + ".xml", bundle::coneLevelXml(course));
        }
        for (const auto& p : bundle::coneLevelPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, dir.file(p.name)));
        }
    }

    // After the suite has dropped its scene and car: the engine cleaned, the bundle restored.
    void closeSceneBundle() {
        if (!m_open) {
            return;
        }
        M3DRoot::Instance()->clean();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_oldBundle);
        platform::Display::shutdown();
        m_open = false;
    }

    // The scene's frame drawn off screen and read back (empty when no target can be made).
    static SceneFrame drawFrame(DrivingScene& scene) {
        SceneFrame f;
        M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
        if (!manager->startRenderToTexture(SceneFrame::kW, SceneFrame::kH)) {
            return f;
        }
        scene.drawScene();
        // The engine's read-back takes power-of-two sizes only: read the screen-sized frame here.
        f.rgba.resize(std::size_t(SceneFrame::kW) * SceneFrame::kH * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, SceneFrame::kW, SceneFrame::kH, GL_RGBA, GL_UNSIGNED_BYTE,
                     f.rgba.data());
        manager->endRenderToTexture();
        return f;
    }

    TempDir dir;

  private:
    void writeCanvasPicture() {
        ASSERT_TRUE(platform::writePng(bundle::paintPicture(1), dir.file("canvas_default.png")));
    }

    std::string m_oldBundle;
    bool m_open = false;
};
