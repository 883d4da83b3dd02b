// The main window on the demo content, launched as a user launches it with a content server on
// loopback: the tabs and their looks, the links and the version, downloads one at a time with
// the entries' bars, a failed and an abandoned download, web entries, the banner carousel, the
// status bar, and entry progress.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/frame/MainFrame.h"
#include "app/frame/MainLogicManager.h"
#include "app/windows/BannerScroll.h"
#include "app/windows/UIDeviceOrientation.h"
#include "app/windows/UILoadingProgress.h"
#include "app/windows/UIMainMenu.h"
#include "app/windows/UIMainMenuContent.h"
#include "app/windows/UIMainWindow.h"
#include "app/windows/UIMenu.h"
#include "app/windows/UIStatusBar.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/UIMainManager.h"
#include "engine/core/Scene.h"
#include "engine/device/Device.h"
#include "engine/device/Settings.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"
#include "tests/app/MainSceneFixture.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::UINode;
using Com::Ostrel::OstrelClientFrame::UpdateState;
using Com::Ostrel::WebARLogicFrame::AppData;
using Com::Ostrel::WebARLogicFrame::MenuData;
using engine::LogLevel;

namespace apptest {
namespace {

// Drives the real app on the demo content that a loopback server hands out, by taps, injected
// pointers and device values, and then reads the nodes, the log and the static download and
// catalog state. SetUp builds the content, starts the engine and stops at the main window, keeping
// plain pointers to it and its menu for the tests. Downloads need real time and go through pump(),
// while animations and idle times are stepped with runFor(). The pointers hold only while that
// main scene is loaded. The last test needs no app and checks the progress arithmetic alone.
class MainWindowTest : public MainSceneTest {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        server_ = std::make_unique<testfixtures::NginxServer>(root_ / "server");
        // The packaged folder is emptied first, so that it holds nothing but what the build below
        // writes.
        fs::remove_all(root_ / "packaged");
        // The server has to run before the build, because its address is passed to the tool as the
        // place the content is downloaded from.
        auto r = testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " OSTREL_SOURCE_DIR
                                          "/content/demo --server " + (root_ / "server").string() + " --server-url " +
                                          server_->url() + " --packaged " + (root_ / "packaged").string() +
                                          " --packaged-files " OSTREL_SOURCE_DIR "/data/packaged");
        ASSERT_EQ(r.status, 0) << r.out;
        // The restart comes after the build, so that the engine starts on the finished folder, and
        // the consent is stored before the first scene loads, since the start depends on it.
        restartEngine();
        eng().settings().setInt("data", 1);  // consent given earlier
        ASSERT_TRUE(eng().loadFirstScene());
        // Waiting for the instance alone would not do: the tests read the canvas straight away, so
        // it must be set as well.
        ASSERT_TRUE(pump([] { return UIMainWindow::instance && UIMainWindow::instance->MainPanelCanvas; }));
        eng().runFrames(3);
        // A plain pointer, which does not keep the window alive. After a change of scene it serves
        // only for comparing addresses.
        window = UIMainWindow::instance.get();
        menu = window->sceneObject().getComponent<UIMainMenu>();
        ASSERT_NE(menu, nullptr);
        // The tests pick entries by index, so a menu with missing entries has to stop them here.
        ASSERT_EQ(menu->uIMainMenuContents.size(), demoMenus());
    }
    // The number of menus of the demo content.
    static std::size_t demoMenus() {
        // The count is taken from the source XML, not from the running catalog, so that an entry
        // the app drops is noticed.
        std::ifstream in(OSTREL_SOURCE_DIR "/content/demo/NormalRes/xml/menu.xml");
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Com::Ostrel::OstrelClientFrame::XMLHandle::givexmlfortableStringID(xml, "id").size();
    }
    void TearDown() override {
        // The base is torn down while the server still runs. One test has already reset the server
        // by then, and resetting an empty pointer does nothing.
        MainSceneTest::TearDown();
        server_.reset();
    }
    // Frames with a short real pause for workers and the server (about 20 s at the most).
    bool pump(const std::function<bool()>& done) {
        // The result tells whether the condition was met before the limit ran out, which is why
        // callers assert it.
        return EngineTest::pump(done, 20000, std::chrono::microseconds(200));
    }
    // Counts from 0, while the node names and the catalog's ids count from 1: entry(0) is
    // UIMenuContent1 and MenuDataDic.at(1). The index is not checked.
    UIMainMenuContent* entry(int i) { return menu->uIMainMenuContents[static_cast<std::size_t>(i)].get(); }
    // A null reference counts as hidden, so a check that something is not shown also passes when
    // the node is missing.
    static bool shows(const engine::Ref<UINode>& n) { return n && n->sceneObject().activeSelf(); }
    // The node must exist and carry a Text; neither is checked before use.
    static std::string text(UINode* n) { return n->sceneObject().getComponent<engine::Text>()->text; }

    std::unique_ptr<testfixtures::NginxServer> server_;
    UIMainWindow* window = nullptr;
    UIMainMenu* menu = nullptr;
};

TEST_F(MainWindowTest, TabsSwitchPanelsAndLooksTheLinksOpenAndTheVersionShows) {
    // Home first: the home tab selected (not clickable, its selected look), the panel on top.
    EXPECT_FALSE(window->LoadingBG->activeSelf()) << "the cover faded out";
    EXPECT_FALSE(window->ScanButton->sceneObject().activeSelf());
    EXPECT_EQ(window->BottomBG->rectTransform()->sizeDelta, glm::vec2(713, 274));
    EXPECT_FALSE(window->MainButton->UIbtn()->mouseEnabled());
    EXPECT_TRUE(window->MainButton->transform().getChild(0)->sceneObject().activeSelf());
    EXPECT_TRUE(window->PersonalButton->UIbtn()->mouseEnabled());
    EXPECT_EQ(window->MainPanelCanvas->alpha, 1.0f);
    EXPECT_FALSE(window->PersonalPanel->activeSelf());
    EXPECT_EQ(window->versionNumber->text, "V" + eng().device().appVersion());

    tap("BottomBG/PersonalButton");
    EXPECT_TRUE(window->PersonalPanel->activeSelf());
    // The two panels are hidden in different ways: the personal one is deactivated, the home one
    // stays active at alpha 0. It must also stop blocking raycasts, or the invisible panel could
    // still catch taps.
    EXPECT_EQ(window->MainPanelCanvas->alpha, 0.0f);
    EXPECT_FALSE(window->MainPanelCanvas->blocksRaycasts);
    EXPECT_FALSE(window->PersonalButton->UIbtn()->mouseEnabled());
    // Read right after the tap, because the pop is an animation and the scale is back at 1 half a
    // second later.
    const float popped = window->PersonalButton->transform().localScale().x;
    EXPECT_GT(popped, 1.0f) << "the selected tab pops";
    eng().runFor(0.5);
    EXPECT_NEAR(window->PersonalButton->transform().localScale().x, 1.0f, 1e-4);
    tap("BottomBG/PersonalButton");  // selected: the second tap does nothing
    // Checked with no time in between: a new pop would show as a scale above 1, as it did after
    // the first tap.
    EXPECT_NEAR(window->PersonalButton->transform().localScale().x, 1.0f, 1e-4);

    tap("PersonalPanel/ContentBG/PrivacyAgreement");
    tap("官网地址内容/Image");
    // The whole list is compared, so a link opened twice or in the wrong order fails too.
    EXPECT_EQ(eng().device().openedUrls(),
              (std::vector<std::string>{"https://ostrel.example/privacy.html", "https://ostrel.example/"}));
    EXPECT_TRUE(log_.contains("跳转隐私政策页面"));
    EXPECT_TRUE(log_.contains("跳转官网页面"));

    // Scanning: both tabs dimmed, the bar's background gone; then both give the scan up again.
    window->ScanClickEvent();
    // The handler was called directly because the scan button is inactive here, as checked at the
    // start. The manager it leaves behind is dereferenced below, hence the assertion.
    ASSERT_TRUE(MainLogicManager::instance);
    EXPECT_FALSE(window->BottomBG->enabled());
    EXPECT_FALSE(window->PersonalPanel->activeSelf());
    EXPECT_EQ(window->MainPanelCanvas->alpha, 0.0f);
    EXPECT_TRUE(window->MainButton->UIbtn()->mouseEnabled()) << "given back by the main logic";
    EXPECT_FALSE(window->MainButton->transform().getChild(0)->sceneObject().activeSelf());
    ASSERT_TRUE(MainLogicManager::instance->cameraDevice);
    EXPECT_TRUE(MainLogicManager::instance->cameraDevice->isOpen());
    tap("BottomBG/MainButton");
    EXPECT_EQ(window->MainPanelCanvas->alpha, 1.0f);
    EXPECT_TRUE(window->MainPanelCanvas->blocksRaycasts);
    EXPECT_TRUE(window->BottomBG->enabled());
    EXPECT_FALSE(MainLogicManager::instance->cameraDevice->isOpen()) << "the camera closes";
    // Leaving the scan deactivates the manager but does not destroy it, so its instance can still
    // be read here.
    EXPECT_FALSE(MainLogicManager::instance->active());
}

// Both downloads are requested before the first is through. The shared flag AppData::isDownLoading
// lets one run while the other waits with an empty bar, and the recorded bar changes prove the
// order afterwards.
TEST_F(MainWindowTest, DownloadsRunOneAtATimeEachWithItsOwnBarThenTheEntryOffersScanning) {
    UIMainMenuContent* animals = entry(0);
    UIMainMenuContent* seasons = entry(1);
    EXPECT_TRUE(shows(animals->downloadHint));
    EXPECT_EQ(text(animals->sceneObject().getComponent<UINode>()->operator[]("Name")), "动物卡片");
    std::vector<std::pair<std::string, float>> bars;
    // Records each change as menu name and value, in the order raised. It is added before the
    // first tap so that no early change is lost.
    UIMainMenuContent::BarChanged.add([&](const std::string& m, float f) { bars.emplace_back(m, f); });

    tap("UIMenuContent1/DownLoad/DownLoadButton");
    tap("UIMenuContent2/DownLoad/DownLoadButton");
    EXPECT_TRUE(AppData::isDownLoading);
    EXPECT_TRUE(shows(seasons->DownloadProgress)) << "the second shows its bar";
    EXPECT_EQ(seasons->DownloadProgressImage->fillAmount, 0.0f) << "and waits at 0";
    EXPECT_FALSE(shows(seasons->downloadHint));

    ASSERT_TRUE(pump([&] { return shows(animals->jumpHint) && shows(seasons->jumpHint); }));
    EXPECT_FALSE(AppData::isDownLoading);
    EXPECT_FALSE(AppData::isResLoading);
    EXPECT_TRUE(MenuData::MenuDataDic.at(1)->isLoadOver);
    EXPECT_EQ(MenuData::MenuDataDic.at(2)->updateState(), UpdateState::Normal);
    EXPECT_TRUE(fs::exists(root_ / "writable/target/tiger.png"));
    EXPECT_TRUE(Com::Ostrel::WebARLogicFrame::DisplayInfo::NowDisplayInfoDic.contains("spring"))
        << "the second product's targets joined the catalog";
    // The seasons' bar moved only once the animals' download was through.
    std::size_t lastAnimal = 0, firstSeasonMove = bars.size();
    // Zero values are skipped, since the waiting bar is set to 0 early. With animals 0.5 and 1 at
    // places 1 and 2, then seasons 0 and 0.4 at places 3 and 4, the result is 2 and 4, which
    // passes. The size of the list stands for "seasons never moved", and an empty list fails
    // because 0 is not below 0.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (bars[i].first == "动物卡片" && bars[i].second > 0) lastAnimal = i;
        if (bars[i].first == "四季卡片" && bars[i].second > 0 && firstSeasonMove == bars.size()) firstSeasonMove = i;
    }
    EXPECT_LT(lastAnimal, firstSeasonMove);
    EXPECT_TRUE(log_.contains("++++++"));

    // Jump: scanning starts, with the downloaded targets.
    tap("UIMenuContent1/Jump/JumpButton");
    EXPECT_TRUE(log_.contains("打开扫描界面"));
    ASSERT_TRUE(MainLogicManager::instance);
    // Only the animals' jump was tapped, yet the seasons' target must be tracked as well: scanning
    // covers what has been downloaded, not just the entry it was started from.
    EXPECT_NE(MainLogicManager::instance->ostrelARTracker->anchor("tiger"), nullptr);
    EXPECT_NE(MainLogicManager::instance->ostrelARTracker->anchor("spring"), nullptr);
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

// Three ways for a download to end early: the server is gone, the running entry is stopped, or an
// entry still waiting for its turn is stopped. In each the entry must offer its download again,
// and the shared flag must be cleared only by the entry that holds it.
TEST_F(MainWindowTest, AFailedOrAbandonedDownloadGivesTheEntryItsActionBack) {
    UIMainMenuContent* animals = entry(0);
    server_.reset();  // the content server goes away
    tap("UIMenuContent1/DownLoad/DownLoadButton");
    ASSERT_TRUE(pump([&] { return !AppData::isDownLoading; }));
    // The flag may drop before the entry has refreshed its nodes, so it gets two more frames.
    eng().runFrames(2);
    EXPECT_TRUE(shows(animals->downloadHint));
    EXPECT_FALSE(shows(animals->DownloadProgress));
    EXPECT_FALSE(animals->busy());
    EXPECT_TRUE(log_.contains(LogLevel::Error, "could not be downloaded"));

    // A download whose entry stops while it runs gives the flag back, and the entry its action
    // once it is back.
    tap("UIMenuContent2/DownLoad/DownLoadButton");
    UIMainMenuContent* seasons = entry(1);
    // There is no pump before this check: the server is still gone, and with more time the
    // download would fail by itself instead of being abandoned.
    EXPECT_TRUE(AppData::isDownLoading);
    seasons->active(false);
    // The flag has to be free as soon as the entry is deactivated, with no frame in between. If it
    // stayed set, no other entry could start its download.
    EXPECT_FALSE(AppData::isDownLoading);
    seasons->active(true);
    EXPECT_TRUE(shows(seasons->downloadHint));
    EXPECT_FALSE(shows(seasons->DownloadProgress));
    // ... and a waiting one holds nothing.
    AppData::isDownLoading = true;  // another download runs
    tap("UIMenuContent1/DownLoad/DownLoadButton");
    animals->active(false);
    // The waiting entry does not own the flag. If stopping it cleared the flag, another download
    // could start beside the one that is running.
    EXPECT_TRUE(AppData::isDownLoading);
    // Set by hand above, so no real download will clear it. It is static and would otherwise hold
    // up whatever follows.
    AppData::isDownLoading = false;
    animals->active(true);
    EXPECT_TRUE(shows(animals->downloadHint));

    // The bar of three packs with the second at half its one item: half way.
    animals->FreshIndex(3, 1);
    // FreshIndex takes the pack's index from 0, so 1 is the second of three. One pack done plus
    // 0.5 of the only item gives (1 + 0.5) / 3 = 0.5, shown as 50%.
    animals->FreshDownloadProgress("{0}%", 1, 1, 0.5f);
    EXPECT_FLOAT_EQ(animals->currentProgress, 0.5f);
    EXPECT_FLOAT_EQ(animals->DownloadProgressImage->fillAmount, 0.5f);
    EXPECT_EQ(text(animals->DownloadProgressText.get()), "50%");
    // The logged figures are item 1 of 1, its progress 0.5, then pack 2 of 3; the pack number is
    // written counting from 1.
    EXPECT_TRUE(log_.contains("1++++++1++++++++0.5+++++++2+++++++3"));
}

// Installed state and loaded state are separate: the entry offers its jump because the state says
// Normal, and the missing pack is noticed only when the jump tries to load it.
TEST_F(MainWindowTest, ALoadForScanningThatFailsClosesTheProgressWindowAndGivesTheJumpBack) {
    // The seasons read as installed, but their pack is not there.
    states({{"NormalRes", UpdateState::Normal}, {"AnimalCard", UpdateState::UnLoad}, {"SeasonCard", UpdateState::Normal}});
    UIMainMenuContent* seasons = entry(1);
    // The entry has already drawn its earlier state, so it must refresh before the jump appears.
    seasons->FreshState();
    ASSERT_TRUE(shows(seasons->jumpHint));
    tap("UIMenuContent2/Jump/JumpButton");
    ASSERT_TRUE(UILoadingProgress::Instance);
    // Both conditions are awaited, since the load can be over before the entry has finished with
    // it.
    ASSERT_TRUE(pump([&] { return !AppData::isResLoading && !seasons->busy(); }));
    eng().runFrame();
    EXPECT_TRUE(shows(seasons->jumpHint));
    EXPECT_FALSE(shows(seasons->DownloadProgress));
    EXPECT_FALSE(MenuData::MenuDataDic.at(2)->isLoadOver);
    EXPECT_FALSE(UILoadingProgress::Instance->active()) << "the progress window goes";
    // The main logic manager must not exist at all, which shows that scanning starts only after a
    // successful load.
    EXPECT_FALSE(MainLogicManager::instance) << "no scanning";
    EXPECT_TRUE(log_.contains(LogLevel::Error, "could not be loaded"));
}

TEST_F(MainWindowTest, AWebEntryOpensItsLinkAndIsHiddenWhereWebLinksAreNotAllowed) {
    UIMainMenuContent* web = entry(2);
    EXPECT_TRUE(web->isWeb);
    EXPECT_TRUE(shows(web->jumpHint));
    EXPECT_EQ(text((*web)["Jump/JumpButton/Text"]), "打开网页");
    // The third entry lies below the visible part of the list and could not be tapped there. The
    // frame that follows lets the new position take effect.
    menu->baseMap->y(menu->baseMap->y() + 700);  // scrolled down to it
    eng().runFrame();
    tap("UIMenuContent3/Jump/JumpButton");
    EXPECT_EQ(eng().device().openedUrls(), (std::vector<std::string>{"https://ostrel.example/more.html"}));
    EXPECT_TRUE(log_.contains("跳转链接页面https://ostrel.example/more.html"));
    web->InitialLoad();  // a web entry downloads nothing
    EXPECT_FALSE(AppData::isDownLoading);

    // Set before the scene is entered again, because the new menu reads it while building its
    // entries.
    MainFrame::instance->isVivo = true;
    Com::Ostrel::WebARLogicFrame::SceneFrame::EnterSceneByName("MainScene");
    // The old window can still be the instance for some frames, so the wait is for a different
    // address. From here on the fixture's window and menu belong to the scene that was left and
    // must not be used.
    ASSERT_TRUE(pump([&] { return UIMainWindow::instance && UIMainWindow::instance.get() != window; }));
    auto* again = UIMainWindow::instance->sceneObject().getComponent<UIMainMenu>();
    // The web entry is hidden, not left out, so the count and the indices of the other entries
    // stay the same.
    ASSERT_EQ(again->uIMainMenuContents.size(), demoMenus());
    EXPECT_FALSE(again->uIMainMenuContents[2]->sceneObject().activeSelf());
    EXPECT_TRUE(again->uIMainMenuContents[1]->sceneObject().activeSelf());
}

TEST_F(MainWindowTest, TheBannerSpringsBackFromAShortSwipeAndTurnsOnALongOneOrAfterFourIdleSeconds) {
    BannerScroll* banner = menu->bannerScroll.get();
    ASSERT_NE(banner, nullptr);
    // Turning the carousel moves a child from one end to the other, so the joined names show its
    // position: "1234" becomes "2341" after one step forward.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < banner->sceneObject().childCount(); ++i) s += banner->sceneObject().childAt(i)->name();
        return s;
    };
    // Index of the first toggle that is on, or -1 when none is.
    auto dot = [&] {
        for (std::size_t i = 0; i < banner->CircleToggle.size(); ++i) {
            if (banner->CircleToggle[i]->isOn()) return static_cast<int>(i);
        }
        return -1;
    };
    ASSERT_EQ(order(), "1234");
    EXPECT_EQ(dot(), 0);
    // The highlighted banner is the second child, at full size, while the dot follows the first
    // child: in order "1234" banner "2" is large and dot 0, that of "1", is on.
    EXPECT_EQ(banner->sceneObject().childAt(1)->transform().localScale().x, 1.0f);
    EXPECT_EQ(banner->sceneObject().childAt(0)->transform().localScale().x, 0.8f);
    const glm::vec2 centre = centreOf(find("Banner/Viewport"));
    // A drag in four equal moves with a frame for each, so that the carousel sees it travel: -80
    // gives -20, -40, -60 and -80, then the release at -80.
    auto swipe = [&](float dx) {
        eng().input().injectPointer(engine::PointerAction::Down, centre);
        eng().runFrame();
        for (int k = 1; k <= 4; ++k) {
            eng().input().injectPointer(engine::PointerAction::Move, centre + glm::vec2(dx * k / 4.0f, 0));
            eng().runFrame();
        }
        eng().input().injectPointer(engine::PointerAction::Up, centre + glm::vec2(dx, 0));
        eng().runFrame();
    };
    const float x0 = banner->sceneObject().childAt(0)->rectTransform()->anchoredPosition.x;

    // 80 pixels spring back and 200 turn, so the limit lies between them; the test does not pin it
    // down further.
    swipe(-80);
    EXPECT_TRUE(log_.contains("弹回"));
    eng().runFor(0.6);
    EXPECT_EQ(order(), "1234") << "nothing advanced";
    EXPECT_NEAR(banner->sceneObject().childAt(0)->rectTransform()->anchoredPosition.x, x0, 0.01);
    EXPECT_TRUE(banner->CanScroll);

    swipe(-200);
    eng().runFor(0.4);
    EXPECT_EQ(order(), "2341");
    EXPECT_EQ(dot(), 1);
    EXPECT_NEAR(banner->sceneObject().childAt(1)->transform().localScale().x, 1.0f, 1e-4) << "\"3\" is highlighted";
    swipe(200);
    eng().runFor(0.4);
    EXPECT_EQ(order(), "1234");
    EXPECT_EQ(dot(), 0);

    // No touch for four seconds: one step, and the dot follows.
    eng().runFor(3.5);
    // 0.4 s after the last swipe and 3.5 s here make 3.9 s, just short of four. The next 1.2 s
    // bring it to about 5.1 s, enough for one step but not for two.
    EXPECT_EQ(order(), "1234");
    eng().runFor(1.2);
    EXPECT_EQ(order(), "2341");
    EXPECT_EQ(dot(), 1);
    EXPECT_TRUE(banner->isLoopScroll);
    EXPECT_EQ(banner->dotFor("4"), 3);
    // A name counts only if the whole of it is a number from 1 to the number of dots. Zero, one
    // too many, trailing letters and a number too large for an integer all give -1, without
    // throwing.
    for (const char* bad : {"0", "5", "x", "", "-1", "2a", "99999999999999999999"}) EXPECT_EQ(banner->dotFor(bad), -1) << bad;

    // Fewer banners than the carousel expects, and banners named by no dot: it turns what it
    // has and never reaches past the end.
    eng().runFor(0.6);
    // The order is "2341" here, so "1" is renamed and "4" and "3" go, leaving "2" and the renamed
    // one. The higher index is destroyed first, because removing a child shifts those behind it.
    banner->sceneObject().childAt(3)->name("not a number");
    engine::destroy(banner->sceneObject().childAt(2));
    engine::destroy(banner->sceneObject().childAt(1));
    ASSERT_EQ(banner->sceneObject().childCount(), 2);
    // Long enough for the four idle seconds and the turn after them, but too short for a second
    // turn.
    eng().runFor(4.6);
    EXPECT_EQ(order(), "not a number2") << "turned by one";
    EXPECT_EQ(dot(), 1) << "a name of no dot leaves the dot as it was";
    engine::destroy(banner->sceneObject().childAt(0));
    eng().runFor(4.6);
    engine::destroy(banner->sceneObject().childAt(0));
    eng().runFor(4.6);
    // With no banner left, a swipe must still run through and leave the carousel ready for input.
    swipe(-200);
    eng().runFor(0.6);
    EXPECT_EQ(banner->sceneObject().childCount(), 0);
    EXPECT_TRUE(banner->CanScroll);
}

TEST_F(MainWindowTest, TheStatusBarShowsTimeBatteryAndNetwork) {
    UIStatusBar* bar = find("StatusBar")->getComponent<UIStatusBar>();
    ASSERT_NE(bar, nullptr);
    eng().device().clock([] { return std::chrono::system_clock::from_time_t(0) + std::chrono::hours(9); });
    eng().device().batteryLevel(0.427f);
    eng().device().internetReachability(engine::NetworkReachability::ViaCarrierDataNetwork);
    eng().runFor(1.1);
    // The percentage is cut, not rounded: 0.427 gives 42.7 and shows as 42%.
    EXPECT_EQ(text(bar->batteryText.get()), "42%");
    // Compared with the helper's own result and a length of five, as in "09:00", so that the test
    // does not depend on a fixed hour.
    EXPECT_EQ(text(bar->TimeText.get()), UIStatusBar::shortTime());
    EXPECT_EQ(UIStatusBar::shortTime().size(), 5u);
    EXPECT_TRUE(bar->data->sceneObject().activeSelf());
    EXPECT_FALSE(bar->wifi->sceneObject().activeSelf());
    eng().device().batteryLevel(-1);
    eng().device().internetReachability(engine::NetworkReachability::NotReachable);
    eng().runFor(1.1);
    // A negative level means that the battery is unknown, and the bar then shows it as full.
    EXPECT_EQ(text(bar->batteryText.get()), "100%");
    EXPECT_FALSE(bar->data->sceneObject().activeSelf());
    EXPECT_FALSE(bar->wifi->sceneObject().activeSelf());
}

TEST_F(MainWindowTest, TheOrientationHintHidesItselfAndTheStartSceneMenuListsStates) {
    // The main scene may not have made a UI manager yet, so one is created if needed.
    auto* manager = Com::Ostrel::OstrelClientFrame::UIMainManager::Instance.get();
    if (!manager) {
        Com::Ostrel::OstrelClientFrame::UIMainManager::InitManager(nullptr);
        manager = Com::Ostrel::OstrelClientFrame::UIMainManager::Instance.get();
    }
    ASSERT_NE(manager, nullptr);
    auto* list = manager->openlistUI<Com::Ostrel::OstrelClientFrame::UINode>("UIMenu", "", "NormalStage");
    ASSERT_NE(list, nullptr);
    // This local variable hides the fixture's window: below, it is the start scene's menu list,
    // not the main window.
    auto* window = list->sceneObject().getComponent<UIMenu>();
    ASSERT_NE(window, nullptr) << "the template brings its window class";
    eng().runFrame();
    std::vector<std::string> labels;
    // Inactive cards are skipped, and the labels are copied now because the states change further
    // down.
    for (auto* card : window->MenuScrollArea->cardList) {
        if (card->active()) labels.push_back(text((*card)["Text"]));
    }
    UIDeviceOrientation::Open();
    ASSERT_TRUE(find("UIDeviceOrientation"));
    // One second in, the hint must still be there; 1.1 s more make 2.1 s, just past its two
    // seconds.
    eng().runFor(1.0);
    EXPECT_TRUE(find("UIDeviceOrientation"));
    eng().runFor(1.1);
    EXPECT_FALSE(find("UIDeviceOrientation")) << "gone after two seconds";
    UIDeviceOrientation::Open();
    eng().runFrame();
    // The second hint is only a frame old, so it is the orientation that closes it and not the
    // time.
    eng().device().orientation(engine::ScreenOrientation::LandscapeLeft);
    eng().runFrame();
    EXPECT_FALSE(find("UIDeviceOrientation")) << "at once in landscape";

    // The web link has no content groups: no resource pack either.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
              (std::vector<std::string>{"动物卡片(UnLoad)", "四季卡片(UnLoad)", "更多好玩的(None)"}));
    for (std::size_t i = 3; i < labels.size(); ++i) EXPECT_NE(labels[i].find("(UnLoad)"), std::string::npos) << labels[i];
    window->SelectMenuHandle(MenuData::MenuDataDic.at(3));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "错误：无效资源包"));
    states({{"NormalRes", UpdateState::Normal}, {"AnimalCard", UpdateState::Normal}, {"SeasonCard", UpdateState::UnLoad}});
    // The cards keep their text when the states change, so the list has to be refreshed before it
    // is read.
    window->FreshDisplay();
    EXPECT_EQ(text((*window->MenuScrollArea->cardList[0])["Text"]), "动物卡片(Normal)");
    window->SelectMenuHandle(MenuData::MenuDataDic.at(1));
    EXPECT_TRUE(log_.contains("资源包正常，进入Main"));
}

// Checks the bar's arithmetic without the app, including counts of zero, values out of range and a
// progress that is not a number.
TEST(EntryProgressTest, PacksDoneCountsItemsAndPacksWithinZeroToOne) {
    // The ordinary rows fit ((index - 1) + (count - 1 + progress) / all) / packs, held within 0 to
    // 1: item 2 of 4 at half gives 1.5 / 4 = 0.375, and item 0 of 3 would be negative and gives 0.
    // NaN needs its own care, as its comparisons are false and a plain clamp can let it through.
    struct Case {
        int count, all;
        float progress;
        int index, packs;
        float expected;
    } cases[] = {
        {1, 1, 0.5f, 2, 3, 0.5f},    // three packs, the second at 50 % of its one item
        {2, 4, 0.5f, 1, 1, 0.375f},  // item 2 of 4 half done
        {0, 3, 0.0f, 1, 1, 0.0f},    // before the first item
        {3, 3, 1.0f, 3, 3, 1.0f},
        {1, 0, 0.5f, 1, 1, 0.0f},    // no items: nothing counted, no division by zero
        {1, 1, 0.5f, 1, 0, 0.0f},    // no packs
        {9, 1, 1.0f, 5, 2, 1.0f},    // beyond the end: at most 1
        {1, 1, -3.0f, 1, 1, 0.0f},
        {1, 1, std::numeric_limits<float>::quiet_NaN(), 1, 1, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(UIMainMenuContent::packsDone(c.count, c.all, c.progress, c.index, c.packs), c.expected)
            << c.count << "/" << c.all << " " << c.progress << " pack " << c.index << "/" << c.packs;
    }
}

}  // namespace
}  // namespace apptest
