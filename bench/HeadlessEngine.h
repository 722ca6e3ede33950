#pragma once
// One benchmark run's headless GL display, bundle folder and engine state. It starts from a
// fresh display and clean engines whatever ran before, and at the end cleans the 3D engine,
// drops the texture caches of both engines, shuts the display and puts the bundle folder and
// the camera's GL mode back. Declare it before the run's scene objects, so they go first.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine2d/M2DResourceManager.h"
#include "engine2d/M2DResourcePackedImageData.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "platform/Display.h"
#include "platform/Files.h"

class HeadlessEngine {
  public:
    HeadlessEngine() : m_oldBundle(platform::bundleDir()) {
        reset();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qorj5-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            return;
        }
        m_dir = pattern;
        platform::setBundleDir(m_dir);
        m_ready = platform::Display::initialize(true);
    }
    ~HeadlessEngine() {
        reset();
        platform::setBundleDir(m_oldBundle);
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    bool ready() const { return m_ready; }
    // The run's own bundle folder, empty at the start.
    std::string file(const std::string& name) const { return m_dir + "/" + name; }

  private:
    // GL objects go while their context is still current.
    static void reset() {
        M3DRoot::Instance()->clean();
        M3DResourcePackedImageData::_reset();
        M2DResourceManager::_reset();
        M2DResourcePackedImageData::_reset();
        M3DCameraNode::_setLoadsGLMatrices(true);
        platform::Display::shutdown();
    }

    std::string m_oldBundle;
    std::string m_dir;
    bool m_ready = false;
};
