/*
 * Shows one map picture of a list at a zoom ratio between the overview size and full size,
 * scrolled by a Camera2D. selectMapWithIndex must run before anything is drawn; it sets the
 * overview ratio, the camera boundary and a centred start. setZoomMode starts a change, and each
 * cycleScene2D steps the ratio, refits the boundary, shifts the camera and places the picture from
 * the camera position.
 */
#include "game/modes/Scene2D.h"

#include "engine2d/M2DOpenGLImage.h"

Scene2D::Scene2D() : m_cam(std::make_unique<Camera2D>(this)) {}

void Scene2D::selectMapWithIndex(int index) {
    // An out-of-range index or an empty slot leaves the current map untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= mapList.size() || !mapList[index]) {
        return;
    }
    m_zoomMode = 1;
    m_mapRatio = kOverviewRatio;
    m_isZooming = false;
    m_mapID = index;
    m_imgMap = mapList[index];
    // The ratio is set to 1 first so the frame size read is the unscaled one.
    m_imgMap->setRatio(1.0f);
    m_mapWidth = m_imgMap->getFrameWidth();
    m_mapHeight = m_imgMap->getFrameHeight();
    m_imgMap->setRatio(kOverviewRatio);
    // A scaled map narrower than the screen gets a negative origin that centres it. For example, a
    // 600-wide map is 330 wide at 0.55, so ox = −75 and the picture sits at x = 75.
    const float ox = (480.0f - kOverviewRatio * m_mapWidth) * -0.5f;
    const float oy = (320.0f - kOverviewRatio * m_mapHeight) * -0.5f;
    m_cam->setCameraBoundry({ox, oy, 480.0f, 320.0f});
    // Sliding is turned off so the camera jumps to the start instead of gliding, then turned back
    // on.
    m_cam->setIsSliding(false);
    m_cam->moveCamera({ox, oy});
    m_cam->updateCamera();
    m_cam->setIsSliding(true);
}

void Scene2D::setZoomMode(int mode) {
    if (mode == m_zoomMode) {
        return;
    }
    m_zoomMode = mode;
    m_isZooming = true;
    // Sliding stays off until cycleScene2D finishes the zoom.
    m_cam->setIsSliding(false);
}

void Scene2D::cycleScene2D() {
    if (m_isZooming) {
        const float old = m_mapRatio;
        if (m_zoomMode == 0) {
            // Steps of 0.04 take 12 frames to go from 0.55 to 1, with the last step clamped.
            m_mapRatio += kZoomStep;
            if (m_mapRatio > kFullRatio) {
                m_mapRatio = kFullRatio;
                m_isZooming = false;
            }
        } else {
            m_mapRatio -= kZoomStep;
            if (m_mapRatio < kOverviewRatio) {
                m_mapRatio = kOverviewRatio;
                m_isZooming = false;
            }
        }
        const float r = m_mapRatio;
        const float w = r * m_mapWidth;
        if (480.0f - w > 0.0f) {
            m_cam->setCameraBoundry(
                {(480.0f - w) * -0.5f, (320.0f - r * m_mapHeight) * -0.5f, 480.0f, 320.0f});
        } else {
            m_cam->setCameraBoundry({0.0f, 0.0f, w, r * m_mapHeight});
        }
        // Moving by half the size change keeps the view's centre. For a 1000-wide map, 0.55 → 0.59
        // moves the camera 20 points right.
        m_cam->moveCamera({(r - old) * m_mapWidth * 0.5f, (r - old) * m_mapHeight * 0.5f});
        m_cam->updateCamera();
        if (!m_isZooming) {
            m_cam->setIsSliding(true);
        }
    } else {
        m_cam->updateCamera();
    }
    if (m_imgMap) {
        // The position is truncated to whole points and shifted down by kTopOffset.
        m_imgMap->setPositionWithXY(static_cast<int>(-m_cam->pos.x),
                                    static_cast<int>(-m_cam->pos.y + kTopOffset));
        m_imgMap->setRatio(m_mapRatio);
    }
}

void Scene2D::draw() {
    if (m_imgMap) {
        m_imgMap->draw();
    }
}
