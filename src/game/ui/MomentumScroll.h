#pragma once
// Vertical scrolling with momentum for pages taller than the 320-point screen: a drag adds to a
// speed in points per frame; each frame moves by at most 65 points and slows by at most 20, and
// the page's top stays between the page's end and 0.

struct MomentumScroll {
    static constexpr float kViewHeight = 320;
    static constexpr float kMaxStep = 65;
    static constexpr float kMaxDecay = 20;

    // One frame: moves y, slows the speed, clamps y to the page.
    static void step(float& y, float& speed, float pageHeight);
    // The lowest y of the page's top; 0 when the page is no taller than the view.
    static float lowestY(float pageHeight);
    // The scroll bar's offset for the page's y: 0 at the top, travel at the end, 0 for a page no
    // taller than the view.
    static float barY(float y, float pageHeight, float travel);
};
