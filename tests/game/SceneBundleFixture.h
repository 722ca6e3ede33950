#pragma once
// What the headless scene suites share: a headless display, a bundle folder of the suite's own
// with the car's pictures and car table, and the engine cleaned after each case.

#include <gtest/gtest.h>

#include <string>

#include "CarModel.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Image.h"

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

    TempDir dir;

  private:
    std::string m_oldBundle;
    bool m_open = false;
};
