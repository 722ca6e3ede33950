#pragma once
// While it lives, 2D drawing is cut to the rows of screen points [top, bottom) of the 480 x 320
// pass (the scissor test over the whole width): what a list or a scrolling page shows of its
// content.

#include <algorithm>

#include "platform/GLES.h"

class M2DClip {
  public:
    M2DClip(float top, float bottom) {
        GLint vp[4] = {};
        glGetIntegerv(GL_VIEWPORT, vp);
        const float perPoint = float(vp[3]) / kScreenHeight;
        const int y0 = std::clamp(int((kScreenHeight - bottom) * perPoint), 0, vp[3]);
        const int y1 = std::clamp(int((kScreenHeight - top) * perPoint), 0, vp[3]);
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp[0], vp[1] + y0, vp[2], std::max(0, y1 - y0));
    }
    ~M2DClip() { glDisable(GL_SCISSOR_TEST); }
    M2DClip(const M2DClip&) = delete;
    M2DClip& operator=(const M2DClip&) = delete;

  private:
    static constexpr float kScreenHeight = 320.0f;
};
