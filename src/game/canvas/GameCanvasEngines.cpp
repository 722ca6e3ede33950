#include "game/canvas/GameCanvasEngines.h"

// Stand-ins until the 2D engine's text drawer and images and the audio facade join the build:
// no object is made, so the canvas skips every call below.

std::shared_ptr<M2DTextDrawer> canvasMakeTextDrawer(const GameFontSpec&, const GlyphTable&) {
    return nullptr;
}
std::shared_ptr<M2DOpenGLImage> canvasMakeImage(const std::string&, int, int) { return nullptr; }
std::shared_ptr<M2DSpriteMotion> canvasMakeSpriteMotion(const std::string&, const std::string&,
                                                        bool) {
    return nullptr;
}
void canvasSetFontRGB(M2DTextDrawer&, float, float, float) {}
void canvasDrawString(M2DTextDrawer&, const std::string&, int, int, float, float) {}
void canvasPlaceAtBottomRight(M2DOpenGLImage&) {}
void canvasPlaceAtBottomRight(M2DSpriteMotion&, int, int) {}
void canvasDrawImageFrame(M2DOpenGLImage&, int, float, float) {}
void canvasDrawImage(M2DOpenGLImage&) {}
void canvasDrawSprite(M2DSpriteMotion&) {}
float canvasImageFrameHeight(M2DOpenGLImage&) { return 0.0f; }
void canvasReloadMenuText(MenuBar&) {}

std::shared_ptr<MediaPlayer> canvasMakeMediaPlayer() { return nullptr; }
void canvasPauseAll(MediaPlayer&) {}
void canvasResumeAll(MediaPlayer&) {}
void canvasSetMasterVolumes(MediaPlayer&, int, int) {}
void canvasAllocMenuSound(MediaPlayer&, const std::string&) {}
void canvasPlayMenuMusic(MediaPlayer&, const std::string&) {}
void canvasStopMenuMusic(MediaPlayer&, const std::string&) {}
