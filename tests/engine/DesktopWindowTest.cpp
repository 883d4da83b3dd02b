// The desktop window: the mouse and keys as the phone's pointer, touches and back key; a real
// window on a virtual display showing the renderer's frames, its size as the screen's; and a
// clear failure without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/render/DesktopWindow.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/WindowInput.h"
#include "tests/engine/UiFixture.h"
#include "tests/fixtures/XvfbServer.h"

namespace enginetest {
namespace {

using engine::TouchPhase;

TEST(WindowInputTest, TheMouseIsThePointerAndTouchZeroAndCtrlAddsAMirroredFinger) {
    engine::Input input;
    engine::WindowInput w(input);
    w.sizes({270, 480}, {540, 960});  // a window of 270 × 480 units drawn at 540 × 960 pixels
    w.cursorMoved({10, 20});
    input.applyFrame();
    EXPECT_EQ(input.pointerPosition(), glm::vec2(20, 920)) << "scaled, and y counted from the bottom";
    EXPECT_EQ(input.touchCount(), 0) << "hovering is no touch";

    w.leftButton(true, false);
    input.applyFrame();
    EXPECT_TRUE(input.pointerPressed());
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).fingerId, 0);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Began);
    w.ctrl(true);  // Ctrl during the drag: a second finger opposite, through the centre
    input.applyFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.getTouch(1).fingerId, 1);
    EXPECT_EQ(input.getTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(input.getTouch(1).position, glm::vec2(540 - 20, 960 - 920));
    w.cursorMoved({30, 20});
    input.applyFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.getTouch(0).position, glm::vec2(60, 920));
    EXPECT_EQ(input.getTouch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(input.getTouch(1).position, glm::vec2(540 - 60, 960 - 920)) << "the fingers pinch about the centre";
    w.leftButton(false, true);
    input.applyFrame();
    EXPECT_TRUE(input.pointerReleased());
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.getTouch(1).phase, TouchPhase::Ended);
    input.applyFrame();
    EXPECT_EQ(input.touchCount(), 0);

    // A press with Ctrl already held starts both fingers; letting go of Ctrl lifts finger 1.
    w.leftButton(true, true);
    input.applyFrame();
    EXPECT_EQ(input.touchCount(), 2);
    w.ctrl(false);
    input.applyFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.getTouch(1).phase, TouchPhase::Ended);
    w.leftButton(false, false);
    w.leftButton(false, false);  // a second release changes nothing
    input.applyFrame();
    input.applyFrame();
    EXPECT_EQ(input.touchCount(), 0);

    // A screen shown between bars: the pointer is mapped into it.
    w.sizes({200, 120}, {67, 120});
    w.view({66, 0}, {67, 120});
    w.cursorMoved({66 + 10, 20});
    input.applyFrame();
    EXPECT_EQ(input.pointerPosition(), glm::vec2(10, 100));
    w.sizes({270, 480}, {540, 960});

    w.escape(true);
    w.escape(true);  // held: no second press
    input.applyFrame();
    EXPECT_TRUE(input.getKeyDown(engine::Key::Back));
    w.escape(false);
    input.applyFrame();
    EXPECT_TRUE(input.getKeyUp(engine::Key::Back));
    EXPECT_EQ(input.queuedEvents(), 0u);
}

class DesktopWindowTest : public UiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << xvfb.error;
        setenv("DISPLAY", xvfb.display.c_str(), 1);
        UiTest::SetUp();
    }
    testfixtures::XvfbServer xvfb;
};

TEST_F(DesktopWindowTest, AWindowShowsTheFramesAndItsSizeIsTheScreens) {
    engine::DesktopWindow::Options options;
    options.width = 120;
    options.height = 200;
    auto opened = engine::DesktopWindow::open(options, eng().input(), eng().device());
    ASSERT_TRUE(opened) << opened.error().text();
    engine::DesktopWindow& window = **opened;
    EXPECT_EQ(eng().device().screenWidth(), 120);
    EXPECT_EQ(eng().device().screenHeight(), 200);
    window.keepShown = true;
    {
        engine::ScreenRenderer renderer(window);
        ASSERT_TRUE(renderer.status()) << renderer.status().error().text();
        renderer.attach(eng());
        canvas->referenceResolution = {120, 200};
        auto* left = rect("Left", canvasObject, 0, 0, 60, 200)->addComponent<engine::Image>();
        left->color = engine::Color(1, 0, 0, 1);
        eng().runFrame();  // a window looks at every frame: drawn and shown without being asked
        ASSERT_EQ(window.shownPixels().size(), std::size_t{120} * 200 * 4);
        auto shown = [&](int x, int y) {
            const std::uint8_t* p = &window.shownPixels()[(static_cast<std::size_t>(y) * window.framebufferWidth() + x) * 4];
            return glm::u8vec4(p[0], p[1], p[2], p[3]);
        };
        EXPECT_EQ(shown(10, 100), glm::u8vec4(255, 0, 0, 255));
        EXPECT_EQ(shown(100, 100), glm::u8vec4(0, 0, 0, 255));
        EXPECT_EQ(renderer.frame().pixel(10, 100), shown(10, 100)) << "the same frame a screenshot reads";

        // Resized to a landscape window, the app stays portrait: a 9:16 screen of the window's
        // height, shown centred between bars, and the canvas follows it.
        window.requestSize(200, 120);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (eng().device().screenHeight() != 120 && std::chrono::steady_clock::now() < until) {
            window.pollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the X server's answer takes real time
        }
        ASSERT_EQ(eng().device().screenWidth(), 67);
        ASSERT_EQ(eng().device().screenHeight(), 120);
        left->rectTransform()->anchorMax = {0.5f, 1.0f};
        left->rectTransform()->sizeDelta = {0, 0};
        eng().runFrame();
        eng().runFrame();  // the window system's drawable has its new size once a frame was shown in it
        ASSERT_EQ(window.shownPixels().size(), std::size_t{200} * 120 * 4);
        EXPECT_EQ(renderer.frame().width, 67);
        EXPECT_EQ(shown(20, 60), glm::u8vec4(0, 0, 0, 255)) << "the bar on the left";
        EXPECT_EQ(shown(70, 60), glm::u8vec4(255, 0, 0, 255)) << "the screen's left half, from x 66 on";
        EXPECT_EQ(shown(110, 60), glm::u8vec4(0, 0, 0, 255));
        EXPECT_EQ(shown(180, 60), glm::u8vec4(0, 0, 0, 255)) << "the bar on the right";
        renderer.detach();
    }
}

TEST(DesktopWindowDisplayTest, WithoutADisplayOpeningFailsSayingSo) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    engine::Input input;
    engine::Device device;
    auto opened = engine::DesktopWindow::open({}, input, device);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.error().text().find("no display"), std::string::npos) << opened.error().text();
    if (old) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace enginetest
