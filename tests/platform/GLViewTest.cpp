/*
 * Checks that GL frames drawn on other threads reach a headless display window turned from
 * portrait to landscape. A drawer thread makes its own context current, binds a colour
 * renderbuffer whose storage comes from a view's layer, draws, and presents. The main thread then
 * composes the window and reads or captures it to test pixel colours. Other tests cover how layer
 * opacity and view alpha blend, when a compose is needed, and that a front texture the compositor
 * holds is never drawn over or freed until it is released.
 */
#include "platform/GLView.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "TempDir.h"
#include "platform/Display.h"
#include "platform/GLContext.h"
#include "platform/MainQueue.h"

using namespace platform;

namespace {

// Each test starts with the display initialized and ends with it shut down, so tests share no
// display state.
class HeadlessDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // A false return skips the test instead of failing it, so machines without a headless GL
        // display still pass.
        if (!Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
    }
    void TearDown() override {
        Display::shutdown();
    }
};

// A portrait full-screen view turned to landscape, as the frame turns panel views.
void turnToLandscape(View& view) {
    Rect f = view.frame();
    // The frame is swapped about its centre: for 0,0,320,480 the shift is (480 - 320) / 2 = 80,
    // giving -80,80,480,320, which keeps the centre at 160,240.
    view.setFrame({f.x - (f.height - f.width) / 2, f.y + (f.height - f.width) / 2, f.height, f.width});
    view.setTransform({0, 1, -1, 0, 0, 0});
    // The frame is read again because the rotation changes what frame() reports; its y and x then
    // become the translation.
    Rect turned = view.frame();
    view.setTransform({0, 1, -1, 0, -turned.y, turned.x});
}

// Only red, green and blue are compared, with a tolerance of 3 to absorb rounding from blending;
// alpha is not checked.
void expectColor(const Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t* p = image.at(x, y);
    EXPECT_NEAR(p[0], r, 3) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 3) << "at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 3) << "at " << x << "," << y;
}

}  // namespace

TEST_F(HeadlessDisplay, AnotherThreadDrawsIntoAGLViewAndTheWindowShowsIt) {
    Display& display = Display::instance();
    auto view = std::make_shared<GLView>(Rect{0, 0, 320, 480});
    turnToLandscape(*view);
    display.rootView()->addSubview(view);
    // The layer takes the turned landscape size, 480 x 320, not the portrait 320 x 480 that the
    // view was made with.
    EXPECT_EQ(view->layer()->width(), 480);
    EXPECT_EQ(view->layer()->height(), 320);

    auto context = GLContext::create();
    ASSERT_TRUE(context);
    // Written by the drawer and read only after join, which orders the two accesses.
    bool complete = false;
    std::thread drawer([&] {
        // A failed ASSERT here returns only from the lambda: the thread ends without drawing, and
        // the checks after join then fail.
        ASSERT_TRUE(context->makeCurrent());
        GLuint framebuffer = 0, colour = 0, depth = 0;
        gl::GenFramebuffersOES(1, &framebuffer);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gl::GenRenderbuffersOES(1, &colour);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
        // The layer supplies the storage for the bound colour renderbuffer, so the size queries
        // below must report the layer's 480 x 320.
        EXPECT_TRUE(context->renderbufferStorageFromLayer(view->layer()));
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                       GL_RENDERBUFFER_OES, colour);
        GLint width = 0, height = 0;
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
        EXPECT_EQ(width, 480);
        EXPECT_EQ(height, 320);
        gl::GenRenderbuffersOES(1, &depth);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
        // The depth buffer is given the colour buffer's size, since the attachments of a complete
        // framebuffer must match.
        gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES,
                                       GL_RENDERBUFFER_OES, depth);
        complete = gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;

        // Blue background, a red quad in the landscape view's top-left quarter.
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom 320 and top 0 put y = 0 at the top, so the quad covering 0..240 by 0..160 fills
        // the top-left quarter.
        glOrthof(0, 480, 320, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Strip order (0,0), (240,0), (0,160), (240,160) gives two triangles that cover the
        // rectangle.
        GLfloat quad[8] = {0, 0, 240, 0, 0, 160, 240, 160};
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, quad);
        glColor4f(1, 0, 0, 1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Hands the finished frame to the layer; presentCount below must then read exactly 1.
        EXPECT_TRUE(context->presentRenderbuffer());
        gl::DeleteRenderbuffersOES(1, &depth);
        gl::DeleteRenderbuffersOES(1, &colour);
        gl::DeleteFramebuffersOES(1, &framebuffer);
        // Released before the thread ends so the context is no longer current on a finished
        // thread.
        GLContext::clearCurrent();
    });
    drawer.join();
    EXPECT_TRUE(complete);
    EXPECT_EQ(view->layer()->presentCount(), 1u);

    TempDir dir;
    // The capture has row 0 at the top, which matches the projection above.
    ASSERT_TRUE(display.capture(dir.file("window.png")));
    auto image = readPng(dir.file("window.png"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 480);
    ASSERT_EQ(image->height, 320);
    // (10,10) and (230,150) lie inside the red quarter (x < 240, y < 160). (250,150) lies just
    // right of it, (10,170) just below it, and (470,310) in the far corner; those three must be
    // blue.
    expectColor(*image, 10, 10, 255, 0, 0);
    expectColor(*image, 230, 150, 255, 0, 0);
    expectColor(*image, 250, 150, 0, 0, 255);
    expectColor(*image, 10, 170, 0, 0, 255);
    expectColor(*image, 470, 310, 0, 0, 255);
}

// A 2 x 2 picture stretched over a 20 x 40 view, with nothing else in the window, so pixels
// outside the view read black.
TEST_F(HeadlessDisplay, ImageViewsComposeInPortraitTurnedToTheWindow) {
    Display& display = Display::instance();
    // A green 20 x 40 picture at portrait (0, 0): in the landscape window it lies along the
    // left of the bottom edge, turned.
    auto picture = std::make_shared<Image>(2, 2);
    picture->fill(0, 255, 0, 255);
    auto view = std::make_shared<ImageView>(Rect{0, 0, 20, 40}, picture);
    display.rootView()->addSubview(view);
    display.compose(false);
    Image image = display.readWindow();
    // Portrait (x, y) -> window (y, 320 - x): the view covers window x 0..40, y 300..320.
    expectColor(image, 5, 315, 0, 255, 0);
    // Portrait (15, 35) maps to window (35, 320 - 15) = (35, 305), near the view's far corner.
    expectColor(image, 35, 305, 0, 255, 0);
    // Window x 45 is portrait y 45, past the view's height of 40.
    expectColor(image, 45, 315, 0, 0, 0);
    // Window y 295 is portrait x 25, past the view's width of 20.
    expectColor(image, 5, 295, 0, 0, 0);
    view->removeFromSuperview();
}

TEST_F(HeadlessDisplay, ProbeReportsFramebufferObjectsAndLights) {
    const auto& caps = gl::capabilities();
    EXPECT_TRUE(gl::extensionsLoaded());
    EXPECT_TRUE(caps.hasExtension("GL_OES_framebuffer_object"));
    // A prefix of a real extension name must not count, so the lookup has to match whole names.
    EXPECT_FALSE(caps.hasExtension("GL_OES_framebuffer"));
    EXPECT_GE(caps.maxLights, 8);
    EXPECT_GT(caps.pointSizeMax, 1.0f);
}

namespace {

// Presents one frame into the layer from another thread: cleared to `clear`, with an opaque
// red quad over its left half.
void presentFrame(GLContext& context, const std::shared_ptr<GLLayer>& layer, const float clear[4]) {
    // The thread is joined before returning, so the references it captures (context, layer, clear)
    // stay valid while it runs.
    std::thread drawer([&] {
        ASSERT_TRUE(context.makeCurrent());
        GLuint framebuffer = 0, colour = 0;
        gl::GenFramebuffersOES(1, &framebuffer);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gl::GenRenderbuffersOES(1, &colour);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
        ASSERT_TRUE(context.renderbufferStorageFromLayer(layer));
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                       GL_RENDERBUFFER_OES, colour);
        // The viewport follows the layer's current size, so the same drawing fits 64 x 32 or,
        // after a resize, 32 x 16.
        glViewport(0, 0, layer->width(), layer->height());
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // An x range of 0..2 makes the unit quad cover the left half at any layer size; y runs
        // bottom to top here.
        glOrthof(0, 2, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GLfloat quad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, quad);
        glColor4f(1, 0, 0, 1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The context is reused on each call, so vertex array state is turned off again rather
        // than carried into the next frame.
        glDisableClientState(GL_VERTEX_ARRAY);
        EXPECT_TRUE(context.presentRenderbuffer());
        gl::DeleteRenderbuffersOES(1, &colour);
        gl::DeleteFramebuffersOES(1, &framebuffer);
        GLContext::clearCurrent();
    });
    drawer.join();
}

}  // namespace

TEST_F(HeadlessDisplay, OpaqueGLFramesCoverWhatIsBehindThemAndIgnoreTheirAlpha) {
    Display& display = Display::instance();
    // A green picture under a full-window GL view whose frame is blue with alpha 0, red at left.
    auto green = std::make_shared<Image>(2, 2);
    green->fill(0, 255, 0, 255);
    auto under = std::make_shared<ImageView>(Rect{0, 0, 320, 480}, green);
    display.rootView()->addSubview(under);
    auto view = std::make_shared<GLView>(Rect{0, 0, 320, 480});
    turnToLandscape(*view);
    display.rootView()->addSubview(view);
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    // Blue with alpha 0: only the layer's opaque setting decides whether the green picture shows
    // through on the right.
    const float clear[4] = {0, 0, 1, 0};
    presentFrame(*context, view->layer(), clear);

    struct Case {
        bool opaque;
        std::uint8_t right[3];  // where the frame's alpha is 0
    } cases[] = {
        {false, {0, 255, 0}},  // blended: the picture shows through
        {true, {0, 0, 255}},   // opaque: the frame as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opaque ? "opaque" : "blended");
        // The same presented frame is recomposed under each setting; no new present is needed.
        view->layer()->setOpaque(c.opaque);
        display.compose(false);
        Image image = display.readWindow();
        // (100,160) lies in the left half (x < 240), under the red quad with alpha 1, so it is red
        // in both cases.
        expectColor(image, 100, 160, 255, 0, 0);
        expectColor(image, 380, 160, c.right[0], c.right[1], c.right[2]);
    }
    // Half see-through, an opaque layer blends like any view.
    view->setAlpha(0.5f);
    display.compose(false);
    Image half = display.readWindow();
    // Red at half alpha over green gives about 128 in both red and green.
    expectColor(half, 100, 160, 128, 128, 0);
    view->removeFromSuperview();
    under->removeFromSuperview();
    context.reset();
    // Runs tasks left on the shared main queue once the views and context are dropped, so none
    // carries over to the next test.
    MainQueue::shared().runPending();
}

TEST_F(HeadlessDisplay, ComposingIsNeededOnlyAfterAChangeOrANewFrame) {
    Display& display = Display::instance();
    auto view = std::make_shared<GLView>(Rect{0, 0, 320, 480});
    display.rootView()->addSubview(view);
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    // The first compose takes in the view just added, so the counting starts from a state with
    // nothing pending.
    display.compose(false);
    EXPECT_FALSE(display.needsCompose());
    const long before = display.composeCount();

    const float clear[4] = {0, 0, 1, 1};
    presentFrame(*context, view->layer(), clear);
    EXPECT_TRUE(display.needsCompose());
    display.compose(false);
    EXPECT_FALSE(display.needsCompose());

    view->setHidden(true);
    EXPECT_TRUE(display.needsCompose());
    display.compose(false);
    view->setHidden(false);
    view->removeFromSuperview();
    EXPECT_TRUE(display.needsCompose());
    display.compose(false);
    // Three composes are counted: after the new frame, after hiding, and after the view is shown
    // and removed with no compose in between.
    EXPECT_EQ(display.composeCount(), before + 3);
    context.reset();
    MainQueue::shared().runPending();
}

namespace {

// The colour of a texture's pixel, read through a framebuffer with the compositor's context.
std::array<std::uint8_t, 4> texturePixel(GLuint texture, int x, int y) {
    // The compositor's context is made current so the texture can be attached and read there;
    // glReadPixels counts y from the bottom row.
    Display::instance().makeCompositorCurrent();
    GLuint framebuffer = 0;
    gl::GenFramebuffersOES(1, &framebuffer);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    std::array<std::uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // Unbound before deletion so the compositor is left drawing to its default framebuffer.
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    gl::DeleteFramebuffersOES(1, &framebuffer);
    return pixel;
}

}  // namespace

TEST_F(HeadlessDisplay, APresentNeverWritesTheFrameTheCompositorHolds) {
    auto layer = std::make_shared<GLLayer>(64, 32);
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    // Every acquireFront is paired with a releaseFront, even when it returns 0.
    EXPECT_EQ(layer->acquireFront(), 0u);  // nothing presented yet
    layer->releaseFront();

    const float blue[4] = {0, 0, 1, 1};
    const float green[4] = {0, 1, 0, 1};
    presentFrame(*context, layer, blue);
    const GLuint held = layer->acquireFront();
    ASSERT_NE(held, 0u);
    // Frames keep coming while the compositor holds the blue one.
    for (int i = 0; i < 4; ++i) {
        // Four more frames are presented while the blue one is held, so the later frames must go
        // to other textures.
        presentFrame(*context, layer, green);
    }
    EXPECT_EQ(layer->presentCount(), 5u);
    // (48,16) is in the right half of a 64-wide layer, so it shows the clear colour: blue in the
    // held frame.
    EXPECT_EQ(texturePixel(held, 48, 16)[2], 255);
    EXPECT_EQ(texturePixel(held, 48, 16)[1], 0);
    layer->releaseFront();
    const GLuint front = layer->acquireFront();
    // After the hold ends, the newest frame is a different texture from the one that was held.
    EXPECT_NE(front, held);
    EXPECT_EQ(texturePixel(front, 48, 16)[1], 255);
    EXPECT_EQ(texturePixel(front, 8, 16)[0], 255);  // the red half
    layer->releaseFront();

    // A resize while a frame is held keeps that texture until the hold ends.
    const GLuint beforeResize = layer->acquireFront();
    layer->setSize(32, 16);
    presentFrame(*context, layer, green);
    // glIsTexture asks the current context, so the compositor's context is made current again
    // after the drawer's presents.
    Display::instance().makeCompositorCurrent();
    EXPECT_TRUE(glIsTexture(beforeResize));
    layer->releaseFront();
    // Once the hold ends, the texture of the old size is deleted.
    EXPECT_FALSE(glIsTexture(beforeResize));
    context.reset();
    layer.reset();
    MainQueue::shared().runPending();
}
