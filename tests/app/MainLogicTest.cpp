// The main logic manager: the scan canvas and overlay, camera and tracker made once, one
// content manager per ready content group (also for content downloaded between scans), the
// reset of tracking from the back button, the camera switch, stopping scanning, and scanning
// in a scene without the main window.
#include <gtest/gtest.h>

#include "logicframe/audio/AudioAnimatorController.h"

#include "app/frame/MainLogicManager.h"
#include "app/windows/UIPermissionPanel.h"
#include "app/windows/UIScan.h"
#include "clientframe/ui/UIMainManager.h"
#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"
#include "tests/app/MainSceneFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::OstrelClientFrame::UpdateState;
using Com::Ostrel::WebARLogicFrame::MenuData;
using engine::LogLevel;

namespace apptest {
namespace {

// Drives the main logic manager on a small catalog of three menus and three content groups, where
// a group gets its content manager only if its menu is loaded and its state allows it.
// CreateContentManager starts or resumes scanning and CloseContentManager stops it, both acting on
// the same manager, tracker and session. Recognition comes back about a second after a scan start
// or a back press, so the tests step engine time to either side of that delay. The overlay's
// handlers and the AR session are shared static objects reached from several places.
class MainLogicTest : public MainSceneTest {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        // Menu 2 shares the animal group with menu 1; menu 3's content is not downloaded.
        table("menu", R"(<info id="1" name="Animals" groupids="1"/><info id="2" name="Both" groupids="1,2"/>
                         <info id="3" name="Other" groupids="3"/>)");
        table("contentgroup", R"(<info id="1" name="AnimalCard" logicScene="AnimalManager"/>
                                 <info id="2" name="SeasonCard" logicScene="SeasonManager"/>
                                 <info id="3" name="OtherCard" logicScene="OtherManager"/>)");
        table("displayinfo_animalcard", R"(<info id="101" group="1" name="tiger" targetfile="png" type="image"/>)");
        // The catalog is built from the tables, so all of them have to be supplied before this
        // call.
        buildCatalog();
        // Together with the flags below this leaves one usable group: group 1 is ready and its
        // menu loaded, group 2 is ready but menu 2 is not loaded, and group 3 has a loaded menu
        // but no downloaded content.
        states({{"AnimalCard", UpdateState::Normal}, {"SeasonCard", UpdateState::Normal}, {"OtherCard", UpdateState::UnLoad}});
        MenuData::MenuDataDic.at(1)->isLoadOver = true;
        MenuData::MenuDataDic.at(3)->isLoadOver = true;
        // The node belongs to the scene; this pointer only refers to it.
        manager = GameNode::CreateGameNode<MainLogicManager>("MainLogicManager");
        manager->Init();
    }
    // Counts direct children by adding the comparison, which is 1 for a matching name and 0
    // otherwise; deeper descendants are not searched.
    int children(const std::string& name) const {
        int n = 0;
        for (int i = 0; i < manager->sceneObject().childCount(); ++i) n += manager->sceneObject().childAt(i)->name() == name;
        return n;
    }
    engine::ar::ArSession* session() { return engine::ar::ArSystem::current().session(); }
    // The tracker is tested first, so the session is not touched before scanning has created it.
    // Both image and object tracking must be on.
    bool tracking() {
        return manager->ostrelARTracker && session()->imageTracker()->isOn() && session()->objectTracker()->isOn();
    }

    MainLogicManager* manager = nullptr;
};

TEST_F(MainLogicTest, OneContentManagerPerReadyGroupAndDownloadsBetweenScansJoinTheNextScan) {
    ASSERT_TRUE(Com::Ostrel::OstrelClientFrame::UIMainManager::Instance);
    EXPECT_EQ(Com::Ostrel::OstrelClientFrame::UIMainManager::Instance->transform().parent(), &manager->transform());
    ASSERT_TRUE(manager->uIScan);
    EXPECT_EQ(manager->uIScan.get(), UIScan::Instance.get());
    ASSERT_TRUE(manager->uIPermissionPanel);
    ASSERT_TRUE(Com::Ostrel::WebARLogicFrame::AudioAnimatorController::Instance) << "the audio controller sits on the manager";
    EXPECT_EQ(&Com::Ostrel::WebARLogicFrame::AudioAnimatorController::Instance->sceneObject(), &manager->sceneObject());

    // The first call also creates the camera and the tracker, which is why they are checked only
    // after it.
    manager->CreateContentManager();
    EXPECT_EQ(manager->contentManagers, (std::vector<std::string>{"AnimalManager"}));
    EXPECT_EQ(children("AnimalManager"), 1);
    EXPECT_EQ(children("SeasonManager"), 0) << "menu 2 is not loaded yet";
    EXPECT_EQ(children("OtherManager"), 0) << "menu 3 still needs its download";
    ASSERT_TRUE(manager->ostrelARCamera);
    ASSERT_TRUE(manager->cameraDevice);
    EXPECT_TRUE(manager->cameraDevice->isOpen()) << "the permission panel opens it off Android";
    // This address is kept to show later that the anchor, and with it the tracker, was reused
    // rather than rebuilt.
    auto* tiger = manager->ostrelARTracker->anchor("tiger");
    ASSERT_NE(tiger, nullptr);

    // Home, then menu 2's content arrives with a new target, then scanning again.
    MainLogicManager::CloseContentManager();
    // Closing hides the manager but keeps its children, so the next scan can build on them.
    EXPECT_FALSE(manager->active());
    MenuData::MenuDataDic.at(2)->isLoadOver = true;
    table("displayinfo_seasoncard", R"(<info id="201" group="2" name="spring" targetfile="png" type="image"/>)");
    // The tables are read again before the display entries are rebuilt from them; in the other
    // order the new target would be missed.
    Com::Ostrel::WebARLogicFrame::TableData::Instance().initTableData();
    Com::Ostrel::WebARLogicFrame::DisplayInfo::InitDisplayInfo();
    manager->CreateContentManager();
    EXPECT_TRUE(manager->active());
    // Menu 2 lists groups 1 and 2, so group 1 is met twice; the list of names already made keeps
    // it from being added again, and new names go to the end.
    EXPECT_EQ(manager->contentManagers, (std::vector<std::string>{"AnimalManager", "SeasonManager"}));
    EXPECT_EQ(children("AnimalManager"), 1) << "the shared group's manager is made once";
    EXPECT_EQ(children("SeasonManager"), 1);
    EXPECT_EQ(manager->ostrelARTracker->anchor("tiger"), tiger) << "the same tracker, initialised again";
    EXPECT_NE(manager->ostrelARTracker->anchor("spring"), nullptr);
    EXPECT_EQ(engine::ar::ArSystem::current().sessions().size(), 1u);

    // A template that is not there is recorded as done, told once.
    states({{"AnimalCard", UpdateState::Normal}, {"SeasonCard", UpdateState::Update}, {"OtherCard", UpdateState::Normal}});
    manager->CreateContentManager();
    manager->CreateContentManager();
    // The name is recorded although nothing was created, so the second call skips it and the
    // message is logged once.
    EXPECT_EQ(manager->contentManagers.back(), "OtherManager");
    EXPECT_EQ(log_.count("\"OtherManager\" is not there"), 1u);
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

TEST_F(MainLogicTest, TheBackButtonStopsTrackingAndStartsItASecondLater) {
    manager->CreateContentManager();
    EXPECT_FALSE(tracking()) << "every scan start resets recognition";
    // 1.1 s takes the test just past the one second delay.
    eng().runFor(1.1);
    EXPECT_TRUE(tracking());

    int backs = 0;
    UIScan::clickARButtonHandle.add([&] { ++backs; });
    UIScan::FreshList(false, false);  // a model shows: the back button and the hint
    eng().runFrame();
    tap("UIScan/backButton");
    EXPECT_EQ(backs, 1);
    // The press hides the button and the hint at once and switches tracking off in the same step.
    EXPECT_FALSE(UIScan::Instance->backButton->active());
    EXPECT_FALSE(UIScan::Instance->ScanHintUI->active());
    EXPECT_FALSE(tracking());
    // 0.9 s is still inside the delay; the further 0.2 s make 1.1 s and cross it.
    eng().runFor(0.9);
    EXPECT_FALSE(tracking());
    eng().runFor(0.2);
    EXPECT_TRUE(tracking());

    // A second press within the second starts the wait afresh.
    UIScan::clickARButtonHandle();
    eng().runFor(0.6);
    UIScan::clickARButtonHandle();
    // 1.2 s after the first press but only 0.6 s after the second: tracking would be on already if
    // the first wait were still running. Another 0.5 s make 1.1 s from the second press.
    eng().runFor(0.6);
    EXPECT_FALSE(tracking());
    eng().runFor(0.5);
    EXPECT_TRUE(tracking());
}

TEST_F(MainLogicTest, StoppingScanningClosesTheCameraAndAFoundTargetOpensNothing) {
    manager->CreateContentManager();
    eng().runFor(1.1);
    std::vector<std::string> found;
    manager->ostrelARTracker->BinderOnImageFound([&](const std::string& n) { found.push_back(n); });

    MainLogicManager::CloseContentManager();
    EXPECT_FALSE(manager->cameraDevice->isOpen());
    EXPECT_FALSE(manager->cameraOpen);
    // The target enters the view while scanning is stopped. The 2 s that follow are longer than
    // the restart delay, so a wait left over from the earlier scan would show up here.
    ASSERT_TRUE(session()->scripted().found("tiger"));
    eng().runFor(2.0);
    EXPECT_TRUE(found.empty()) << "the home tab shows no product";

    manager->CreateContentManager();
    EXPECT_TRUE(manager->cameraDevice->isOpen());
    // The camera is open again at once, but recognition still waits: nothing at 0.5 s, then the
    // target at 1.1 s. It is reported without a second call to found, and exactly once.
    eng().runFor(0.5);
    EXPECT_TRUE(found.empty());
    eng().runFor(0.6);
    EXPECT_EQ(found, (std::vector<std::string>{"tiger"})) << "still in view once tracking is back";
}

TEST_F(MainLogicTest, OverturningTheCameraTwiceReturnsToTheBackCamera) {
    manager->OverturnCamera();  // no camera yet: only the first line
    EXPECT_EQ(log_.count("点击切换相机"), 1u);
    EXPECT_FALSE(log_.contains("切换前置相机"));
    manager->CreateContentManager();
    using engine::ar::CameraFacing;
    EXPECT_EQ(manager->cameraDevice->cameraType, CameraFacing::Back);
    manager->OverturnCamera();
    // The facing is toggled from the device's current one, so an even number of calls ends where
    // it began.
    EXPECT_EQ(manager->cameraDevice->cameraType, CameraFacing::Front);
    EXPECT_TRUE(log_.contains("切换前置相机"));
    manager->OverturnCamera();
    EXPECT_EQ(manager->cameraDevice->cameraType, CameraFacing::Back);
    EXPECT_TRUE(log_.contains("切换后置相机"));
    // Switching must leave the camera open, not merely change its type.
    EXPECT_TRUE(manager->cameraDevice->isOpen());
}

TEST_F(MainLogicTest, ScanningNeedsNoMainWindow) {
    // This scene has no main window: the overlay has no bottom bar to hide, and scanning starts.
    ASSERT_TRUE(UIScan::Instance);
    EXPECT_FALSE(UIScan::Instance->BottomBG);
    manager->CreateContentManager();
    // With the second argument true, the back button shows but the hint does not; with both false,
    // as in the hint test, the hint shows as well.
    UIScan::FreshList(false, true);
    EXPECT_TRUE(UIScan::Instance->backButton->active());
    EXPECT_FALSE(UIScan::Instance->ScanHintUI->active()) << "colouring shows no hint";
    UIScan::FreshList(true, false);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active());
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));

    // Opening the overlay without a parent gives null and logs an error, so this has to come after
    // the check that no error was logged.
    EXPECT_EQ(UIScan::Open(nullptr), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "未找到父物体，创建失败"));
}

TEST_F(MainLogicTest, TheScanHintShowsForASecondAndASecondCallRestartsIt) {
    manager->CreateContentManager();
    UIScan::FreshList(false, false);
    EXPECT_FALSE(UIScan::Instance->ScanArea->active());
    EXPECT_TRUE(UIScan::Instance->backButton->active());
    EXPECT_TRUE(UIScan::Instance->ScanHintUI->active());
    eng().runFor(0.6);
    // The second call comes 0.6 s into the first showing. At 1.2 s the hint is still there because
    // its second now counts from this call, and it is gone 1.1 s after it.
    UIScan::ScanHintOpen();
    eng().runFor(0.6);
    EXPECT_TRUE(UIScan::Instance->ScanHintUI->active());
    eng().runFor(0.5);
    EXPECT_FALSE(UIScan::Instance->ScanHintUI->active());

    int logos = 0;
    UIScan::clickLogoButtonHandler.add([&] { ++logos; });
    // The logo lies inside the scan area, which the earlier call hid, so the area has to be shown
    // again before the tap.
    UIScan::FreshList(true, false);
    eng().runFrame();
    tap("UIScan/ScanArea/ScanPanel/Logo");
    EXPECT_EQ(logos, 1);
}

}  // namespace
}  // namespace apptest
