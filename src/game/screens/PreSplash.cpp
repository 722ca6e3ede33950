/*
 * Shows the splash picture and its loading text, then posts "videosplash" once after 20 cycles.
 * load makes the images on the game thread at the 20 percent call and hands them over under
 * m_mutex; the CPU draw on the main thread and unload take the same lock, so a draw never sees a
 * half-released picture.
 */
#include "game/screens/PreSplash.h"

#include "engine2d/M2DImage.h"
#include "game/screens/ScreenKit.h"
#include "kit/GCDebugLog.h"
#include "platform/Application.h"

PreSplash::PreSplash(std::string name, GameCanvas* canvas, std::shared_ptr<GCLoadingPanel> loading)
    : GCPanel(std::move(name), std::move(loading)), m_gCanvas(canvas) {
    setBlocking(true);
    // Loading reports every 5 percent; load acts only on the 20 percent call.
    setLoadingPercentageInterval(5);
}

PreSplash::~PreSplash() = default;

void PreSplash::load(int percentage) {
    if (percentage != 20) {
        return;
    }
    platform::Application::beginIgnoringInteractionEvents();
    auto bg = M2DImage::initWithPathRowColCache("splash.jpg", 1, 1, true);
    auto text = M2DImage::initWithPathRowColCache("loading_splash.png", 1, 1, true);
    if (text) {
        text->setPositionWithXY(71, 179);
    }
    // The images are made outside the lock and only swapped in under it, so a draw never waits on
    // file loading.
    std::lock_guard<std::mutex> lock(m_mutex);
    bgImage = std::move(bg);
    loadingImage = std::move(text);
}

void PreSplash::cycle() {
    // Only the first cycle asks for a redraw.
    if (++m_counter == 1) {
        setNeedsDisplay();
    }
    // Posted once: the canvas removes this screen on the next frame.
    if (m_counter > 20 && !m_posted) {
        m_posted = true;
        screens::postScreenEvent(*this, "videosplash");
    }
}

void PreSplash::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect;
    screens::drawCpuView(view, [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bgImage) {
            bgImage->draw();
        }
        if (loadingImage) {
            loadingImage->draw();
        }
    });
}

void PreSplash::unload() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bgImage.reset();
        loadingImage.reset();
    }
    setNode(nullptr);
}
