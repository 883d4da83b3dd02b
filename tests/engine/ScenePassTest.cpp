// The 3D pass: where models land on the screen (and over the cover-cropped camera picture),
// depth, skinning, texture colours, culling masks, lights, transparency, back faces, and the
// named material parameters that reach a shader.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "engine/ar/ArConventions.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/ShaderLibrary.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LayerMask.h"
#include "engine/ui/BoxCollider.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Color;
using glm::u8vec4;

constexpr int kW = 120, kH = 160;

// A w × h rectangle in the XY plane centred at the origin, facing -z (towards a camera that
// looks along +z), uv (0, 0) at its bottom-left corner.
std::shared_ptr<engine::Mesh> quad(float w, float h) {
    auto m = std::make_shared<engine::Mesh>();
    m->vertices = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->normals.assign(4, glm::vec3(0, 0, -1));
    m->triangles = {0, 2, 1, 0, 3, 2};  // (v1 - v0) × (v2 - v0) points to -z
    return m;
}

std::shared_ptr<engine::Material> material(const std::string& shader, Color c) {
    auto m = std::make_shared<engine::Material>();
    m->shader = shader;
    m->color = c;
    m->name("Test");
    return m;
}

class ScenePassTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng().device().screenSize(kW, kH);
        ASSERT_TRUE(renderer.status()) << renderer.status().error().text();
        cameraObject = engine::SceneObject::create("Main Camera");
        cameraObject->tag("MainCamera");
        cameraObject->transform().position({0, 0, -5});
        camera = cameraObject->addComponent<engine::Camera>();
    }
    engine::MeshRenderer* place(const std::string& name, glm::vec3 at, std::shared_ptr<engine::Mesh> mesh,
                                std::shared_ptr<engine::Material> m) {
        auto* o = engine::SceneObject::create(name);
        o->transform().position(at);
        auto* r = o->addComponent<engine::MeshRenderer>();
        r->mesh = std::move(mesh);
        r->sharedMaterial(std::move(m));
        return r;
    }
    // The rendered pixel at a screen point (x, y from the bottom).
    u8vec4 at(glm::vec2 p) { return renderer.frame().screenPixel(static_cast<int>(p.x), static_cast<int>(p.y)); }
    glm::vec2 screenOf(glm::vec3 world) { return glm::vec2(camera->worldToScreenPoint(world)); }

    engine::ScreenRenderer renderer;
    engine::SceneObject* cameraObject = nullptr;
    engine::Camera* camera = nullptr;
};

std::string joined(const engine::LogCapture& log) {
    std::string out;
    for (const auto& t : log.texts()) out += t + "\n";
    return out;
}

void expectNear(u8vec4 got, u8vec4 want, int tolerance = 2, const char* what = "") {
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[c], want[c], tolerance) << what << ": channel " << c << " of (" << +got.r << "," << +got.g << "," << +got.b
                                                << "," << +got.a << ")";
    }
}

TEST_F(ScenePassTest, AModelLandsAtItsProjectedScreenPosition) {
    const glm::vec3 where(1.0f, 0.8f, 2.0f);
    place("Marker", where, quad(0.2f, 0.2f), material("Unlit", Color(1, 0, 0, 1)));
    renderer.compose();
    const glm::vec2 p = screenOf(where);
    ASSERT_GT(p.x, 10);
    ASSERT_LT(p.x, kW - 10);
    expectNear(at(p), {255, 0, 0, 255}, 0);
    // Its corners land where the camera projects them: inside just within, clear just beyond.
    const glm::vec2 corner = screenOf(where + glm::vec3(0.1f, 0.1f, 0));
    expectNear(at(corner - glm::vec2(1.5f)), {255, 0, 0, 255}, 0);
    expectNear(at(corner + glm::vec2(1.5f)), {0, 0, 0, 255}, 0);
    // Turning the camera away leaves the screen clear.
    cameraObject->transform().eulerAngles({0, 180, 0});
    renderer.compose();
    expectNear(at(p), {0, 0, 0, 255}, 0);
}

TEST_F(ScenePassTest, ThePictureAndTheModelsMeetWhereTheCameraIntrinsicsSay) {
    // A 64 × 48 camera frame with a green 4 × 4 mark around frame pixel (40, 14).
    constexpr int fw = 64, fh = 48;
    const glm::vec2 mark(40, 14);
    auto picture = std::make_shared<engine::Texture>(fw, fh);
    for (int y = 0; y < fh; ++y) {
        for (int x = 0; x < fw; ++x) {
            const bool inMark = std::abs(x + 0.5f - mark.x) < 2 && std::abs(y + 0.5f - mark.y) < 2;
            picture->setPixel(x, y, inMark ? u8vec4(0, 255, 0, 255) : u8vec4(0, 0, 80, 255));
        }
    }
    renderer.cameraImage(picture);
    const auto k = engine::ar::CameraIntrinsics::fromFrame(fw, fh);
    camera->fieldOfView = engine::ar::mainCameraVerticalFov(k, kW, kH);
    cameraObject->transform().position({0, 0, 0});
    // The view-space point the intrinsics project onto the mark, 3 units in front.
    const float d = 3.0f;
    const glm::vec3 view((mark.x - k.cx) / k.fx * d, -(mark.y - k.cy) / k.fy * d, -d);
    const glm::vec2 projected = k.project(view);
    EXPECT_NEAR(projected.x, mark.x, 1e-3);
    EXPECT_NEAR(projected.y, mark.y, 1e-3);
    const glm::vec3 world(view.x, view.y, -view.z);  // the camera sits at the origin looking along +z
    // Where the cover crop puts the mark on the screen (y from the bottom).
    const float s = engine::ar::coverScale(fw, fh, kW, kH);
    const glm::vec2 onScreen(mark.x * s + (kW - fw * s) / 2, kH - (mark.y * s + (kH - fh * s) / 2));
    const glm::vec2 byCamera = screenOf(world);
    EXPECT_NEAR(byCamera.x, onScreen.x, 0.5f);
    EXPECT_NEAR(byCamera.y, onScreen.y, 0.5f);

    renderer.compose();
    expectNear(at(onScreen), {0, 255, 0, 255}, 8);  // the picture's mark
    place("Marker", world, quad(0.02f, 0.02f), material("Unlit", Color(1, 0, 0, 1)));
    renderer.compose();
    expectNear(at(onScreen), {255, 0, 0, 255}, 0);  // the model over it
    expectNear(at(onScreen + glm::vec2(12, 12)), {0, 0, 80, 255}, 8);
}

TEST_F(ScenePassTest, NearerTrianglesHideFartherOnesWhateverTheirOrder) {
    for (bool nearFirst : {true, false}) {
        auto* a = place("Near", {0, 0, 0}, quad(2, 2), material("Unlit", Color(1, 0, 0, 1)));
        auto* b = place("Far", {0.5f, 0, 1}, quad(2, 2), material("Unlit", Color(0, 0, 1, 1)));
        if (!nearFirst) a->transform().setAsLastSibling();
        renderer.compose();
        expectNear(at(screenOf({0.3f, 0, 0})), {255, 0, 0, 255}, 0, "the overlap shows the near quad");
        expectNear(at(screenOf({1.4f, 0, 1})), {0, 0, 255, 255}, 0, "the far quad beside it");
        engine::destroy(&a->sceneObject());
        engine::destroy(&b->sceneObject());
    }
}

TEST_F(ScenePassTest, ASkinnedJointMovesItsVertices) {
    // A 2 × 1 strip of two quads: the left column of vertices follows bone 0, the right one
    // bone 1, the middle one both by half.
    auto m = std::make_shared<engine::Mesh>();
    m->vertices = {{-1, -0.5f, 0}, {0, -0.5f, 0}, {1, -0.5f, 0}, {-1, 0.5f, 0}, {0, 0.5f, 0}, {1, 0.5f, 0}};
    m->normals.assign(6, glm::vec3(0, 0, -1));
    m->triangles = {0, 4, 1, 0, 3, 4, 1, 5, 2, 1, 4, 5};
    const glm::vec4 left(1, 0, 0, 0), both(0.5f, 0.5f, 0, 0), right(0, 1, 0, 0);
    m->boneIndices.assign(6, glm::u16vec4(0, 1, 0, 0));
    m->boneWeights = {left, both, right, left, both, right};
    m->bindposes = {glm::mat4(1.0f), glm::mat4(1.0f)};
    auto* root = engine::SceneObject::create("Model");
    auto* bone0 = engine::SceneObject::create("Bone0", &root->transform());
    auto* bone1 = engine::SceneObject::create("Bone1", &root->transform());
    auto* skin = engine::SceneObject::create("Body", &root->transform())->addComponent<engine::SkinnedMeshRenderer>();
    skin->sharedMesh = m;
    skin->bones = {engine::Ref<engine::Transform>(&bone0->transform()), engine::Ref<engine::Transform>(&bone1->transform())};
    skin->sharedMaterial(material("Unlit", Color(1, 1, 0, 1)));

    const glm::vec3 rightPart(0.8f, 0, 0), raised(0.8f, 1.5f, 0), leftPart(-0.8f, 0, 0);
    renderer.compose();
    expectNear(at(screenOf(rightPart)), {255, 255, 0, 255}, 0);
    expectNear(at(screenOf(raised)), {0, 0, 0, 255}, 0);
    bone1->transform().localPosition({0, 1.5f, 0});
    renderer.compose();
    expectNear(at(screenOf(rightPart)), {0, 0, 0, 255}, 0, "the right end has moved away");
    expectNear(at(screenOf(raised)), {255, 255, 0, 255}, 0, "to where its bone went");
    expectNear(at(screenOf(leftPart)), {255, 255, 0, 255}, 0, "the left end stays with its bone");
    // A bind pose undoes the bone's rest pose: with the bone at rest the strip is whole again.
    m->bindposes[1] = glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.5f, 0));
    m->apply();
    renderer.compose();
    expectNear(at(screenOf(rightPart)), {255, 255, 0, 255}, 0);
}

TEST_F(ScenePassTest, TextureColoursComeOutRight) {
    // Rows top first: red, green over blue, white.
    auto t = std::make_shared<engine::Texture>(
        2, 2, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    t->filterMode = engine::Texture::FilterMode::Point;
    auto m = material("Unlit/Texture", Color(1, 1, 1, 1));
    m->mainTexture = t;
    place("Card", {0, 0, 0}, quad(2, 2), m);
    renderer.compose();
    expectNear(at(screenOf({-0.5f, 0.5f, 0})), {255, 0, 0, 255}, 0);    // top left
    expectNear(at(screenOf({0.5f, 0.5f, 0})), {0, 255, 0, 255}, 0);     // top right
    expectNear(at(screenOf({-0.5f, -0.5f, 0})), {0, 0, 255, 255}, 0);   // bottom left
    expectNear(at(screenOf({0.5f, -0.5f, 0})), {255, 255, 255, 255}, 0);  // bottom right
    // Tinted by the colour; changed pixels show once applied.
    m->color = Color(1, 0.5f, 1, 1);
    t->pixels()[0] = 0;
    t->apply();
    renderer.compose();
    expectNear(at(screenOf({-0.5f, 0.5f, 0})), {0, 0, 0, 255}, 1);
    expectNear(at(screenOf({0.5f, 0.5f, 0})), {0, 128, 0, 255}, 1);
}

TEST_F(ScenePassTest, CamerasDrawTheLayersOfTheirCullingMaskInDepthOrder) {
    ASSERT_TRUE(engine::LayerMask::define(8, "Map"));
    EXPECT_EQ(engine::LayerMask::NameToLayer("Map"), 8);
    EXPECT_EQ(engine::LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(engine::LayerMask::GetMask({"Default", "Map", "nothing"}), 0x101);
    auto* map = place("Map", {0, 0, 0}, quad(1, 1), material("Unlit", Color(0, 1, 0, 1)));
    map->sceneObject().layer(8);
    const glm::vec2 p = screenOf({0, 0, 0});
    renderer.compose();
    expectNear(at(p), {0, 255, 0, 255}, 0);
    camera->cullingMask = ~engine::LayerMask::GetMask({"Map"});
    renderer.compose();
    expectNear(at(p), {0, 0, 0, 255}, 0, "the main camera hides the layer");
    // A second camera that draws only that layer, after the first.
    auto* overlay = engine::SceneObject::create("Overlay Camera");
    overlay->transform().position({0, 0, -5});
    auto* second = overlay->addComponent<engine::Camera>();
    second->cullingMask = engine::LayerMask::GetMask({"Map"});
    second->depth = 1;
    place("Wall", {0, 0, -1}, quad(3, 3), material("Unlit", Color(1, 0, 0, 1)));  // nearer, on the default layer
    renderer.compose();
    expectNear(at(p), {0, 255, 0, 255}, 0, "the later camera draws over the earlier one's picture");
    second->depth = -1;
    renderer.compose();
    expectNear(at(p), {255, 0, 0, 255}, 0);
}

// A sprite of a 2 × 2 texture (red, green / blue, white) cut to its right column, 1 pixel
// to a unit: a 1 × 2 quad around its pivot, seen from both sides, its own picture whatever
// the material's texture.
TEST_F(ScenePassTest, ASpriteShowsItsRectangleAroundItsPivotFromBothSides) {
    auto t = std::make_shared<engine::Texture>(2, 2, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255,  //
                                                                                0, 0, 255, 255, 255, 255, 255, 255});
    t->filterMode = engine::Texture::FilterMode::Point;
    auto sprite = engine::Sprite::create(t, {1, 0, 1, 2}, {0.5f, 0.0f}, "column");
    ASSERT_TRUE(sprite) << sprite.error().text();
    auto* o = engine::SceneObject::create("Sprite");
    auto* r = o->addComponent<engine::SpriteRenderer>();
    EXPECT_EQ(r->drawnMesh(), nullptr) << "nothing to draw without a sprite";
    r->sprite(*sprite);
    r->pixelsPerUnit = 1;
    const engine::Bounds b = r->bounds();
    EXPECT_FLOAT_EQ(b.min.x, -0.5f);
    EXPECT_FLOAT_EQ(b.max.x, 0.5f);
    EXPECT_FLOAT_EQ(b.min.y, 0.0f) << "the pivot at the bottom edge";
    EXPECT_FLOAT_EQ(b.max.y, 2.0f);
    renderer.compose();
    expectNear(at(screenOf({0, 1.5f, 0})), {0, 255, 0, 255}, 1, "the top of the right column");
    expectNear(at(screenOf({0, 0.5f, 0})), {255, 255, 255, 255}, 1, "its bottom");
    expectNear(at(screenOf({0, -0.5f, 0})), {0, 0, 0, 255}, 0, "below the pivot: nothing");
    // A material of its own keeps the sprite's picture; turned round it is still seen.
    auto m = material("Unlit", Color(1, 1, 1, 1));
    m->mainTexture = std::make_shared<engine::Texture>(1, 1, std::vector<std::uint8_t>{0, 0, 0, 255});
    m->doubleSided = true;
    r->sharedMaterial(m);
    o->transform().eulerAngles({0, 180, 0});
    renderer.compose();
    expectNear(at(screenOf({0, 1.5f, 0})), {0, 255, 0, 255}, 1);
}

// The lens: the picture only within the radius of the reveal point, magnified about the lens
// centre's texture coordinates, nothing where no reveal point is set.
TEST_F(ScenePassTest, ARevealMaterialShowsItsPictureOnlyInsideTheLens) {
    // Red on the left half, green on the right.
    auto t = std::make_shared<engine::Texture>(2, 1, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255});
    t->filterMode = engine::Texture::FilterMode::Point;
    auto m = material("Unlit/Reveal", Color(1, 1, 1, 1));
    m->mainTexture = t;
    place("Bones", {0, 0, 0}, quad(2, 2), m);
    renderer.compose();
    expectNear(at(screenOf({0.5f, 0, 0})), {0, 0, 0, 255}, 0, "no lens: nothing shows");
    m->vectors.insert_or_assign("_Reveal", glm::vec4(0.5f, 0, 0, 0.3f));
    renderer.compose();
    expectNear(at(screenOf({0.5f, 0, 0})), {0, 255, 0, 255}, 1, "inside the lens");
    expectNear(at(screenOf({0.5f, 0.4f, 0})), {0, 0, 0, 255}, 0, "outside it");
    expectNear(at(screenOf({-0.5f, 0, 0})), {0, 0, 0, 255}, 0);
    // Centred on the middle with a magnification of 4, 0.2 to the right samples 0.05 from the
    // middle: still green; 0.2 to the left red.
    m->vectors.insert_or_assign("_Reveal", glm::vec4(0, 0, 0, 0.6f));
    m->vectors.insert_or_assign("_RevealUv", glm::vec4(0.5f, 0.5f, 4, 0));
    renderer.compose();
    expectNear(at(screenOf({0.2f, 0, 0})), {0, 255, 0, 255}, 1);
    expectNear(at(screenOf({-0.2f, 0, 0})), {255, 0, 0, 255}, 1);
    // A soft edge fades the outer part of the radius.
    m->vectors.insert_or_assign("_RevealUv", glm::vec4(0.5f, 0.5f, 1, 0.5f));
    renderer.compose();
    const u8vec4 rim = at(screenOf({0.45f, 0, 0}));
    EXPECT_GT(rim.g, 40);
    EXPECT_LT(rim.g, 215) << "half way through the fading rim";
}

TEST_F(ScenePassTest, LitMaterialsFollowTheDirectionalLightAndTheAmbientColour) {
    renderer.ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
    place("Card", {0, 0, 0}, quad(2, 2), material("Lit", Color(1, 1, 1, 1)));
    const glm::vec2 p = screenOf({0, 0, 0});
    renderer.compose();
    expectNear(at(p), {204, 204, 204, 255}, 2, "no light: lit from the camera at 0.6, plus ambient");
    auto* sun = engine::SceneObject::create("Directional Light")->addComponent<engine::Light>();
    sun->color = Color(1, 0.5f, 0, 1);
    sun->intensity = 0.5f;  // shines along +z, onto the card's front
    renderer.compose();
    expectNear(at(p), {179, 115, 51, 255}, 2);
    sun->transform().eulerAngles({0, 180, 0});  // from behind: ambient only
    renderer.compose();
    expectNear(at(p), {51, 51, 51, 255}, 2);
}

TEST_F(ScenePassTest, ADoubleSidedMaterialIsLitOnTheSideTheCameraSees) {
    // Drawn first in a fresh context, and after a mirrored single-sided model: the face the
    // camera sees is the front either way.
    renderer.ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
    auto m = material("Lit", Color(1, 1, 1, 1));
    m->doubleSided = true;
    place("Card", {0, 0, 0}, quad(2, 2), m);
    const glm::vec2 p = screenOf({0, 0, 0});
    auto* sun = engine::SceneObject::create("Directional Light")->addComponent<engine::Light>();
    sun->color = Color(1, 0.5f, 0, 1);
    sun->intensity = 0.5f;
    for (const char* when : {"first", "after a mirrored model"}) {
        sun->transform().eulerAngles({0, 0, 0});
        renderer.compose();
        expectNear(at(p), {179, 115, 51, 255}, 2, when);
        sun->transform().eulerAngles({0, 180, 0});
        renderer.compose();
        expectNear(at(p), {51, 51, 51, 255}, 2, when);
        place("Mirrored", {3, 0, 0}, quad(0.5f, 0.5f), material("Lit", Color(1, 1, 1, 1)))->transform().localScale({-1, 1, 1});
    }
}

TEST_F(ScenePassTest, TransparentMaterialsBlendAndBackFacesHide) {
    place("Back", {0, 0, 1}, quad(2, 2), material("Unlit", Color(0, 0, 1, 1)));
    place("Glass", {0, 0, 0}, quad(2, 2), material("Unlit/Transparent", Color(1, 0, 0, 0.5f)));
    const glm::vec2 p = screenOf({0, 0, 0});
    renderer.compose();
    expectNear(at(p), {128, 0, 127, 255}, 2);
    // Turned round, a single-sided quad shows its back: nothing; double-sided, it shows.
    auto* turned = place("Turned", {0, 0, -1}, quad(0.5f, 0.5f), material("Unlit", Color(0, 1, 0, 1)));
    turned->transform().eulerAngles({0, 180, 0});
    renderer.compose();
    expectNear(at(p), {128, 0, 127, 255}, 2);
    turned->sharedMaterial()->doubleSided = true;
    renderer.compose();
    expectNear(at(p), {0, 255, 0, 255}, 0);
    // A mirroring scale keeps the front where it faces: still away from the camera, then towards it.
    turned->sharedMaterial()->doubleSided = false;
    turned->transform().localScale({-1, 1, 1});
    renderer.compose();
    expectNear(at(p), {128, 0, 127, 255}, 2, "mirrored, still turned away");
    turned->transform().eulerAngles({0, 0, 0});
    renderer.compose();
    expectNear(at(p), {0, 255, 0, 255}, 0, "mirrored, facing the camera");
}

TEST_F(ScenePassTest, NamedVectorsMatricesAndTexturesReachTheShader) {
    engine::ShaderDefinition def;
    def.name = "Test/Parameters";
    def.surface = R"(
uniform vec4 _Tint;
uniform mat4 _Pick;
uniform sampler2D _Extra;
vec4 surface() {
    vec4 picked = _Pick * vec4(1.0, 0.0, 0.0, 1.0);
    return vec4(_Tint.r * picked.x, ostrelTexture(_Extra, vUv).g, picked.y, 1.0);
})";
    engine::ShaderLibrary::define(def);
    EXPECT_EQ(&engine::ShaderLibrary::find("Test/Parameters"), &engine::ShaderLibrary::find("Test/Parameters"));
    EXPECT_EQ(engine::ShaderLibrary::find("Legacy Shaders/Transparent/Diffuse").name, "Transparent");
    EXPECT_EQ(engine::ShaderLibrary::find("Unlit/Texture").name, "Unlit");
    EXPECT_EQ(engine::ShaderLibrary::find("Standard").name, "Lit");

    auto m = material("Test/Parameters", Color(1, 1, 1, 1));
    m->vectors.insert_or_assign("_Tint", glm::vec4(0.5f, 0, 0, 0));
    glm::mat4 pick(0.0f);
    pick[0][0] = 2.0f;   // x = 2 × the input's x
    pick[3][1] = 0.25f;  // y = 0.25
    m->matrices.insert_or_assign("_Pick", pick);
    m->textures.insert_or_assign("_Extra", std::make_shared<engine::Texture>(1, 1, std::vector<std::uint8_t>{0, 153, 0, 255}));
    m->vectors.insert_or_assign("_Unused", glm::vec4(1));  // a name the shader does not declare
    place("Card", {0, 0, 0}, quad(2, 2), m);
    renderer.compose();
    expectNear(at(screenOf({0, 0, 0})), {255, 153, 64, 255}, 1);
}

// A w × d rectangle lying in the XZ plane at height y, centred at (x, y, z), facing +y, its
// texture coordinates (0, 0) at the corner toward -x, -z and (1, 1) toward +x, +z.
std::shared_ptr<engine::Mesh> flat(float w, float d) {
    auto m = std::make_shared<engine::Mesh>();
    m->vertices = {{-w / 2, 0, -d / 2}, {w / 2, 0, -d / 2}, {w / 2, 0, d / 2}, {-w / 2, 0, d / 2}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->normals.assign(4, glm::vec3(0, 1, 0));
    m->triangles = {0, 2, 1, 0, 3, 2};  // (v1 - v0) × (v2 - v0) points to +y
    return m;
}

// The page projection: a page lying flat, seen from above at a slant, is read back from the
// screen; a smaller model elsewhere, whose texture coordinates span the whole page, then wears
// at each point the colour the page had there: its quarters the page's quarters, the right
// way round (not mirrored, not upside down).
TEST_F(ScenePassTest, ThePageProjectionPaintsAModelWithThePageAsTheScreenShowedIt) {
    cameraObject->transform().position({0, 1.3f, -1.3f});
    cameraObject->transform().eulerAngles({45, 0, 0});  // looking down at the origin
    constexpr float kW2 = 0.5f, kH2 = 0.3525f;        // half extents of a 1 × 0.705 page
    // The page's picture: red top-left, green top-right, blue bottom-left, yellow bottom-right.
    auto picture = std::make_shared<engine::Texture>(
        2, 2, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255});
    picture->filterMode = engine::Texture::FilterMode::Point;
    auto pageLook = material("Unlit", Color(1, 1, 1, 1));
    pageLook->mainTexture = picture;
    auto* page = place("Page", {0, 0, 0}, flat(2 * kW2, 2 * kH2), pageLook);
    renderer.compose();
    auto shot = std::make_shared<engine::Texture>(kW, kH, std::vector<std::uint8_t>{}, engine::Texture::Format::RGB24);
    ASSERT_TRUE(renderer.readPixels(0, 0, kW, kH, *shot));
    page->sceneObject().setActive(false);

    auto colour = std::make_shared<engine::Material>();
    colour->shader = "Colouring/PageProjection";
    colour->name("Color");
    colour->mainTexture = shot;
    colour->vectors.insert_or_assign("_Uvpoint1", glm::vec4(-kW2, 0, kH2, 1));   // top-left
    colour->vectors.insert_or_assign("_Uvpoint2", glm::vec4(-kW2, 0, -kH2, 1));  // bottom-left
    colour->vectors.insert_or_assign("_Uvpoint3", glm::vec4(kW2, 0, kH2, 1));    // top-right
    colour->vectors.insert_or_assign("_Uvpoint4", glm::vec4(kW2, 0, -kH2, 1));   // bottom-right
    colour->matrices.insert_or_assign("_VP", camera->projectionMatrix() * camera->worldToCameraMatrix());
    const glm::vec3 centre(0.1f, 0.25f, 0.05f);
    constexpr float kModelW = 0.5f, kModelD = 0.3f;
    place("Model", centre, flat(kModelW, kModelD), colour);
    renderer.compose();
    struct Quarter {
        float u, v;
        u8vec4 want;
        const char* what;
    };
    for (const Quarter& q : {Quarter{0.25f, 0.75f, {255, 0, 0, 255}, "top-left"}, Quarter{0.75f, 0.75f, {0, 255, 0, 255}, "top-right"},
                             Quarter{0.25f, 0.25f, {0, 0, 255, 255}, "bottom-left"},
                             Quarter{0.75f, 0.25f, {255, 255, 0, 255}, "bottom-right"}}) {
        const glm::vec3 point = centre + glm::vec3((q.u - 0.5f) * kModelW, 0, (q.v - 0.5f) * kModelD);
        expectNear(at(screenOf(point)), q.want, 8, q.what);
    }
    // Outside the model: the clear colour.
    expectNear(at(screenOf(centre + glm::vec3(0.4f, 0, 0))), {0, 0, 0, 255}, 0, "beside the model");
}

// The primitive plane: 10 × 10 in the XZ plane, facing up, drawn plain white, caught by rays.
TEST_F(ScenePassTest, ThePrimitivePlaneLiesFlatAndCatchesRays) {
    engine::SceneObject* plane = engine::createPrimitivePlane();
    EXPECT_EQ(plane->name(), "Plane");
    EXPECT_EQ(plane->transform().position(), glm::vec3(0.0f));
    auto* renderer3d = plane->getComponent<engine::MeshRenderer>();
    ASSERT_TRUE(renderer3d && renderer3d->mesh);
    EXPECT_EQ(renderer3d->mesh->bounds().size(), glm::vec3(10, 0, 10));
    cameraObject->transform().position({0, 20, 0});
    cameraObject->transform().eulerAngles({90, 0, 0});  // looking straight down
    renderer.compose();
    expectNear(at({kW / 2.0f, kH / 2.0f}), {255, 255, 255, 255}, 60, "the plane's top, lit");
    const auto hit = engine::BoxCollider::raycastAll(camera->screenPointToRay({kW / 2.0f, kH / 2.0f}), 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->sceneObject(), plane);
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-4);
    EXPECT_FALSE(engine::BoxCollider::raycastAll(camera->screenPointToRay({2.0f, 2.0f}), 100.0f)) << "beyond its edge";
}

TEST_F(ScenePassTest, BrokenMeshesAndShadersDrawNothingAndSayWhy) {
    auto bad = quad(1, 1);
    bad->triangles.push_back(7);
    bad->triangles.push_back(0);
    bad->triangles.push_back(1);
    place("Bad", {0, 0, 0}, bad, material("Unlit", Color(1, 0, 0, 1)));
    engine::ShaderDefinition broken{"Test/Broken", "vec4 surface() { return nonsense; }", false};
    engine::ShaderLibrary::define(broken);
    place("Odd", {0.6f, 0, 0}, quad(0.4f, 0.4f), material("Test/Broken", Color(1, 0, 0, 1)));
    place("Good", {-0.6f, 0, 0}, quad(0.4f, 0.4f), material("Unlit", Color(0, 1, 0, 1)));
    renderer.compose();
    renderer.compose();
    expectNear(at(screenOf({0, 0, 0})), {0, 0, 0, 255}, 0);
    expectNear(at(screenOf({0.6f, 0, 0})), {0, 0, 0, 255}, 0);
    expectNear(at(screenOf({-0.6f, 0, 0})), {0, 255, 0, 255}, 0);
    EXPECT_EQ(log_.count("mesh \"\" cannot be drawn: a triangle names a vertex it does not have"), 1u) << joined(log_);
    EXPECT_EQ(log_.count("shader \"3d/Test/Broken\" does not compile"), 1u) << joined(log_);
}

}  // namespace
}  // namespace enginetest
