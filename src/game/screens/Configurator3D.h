#pragma once
// The configurator: the car on a turntable, spun by horizontal drags with inertia, seen by a
// camera that closes in while the menu bar slides out. The menu opens and closes the roof, puts
// one of nine paints and five wheel styles on the car, captures a picture of it into the
// gallery and the photo album, and leaves for art driving with the stored car or for the main
// menu. A link at the bottom asks, behind a yes/no menu, whether to open the car's web page and
// end the game.
//
// Threads: loading, the cycle, the drawing and the menu picks run on the game thread; the touch
// handlers run on the main thread and share only atomics with the rest (spin speed, a pending
// link tap, the link's rectangle, the bar's rectangle).

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/CameraUserProtocol.h"
#include "game/screens/ConfiguratorRules.h"
#include "game/ui/UIBasePanel.h"

class Camera;
class ImageCapExport;
class M3DCameraNode;
class M3DMarkerNode;
class M3DMeshNode;
class M3DNode;
class M3DSceneLayer;
class M2DSpriteMotion;

class Configurator3D : public UIBasePanel, public CameraUserProtocol {
  public:
    static constexpr const char* kMenuFile = "configuratorMenuFREE.xml";
    static constexpr const char* kQuestionFile = "yesNo.xml";
    static constexpr const char* kModelFile = "j5_car_configurator_v02.POD";
    static constexpr const char* kGalleryIndex = "artworkMenu.xml";
    static constexpr const char* kCarWebPage = "https://www.qorj5.example/car";
    static constexpr int kCaptureWidth = 1024, kCaptureHeight = 512;
    // Frames the capture's result shows: 2 s of the game's 20 frames a second.
    static constexpr int kCaptureMessageCycles = 40;

    // initWithName:Canvas:.
    Configurator3D(std::string name, GameCanvas* canvas);
    ~Configurator3D() override;

    void load(int percentage) override;
    void cycle() override;
    void draw() override;
    void unload() override;
    void startTraversalAllLayers();

    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;

    // One car picture into the gallery: false, with a console line, when the picture was not
    // written (then it is not indexed).
    bool captureImage();

    // CameraUserProtocol.
    M3DNode* getRootNode() override { return m_rootNode; }
    M3DSceneLayer* getSceneLayer() override { return mSceneLayer; }
    void addCameraNode(Camera* camera);

    // State, for the screen's owner and tests.
    const configurator::CarChoice& car() const { return m_car; }
    bool isRoofOpen() const { return m_car.roofOpen; }
    float curRotationalSpeed() const { return m_spin.load(); }
    bool isAskingQuit() const { return m_isAskingQuit; }
    bool isAskedQuit() const { return m_isAskedQuit; }
    bool enableZoom() const { return m_enableZoom; }
    float backgroundAlpha() const { return m_backgroundAlpha; }
    bool isCaptureImage() const { return m_isCaptureImage; }
    int captureCompleteShowCycle() const { return m_captureCompleteShowCycle; }
    M3DMeshNode* bodyNode() const { return m_bodyNode; }

  protected:
    void menuBarStateChanged(bool visible, bool enabled) override;
    // Opens the car's web page, then ends the game in order (through the canvas).
    virtual void openWebPageAndQuit(const std::string& url);

  private:
    bool loadScene();
    void putBodyTexture();
    void putWheelTexture();
    void setRoofVisible(bool visible);
    void startQuestion();
    void leave(const std::string& event, std::any data);
    // The places of the link and of the car's name beside the menu bar at x barX, barW wide.
    void placeTexts(float barX, float barW);
    void cycleVeil();
    void drawCentred(const std::string& text);
    bool insideBar(platform::Point p) const;

    M3DNode* m_rootNode = nullptr;
    M3DNode* m_SceneNode = nullptr;
    M3DMeshNode* m_bodyNode = nullptr;
    M3DMeshNode* m_FRRimNode = nullptr;
    M3DMeshNode* m_FLRimNode = nullptr;
    M3DMeshNode* m_BRRimNode = nullptr;
    M3DMeshNode* m_BLRimNode = nullptr;
    M3DMeshNode* m_roofNode = nullptr;
    M3DMeshNode* m_roofMirror = nullptr;
    M3DSceneLayer* mSceneLayer = nullptr;
    std::unique_ptr<Camera> defaultCamera;
    std::unique_ptr<Camera> captureCamera;
    std::unique_ptr<ImageCapExport> imageExporter;
    std::vector<M3DCameraNode*> cameraList;
    std::vector<M3DMarkerNode*> markerList;

    configurator::CarChoice m_car;
    std::atomic<float> m_spin{0.0f};
    platform::Point m_lastLocation{0, 0};  // main thread: the last screen point of a drag
    bool m_isCaptureImage = false;
    bool m_isCapturingDrawn = false;
    bool m_isChangeBodyTex = false, m_isChangeWheelTex = false;
    std::string m_capturingCarString, m_captureCompleteString, m_captureFailedString;
    std::unique_ptr<M2DSpriteMotion> m_resultBanner;  // under the capture's notices
    std::string m_webSiteString, m_areYouSureString;
    bool m_captureFailed = false;
    int m_captureCompleteShowCycle = 0;
    std::atomic<float> m_linkX{0}, m_linkY{0}, m_linkW{0}, m_linkH{0};
    platform::Point m_carInfoCorner{0, 0};
    std::atomic<bool> m_linkTapped{false};
    bool m_isAskingQuit = false;
    bool m_isAskedQuit = false;
    bool m_enableZoom = true;
    float m_backgroundAlpha = 1.0f;
    bool m_isBackgroundFadingOut = false, m_isBackgroundFadingIn = false;
    bool m_loaded = false;
};
