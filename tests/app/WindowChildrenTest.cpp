// The app's windows look their children up with the reporting lookup: a template that lacks
// one gets one line per missing child, naming its path, the window's class and object, and
// the window carries on without it (no crash over the frames that follow).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/AppTypes.h"
#include "app/windows/BannerScroll.h"
#include "app/windows/UIMainMenu.h"
#include "app/windows/UIMainMenuContent.h"
#include "app/windows/UIMainWindow.h"
#include "app/windows/UIMenu.h"
#include "app/windows/UIScan.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::App;

namespace apptest {
namespace {

// Each case adds a window component to an otherwise empty object named "Bare", lets a few frames
// pass, and then compares the error lines the engine logged with the paths expected for that
// window. One table-driven test runs all the cases in one engine, so the log is cleared before
// each case and the object destroyed after it. App types are registered once the engine is up and
// before a window is added.
class WindowChildrenTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerAppTypes();
    }
};

TEST_F(WindowChildrenTest, AWindowLackingAChildReportsItOnceWithItsPathAndGoesOn) {
    struct Case {
        const char* window;
        std::function<void(engine::SceneObject&)> make;
        std::vector<std::string> missing;  // each as "PATH" (relative to CLASS on "OBJECT")
    };
    // The reported lines are compared as a whole vector, so `missing` must follow the order in
    // which a window does its lookups; reordering lookups in a window means reordering its entries
    // here.
    const Case cases[] = {
        {"UIScan", [](engine::SceneObject& o) { o.addComponent<UIScan>(); },
         {R"("backButton" (relative to UIScan on "Bare"))", R"("ScanArea" (relative to UIScan on "Bare"))",
          R"("ScanHintUI" (relative to UIScan on "Bare"))"}},
        {"UIMainMenuContent", [](engine::SceneObject& o) { o.addComponent<UIMainMenuContent>(); },
         {R"("DownLoad" (relative to UIMainMenuContent on "Bare"))", R"("Update" (relative to UIMainMenuContent on "Bare"))",
          R"("Normal" (relative to UIMainMenuContent on "Bare"))", R"("Jump" (relative to UIMainMenuContent on "Bare"))",
          R"("DownloadProgress" (relative to UIMainMenuContent on "Bare"))"}},
        {"UIMainWindow", [](engine::SceneObject& o) { o.addComponent<UIMainWindow>(); },
         {R"("BottomBG/MainButton" (relative to UIMainWindow on "Bare"))", R"("BottomBG/ScanButton" (relative to UIMainWindow on "Bare"))",
          R"("BottomBG/PersonalButton" (relative to UIMainWindow on "Bare"))", R"("BottomBG" (relative to UIMainWindow on "Bare"))",
          R"("MainPanel" (relative to UIMainWindow on "Bare"))", R"("PersonalPanel" (relative to UIMainWindow on "Bare"))",
          // the main menu it carries
          R"("MainPanel/ContentScrollRect/Viewport/BaseMap" (relative to UIMainMenu on "Bare"))"}},
        {"UIMainMenu without its banner", [](engine::SceneObject& o) {
             // Built from the inside out: BaseMap goes under Viewport, that under
             // ContentScrollRect, that under MainPanel. The result is the very path the
             // UIMainWindow case reports as lacking, so here that lookup succeeds and the next
             // absent child, the banner's, is reported.
             engine::SceneObject* base = engine::SceneObject::create("BaseMap");
             for (const char* name : {"Viewport", "ContentScrollRect", "MainPanel"}) {
                 engine::SceneObject* parent = engine::SceneObject::create(name);
                 base->transform().setParent(&parent->transform(), false);
                 base = parent;
             }
             // The chain is attached before the component is added, so it is already in place
             // whenever the component looks for it.
             base->transform().setParent(&o.transform(), false);
             o.addComponent<UIMainMenu>();
         },
         {R"("Banner/Viewport/AllContent" (relative to UINode on "BaseMap"))"}},
        {"UIMenu", [](engine::SceneObject& o) { o.addComponent<UIMenu>(); }, {R"("ScrollView" (relative to UIMenu on "Bare"))"}},
        {"BannerScroll", [](engine::SceneObject& o) {
             // The component sits on a child row, yet the expected line names "Bare": the lookup
             // starts from the row's parent.
             engine::SceneObject* row = engine::SceneObject::create("AllContent");
             row->transform().setParent(&o.transform(), false);
             row->addComponent<BannerScroll>();
         },
         {R"("AllCirclePoint" (relative to UINode on "Bare"))"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        log_.clear();
        engine::SceneObject* bare = engine::SceneObject::create("Bare");
        c.make(*bare);
        // A lookup repeated on a later frame would add a second line and break the comparison
        // below.
        eng().runFrames(3);
        std::vector<std::string> reported;
        for (const auto& line : log_.lines()) {
            if (line.level != engine::LogLevel::Error) continue;
            EXPECT_TRUE(line.text.starts_with("Node not found: ")) << "only require()'s lines: " << line.text;
            // 16 is the length of "Node not found: ", so what remains starts with the quoted path.
            if (line.text.starts_with("Node not found: ")) reported.push_back(line.text.substr(16));
        }
        EXPECT_EQ(reported, c.missing);
        engine::destroy(bare);
        // One more frame lets the teardown run before the next "Bare" is made. Anything logged
        // here is dropped by the next turn's clear.
        eng().runFrames(1);
    }
}

}  // namespace
}  // namespace apptest
