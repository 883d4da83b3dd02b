// The camera: matrices, screen rays and projection, and the main camera.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/device/Device.h"
#include "engine/scene/Camera.h"
#include "engine/runtime/EngineTypes.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"

using engine::Camera;
using engine::SceneObject;

namespace {

// The tolerance is absolute and applies per axis, so a failure names the axis that differs but
// reports a line in this helper, not the caller's.
void expectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public enginetest::EngineTest {
protected:
    // Tag and pose are set before the camera is added. Tests reach the object again through the
    // component's sceneObject() and transform(), so the returned pointer is enough.
    Camera* make(const char* name, glm::vec3 position, glm::vec3 euler, const char* tag = "Untagged") {
        auto* o = SceneObject::create(name);
        o->tag(tag);
        o->transform().position(position);
        o->transform().eulerAngles(euler);
        return o->addComponent<Camera>();
    }
};

TEST_F(CameraTest, RaysLeaveTheNearPlaneAndProjectBack) {
    Camera* cam = make("Cam", {1, 2, 3}, {20, 130, 10});
    const glm::vec3 forward = cam->transform().forward();
    engine::Ray centre = cam->screenPointToRay({540, 960});
    // Pixel (540, 960) is the middle of the 1080 × 1920 screen, so its ray runs along the view
    // axis. It starts on the near plane, 0.3 ahead of the camera, not at the camera's position.
    expectNear(centre.origin, glm::vec3(1, 2, 3) + forward * 0.3f);
    expectNear(centre.direction, forward);

    // Top edge: 30 degrees above the axis (half the vertical field of view).
    engine::Ray top = cam->screenPointToRay({540, 1920});
    EXPECT_NEAR(glm::degrees(std::acos(glm::dot(top.direction, forward))), 30.0f, 1e-2f);
    // The arccosine gives the size of the angle but not its side, so the sign against up() tells
    // the top edge from the bottom one.
    EXPECT_GT(glm::dot(top.direction, cam->transform().up()), 0.0f) << "screen y grows upward";
    engine::Ray right = cam->screenPointToRay({1080, 960});
    EXPECT_GT(glm::dot(right.direction, cam->transform().right()), 0.0f);

    // Two opposite corners, an off-centre pixel and the centre go out as rays and must come back
    // as the same pixels.
    for (glm::vec2 px : {glm::vec2(0, 0), glm::vec2(1080, 1920), glm::vec2(100, 1700), glm::vec2(540, 960)}) {
        engine::Ray ray = cam->screenPointToRay(px);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        for (float d : {0.0f, 5.0f, 200.0f}) {
            glm::vec3 s = cam->worldToScreenPoint(ray.getPoint(d));
            EXPECT_NEAR(s.x, px.x, 0.05f);
            EXPECT_NEAR(s.y, px.y, 0.05f);
            // Depth is measured from the camera along its forward axis, while d counts from the
            // near plane. For the centre pixel d = 5 therefore gives z = 5.3, and d = 0 gives 0.3.
            EXPECT_NEAR(s.z, glm::dot(ray.getPoint(d) - cam->transform().position(), forward), 1e-3f);
        }
    }
    EXPECT_LT(cam->worldToScreenPoint(cam->transform().position() - forward * 4.0f).z, 0.0f) << "behind: negative depth";
}

TEST_F(CameraTest, MatricesFollowTheGraphicsConvention) {
    Camera* cam = make("Cam", {0, 0, -5}, {0, 0, 0});
    // A view matrix that took in this scale would put the world origin at z = -5/3 instead of the
    // -5 expected below.
    cam->sceneObject().transform().localScale({3, 3, 3});
    const glm::mat4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
    // Dividing by w turns clip coordinates into normalised ones, where the visible range is -1 to
    // 1.
    auto ndc = [&](glm::vec3 p) {
        glm::vec4 c = vp * glm::vec4(p, 1);
        return glm::vec3(c) / c.w;
    };
    EXPECT_NEAR((cam->worldToCameraMatrix() * glm::vec4(0, 0, 0, 1)).z, -5.0f, 1e-4f) << "ahead is -z, scale ignored";
    // The planes 0.3 and 1000 ahead of the camera land on -1 and 1, the OpenGL depth range.
    EXPECT_NEAR(ndc({0, 0, -5 + 0.3f}).z, -1.0f, 1e-4f);
    EXPECT_NEAR(ndc({0, 0, -5 + 1000.0f}).z, 1.0f, 1e-3f);
    // The z value is compared with itself, so this checks x and y: a point on the view axis lands
    // in the centre.
    expectNear(ndc({0, 0, 0}), {0, 0, ndc({0, 0, 0}).z});

    EXPECT_FLOAT_EQ(cam->aspect(), 1080.0f / 1920.0f);
    // The camera is not told of the new size; aspect() has to follow the device by itself.
    eng().device().screenSize(1920, 1080);
    EXPECT_FLOAT_EQ(cam->aspect(), 1920.0f / 1080.0f);
    EXPECT_NEAR(cam->screenPointToRay({1920, 540}).getPoint(1).x, 0, 10.0f);
    // x = 1900 lies beyond the former width of 1080. The round trip holds only if both directions
    // work with the same screen size.
    glm::vec3 s = cam->worldToScreenPoint(cam->screenPointToRay({1900, 20}).getPoint(3));
    EXPECT_NEAR(s.x, 1900, 0.05f);
    EXPECT_NEAR(s.y, 20, 0.05f);
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCameraOnAnActiveObject) {
    EXPECT_EQ(Camera::main(), nullptr);
    make("Plain", {}, {});
    EXPECT_EQ(Camera::main(), nullptr) << "untagged cameras do not count";
    Camera* off = make("Off", {}, {}, "MainCamera");
    off->enabled(false);
    auto* holder = SceneObject::create("Holder");
    holder->setActive(false);
    // Hidden is not switched off itself; its inactive parent is what rules it out. It is created
    // before First, which matters once the parent is active again.
    Camera* hidden = SceneObject::create("Hidden", &holder->transform())->addComponent<Camera>();
    hidden->sceneObject().tag("MainCamera");
    EXPECT_EQ(Camera::main(), nullptr);

    Camera* first = make("First", {}, {}, "MainCamera");
    Camera* second = make("Second", {}, {}, "MainCamera");
    EXPECT_EQ(Camera::main(), first);
    holder->setActive(true);
    EXPECT_EQ(Camera::main(), hidden) << "earlier in the scene";
    // Destroying the parent has to take Hidden out of the running too. No frame runs before the
    // next check, so main() must pass over destroyed objects at once.
    engine::destroy(holder);
    engine::destroy(&first->sceneObject());
    EXPECT_EQ(Camera::main(), second);
}

TEST_F(CameraTest, CameraAndTextAreRegistered) {
    engine::registerEngineTypes();
    auto* o = SceneObject::create("O");
    // Adding by name gives a general component pointer. The cast yields null for a different type,
    // and the assertion stops the test before it is dereferenced.
    auto* cam = dynamic_cast<Camera*>(o->addComponent("Camera"));
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(engine::TypeRegistry::instance().setField(*cam, "fieldOfView", 45.0f));
    EXPECT_EQ(cam->fieldOfView, 45.0f);
    auto* text = dynamic_cast<engine::Text*>(o->addComponent("Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color, engine::Color(0, 0, 0, 1));
    EXPECT_EQ(text->fontSize, 14);
    EXPECT_TRUE(engine::TypeRegistry::instance().setField(*text, "text", "hi"));
    EXPECT_EQ(text->text, "hi");
}

}  // namespace
