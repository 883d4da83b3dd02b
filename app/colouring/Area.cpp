/*
 * Watches a page's scan frame until all of the page is on screen, then hands over to the capture
 * component beside it. Each onFrame recomputes the framing rectangle and the projected page
 * corners and compares them. Success sets isHasTex, which ends the checks, and starts ScanSuccess
 * for the delayed material change and capture.
 */
#include "app/colouring/Area.h"

#include "app/colouring/AirPlaneScreenShot.h"
#include "app/colouring/DinosaurScreenShot.h"
#include "app/colouring/OceanScreenShot.h"
#include "app/colouring/PageCorners.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"

namespace Com::Ostrel::App {

namespace {

// Gives (0, 0) while no device exists, so callers need no device check of their own.
glm::vec2 screenSize() {
    if (!engine::Device::hasCurrent()) return {0.0f, 0.0f};
    const engine::Device& d = engine::Device::current();
    return {static_cast<float>(d.screenWidth()), static_cast<float>(d.screenHeight())};
}

// The capture component of the frame's line on the frame's parent, or nullptr.
ColouringCapture* captureOf(const engine::SceneObject& frame, TuTuLeType type) {
    const engine::Transform* parent = frame.transform().parent();
    if (!parent) return nullptr;
    const engine::SceneObject& anchor = parent->sceneObject();
    switch (type) {
        case TuTuLeType::Dinosaur: return anchor.getComponent<DinosaurScreenShot>();
        case TuTuLeType::AirPlane: return anchor.getComponent<AirPlaneScreenShot>();
        // Ocean shares the final return, which also serves as the fallback for a value outside the
        // three cases.
        case TuTuLeType::Ocean: break;
    }
    return anchor.getComponent<OceanScreenShot>();
}

}  // namespace

void Area::onFirstFrame() {
    isHasTex = false;
    const glm::vec2 screen = screenSize();
    Width_UI = screen.x;
    Height_UI = screen.y;
    // Resets the scale, so a value set before the first frame does not last.
    X_sc = 1.0f;
}

void Area::onFrame() {
    if (isHasTex) return;
    const glm::vec2 screen = screenSize();
    // The size comes from the first frame, the centre from the current screen. For 1280 x 720,
    // X_sc 1 gives the full 1280 x 720 and X_sc 0.5 would give 640 x 360.
    const ScreenCorners frame = ScreenCorners::centred(screen, glm::vec2(Width_UI, Height_UI) * X_sc);
    TopLeft_UI = frame.TopLeft;
    BottomLeft_UI = frame.BottomLeft;
    TopRight_UI = frame.TopRight;
    BottomRight_UI = frame.BottomRight;

    auto page = PageCorners::of(sceneObject(), PageCorners::kFrameFactors);
    if (!page) return reportOnce(page.error().text());
    PlaneWH = page->PlaneWH;
    TopLeft_Plane_W = page->TopLeft_Plane_W;
    BottomLeft_Plane_W = page->BottomLeft_Plane_W;
    TopRight_Plane_W = page->TopRight_Plane_W;
    BottomRight_Plane_W = page->BottomRight_Plane_W;
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return reportOnce("there is no main camera to see the page");

    const ScreenCorners seen = ScreenCorners::projected(*camera, *page);
    TopLeft_Plane_Sc = seen.TopLeft;
    BottomLeft_Plane_Sc = seen.BottomLeft;
    TopRight_Plane_Sc = seen.TopRight;
    BottomRight_Plane_Sc = seen.BottomRight;
    if (pageInFrame(seen, frame)) {
        wear(Green_Mate);
        engine::Log::Info("Colouring page in view: the screen is taken in 1.5 s");
        startTask("ScanSuccess", ScanSuccess());
        // Makes later frames return at once, so they cannot start a second ScanSuccess.
        isHasTex = true;
    } else {
        wear(Red_Mate);
        isHasTex = false;
    }
}

engine::FrameTask<> Area::ScanSuccess() {
    co_await engine::WaitSeconds{0.5};
    wear(Tran_Mate);
    co_await engine::WaitSeconds{1.0};
    // Looked up only after both waits (0.5 s + 1.0 s = 1.5 s), so the component has to be on the
    // parent by then, not when the page is first framed.
    ColouringCapture* capture = captureOf(sceneObject(), tutuleType);
    if (!capture) {
        engine::Log::Error("The scan frame of a colouring page has no capture component beside it: nothing is taken");
        co_return;
    }
    capture->ScreenShotFunction();
}

void Area::wear(const std::shared_ptr<engine::Material>& material) {
    // A frame object without a renderer is skipped silently; the check itself goes on.
    if (auto* renderer = sceneObject().getComponent<engine::Renderer>()) renderer->sharedMaterial(material);
}

void Area::reportOnce(const std::string& why) {
    if (reported_) return;
    // Never cleared here, so one message covers all causes: if the page is missing first and the
    // camera later, only the page is logged.
    reported_ = true;
    engine::Log::Error("The framing check of a colouring page waits: {0}", why);
}

}  // namespace Com::Ostrel::App
