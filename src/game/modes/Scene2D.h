#pragma once
// The 2D map view: one large map picture shown at two zoom ratios (overview 0.55, full size
// 1.0) with an animated change between them, scrolled by a sliding camera held inside a
// boundary. Cycled and drawn on the game thread.

#include <memory>
#include <vector>

#include "game/modes/Camera2D.h"

class M2DOpenGLImage;

class Scene2D {
  public:
    static constexpr float kOverviewRatio = 0.55f;
    static constexpr float kFullRatio = 1.0f;
    static constexpr float kZoomStep = 0.04f;
    // Every overlay drawn over the map is shifted down by this much, as the map is.
    static constexpr float kTopOffset = 8.0f;

    Scene2D();
    static std::unique_ptr<Scene2D> initScene2D() { return std::make_unique<Scene2D>(); }

    // Appends a map (not owned: the caller keeps it alive while it is listed).
    void addMapImage(M2DOpenGLImage* image) { mapList.push_back(image); }
    // Makes that map current as a centred overview; an index outside the list changes nothing.
    void selectMapWithIndex(int index);
    // Starts a zoom towards full size (0) or the overview (1); ignored for the current mode.
    void setZoomMode(int mode);
    // One frame of zoom, camera movement and map placement.
    void cycleScene2D();
    // Draws the current map where the last cycle placed it; nothing before a map is selected.
    void draw();
    void sceneUpdate() {}

    Camera2D* cam2D() { return m_cam.get(); }
    Camera2D* getCamera() { return m_cam.get(); }
    float mapRatio() const { return m_mapRatio; }
    bool isZooming() const { return m_isZooming; }
    int zoomMode() const { return m_zoomMode; }
    int mapID() const { return m_mapID; }
    M2DOpenGLImage* imgMap() const { return m_imgMap; }
    float mapWidth() const { return m_mapWidth; }
    float mapHeight() const { return m_mapHeight; }
    // A point of the unscaled map on the screen (with the map's downward shift).
    platform::Point screenPoint(float x, float y) const {
        return {x * m_mapRatio - m_cam->pos.x, y * m_mapRatio - m_cam->pos.y + kTopOffset};
    }

    std::vector<M2DOpenGLImage*> mapList;

  private:
    M2DOpenGLImage* m_imgMap = nullptr;
    int m_mapID = 0;
    float m_mapWidth = 0.0f;   // unscaled frame size of the current map
    float m_mapHeight = 0.0f;
    float m_mapRatio = kOverviewRatio;
    int m_zoomMode = 1;  // 0 full size, 1 overview
    bool m_isZooming = false;
    std::unique_ptr<Camera2D> m_cam;
};
