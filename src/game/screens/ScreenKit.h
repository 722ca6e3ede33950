#pragma once
// Small helpers the front-end screens share: posting a screen event, drawing a 2D panel's view
// on the CPU, and the 2D pass of a GL screen.

#include <any>
#include <functional>
#include <string>

class GCPanel;
class GCView;

namespace screens {

// A queued screen event: sender = the panel's name, immediate NO, no type, no targets.
void postScreenEvent(GCPanel& panel, const std::string& name, std::any data = {});

// Main thread: runs body with a cleared 480 x 320 bitmap as the current CPU drawing context,
// then shows the bitmap as the view's contents.
void drawCpuView(GCView& view, const std::function<void()>& body);

// GL: viewport 480 x 320, orthographic 0..480 x 320..0, near -1, far 1, identity model-view,
// no culling, no depth test.
void setup2DPass();

}  // namespace screens
