/*
 * Helpers shared by the screens: queueing a named local event from a panel, drawing into an
 * offscreen 480x320 bitmap that becomes a view's contents, and setting the GL state for a top-left
 * 2D pass on the 480x320 screen.
 */
#include "game/screens/ScreenKit.h"

#include <memory>

#include "engine2d/M2DImage.h"
#include "kit/GCEvent.h"
#include "kit/GCEventSender.h"
#include "kit/GCPanel.h"
#include "kit/GCView.h"
#include "platform/GLES.h"
#include "platform/Image.h"

namespace screens {

void postScreenEvent(GCPanel& panel, const std::string& name, std::any data) {
    auto event = GCEvent::initWithSenderImmediateTypeNameDataTargets(
        panel.name(), false, std::nullopt, name, std::move(data), {});
    // Without a sender the event is made but dropped.
    if (GCEventSender* sender = panel.sender()) {
        sender->addLocalEventIntoLocalQueue(event);
    }
}

void drawCpuView(GCView& view, const std::function<void()>& body) {
    auto bitmap = M2DImage::createCGContextRefWithSize({480, 320});
    // The bitmap is pushed for the body's drawing and popped before export. Without a view, the
    // exported image is discarded.
    M2DImage::pushContext(bitmap.get());
    body();
    M2DImage::popContext();
    if (view.view()) {
        view.view()->setContents(M2DImage::exportImageFrom(*bitmap));
    }
}

void setup2DPass() {
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, 480, 320);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom 320 and top 0 put the origin at the top left with y growing downward, which matches
    // the panels' point positions.
    glOrthof(0, 480, 320, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace screens
