// glTF models: read into templates of named nodes with mesh renderers, drawn the way their
// author sees them, skins that follow their joints, animations as clips, the built-in resources
// and resource packs, and every kind of malformed file refused with one error.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <unistd.h>

#include "engine/anim/Animator.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ModelAsset.h"
#include "engine/assets/ResourcePack.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Camera.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/GltfFiles.h"

namespace enginetest {
namespace {

using engine::ModelAsset;
using glm::u8vec4;
using testfixtures::GltfBuilder;

// The span points into the string's own storage, so the string must outlive it. In the box test
// the text is a local that stays alive through the read.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A failed read is recorded with its error text and gives null instead of ending the test, because
// a helper with a return value cannot use ASSERT. Callers therefore check the pointer with
// ASSERT_TRUE before they use it. The error is asked for only when the read failed, since the
// streamed message is evaluated only then.
std::shared_ptr<ModelAsset> readOrFail(std::span<const std::uint8_t> bytes, const std::string& file = "model.glb") {
    auto model = ModelAsset::read(bytes, "Model", file);
    EXPECT_TRUE(model) << model.error().text();
    return model ? *model : nullptr;
}

// Reads models, places instances in a live scene and checks the colours of the composed frame.
// Each picture test follows the same order: instantiate, place a camera, compose, then sample
// pixels at projected world points.
class ModelAssetTest : public EngineTest {
protected:
    // The base fixture is set up first, because the screen size is set on the device reached
    // through its engine. The fixed square size makes the projected pixel positions the same on
    // each run.
    void SetUp() override {
        EngineTest::SetUp();
        eng().device().screenSize(kW, kH);
    }
    // A camera at `eye` looking at the origin.
    engine::Camera* lookFrom(glm::vec3 eye) {
        // The eye must not be the origin, where there is no direction to normalize, nor lie
        // exactly above or below it, where the view direction is parallel to the up vector and
        // their cross product is zero. The caller gets the camera component and can destroy its
        // object through sceneObject().
        auto* o = engine::SceneObject::create("Main Camera");
        o->tag("MainCamera");
        o->transform().position(eye);
        const glm::vec3 f = glm::normalize(-eye);
        o->transform().rotation(glm::quatLookAtLH(f, glm::vec3(0, 1, 0)));
        return o->addComponent<engine::Camera>();
    }
    // Projects the world point and cuts the result down to whole pixels. It reads the frame as
    // last composed, so compose() has to run after each change to the scene. The colour belongs to
    // whatever is drawn at that pixel, which is the given point only if nothing lies in front of
    // it. The point must project inside the screen.
    u8vec4 at(engine::Camera* c, glm::vec3 world) {
        const glm::vec3 p = c->worldToScreenPoint(world);
        return renderer.frame().screenPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    static constexpr int kW = 160, kH = 160;
    engine::ScreenRenderer renderer;
};

// The same box goes through both containers, binary and JSON text, and must give the same result
// from each. The counts are those of a cube whose faces share no corners: 6 faces with 4 vertices
// make 24, and 6 faces with 2 triangles make 12.
TEST_F(ModelAssetTest, ABoxBecomesATemplateOfNamedNodes) {
    const GltfBuilder box = testfixtures::texturedBox();
    for (bool binary : {true, false}) {
        // Both forms are kept in locals because the reader is handed a view of their bytes, not a
        // copy.
        const std::string text = box.gltf();
        const std::vector<std::uint8_t> glb = box.glb();
        auto model = binary ? readOrFail(glb) : readOrFail(bytesOf(text), "model.gltf");
        ASSERT_TRUE(model);
        EXPECT_EQ(model->kind(), "model");
        EXPECT_EQ(model->summary().meshes, 1);
        EXPECT_EQ(model->summary().vertices, 24u);
        EXPECT_EQ(model->summary().triangles, 12u);
        EXPECT_EQ(model->summary().skins, 0);
        ASSERT_EQ(model->materials().size(), 1u);
        EXPECT_EQ(model->materials()[0]->name(), "Painted");
        EXPECT_EQ(model->materials()[0]->shader, "Unlit");
        ASSERT_TRUE(model->materials()[0]->mainTexture);
        EXPECT_EQ(model->materials()[0]->mainTexture->filterMode, engine::Texture::FilterMode::Point);
        EXPECT_EQ(model->materials()[0]->mainTexture->wrapModeU, engine::Texture::WrapMode::Clamp);

        engine::SceneObject* root = model->instantiate();
        ASSERT_NE(root, nullptr);
        // The root takes the name passed to read(), not one from the file. The file's nodes hang
        // below it and are found by their path from there.
        EXPECT_EQ(root->name(), "Model");
        engine::Transform* node = root->transform().find("Box");
        ASSERT_NE(node, nullptr);
        // Conversion from glTF's right-handed space mirrors x and leaves y and z alone, so only
        // the first coordinate has its sign turned.
        const glm::vec3 p = node->localPosition();
        EXPECT_FLOAT_EQ(p.x, -1.0f) << "mirrored across x";
        EXPECT_FLOAT_EQ(p.y, 2.0f);
        EXPECT_FLOAT_EQ(p.z, 3.0f);
        auto* r = node->sceneObject().getComponent<engine::MeshRenderer>();
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->mesh);
        EXPECT_EQ(r->mesh->name(), "Cube");
        EXPECT_EQ(r->mesh->vertices.size(), 24u);
        EXPECT_EQ(r->sharedMaterial(), model->materials()[0]);
        // The bounds include the node's placement: a box reaching 0.5 to each side of its centre
        // at (-1, 2, 3) starts at x = -1 - 0.5 = -1.5 and ends at y = 2 + 0.5 = 2.5.
        const engine::Bounds b = model->bounds();
        EXPECT_NEAR(b.min.x, -1.5f, 1e-5);
        EXPECT_NEAR(b.max.y, 2.5f, 1e-5);
        // The instance is removed so that the second pass, with the other container, does not add
        // its box to a scene that still holds the first.
        engine::destroy(root);
    }
}

// Checks that mirroring the geometry does not mirror the picture. The camera stands at +z and
// looks towards -z in a left-handed space, so its right is -x and a point with positive x appears
// on the left. The sample points are the middles of the four quarters of a face, well away from
// the borders between colours.
TEST_F(ModelAssetTest, ATexturedBoxShowsItsTextureAsItsAuthorSeesIt) {
    auto model = readOrFail(testfixtures::texturedBox(false).glb());
    ASSERT_TRUE(model);
    model->instantiate();
    // From the front (glTF's +z, the viewer's side), then from the top.
    engine::Camera* c = lookFrom({0, 0, 3});
    renderer.compose();
    EXPECT_EQ(at(c, {0.25f, 0.25f, 0.5f}), u8vec4(255, 0, 0, 255)) << "top left as seen: red";
    EXPECT_EQ(at(c, {-0.25f, 0.25f, 0.5f}), u8vec4(0, 255, 0, 255)) << "top right: green";
    EXPECT_EQ(at(c, {0.25f, -0.25f, 0.5f}), u8vec4(0, 0, 255, 255)) << "bottom left: blue";
    EXPECT_EQ(at(c, {-0.25f, -0.25f, 0.5f}), u8vec4(255, 255, 255, 255)) << "bottom right: white";
    // The same point's screen side: the red quarter lies left of the green one on the screen.
    EXPECT_LT(c->worldToScreenPoint({0.25f, 0.25f, 0.5f}).x, c->worldToScreenPoint({-0.25f, 0.25f, 0.5f}).x);
    // The old camera is destroyed through c before c is given the new one, otherwise two main
    // cameras would be left in the scene and the first could no longer be reached from here.
    engine::destroy(&c->sceneObject());
    // The small z keeps the view direction from being exactly parallel to the up vector. It also
    // settles which way is up on the screen: -z, with +x still on the left, so (0.25, 0.5, -0.25)
    // is the top left quarter of the top face.
    c = lookFrom({0.0f, 3.0f, 0.001f});
    renderer.compose();
    EXPECT_EQ(at(c, {0.25f, 0.5f, -0.25f}), u8vec4(255, 0, 0, 255)) << "the top face: red at its far left";
    EXPECT_EQ(at(c, {-0.25f, 0.5f, 0.25f}), u8vec4(255, 255, 255, 255));
}

// Follows one skinned model from the template to its instance: the bones are bound to the
// instance's nodes, moving a bone moves the drawn vertices, and the clips reach those same nodes
// by path.
TEST_F(ModelAssetTest, ASkinnedStripFollowsItsJointsAndBringsItsAnimations) {
    auto model = readOrFail(testfixtures::skinnedStrip().glb());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->summary().skins, 1);
    engine::SceneObject* root = model->instantiate();
    auto* strip = root->transform().find("Strip")->sceneObject().getComponent<engine::SkinnedMeshRenderer>();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->bones.size(), 2u);
    engine::Transform* tip = root->transform().find("Root/Tip");
    ASSERT_NE(tip, nullptr);
    // Bones have to be the transforms of this instance. If they pointed at anything shared by all
    // instances, moving the tip below would not change this strip, or would change others too.
    EXPECT_EQ(strip->bones[0].get(), root->transform().find("Root"));
    EXPECT_EQ(strip->bones[1].get(), tip) << "the instance's own joint";
    EXPECT_EQ(strip->rootBone.get(), root->transform().find("Root"));

    engine::Camera* c = lookFrom({0, 0, -4});  // the strip runs along -x, facing -z after mirroring
    renderer.compose();
    EXPECT_EQ(at(c, {-1.8f, 0, 0}), u8vec4(255, 255, 0, 255));
    // Only the tip joint is raised by one unit. The sample near x = -1.8 must then find the black
    // background at the old height and yellow one unit higher, while the sample near x = -0.2,
    // which follows the root joint, stays where it was.
    tip->localPosition(tip->localPosition() + glm::vec3(0, 1, 0));
    renderer.compose();
    EXPECT_EQ(at(c, {-1.8f, 0, 0}), u8vec4(0, 0, 0, 255)) << "the tip's vertices went up with it";
    EXPECT_EQ(at(c, {-1.8f, 1, 0}), u8vec4(255, 255, 0, 255));
    EXPECT_EQ(at(c, {-0.2f, 0, 0}), u8vec4(255, 255, 0, 255)) << "the root's stayed";

    ASSERT_EQ(model->clips().size(), 3u);
    auto wave = model->findClip("Wave");
    ASSERT_TRUE(wave);
    EXPECT_FLOAT_EQ(wave->length, 2.0f);
    ASSERT_EQ(wave->channels.size(), 1u);
    EXPECT_EQ(wave->channels[0].target, "Root/Tip");
    EXPECT_EQ(wave->channels[0].property, engine::AnimationClip::Property::Rotation);
    EXPECT_EQ(wave->channels[0].interpolation, engine::AnimationClip::Interpolation::Linear);
    // Two keys with four components each, stored one after the other as x, y, z, w. Values 6 and 7
    // are therefore z and w of the second key.
    ASSERT_EQ(wave->channels[0].values.size(), 8u);
    // A z of -0.7071 with a w of 0.7071 is a quarter turn about z in the negative direction.
    // Mirroring across x reverses turns about y and z and keeps those about x, so z changes its
    // sign and w does not.
    EXPECT_NEAR(wave->channels[0].values[6], -std::sqrt(0.5f), 1e-6) << "z of a rotation turns with the mirror";
    EXPECT_NEAR(wave->channels[0].values[7], std::sqrt(0.5f), 1e-6);
    auto hop = model->findClip("Hop");
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->channels[0].target, "Root");
    EXPECT_EQ(hop->channels[0].interpolation, engine::AnimationClip::Interpolation::Step);
    EXPECT_FLOAT_EQ(hop->length, 0.5f);
    auto grow = model->findClip("Grow");
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->channels[0].interpolation, engine::AnimationClip::Interpolation::CubicSpline);
    // A cubic spline stores three vectors for each key, so 2 keys × 3 vectors × 3 components make
    // 18 numbers.
    EXPECT_EQ(grow->channels[0].values.size(), 18u) << "in-tangent, value and out-tangent for each of two keys";
    EXPECT_EQ(model->findClip("Nothing"), nullptr);

    // The instance's root animator holds the clips: played by name, they move the instance.
    auto* animator = root->getComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->clips.size(), 3u);
    EXPECT_EQ(animator->clips[0]->name(), model->clips()[0]->name());
    // Takes back the lift from the skinning check, so the tip is at its rest position before the
    // clip plays.
    tip->localPosition(tip->localPosition() - glm::vec3(0, 1, 0));
    animator->play("Wave");
    eng().runFor(2.0);
    // The second key has a z of about 0.707 in size, so 0.5 leaves room for where exactly playback
    // stands after two seconds. The absolute value is used because a quaternion and its negative
    // are the same rotation.
    EXPECT_GT(std::abs(tip->localRotation().z), 0.5f) << "the wave turned the tip";
}

// Models are reached here in three ways: from the built-in folder, from a resource pack and
// straight through the decoder. In each of them a model has to serve as a template too.
TEST_F(ModelAssetTest, ModelsAreTemplatesOfTheBuiltInResourcesAndResolveFromJsonTemplates) {
    std::filesystem::create_directories(root_ / "builtin/Models");
    testfixtures::writeFile(root_ / "builtin/Models/Box.glb", testfixtures::texturedBox().glb());
    // A .gltf whose buffer lies beside it.
    GltfBuilder strip = testfixtures::skinnedStrip();
    // Replaces the builder's buffer entry with one that names a file. The length must match the
    // bytes written to strip.bin below, and the name is taken relative to the folder of the .gltf.
    strip.doc["buffers"] = {{{"byteLength", strip.bin.size()}, {"uri", "strip.bin"}}};
    testfixtures::writeFile(root_ / "builtin/Models/Strip.gltf", strip.gltf());
    testfixtures::writeFile(root_ / "builtin/Models/strip.bin", strip.bin);
    writeBuiltin("UIPrefab/Card.json", R"({"name": "Card", "children": [{"template": "Models/Box", "name": "Model"}]})");
    // The engine is restarted only after the files are written, so that the new one starts with
    // all of them in place.
    restartEngine();
    auto card = eng().builtin().loadTemplate("UIPrefab/Card");
    ASSERT_TRUE(card);
    engine::SceneObject* o = card->instantiate();
    ASSERT_NE(o, nullptr);
    // The model's root takes the name "Model" that the card gives its child, and the file's node
    // "Box" lies below it, hence the two-part path.
    engine::Transform* box = o->transform().find("Model/Box");
    ASSERT_NE(box, nullptr) << "the model's nodes below the name the card gives it";
    EXPECT_NE(box->sceneObject().getComponent<engine::MeshRenderer>(), nullptr);
    auto stripModel = std::dynamic_pointer_cast<ModelAsset>(eng().builtin().load("model", "Models/Strip"));
    ASSERT_TRUE(stripModel) << "its buffer read from beside it";
    EXPECT_EQ(stripModel->clips().size(), 3u);

    // In a resource pack, asked for as a model or as a template.
    engine::ResourcePackWriter writer;
    writer.add("box", "model", "models/box.glb", testfixtures::texturedBox().glb());
    // The signature and the version are there, but 8 bytes are fewer than the 12 of a binary glTF
    // header, so the reader has to report a file cut short rather than some other format.
    writer.add("broken", "model", "models/broken.glb", {'g', 'l', 'T', 'F', 2, 0, 0, 0});
    writer.write(root_ / "models.vpak3d");
    auto opened = engine::ResourcePack::open(root_ / "models.vpak3d");
    ASSERT_TRUE(opened);
    const auto& pack = *opened;
    // The entry was stored as a "model" and is asked for as a "template". The loaded object still
    // reports its own kind, "model", whichever way it was requested.
    auto asTemplate = std::dynamic_pointer_cast<engine::ObjectTemplate>(pack->load("template", "box"));
    ASSERT_TRUE(asTemplate);
    EXPECT_EQ(asTemplate->kind(), "model");
    EXPECT_TRUE(std::dynamic_pointer_cast<ModelAsset>(pack->load("model", "box")));
    EXPECT_FALSE(pack->load("model", "broken"));
    // A pack gives null for an entry that does not decode and logs why, naming both the entry and
    // its file. The test reads that line from the log, as load() returns no error object.
    EXPECT_TRUE(log_.contains("asset \"broken\" (models/broken.glb) is not a valid model: the binary glTF file is cut short")) << log_.texts().back();

    engine::AssetDecoder::Source source;
    source.name = "box";
    source.format = "glb";
    EXPECT_TRUE(engine::AssetDecoder::interchangeable("model", "template"));
    auto decoded = engine::AssetDecoder::decode("template", testfixtures::texturedBox().glb(), source);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_TRUE(std::dynamic_pointer_cast<ModelAsset>(*decoded));
    // The source still says "glb", yet the expected error is about JSON: without the binary
    // signature the bytes are taken as JSON text, so the content decides and not the stated
    // format.
    decoded = engine::AssetDecoder::decode("model", {'n', 'o'}, source);
    EXPECT_FALSE(decoded);
    EXPECT_NE(decoded.error().text().find("JSON cannot be read"), std::string::npos) << decoded.error().text();
}

// Every kind of malformed model, each refused with one error naming the file and the problem.
TEST(ModelRefusalTest, MalformedModelsAreRefusedWithOneErrorNamingTheFileAndTheProblem) {
    // Files are built by a function when their turn comes, so the table holds recipes and not
    // bytes. The expected text is only a part of the error, chosen to tell this refusal from the
    // others.
    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>()> make;
        const char* expected;
    };
    // Makes a recipe that changes the JSON document of a sound model and writes it as text. The
    // inner function copies both arguments, because it is called long after this one has returned.
    // Cases about skins or animations pass the strip as the base; the others use the box.
    auto gltf = [](std::function<void(GltfBuilder&)> change, std::function<GltfBuilder()> base = [] { return testfixtures::texturedBox(); }) {
        return [change, base] {
            GltfBuilder b = base();
            change(b);
            const std::string t = b.gltf();
            return std::vector<std::uint8_t>(t.begin(), t.end());
        };
    };
    // Unlike the recipe above, this one edits the finished bytes. That is how headers and chunk
    // lengths are made wrong, which the builder would otherwise fill in correctly.
    auto glb = [](std::function<void(std::vector<std::uint8_t>&)> change) {
        return [change] {
            auto bytes = testfixtures::texturedBox().glb();
            change(bytes);
            return bytes;
        };
    };
    auto strip = [] { return testfixtures::skinnedStrip(); };
    const std::vector<Case> cases = {
        {"not a model", [] { return std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}; }, "JSON cannot be read"},
        {"a binary file cut short", glb([](auto& b) { b.resize(b.size() - 9); }), "header says"},
        {"a binary header of another version", glb([](auto& b) { b[4] = 1; }), "only version 2"},
        {"a JSON chunk longer than the file", glb([](auto& b) { b[13] = 0x7f; }), "reaches beyond the end"},
        {"a binary file without its binary chunk",
         [] {
             GltfBuilder b = testfixtures::texturedBox();
             auto bytes = b.glb();
             // The JSON chunk's length is stored little-endian from byte 12, after the 12-byte
             // file header. Only its two low bytes are read, which is enough while the box's JSON
             // stays below 64 KiB. Cutting at 20 + length keeps the file header, the 8-byte chunk
             // header and the JSON, and drops the binary chunk.
             const std::uint32_t jsonLength = bytes[12] | bytes[13] << 8;
             bytes.resize(20 + jsonLength);
             // The total length in the header is corrected to the shorter size. Without this the
             // file would be refused for its length, and the missing buffer would not be reached.
             bytes[8] = static_cast<std::uint8_t>(bytes.size());
             bytes[9] = static_cast<std::uint8_t>(bytes.size() >> 8);
             return bytes;
         },
         "a missing buffer"},
        {"JSON nested too deeply", [] { std::string t = std::string(300, '[') + std::string(300, ']'); return std::vector<std::uint8_t>(t.begin(), t.end()); },
         "deeper"},
        {"glTF 1", gltf([](GltfBuilder& b) { b.doc["asset"]["version"] = "1.0"; }), "only version 2"},
        {"no version", gltf([](GltfBuilder& b) { b.doc.erase("asset"); }), "names no glTF version"},
        {"an unsupported required extension",
         gltf([](GltfBuilder& b) { b.doc["extensionsRequired"] = {"KHR_draco_mesh_compression"}; }), "requires the extension KHR_draco_mesh_compression"},
        {"an accessor index out of range",
         gltf([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 99; }), "names accessor 99"},
        {"an accessor reading beyond its buffer view", gltf([](GltfBuilder& b) { b.doc["accessors"][0]["count"] = 25; }), "reads beyond"},
        {"an accessor offset beyond its view", gltf([](GltfBuilder& b) { b.doc["accessors"][0]["byteOffset"] = 4000; }), "reads beyond"},
        {"a buffer view beyond its buffer", gltf([](GltfBuilder& b) { b.doc["bufferViews"][0]["byteLength"] = 1 << 20; }), "reaches byte"},
        {"a buffer view naming no buffer", gltf([](GltfBuilder& b) { b.doc["bufferViews"][1]["buffer"] = 3; }), "names buffer 3"},
        {"a negative offset", gltf([](GltfBuilder& b) { b.doc["bufferViews"][1]["byteOffset"] = -8; }), "is negative"},
        {"a short buffer",
         gltf([](GltfBuilder& b) {
             auto half = b.bin;
             // The entry still declares the full length while the inline data holds only half of
             // it, so the two disagree.
             half.resize(half.size() / 2);
             b.doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", "data:application/octet-stream;base64," + GltfBuilder::base64(half)}}};
         }),
         "(a short buffer)"},
        {"a missing external buffer", gltf([](GltfBuilder& b) { b.doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", "box.bin"}}}; }),
         "must carry its data inline"},
        {"an external buffer outside the folder",
         gltf([](GltfBuilder& b) { b.doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", "../secret.bin"}}}; }), "is refused"},
        {"a buffer without data", gltf([](GltfBuilder& b) { b.doc["buffers"] = {{{"byteLength", b.bin.size()}}}; }), "names no data"},
        {"an index naming no vertex",
         gltf([](GltfBuilder& b) {
             // Three indices form one whole triangle, so the count is fine and only the value 50
             // is wrong for a box of 24 vertices.
             const std::vector<std::uint16_t> idx = {0, 1, 50};
             b.doc["meshes"][0]["primitives"][0]["indices"] = b.indices(idx);
         }),
         "has index 50"},
        {"indices that are not whole triangles",
         gltf([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["indices"] = b.indices({0, 1, 2, 3}); }), "whole triangles"},
        {"positions of the wrong type", gltf([](GltfBuilder& b) { b.doc["accessors"][0]["type"] = "VEC2"; }), "expected VEC3"},
        {"real numbers as indices", gltf([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["indices"] = 0; }), "expected SCALAR"},
        {"an unknown component type", gltf([](GltfBuilder& b) { b.doc["accessors"][1]["componentType"] = 5130; }), "component type"},
        {"a position that is not a finite number",
         gltf([](GltfBuilder& b) {
             const float nan = std::nanf("");
             // Overwrites the third float of the binary data, leaving all counts and offsets
             // correct. Copying the bytes avoids writing a float through a pointer to bytes.
             std::memcpy(b.bin.data() + 8, &nan, 4);
         }),
         "not a finite number"},
        {"texture coordinates for fewer vertices", gltf([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = b.floats({0, 0}, "VEC2", 2); }),
         "1 TEXCOORD_0 for 24 positions"},
        {"a node with two parents",
         gltf([](GltfBuilder& b) {
             // The box's node is 0 and the two new ones become 1 and 2, both naming 0 as their
             // child. The scene is changed to list the new nodes, since listing node 0 as well
             // would be a second, different error.
             b.add("nodes", {{"name", "A"}, {"children", {0}}});
             b.add("nodes", {{"name", "B"}, {"children", {0}}});
             b.doc["scenes"][0]["nodes"] = {1, 2};
         }),
         "node 0 has two parents"},
        {"nodes in a loop",
         gltf([](GltfBuilder& b) {
             // Node 0 has node 1 as its child and node 1 has node 0, so each has exactly one
             // parent and the check for two parents finds nothing. The scene's list is emptied
             // because either node would be refused there for being a child.
             b.doc["nodes"][0]["children"] = {1};
             b.add("nodes", {{"name", "Back"}, {"children", {0}}});
             b.doc["scenes"][0]["nodes"] = nlohmann::json::array();
         }),
         "loop"},
        {"a node its own child", gltf([](GltfBuilder& b) { b.doc["nodes"][0]["children"] = {0}; }), "its own child"},
        {"a scene listing a child node",
         gltf([](GltfBuilder& b) {
             b.add("nodes", {{"name", "Parent"}, {"children", {0}}});
             // Node 1 is a proper root, but node 0 is listed beside it although it is already that
             // node's child.
             b.doc["scenes"][0]["nodes"] = {1, 0};
         }),
         "which is a child of node 1"},
        {"a child index out of range", gltf([](GltfBuilder& b) { b.doc["nodes"][0]["children"] = {9}; }), "names child node 9"},
        {"a mesh index out of range", gltf([](GltfBuilder& b) { b.doc["nodes"][0]["mesh"] = 3; }), "names mesh 3"},
        {"a material index out of range", gltf([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["material"] = 5; }), "names material 5"},
        {"a texture index out of range",
         gltf([](GltfBuilder& b) { b.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 4; }), "names texture 4"},
        {"an image that does not decode",
         gltf([](GltfBuilder& b) {
             const std::string junk = "not a picture";
             b.doc["images"][0]["bufferView"] = b.view(junk.data(), junk.size());
         }),
         "does not decode"},
        {"an unknown alpha mode", gltf([](GltfBuilder& b) { b.doc["materials"][0]["alphaMode"] = "GLASS"; }), "is not OPAQUE, MASK or BLEND"},
        {"a node rotation of the wrong length", gltf([](GltfBuilder& b) { b.doc["nodes"][0]["rotation"] = {0, 0, 1}; }), "nodes[0].rotation holds 3 numbers, not 4"},
        {"a node matrix with skew",
         gltf([](GltfBuilder& b) {
             // glTF does not allow a matrix beside a translation, so the translation goes first.
             // The matrix is stored by columns: its second axis is (1, 1, 0), which is not at
             // right angles to the first, (1, 0, 0), and no rotation with scale gives that.
             b.doc["nodes"][0].erase("translation");
             b.doc["nodes"][0]["matrix"] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         }),
         "not a translation, rotation and scale"},
        {"nodes nested too deeply",
         gltf([](GltfBuilder& b) {
             // Builds a chain from the inside out. The first new node takes node 0 as its child
             // and each later one takes the node added just before it, whose index is the size
             // minus one at the time the argument is evaluated. With the box that makes 301
             // levels, and the last node becomes the scene's root.
             for (int i = 0; i < 300; ++i) b.add("nodes", {{"name", "N"}, {"children", {i == 0 ? 0 : static_cast<int>(b.doc["nodes"].size()) - 1}}});
             b.doc["scenes"][0]["nodes"] = {static_cast<int>(b.doc["nodes"].size()) - 1};
         }),
         "deeper than 256"},
        {"a skin of too many joints",
         gltf(
             [](GltfBuilder& b) {
                 std::vector<int> joints;
                 for (int i = 0; i < 65; ++i) joints.push_back(b.add("nodes", {{"name", "J"}}));
                 b.doc["skins"][0]["joints"] = joints;
                 // The inverse bind matrices are removed because their number would no longer
                 // match 65 joints, and that mismatch could be reported instead of the limit.
                 b.doc["skins"][0].erase("inverseBindMatrices");
             },
             strip),
         "65 joints; at most 64"},
        {"a vertex naming a joint the skin lacks",
         gltf([](GltfBuilder& b) { b.doc["skins"][0]["joints"] = {1}; }, strip), "names joint 1, but skin 0 has 1"},
        {"too few inverse bind matrices",
         gltf([](GltfBuilder& b) { b.doc["skins"][0]["inverseBindMatrices"] = b.floats(std::vector<float>(16, 0), "MAT4", 16); }, strip),
         "2 joints but 1 inverse bind matrices"},
        {"key times that do not increase",
         gltf([](GltfBuilder& b) { b.doc["animations"][0]["samplers"][0]["input"] = b.floats({1, 1}, "SCALAR", 1); }, strip), "do not increase"},
        {"too few cubic spline values",
         gltf([](GltfBuilder& b) { b.doc["animations"][2]["samplers"][0]["output"] = b.floats({1, 1, 1, 2, 2, 2}, "VEC3", 3); }, strip),
         "2 key times but 2 values (expected 6)"},
        {"an unknown interpolation", gltf([](GltfBuilder& b) { b.doc["animations"][0]["samplers"][0]["interpolation"] = "SMOOTH"; }, strip),
         "is not LINEAR, STEP or CUBICSPLINE"},
        {"an animated node out of range", gltf([](GltfBuilder& b) { b.doc["animations"][0]["channels"][0]["target"]["node"] = 7; }, strip),
         "names node 7"},
    };
    for (const Case& c : cases) {
        const auto bytes = c.make();
        // Picks the file name from the first two bytes, so a damaged binary file is still called
        // .glb. The size is checked first because the bytes may be too few to look at.
        const std::string file = bytes.size() >= 4 && bytes[0] == 'g' && bytes[1] == 'l' ? "model.glb" : "model.gltf";
        auto model = ModelAsset::read(bytes, "Model", file);
        // Ends the test at the first file that is wrongly accepted, since there is then no error
        // to read below.
        ASSERT_FALSE(model) << c.what << ": read";
        const std::string text = model.error().text();
        EXPECT_EQ(model.error().where, file) << c.what;
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.what << ": one line: " << text;
        // With this variable set to anything, each case prints its full message, which helps when
        // the wording of an error changes.
        if (std::getenv("OSTREL_TEST_LOG")) std::printf("%s -> %s\n", c.what, text.c_str());
    }
}

// A small file can name the same data again and again: the model as a whole has a budget, and
// a file past it is refused with the figure before the memory is taken.
TEST(ModelBudgetTest, AModelPastItsBudgetIsRefusedNamingTheFigure) {
    using json = nlohmann::json;
    // Positions without data (zeros, which glTF allows): just over half the vertex budget.
    const std::size_t half = ModelAsset::kBudget.vertices / 2 + 1;  // 2,097,153: whole triangles
    // Adds the given number of meshes, all drawing the same primitive, each with a root node of
    // its own. The file hardly grows while the model read from it does. Node m names mesh m, so
    // the builder must hold no meshes before the call.
    auto meshes = [](GltfBuilder& b, int count, const json& primitive) {
        for (int m = 0; m < count; ++m) {
            b.add("meshes", {{"primitives", json::array({primitive})}});
            b.root(b.add("nodes", {{"mesh", m}}));
        }
    };
    struct Case {
        const char* what;
        std::function<GltfBuilder()> make;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one accessor of positions drawn by sixteen meshes",
         [&] {
             GltfBuilder b;
             // The accessor has no buffer view, so its positions cost no bytes in the file. The
             // first mesh brings 2,097,153 vertices, and the second makes 4,194,306, two more than
             // the budget. The error names mesh 1, which shows that reading stops there and not
             // after all sixteen.
             const int p = b.add("accessors", {{"componentType", 5126}, {"count", half}, {"type", "VEC3"}});
             meshes(b, 16, {{"attributes", {{"POSITION", p}}}});
             return b;
         },
         fmt::format("more than 4194304 vertices in all (mesh 1 brings them to {})", 2 * half)},
        {"one accessor of a strip's indices drawn by two meshes",
         [&] {
             GltfBuilder b;
             const int p = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
             // A strip of n indices gives n - 2 triangles with 3 corners each. Here n is half + 7,
             // so one mesh has 3 × 2,097,158 = 6,291,474 corners and fits, while two have
             // 12,582,948 and pass the budget of 12,582,912. Only three vertices are used, so the
             // vertex budget plays no part.
             const std::vector<std::uint8_t> zeros(half + 7, 0);  // a strip of 3 × (half + 5) corners
             const int i = b.accessor(b.view(zeros.data(), zeros.size()), 5121, zeros.size(), "SCALAR");
             meshes(b, 2, {{"attributes", {{"POSITION", p}}}, {"indices", i}, {"mode", 5}});
             return b;
         },
         fmt::format("more than 12582912 triangle corners in all (mesh 1 brings them to {})", 6 * (half + 5))},
        {"one sampler's keys animating a node nine times",
         [&] {
             GltfBuilder b;
             meshes(b, 1, {{"attributes", {{"POSITION", b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)}}}});
             std::vector<float> times(200000);
             // The times have to increase or the file would be refused for that instead. Whole
             // numbers up to 200,000 are exact in a float, so no two keys become equal.
             for (std::size_t k = 0; k < times.size(); ++k) times[k] = static_cast<float>(k);
             const int input = b.floats(times, "SCALAR", 1);
             // Each channel counts 200,000 keys and 3 × 200,000 vectors of 3 numbers, 2,000,000 in
             // all. Eight channels make 16,000,000 and fit; the ninth, channel 8, brings the sum
             // to 18,000,000. The output has no buffer view, so the file itself stays small.
             const int output = b.add("accessors", {{"componentType", 5126}, {"count", 3 * times.size()}, {"type", "VEC3"}});
             json channels = json::array();
             for (int c = 0; c < 9; ++c) channels.push_back({{"sampler", 0}, {"target", {{"node", 0}, {"path", "scale"}}}});
             b.add("animations", {{"samplers", {{{"input", input}, {"output", output}, {"interpolation", "CUBICSPLINE"}}}},
                                  {"channels", channels}});
             return b;
         },
         "more than 16777216 animation keys and values in all (animation 0 channel 8 brings them to 18000000)"},
        {"two large images",
         [&] {
             GltfBuilder b;
             meshes(b, 1, {{"attributes", {{"POSITION", b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)}}}});
             const auto png = blankPng(6000, 6000);
             // The picture is put into a new view for each entry. Entries sharing one view count
             // once, as a later test checks, and 36,000,000 pixels would fit the budget; two
             // sources make 72,000,000 and do not.
             for (int k = 0; k < 2; ++k) b.add("images", {{"bufferView", b.view(png.data(), png.size())}, {"mimeType", "image/png"}});
             return b;
         },
         "more than 67108864 image pixels in all (image 1 brings them to 72000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = c.make().glb();
        auto model = ModelAsset::read(bytes, "Model", "greedy.glb");
        ASSERT_FALSE(model);
        EXPECT_EQ(model.error().where, "greedy.glb");
        EXPECT_NE(model.error().why.find(c.expected), std::string::npos) << model.error().why;
    }
}

}  // namespace
}  // namespace enginetest

namespace {

using json = nlohmann::json;
using testfixtures::GltfBuilder;
using enginetest::blankPng;
using engine::ModelAsset;

// The box with `change` made to its document, as .gltf text.
std::vector<std::uint8_t> changedBox(const std::function<void(GltfBuilder&)>& change) {
    // Each call starts from a fresh box, so no change carries over into the next case. The
    // returned bytes may be passed straight to read(), as a temporary lives until the call is
    // over.
    GltfBuilder b = testfixtures::texturedBox();
    change(b);
    const std::string t = b.gltf();
    return {t.begin(), t.end()};
}

}  // namespace

// What tinygltf would read past without a word: members of the wrong type, lists that are not
// lists, attribute sets with gaps. Each is refused with the JSON path of the member.
TEST(ModelSchemaTest, WrongTypesAndMissingMembersAreRefusedWithTheirJsonPath) {
    // Expected texts carry the path of the member with its list indices, so a case fails if the
    // right problem is reported for the wrong place.
    const struct {
        const char* what;
        std::function<void(GltfBuilder&)> change;
        const char* expected;
    } cases[] = {
        {"primitives not a list", [](GltfBuilder& b) { b.doc["meshes"][0]["primitives"] = {{"attributes", {{"POSITION", 0}}}}; },
         "meshes[0].primitives is not a list"},
        {"no primitives", [](GltfBuilder& b) { b.doc["meshes"][0].erase("primitives"); }, "meshes[0] has no \"primitives\""},
        {"empty primitives", [](GltfBuilder& b) { b.doc["meshes"][0]["primitives"] = json::array(); }, "meshes[0].primitives is empty"},
        {"no attributes", [](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0].erase("attributes"); },
         "meshes[0].primitives[0] has no \"attributes\""},
        {"a texture coordinate set without its first",
         [](GltfBuilder& b) {
             auto& a = b.doc["meshes"][0]["primitives"][0]["attributes"];
             // The accessor is moved from set 0 to set 1 and stays valid, so the gap at the start
             // is the only thing wrong.
             a["TEXCOORD_1"] = a["TEXCOORD_0"];
             a.erase("TEXCOORD_0");
         },
         "meshes[0].primitives[0].attributes: TEXCOORD_0 is missing"},
        {"a colour set with a gap",
         [](GltfBuilder& b) {
             auto& a = b.doc["meshes"][0]["primitives"][0]["attributes"];
             // Colours 0 and 2 are given and 1 is left out. Any existing accessor will do here,
             // because the gap is expected to be reported before the data is looked at.
             a["COLOR_0"] = a["POSITION"];
             a["COLOR_2"] = a["POSITION"];
         },
         "COLOR_1 is missing (a set counts from COLOR_0 without gaps)"},
        {"a scene named by text", [](GltfBuilder& b) { b.doc["scene"] = "hello"; }, "model.gltf: scene is not a whole number"},
        {"a mesh named by text", [](GltfBuilder& b) { b.doc["nodes"][0]["mesh"] = "zero"; }, "nodes[0].mesh is not a whole number"},
        {"children not a list", [](GltfBuilder& b) { b.doc["nodes"][0]["children"] = 1; }, "nodes[0].children is not a list"},
        {"a child named by text", [](GltfBuilder& b) { b.doc["nodes"][0]["children"] = {"one"}; }, "nodes[0].children[0] is not a whole number"},
        {"a scene's nodes not a list", [](GltfBuilder& b) { b.doc["scenes"][0]["nodes"] = 0; }, "scenes[0].nodes is not a list"},
        {"an accessor without its type", [](GltfBuilder& b) { b.doc["accessors"][0].erase("type"); }, "accessors[0] has no \"type\""},
        {"a component type as text", [](GltfBuilder& b) { b.doc["accessors"][0]["componentType"] = "float"; },
         "accessors[0].componentType is not a whole number"},
        {"a base colour of text",
         [](GltfBuilder& b) { b.doc["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"] = {"red", 0, 0, 1}; },
         "materials[0].pbrMetallicRoughness.baseColorFactor[0] is not a number"},
        {"a texture reference without its index",
         [](GltfBuilder& b) { b.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = json::object(); },
         "materials[0].pbrMetallicRoughness.baseColorTexture has no \"index\""},
        {"double-sided as a number", [](GltfBuilder& b) { b.doc["materials"][0]["doubleSided"] = 1; },
         "materials[0].doubleSided is not true or false"},
        {"a texture's source as text", [](GltfBuilder& b) { b.doc["textures"][0]["source"] = "image"; },
         "textures[0].source is not a whole number"},
        {"an animation without channels", [](GltfBuilder& b) { b.doc["animations"] = {{{"samplers", json::array()}}}; },
         "animations[0] has no \"channels\""},
        {"a channel without its path",
         [](GltfBuilder& b) {
             // The list of samplers is empty, so the channel's sampler 0 does not exist either.
             // The missing path must still be the error given, which means the shape of the
             // document is checked before its indices are followed.
             b.doc["animations"] = {{{"channels", {{{"sampler", 0}, {"target", {{"node", 0}}}}}}, {"samplers", json::array()}}};
         },
         "animations[0].channels[0].target has no \"path\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = ModelAsset::read(changedBox(c.change), "Model", "model.gltf");
        ASSERT_FALSE(model);
        EXPECT_EQ(model.error().where, "model.gltf");
        // Looks in the full text and not only in the reason, since one of the cases expects the
        // file's name in front of the path.
        EXPECT_NE(model.error().text().find(c.expected), std::string::npos) << model.error().text();
    }
    // The box itself reads.
    EXPECT_TRUE(ModelAsset::read(changedBox([](GltfBuilder&) {}), "Model", "model.gltf"));
}

// A sparse part's offset of 2^32 would wrap round to 0 and read the view from its start.
TEST(ModelSchemaTest, OffsetsAreCheckedInSixtyFourBits) {
    // Cut to 32 bits, the first two offsets would become 0 and 4, and the third would turn
    // negative in a signed 32-bit number. Each has to be refused with the value as written.
    for (const std::uint64_t offset : {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 4, std::uint64_t{1} << 31}) {
        SCOPED_TRACE(offset);
        auto model = ModelAsset::read(changedBox([&](GltfBuilder& b) {
                                          const int positions = b.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"];
                                          // Index 0 names an existing vertex and one replacement
                                          // position is supplied for it, so apart from the offset
                                          // the sparse part is complete.
                                          const std::vector<std::uint16_t> idx = {0};
                                          // The two helper accessors are added only for the buffer
                                          // views they bring along; the sparse part names those
                                          // views directly.
                                          const int at = b.indices(idx);
                                          const int values = b.floats({0, 0, 0}, "VEC3", 3);
                                          b.doc["accessors"][positions]["sparse"] = {
                                              {"count", 1},
                                              {"indices", {{"bufferView", b.doc["accessors"][at]["bufferView"]}, {"byteOffset", offset}, {"componentType", 5123}}},
                                              {"values", {{"bufferView", b.doc["accessors"][values]["bufferView"]}}}};
                                      }),
                                      "Model", "model.gltf");
        ASSERT_FALSE(model);
        // The whole offset must appear in the message. A smaller number here would mean it had
        // been cut short before the check.
        EXPECT_NE(model.error().why.find(fmt::format("starts at byte {} of buffer view", offset)), std::string::npos)
            << model.error().why;
        EXPECT_NE(model.error().why.find(".sparse.indices.byteOffset"), std::string::npos) << model.error().why;
    }
}

// Eight image entries naming one picture decode it once and count its pixels once; the
// budget of pixels is a setting.
TEST(ModelBudgetTest, OneImageSourceIsDecodedOnceAndThePixelBudgetIsASetting) {
    auto model = [](int entries, int width) {
        GltfBuilder b;
        const int p = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
        b.add("meshes", {{"primitives", json::array({{{"attributes", {{"POSITION", p}}}}})}});
        b.root(b.add("nodes", {{"mesh", 0}}));
        const auto png = blankPng(width, width);
        // The view is made once, outside the loop, so all image entries name the same bytes.
        // Moving it inside would turn them into separate sources, each counted by itself.
        const int view = b.view(png.data(), png.size());
        for (int k = 0; k < entries; ++k) {
            b.add("images", {{"bufferView", view}, {"mimeType", "image/png"}});
            b.add("textures", {{"source", k}});
        }
        return b.glb();
    };
    // Counted eight times the picture would come to 200,000,000 pixels, far beyond the default
    // budget of 67,108,864. The read can succeed only if the 25,000,000 are counted once.
    auto eight = ModelAsset::read(model(8, 5000), "Model", "shared.glb");  // 25 M pixels, 8 times named
    ASSERT_TRUE(eight) << eight.error().text();
    EXPECT_EQ((*eight)->textures().size(), 1u) << "one picture for the eight entries";

    // The budget belongs to the class and not to a model, so a changed value would reach other
    // tests in this process. It is put back right after the two reads and before the next ASSERT,
    // which could leave the test early.
    const std::uint64_t before = ModelAsset::pixelBudget();
    ModelAsset::pixelBudget(1000 * 1000);
    // 1001 × 1001 is 1,002,001 and over the limit of 1,000,000. The other file's 1000 × 1000 is
    // exactly the limit, which is still allowed, and its three entries count once.
    auto past = ModelAsset::read(model(1, 1001), "Model", "past.glb");
    auto within = ModelAsset::read(model(3, 1000), "Model", "within.glb");
    ModelAsset::pixelBudget(before);
    ASSERT_FALSE(past);
    EXPECT_NE(past.error().why.find("more than 1000000 image pixels in all (image 0 brings them to 1002001)"), std::string::npos)
        << past.error().why;
    EXPECT_TRUE(within) << within.error().text();
}

// Only the keys of a clip's channels say how long it is: weights count though they are not drawn.
TEST(ModelAnimationTest, AClipThatOnlyChangesMorphWeightsHasItsLength) {
    // Builds a triangle with one morph target and an animation of three keys that changes nothing
    // but its weight. One weight for each key is correct; any other number gives a count that does
    // not match the target.
    auto make = [](std::size_t weightsPerKey) {
        GltfBuilder b;
        const int p = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
        const int moved = b.floats({0, 0, 0.1f, 0, 0, 0.1f, 0, 0, 0.1f}, "VEC3", 3);
        b.add("meshes", {{"primitives", json::array({{{"attributes", {{"POSITION", p}}}, {"targets", {{{"POSITION", moved}}}}}})},
                         {"weights", {0}}});
        b.root(b.add("nodes", {{"mesh", 0}}));
        // The keys are unevenly spaced and the last is at 4.2, so a length taken from the number
        // of keys or from an earlier one would not pass.
        const int input = b.floats({0, 1.5f, 4.2f}, "SCALAR", 1);
        std::vector<float> w(3 * weightsPerKey, 0.5f);
        const int output = b.floats(w, "SCALAR", 1);
        b.add("animations", {{"name", "Breathe"},
                             {"samplers", {{{"input", input}, {"output", output}}}},
                             {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}}});
        return b.glb();
    };
    auto model = ModelAsset::read(make(1), "Model", "morph.glb");
    ASSERT_TRUE(model) << model.error().text();
    auto clip = (*model)->findClip("Breathe");
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length, 4.2f);
    // Two weights for each of three keys make 6 values where 3 keys × 1 target need 3.
    auto wrong = ModelAsset::read(make(2), "Model", "morph.glb");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().why.find("3 key times for 1 morph targets but 6 weights (expected 3)"), std::string::npos)
        << wrong.error().why;
}

// A .gltf's files are read from its folder, never through a link that leads out of it.
TEST(ModelFilesTest, ALinkInsideTheFolderIsNotFollowedOutOfIt) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's folders. Anything left under
    // that name by an earlier run is removed first, because creating a link fails where one
    // already exists.
    const fs::path root = fs::temp_directory_path() / ("ostrel-model-links-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "model");
    fs::create_directories(root / "elsewhere");
    GltfBuilder b = testfixtures::texturedBox();
    enginetest::writeFile(root / "elsewhere/box.bin", b.bin);
    enginetest::writeFile(root / "model/inside.bin", b.bin);
    // Both links lie in the model's own folder and lead to the same bytes. They differ only in
    // where they end, so the different results below can come from nothing else.
    fs::create_symlink(root / "elsewhere/box.bin", root / "model/box.bin");
    fs::create_symlink(root / "model/inside.bin", root / "model/also.bin");
    // Rewrites box.gltf to name the given buffer and reads it from disk. Each call replaces the
    // buffer entry of the same builder, while its binary data is kept for the length.
    auto write = [&](const std::string& uri) {
        b.doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", uri}}};
        const std::string t = b.gltf();
        enginetest::writeFile(root / "model/box.gltf", std::vector<std::uint8_t>(t.begin(), t.end()));
        return ModelAsset::readFile(root / "model/box.gltf");
    };
    auto out = write("box.bin");
    EXPECT_FALSE(out);
    // EXPECT_FALSE does not end the test, so the error is read only if there is one.
    if (!out) {
        EXPECT_NE(out.error().why.find("box.bin"), std::string::npos) << out.error().why;
    }
    auto in = write("also.bin");
    EXPECT_TRUE(in) << "a link that stays inside the folder is read: " << in.error().text();
    // The test uses only EXPECT checks, so a failed one still gets here and the folder is cleared
    // away. Deleting a tree removes the links themselves, not what they point to.
    fs::remove_all(root);
}
