#pragma once
// The colouring modules in a main scene: the real "TuTuLeManager" template (the three
// managers), the three tables, the catalog, a running scan on the scripted tracking source and
// a screen renderer, on a small screen (270 × 480).
//
// The pages: "plane1" (aeroplanes), "dino1" and "dinosaur2_quetzalcoatlus" (dinosaurs),
// "sea1" (ocean), "noshow" (an aeroplane page whose model template is missing) and "nocard" (in
// the aeroplane table, not in the catalog: no anchor). Each page's model ("<line>_model") is a
// small template made for the holder's turn (90, 0, 0): an inner node turned (−90, 0, 0) holds
// "Body" (a skinned mesh lying 0.05 above the page, 0.6 × 0.4 around its centre, its texture
// coordinates spanning the whole page, invisible until coloured), "Wing" (a tappable part with
// a collider, right of the body), "Smoke" (hidden until the capture) and an animator whose
// states are named after the parts.
//
// The page itself is drawn by the test where the camera sees it (paintPage): four quarters,
// red top-left, green top-right, blue bottom-left, yellow bottom-right. The frame's last look
// ("TransParent" here) is opaque magenta, so that a capture showing the frame would show
// magenta instead of the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/colouring/ARTuTuLeAirPlaneManager.h"
#include "app/colouring/ARTuTuLeAirPlaneTableData.h"
#include "app/colouring/ARTuTuLeDinosaurManager.h"
#include "app/colouring/ARTuTuLeDinosaurTableData.h"
#include "app/colouring/ARTuTuLeOceanManager.h"
#include "app/colouring/ARTuTuLeOceanTableData.h"
#include "app/frame/MainLogicManager.h"
#include "engine/ar/ArConventions.h"
#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/assets/AudioClip.h"
#include "engine/device/Device.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/scene/Camera.h"
#include "logicframe/catalog/MenuData.h"
#include "tests/app/MainSceneFixture.h"
#include "tests/engine/AudioFixtures.h"

namespace apptest {

class ColouringTest : public MainSceneTest {
protected:
    static constexpr int kScreenW = 270, kScreenH = 480;
    static constexpr float kPageDistance = 2.5f;  // the whole page in view from this far

    void SetUp() override {
        MainSceneTest::SetUp();
        using namespace Com::Ostrel;
        builtin_ = root_ / "app-builtin";
        eng().device().screenSize(kScreenW, kScreenH);
        renderer.attach(eng());
        writeModels();
        for (const char* clip : {"plane_intro", "dino_intro", "sea_intro"}) {
            auto decoded = engine::AudioClip::decode(enginetest::wavOf(1, 22050, enginetest::tone(1, 22050, 1.0)), clip);
            ASSERT_TRUE(decoded);
            res->resCache.insert_or_assign(std::string("audioClip_") + clip, *decoded);
        }
        materialNamed("GreenAlpha", "Unlit/Transparent", engine::Color(0, 1, 0, 0.4f));
        materialNamed("RedAlpha", "Unlit/Transparent", engine::Color(1, 0, 0, 0.4f));
        materialNamed("TransParent", "Unlit", engine::Color(1, 0, 1, 1));
        materialNamed("Color", "Colouring/PageProjection", engine::Color(1, 1, 1, 1));
        table("menu", R"(<info id="1" name="涂涂乐" groupids="1"/>)");
        table("contentgroup", R"(<info id="1" name="ColouringPages" logicScene="TuTuLeManager"/>)");
        table("displayinfo_colouring", R"(
             <info id="301" group="1" name="plane1" targetfile="png" type="image" productId="3001" productName="飞机"/>
             <info id="302" group="1" name="dino1" targetfile="png" type="image" productId="3002" productName="剑龙"/>
             <info id="303" group="1" name="dinosaur2_quetzalcoatlus" targetfile="png" type="image" productId="3003" productName="风神翼龙"/>
             <info id="304" group="1" name="sea1" targetfile="png" type="image" productId="3004" productName="海洋"/>
             <info id="305" group="1" name="noshow" targetfile="png" type="image" productId="3005" productName="无模型"/>)");
        table("tutule_ airplane", R"(
             <info id="1" name="plane1" model_prefab_name="plane_model" chineseName="飞机" model_pos="0,0,0" model_rotation="0,0,0" model_scale="1,1,1" models_Te="Body" models_Open="Smoke" bodys="Wing" introductionClip="plane_intro"/>
             <info id="2" name="noshow" model_prefab_name="no_such_model" chineseName="无" model_pos="0,0,0" model_rotation="0,0,0" model_scale="1,1,1" models_Te="Body" models_Open="" bodys="Wing" introductionClip="plane_intro"/>
             <info id="3" name="nocard" model_prefab_name="plane_model" chineseName="无卡" model_pos="0,0,0" model_rotation="0,0,0" model_scale="1,1,1" models_Te="Body" models_Open="Smoke" bodys="Wing" introductionClip="plane_intro"/>)");
        table("tutule_dinosaur", R"(
             <info id="1" name="dino1" model_prefab_name="dino_model" chineseName="剑龙" model_pos="0,0,0" model_rotation="0,0,0" model_scale="1,1,1" models_Te="Body" bodys="Wing" introductionClip="dino_intro"/>
             <info id="2" name="dinosaur2_quetzalcoatlus" model_prefab_name="dino_model" chineseName="风神翼龙" model_pos="0,0,0" model_rotation="0,0,0" model_scale="1,1,1" models_Te="Body" bodys="Wing" introductionClip="dino_intro"/>)");
        table("tutule_ocean", R"(
             <info id="1" name="sea1" model_prefab_name="sea_model" chineseName="海洋" model_pos="0,0,0" model_rotation="0,0,0" model_scale="1,1,1" model_Te="Body" bodys="Wing" introductionClip="sea_intro"/>)");
        buildCatalog();
        states({{"ColouringPages", OstrelClientFrame::UpdateState::Normal}});
        WebARLogicFrame::MenuData::MenuDataDic.at(1)->isLoadOver = true;
    }
    void TearDown() override {
        using namespace Com::Ostrel::App;
        renderer.detach();
        ARTuTuLeAirPlaneTableData::ResetForRun();
        ARTuTuLeDinosaurTableData::ResetForRun();
        ARTuTuLeOceanTableData::ResetForRun();
        MainSceneTest::TearDown();
    }

    // The scan starts: the main logic manager with its tracker and the three managers.
    void startScan() {
        main = Com::Ostrel::OstrelClientFrame::GameNode::CreateGameNode<Com::Ostrel::App::MainLogicManager>("MainLogicManager");
        main->Init();
        main->CreateContentManager();
        eng().runFor(1.1);  // the managers' first frame; recognition restarted
    }

    void materialNamed(const std::string& name, const std::string& shader, engine::Color colour) {
        auto m = std::make_shared<engine::Material>();
        m->shader = shader;
        m->color = colour;
        m->name(name);
        res->resCache.insert_or_assign("material_" + name, m);
    }
    std::shared_ptr<engine::Material> sharedMaterial(const std::string& name) {
        auto* m = res->resCache.get("material_" + name);
        return m ? std::dynamic_pointer_cast<engine::Material>(*m) : nullptr;
    }

    void writeFile(const std::string& path, const std::string& text) {
        const fs::path p = builtin_ / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void writeModels() {
        // Body: 0.6 × 0.4 lying 0.05 above the page centre, facing up, uv (0, 0) toward −x, −z.
        writeFile("Meshes/colouring_body.json", R"({"vertices": [[-0.3, 0.05, -0.2], [0.3, 0.05, -0.2], [0.3, 0.05, 0.2], [-0.3, 0.05, 0.2]],
            "uvs": [[0, 0], [1, 0], [1, 1], [0, 1]], "normals": [[0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0]],
            "triangles": [0, 2, 1, 0, 3, 2]})");
        writeFile("Materials/colouring_hidden.json", R"({"shader": "Unlit/Transparent", "color": [1, 1, 1, 0]})");
        writeFile("Animators/colouring_test.json", R"({"default": "idle", "states": [{"name": "idle", "length": 1, "loop": true},
            {"name": "Wing", "length": 0.5}, {"name": "Body", "length": 0.5}, {"name": "ready", "length": 0.5}],
            "transitions": [{"from": "Wing", "to": "idle"}]})");
        for (const char* model : {"plane_model", "dino_model", "sea_model"}) {
            writeFile(std::string(model) + ".json", R"({"name": "m",
                "components": [{"type": "Animator", "fields": {"controller": "Animators/colouring_test"}}],
                "children": [{"name": "Inner", "transform": {"rotation": [-90, 0, 0]}, "children": [
                    {"name": "Body", "components": [{"type": "SkinnedMeshRenderer",
                        "fields": {"sharedMesh": "Meshes/colouring_body", "sharedMaterial": "Materials/colouring_hidden"}}]},
                    {"name": "Wing", "transform": {"position": [0.4, 0.05, 0]},
                     "components": [{"type": "BoxCollider", "fields": {"size": [0.15, 0.02, 0.15]}}]},
                    {"name": "Smoke", "active": false}]}]})");
        }
        for (const char* effect : {"konglong", "haiyang"}) writeFile(std::string(effect) + ".json", R"({"name": "e"})");
    }

    engine::ar::ArSession* session() { return engine::ar::ArSystem::current().session(); }
    // The page in view, straight below the camera (facing it, top up), offset across the
    // screen by `across` (world units in the camera's view).
    static glm::mat4 pose(float across = 0.0f) {
        glm::mat4 m = engine::ar::facingPose(kPageDistance);
        m[3].x = across;
        return m;
    }
    void found(const std::string& name, const glm::mat4& p = pose()) {
        ASSERT_TRUE(session()->scripted().found(name, p));
        eng().runFrame();
    }
    void lost(const std::string& name) {
        ASSERT_TRUE(session()->scripted().lost(name));
        eng().runFrame();
    }
    engine::SceneObject* anchor(const std::string& page) { return find("ImageTarget-" + page); }
    engine::SceneObject* frameOf(const std::string& page) {
        engine::SceneObject* a = anchor(page);
        engine::Transform* f = a ? a->transform().find("Plane") : nullptr;
        return f ? &f->sceneObject() : nullptr;
    }
    std::string frameLook(const std::string& page) {
        engine::SceneObject* f = frameOf(page);
        auto* r = f ? f->getComponent<engine::MeshRenderer>() : nullptr;
        return r && r->sharedMaterial() ? r->sharedMaterial()->name() : "";
    }

    // The page's picture lying where the page is (a 1 × 0.705 quad at the anchor, facing up, a
    // hair below the scan frame):
    // red top-left, green top-right, blue bottom-left, yellow bottom-right; `first` false
    // swaps them round (cyan, magenta, white, black) for a second picture.
    engine::SceneObject* paintPage(bool first = true) {
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->vertices = {{-0.5f, 0, -0.3525f}, {0.5f, 0, -0.3525f}, {0.5f, 0, 0.3525f}, {-0.5f, 0, 0.3525f}};
        mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh->normals.assign(4, glm::vec3(0, 1, 0));
        mesh->triangles = {0, 2, 1, 0, 3, 2};
        const std::vector<std::uint8_t> one{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
        const std::vector<std::uint8_t> two{0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
        auto picture = std::make_shared<engine::Texture>(2, 2, first ? one : two);
        picture->filterMode = engine::Texture::FilterMode::Point;
        auto look = std::make_shared<engine::Material>();
        look->shader = "Unlit";
        look->mainTexture = picture;
        auto* page = engine::SceneObject::create("PagePicture");
        page->transform().position({0, -0.005f, 0});  // just under the scan frame, which hides it while shown
        auto* r = page->addComponent<engine::MeshRenderer>();
        r->mesh = mesh;
        r->sharedMaterial(look);
        return page;
    }
    // The colours the four quarters of a page picture have.
    static std::vector<glm::u8vec4> quarters(bool first = true) {
        if (first) return {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        return {{0, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    }
    // What the screen shows now at the middle of each quarter of the model's body (top-left,
    // top-right, bottom-left, bottom-right), the body standing at `centre`.
    std::vector<glm::u8vec4> bodyQuarters(glm::vec3 centre = {0, 0.05f, 0}) {
        const engine::FrameBuffer& f = renderer.compose();
        const engine::Camera* camera = engine::Camera::main();
        std::vector<glm::u8vec4> out;
        for (glm::vec2 at : {glm::vec2(-0.15f, 0.1f), glm::vec2(0.15f, 0.1f), glm::vec2(-0.15f, -0.1f), glm::vec2(0.15f, -0.1f)}) {
            const glm::vec3 p = camera->worldToScreenPoint(centre + glm::vec3(at.x, 0, at.y));
            out.push_back(f.screenPixel(static_cast<int>(p.x), static_cast<int>(p.y)));
        }
        return out;
    }
    static bool close(glm::u8vec4 a, glm::u8vec4 b, int tolerance = 10) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
        }
        return true;
    }
    static std::string text(glm::u8vec4 c) { return fmt::format("({},{},{})", c.r, c.g, c.b); }

    fs::path builtin_;
    engine::ScreenRenderer renderer;
    Com::Ostrel::App::MainLogicManager* main = nullptr;
};

}  // namespace apptest
