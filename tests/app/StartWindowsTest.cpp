// The start-up windows on the app's own scenes and templates: consent at first and later
// launches, the load window's bar and its failure card with retry, the camera permission
// panel, and the content download progress window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppTypes.h"
#include "app/frame/MainLogicManager.h"
#include "app/windows/UIEnterLoad.h"
#include "app/windows/UILoadPermission.h"
#include "app/windows/UILoadingProgress.h"
#include "app/windows/UIPermissionPanel.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/core/World.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "engine/device/Settings.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/frame/SceneFrame.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::OstrelClientFrame::UpdateResourceManager;
using Com::Ostrel::WebARLogicFrame::GeneralMainFrame;
using Com::Ostrel::WebARLogicFrame::SceneFrame;

namespace {

namespace fs = std::filesystem;

// Takes the start-up windows through the app's real scenes and templates, pressing their buttons
// and reading the outcome from the windows, the log, the settings and the device. The fixture
// points the engine at the source tree's built-in data and at an empty packaged folder, which a
// test fills with copyDemoPackaged when loading has to succeed. The start-up classes keep static
// state that outlives an engine, so resetRun clears it around each test and before a second
// launch. Tests wait with pump, which runs frames until a condition holds or its limit is reached.
class StartWindowsTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerAppTypes();
        resetRun();
        options_.builtinDir = OSTREL_SOURCE_DIR "/data/builtin";
        fs::create_directories(root_ / "packaged");
        options_.packagedDir = root_ / "packaged";
        // Comes last, so that the new engine is made with the folders just set, the app's types
        // registered and the static state cleared.
        restartEngine();
    }
    void TearDown() override {
        // The engine is taken down first and the static state cleared afterwards, so that whatever
        // the shutdown changes there is cleared too.
        EngineTest::TearDown();
        resetRun();
        engine::Log::consoleEnabled(false);
    }
    // In real use a launch is a new process with fresh statics. Here several launches share one
    // process, so their state, including listeners left in LoadFailCallBack, has to be removed by
    // hand.
    static void resetRun() {
        SceneFrame::Reset();
        GeneralMainFrame::ResetForRun();
        UpdateResourceManager::ResetForRun();
        GeneralMainFrame::LoadFailCallBack.clear();
    }
    std::string active() { return engine::SceneManager::GetActiveScene().name(); }
    // Frames with a short real pause (about 20 s at the most).
    bool pump(const std::function<bool()>& done) {
        return EngineTest::pump(done, 20000, std::chrono::microseconds(200));
    }
    // Launches the app and waits until the consent window has had its first frame.
    UILoadPermission* launch() {
        EXPECT_TRUE(eng().loadFirstScene());
        UILoadPermission* window = nullptr;
        // Finding the window is not enough: PrivatePolicy is still empty until the window has had
        // its first frame. If the wait runs out, the pointer is returned as last seen, null if
        // there was no window, so callers check it.
        pump([&] {
            engine::SceneObject* o = find("UILoadPermission");
            window = o ? o->getComponent<UILoadPermission>() : nullptr;
            return window && window->PrivatePolicy;
        });
        return window;
    }
    void copyDemoPackaged() {
        // The demo content comes from the build folder, so it has to have been built before this
        // test runs.
        fs::copy(OSTREL_BINARY_DIR "/demo/packaged", root_ / "packaged",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
};

TEST_F(StartWindowsTest, FirstLaunchAgreeStoresConsentShrinksThePopUpThenLoadsTheLoadingScene) {
    UILoadPermission* window = launch();
    ASSERT_NE(window, nullptr);
    // Held as a Ref because the window may be destroyed with its scene during this test. The Ref
    // can then be tested for empty, where a plain pointer would dangle.
    engine::Ref<engine::SceneObject> policy = window->PrivatePolicy;
    EXPECT_TRUE(policy->activeInHierarchy()) << "no consent yet: the pop-up shows";
    // The default of -1 tells "never stored" apart from any stored 0 or 1.
    EXPECT_EQ(eng().settings().getInt("data", -1), -1) << "nothing is stored before a button";

    // The window covers the start scene's canvas (its stage is stretched over it).
    glm::vec3 canvas[4], shown[4];
    find("StartUI")->rectTransform()->getWorldCorners(canvas);
    window->rectTrans().getWorldCorners(shown);
    // Two opposite corners are enough to fix an upright rectangle, and depth is left out of the
    // comparison.
    for (int i : {0, 2}) EXPECT_EQ(glm::vec2(shown[i]), glm::vec2(canvas[i])) << "corner " << i;

    tap("ButtonAgree");
    EXPECT_EQ(eng().settings().getInt("data"), 1);
    engine::Transform* body = policy->transform().getChild(0);
    // 0.1 s is a third of the way through the shrink, so the scale has to lie strictly between 0
    // and 1. The 0.25 s that follow bring the total to 0.35 s, just past its end.
    eng().runFor(0.1);
    EXPECT_GT(body->localScale().x, 0.0f);
    EXPECT_LT(body->localScale().x, 1.0f) << "the pop-up body shrinks over 0.3 s";
    eng().runFor(0.25);
    // Hidden once the shrink completes (and gone once the loading scene replaced the window).
    EXPECT_TRUE(!policy || !policy->activeSelf());
    EXPECT_TRUE(pump([&] { return active() == "LoadingScene"; }));

    // The next launch never shows the pop-up and goes on at once.
    restartEngine();
    // The writable folder is kept over the restart, so the stored consent is the one thing that
    // sets this launch apart from the first.
    resetRun();
    EXPECT_EQ(eng().settings().getInt("data"), 1) << "consent survives the restart";
    ASSERT_TRUE(eng().loadFirstScene());
    bool popUpShown = false;
    ASSERT_TRUE(pump([&] {
        // Looked at on every check during the wait, since the window is gone once LoadingScene is
        // active and a pop-up shown briefly would be missed. The object may not exist yet or any
        // more, hence the null test.
        if (engine::SceneObject* p = find("UILoadPermission/PrivatePolicy")) popUpShown |= p->activeInHierarchy();
        return active() == "LoadingScene";
    }));
    EXPECT_FALSE(popUpShown);
}

TEST_F(StartWindowsTest, RefusingQuitsAndLeavesConsentUnsetThePolicyButtonOpensTheSetPage) {
    UILoadPermission* window = launch();
    ASSERT_NE(window, nullptr);
    tap("ButtonPolicy");
    EXPECT_TRUE(eng().device().openedUrls().empty());
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "privacyPolicyUrl")) << "no address set: a clear error";
    // The address is looked up when the button is pressed: setting it after the failed tap is
    // enough for the same window to open the page.
    eng().deployment().set("privacyPolicyUrl", "https://ostrel.example/privacy.html");
    tap("ButtonPolicy");
    EXPECT_EQ(eng().device().openedUrls(), (std::vector<std::string>{"https://ostrel.example/privacy.html"}));

    tap("ButtonRefuse");
    EXPECT_TRUE(log_.contains("拒绝隐私政策"));
    // Quitting is only a request to the engine, which is why the scene and the settings can still
    // be examined. With nothing stored, the next launch asks for consent again.
    EXPECT_TRUE(eng().quitRequested());
    EXPECT_EQ(eng().settings().getInt("data", -1), -1);
    EXPECT_EQ(active(), "StartScene");
}

TEST_F(StartWindowsTest, TheLoadWindowSplitsItsBarOverThePhases) {
    // The window is made straight from its template, with no scene loading behind it, so the bar
    // moves only through the callbacks called below.
    auto tpl = eng().builtin().loadTemplate("UIPrefab/UIEnterLoad");
    ASSERT_TRUE(tpl);
    engine::SceneObject* o = tpl->instantiate();
    auto* window = o->getComponent<UIEnterLoad>();
    ASSERT_NE(window, nullptr);
    eng().runFrame();
    ASSERT_TRUE(window->loadProgress);
    EXPECT_EQ(window->loadProgress->type, engine::Image::Type::Filled);
    EXPECT_FLOAT_EQ(window->loadProgress->fillAmount, 0.0f);

    struct Case {
        std::function<void()> call;
        float fill;
        const char* logLine;
    };
    // The rows run in order on one window. Downloading fills the first half: file 2 of 4 at 0.5 is
    // (1 + 0.5) / 4 = 0.375 of the phase, so 0.1875 of the bar, logged cut to 18%. The normal load
    // goes on to 0.7 and the last phase covers the remaining 0.3. There the index call reports one
    // of two groups done, and item 1 of 2 at 0.5 is 0.25 of the next, giving (1 + 0.25) / 2 =
    // 0.625, logged as 62%.
    const Case cases[] = {
        {[] { GeneralMainFrame::updatePreloaderCallBack("{0}%", 2, 4, 0.5f); }, 0.1875f, "Download18%"},
        {[] { GeneralMainFrame::updatePreloaderCallBack("{0}%", 4, 4, 1.0f); }, 0.5f, "Download50%"},
        {[] { GeneralMainFrame::loadNormalPreloaderCallBack("", 1, 1, 1.0f); }, 0.7f, "load100%"},
        {[] {
             GeneralMainFrame::loadAllIndexCallBack(2, 1);
             GeneralMainFrame::loadAllPreloaderCallBack("", 1, 2, 0.5f);
         },
         0.7f + 0.3f * 0.625f, "loadAll62%"},
        {[] { GeneralMainFrame::GeneralMainLoadOverCallBack(); }, 1.0f, "初始化加载完成"},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_NEAR(window->loadProgress->fillAmount, c.fill, 1e-5) << c.logLine;
        EXPECT_TRUE(log_.contains(c.logLine)) << c.logLine;
    }
    EXPECT_TRUE(log_.contains("2++++++4++++++++0.5"));

    o->setActive(false);
    // Item 1 of 4 at progress 0 would put the bar back to 0 if the window were still listening, so
    // an unchanged 1.0 proves that it is not.
    GeneralMainFrame::updatePreloaderCallBack("", 1, 4, 0.0f);
    EXPECT_FLOAT_EQ(window->loadProgress->fillAmount, 1.0f) << "a disabled window no longer listens";
}

TEST_F(StartWindowsTest, AStartUpWithoutAConfigurationShowsTheMessageAndRetryGoesOn) {
    // Consent is stored beforehand, so the start goes past the pop-up straight to the load window.
    eng().settings().setInt("data", 1);
    ASSERT_TRUE(eng().loadFirstScene());
    // The packaged folder is empty: no update setting, no local configuration.
    ASSERT_TRUE(pump([&] {
        engine::SceneObject* card = find("UIEnterLoad/BG/Fail");
        return card && card->activeInHierarchy();
    }));
    auto* message = find("UIEnterLoad/BG/Fail/Message")->getComponent<engine::Text>();
    EXPECT_NE(message->text.find("重试"), std::string::npos) << message->text;
    EXPECT_NE(message->text.find("updatesetting.json"), std::string::npos) << "the reason is named";
    EXPECT_FALSE(find("UIEnterLoad/BG/Load")->activeInHierarchy()) << "the bar gives way to the message";
    // After a failure the app waits for the user: ten more frames must neither change the scene
    // nor go on by themselves.
    eng().runFrames(10);
    EXPECT_EQ(active(), "LoadingScene");

    // The files have to be there before the tap, because the retry runs the start-up load again in
    // the same engine.
    copyDemoPackaged();
    tap("UIEnterLoad/BG/Fail/ButtonRetry");
    EXPECT_TRUE(log_.contains("重新开始启动加载"));
    EXPECT_FALSE(find("UIEnterLoad/BG/Fail")->activeSelf());
    ASSERT_TRUE(pump([&] { return active() == "MainScene"; }));
    EXPECT_TRUE(GeneralMainFrame::loadAllOver);
}

TEST_F(StartWindowsTest, ThePermissionPanelFollowsThePlatformAndTheGrant) {
    // Made before any panel, since the panel reports a usable camera by setting cameraOpen on this
    // manager.
    auto* manager = GameNode::CreateGameNode<MainLogicManager>("MainLogicManager");
    // The panel sits on a screen canvas, as in the scan window.
    engine::SceneObject* canvas = engine::SceneObject::createUI("Canvas");
    canvas->addComponent<engine::Canvas>();
    canvas->rectTransform()->sizeDelta = {1080, 1920};
    auto makePanel = [&] {
        engine::SceneObject* o = eng().builtin().loadTemplate("UIPrefab/PermissionPanel")->instantiate(&canvas->transform());
        return o->addComponent<UIPermissionPanel>();
    };
    struct Case {
        const char* platform;
        bool granted;
        bool panelShown;
        bool cameraOpen;
        const char* logLine;
    };
    // On Linux the camera opens without a grant, while on Android the grant decides between
    // opening it and showing the panel. The Linux row expects no particular log line, hence the
    // null.
    const Case cases[] = {
        {"Linux", false, false, true, nullptr},
        {"Android", true, false, true, "获取有权限开启相机FreshDisplay"},
        {"Android", false, true, false, "没有权限相机FreshDisplay"},
    };
    for (const Case& c : cases) {
        eng().device().platformName(c.platform);
        // All rows share one device and one manager, so the grant and the cameraOpen left by the
        // row before are undone first.
        eng().device().revokePermission(MainLogicManager::kCameraPermission);
        if (c.granted) eng().device().grantPermission(MainLogicManager::kCameraPermission);
        manager->cameraOpen = false;
        UIPermissionPanel* panel = makePanel();
        eng().runFrame();
        EXPECT_FALSE(panel->active()) << "hidden when created";
        panel->FreshDisplay();
        EXPECT_EQ(panel->active(), c.panelShown) << c.platform << c.granted;
        EXPECT_EQ(manager->cameraOpen, c.cameraOpen) << c.platform << c.granted;
        if (c.logLine) {
            EXPECT_TRUE(log_.contains(c.logLine));
        }
        if (!c.panelShown) continue;

        // The user asks through "Hint" and grants in the system dialog.
        eng().runFrame();
        tap("PermissionPanel/Hint");
        EXPECT_TRUE(log_.contains("请求相机权限"));
        EXPECT_FALSE(eng().device().requestedPermissions().empty());
        EXPECT_TRUE(panel->active()) << "still waiting for the answer";
        // The grant is set on the device and the panel is not told. It has to notice by itself in
        // the next frame, which is why the log line expected below ends in "Update" and not in
        // "FreshDisplay".
        eng().device().grantPermission(MainLogicManager::kCameraPermission);
        eng().runFrame();
        EXPECT_FALSE(panel->active()) << "hidden within one frame of the grant";
        EXPECT_TRUE(manager->cameraOpen);
        EXPECT_TRUE(log_.contains("获取有权限开启相机Update"));
    }
}

TEST_F(StartWindowsTest, TheDownloadProgressWindowHasItsOwnCanvasAndShowsThePercentage) {
    ASSERT_TRUE(launch());
    UILoadingProgress::FreshProgress(10);  // before any Open: nothing to do
    UILoadingProgress::Open();
    ASSERT_TRUE(UILoadingProgress::Instance);
    UILoadingProgress* first = UILoadingProgress::Instance.get();
    // The window hangs under a root with a canvas of its own. Its sorting order of 2 puts it in
    // front of canvases with a lower one.
    engine::Transform* root = first->transform().root();
    ASSERT_NE(root->sceneObject().getComponent<engine::Canvas>(), nullptr);
    EXPECT_EQ(root->sceneObject().getComponent<engine::Canvas>()->sortingOrder, 2);

    UILoadingProgress::FreshProgress(42);
    EXPECT_EQ(first->progressText->sceneObject().getComponent<engine::Text>()->text, "42%");
    EXPECT_FLOAT_EQ(first->progressImage->fillAmount, 0.42f);
    // Close only hides the window. The next Open shows the same object again, which the comparison
    // with first confirms.
    UILoadingProgress::Close();
    EXPECT_FALSE(first->active());
    UILoadingProgress::Open();
    EXPECT_EQ(UILoadingProgress::Instance.get(), first);
    EXPECT_TRUE(first->active());

    // Replacing the scene destroys the window and empties Instance, so first must not be used from
    // here on. Open then has to make a new window instead of showing the old one.
    SceneFrame::EnterSceneByName("EmptyScene");
    ASSERT_TRUE(pump([&] { return active() == "EmptyScene"; }));
    EXPECT_FALSE(UILoadingProgress::Instance) << "gone with the scene";
    UILoadingProgress::Open();
    EXPECT_TRUE(UILoadingProgress::Instance);
}

}  // namespace
