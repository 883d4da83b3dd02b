// Windows by name on a UI manager: open, bring back, hide, remove, stages; the manager
// variants; the window class convention; the frame-stepped container.
#include <gtest/gtest.h>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/resources/AppResources.h"
#include "clientframe/ui/UIContainer.h"
#include "clientframe/ui/UIGeneralManager.h"
#include "clientframe/ui/UIMainManager.h"
#include "clientframe/ui/UINormalManager.h"
#include "clientframe/ui/UIWindow.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::SceneObject;

namespace {

// A resource manager over the test's built-in folder.
class TestResources : public AppResources {
public:
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return "UIIcon/" + t; }
    // A window opened with the template name "Panel" resolves to "UIPrefab/Panel", which SetUp
    // provides as UIPrefab/Panel.json.
    std::string getUIPrefabPath(const std::string& t) override { return "UIPrefab/" + t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

// A window whose convention state (Instance, MyManager, uiName, the open and close hooks) is
// static and so outlives each test; the fixture has to reset what the next test relies on.
class Panel : public UINode, public UIWindow<Panel> {
public:
    static constexpr const char* kWindowName = "Panel";
    inline static int created = 0;

protected:
    // Instance follows the newest window: with several Panels alive it names the one created last.
    void onCreate() override {
        Instance = this;
        ++created;
    }
};

// Records the progress value seen at each enter or exit step, so a test can count the steps and
// check both ends of the range.
class Stepper : public UIContainer {
public:
    std::vector<float> seen;
    std::vector<char> kinds;

protected:
    void EnterUILogic() override {
        seen.push_back(nframe());
        kinds.push_back('e');
    }
    void ExitUILogic() override {
        seen.push_back(nframe());
        kinds.push_back('x');
    }
};

// Gives each test one UINormalManager on a 1080 x 1920 canvas, with templates and a resource
// manager in place before a window is opened.
class UIManagerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerClientFrameTypes();
        writeBuiltin("UIPrefab/Panel.json", R"({"rect": {}, "children": [{"name": "Title"}]})");
        writeBuiltin("UIMainCanvas.json", R"({"layer": 5, "rect": {"sizeDelta": [1080, 1920]}})");
        SceneObject::create("Resources")->addComponent<TestResources>();
        auto* root = SceneObject::createUI("Canvas");
        root->rectTransform()->sizeDelta = {1080, 1920};
        manager = root->addComponent<UINormalManager>();
        // The counter and the window's manager and name are static, so values from the previous
        // test would otherwise carry over.
        Panel::created = 0;
        Panel::MyManager.reset();
        Panel::uiName.reset();
    }
    void TearDown() override {
        // Hooks may capture locals of the test body by reference, as the hooks vector in the
        // convention test does, so they are dropped before the engine is torn down.
        Panel::OpenHandle.clear();
        Panel::CloseHandle.clear();
        UIGeneralManager::UIManagers.clear();
        EngineTest::TearDown();
    }
    // The entry must exist: the lookup result is dereferenced unchecked, so after RemoveStage this
    // works only once the stage has been created again.
    UINode* stage() { return manager->UIStageDic.get("NormalStage")->get(); }
    UINormalManager* manager = nullptr;
};

TEST_F(UIManagerTest, OpeningTwiceBringsTheSameWindowToTheFront) {
    int callbacks = 0;
    auto cb = [&](SceneObject* o, const std::string& name) {
        ++callbacks;
        EXPECT_EQ(o->name(), "Panel");
        EXPECT_EQ(name, "Panel");
    };
    // An empty template name means the window's own name is used, here "Panel".
    Panel* first = manager->openlistUI<Panel>("Panel", "", "NormalStage", cb);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transform().parent(), &stage()->transform());
    // The same template under another name makes a second window, placed after the first; that
    // leaves first at depth 0 and gives the next open something to overtake.
    auto* other = manager->openlistUI<Panel>("Other", "Panel", "NormalStage");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first->depth(), 0);

    // Reopening by name returns the existing window: depth goes from 0 to 1, while callbacks stays
    // at 1 and created at 2.
    EXPECT_EQ(manager->openlistUI<Panel>("Panel", "", "NormalStage", cb), first);
    EXPECT_EQ(first->depth(), 1) << "brought to the front";
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(Panel::created, 2);

    // Closing only deactivates the window and keeps its entry, which is why the next open returns
    // the same pointer.
    manager->closeUI("Panel");
    EXPECT_FALSE(first->sceneObject().activeSelf());
    EXPECT_EQ(manager->openlistUI<Panel>("Panel"), first) << "a hidden window comes back";
    EXPECT_TRUE(first->sceneObject().activeSelf());

    // The Ref is taken while the window is alive; it turns false on destruction, which the raw
    // pointer could not show.
    engine::Ref<Panel> old(first);
    manager->removeUI("Panel");
    EXPECT_FALSE(old);
    EXPECT_FALSE(manager->UIhash.contains("Panel"));
    Panel* fresh = manager->openlistUI<Panel>("Panel", "", "NormalStage", cb);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(callbacks, 2) << "a new instance runs the callback again";
    // Closing or removing a name that was never opened does nothing.
    manager->closeUI("Nobody");
    manager->removeUI("Nobody");
}

TEST_F(UIManagerTest, StagesAndMissingTemplates) {
    Panel* direct = manager->openlistUI<Panel>("Direct", "Panel", "NoSuchStage");
    EXPECT_EQ(direct->transform().parent(), &manager->transform()) << "an unknown stage means the manager";

    Panel* onStage = manager->openlistUI<Panel>("Panel", "", "NormalStage");
    manager->RemoveStage("NormalStage");
    EXPECT_FALSE(engine::Ref<Panel>(onStage));
    EXPECT_TRUE(manager->UIhash.contains("Panel")) << "the name stays as a dead entry";
    // The dead entry does not block the name: a new window is made, and with its stage gone it
    // lands on the manager itself.
    Panel* again = manager->openlistUI<Panel>("Panel", "", "NormalStage");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->transform().parent(), &manager->transform());
    manager->OpenOrCreateStage("NormalStage", 0);
    EXPECT_NE(stage(), nullptr);
    manager->OpenOrCreateStage("Other", 2);
    EXPECT_FALSE(manager->UIStageDic.contains("Other"));
    // Closing a stage deactivates it but keeps its entry, so stage() still finds it.
    manager->CloseStage("NormalStage");
    EXPECT_FALSE(stage()->sceneObject().activeSelf());

    EXPECT_EQ(manager->openlistUI<Panel>("Ghost", "NoTemplate"), nullptr);
    EXPECT_TRUE(manager->UIhash.contains("Ghost")) << "kept without a window; the next open tries again";
    writeBuiltin("UIPrefab/NoTemplate.json", R"({"rect": {}})");
    EXPECT_NE(manager->openlistUI<Panel>("Ghost", "NoTemplate"), nullptr);
}

TEST_F(UIManagerTest, WindowClassesChosenByName) {
    engine::TypeRegistry::instance().component<Panel, UINode>("TestPanel");
    // A Panel is also a UINode, so the null check alone would accept a plain node; the cast below
    // proves that the registered class was built.
    UINode* w = manager->openlistUIForReflex(std::vector<std::string>{"TestPanel", "UINode"}, "Panel");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<Panel*>(w), nullptr);
    EXPECT_EQ(manager->openlistUIForReflex("NoSuchWindowClass", "X"), nullptr);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "No window class named \"NoSuchWindowClass\""));
}

TEST_F(UIManagerTest, GeneralManagersRegisterOncePerBinderName) {
    auto* a = SceneObject::createUI("A")->addComponent<UIGeneralManager>();
    EXPECT_EQ(UIGeneralManager::UIManagers.get("A")->get(), a);
    auto* dupObj = SceneObject::createUI("A");
    // The second manager named "A" is refused registration, so the first keeps the entry.
    auto* dup = dupObj->addComponent<UIGeneralManager>();
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "重复的UIGeneralManagerA"));
    EXPECT_EQ(UIGeneralManager::UIManagers.get("A")->get(), a);
    EXPECT_NE(dup->UIStageDic.get("NormalStage"), nullptr) << "it still works as a manager";
    // The entry now refers to a destroyed manager, so it no longer counts as a duplicate and the
    // next manager named "A" can take it.
    engine::destroy(&a->sceneObject());
    SceneObject::createUI("A")->addComponent<UIGeneralManager>();
    EXPECT_TRUE(*UIGeneralManager::UIManagers.get("A")) << "a destroyed registration is replaced";
}

TEST_F(UIManagerTest, WindowConventionOpensOnTheMainManagerByDefault) {
    EXPECT_EQ(Panel::Open(), nullptr) << "no manager: nothing opens";
    Panel::Close();
    UIMainManager::InitManager(nullptr);
    ASSERT_TRUE(UIMainManager::Instance);
    auto* mainManager = UIMainManager::Instance.get();
    EXPECT_EQ(mainManager->name(), "UIMainCanvas");
    // A second call keeps the existing main manager instead of loading another canvas.
    UIMainManager::InitManager(nullptr);
    EXPECT_EQ(UIMainManager::Instance.get(), mainManager) << "made once";

    std::vector<std::string> hooks;
    Panel::OpenHandle.add([&] { hooks.push_back("open"); });
    Panel::CloseHandle.add([&] { hooks.push_back("close"); });
    Panel* p = Panel::Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Panel::Instance.get(), p);
    // Ancestry is checked, not the direct parent, because a window may sit on a stage below its
    // manager.
    EXPECT_TRUE(p->transform().isChildOf(&mainManager->transform()));
    Panel::Close();
    EXPECT_FALSE(p->sceneObject().activeSelf());

    bool called = false;
    Panel* onOwn = Panel::Open(manager, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_TRUE(onOwn->transform().isChildOf(&manager->transform()));
    engine::destroy(&manager->sceneObject());
    EXPECT_EQ(Panel::Manager(), mainManager) << "a destroyed own manager falls back to the main one";
    // The open and close tried before the hooks were added are not in the list, and destroying the
    // manager adds no "close".
    EXPECT_EQ(hooks, (std::vector<std::string>{"open", "close", "open"}));
    // UIMainManager::Instance is static and TearDown does not reset it; destroying the manager
    // leaves it empty for tests that expect none.
    engine::destroy(&mainManager->sceneObject());
}

TEST_F(UIManagerTest, AManagerOnACanvasRendersWithTheMainCamera) {
    auto* camObj = SceneObject::create("Main Camera");
    camObj->tag("MainCamera");
    auto* cam = camObj->addComponent<engine::Camera>();
    auto* root = SceneObject::createUI("UI");
    auto* canvas = root->addComponent<engine::Canvas>();
    // No frame runs before the check, so the manager takes the camera while it is being added; the
    // tagged camera and the canvas must exist by then.
    root->addComponent<UIGeneralManager>();
    EXPECT_EQ(canvas->renderCamera.get(), cam);
}

TEST_F(UIManagerTest, ContainerStepsOncePerFixedStep) {
    auto* s = SceneObject::createUI("S")->addComponent<Stepper>();
    bool entered = false;
    s->doEnterUILogic([&] { entered = true; });
    EXPECT_EQ(s->seen.size(), 1u) << "the first step runs at once";
    // One step at once plus 20 frames makes 21 steps, running from 0 to 1. The next frame only
    // runs the callback, so seen stays at 21.
    eng().runFrames(20);
    EXPECT_FALSE(entered);
    eng().runFrame();
    EXPECT_TRUE(entered) << "21 steps, callback on the 22nd";
    ASSERT_EQ(s->seen.size(), 21u);
    EXPECT_FLOAT_EQ(s->seen.front(), 0.0f);
    EXPECT_FLOAT_EQ(s->seen.back(), 1.0f);

    s->seen.clear();
    bool exited = false;
    s->doExitUILogic([&] { exited = true; });
    eng().runFrames(22);
    EXPECT_TRUE(exited);
    // One step more than on the way in, since the first exit value lies past the end and is
    // clamped to 1.
    EXPECT_EQ(s->seen.size(), 22u);
    EXPECT_FLOAT_EQ(s->seen.front(), 1.0f) << "clamped at 1 for the first exit step";

    s->seen.clear();
    bool quick = false;
    s->doEnterUILogic({});
    // The pending enter has recorded 0; the quick one records 1, calls back inside the call and
    // cancels the pending steps.
    s->quickEnterUILogic([&] { quick = true; });
    EXPECT_TRUE(quick);
    EXPECT_EQ(s->seen, (std::vector<float>{0.0f, 1.0f}));
    eng().runFrames(3);
    EXPECT_EQ(s->seen.size(), 2u) << "the enter task stopped";
    // With no frames to divide by, progress counts as complete instead of dividing by zero.
    s->enterMaxFrame = 0;
    EXPECT_FLOAT_EQ(s->nframe(), 1.0f);
}

}  // namespace
