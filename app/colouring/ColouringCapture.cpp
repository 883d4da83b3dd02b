/*
 * Turns the drawn screen into the texture of the model's colour material. Set-up prepares
 * TextureShot and the tap handlers; ScreenShotFunction then starts SaveTexture, which waits for
 * the end of the frame and calls takeScreen. Only a successful takeScreen leads to afterCapture,
 * where a variant can use colour and playOnce. The parts receive the same ColorMat that takeScreen
 * filled.
 */
#include "app/colouring/ColouringCapture.h"

#include "app/colouring/EventHandler.h"
#include "app/colouring/PageCorners.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Camera.h"

namespace Com::Ostrel::App {

namespace {

std::shared_ptr<engine::Texture> screenTexture(int width, int height) {
    // The pixel list is empty because readPixels fills the texture later.
    auto texture = std::make_shared<engine::Texture>(width, height, std::vector<std::uint8_t>{}, engine::Texture::Format::RGB24);
    texture->name("TextureShot");
    texture->wrapModeU = texture->wrapModeV = engine::Texture::WrapMode::Clamp;
    texture->filterMode = engine::Texture::FilterMode::Bilinear;
    return texture;
}

}  // namespace

void ColouringCapture::wireBodys() {
    for (const auto& body : Bodys) {
        // References without an object are skipped, so a gap in Bodys does not stop the rest from
        // being wired.
        if (engine::SceneObject* o = body.get()) EventHandler::Get(*o)->mDown.add(this, &ColouringCapture::mDownHandler);
    }
}

void ColouringCapture::makeTextureShot() {
    if (!engine::Device::hasCurrent()) return;
    ScreenWeight = engine::Device::current().screenWidth();
    ScreenHeight = engine::Device::current().screenHeight();
    // A zero-sized screen leaves TextureShot null; takeScreen then tries again with the size at
    // capture time.
    TextureShot = ScreenWeight > 0 && ScreenHeight > 0 ? screenTexture(ScreenWeight, ScreenHeight) : nullptr;
}

void ColouringCapture::ScreenShotFunction() {
    // The task belongs to this component, not to Plane, which the next line deactivates. Plane
    // must still exist at the end of the frame, because takeScreen reads the page's corners from
    // it.
    startTask("SaveTexture", SaveTexture());
    if (engine::SceneObject* plane = Plane.get()) plane->setActive(false);
}

void ColouringCapture::mDownHandler(engine::SceneObject* object) {
    if (!object) return;
    engine::Log::Info("Colouring model: \"{0}\" was tapped", object->name());
    if (engine::Animator* animator = Model_Anim.get()) animator->play(object->name());
}

engine::FrameTask<> ColouringCapture::SaveTexture() {
    // Pixels can be read only once the frame is drawn, and by then Plane is already hidden.
    co_await engine::EndOfFrame{};
    if (takeScreen()) afterCapture();
}

bool ColouringCapture::takeScreen() {
    auto fail = [this](const std::string& why) {
        engine::Log::Error("The colouring page on \"{0}\" is not captured: {1}", name(), why);
        return false;
    };
    engine::SceneObject* plane = Plane.get();
    // These checks come before any write, so a missing frame, page, camera, material or renderer
    // leaves the fields and ColorMat as they were.
    if (!plane) return fail("it has no scan frame");
    auto page = PageCorners::of(*plane, pageFactors_);
    if (!page) return fail(page.error().text());
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return fail("there is no main camera");
    if (!ColorMat) return fail("it has no colour material");
    engine::ScreenRenderer* renderer = engine::ScreenRenderer::current();
    if (!renderer) return fail("nothing draws the screen");

    PlaneWH = page->PlaneWH;
    TopLeft_Plane_W = page->TopLeft_Plane_W;
    BottomLeft_Plane_W = page->BottomLeft_Plane_W;
    TopRight_Plane_W = page->TopRight_Plane_W;
    BottomRight_Plane_W = page->BottomRight_Plane_W;
    // With w = 1 each corner is a point, so the translation within _VP takes effect when the
    // matrix is applied to it.
    ColorMat->vectors.insert_or_assign("_Uvpoint1", glm::vec4(TopLeft_Plane_W, 1.0f));
    ColorMat->vectors.insert_or_assign("_Uvpoint2", glm::vec4(BottomLeft_Plane_W, 1.0f));
    ColorMat->vectors.insert_or_assign("_Uvpoint3", glm::vec4(TopRight_Plane_W, 1.0f));
    ColorMat->vectors.insert_or_assign("_Uvpoint4", glm::vec4(BottomRight_Plane_W, 1.0f));
    // The right-hand matrix applies first: world to camera, then projection. It must come from the
    // same camera view as the pixels read below, or the corners would point at the wrong pixels.
    ColorMat->matrices.insert_or_assign("_VP", camera->projectionMatrix() * camera->worldToCameraMatrix());

    const int width = engine::Device::hasCurrent() ? engine::Device::current().screenWidth() : 0;
    const int height = engine::Device::hasCurrent() ? engine::Device::current().screenHeight() : 0;
    // Set up at 1280 x 720 and now 1920 x 1080, the sizes differ, so a warning is logged and a
    // 1920 x 1080 texture replaces the old one. A null TextureShot takes the same path without the
    // warning. With no device both sizes are 0 and the capture fails before the stored size is
    // overwritten.
    if (!TextureShot || width != ScreenWeight || height != ScreenHeight) {
        if (TextureShot) {
            engine::Log::Warning("The screen is {0} x {1} now, not {2} x {3} as when the colouring page was set up: the "
                                 "screenshot is made anew at its new size",
                                 width, height, ScreenWeight, ScreenHeight);
        }
        if (width <= 0 || height <= 0) return fail("there is no screen");
        ScreenWeight = width;
        ScreenHeight = height;
        TextureShot = screenTexture(width, height);
    }
    if (auto read = renderer->readPixels(0, 0, ScreenWeight, ScreenHeight, *TextureShot); !read) return fail(read.error().text());
    if (auto up = renderer->upload(TextureShot); !up) return fail(up.error().text());
    // Assigned only after both the read and the upload succeeded, so a failure in either leaves
    // the previous main texture in place.
    ColorMat->mainTexture = TextureShot;
    engine::Log::Info("Colouring page captured: {0} x {1} pixels on \"{2}\"", ScreenWeight, ScreenHeight, ColorMat->name());
    return true;
}

void ColouringCapture::colour(engine::SceneObject* part) const {
    if (!part) return;
    // The skinned renderer is asked for first so that it wins when a part has several renderers;
    // any other renderer is the fallback.
    engine::Renderer* look = part->getComponent<engine::SkinnedMeshRenderer>();
    if (!look) look = part->getComponent<engine::Renderer>();
    if (!look) {
        engine::Log::Error("The colouring part \"{0}\" draws no mesh: it keeps its look", part->name());
        return;
    }
    look->sharedMaterial(ColorMat);
}

void ColouringCapture::playOnce(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip) const {
    if (!source || !clip) return;
    // Looping is switched off before play, since the source may have been left looping by earlier
    // use.
    source->loop = false;
    source->clip(clip);
    source->play();
}

}  // namespace Com::Ostrel::App
